#include "clock.h"

#include <cwchar>

CString CTime::Format(const wchar_t* format) const {
  struct tm local {};
  if (_localtime64_s(&local, &time_) != 0) return CString();
  wchar_t buffer[128] = {};
  size_t n = std::wcsftime(buffer, 128, format, &local);
  return CString(buffer, static_cast<int>(n));
}
