// pksend: sends one window message to the running controller, the way the other programs of
// the reception software do, and prints what SendMessageW returned.
//
//   pksend [--wait SECONDS] [--window NAME] [--stamp] COMMAND ...
//     find                        only look for the window
//     copydata CBDATA --text TEXT  WM_COPYDATA; the block holds TEXT's bytes
//     copydata CBDATA --hex HEX    ... the bytes written as hex ("41 42 00 43" or "414200")
//     copydata CBDATA --null       ... lpData NULL
//     user N                      WM_USER+N (the job messages are 1400..1402)
//     command ID [HIGH]           WM_COMMAND, wParam MAKEWPARAM(ID, HIGH)
//     close                       WM_CLOSE
//     wow64                       prints "wow64 1" when the window's program is a 32-bit
//                                 process on 64-bit Windows, else "wow64 0"
//
// --stamp prints "sent YYYY/MM/DD HH:MM:SS.mmm" (local time, as the controller's log writes it)
// taken just before sending, so the benchmark can time the controller and not the Wine start.
// The block sent is max(CBDATA, bytes) long, padded with NULs, because the system copies
// exactly CBDATA bytes from lpData whatever the bytes given.
// Exit codes: 0 sent (or found), 1 bad usage, 2 no such window, 3 process not readable.

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "window_process.h"

namespace {

constexpr unsigned long kLargestBlock = 1u << 20;
constexpr DWORD kPollMs = 50;

int Usage(const char* why) {
  fprintf(stderr, "pksend: %s\n", why);
  fprintf(stderr,
          "usage: pksend [--wait SECONDS] [--window NAME] [--stamp] find\n"
          "       pksend ... copydata CBDATA (--text TEXT | --hex HEX | --null)\n"
          "       pksend ... user N\n"
          "       pksend ... command ID [HIGH]\n"
          "       pksend ... close\n"
          "       pksend ... wow64\n");
  return 1;
}

bool ParseNumber(const char* text, unsigned long long limit, unsigned long long* value) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long parsed = strtoull(text, &end, 0);
  if (errno != 0 || *end != '\0' || parsed > limit) return false;
  *value = parsed;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(const char* text, std::vector<char>* bytes) {
  int high = -1;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ' || *p == ':' || *p == ',') continue;
    int digit = HexDigit(*p);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes->push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return high < 0;
}

HWND WaitForWindow(const wchar_t* name, double seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0);
  for (;;) {
    HWND window = FindWindowW(name, name);
    if (window || GetTickCount64() >= deadline) return window;
    Sleep(kPollMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double waitSeconds = 0;
  std::wstring name = L"pkcontroller_V30";
  bool stamp = false;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--stamp") == 0) {
      stamp = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("option without a value");
    if (strcmp(argv[i], "--wait") == 0) {
      char* end = nullptr;
      waitSeconds = strtod(argv[++i], &end);
      if (*end != '\0' || waitSeconds < 0 || waitSeconds > 3600) return Usage("bad --wait");
    } else if (strcmp(argv[i], "--window") == 0) {
      const char* value = argv[++i];
      int length = MultiByteToWideChar(CP_ACP, 0, value, -1, nullptr, 0);
      if (length <= 1) return Usage("bad --window");
      name.assign(static_cast<size_t>(length - 1), L'\0');
      MultiByteToWideChar(CP_ACP, 0, value, -1, &name[0], length);
    } else {
      return Usage("unknown option");
    }
  }
  if (i >= argc) return Usage("no command");
  const std::string command = argv[i++];
  const int rest = argc - i;

  // Everything is parsed before looking for the window, so bad usage never sends anything.
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  COPYDATASTRUCT copy = {};
  std::vector<char> block;
  unsigned long long number = 0;
  if (command == "find" || command == "wow64") {
    if (rest != 0) return Usage("find and wow64 take no arguments");
  } else if (command == "copydata") {
    if (rest < 2) return Usage("copydata needs CBDATA and the bytes");
    if (!ParseNumber(argv[i], 0xFFFFFFFFull, &number)) return Usage("bad CBDATA");
    const std::string mode = argv[i + 1];
    bool nullData = false;
    if (mode == "--null" && rest == 2) {
      nullData = true;
    } else if (mode == "--text" && rest == 3) {
      block.assign(argv[i + 2], argv[i + 2] + strlen(argv[i + 2]));
    } else if (mode == "--hex" && rest == 3) {
      if (!ParseHex(argv[i + 2], &block)) return Usage("bad hex bytes");
    } else {
      return Usage("copydata needs --text TEXT, --hex HEX or --null");
    }
    if (!nullData && number > block.size()) {
      if (number > kLargestBlock) return Usage("CBDATA too large for the bytes given");
      block.resize(static_cast<size_t>(number), '\0');
    }
    copy.dwData = 0;
    copy.cbData = static_cast<DWORD>(number);
    copy.lpData = nullData ? nullptr : block.data();
    message = WM_COPYDATA;
    lParam = reinterpret_cast<LPARAM>(&copy);
  } else if (command == "user") {
    if (rest != 1 || !ParseNumber(argv[i], 0xBFFF - WM_USER, &number)) return Usage("bad N");
    message = WM_USER + static_cast<UINT>(number);
  } else if (command == "command") {
    unsigned long long high = 0;
    if (rest < 1 || rest > 2 || !ParseNumber(argv[i], 0xFFFF, &number) ||
        (rest == 2 && !ParseNumber(argv[i + 1], 0xFFFF, &high))) {
      return Usage("bad command ID or HIGH");
    }
    message = WM_COMMAND;
    wParam = MAKEWPARAM(static_cast<WORD>(number), static_cast<WORD>(high));
  } else if (command == "close") {
    if (rest != 0) return Usage("close takes no arguments");
    message = WM_CLOSE;
  } else {
    return Usage("unknown command");
  }

  HWND window = WaitForWindow(name.c_str(), waitSeconds);
  if (!window) {
    fprintf(stderr, "pksend: no window found\n");
    return 2;
  }
  if (command == "find") {
    printf("found\n");
    return 0;
  }
  if (command == "wow64") return PrintWindowOwnerWow64(window);
  if (stamp) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    printf("sent %04d/%02d/%02d %02d:%02d:%02d.%03d\n", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    fflush(stdout);
  }
  LRESULT result = SendMessageW(window, message, wParam, lParam);
  printf("%lld\n", static_cast<long long>(result));
  return 0;
}
