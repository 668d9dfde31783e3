#pragma once
// The controller's diagnostic log: one line per call, to a file per day of the month in the
// log folder, or to the debugger output when the mask lacks LOG_TO_FILE.

#include <windows.h>

constexpr DWORD LOG_ERR = 0x2;
constexpr DWORD LOG_WRN = 0x4;
constexpr DWORD LOG_INF1 = 0x8;
constexpr DWORD LOG_TO_FILE = 0x10000;
constexpr DWORD kDefaultLogMask = 0x1003F;

// A day file that has reached this size is deleted at the first file write of a run.
constexpr long kLogSizeLimit = 0x300000;
constexpr size_t kLogMessageSize = 51200;

extern DWORD g_LogMask;
extern char g_LogFolder[MAX_PATH];
extern char g_LogPrefix[1024];
extern LONG g_LogFirstWrite;  // guarded by the logger's file lock

void WriteLog(DWORD level, const char* levelName, DWORD threadId, int line, const char* format,
              ...) __attribute__((format(gnu_printf, 5, 6)));

BOOL CreateDirectoryTree(const char* path);

// The usual call: PKLOG(INF1, "[Routine]text[%s]", arg). Outside text goes in the arguments,
// never in the format.
#define PKLOG(level, ...) \
  WriteLog(LOG_##level, #level, GetCurrentThreadId(), __LINE__, __VA_ARGS__)
