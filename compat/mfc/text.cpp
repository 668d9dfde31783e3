#include "text.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

int CString::Find(const wchar_t* sub, int start) const {
  if (start < 0 || static_cast<size_t>(start) > text_.size()) return -1;
  size_t at = text_.find(sub, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

void CString::Format(const wchar_t* format, ...) {
  std::vector<wchar_t> buffer(256);
  while (true) {
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) {
      text_.assign(buffer.data(), static_cast<size_t>(n));
      return;
    }
    if (buffer.size() > (1u << 20)) {  // a format error, not a short buffer
      text_.clear();
      return;
    }
    buffer.resize(buffer.size() * 4);
  }
}
