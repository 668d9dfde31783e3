#pragma once
// The viewer's files, all under the fixed root folder.

inline constexpr wchar_t kRootFolderW[] = L"C:\\pravik";
inline constexpr wchar_t kSettingsFileNameW[] = L"pkconfig.ini";
inline constexpr wchar_t kSettingsSectionW[] = L"config";
inline constexpr wchar_t kNoticePicturePath[] = L"C:\\pravik\\notification_00.jpg";
