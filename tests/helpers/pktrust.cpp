// pktrust CERT.der: adds a certificate to the machine's Root store of this Wine prefix, so that
// the HTTPS peer of the tests is trusted there and nowhere else.

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pktrust CERT.der\n");
    return 1;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) {
    fprintf(stderr, "pktrust: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<BYTE> der;
  BYTE buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), in)) > 0;) der.insert(der.end(), buffer, buffer + n);
  fclose(in);

  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                  CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (!root) {
    fprintf(stderr, "pktrust: cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  BOOL added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  DWORD error = GetLastError();
  CertCloseStore(root, 0);
  if (!added) {
    fprintf(stderr, "pktrust: cannot add the certificate (%lu)\n", error);
    return 1;
  }
  return 0;
}
