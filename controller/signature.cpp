#include "signature.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstring>

namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const char* path)
      : handle_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The state WinVerifyTrust keeps between its verify and close calls.
class TrustState {
 public:
  TrustState(WINTRUST_DATA* data) : data_(data) {}
  TrustState(const TrustState&) = delete;
  TrustState& operator=(const TrustState&) = delete;
  ~TrustState() {
    if (!data_->hWVTStateData) return;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    data_->dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, data_);
  }

 private:
  WINTRUST_DATA* data_;
};

PCCERT_CONTEXT LeafSigner(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  if (!provider) return nullptr;
  CRYPT_PROVIDER_SGNR* primary = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  if (!primary || primary->csCertChain == 0 || !primary->pasCertChain) return nullptr;
  return primary->pasCertChain[0].pCert;
}

}  // namespace

void CertificateCopy::Reset(PCCERT_CONTEXT certificate) {
  if (certificate_) CertFreeCertificateContext(certificate_);
  certificate_ = certificate ? CertDuplicateCertificateContext(certificate) : nullptr;
}

LONG VerifyFileSignature(const char* path, HANDLE file, CertificateCopy* signer) {
  wchar_t widePath[MAX_PATH] = {};
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, widePath, MAX_PATH) == 0) {
    return static_cast<LONG>(ERROR_BAD_PATHNAME);
  }
  WINTRUST_FILE_INFO fileInfo = {};
  fileInfo.cbStruct = sizeof(fileInfo);
  fileInfo.pcwszFilePath = widePath;
  fileInfo.hFile = file != INVALID_HANDLE_VALUE ? file : nullptr;

  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  // The signer is pinned to the controller's own certificate, which makes an online revocation
  // look-up (often impossible at a clinic) add nothing.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  TrustState state(&data);
  LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (status != ERROR_SUCCESS) return status;
  PCCERT_CONTEXT leaf = LeafSigner(data.hWVTStateData);
  if (!leaf) return TRUST_E_NOSIGNATURE;
  if (signer) signer->Reset(leaf);
  return ERROR_SUCCESS;
}

bool AllowsCodeSigning(PCCERT_CONTEXT certificate) {
  BYTE keyUsage[2] = {};
  if (CertGetIntendedKeyUsage(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, certificate->pCertInfo,
                              keyUsage, sizeof(keyUsage)) &&
      (keyUsage[0] & CERT_DIGITAL_SIGNATURE_KEY_USAGE) == 0) {
    return false;
  }
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) {
    return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  }
  // CERT_ENHKEY_USAGE holds pointers, so the buffer must be aligned for them.
  auto* usage = static_cast<CERT_ENHKEY_USAGE*>(LocalAlloc(LPTR, size));
  if (!usage) return false;
  bool allowed = false;
  if (CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) {
    for (DWORD i = 0; i < usage->cUsageIdentifier && !allowed; ++i) {
      allowed = strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0;
    }
  }
  LocalFree(usage);
  return allowed;
}

bool SameCertificate(PCCERT_CONTEXT a, PCCERT_CONTEXT b) {
  return a && b && a->cbCertEncoded == b->cbCertEncoded &&
         memcmp(a->pbCertEncoded, b->pbCertEncoded, a->cbCertEncoded) == 0;
}

const char* DescribeSignerCheck(SignerCheck result) {
  switch (result) {
    case SignerCheck::kSameSigner:
      return "";
    case SignerCheck::kFileNotVerified:
      return "no valid signature";
    case SignerCheck::kReferenceNotVerified:
      return "the controller itself carries no valid signature";
    case SignerCheck::kOtherSigner:
      return "signed by another certificate than the controller";
    case SignerCheck::kNoCodeSigning:
      return "the signing certificate does not allow code signing";
  }
  return "unknown";
}

SignerCheck CheckSameSigner(const char* path, HANDLE file, const char* referencePath) {
  CertificateCopy reference;
  {
    ReadOnlyFile referenceFile(referencePath);
    if (VerifyFileSignature(referencePath, referenceFile.get(), &reference) != ERROR_SUCCESS) {
      return SignerCheck::kReferenceNotVerified;
    }
  }
  CertificateCopy signer;
  if (VerifyFileSignature(path, file, &signer) != ERROR_SUCCESS) {
    return SignerCheck::kFileNotVerified;
  }
  if (!SameCertificate(signer.get(), reference.get())) return SignerCheck::kOtherSigner;
  if (!AllowsCodeSigning(signer.get())) return SignerCheck::kNoCodeSigning;
  return SignerCheck::kSameSigner;
}

SignerCheck CheckOwnSigner(const char* path, HANDLE file) {
  char ownPath[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, ownPath, sizeof(ownPath));
  if (length == 0 || length >= sizeof(ownPath)) return SignerCheck::kReferenceNotVerified;
  return CheckSameSigner(path, file, ownPath);
}
