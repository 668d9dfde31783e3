#include "log_upload.h"

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <vector>

#include "aws/core/Aws.h"
#include "aws/core/auth/AWSCredentials.h"
#include "aws/core/client/ClientConfiguration.h"
#include "aws/s3/S3Client.h"
#include "aws/s3/model/PutObjectRequest.h"
#include "install_settings.h"
#include "jobs.h"
#include "log.h"
#include "paths.h"
#include "registry.h"
#include "rijndael.h"
#include "settings_file.h"
#include "slim_lock.h"
#include "zipper.h"

namespace {

constexpr char kAllocationTag[] = "pkcontroller";
constexpr long kUploadTimeoutMs = 30000;
constexpr size_t kListSize = 261;  // a path of at most 259 characters and two NULs
constexpr size_t kIdentitySize = 1024;

// Both callers share the temporary folder, the archive and the SDK start-up: one run at a time.
// A slim lock, so that an upload still running while WinMain returns never meets a destroyed one.
SRWLOCK g_UploadLock = SRWLOCK_INIT;

// Uploads running or waiting for the lock. A SendLog command beyond one running and one
// waiting starts nothing: the waiting upload will already take the latest logs.
constexpr LONG kMostUploadsPending = 2;
volatile LONG g_UploadsPending = 0;

bool ReserveSendLogUpload() {
  LONG pending = g_UploadsPending;
  while (pending < kMostUploadsPending) {
    const LONG seen = InterlockedCompareExchange(&g_UploadsPending, pending + 1, pending);
    if (seen == pending) return true;
    pending = seen;
  }
  return false;
}

// The clinic's identity, from the registry first and the settings file second, then one run.
void RunUploadOnce() {
  CLogUpload upload;
  char buffer[kIdentitySize] = {};
  ReadRegistryString(HKEY_CURRENT_USER, kSystemKeyA, "hospitalid", buffer, sizeof(buffer));
  std::string hospitalId(buffer, strnlen(buffer, sizeof(buffer) - 1));
  if (hospitalId.empty()) hospitalId = ReadConfigValue("hospitalid");
  upload.SetHospitalId(hospitalId);

  DWORD registryChartCode = 0;
  ReadRegistryDword("chartcode", &registryChartCode);
  if (registryChartCode != 0) {
    upload.chartCode = static_cast<int32_t>(registryChartCode);
  } else {
    // As atoi reads it, but a number too large for 32 bits stops at the largest one.
    upload.chartCode =
        static_cast<int32_t>(std::strtol(ReadConfigValue("chartcode").c_str(), nullptr, 10));
  }
  upload.OnExcuteV30();
}

// Runs one upload that has been counted as pending, and counts it off when it is over.
// The count drops before the lock is released (locals end in reverse order), so the next
// upload, once it holds the lock, is never counted beside the one that finished.
void RunCountedUpload() {
  struct CountOff {
    ~CountOff() { InterlockedDecrement(&g_UploadsPending); }
  };
  SlimLockGuard oneAtATime(&g_UploadLock);
  CountOff countOff;
  RunUploadOnce();
}

// A credential in the clear: wiped when it goes out of scope.
struct PlainText {
  std::string text;
  PlainText() = default;
  PlainText(const PlainText&) = delete;
  PlainText& operator=(const PlainText&) = delete;
  ~PlainText() { WipeString(&text); }
};

// Fills a double-NUL-terminated file list of one entry for the shell's file operations.
void MakeFileList(const std::string& path, char (&list)[kListSize]) {
  std::memset(list, 0, sizeof(list));
  std::strncpy(list, path.c_str(), kListSize - 2);
}

void DeleteFolderTree(const std::string& folder) {
  char list[kListSize];
  MakeFileList(folder, list);
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationA(&operation);
}

// Deciphers one enciphered credential (hex text) into *plain. False when the text is not
// even-length hex or the result does not look like a credential of that kind.
bool DecipherCredential(const char* settingName, const SecretBytes& cipherKey,
                        bool (*isValid)(const std::string&), std::string* plain) {
  std::optional<std::vector<unsigned char>> bytes =
      HexToBytes(ReadInstallSetting(settingName).c_str());
  if (!bytes) return false;
  *plain = DecryptString(*bytes, reinterpret_cast<const unsigned char*>(cipherKey.data()));
  if (isValid(*plain)) return true;
  WipeString(plain);
  return false;
}

DWORD WINAPI LogUploadThreadProc(LPVOID) {
  RunCountedUpload();
  return 0;
}

}  // namespace

CLogUpload::CLogUpload() : rootFolder_(kRootFolder) {}

void CLogUpload::SetHospitalId(std::string hospitalId) { hospitalId_ = std::move(hospitalId); }

void CLogUpload::OnExcuteV30() {
  PKLOG(INF1, "[OnExcuteV30]Start Log Upload[%s][%ld]", hospitalId_.c_str(),
        static_cast<long>(chartCode));
  const std::string source = rootFolder_ + kLogFolderName;
  const std::string temporary = rootFolder_ + kUploadTempFolderName;
  const std::string archive = rootFolder_ + kUploadArchiveName;

  // The identity goes into the object's path: refuse it before anything is copied.
  if (!IsSafeHospitalId(hospitalId_)) {
    PKLOG(INF1, "[OnExcuteV30]Invalid hospital id[%s]: letters, digits, '.', '_' and '-' only",
          hospitalId_.c_str());
    return;
  }
  char computerName[kIdentitySize] = {};
  DWORD nameSize = sizeof(computerName);
  GetComputerNameA(computerName, &nameSize);
  std::string key;
  if (!FormatObjectKey(hospitalId_, UrlEncode(computerName), chartCode, &key)) {
    PKLOG(INF1, "[OnExcuteV30]Object key too long[%u bytes, at most %u][%s]",
          static_cast<unsigned>(key.size()), static_cast<unsigned>(kObjectKeySize - 1),
          key.c_str());
    return;
  }

  CreateDirectoryA(temporary.c_str(), nullptr);
  if (!CopyFolder(source.c_str(), temporary.c_str())) {
    PKLOG(INF1, "[OnExcuteV30]Failed Copy Dir[%s][%s]", source.c_str(), temporary.c_str());
    return;
  }
  // An archive left by an earlier run must never be uploaded in place of this one.
  DeleteFileA(archive.c_str());
  if (!ZipFolder(temporary.c_str())) {
    PKLOG(INF1, "[OnExcuteV30]Failed Zip[%s]", archive.c_str());
    DeleteFolderTree(temporary);
    DeleteFileA(archive.c_str());
    return;
  }
  PKLOG(INF1, "[OnExcuteV30]data[%s]", key.c_str());
  DeleteFolderTree(temporary);

  SecretBytes cipherKey;
  if (!ReadInstallSecret(kSettingCipherKey, &cipherKey) || cipherKey.size() != kCipherKeySize) {
    OutputDebugStringA("failed cipher key!");
    return;
  }
  PlainText accessKeyId;
  if (!DecipherCredential(kSettingAccessKeyId, cipherKey, IsValidAccessKeyId,
                          &accessKeyId.text)) {
    OutputDebugStringA("failed access key!");
    return;
  }
  PlainText secretKey;
  if (!DecipherCredential(kSettingSecretKey, cipherKey, IsValidSecretKey, &secretKey.text)) {
    OutputDebugStringA("failed secure key!");
    return;
  }
  cipherKey.Wipe();
  const std::string bucket = ReadInstallSetting(kSettingBucket);

  Aws::SDKOptions options;
  Aws::InitAPI(options);
  OutputDebugStringA(kUploadRegion);
  OutputDebugStringA(key.c_str());
  OutputDebugStringA(archive.c_str());
  {
    Aws::Client::ClientConfiguration configuration;
    configuration.region = kUploadRegion;
    configuration.requestTimeoutMs = kUploadTimeoutMs;
    configuration.connectTimeoutMs = kUploadTimeoutMs;
    // Set only where a test peer stands in for the service; verification stays on.
    configuration.endpointOverride = ReadInstallHost(kSettingS3Endpoint);
    Aws::Auth::AWSCredentials credentials(accessKeyId.text, secretKey.text);
    Aws::S3::S3Client client(credentials, configuration,
                             Aws::Client::AWSAuthV4Signer::PayloadSigningPolicy::Never, true);
    Aws::S3::Model::PutObjectRequest request;
    request.SetBucket(bucket);
    request.SetKey(key);
    request.SetACL(Aws::S3::Model::ObjectCannedACL::private_);
    {
      std::shared_ptr<Aws::IOStream> body = Aws::MakeShared<Aws::FStream>(
          kAllocationTag, archive.c_str(), std::ios_base::in | std::ios_base::binary);
      request.SetBody(body);
    }
    Aws::S3::Model::PutObjectOutcome outcome = client.PutObject(request);
    if (outcome.IsSuccess()) {
      std::cout << "Done!" << std::endl;
      OutputDebugStringA("upload done");
    } else {
      const Aws::S3::S3Error& error = outcome.GetError();
      std::cout << "PutObject error: " << error.GetExceptionName() << " " << error.GetMessage()
                << std::endl;
      const std::string text =
          "PutObject error: " + error.GetExceptionName() + error.GetMessage();
      OutputDebugStringA(text.c_str());
    }
  }  // outcome, request (and with it the archive's stream), client and configuration end here
  Aws::ShutdownAPI(options);
  DeleteFileA(archive.c_str());
}

void RunLogUpload() {
  InterlockedIncrement(&g_UploadsPending);
  RunCountedUpload();
}

void StartLogUploadThread() {
  if (!ReserveSendLogUpload()) {
    PKLOG(WRN, "[StartLogUploadThread]SendLog ignored: an upload is running and another waits");
    return;
  }
  HANDLE thread = CreateThread(nullptr, 0, LogUploadThreadProc, nullptr, 0, nullptr);
  if (!thread) {
    const DWORD error = GetLastError();
    InterlockedDecrement(&g_UploadsPending);
    PKLOG(ERR, "[StartLogUploadThread]Failed Create SendLog Thread[%ld]",
          static_cast<long>(error));
    return;
  }
  CloseHandle(thread);
}

std::string UrlEncode(const std::string& text) {
  std::string encoded;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof(escape), "%%%02X", c);
      encoded += escape;
    }
  }
  return encoded;
}

bool CopyFolder(const char* source, const char* destination) {
  // Wine's shell reports a copy from a missing folder as done; Windows reports an error.
  const DWORD attributes = GetFileAttributesA(source);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  char from[kListSize];
  char to[kListSize];
  MakeFileList(std::string(source) + "\\*", from);
  MakeFileList(destination, to);
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_COPY;
  operation.pFrom = from;
  operation.pTo = to;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  return SHFileOperationA(&operation) == 0;
}

bool IsSafeHospitalId(const std::string& hospitalId) {
  if (hospitalId == "." || hospitalId == "..") return false;
  for (unsigned char c : hospitalId) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool FormatObjectKey(const std::string& hospitalId, const std::string& encodedComputerName,
                     int32_t chartCode, std::string* key) {
  const char* format = "%s/%s_%05d.zip";
  int n = std::snprintf(nullptr, 0, format, hospitalId.c_str(), encodedComputerName.c_str(),
                        static_cast<int>(chartCode));
  if (n < 0) return false;
  // Formatted whole even when too long, so that the refusal can show the key as it would be.
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  std::snprintf(buffer.data(), buffer.size(), format, hospitalId.c_str(),
                encodedComputerName.c_str(), static_cast<int>(chartCode));
  key->assign(buffer.data(), static_cast<size_t>(n));
  return static_cast<size_t>(n) < kObjectKeySize;
}

bool IsValidAccessKeyId(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool IsValidSecretKey(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}
