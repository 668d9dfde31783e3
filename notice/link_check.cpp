#include "link_check.h"

#include <cwchar>

namespace {

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
  return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

bool IsForbidden(wchar_t c) {
  return c <= 0x20 || c == 0x7F || c == L'"' || c == L'\'' || c == 0x3000 || c == 0x00A0;
}

bool IsPortText(const wchar_t* begin, const wchar_t* end) {
  if (begin == end || end - begin > 5) return false;
  long port = 0;
  for (const wchar_t* p = begin; p < end; ++p) {
    if (*p < L'0' || *p > L'9') return false;
    port = port * 10 + (*p - L'0');
  }
  return port >= 1 && port <= 65535;
}

}  // namespace

bool IsOpenableLink(const wchar_t* link) {
  const wchar_t* rest;
  if (StartsWith(link, L"http://")) {
    rest = link + 7;
  } else if (StartsWith(link, L"https://")) {
    rest = link + 8;
  } else {
    return false;
  }
  for (const wchar_t* p = link; *p; ++p) {
    if (IsForbidden(*p)) return false;
  }
  // The authority runs to the first '/', '?' or '#'; its host is what follows any user part.
  const wchar_t* end = rest;
  while (*end && *end != L'/' && *end != L'?' && *end != L'#') ++end;
  const wchar_t* host = rest;
  for (const wchar_t* p = rest; p < end; ++p) {
    if (*p == L'@') host = p + 1;
  }
  const wchar_t* hostEnd = end;
  for (const wchar_t* p = host; p < end; ++p) {
    if (*p == L':') {
      if (!IsPortText(p + 1, end)) return false;
      hostEnd = p;
      break;
    }
  }
  return hostEnd != host;
}
