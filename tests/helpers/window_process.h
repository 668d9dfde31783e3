// For the test helpers: whether the program that owns a window runs as a 32-bit process on
// 64-bit Windows, which is how the deliverables run on a clinic PC.
#pragma once

#include <windows.h>

#include <cstdio>

// Prints "wow64 1" or "wow64 0"; returns 0, or 3 when the process cannot be asked.
inline int PrintWindowOwnerWow64(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) {
    std::fprintf(stderr, "cannot open process %lu: error %lu\n", processId, GetLastError());
    return 3;
  }
  BOOL wow64 = FALSE;
  const BOOL asked = IsWow64Process(process, &wow64);
  const DWORD error = GetLastError();
  CloseHandle(process);
  if (!asked) {
    std::fprintf(stderr, "IsWow64Process failed: error %lu\n", error);
    return 3;
  }
  std::printf("wow64 %d\n", wow64 ? 1 : 0);
  return 0;
}
