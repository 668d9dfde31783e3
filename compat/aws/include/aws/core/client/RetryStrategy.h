#pragma once

#include "aws/core/client/AWSError.h"

namespace Aws {
namespace Client {

class RetryStrategy {
 public:
  virtual ~RetryStrategy() = default;
  // attemptedRetries counts the retries made so far (0 after the first attempt).
  virtual bool ShouldRetry(const AWSError& error, long attemptedRetries) const = 0;
  virtual long CalculateDelayBeforeNextRetry(const AWSError& error,
                                             long attemptedRetries) const = 0;
};

// The SDK's default: up to 10 retries of retryable errors, the first at once and then after
// 2^n * 25 ms (50 ms, 100 ms, ... 12.8 s).
class DefaultRetryStrategy : public RetryStrategy {
 public:
  explicit DefaultRetryStrategy(long maxRetries = 10, long scaleFactor = 25)
      : maxRetries_(maxRetries), scaleFactor_(scaleFactor) {}
  bool ShouldRetry(const AWSError& error, long attemptedRetries) const override;
  long CalculateDelayBeforeNextRetry(const AWSError& error,
                                     long attemptedRetries) const override;

 private:
  long maxRetries_;
  long scaleFactor_;
};

}  // namespace Client
}  // namespace Aws
