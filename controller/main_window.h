#pragma once
// The hidden window "pkcontroller_V30" that other programs send their jobs to.

#include <windows.h>

constexpr UINT WM_JOB_UPDATE = WM_USER + 1400;
constexpr UINT WM_JOB_SENDLOG = WM_USER + 1401;
constexpr UINT WM_JOB_NOTICE = WM_USER + 1402;

extern wchar_t g_WindowTitle[100];
extern wchar_t g_WindowClass[100];

void RegisterMainWindowClass(HINSTANCE instance);
BOOL InitMainWindow(HINSTANCE instance);
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
