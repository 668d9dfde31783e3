#include "process.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "file_handle.h"
#include "log.h"

namespace {

constexpr size_t kCommandLineSize = 1024;

// Compares as the file system does: ordinal, without regard to case, in UTF-16.
bool SameFileName(const char* a, const char* b) {
  wchar_t wideA[MAX_PATH] = {};
  wchar_t wideB[MAX_PATH] = {};
  int lengthA = MultiByteToWideChar(CP_ACP, 0, a, -1, wideA, MAX_PATH);
  int lengthB = MultiByteToWideChar(CP_ACP, 0, b, -1, wideB, MAX_PATH);
  if (lengthA == 0 || lengthB == 0) return false;
  return CompareStringOrdinal(wideA, -1, wideB, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

BOOL IsProcessRunning(const char* exeName) {
  if (!exeName || !*exeName) return FALSE;
  FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.ok()) return FALSE;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    if (SameFileName(entry.szExeFile, exeName)) return TRUE;
  }
  return FALSE;
}

bool BuildCommandLine(const char* programPath, char* commandLine, size_t size) {
  if (strchr(programPath, '"')) return false;
  int length = snprintf(commandLine, size, "\"%s\"", programPath);
  return length >= 0 && static_cast<size_t>(length) < size;
}

BOOL PKCreateProcess(const char* programPath) {
  char commandLine[kCommandLineSize] = {};
  if (!BuildCommandLine(programPath, commandLine, sizeof(commandLine))) {
    PKLOG(ERR, "[PKCreateProcess]Createprocess Failed[%ld][%s]",
          static_cast<long>(ERROR_BAD_PATHNAME), programPath);
    return FALSE;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    DWORD error = GetLastError();
    PKLOG(ERR, "[PKCreateProcess]Createprocess Failed[%ld][%s]", static_cast<long>(error),
          programPath);
    return FALSE;
  }
  PKLOG(INF1, "[PKCreateProcess]Createprocess Success[%s]", programPath);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return TRUE;
}
