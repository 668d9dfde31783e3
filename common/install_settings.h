#pragma once
// Values that the installation supplies and no program holds as literals: service hosts,
// account names and keys. They are string values under
// HKEY_LOCAL_MACHINE\SOFTWARE\pravik_v30\Install in the 64-bit registry view. The two secrets
// are hex text of a machine-scope DPAPI blob and are unprotected only when used.

#include <windows.h>

#include <cstddef>
#include <string>

extern const wchar_t kInstallSettingsKey[];

// Names of the values.
inline constexpr char kSettingCollectorHost[] = "CollectorHost";
inline constexpr char kSettingWriteKey[] = "WriteKey";  // secret
inline constexpr char kSettingDownloadHost[] = "DownloadHost";
inline constexpr char kSettingWebHost[] = "WebHost";
inline constexpr char kSettingBucket[] = "Bucket";
inline constexpr char kSettingAccessKeyId[] = "AccessKeyId";  // enciphered, hex text
inline constexpr char kSettingSecretKey[] = "SecretKey";      // enciphered, hex text
inline constexpr char kSettingCipherKey[] = "CipherKey";      // secret
inline constexpr char kSettingS3Endpoint[] = "S3Endpoint";    // host:port of a test peer only

// Bytes that are wiped from memory when they go out of scope. Not copyable, so no stray copy
// of a secret is left behind.
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { Wipe(); }

  void Assign(const void* data, size_t size);
  void Wipe();
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// The value as UTF-8 text; empty when it is missing, not a string or unreadable.
std::string ReadInstallSetting(const char* name);

// A host name with an optional ":port"; anything else reads as not set (empty).
std::string ReadInstallHost(const char* name);
bool IsValidHostSetting(const std::string& text);

// Unprotects a secret into *out. False (and *out empty) when it is missing, not hex text or
// cannot be unprotected on this machine.
bool ReadInstallSecret(const char* name, SecretBytes* out);

// Hex text ("0a1B..") to bytes; false on an odd length or a character that is not a hex digit.
bool DecodeHexText(const std::string& hex, std::string* bytes);
