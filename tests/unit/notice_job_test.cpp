// Whether the notice job shows a notice, from the two time stamps of the settings file.

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "jobs.h"
#include "log.h"
#include "notice_job.h"

namespace {

TEST(NoticeTimeTest, DismissedOnlyWhenLastTimeDoesNotSortBeforeFileTime) {
  const struct {
    const char* fileTime;
    const char* lastTime;
    bool dismissed;
  } cases[] = {
      {"", "", false},
      {"", "20240101", false},
      {"20240101", "", false},
      {"20240101", "20240101", true},
      {"20240102", "20240101", false},
      {"20240101", "20240102", true},
      {"abcd", "abc", false},  // the shorter text sorts first
      {"abc", "abcd", true},
      {"abc", "abd", true},
      // Bytes are unsigned: 0xB0 sorts after every ASCII byte, not before it.
      {"abc", "ab\xB0", true},
      {"ab\xB0", "abc", false},
      {"ab\xB0", "ab\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.dismissed, IsNoticeDismissed(c.fileTime, c.lastTime))
        << "noticefiletime [" << c.fileTime << "] noticelasttime [" << c.lastTime << "]";
  }
}

// False tells the worker to start its next pass without the pause.
TEST(NoticeJobTest, ReturnsFalseOnlyWhenTheNoticeWasDismissed) {
  const struct {
    const char* settings;
    bool result;
  } cases[] = {
      {"[config]\r\nnoticefiletime=20240105\r\nnoticelasttime=20240105\r\n", false},
      {"[config]\r\nnoticefiletime=20240105\r\nnoticelasttime=20240104\r\n", true},
      {"[config]\r\nnoticelasttime=20240105\r\n", true},
      {"", true},
  };
  g_LogMask = 0;
  CreateDirectoryA("C:\\pravik", nullptr);
  CreateDirectoryA("C:\\pravik\\bin", nullptr);
  for (const auto& c : cases) {
    std::ofstream("C:\\pravik\\bin\\pkconfig.ini", std::ios::binary) << c.settings;
    std::ofstream("C:\\pravik\\notification_00.jpg", std::ios::binary) << "old";
    // Port 9 has no listener: the fetch fails at once, and there is no viewer to start.
    EXPECT_EQ(c.result, RunNoticeJob("http://localhost:9/notice.jpg")) << c.settings;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\pravik\\notification_00.jpg"))
        << c.settings;
  }
  DeleteFileA("C:\\pravik\\bin\\pkconfig.ini");
  RemoveDirectoryA("C:\\pravik\\bin");
  RemoveDirectoryA("C:\\pravik");
}

}  // namespace
