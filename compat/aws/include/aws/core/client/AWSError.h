#pragma once

#include <string>

namespace Aws {
namespace Client {

// Why a request failed: no response at all (a transport error, responseCode 0) or an error
// response of the service, with its code as the exception name.
class AWSError {
 public:
  AWSError() = default;
  AWSError(std::string exceptionName, std::string message, bool retryable, int responseCode)
      : exceptionName_(std::move(exceptionName)),
        message_(std::move(message)),
        retryable_(retryable),
        responseCode_(responseCode) {}

  const std::string& GetExceptionName() const { return exceptionName_; }
  const std::string& GetMessage() const { return message_; }
  bool ShouldRetry() const { return retryable_; }
  int GetResponseCode() const { return responseCode_; }

 private:
  std::string exceptionName_;
  std::string message_;
  bool retryable_ = false;
  int responseCode_ = 0;
};

}  // namespace Client
}  // namespace Aws
