#pragma once
// Writes installation settings the way an installation does, for tests.

#include <string>

bool WriteInstallSetting(const std::string& name, const std::string& value);
// Protects the secret with machine-scope DPAPI and stores the blob as hex text.
bool WriteInstallSecret(const std::string& name, const std::string& secret);
bool DeleteInstallSetting(const std::string& name);
