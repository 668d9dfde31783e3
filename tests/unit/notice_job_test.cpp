// Whether the notice job shows a notice, from the two time stamps of the settings file.

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
