// pkmarker: a stand-in for the programs the controller starts (an updater, the notice viewer).
// It leaves "<its own path>.ran" with what a test needs to know:
//   command=<its command line>
//   picture=present <bytes> | picture=missing     (C:\pravik\notification_00.jpg at start)
// Started with "--stay" it then waits until "<its own path>.stop" appears (at most 60 s), so
// that a test has a process of its name running.

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kPicture[] = "C:\\pravik\\notification_00.jpg";

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, self, sizeof(self));
  if (length == 0 || length >= sizeof(self) - 8) return 1;

  char report[4096] = {};
  int used = snprintf(report, sizeof(report), "command=%s\r\n", GetCommandLineA());
  WIN32_FILE_ATTRIBUTE_DATA picture = {};
  if (used > 0 && static_cast<size_t>(used) < sizeof(report)) {
    if (GetFileAttributesExA(kPicture, GetFileExInfoStandard, &picture)) {
      snprintf(report + used, sizeof(report) - used, "picture=present %lu\r\n",
               static_cast<unsigned long>(picture.nFileSizeLow));
    } else {
      snprintf(report + used, sizeof(report) - used, "picture=missing\r\n");
    }
  }

  // Written beside, then renamed, so a test never reads half a report.
  char marker[MAX_PATH] = {};
  char partial[MAX_PATH] = {};
  snprintf(marker, sizeof(marker), "%s.ran", self);
  snprintf(partial, sizeof(partial), "%s.ran~", self);
  HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, report, static_cast<DWORD>(strlen(report)), &written, nullptr);
  CloseHandle(file);
  MoveFileExA(partial, marker, MOVEFILE_REPLACE_EXISTING);

  if (strstr(GetCommandLineA(), "--stay")) {
    char stop[MAX_PATH] = {};
    snprintf(stop, sizeof(stop), "%s.stop", self);
    for (int i = 0; i < 600 && !Exists(stop); ++i) Sleep(100);
  }
  return 0;
}
