#pragma once
// CFileFind: whether a file or folder of a name exists.

#include <windows.h>

class CFileFind {
 public:
  CFileFind() = default;
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;
  ~CFileFind() { Close(); }

  // TRUE when something matches name (wildcards allowed).
  BOOL FindFile(const wchar_t* name);
  void Close();

 private:
  HANDLE find_ = INVALID_HANDLE_VALUE;
};
