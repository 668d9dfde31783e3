#pragma once
// Authenticode checks of downloaded programs: the signature itself, and whether its signer is
// the controller's own.

#include <windows.h>
#include <wincrypt.h>

// A certificate context owned by this object.
class CertificateCopy {
 public:
  CertificateCopy() = default;
  CertificateCopy(const CertificateCopy&) = delete;
  CertificateCopy& operator=(const CertificateCopy&) = delete;
  ~CertificateCopy() { Reset(nullptr); }
  void Reset(PCCERT_CONTEXT certificate);
  PCCERT_CONTEXT get() const { return certificate_; }

 private:
  PCCERT_CONTEXT certificate_ = nullptr;
};

// WinVerifyTrust (generic verify action, no user interface) of the file at path, read through
// file when it is a valid handle so that what is checked is what the caller holds open. On
// success *signer (optional) holds the leaf certificate of the primary signer. Returns
// ERROR_SUCCESS or the trust error.
LONG VerifyFileSignature(const char* path, HANDLE file, CertificateCopy* signer);

// True when the certificate may sign code: a key usage, when present, allows digital
// signatures, and an extended key usage, when present, lists code signing.
bool AllowsCodeSigning(PCCERT_CONTEXT certificate);

// The same certificate, byte for byte: a name or serial number alone can be copied.
bool SameCertificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b);

enum class SignerCheck {
  kSameSigner,
  kFileNotVerified,
  kReferenceNotVerified,
  kOtherSigner,
  kNoCodeSigning,
};

// Why a check failed, for the log; empty for kSameSigner.
const char* DescribeSignerCheck(SignerCheck result);

// Whether the file carries a verified signature by the same leaf certificate as the verified
// signature of the program at referencePath, and that certificate may sign code.
SignerCheck CheckSameSigner(const char* path, HANDLE file, const char* referencePath);

// CheckSameSigner against the running program's own executable.
SignerCheck CheckOwnSigner(const char* path, HANDLE file);
