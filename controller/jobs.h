#pragma once
// The jobs the worker hands work to. Each lives in a file of its own.

#include <string>

// Runs once per process, on the worker's first pass, before any job.
void SetupDesktopShortcuts();
// Job 1. Ends the process once the updater has started; otherwise returns.
void RunUpdateJob(const std::string& url);
// Job 2, and the SendLog command on the UI thread.
void RunLogUpload();
// Job 3. False when the notice had been dismissed and nothing was shown.
bool RunNoticeJob(const std::string& url);
