// Installation settings: host validation, the 64-bit view, and protected secrets.

#include <gtest/gtest.h>

#include <string>

#include "install_settings.h"
#include "install_writer.h"

namespace {

TEST(InstallHost, AcceptsOnlyAHostNameWithAnOptionalPort) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"collector.example.test", true},
      {"localhost:8443", true},
      {"dl-1.s3.example.test:443", true},
      {"127.0.0.1:9000", true},
      {"", false},
      {"localhost:", false},
      {"localhost:0", false},
      {"localhost:65536", false},
      {"localhost:80:81", false},
      {"https://example.test", false},
      {"example.test/path", false},
      {"example.test?x=1", false},
      {"exa mple.test", false},
      {"-example.test", false},
      {"example-.test", false},
      {"example..test", false},
      {"example.test.", false},
      {"user@example.test", false},
      {"[::1]:443", false},
      {"\xed\x94\x84\xeb\x9d\xbc.test", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.valid, IsValidHostSetting(c.text)) << c.text;
  EXPECT_FALSE(IsValidHostSetting(std::string(64, 'a') + ".test")) << "label over 63";
}

TEST(InstallSettings, RoundTripOfPlainAndHostValues) {
  ASSERT_TRUE(WriteInstallSetting(kSettingDownloadHost, "dl.example.test:8443"));
  ASSERT_TRUE(WriteInstallSetting(kSettingWebHost, "web.example.test/evil"));
  ASSERT_TRUE(WriteInstallSetting(kSettingBucket, "pravik-logs"));
  ASSERT_TRUE(DeleteInstallSetting(kSettingCollectorHost));

  EXPECT_EQ("dl.example.test:8443", ReadInstallHost(kSettingDownloadHost));
  EXPECT_EQ("", ReadInstallHost(kSettingWebHost)) << "malformed reads as not set";
  EXPECT_EQ("", ReadInstallHost(kSettingCollectorHost)) << "missing";
  EXPECT_EQ("pravik-logs", ReadInstallSetting(kSettingBucket));
}

TEST(InstallSettings, AreReadFromThe64BitViewOnly) {
  ASSERT_TRUE(WriteInstallSetting(kSettingBucket, "from-64-bit-view"));
  HKEY redirected = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallSettingsKey, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &redirected, nullptr));
  const wchar_t other[] = L"from-32-bit-view";
  RegSetValueExW(redirected, L"Bucket", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                 sizeof(other));
  RegSetValueExW(redirected, L"WebHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x.test"),
                 sizeof(L"x.test"));
  RegCloseKey(redirected);
  ASSERT_TRUE(DeleteInstallSetting(kSettingWebHost));

  EXPECT_EQ("from-64-bit-view", ReadInstallSetting(kSettingBucket));
  EXPECT_EQ("", ReadInstallSetting(kSettingWebHost));
}

TEST(InstallSettings, ANumberIsNotATextSetting) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kInstallSettingsKey, 0, nullptr, 0,
                                           KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr));
  DWORD number = 443;
  RegSetValueExW(key, L"S3Endpoint", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof(number));
  RegCloseKey(key);
  EXPECT_EQ("", ReadInstallSetting(kSettingS3Endpoint));
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  return hex;
}

TEST(InstallSecret, IsStoredProtectedAndUnprotectedOnRead) {
  const std::string secret = "wk-9f3a1c77e2b04d5a";
  ASSERT_TRUE(WriteInstallSecret(kSettingWriteKey, secret));

  std::string stored = ReadInstallSetting(kSettingWriteKey);
  EXPECT_EQ(std::string::npos, stored.find(secret));
  EXPECT_EQ(std::string::npos, stored.find(HexOf(secret)));

  SecretBytes read;
  ASSERT_TRUE(ReadInstallSecret(kSettingWriteKey, &read));
  EXPECT_EQ(secret, std::string(read.data(), read.size()));
  read.Wipe();
  EXPECT_TRUE(read.empty());
}

TEST(InstallSecret, UnreadableSecretsAreNotSet) {
  SecretBytes read;
  read.Assign("stale", 5);

  ASSERT_TRUE(WriteInstallSecret(kSettingCipherKey, "0123456789abcdef"));
  std::string stored = ReadInstallSetting(kSettingCipherKey);
  // Flip a bit of the enciphered data near the blob's end.
  std::string tampered = stored;
  char& digit = tampered[tampered.size() - 50];
  digit = digit == '0' ? '1' : '0';

  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"changed blob", tampered},
      {"not hex", "zz" + stored.substr(2)},
      {"odd length", stored.substr(1)},
      {"hex that is no blob", "0123456789abcdef"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteInstallSetting(kSettingCipherKey, c.value));
    EXPECT_FALSE(ReadInstallSecret(kSettingCipherKey, &read)) << c.what;
    EXPECT_TRUE(read.empty()) << c.what;
  }
  ASSERT_TRUE(DeleteInstallSetting(kSettingCipherKey));
  EXPECT_FALSE(ReadInstallSecret(kSettingCipherKey, &read)) << "missing";
}

TEST(DecodeHexText, Table) {
  std::string bytes;
  EXPECT_TRUE(DecodeHexText("00ff7Fa0", &bytes));
  EXPECT_EQ(std::string("\x00\xff\x7f\xa0", 4), bytes);
  EXPECT_FALSE(DecodeHexText("abc", &bytes));
  EXPECT_FALSE(DecodeHexText("0g", &bytes));
  EXPECT_TRUE(DecodeHexText("", &bytes));
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
