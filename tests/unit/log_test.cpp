// The controller log: mask, line formats, the day file, the size check, concurrent writers.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log.h"

namespace {

constexpr char kFolder[] = "C:\\pktest-log";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> g_debuggerLines;

LONG CALLBACK CaptureDebugString(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != DBG_PRINTEXCEPTION_C) return EXCEPTION_CONTINUE_SEARCH;
  const ULONG_PTR* args = info->ExceptionRecord->ExceptionInformation;
  g_debuggerLines.emplace_back(reinterpret_cast<const char*>(args[1]), args[0] ? args[0] - 1 : 0);
  return EXCEPTION_CONTINUE_EXECUTION;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryA(kFolder, nullptr);
    snprintf(g_LogFolder, sizeof(g_LogFolder), "%s", kFolder);
    snprintf(g_LogPrefix, sizeof(g_LogPrefix), "PKCO");
    g_LogMask = kDefaultLogMask;
    g_LogFirstWrite = 1;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s\\Log_%02d.log", kFolder, now.wDay);
    dayFile = path;
    DeleteFileA(dayFile.c_str());
  }
  void TearDown() override {
    DeleteFileA(dayFile.c_str());
    RemoveDirectoryA(kFolder);
    g_LogMask = 0;
  }
  void MakeDayFile(size_t size) {
    std::ofstream out(dayFile, std::ios::binary);
    out << std::string(size, 'o');
  }
  std::string dayFile;
};

TEST_F(LogTest, FileLineHasDateLevelThreadLineAndEndsWithCrCrLf) {
  WriteLog(LOG_INF1, "INF1", 4242, 77, "[_ThreadProc]Start Job[%ld] data[%s]", 3L, "http://x/a.jpg");
  WriteLog(LOG_ERR, "ERR", 7, 8, "two\nlines");
  std::string text = ReadAll(dayFile);
  std::regex expected(
      "\\[\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\]\\[PKCOINF1\\]\\[4242\\]\\[77\\] "
      "\\[_ThreadProc\\]Start Job\\[3\\] data\\[http://x/a.jpg\\]\r\r\n"
      "\\[[^\\]]+\\]\\[PKCOERR\\]\\[7\\]\\[8\\] two\r\nlines\r\r\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(LogTest, MaskDecidesLevelsAndOutput) {
  const struct {
    DWORD mask;
    DWORD level;
    const char* name;
    bool toFile;
    bool toDebugger;
  } cases[] = {
      {kDefaultLogMask, LOG_ERR, "ERR", true, false},
      {kDefaultLogMask, LOG_WRN, "WRN", true, false},
      {kDefaultLogMask, LOG_INF1, "INF1", true, false},
      {LOG_TO_FILE | LOG_ERR, LOG_INF1, "INF1", false, false},
      {0x3F, LOG_WRN, "WRN", false, true},
      {0, LOG_ERR, "ERR", false, false},
  };
  PVOID handler = AddVectoredExceptionHandler(1, CaptureDebugString);
  for (const auto& c : cases) {
    DeleteFileA(dayFile.c_str());
    g_debuggerLines.clear();
    g_LogMask = c.mask;
    WriteLog(c.level, c.name, 5, 6, "mask %s", "check");
    std::string file = ReadAll(dayFile);
    EXPECT_EQ(c.toFile, file.find(std::string("[PKCO") + c.name + "][5][6] mask check\r\r\n") !=
                            std::string::npos)
        << "mask " << std::hex << c.mask << " level " << c.name;
    std::vector<std::string> expectedDebugger;
    if (c.toDebugger) expectedDebugger.push_back(std::string("[PKCO") + c.name + "][5][6] mask check\r\n");
    EXPECT_EQ(expectedDebugger, g_debuggerLines) << "mask " << std::hex << c.mask;
  }
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dayFile.c_str()))
      << "debugger output creates no file";
}

TEST_F(LogTest, FirstFileWriteDeletesADayFileOfThreeMebibytes) {
  const struct {
    size_t size;
    bool deleted;
  } cases[] = {{0x300000, true}, {0x2FFFFF, false}, {0x300001, true}};
  for (const auto& c : cases) {
    MakeDayFile(c.size);
    g_LogFirstWrite = 1;
    WriteLog(LOG_WRN, "WRN", 1, 2, "fresh");
    std::string text = ReadAll(dayFile);
    EXPECT_EQ(c.deleted, text.find('o') == std::string::npos) << c.size;
    EXPECT_NE(std::string::npos, text.find("fresh\r\r\n")) << c.size;
  }
}

TEST_F(LogTest, OnlyTheFirstFileWriteOfARunChecksTheSize) {
  MakeDayFile(0x300000);
  g_LogMask = LOG_TO_FILE | LOG_ERR;
  WriteLog(LOG_INF1, "INF1", 1, 2, "filtered out");
  EXPECT_EQ(1, g_LogFirstWrite) << "a filtered call is not the first write";
  g_LogMask = 0x3F;
  WriteLog(LOG_ERR, "ERR", 1, 2, "to the debugger");
  EXPECT_EQ(1, g_LogFirstWrite) << "debugger output is not the first write";
  g_LogMask = kDefaultLogMask;
  WriteLog(LOG_ERR, "ERR", 1, 2, "first");
  MakeDayFile(0x300000);
  WriteLog(LOG_ERR, "ERR", 1, 2, "second");
  std::string text = ReadAll(dayFile);
  EXPECT_EQ(0x300000u, text.find('[')) << "a later write never deletes";
  EXPECT_EQ(text.size() - 9, text.find("second\r\r\n"));
}

TEST_F(LogTest, DeletionIsRetriedAndALockedFileIsAppendedTo) {
  // Held without delete sharing, the file cannot be deleted: all four attempts fail.
  MakeDayFile(0x300000);
  HANDLE holder = CreateFileA(dayFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, holder);
  DWORD start = GetTickCount();
  WriteLog(LOG_ERR, "ERR", 1, 2, "kept");
  DWORD waited = GetTickCount() - start;
  CloseHandle(holder);
  EXPECT_GE(waited, 140u);
  EXPECT_EQ(0x300000u, ReadAll(dayFile).find("[")) << "appended to the old file";

  // Released while the retries run: a later attempt succeeds.
  MakeDayFile(0x300000);
  holder = CreateFileA(dayFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  std::thread release([holder] {
    Sleep(70);
    CloseHandle(holder);
  });
  g_LogFirstWrite = 1;
  WriteLog(LOG_ERR, "ERR", 1, 2, "renewed");
  release.join();
  EXPECT_EQ(0u, ReadAll(dayFile).find("[")) << "deleted on a retry";
}

TEST_F(LogTest, LongMessageIsCutAndTheLineStillEnds) {
  std::string longText(60000, 'x');
  WriteLog(LOG_INF1, "INF1", 1, 2, "%s", longText.c_str());
  WriteLog(LOG_INF1, "INF1", 1, 3, "after");
  std::string text = ReadAll(dayFile);
  size_t firstEnd = text.find("\r\r\n");
  ASSERT_NE(std::string::npos, firstEnd);
  EXPECT_LE(firstEnd + 1, kLogMessageSize - 1) << "the line fits its buffer";
  EXPECT_EQ('x', text[firstEnd - 1]);
  EXPECT_NE(std::string::npos, text.find("[1][3] after\r\r\n", firstEnd));
}

TEST_F(LogTest, LinesFromTwoThreadsNeverOverwriteEachOther) {
  constexpr int kLines = 400;
  auto writer = [](DWORD id) {
    for (int i = 0; i < kLines; ++i) WriteLog(LOG_INF1, "INF1", id, i, "line %04d of %lu", i, id);
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  std::string text = ReadAll(dayFile);
  std::regex line("\\[[^\\]]+\\]\\[PKCOINF1\\]\\[(\\d)\\]\\[\\d+\\] line \\d{4} of \\1\r\r\n");
  int count = 0;
  size_t covered = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    EXPECT_EQ(covered, static_cast<size_t>(it->position())) << "stray bytes before line " << count;
    covered = it->position() + it->length();
    ++count;
  }
  EXPECT_EQ(2 * kLines, count);
  EXPECT_EQ(text.size(), covered) << "no bytes lost, doubled or mixed";
}

TEST(CreateDirectoryTree, CreatesEveryLevelUpToTheLastSeparator) {
  RemoveDirectoryA("C:\\pktest-tree\\a\\b\\c");
  EXPECT_TRUE(CreateDirectoryTree("C:\\pktest-tree/a\\b/c"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\pktest-tree\\a\\b"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\pktest-tree\\a\\b\\c"));
  EXPECT_TRUE(CreateDirectoryTree("C:\\pktest-tree\\a\\")) << "existing levels count as success";
  EXPECT_FALSE(CreateDirectoryTree("Q:\\no-drive\\x"));
  RemoveDirectoryA("C:\\pktest-tree\\a\\b");
  RemoveDirectoryA("C:\\pktest-tree\\a");
  RemoveDirectoryA("C:\\pktest-tree");
}

}  // namespace
