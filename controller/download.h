#pragma once
// HTTP(S) downloads into a file over WinINet, shared by the update and notice jobs and the
// shortcut step.

#include <cstddef>

constexpr char kDownloadAgent[] = "pkupdate";
constexpr size_t kDownloadChunkSize = 10240;
constexpr int kDownloadMaxReads = 50000;
// Amazon S3 answers a missing or refused object with an XML document that holds this.
constexpr char kS3ErrorMarker[] = "<Error><Code>";

// Fetches url (absolute, http or https) with a GET over a direct connection and stores the body
// at targetPath. The body goes to a temporary file beside the target, which replaces the target
// only when the answer was HTTP 200, the whole body arrived within kDownloadMaxReads reads, no
// chunk held kS3ErrorMarker and every read and write succeeded. Otherwise the target stays as it
// was. Returns the number of bytes stored at targetPath, 0 when nothing was stored.
int DownloadFile(const char* url, const char* targetPath);

// True when the chunk, read as text up to its first NUL, holds kS3ErrorMarker.
bool ChunkHoldsS3Error(const char* chunk, size_t length);
