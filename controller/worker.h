#pragma once
// The worker thread: runs the queued jobs one at a time.

#include <windows.h>

constexpr DWORD kWorkerPauseMs = 200;

extern LONG g_ShortcutsDone;

// One pass: the shortcut step on the first pass, then at most one job. False when the pass
// ends without the pause (a notice that had been dismissed).
bool RunWorkerPass();

DWORD WINAPI _ThreadProc(LPVOID parameter);
