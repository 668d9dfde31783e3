#include "download.h"

#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

class InetHandle {
 public:
  explicit InetHandle(HINTERNET handle) : handle_(handle) {}
  InetHandle(const InetHandle&) = delete;
  InetHandle& operator=(const InetHandle&) = delete;
  ~InetHandle() {
    if (handle_) InternetCloseHandle(handle_);
  }
  explicit operator bool() const { return handle_ != nullptr; }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// The temporary file of one download: removed on destruction unless it was moved into place.
class PartFile {
 public:
  explicit PartFile(const char* path)
      : path_(path),
        handle_(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr)) {}
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    Close();
    if (!kept_) DeleteFileA(path_);
  }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Write(const char* data, DWORD length) {
    DWORD written = 0;
    return WriteFile(handle_, data, length, &written, nullptr) && written == length;
  }
  bool Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }
  bool MoveTo(const char* target) {
    kept_ = MoveFileExA(path_, target, MOVEFILE_REPLACE_EXISTING) != FALSE;
    return kept_;
  }

 private:
  const char* path_;
  HANDLE handle_;
  bool kept_ = false;
};

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr)) {
    return 0;
  }
  return status;
}

// The announced body length; false when the answer carries none (a chunked body).
bool ContentLength(HINTERNET request, unsigned long long* length) {
  char text[32] = {};
  DWORD size = sizeof(text) - 1;
  if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return false;
  char* end = nullptr;
  unsigned long long value = strtoull(text, &end, 10);
  if (end == text || *end != '\0') return false;
  *length = value;
  return true;
}

}  // namespace

bool ChunkHoldsS3Error(const char* chunk, size_t length) {
  const void* nul = memchr(chunk, '\0', length);
  if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - chunk);
  return std::string_view(chunk, length).find(kS3ErrorMarker) != std::string_view::npos;
}

int DownloadFile(const char* url, const char* targetPath) {
  char partPath[MAX_PATH] = {};
  int partLength = snprintf(partPath, sizeof(partPath), "%s.part", targetPath);
  if (partLength < 0 || static_cast<size_t>(partLength) >= sizeof(partPath)) return 0;

  InetHandle internet(InternetOpenA(kDownloadAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!internet) return 0;
  InetHandle request(InternetOpenUrlA(internet.get(), url, nullptr, 0, 0, 0));
  if (!request) return 0;
  // An error page is not the file asked for, whatever its body looks like.
  if (StatusCode(request.get()) != HTTP_STATUS_OK) return 0;
  unsigned long long announced = 0;
  bool lengthKnown = ContentLength(request.get(), &announced);

  PartFile part(partPath);
  if (!part.ok()) return 0;

  char buffer[kDownloadChunkSize];
  unsigned long long count = 0;
  bool ended = false;
  for (int reads = 0; reads < kDownloadMaxReads; ++reads) {
    DWORD got = 0;
    if (!InternetReadFile(request.get(), buffer, sizeof(buffer), &got)) return 0;
    if (got == 0) {
      ended = true;
      break;
    }
    if (ChunkHoldsS3Error(buffer, got)) return 0;
    if (!part.Write(buffer, got)) return 0;
    count += got;
  }
  // A body cut short by the peer, or longer than the read limit, is not the whole file.
  if (lengthKnown ? count != announced : !ended) return 0;
  if (!part.Close() || !part.MoveTo(targetPath)) return 0;
  return static_cast<int>(count);
}
