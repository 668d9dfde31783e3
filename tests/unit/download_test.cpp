// The S3 error marker as the downloader looks for it in one chunk. The downloads themselves
// are tested against a local HTTP(S) peer by the system tests.

#include <gtest/gtest.h>

#include <string>

#include "download.h"

namespace {

TEST(DownloadChunkTest, MarkerCountsOnlyBeforeTheFirstNul) {
  using namespace std::string_literals;
  const struct {
    std::string chunk;
    bool error;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>NoSuchKey</Code>"s, true},
      {"<Error><Code>"s, true},
      {"<Error><Cod"s, false},
      {"<error><code>"s, false},
      {"GIF89a\0<Error><Code>AccessDenied"s, false},
      {"\xFF\xD8\xFF<Error><Code>"s, true},
      {""s, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error, ChunkHoldsS3Error(c.chunk.data(), c.chunk.size())) << c.chunk;
  }
}

TEST(DownloadChunkTest, LooksNoFurtherThanTheBytesRead) {
  const char buffer[] = "<Error><Code>";
  EXPECT_FALSE(ChunkHoldsS3Error(buffer, sizeof(buffer) - 2));
}

}  // namespace
