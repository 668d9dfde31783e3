#pragma once
// Process start and the process list, for the update and notice jobs.

#include <windows.h>

// TRUE when a process whose executable file name (no folder) equals exeName runs on the
// machine. Windows file names ignore letter case, so the comparison does too.
BOOL IsProcessRunning(const char* exeName);

// Starts programPath with no arguments and does not wait for it. Logs the outcome.
BOOL PKCreateProcess(const char* programPath);

// The quoted command line for programPath in commandLine[size]; false when it does not fit or
// the path holds a double quote, which would let it name another program.
bool BuildCommandLine(const char* programPath, char* commandLine, size_t size);
