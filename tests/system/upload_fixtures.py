"""The upload credentials of the tests, enciphered the way an installation supplies them:
AES-128 ECB under the cipher key, zero-filled to whole blocks, as upper-case hex. Made with
Python's own AES, not the controller's."""

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

import pkwine

ACCESS_KEY_ID = "AKIAIOSFODNN7EXAMPLE"
SECRET_KEY = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"
CIPHER_KEY = "pk-test-key-0001"  # 16 bytes; written as a protected secret
BUCKET = "pk-test-logs"


def encipher(text, key=CIPHER_KEY):
    data = text.encode("ascii") + b"\0"
    data += b"\0" * (-len(data) % 16)
    encryptor = Cipher(algorithms.AES(key.encode("ascii")), modes.ECB()).encryptor()
    return (encryptor.update(data) + encryptor.finalize()).hex().upper()


def install(prefix, endpoint, access_key=ACCESS_KEY_ID, secret_key=SECRET_KEY):
    for command in (["set", "Bucket", BUCKET],
                    ["set", "AccessKeyId", encipher(access_key)],
                    ["set", "SecretKey", encipher(secret_key)],
                    ["secret", "CipherKey", CIPHER_KEY],
                    ["set", "S3Endpoint", endpoint]):
        result = prefix.run([pkwine.PKINSTALL_EXE] + command)
        assert result.returncode == 0, (command[:2], result.stderr)


def uninstall(prefix):
    for name in ("Bucket", "AccessKeyId", "SecretKey", "CipherKey", "S3Endpoint"):
        prefix.run([pkwine.PKINSTALL_EXE, "delete", name])
