#include <windows.h>

#include "aws/core/Aws.h"
#include "aws/core/auth/AWSCredentials.h"
#include "aws/core/client/ClientConfiguration.h"
#include "aws/core/client/RetryStrategy.h"

namespace Aws {

namespace {
volatile LONG g_InitCount = 0;
}  // namespace

void InitAPI(const SDKOptions&) { InterlockedIncrement(&g_InitCount); }

void ShutdownAPI(const SDKOptions&) { InterlockedDecrement(&g_InitCount); }

namespace Auth {

AWSCredentials::AWSCredentials(const std::string& accessKeyId, const std::string& secretKey,
                               const std::string& sessionToken)
    : accessKeyId_(accessKeyId), secretKey_(secretKey), sessionToken_(sessionToken) {}

AWSCredentials::AWSCredentials(const AWSCredentials& other)
    : accessKeyId_(other.accessKeyId_),
      secretKey_(other.secretKey_),
      sessionToken_(other.sessionToken_) {}

AWSCredentials& AWSCredentials::operator=(const AWSCredentials& other) {
  if (this != &other) {
    Wipe();
    accessKeyId_ = other.accessKeyId_;
    secretKey_ = other.secretKey_;
    sessionToken_ = other.sessionToken_;
  }
  return *this;
}

AWSCredentials::~AWSCredentials() { Wipe(); }

void AWSCredentials::Wipe() {
  for (std::string* text : {&accessKeyId_, &secretKey_, &sessionToken_}) {
    if (!text->empty()) SecureZeroMemory(&(*text)[0], text->size());
    text->clear();
  }
}

}  // namespace Auth

namespace Client {

ClientConfiguration::ClientConfiguration()
    : retryStrategy(std::make_shared<DefaultRetryStrategy>()) {}

bool DefaultRetryStrategy::ShouldRetry(const AWSError& error, long attemptedRetries) const {
  if (attemptedRetries >= maxRetries_) return false;
  return error.ShouldRetry();
}

long DefaultRetryStrategy::CalculateDelayBeforeNextRetry(const AWSError&,
                                                         long attemptedRetries) const {
  if (attemptedRetries <= 0) return 0;
  return (1L << attemptedRetries) * scaleFactor_;
}

}  // namespace Client
}  // namespace Aws
