#include "registry.h"

#include <cstring>
#include <memory>

const char kSystemKeyA[] = "Software\\pravik_v30";
const wchar_t kSystemKeyW[] = L"Software\\pravik_v30";

namespace {

registry_testing::IsWow64ProcessFn g_isWow64ForTest = nullptr;

registry_testing::IsWow64ProcessFn LookUpIsWow64Process() {
  if (g_isWow64ForTest) return g_isWow64ForTest;
  HMODULE kernel = GetModuleHandleA("kernel32");
  if (!kernel) return nullptr;
  return reinterpret_cast<registry_testing::IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
}

class RegKey {
 public:
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (key_) RegCloseKey(key_);
  }
  bool Open(HKEY root, const char* subKey) {
    return RegOpenKeyExA(root, subKey, 0, RegistryReadRights(), &key_) == ERROR_SUCCESS;
  }
  bool Open(HKEY root, const wchar_t* subKey) {
    return RegOpenKeyExW(root, subKey, 0, RegistryReadRights(), &key_) == ERROR_SUCCESS;
  }
  LONG Query(const char* name, BYTE* data, DWORD* size) const {
    return RegQueryValueExA(key_, name, nullptr, nullptr, data, size);
  }
  LONG Query(const wchar_t* name, BYTE* data, DWORD* size) const {
    return RegQueryValueExW(key_, name, nullptr, nullptr, data, size);
  }

 private:
  HKEY key_ = nullptr;
};

template <typename Char>
const Char* SystemKey();
template <>
const char* SystemKey<char>() { return kSystemKeyA; }
template <>
const wchar_t* SystemKey<wchar_t>() { return kSystemKeyW; }

template <typename Char>
void ReadDword(const Char* valueName, DWORD* out) {
  RegKey key;
  if (!key.Open(HKEY_CURRENT_USER, SystemKey<Char>())) return;
  DWORD value = 0;
  DWORD size = sizeof(value);
  // A shorter value would leave bytes of the local undefined: only a whole number is stored.
  if (key.Query(valueName, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      size == sizeof(value)) {
    *out = value;
  }
}

template <typename Char>
void ReadString(HKEY root, const Char* subKey, const Char* valueName, Char* out, DWORD capacity) {
  if (capacity == 0) return;
  RegKey key;
  if (!key.Open(root, subKey)) return;
  const DWORD capacityBytes = capacity * sizeof(Char);
  std::unique_ptr<Char[]> temp(new Char[capacity]());
  DWORD size = capacityBytes;
  if (key.Query(valueName, reinterpret_cast<BYTE*>(temp.get()), &size) != ERROR_SUCCESS) return;
  // A value that fills the whole buffer without ending in NUL cannot be handed on as a
  // terminated string: it counts as too large.
  if (size > (capacity - 1) * sizeof(Char) && temp[capacity - 1] != 0) return;
  std::memcpy(out, temp.get(), size);
}

}  // namespace

REGSAM RegistryReadRights() {
  BOOL wow64 = FALSE;
  if (registry_testing::IsWow64ProcessFn isWow64 = LookUpIsWow64Process()) {
    isWow64(GetCurrentProcess(), &wow64);
  }
  return wow64 ? (KEY_READ | KEY_WOW64_64KEY) : KEY_READ;
}

void ReadRegistryDword(const char* valueName, DWORD* out) { ReadDword(valueName, out); }
void ReadRegistryDword(const wchar_t* valueName, DWORD* out) { ReadDword(valueName, out); }

void ReadRegistryString(HKEY root, const char* subKey, const char* valueName, char* out,
                        DWORD capacity) {
  ReadString(root, subKey, valueName, out, capacity);
}
void ReadRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, wchar_t* out,
                        DWORD capacity) {
  ReadString(root, subKey, valueName, out, capacity);
}

void registry_testing::SetIsWow64ProcessForTest(IsWow64ProcessFn fn) { g_isWow64ForTest = fn; }
