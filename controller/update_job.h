#pragma once
// Helpers of the update job, open to the unit tests.

#include <string>

constexpr size_t kUpdateNamePartSize = 256;

// The last element of url, taken as a path (after the last '/' or '\'), split at its last '.'
// into *name and *extension (which keeps the dot). False when either part would not fit a
// buffer of kUpdateNamePartSize bytes.
bool SplitUpdateFileName(const std::string& url, std::string* name, std::string* extension);

// A name that can only mean a plain program file in one folder: letters, digits, '.', '_' and
// '-', ending in ".exe", with something before it, and no device name (CON, NUL, COM1, ...).
bool IsSafeFileName(const std::string& fileName);
