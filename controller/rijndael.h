#pragma once
// Decipherment of the upload credentials: AES-128 in ECB mode over hex text supplied by the
// installation. Only deciphering is needed; nothing in the system enciphers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr size_t kCipherKeySize = 16;

// The AES-128 inverse cipher on 16-byte blocks, table-driven. Misuse raises std::exception
// with "Object not Initialized" or "Data not multiple of Block Size".
class CRijndael {
 public:
  CRijndael() = default;
  CRijndael(const CRijndael&) = delete;
  CRijndael& operator=(const CRijndael&) = delete;
  // The round keys are as secret as the key they come from.
  virtual ~CRijndael();

  void InitKey(const unsigned char* key);  // kCipherKeySize bytes
  // Deciphers count bytes (a positive multiple of the block size), block by block, no chaining.
  void DecryptData(const unsigned char* in, unsigned char* out, size_t count);
  void DecryptOneBlock(const unsigned char* in, unsigned char* out);
  void DecryptBlock16(const unsigned char* in, unsigned char* out);

 private:
  bool initialised_ = false;
  uint32_t decryptKeys_[11][4] = {};  // round key r is added in step r of the decipherment
  int keyLength_ = 0;
  int blockSize_ = 0;
  int rounds_ = 0;
};

// Two digits a byte, high digit first. Nothing on an odd number of characters. Characters that
// are not hex digits are not refused: they decode by the same arithmetic and give a wrong value.
std::optional<std::vector<unsigned char>> HexToBytes(const char* text);

// Deciphers the bytes with the kCipherKeySize-byte key and returns the text before the first
// zero byte of the result. The byte count travels with the bytes, so an enciphered zero byte
// does not cut the input short.
std::string DecryptString(const std::vector<unsigned char>& bytes, const unsigned char* key);

// Overwrites the text's bytes before it is released.
void WipeString(std::string* text);
