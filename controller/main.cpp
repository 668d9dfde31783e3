// pkcontroller: the background program that takes jobs from other programs of the reception
// software by window messages and runs them on its worker thread.

#include <windows.h>

#include <cstdio>

#include "job_queue.h"
#include "log.h"
#include "main_window.h"
#include "paths.h"
#include "registry.h"
#include "resource.h"

namespace {

constexpr char kSingleInstanceMutex[] = "PKCONTROLLER_201900";

void SetUpLog() {
  char folder[MAX_PATH] = {};
  snprintf(folder, sizeof(folder), "%s%s", kRootFolder, kLogSubFolder);
  CreateDirectoryTree(folder);
  CreateDirectoryA(folder, nullptr);
  snprintf(g_LogFolder, sizeof(g_LogFolder), "%s", folder);
  snprintf(g_LogPrefix, sizeof(g_LogPrefix), "%s", "PKCO");
  DWORD level = 0;
  ReadRegistryDword("level", &level);
  g_LogMask = level != 0 ? level : kDefaultLogMask;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  SetUpLog();

  HANDLE mutex = CreateMutexA(nullptr, TRUE, kSingleInstanceMutex);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    PKLOG(WRN, "already Run!!");
    if (mutex) CloseHandle(mutex);
    return 0;
  }
  // The running copy holds the mutex until the process ends.

  PKLOG(INF1, "execute new!!");
  LoadStringW(instance, IDS_APP_TITLE, g_WindowTitle, 100);
  LoadStringW(instance, IDS_WINDOW_CLASS, g_WindowClass, 100);
  RegisterMainWindowClass(instance);
  InitJobLock();
  if (!InitMainWindow(instance)) return 0;

  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_PKCONTROLLER));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!TranslateAcceleratorW(message.hwnd, accelerators, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
