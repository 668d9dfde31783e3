#include "install_writer.h"

#include <windows.h>
#include <wincrypt.h>

#include "install_settings.h"

namespace {

std::wstring Widen(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

class WritableInstallKey {
 public:
  WritableInstallKey() {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallSettingsKey, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  WritableInstallKey(const WritableInstallKey&) = delete;
  WritableInstallKey& operator=(const WritableInstallKey&) = delete;
  ~WritableInstallKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

bool WriteInstallSetting(const std::string& name, const std::string& value) {
  WritableInstallKey key;
  if (!key.get()) return false;
  std::wstring wideValue = Widen(value);
  return RegSetValueExW(key.get(), Widen(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wideValue.c_str()),
                        static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

bool WriteInstallSecret(const std::string& name, const std::string& secret) {
  DATA_BLOB in{static_cast<DWORD>(secret.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
  DATA_BLOB out{0, nullptr};
  if (!CryptProtectData(&in, L"pravik install", nullptr, nullptr, nullptr,
                        CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (DWORD i = 0; i < out.cbData; ++i) {
    hex += kDigits[out.pbData[i] >> 4];
    hex += kDigits[out.pbData[i] & 0xF];
  }
  LocalFree(out.pbData);
  return WriteInstallSetting(name, hex);
}

bool DeleteInstallSetting(const std::string& name) {
  WritableInstallKey key;
  if (!key.get()) return false;
  LONG result = RegDeleteValueW(key.get(), Widen(name).c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
