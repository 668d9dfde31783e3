#pragma once
// The click event: one JSON record posted to the analytics collector before the notice's link
// opens. Every failure is silent; the caller opens the link in every case.

#include <windows.h>

#include <string>

#include "mfc.h"

// Sends the event of one picture click and returns when the exchange has ended, however it
// ended. Nothing is sent while the collector host or the write key is not installed.
void SendNoticeTracking();

// The time as local time, "%Y-%m-%d %H:%M:%S".
CString FormatClickTime(__time64_t time);

// "dev", "stg", "prd" for 0, 1, 2; "unknown" for any other number.
const wchar_t* StageText(DWORD serverType);

// A write key is four decimal digits, a slash and 40 lower-case hexadecimal digits.
bool IsWriteKeyText(const char* text, size_t length);

// The fields of one event as they are read from the clock, the settings file and the registry.
struct NoticeEventFields {
  __time64_t time = 0;
  std::wstring clickTime, targetUrl, hospitalNo, stage, version, os, chart;
};

// The event document, serialised: {"recv_v3.notice_tracking":[{...}]}.
std::wstring SerializeNoticeEvent(const NoticeEventFields& fields);
