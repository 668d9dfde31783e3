#pragma once
// Readers of single registry values. Both programs are 32-bit; on 64-bit Windows they read the
// 64-bit view, where the other programs of the reception software keep their values.
// Neither reader reports failure: the caller presets *out (a default number, a zero-filled
// buffer) and it changes only when a value was read whole.

#include <windows.h>

// HKEY_CURRENT_USER\Software\pravik_v30, the key both programs read their values from.
extern const char kSystemKeyA[];
extern const wchar_t kSystemKeyW[];

// The controller's 8-bit forms.
void ReadRegistryDword(const char* valueName, DWORD* out);
void ReadRegistryString(HKEY root, const char* subKey, const char* valueName, char* out,
                        DWORD capacity);

// The viewer's wide forms.
void ReadRegistryDword(const wchar_t* valueName, DWORD* out);
void ReadRegistryString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, wchar_t* out,
                        DWORD capacity);

// Rights used to open a key: KEY_READ, plus KEY_WOW64_64KEY under WOW64. Asked at every call.
REGSAM RegistryReadRights();

namespace registry_testing {
// Stands in for kernel32's IsWow64Process so that a 64-bit test build can take the WOW64
// branch; nullptr restores the real lookup.
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
void SetIsWow64ProcessForTest(IsWow64ProcessFn fn);
}  // namespace registry_testing
