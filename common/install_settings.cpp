#include "install_settings.h"

#include <wincrypt.h>

#include <cstring>
#include <memory>

const wchar_t kInstallSettingsKey[] = L"SOFTWARE\\pravik_v30\\Install";

namespace {

constexpr DWORD kMaxValueChars = 8192;

std::wstring Widen(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

std::string Narrow(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], n, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(n - 1));
  return narrow;
}

class InstallKey {
 public:
  InstallKey() {
    // The installation writes the 64-bit view; a 32-bit program must ask for it.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallSettingsKey, 0, KEY_READ | KEY_WOW64_64KEY,
                      &key_) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  InstallKey(const InstallKey&) = delete;
  InstallKey& operator=(const InstallKey&) = delete;
  ~InstallKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

struct LocalBlob {
  DATA_BLOB blob{0, nullptr};
  LocalBlob() = default;
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  ~LocalBlob() {
    if (blob.pbData) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

bool IsHostLabel(const std::string& label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsPort(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void SecretBytes::Assign(const void* data, size_t size) {
  Wipe();
  if (size == 0) return;
  data_ = new char[size];
  std::memcpy(data_, data, size);
  size_ = size;
}

void SecretBytes::Wipe() {
  if (data_) {
    SecureZeroMemory(data_, size_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
}

std::string ReadInstallSetting(const char* name) {
  InstallKey key;
  if (!key.get()) return std::string();
  std::wstring wideName = Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ || size > kMaxValueChars * sizeof(wchar_t)) {
    return std::string();
  }
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[kMaxValueChars + 1]());
  size = kMaxValueChars * sizeof(wchar_t);
  if (RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.get()), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::string();
  }
  return Narrow(buffer.get());  // terminated by the extra zeroed character
}

bool IsValidHostSetting(const std::string& text) {
  std::string host = text;
  size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (!IsPort(text.substr(colon + 1))) return false;
    host = text.substr(0, colon);
  }
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    if (!IsHostLabel(host.substr(start, dot - start))) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

std::string ReadInstallHost(const char* name) {
  std::string value = ReadInstallSetting(name);
  return IsValidHostSetting(value) ? value : std::string();
}

bool DecodeHexText(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    int high = HexDigit(hex[2 * i]);
    int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<char>(high * 16 + low);
  }
  bytes->swap(out);
  return true;
}

bool ReadInstallSecret(const char* name, SecretBytes* out) {
  out->Wipe();
  std::string blobBytes;
  if (!DecodeHexText(ReadInstallSetting(name), &blobBytes) || blobBytes.empty()) return false;
  DATA_BLOB in{static_cast<DWORD>(blobBytes.size()),
               reinterpret_cast<BYTE*>(&blobBytes[0])};
  LocalBlob plain;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &plain.blob)) {
    return false;
  }
  out->Assign(plain.blob.pbData, plain.blob.cbData);
  return !out->empty();
}
