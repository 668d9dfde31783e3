#include "settings_file.h"

#include <windows.h>

#include <cstdio>

#include "paths.h"

std::string ReadConfigValue(const char* key) {
  char path[MAX_PATH] = {};
  snprintf(path, sizeof(path), "%s\\bin\\%s", kRootFolder, kSettingsFileName);
  char value[1024] = {};
  GetPrivateProfileStringA(kSettingsSection, key, "", value, sizeof(value) - 1, path);
  return value;
}
