"""Authenticode-signed test programs, made at test time with openssl and osslsigncode, so that
no key is part of the sources."""

import shutil
import subprocess
from pathlib import Path


def run(*args, cwd):
    subprocess.run([str(a) for a in args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=60)


def make_test_programs(program, folder):
    """Bytes of three copies of a real program: signed, unsigned, and signed then changed."""
    folder = Path(folder)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-keyout", "signer.key", "-out", "signer.pem", "-subj", "/CN=pk test signer",
        "-addext", "keyUsage=critical,digitalSignature",
        "-addext", "extendedKeyUsage=codeSigning", cwd=folder)
    unsigned = folder / "unsigned.exe"
    shutil.copyfile(program, unsigned)
    run("osslsigncode", "sign", "-certs", "signer.pem", "-key", "signer.key", "-h", "sha256",
        "-in", unsigned, "-out", "signed.exe", cwd=folder)
    signed = (folder / "signed.exe").read_bytes()
    changed = bytearray(signed)
    changed[len(changed) // 3] ^= 0xFF  # inside the signed image, not the signature
    return {"signed": signed, "unsigned": unsigned.read_bytes(), "changed": bytes(changed)}
