// Which notice links reach the shell.

#include <gtest/gtest.h>

#include "link_check.h"

namespace {

struct LinkCase {
  const wchar_t* link;
  bool opened;
};

const LinkCase kLinkCases[] = {
    {L"https://localhost/notice?id=1", true},
    {L"http://localhost", true},
    {L"http://localhost:8080/a#b", true},
    {L"https://user@localhost/", true},
    {L"https://\uD55C\uAD6D.example/\uACF5\uC9C0", true},  // non-ASCII letters are fine
    {L"", false},
    {L"HTTP://localhost/", false},   // the scheme is compared case-sensitively
    {L"Https://localhost/", false},
    {L"ftp://localhost/", false},
    {L"http:localhost/", false},     // no "//": not a URL with a host
    {L"http://", false},
    {L"https:///path", false},
    {L"http://:80/", false},
    {L"http://localhost:0/", false},
    {L"http://localhost:99999/", false},
    {L"httpd.exe", false},           // begins with "http" but names a program
    {L"http.bat", false},
    {L"C:\\Windows\\System32\\calc.exe", false},
    {L"http://localhost/ -silent", false},       // a blank would split into arguments
    {L"http://localhost/\" --x \"", false},
    {L"http://localhost/'a'", false},
    {L"http://localhost/\ta", false},
    {L"http://localhost/\na", false},
    {L"http://localhost/\x7f", false},
    {L"http://localhost/\u3000", false},
};

TEST(IsOpenableLink, OpensOnlyPlainWebAddresses) {
  for (const LinkCase& c : kLinkCases) {
    EXPECT_EQ(c.opened, IsOpenableLink(c.link)) << "link index " << (&c - kLinkCases);
  }
}

}  // namespace
