// The registry readers against real values written into the test prefix's registry.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "registry.h"

namespace {

struct TestKey {
  HKEY key = nullptr;
  TestKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kSystemKeyA);
    RegCreateKeyExA(HKEY_CURRENT_USER, kSystemKeyA, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
  }
  ~TestKey() {
    RegCloseKey(key);
    RegDeleteTreeA(HKEY_CURRENT_USER, kSystemKeyA);
  }
  void Set(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
  }
};

struct DwordCase {
  const char* what;
  DWORD type;
  std::vector<unsigned char> bytes;  // empty: value not written
  DWORD expected;                    // the caller's default is 0xDEFA017
};

const DWORD kDefault = 0xDEFA017;

const DwordCase kDwordCases[] = {
    {"missing value keeps the default", REG_DWORD, {}, kDefault},
    {"a number of 0 replaces the default", REG_DWORD, {0, 0, 0, 0}, 0},
    {"a number", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
    {"any type whose 4 bytes fit gives their number", REG_BINARY, {'a', 'b', 'c', 0}, 0x00636261},
    {"2 bytes are not a whole number", REG_BINARY, {1, 2}, kDefault},
    {"8 bytes do not fit", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, kDefault},
};

TEST(ReadRegistryDword, ReadsOnlyWholeFourByteValuesInBothForms) {
  for (const DwordCase& c : kDwordCases) {
    TestKey key;
    if (!c.bytes.empty()) key.Set("level", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    DWORD narrow = kDefault;
    ReadRegistryDword("level", &narrow);
    EXPECT_EQ(c.expected, narrow) << c.what << " (8-bit)";
    DWORD wide = kDefault;
    ReadRegistryDword(L"level", &wide);
    EXPECT_EQ(c.expected, wide) << c.what << " (wide)";
  }
}

TEST(ReadRegistryDword, MissingKeyKeepsTheDefault) {
  RegDeleteTreeA(HKEY_CURRENT_USER, kSystemKeyA);
  DWORD value = kDefault;
  ReadRegistryDword("level", &value);
  EXPECT_EQ(kDefault, value);
}

struct StringCase {
  const char* what;
  DWORD type;
  std::string bytes;  // as stored, terminator included where a string has one
  bool delivered;     // true: the output holds these bytes; false: the output is untouched
};

// Capacity 8 characters in every case.
const StringCase kStringCases[] = {
    {"7 characters and the terminator fit whole", REG_SZ, std::string("abcdefg\0", 8), true},
    {"8 characters and the terminator are too large", REG_SZ, std::string("abcdefgh\0", 9), false},
    {"a short string", REG_SZ, std::string("id42\0", 5), true},
    {"8 bytes without a terminator fill the buffer", REG_BINARY, "ABCDEFGH", false},
    {"a number gives its raw bytes", REG_DWORD, std::string("\x2a\0\0\0", 4), true},
};

TEST(ReadRegistryString, EightBitFormHandsOnOnlyTerminatedValues) {
  for (const StringCase& c : kStringCases) {
    TestKey key;
    key.Set("hospitalid", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
    char out[8] = {};
    ReadRegistryString(HKEY_CURRENT_USER, kSystemKeyA, "hospitalid", out, 8);
    std::string expected = c.delivered ? c.bytes : std::string();
    expected.resize(8, '\0');
    EXPECT_EQ(expected, std::string(out, 8)) << c.what;
  }
}

TEST(ReadRegistryString, WideFormReadsWholeValuesUpToCapacity) {
  struct WideCase {
    const char* what;
    std::wstring text;  // stored as REG_SZ with its terminator
    bool delivered;
  } cases[] = {
      {"7 characters and the terminator fit whole", L"hosp-07", true},
      {"8 characters are too large", L"hosp-008", false},
      {"Korean text", L"\xD504\xB77C\xBE45", true},
  };
  for (const WideCase& c : cases) {
    TestKey key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.key, L"hospitalid", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(c.text.c_str()),
                             static_cast<DWORD>((c.text.size() + 1) * sizeof(wchar_t))));
    wchar_t out[8] = {};
    ReadRegistryString(HKEY_CURRENT_USER, kSystemKeyW, L"hospitalid", out, 8);
    EXPECT_EQ(c.delivered ? c.text : std::wstring(), std::wstring(out)) << c.what;
  }
}

TEST(ReadRegistryString, FailureLeavesTheOutputUntouched) {
  TestKey key;
  char out[8];
  std::memset(out, 'x', sizeof(out));
  ReadRegistryString(HKEY_CURRENT_USER, kSystemKeyA, "absent", out, 8);
  ReadRegistryString(HKEY_CURRENT_USER, "Software\\no-such-key", "hospitalid", out, 8);
  EXPECT_EQ(std::string(8, 'x'), std::string(out, 8));
}

int g_wow64Calls = 0;
BOOL WINAPI FakeWow64(HANDLE process, PBOOL wow64) {
  ++g_wow64Calls;
  *wow64 = process == GetCurrentProcess();
  return TRUE;
}
BOOL WINAPI FakeNative(HANDLE, PBOOL wow64) {
  ++g_wow64Calls;
  *wow64 = FALSE;
  return TRUE;
}

TEST(RegistryWow64, UnderWow64TheReadersAskForThe64BitView) {
  EXPECT_EQ(static_cast<REGSAM>(0x20019), RegistryReadRights()) << "a 64-bit process";

  registry_testing::SetIsWow64ProcessForTest(FakeNative);
  EXPECT_EQ(static_cast<REGSAM>(0x20019), RegistryReadRights());

  registry_testing::SetIsWow64ProcessForTest(FakeWow64);
  EXPECT_EQ(static_cast<REGSAM>(0x20119), RegistryReadRights());

  // The branch is taken at every call and the readers still work through it.
  TestKey key;
  DWORD chart = 1234;
  key.Set("chartcode", REG_DWORD, &chart, sizeof(chart));
  key.Set("hospitalid", REG_SZ, "H-77", 5);
  g_wow64Calls = 0;
  DWORD read = 0;
  ReadRegistryDword(L"chartcode", &read);
  char id[16] = {};
  ReadRegistryString(HKEY_CURRENT_USER, kSystemKeyA, "hospitalid", id, sizeof(id));
  wchar_t product[128] = {};
  ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     L"ProductName", product, 128);
  registry_testing::SetIsWow64ProcessForTest(nullptr);

  EXPECT_EQ(3, g_wow64Calls);
  EXPECT_EQ(1234u, read);
  EXPECT_STREQ("H-77", id);
  EXPECT_NE(L'\0', product[0]);
}

}  // namespace
