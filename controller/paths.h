#pragma once
// Every path of the controller is built from the fixed root folder, never from where the
// program itself lies.

inline constexpr char kRootFolder[] = "C:\\pravik";
inline constexpr char kLogSubFolder[] = "\\log\\conlog";
inline constexpr char kSettingsFileName[] = "pkconfig.ini";
inline constexpr char kSettingsSection[] = "config";
