#pragma once
// The two desktop shortcuts the controller keeps in place: the remote-support program's shell
// link, made anew on every start, and the hospital page's Internet shortcut, made when missing.

#include <windows.h>

// "프라빅  원격지원.lnk" (two blanks) and "프라빅 병원관리자.url", in code page 949 like every
// Korean literal of the controller: the 8-bit calls take them as they are.
inline constexpr char kRemoteSupportShortcutName[] =
    "\xC7\xC1\xB6\xF3\xBA\xF2  \xBF\xF8\xB0\xDD\xC1\xF6\xBF\xF8.lnk";
inline constexpr char kWebShortcutName[] =
    "\xC7\xC1\xB6\xF3\xBA\xF2 \xBA\xB4\xBF\xF8\xB0\xFC\xB8\xAE\xC0\xDA.url";

inline constexpr char kRemoteSupportProgramName[] = "TeamViewerQS.exe";
inline constexpr char kRemoteSupportDownloadPath[] = "/V3+Deploy/TeamViewerQS.exe";
inline constexpr char kFaviconFileName[] = "favicon.ico";
inline constexpr char kHospitalPagePath[] = "/hospital";
inline constexpr char kHospitalLoginPath[] = "/hospital/login";
inline constexpr char kFaviconResourceType[] = "BINARY";

// Writes one shortcut file through COM: a shell link to a program when the path's extension
// begins with ".lnk", an Internet shortcut to a web address when it begins with ".url" (case
// matters); anything else writes nothing. The icon is set only when iconPath is given and
// iconIndex is 0 or more. TRUE when the file was saved.
BOOL CreateShortcut(const char* shortcutPath, const char* target, const char* iconPath,
                    int iconIndex);

// Writes the icon file C:\pravik\bin\favicon.ico from the controller's own resource; silent
// when it cannot.
void SaveFaviconIcon();

// Whether the program file at path can be offered to the user: not empty and its Authenticode
// signature verifies. *trust gets the verification status (0 when it verified).
bool IsTrustedProgramFile(const char* path, LONG* trust);
