#include "main_window.h"

#include <cstring>

#include "job_queue.h"
#include "jobs.h"
#include "log.h"
#include "log_upload.h"
#include "resource.h"
#include "settings_file.h"
#include "worker.h"

wchar_t g_WindowTitle[100] = {};
wchar_t g_WindowClass[100] = {};

namespace {

LRESULT OnCopyData(const COPYDATASTRUCT* copy) {
  if (!copy) return 0;
  const DWORD kind = copy->cbData;
  if (kind != JOB_UPDATE && kind != JOB_SENDLOG && kind != JOB_NOTICE) return 0;
  std::string data;
  if (copy->lpData) {
    // The block the message carries is cbData bytes long and need not hold a NUL.
    const char* bytes = static_cast<const char*>(copy->lpData);
    data.assign(bytes, strnlen(bytes, copy->cbData));
  }
  QueueJob(CJobData(static_cast<LONG>(kind), data));
  return 0;
}

LRESULT OnJobMessage(LONG kind, const char* settingsKey) {
  QueueJob(CJobData(kind, settingsKey ? ReadConfigValue(settingsKey) : std::string()));
  return 0;
}

LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case CMD_ABOUT:
      return 0;
    case CMD_EXIT:
      DestroyWindow(window);
      return 0;
    case CMD_SENDLOG:
      StartLogUploadThread();
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT OnPaint(HWND window) {
  PAINTSTRUCT paint;
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
  return 0;
}

}  // namespace

void RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MainWndProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PKCONTROLLER));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszMenuName = MAKEINTRESOURCEW(IDC_PKCONTROLLER);
  windowClass.lpszClassName = g_WindowClass;
  windowClass.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
  RegisterClassExW(&windowClass);
}

BOOL InitMainWindow(HINSTANCE instance) {
  HWND window = CreateWindowExW(0, g_WindowClass, g_WindowTitle, WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, instance,
                                nullptr);
  if (!window) return FALSE;
  ShowWindow(window, SW_HIDE);
  UpdateWindow(window);
  HANDLE worker = CreateThread(nullptr, 0, _ThreadProc, nullptr, 0, nullptr);
  if (!worker) {
    PKLOG(ERR, "Failed Create Working Thread[%ld]", static_cast<long>(GetLastError()));
  }
  // The worker's handle is kept for the life of the process and never waited on.
  return TRUE;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_JOB_UPDATE:
      return OnJobMessage(JOB_UPDATE, "updatefilepath");
    case WM_JOB_SENDLOG:
      return OnJobMessage(JOB_SENDLOG, nullptr);
    case WM_JOB_NOTICE:
      return OnJobMessage(JOB_NOTICE, "noticefilepath");
    case WM_COMMAND:
      return OnCommand(window, message, wParam, lParam);
    case WM_PAINT:
      return OnPaint(window);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
