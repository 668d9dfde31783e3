#include "jobs.h"
#include "log.h"

bool RunNoticeJob(const std::string& url) {
  PKLOG(INF1, "[RunNoticeJob]called url[%s]; notices are not shown by this build", url.c_str());
  return true;
}
