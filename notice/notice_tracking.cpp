#include "notice_tracking.h"

#include <chrono>
#include <cwchar>
#include <exception>

#include "conversions.h"
#include "http_client.h"
#include "install_settings.h"
#include "json.h"
#include "paths.h"
#include "registry.h"

namespace {

constexpr wchar_t kEventPath[] = L"/js/v3/event";
constexpr wchar_t kWindowsVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr wchar_t kDefaultVersion[] = L"3.0.0";

CString SettingsPath() {
  CString path;
  path.Format(L"%ls\\bin\\%ls", kRootFolderW, kSettingsFileNameW);
  return path;
}

std::wstring ReadSetting(const wchar_t* key) {
  wchar_t buffer[512] = {};
  GetPrivateProfileStringW(kSettingsSectionW, key, L"", buffer, 512, SettingsPath());
  return buffer;
}

template <size_t N>
std::wstring ReadRegistryText(HKEY root, const wchar_t* subKey, const wchar_t* name) {
  wchar_t buffer[N] = {};
  ReadRegistryString(root, subKey, name, buffer, N);
  return buffer;
}

// The installed write key as the header's text; false when it is missing or malformed.
bool ReadWriteKey(std::wstring* key) {
  SecretBytes secret;
  if (!ReadInstallSecret(kSettingWriteKey, &secret)) return false;
  if (!IsWriteKeyText(secret.data(), secret.size())) return false;
  key->reserve(secret.size());
  for (size_t i = 0; i < secret.size(); ++i) *key += static_cast<wchar_t>(secret.data()[i]);
  return true;
}

}  // namespace

const wchar_t* StageText(DWORD serverType) {
  switch (serverType) {
    case 0: return L"dev";
    case 1: return L"stg";
    case 2: return L"prd";
    default: return L"unknown";
  }
}

bool IsWriteKeyText(const char* text, size_t length) {
  if (length != 45) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (text[4] != '/') return false;
  for (size_t i = 5; i < 45; ++i) {
    char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

CString FormatClickTime(__time64_t time) {
  return CTime(time).Format(L"%Y-%m-%d %H:%M:%S");
}

std::wstring SerializeNoticeEvent(const NoticeEventFields& fields) {
  web::json::value document;
  web::json::value& record = document[L"recv_v3.notice_tracking"][0];
  record[L"time"] = web::json::value::number(static_cast<int64_t>(fields.time));
  record[L"click_time"] = web::json::value::string(fields.clickTime);
  record[L"target_url"] = web::json::value::string(fields.targetUrl);
  record[L"hospital_no"] = web::json::value::string(fields.hospitalNo);
  record[L"stage"] = web::json::value::string(fields.stage);
  record[L"version"] = web::json::value::string(fields.version);
  record[L"os"] = web::json::value::string(fields.os);
  record[L"chart"] = web::json::value::string(fields.chart);
  return document.serialize();
}

void SendNoticeTracking() {
  try {
    const std::string host = ReadInstallHost(kSettingCollectorHost);
    if (host.empty()) return;
    std::wstring writeKey;
    if (!ReadWriteKey(&writeKey)) return;

    web::http::client::http_client_config config;
    config.set_timeout(std::chrono::seconds(10));
    config.set_validate_certificates(true);
    // The key must never follow a redirect to another host.
    config.set_follow_redirects(false);

    web::http::http_request request(web::http::methods::POST);
    request.headers().add(L"Content-Type", L"application/json");
    request.headers().add(L"X-TD-Write-Key", std::move(writeKey));
    request.headers().add(L"X-TD-Data-Type", L"k");

    web::http::client::http_client client(
        L"https://" + utility::conversions::utf8_to_utf16(host) + kEventPath, config);

    NoticeEventFields fields;
    fields.time = _time64(nullptr);
    fields.clickTime = FormatClickTime(fields.time).str();
    fields.hospitalNo = ReadRegistryText<64>(HKEY_CURRENT_USER, kSystemKeyW, L"hospitalid");
    DWORD serverType = 0xFFFFFFFF;  // unreadable counts as unknown
    ReadRegistryDword(L"servertype", &serverType);
    fields.stage = StageText(serverType);
    std::wstring version = ReadSetting(L"version");
    fields.version = version.empty() ? kDefaultVersion : version;
    std::wstring currentVersion =
        ReadRegistryText<64>(HKEY_LOCAL_MACHINE, kWindowsVersionKey, L"CurrentVersion");
    std::wstring productName =
        ReadRegistryText<128>(HKEY_LOCAL_MACHINE, kWindowsVersionKey, L"ProductName");
    fields.os = productName + L" (" + currentVersion + L")";
    DWORD chart = 0;
    ReadRegistryDword(L"chartcode", &chart);
    fields.chart = std::to_wstring(chart);
    fields.targetUrl = ReadSetting(L"noticelinkurl");

    std::string body = utility::conversions::to_utf8string(SerializeNoticeEvent(fields));
    request.set_body(std::move(body), L"text/plain; charset=utf-8");

    client.request(request, pplx::cancellation_token::none())
        .then([](web::http::http_response response) { return response.extract_string(); })
        .then([](pplx::task<utility::string_t> text) { text.get(); })
        .wait();
  } catch (const std::exception&) {
    // Silent by design: the link opens whatever happened to the event.
  }
}
