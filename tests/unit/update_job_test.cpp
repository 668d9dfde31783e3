// The update job's file name: taken from the URL's last element, and refused unless it can
// only mean a plain program file in the root folder.

#include <gtest/gtest.h>

#include <string>

#include "update_job.h"

namespace {

TEST(UpdateFileNameTest, LastElementSplitsAtItsLastDot) {
  const struct {
    std::string url;
    bool fits;
    std::string name;
    std::string extension;
  } cases[] = {
      {"http://localhost/dl/Setup.exe", true, "Setup", ".exe"},
      {"https://localhost/a.b/pk.update.exe", true, "pk.update", ".exe"},
      {"http://localhost/dl/Setup.exe?v=2", true, "Setup", ".exe?v=2"},
      {"http://localhost/dl\\x.exe", true, "x", ".exe"},
      {"http://localhost/dl/", true, "", ""},
      {"", true, "", ""},
      {"http://localhost/noext", true, "noext", ""},
      {"http://localhost/" + std::string(255, 'a') + ".exe", true, std::string(255, 'a'), ".exe"},
      {"http://localhost/" + std::string(256, 'a') + ".exe", false, "", ""},
      {"http://localhost/a." + std::string(255, 'e'), false, "", ""},
  };
  for (const auto& c : cases) {
    std::string name = "unset", extension = "unset";
    bool fits = SplitUpdateFileName(c.url, &name, &extension);
    EXPECT_EQ(c.fits, fits) << c.url;
    if (!c.fits || !fits) continue;
    EXPECT_EQ(c.name, name) << c.url;
    EXPECT_EQ(c.extension, extension) << c.url;
  }
}

TEST(UpdateFileNameTest, OnlyPlainProgramNamesAreSafe) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"Setup.exe", true},
      {"pk_update-3.0.1.EXE", true},
      {"a.exe", true},
      {".exe", false},
      {"", false},
      {"Setup", false},
      {"Setup.exe?v=2", false},
      {"Setup.exe#top", false},
      {"setup.exe.txt", false},
      {"Setup.exe:stream", false},
      {"Setup.exe::$DATA", false},
      {"..\\Setup.exe", false},
      {"dir/Setup.exe", false},
      {"Set up.exe", false},
      {"Setup%2e.exe", false},
      {"CON.exe", false},
      {"nul.exe", false},
      {"com1.exe", false},
      {"LPT9.tar.exe", false},
      {"com10.exe", true},
      {"console.exe", true},
      {"\xBC\xB3\xC4\xA1.exe", false},  // not ASCII: a name the code page may change
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.safe, IsSafeFileName(c.name)) << "[" << c.name << "]";
  }
}

}  // namespace
