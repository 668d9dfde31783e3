#pragma once
// The shared settings file C:\pravik\bin\pkconfig.ini, written by other programs.

#include <string>

// The value of a key of section "config"; empty when the file or the key is missing.
std::string ReadConfigValue(const char* key);
