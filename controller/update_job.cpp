#include "jobs.h"
#include "log.h"

void RunUpdateJob(const std::string& url) {
  PKLOG(INF1, "[RunUpdateJob]called url[%s]; updates are not run by this build", url.c_str());
}
