#pragma once

#include <memory>
#include <string>

#include "aws/core/client/RetryStrategy.h"

namespace Aws {
namespace Client {

// Requests always go over HTTPS with the server's certificate verified; there is no setting
// that turns either off.
struct ClientConfiguration {
  ClientConfiguration();

  std::string region = "us-east-1";
  long connectTimeoutMs = 1000;
  long requestTimeoutMs = 3000;
  // host or host:port that replaces the service's own host (a test peer); empty for the service.
  std::string endpointOverride;
  std::shared_ptr<RetryStrategy> retryStrategy;
};

}  // namespace Client
}  // namespace Aws
