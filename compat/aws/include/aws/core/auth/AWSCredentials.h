#pragma once

#include <string>

namespace Aws {
namespace Auth {

// An access key pair. The copies it holds are wiped when it is destroyed.
class AWSCredentials {
 public:
  AWSCredentials(const std::string& accessKeyId, const std::string& secretKey,
                 const std::string& sessionToken = std::string());
  AWSCredentials(const AWSCredentials& other);
  AWSCredentials& operator=(const AWSCredentials& other);
  ~AWSCredentials();

  const std::string& GetAWSAccessKeyId() const { return accessKeyId_; }
  const std::string& GetAWSSecretKey() const { return secretKey_; }
  const std::string& GetSessionToken() const { return sessionToken_; }

 private:
  void Wipe();

  std::string accessKeyId_;
  std::string secretKey_;
  std::string sessionToken_;
};

}  // namespace Auth

namespace Client {

class AWSAuthV4Signer {
 public:
  // Only Never is implemented: the payload is sent as UNSIGNED-PAYLOAD over HTTPS.
  enum class PayloadSigningPolicy { Never };
};

}  // namespace Client
}  // namespace Aws
