#include "rijndael.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kBlockSize = 16;
constexpr int kRounds = 10;

using ByteTable = std::array<uint8_t, 256>;
using WordTable = std::array<uint32_t, 256>;

constexpr uint8_t Times2(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1) {
    if (b & 1) product ^= a;
    a = Times2(a);
  }
  return product;
}

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint32_t Rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// The S-box from its definition: multiplicative inverse in GF(2^8), then the affine map. The
// walk visits every non-zero element as a power of the generator 3 alongside its inverse.
constexpr ByteTable MakeSbox() {
  ByteTable box{};
  uint8_t p = 1;
  uint8_t q = 1;
  do {
    p = static_cast<uint8_t>(p ^ Times2(p));
    q = static_cast<uint8_t>(q ^ (q << 1));
    q = static_cast<uint8_t>(q ^ (q << 2));
    q = static_cast<uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    box[p] = static_cast<uint8_t>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  box[0] = 0x63;
  return box;
}

constexpr ByteTable kSbox = MakeSbox();

constexpr ByteTable MakeInverseSbox() {
  ByteTable inverse{};
  for (int i = 0; i < 256; ++i) inverse[kSbox[i]] = static_cast<uint8_t>(i);
  return inverse;
}

constexpr ByteTable kInverseSbox = MakeInverseSbox();

// One InvMixColumns column (0e 09 0d 0b times x), rotated right by 8 * rotation bits.
constexpr uint32_t InvMixColumn(uint8_t x, int rotation) {
  uint32_t word = (static_cast<uint32_t>(Multiply(x, 0x0E)) << 24) |
                  (static_cast<uint32_t>(Multiply(x, 0x09)) << 16) |
                  (static_cast<uint32_t>(Multiply(x, 0x0D)) << 8) | Multiply(x, 0x0B);
  return rotation ? Rotr32(word, 8 * rotation) : word;
}

// withSbox: the inverse round tables (InvSubBytes merged in); without: plain InvMixColumns,
// used to turn the schedule's round keys into those of the equivalent inverse cipher.
constexpr WordTable MakeTable(int rotation, bool withSbox) {
  WordTable table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = InvMixColumn(withSbox ? kInverseSbox[i] : static_cast<uint8_t>(i), rotation);
  }
  return table;
}

constexpr WordTable kInvRound[4] = {MakeTable(0, true), MakeTable(1, true), MakeTable(2, true),
                                    MakeTable(3, true)};
constexpr WordTable kInvMix[4] = {MakeTable(0, false), MakeTable(1, false),
                                  MakeTable(2, false), MakeTable(3, false)};

constexpr uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10,
                                         0x20, 0x40, 0x80, 0x1B, 0x36};

static_assert(kSbox[0x53] == 0xED && kInverseSbox[0xED] == 0x53, "S-box");

uint32_t ReadWord(const unsigned char* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

void WriteWord(uint32_t word, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(word >> 24);
  bytes[1] = static_cast<unsigned char>(word >> 16);
  bytes[2] = static_cast<unsigned char>(word >> 8);
  bytes[3] = static_cast<unsigned char>(word);
}

uint32_t SubWord(uint32_t word) {
  return (static_cast<uint32_t>(kSbox[word >> 24]) << 24) |
         (static_cast<uint32_t>(kSbox[(word >> 16) & 0xFF]) << 16) |
         (static_cast<uint32_t>(kSbox[(word >> 8) & 0xFF]) << 8) | kSbox[word & 0xFF];
}

uint32_t InvMixColumns(uint32_t word) {
  return kInvMix[0][word >> 24] ^ kInvMix[1][(word >> 16) & 0xFF] ^
         kInvMix[2][(word >> 8) & 0xFF] ^ kInvMix[3][word & 0xFF];
}

uint32_t LastRoundWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return (static_cast<uint32_t>(kInverseSbox[a >> 24]) << 24) |
         (static_cast<uint32_t>(kInverseSbox[(b >> 16) & 0xFF]) << 16) |
         (static_cast<uint32_t>(kInverseSbox[(c >> 8) & 0xFF]) << 8) | kInverseSbox[d & 0xFF];
}

uint32_t RoundWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return kInvRound[0][a >> 24] ^ kInvRound[1][(b >> 16) & 0xFF] ^
         kInvRound[2][(c >> 8) & 0xFF] ^ kInvRound[3][d & 0xFF];
}

// A zero-filled buffer that is wiped before it is released: it may hold deciphered text.
class WipedBuffer {
 public:
  explicit WipedBuffer(size_t size) : data_(new unsigned char[size]()), size_(size) {}
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  ~WipedBuffer() { SecureZeroMemory(data_.get(), size_); }
  unsigned char* get() { return data_.get(); }

 private:
  std::unique_ptr<unsigned char[]> data_;
  size_t size_;
};

}  // namespace

CRijndael::~CRijndael() { SecureZeroMemory(decryptKeys_, sizeof(decryptKeys_)); }

void CRijndael::InitKey(const unsigned char* key) {
  keyLength_ = kBlockSize;
  blockSize_ = kBlockSize;
  rounds_ = kRounds;
  uint32_t schedule[4 * (kRounds + 1)];
  for (int i = 0; i < 4; ++i) schedule[i] = ReadWord(key + 4 * i);
  for (int i = 4; i < 4 * (kRounds + 1); ++i) {
    uint32_t temp = schedule[i - 1];
    if (i % 4 == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^
             (static_cast<uint32_t>(kRoundConstants[i / 4 - 1]) << 24);
    }
    schedule[i] = schedule[i - 4] ^ temp;
  }
  for (int r = 0; r <= kRounds; ++r) {
    for (int j = 0; j < 4; ++j) {
      uint32_t word = schedule[4 * (kRounds - r) + j];
      decryptKeys_[r][j] = (r == 0 || r == kRounds) ? word : InvMixColumns(word);
    }
  }
  SecureZeroMemory(schedule, sizeof(schedule));
  initialised_ = true;
}

void CRijndael::DecryptBlock16(const unsigned char* in, unsigned char* out) {
  if (!initialised_) throw std::runtime_error("Object not Initialized");
  uint32_t s0 = ReadWord(in) ^ decryptKeys_[0][0];
  uint32_t s1 = ReadWord(in + 4) ^ decryptKeys_[0][1];
  uint32_t s2 = ReadWord(in + 8) ^ decryptKeys_[0][2];
  uint32_t s3 = ReadWord(in + 12) ^ decryptKeys_[0][3];
  for (int r = 1; r < kRounds; ++r) {
    const uint32_t* k = decryptKeys_[r];
    uint32_t t0 = RoundWord(s0, s3, s2, s1) ^ k[0];
    uint32_t t1 = RoundWord(s1, s0, s3, s2) ^ k[1];
    uint32_t t2 = RoundWord(s2, s1, s0, s3) ^ k[2];
    uint32_t t3 = RoundWord(s3, s2, s1, s0) ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint32_t* k = decryptKeys_[kRounds];
  // Every input byte has been read by now, so out may be the same buffer as in.
  WriteWord(LastRoundWord(s0, s3, s2, s1) ^ k[0], out);
  WriteWord(LastRoundWord(s1, s0, s3, s2) ^ k[1], out + 4);
  WriteWord(LastRoundWord(s2, s1, s0, s3) ^ k[2], out + 8);
  WriteWord(LastRoundWord(s3, s2, s1, s0) ^ k[3], out + 12);
}

void CRijndael::DecryptOneBlock(const unsigned char* in, unsigned char* out) {
  if (!initialised_) throw std::runtime_error("Object not Initialized");
  DecryptBlock16(in, out);
}

void CRijndael::DecryptData(const unsigned char* in, unsigned char* out, size_t count) {
  if (!initialised_) throw std::runtime_error("Object not Initialized");
  if (count == 0 || count % static_cast<size_t>(blockSize_) != 0) {
    throw std::runtime_error("Data not multiple of Block Size");
  }
  for (size_t offset = 0; offset < count; offset += static_cast<size_t>(blockSize_)) {
    DecryptOneBlock(in + offset, out + offset);
  }
}

std::optional<std::vector<unsigned char>> HexToBytes(const char* text) {
  const size_t length = std::strlen(text);
  if (length % 2 != 0) return std::nullopt;
  // ((c rem 32) + 9) rem 25 gives 0-9 for the digits and 10-15 for A-F and a-f alike.
  auto digit = [](char c) {
    int value = static_cast<signed char>(c);
    return ((value % 32) + 9) % 25;
  };
  std::vector<unsigned char> bytes(length / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(16 * digit(text[2 * i]) + digit(text[2 * i + 1]));
  }
  return bytes;
}

std::string DecryptString(const std::vector<unsigned char>& bytes, const unsigned char* key) {
  const size_t length = bytes.size();
  // Always at least one whole block more than the input's full blocks, deciphered from zeros.
  const size_t n = length - length % kBlockSize + kBlockSize;
  WipedBuffer work(n + 1);
  WipedBuffer output(n + 1);
  if (length) std::memcpy(work.get(), bytes.data(), length);
  CRijndael cipher;
  cipher.InitKey(key);
  cipher.DecryptData(work.get(), output.get(), n);
  const char* text = reinterpret_cast<const char*>(output.get());
  return std::string(text, strnlen(text, n));
}

void WipeString(std::string* text) {
  if (!text->empty()) SecureZeroMemory(&(*text)[0], text->size());
  text->clear();
}
