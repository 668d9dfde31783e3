#pragma once
// CString: the UTF-16 text type of the viewer.

#include <windows.h>

#include <string>

class CString {
 public:
  CString() = default;
  CString(const wchar_t* text) : text_(text ? text : L"") {}  // NOLINT: implicit by design
  CString(const std::wstring& text) : text_(text) {}           // NOLINT
  CString(const wchar_t* text, int length) : text_(text, static_cast<size_t>(length)) {}

  operator const wchar_t*() const { return text_.c_str(); }  // NOLINT
  const wchar_t* GetString() const { return text_.c_str(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  const std::wstring& str() const { return text_; }

  // Index of the first occurrence of sub, or -1. Case-sensitive.
  int Find(const wchar_t* sub, int start = 0) const;
  // printf-style formatting; use %ls for wide texts.
  void Format(const wchar_t* format, ...);

  CString& operator+=(const CString& other) {
    text_ += other.text_;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend bool operator==(const CString& a, const CString& b) { return a.text_ == b.text_; }
  friend bool operator!=(const CString& a, const CString& b) { return a.text_ != b.text_; }

 private:
  std::wstring text_;
};
