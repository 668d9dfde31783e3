#include "sigv4.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

namespace Aws {
namespace Internal {

namespace {

constexpr ULONG kDigestSize = 32;

class Algorithm {
 public:
  explicit Algorithm(ULONG flags) {
    if (BCryptOpenAlgorithmProvider(&handle_, BCRYPT_SHA256_ALGORITHM, nullptr, flags) != 0) {
      handle_ = nullptr;
    }
  }
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  ~Algorithm() {
    if (handle_) BCryptCloseAlgorithmProvider(handle_, 0);
  }
  BCRYPT_ALG_HANDLE get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

// SHA-256 of data, keyed (HMAC) when key is given; into out[kDigestSize].
bool Digest(const void* key, size_t keySize, const std::string& data, unsigned char* out) {
  Algorithm algorithm(key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0);
  if (!algorithm.get()) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(algorithm.get(), &hash, nullptr, 0,
                       static_cast<PUCHAR>(const_cast<void*>(key)), static_cast<ULONG>(keySize),
                       0) != 0) {
    return false;
  }
  bool ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                           static_cast<ULONG>(data.size()), 0) == 0 &&
            BCryptFinishHash(hash, out, kDigestSize, 0) == 0;
  BCryptDestroyHash(hash);
  return ok;
}

std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Key material of the signature: wiped before it is released.
struct SigningKey {
  unsigned char bytes[kDigestSize] = {};
  ~SigningKey() { SecureZeroMemory(bytes, sizeof(bytes)); }
};

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[kDigestSize];
  if (!Digest(nullptr, 0, bytes, digest)) return std::string();
  return Hex(digest, sizeof(digest));
}

std::string UriEncode(const std::string& text, bool keepSlash) {
  std::string encoded;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved || (keepSlash && c == '/')) {
      encoded += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof(escape), "%%%02X", c);
      encoded += escape;
    }
  }
  return encoded;
}

std::string AuthorizationHeader(const SigningInput& input, const std::string& accessKeyId,
                                const std::string& secretKey) {
  std::string canonicalHeaders;
  std::string signedHeaders;
  for (const auto& header : input.headers) {
    canonicalHeaders += header.first + ":" + header.second + "\n";
    if (!signedHeaders.empty()) signedHeaders += ";";
    signedHeaders += header.first;
  }
  const std::string canonicalRequest = input.method + "\n" + input.canonicalUri + "\n" +
                                       input.query + "\n" + canonicalHeaders + "\n" +
                                       signedHeaders + "\n" + input.payloadHash;
  const std::string date = input.amzDate.substr(0, 8);
  const std::string scope = date + "/" + input.region + "/" + input.service + "/aws4_request";
  const std::string requestHash = Sha256Hex(canonicalRequest);
  if (requestHash.empty()) return std::string();
  const std::string stringToSign =
      "AWS4-HMAC-SHA256\n" + input.amzDate + "\n" + scope + "\n" + requestHash;

  SigningKey key;
  std::string secret = "AWS4" + secretKey;
  bool ok = Digest(secret.data(), secret.size(), date, key.bytes);
  SecureZeroMemory(&secret[0], secret.size());
  for (const std::string* part : {&input.region, &input.service}) {
    ok = ok && Digest(key.bytes, sizeof(key.bytes), *part, key.bytes);
  }
  ok = ok && Digest(key.bytes, sizeof(key.bytes), "aws4_request", key.bytes);
  unsigned char signature[kDigestSize];
  ok = ok && Digest(key.bytes, sizeof(key.bytes), stringToSign, signature);
  if (!ok) return std::string();
  return "AWS4-HMAC-SHA256 Credential=" + accessKeyId + "/" + scope +
         ", SignedHeaders=" + signedHeaders + ", Signature=" + Hex(signature, sizeof(signature));
}

}  // namespace Internal
}  // namespace Aws
