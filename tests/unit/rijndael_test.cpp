// Credential decipher: FIPS-197 known answers, the class's misuse errors, hex decoding and
// DecryptString. Enciphered fixtures were made with an independent AES (Python's cryptography).

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "rijndael.h"

namespace {

std::vector<unsigned char> Hex(const char* text) { return *HexToBytes(text); }

const std::vector<unsigned char> kKey000102 = Hex("000102030405060708090a0b0c0d0e0f");

TEST(Rijndael, DecipheringGivesTheFips197Plaintexts) {
  const struct {
    const char* name;
    const char* key;
    const char* cipherText;
    const char* plainText;
  } cases[] = {
      {"appendix B", "2b7e151628aed2a6abf7158809cf4f3c", "3925841d02dc09fbdc118597196a0b32",
       "3243f6a8885a308d313198a2e0370734"},
      {"appendix C.1", "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a",
       "00112233445566778899aabbccddeeff"},
  };
  for (const auto& c : cases) {
    CRijndael cipher;
    cipher.InitKey(Hex(c.key).data());
    const std::vector<unsigned char> in = Hex(c.cipherText);
    std::vector<unsigned char> out(16);
    cipher.DecryptBlock16(in.data(), out.data());
    EXPECT_EQ(Hex(c.plainText), out) << c.name;
    std::vector<unsigned char> again(16);
    cipher.DecryptOneBlock(in.data(), again.data());
    EXPECT_EQ(out, again) << c.name;
    std::vector<unsigned char> inPlace = in;
    cipher.DecryptData(inPlace.data(), inPlace.data(), inPlace.size());
    EXPECT_EQ(out, inPlace) << c.name << ": all input is read before output is written";
  }
}

TEST(Rijndael, BlocksAreDecipheredEachOnItsOwn) {
  const std::vector<unsigned char> first = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  const std::vector<unsigned char> second = Hex("0a940bb5416ef045f1c39458c653ea5a");
  CRijndael cipher;
  cipher.InitKey(kKey000102.data());
  std::vector<unsigned char> in(first);
  in.insert(in.end(), second.begin(), second.end());
  std::vector<unsigned char> out(32);
  cipher.DecryptData(in.data(), out.data(), 32);
  std::vector<unsigned char> swapped(second);
  swapped.insert(swapped.end(), first.begin(), first.end());
  std::vector<unsigned char> swappedOut(32);
  cipher.DecryptData(swapped.data(), swappedOut.data(), 32);
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 16),
            std::vector<unsigned char>(swappedOut.begin() + 16, swappedOut.end()));
  EXPECT_EQ(std::vector<unsigned char>(out.begin() + 16, out.end()),
            std::vector<unsigned char>(swappedOut.begin(), swappedOut.begin() + 16));
  EXPECT_EQ(Hex("00112233445566778899aabbccddeeff"),
            std::vector<unsigned char>(out.begin(), out.begin() + 16));
}

std::string MisuseMessage(bool keyed, int operation, size_t count) {
  CRijndael cipher;
  if (keyed) cipher.InitKey(kKey000102.data());
  std::vector<unsigned char> in(64, 0x5A);
  std::vector<unsigned char> out(64, 0xEE);
  try {
    if (operation == 0) cipher.DecryptData(in.data(), out.data(), count);
    if (operation == 1) cipher.DecryptOneBlock(in.data(), out.data());
    if (operation == 2) cipher.DecryptBlock16(in.data(), out.data());
  } catch (const std::exception& error) {
    EXPECT_EQ(std::vector<unsigned char>(64, 0xEE), out) << "no output on misuse";
    return error.what();
  }
  return "";
}

TEST(Rijndael, MisuseRaisesItsMessageAndWritesNothing) {
  const struct {
    bool keyed;
    int operation;  // 0 DecryptData, 1 DecryptOneBlock, 2 DecryptBlock16
    size_t count;
    const char* message;
  } cases[] = {
      {false, 0, 32, "Object not Initialized"},
      {false, 0, 0, "Object not Initialized"},
      {false, 0, 20, "Object not Initialized"},
      {false, 1, 16, "Object not Initialized"},
      {false, 2, 16, "Object not Initialized"},
      {true, 0, 0, "Data not multiple of Block Size"},
      {true, 0, 20, "Data not multiple of Block Size"},
      {true, 0, 15, "Data not multiple of Block Size"},
      {true, 0, 48, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, MisuseMessage(c.keyed, c.operation, c.count))
        << "keyed " << c.keyed << " operation " << c.operation << " count " << c.count;
  }
}

TEST(HexToBytes, DecodesPairsAndRefusesOddLengths) {
  const struct {
    const char* text;
    bool decoded;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"0a1B", true, {0x0A, 0x1B}},
      {"0A1b", true, {0x0A, 0x1B}},
      {"", true, {}},
      {"abc", false, {}},
      {"f", false, {}},
      {"G0", true, {0x00}},  // not a hex digit: decoded by the same arithmetic, unnoticed
      {"00ff7F", true, {0x00, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    auto bytes = HexToBytes(c.text);
    ASSERT_EQ(c.decoded, bytes.has_value()) << c.text;
    if (bytes) {
      EXPECT_EQ(c.bytes, *bytes) << c.text;
    }
  }
}

TEST(DecryptString, GivesTheTextBeforeTheFirstZeroByte) {
  const struct {
    const char* name;
    const char* cipherHex;
    std::string plain;
  } cases[] = {
      // 20 characters and 12 zero bytes; its third enciphered byte is zero, which must not
      // end the input there.
      {"access key id", "04630013A345D344F6BF799637D6361C8E1B962F47C062DC7EFB330D0F55EDAE",
       "AKIAIOSFODNN7EXAMPLE"},
      {"enciphered zero block first", "00D468079935B469D74D3B9F091C4E3802AAB87F8775EC27347886E7E0C872E3",
       "AKIA0000000000090000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.plain, DecryptString(Hex(c.cipherHex), kKey000102.data())) << c.name;
  }
}

TEST(DecryptString, EdgeLengthsAndLeadingZeroResult) {
  // The FIPS-197 C.1 block deciphers to bytes beginning with 0x00: an empty credential.
  EXPECT_EQ("", DecryptString(Hex("69c4e0d86a7b0430d8cdb78070b4c55a"), kKey000102.data()));
  // A 40-character secret followed by 8 zero bytes, three blocks.
  EXPECT_EQ("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
            DecryptString(Hex("D22031C4BEE28DFE30BAE449CB43AC81D1D836A7E46CC9D37992F1C3DC128E96"
                              "5196944B7D800D2EAB7CA6E33AFA2DD3"),
                          kKey000102.data()));
  // A partial block: the missing bytes are deciphered as zeros, never read past the input.
  std::vector<unsigned char> partial = Hex("04630013A345D344F6BF799637D6361C8E1B");
  std::string text = DecryptString(partial, kKey000102.data());
  EXPECT_EQ("AKIAIOSFODNN7EXA", text.substr(0, 16));
}

}  // namespace
