#pragma once
// AWS Signature Version 4 for one request, with SHA-256 and HMAC-SHA256 from BCrypt.

#include <map>
#include <string>

namespace Aws {
namespace Internal {

struct SigningInput {
  std::string method;        // "PUT"
  std::string canonicalUri;  // the path exactly as sent, already percent-encoded
  std::string query;         // canonical query string; empty for PutObject
  // Lower-case names to trimmed values; every one of them is signed. Host included.
  std::map<std::string, std::string> headers;
  std::string payloadHash;   // "UNSIGNED-PAYLOAD" or the hex SHA-256 of the body
  std::string amzDate;       // yyyymmddThhmmssZ, the x-amz-date header
  std::string region;
  std::string service;       // "s3"
};

// The value of the Authorization header; empty when the hash provider fails.
std::string AuthorizationHeader(const SigningInput& input, const std::string& accessKeyId,
                                const std::string& secretKey);

// Lower-case hex SHA-256 of the bytes; empty on failure.
std::string Sha256Hex(const std::string& bytes);

// Each byte other than A-Z a-z 0-9 - . _ ~ (and '/' when keepSlash) as %XX.
std::string UriEncode(const std::string& text, bool keepSlash);

}  // namespace Internal
}  // namespace Aws
