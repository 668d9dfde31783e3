#include "jobs.h"
#include "log.h"

void RunLogUpload() {
  PKLOG(INF1, "[RunLogUpload]called; log uploads are not run by this build");
}
