// pkdownload URL PATH: runs the controller's DownloadFile once and prints
//   result=<bytes> seconds=<elapsed> peak_working_set=<bytes> peak_private=<bytes>
// for the system tests and the download benchmark.

#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "download.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pkdownload URL PATH\n");
    return 1;
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  int result = DownloadFile(argv[1], argv[2]);
  QueryPerformanceCounter(&end);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  printf("result=%d seconds=%.6f peak_working_set=%llu peak_private=%llu\n", result,
         static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart),
         static_cast<unsigned long long>(memory.PeakWorkingSetSize),
         static_cast<unsigned long long>(memory.PeakPagefileUsage));
  return 0;
}
