// pkverify FILE REFERENCE: the update job's signer check of FILE against the program at
// REFERENCE, with FILE held open as the job holds it. Prints
//   trust=<WinVerifyTrust status, hex> check=<same-signer|file-not-verified|...>

#include <windows.h>

#include <cstdio>

#include "signature.h"

namespace {

const char* CheckName(SignerCheck check) {
  switch (check) {
    case SignerCheck::kSameSigner:
      return "same-signer";
    case SignerCheck::kFileNotVerified:
      return "file-not-verified";
    case SignerCheck::kReferenceNotVerified:
      return "reference-not-verified";
    case SignerCheck::kOtherSigner:
      return "other-signer";
    case SignerCheck::kNoCodeSigning:
      return "no-code-signing";
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pkverify FILE REFERENCE\n");
    return 1;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  LONG trust = VerifyFileSignature(argv[1], file, nullptr);
  SignerCheck check = CheckSameSigner(argv[1], file, argv[2]);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  printf("trust=%08lx check=%s\n", static_cast<unsigned long>(trust), CheckName(check));
  return 0;
}
