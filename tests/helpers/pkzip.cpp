// Zips a folder with the controller's zip writer, for the system tests.
//   pkzip [--hold FILE]... FOLDER
// --hold keeps FILE open while zipping, the way a program still writing it would.
// Prints TRUE or FALSE, the result of ZipFolder; exits 0, or 2 on bad usage.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "zipper.h"

int main(int argc, char** argv) {
  std::vector<HANDLE> held;
  const char* folder = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
      HANDLE file = CreateFileA(argv[++i], GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "pkzip: cannot open %s\n", argv[i]);
        return 2;
      }
      held.push_back(file);
    } else {
      folder = argv[i];
    }
  }
  if (!folder) {
    std::fprintf(stderr, "usage: pkzip [--hold FILE]... FOLDER\n");
    return 2;
  }
  std::printf("%s\n", ZipFolder(folder) ? "TRUE" : "FALSE");
  for (HANDLE file : held) CloseHandle(file);
  return 0;
}
