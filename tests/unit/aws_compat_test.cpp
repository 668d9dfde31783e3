// The S3 stand-in: Signature Version 4 against the service's published example, the key's
// path encoding, and the default retry strategy's decisions and pauses.

#include <gtest/gtest.h>

#include <string>

#include "aws/core/client/RetryStrategy.h"
#include "sigv4.h"

namespace {

TEST(SignatureV4, MatchesThePublishedGetObjectExample) {
  Aws::Internal::SigningInput input;
  input.method = "GET";
  input.canonicalUri = "/test.txt";
  input.headers = {
      {"host", "examplebucket.s3.amazonaws.com"},
      {"range", "bytes=0-9"},
      {"x-amz-content-sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"x-amz-date", "20130524T000000Z"},
  };
  input.payloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  input.amzDate = "20130524T000000Z";
  input.region = "us-east-1";
  input.service = "s3";
  EXPECT_EQ(
      "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
      "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
      "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41",
      Aws::Internal::AuthorizationHeader(input, "AKIAIOSFODNN7EXAMPLE",
                                         "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"));
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
            Aws::Internal::Sha256Hex(""));
}

TEST(SignatureV4, KeyPathKeepsSlashesAndEncodesEverythingElse) {
  const struct {
    const char* key;
    const char* path;
  } cases[] = {
      {"H1/PC_00042.zip", "H1/PC_00042.zip"},
      {"H1/MY%20PC_00042.zip", "H1/MY%2520PC_00042.zip"},
      {"/PC~1_00000.zip", "/PC~1_00000.zip"},
      {"a b+c", "a%20b%2Bc"},
      {"\xc7\xc1", "%C7%C1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, Aws::Internal::UriEncode(c.key, true)) << c.key;
}

TEST(DefaultRetryStrategy, RetriesRetryableErrorsTenTimesWithGrowingPauses) {
  Aws::Client::DefaultRetryStrategy strategy;
  const Aws::Client::AWSError retryable("InternalError", "try again", true, 500);
  const Aws::Client::AWSError final("AccessDenied", "no", false, 403);
  const struct {
    long retries;
    bool retry;
    long delayMs;
  } cases[] = {
      {0, true, 0}, {1, true, 50}, {2, true, 100}, {3, true, 200}, {9, true, 12800}, {10, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.retry, strategy.ShouldRetry(retryable, c.retries)) << c.retries;
    if (c.retry) {
      EXPECT_EQ(c.delayMs, strategy.CalculateDelayBeforeNextRetry(retryable, c.retries))
          << c.retries;
    }
    EXPECT_FALSE(strategy.ShouldRetry(final, c.retries)) << c.retries;
  }
}

}  // namespace
