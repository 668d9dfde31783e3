// pktrust CERT.der: adds a test CA to the machine's Root store of the prefix it runs in, so that
// HTTPS peers of the tests are trusted there and nowhere else.

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pktrust CERT.der\n");
    return 2;
  }
  FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<BYTE> der;
  for (int c; (c = std::fgetc(file)) != EOF;) der.push_back(static_cast<BYTE>(c));
  std::fclose(file);

  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
  if (root == nullptr) {
    std::fprintf(stderr, "cannot open the Root store: %lu\n", GetLastError());
    return 1;
  }
  BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  if (!added) std::fprintf(stderr, "cannot add the certificate: %lu\n", GetLastError());
  CertCloseStore(root, 0);
  return added ? 0 : 1;
}
