// The process list and process start, with the stand-in program pkmarker beside the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "log.h"
#include "process.h"

namespace {

constexpr char kLogFolder[] = "C:\\pktest-process-log";
constexpr char kBlankFolder[] = "C:\\pktest proc";
constexpr char kBlankProgram[] = "C:\\pktest proc\\a b.exe";
// What an unquoted command line for kBlankProgram would start instead.
constexpr char kDecoyProgram[] = "C:\\pktest.exe";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TestFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof(self));
  std::string path = self;
  return path.substr(0, path.find_last_of('\\'));
}

bool WaitForFile(const std::string& path, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryA(kLogFolder, nullptr);
    snprintf(g_LogFolder, sizeof(g_LogFolder), "%s", kLogFolder);
    snprintf(g_LogPrefix, sizeof(g_LogPrefix), "PKCO");
    g_LogMask = kDefaultLogMask;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s\\Log_%02d.log", kLogFolder, now.wDay);
    dayFile = path;
    DeleteFileA(dayFile.c_str());
  }
  void TearDown() override {
    DeleteFileA(dayFile.c_str());
    RemoveDirectoryA(kLogFolder);
    g_LogMask = 0;
  }
  std::string dayFile;
};

TEST_F(ProcessTest, RunningProcessIsFoundByItsFileNameInAnyCase) {
  const struct {
    const char* name;
    BOOL running;
  } cases[] = {
      {"unit_tests.exe", TRUE},
      {"UNIT_TESTS.EXE", TRUE},
      {"Unit_Tests.exe", TRUE},
      {"unit_tests", FALSE},
      {"unit_tests.exe ", FALSE},
      {"C:\\unit_tests.exe", FALSE},
      {"no-such-program.exe", FALSE},
      {"", FALSE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.running, IsProcessRunning(c.name)) << "[" << c.name << "]";
  }
}

TEST_F(ProcessTest, PathWithBlanksStartsThatFileAndNoOther) {
  std::string marker = TestFolder() + "\\pkmarker.exe";
  CreateDirectoryA(kBlankFolder, nullptr);
  ASSERT_TRUE(CopyFileA(marker.c_str(), kBlankProgram, FALSE));
  ASSERT_TRUE(CopyFileA(marker.c_str(), kDecoyProgram, FALSE));
  std::string ran = std::string(kBlankProgram) + ".ran";
  std::string decoyRan = std::string(kDecoyProgram) + ".ran";
  DeleteFileA(ran.c_str());
  DeleteFileA(decoyRan.c_str());

  EXPECT_TRUE(PKCreateProcess(kBlankProgram));
  ASSERT_TRUE(WaitForFile(ran, 20000));
  EXPECT_NE(std::string::npos, ReadAll(ran).find("command=\"C:\\pktest proc\\a b.exe\"\r\n"))
      << ReadAll(ran);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(decoyRan.c_str()));
  std::string log = ReadAll(dayFile);
  EXPECT_NE(std::string::npos,
            log.find("[PKCOINF1]")) << log;
  EXPECT_NE(std::string::npos,
            log.find("] [PKCreateProcess]Createprocess Success[C:\\pktest proc\\a b.exe]\r\r\n"))
      << log;

  for (int i = 0; i < 100 && !DeleteFileA(kBlankProgram); ++i) Sleep(50);
  DeleteFileA(kDecoyProgram);
  DeleteFileA(ran.c_str());
  RemoveDirectoryA(kBlankFolder);
}

TEST_F(ProcessTest, ProgramThatCannotStartLogsErrorCodeAndPath) {
  const std::string tooLong = "C:\\" + std::string(1100, 'a') + ".exe";
  const struct {
    std::string path;
    std::string line;  // the ERR message as logged
  } cases[] = {
      {"C:\\pktest-missing.exe", "[PKCreateProcess]Createprocess Failed[2][C:\\pktest-missing.exe]"},
      // A quote in the path would end the quoted program name early.
      {"C:\\pktest\" x.exe", "[PKCreateProcess]Createprocess Failed[161][C:\\pktest\" x.exe]"},
      {tooLong, "[PKCreateProcess]Createprocess Failed[161][" + tooLong + "]"},
  };
  for (const auto& c : cases) {
    DeleteFileA(dayFile.c_str());
    EXPECT_FALSE(PKCreateProcess(c.path.c_str())) << c.path.substr(0, 40);
    std::string log = ReadAll(dayFile);
    EXPECT_NE(std::string::npos, log.find("[PKCOERR]")) << log.substr(0, 200);
    EXPECT_NE(std::string::npos, log.find("] " + c.line + "\r\r\n")) << log.substr(0, 200);
  }
}

}  // namespace
