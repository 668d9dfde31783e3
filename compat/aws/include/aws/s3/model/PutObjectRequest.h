#pragma once

#include <iostream>
#include <memory>
#include <string>

namespace Aws {
namespace S3 {
namespace Model {

enum class ObjectCannedACL { NOT_SET, private_ };

class PutObjectRequest {
 public:
  void SetBucket(const std::string& bucket) { bucket_ = bucket; }
  void SetKey(const std::string& key) { key_ = key; }
  void SetACL(ObjectCannedACL acl) { acl_ = acl; }
  // The body is read from the stream as it is sent, never held whole in memory.
  void SetBody(const std::shared_ptr<std::iostream>& body) { body_ = body; }

  const std::string& GetBucket() const { return bucket_; }
  const std::string& GetKey() const { return key_; }
  ObjectCannedACL GetACL() const { return acl_; }
  const std::shared_ptr<std::iostream>& GetBody() const { return body_; }
  const std::string& GetContentType() const { return contentType_; }

 private:
  std::string bucket_;
  std::string key_;
  ObjectCannedACL acl_ = ObjectCannedACL::NOT_SET;
  std::shared_ptr<std::iostream> body_;
  std::string contentType_ = "binary/octet-stream";
};

}  // namespace Model
}  // namespace S3
}  // namespace Aws
