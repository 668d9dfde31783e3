#include "file_find.h"

BOOL CFileFind::FindFile(const wchar_t* name) {
  Close();
  WIN32_FIND_DATAW data;
  find_ = FindFirstFileW(name, &data);
  return find_ != INVALID_HANDLE_VALUE;
}

void CFileFind::Close() {
  if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  find_ = INVALID_HANDLE_VALUE;
}
