#include "notice_job.h"

#include <windows.h>

#include <cstdio>

#include "download.h"
#include "jobs.h"
#include "log.h"
#include "paths.h"
#include "process.h"
#include "settings_file.h"

bool NoticeTimeSortsBefore(const std::string& a, const std::string& b) {
  // std::string compares through char_traits<char>, whose compare is that of unsigned char.
  return a.compare(b) < 0;
}

bool IsNoticeDismissed(const std::string& fileTime, const std::string& lastTime) {
  if (fileTime.empty() || lastTime.empty()) return false;
  return !NoticeTimeSortsBefore(lastTime, fileTime);
}

bool RunNoticeJob(const std::string& url) {
  char picture[MAX_PATH] = {};
  char viewer[MAX_PATH] = {};
  int pictureLength = snprintf(picture, sizeof(picture), "%s\\%s", kRootFolder, kNoticePictureName);
  int viewerLength = snprintf(viewer, sizeof(viewer), "%s\\bin\\%s", kRootFolder, kNoticeViewerName);
  if (pictureLength < 0 || static_cast<size_t>(pictureLength) >= sizeof(picture) ||
      viewerLength < 0 || static_cast<size_t>(viewerLength) >= sizeof(viewer)) {
    PKLOG(ERR, "[RunNoticeJob]Path Too Long");
    return true;
  }

  DeleteFileA(picture);
  std::string fileTime = ReadConfigValue("noticefiletime");
  if (!fileTime.empty()) {
    std::string lastTime = ReadConfigValue("noticelasttime");
    if (!lastTime.empty()) {
      PKLOG(INF1, "compare notification time current[%s] lasttime[%s]", fileTime.c_str(),
            lastTime.c_str());
      if (IsNoticeDismissed(fileTime, lastTime)) return false;
    }
  }
  DownloadFile(url.c_str(), picture);
  PKCreateProcess(viewer);
  return true;
}
