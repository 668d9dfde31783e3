#pragma once
// Helpers of the notice job, open to the unit tests.

#include <string>

constexpr char kNoticePictureName[] = "notification_00.jpg";
constexpr char kNoticeViewerName[] = "pknotice.exe";

// The time stamps sort as byte strings of unsigned bytes; of two texts where one begins the
// other, the shorter sorts first.
bool NoticeTimeSortsBefore(const std::string& a, const std::string& b);

// The notice is shown unless both stamps are set and lastTime does not sort before fileTime.
bool IsNoticeDismissed(const std::string& fileTime, const std::string& lastTime);
