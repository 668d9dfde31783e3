"""Local peers of the system tests: a test CA made at test time, an HTTPS server on localhost
whose answers each test sets, and Authenticode-signed test programs."""

import shutil
import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path


def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=60)


class LocalPki:
    """A CA of the test run and the certificates it issues: one for an HTTPS server named
    localhost and one that signs code. Nothing here is trusted outside the test prefix."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.ca_cert = self.folder / "ca.pem"
        self.ca_der = self.folder / "ca.der"
        self.server_cert = self.folder / "server.pem"
        self.server_key = self.folder / "server.key"
        self.signer_cert = self.folder / "signer.pem"
        self.signer_key = self.folder / "signer.key"

    def create(self):
        run = lambda *args: openssl(*args, cwd=self.folder)  # noqa: E731
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
            "-out", "ca.pem", "-days", "2", "-subj", "/CN=pk test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        run("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")
        self._issue("server", "/CN=localhost",
                    "subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n"
                    "keyUsage=critical,digitalSignature,keyEncipherment\n")
        self._issue("signer", "/CN=pk test signer",
                    "extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n")
        return self

    def _issue(self, name, subject, extensions):
        (self.folder / (name + ".ext")).write_text(extensions)
        run = lambda *args: openssl(*args, cwd=self.folder)  # noqa: E731
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
            "-out", name + ".csr", "-subj", subject)
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem")

    def sign(self, unsigned, signed):
        subprocess.run(["osslsigncode", "sign", "-certs", str(self.signer_cert),
                        "-key", str(self.signer_key), "-h", "sha256",
                        "-in", str(unsigned), "-out", str(signed)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       timeout=60)


def make_test_programs(pki, program, folder):
    """Bytes of three copies of a real program: signed, unsigned, and signed then changed."""
    folder = Path(folder)
    unsigned = folder / "unsigned.exe"
    shutil.copyfile(program, unsigned)
    signed = folder / "signed.exe"
    pki.sign(unsigned, signed)
    changed = bytearray(signed.read_bytes())
    changed[len(changed) // 3] ^= 0xFF  # inside the signed image, not the signature
    return {"signed": signed.read_bytes(), "unsigned": unsigned.read_bytes(),
            "changed": bytes(changed)}


class Answer:
    def __init__(self, status, body, content_type="application/octet-stream"):
        self.status = status
        self.body = body
        self.content_type = content_type


class HttpsPeer:
    """An HTTPS server on localhost. Tests set `routes` (path -> Answer); any other path gets
    404. Every request path is recorded in `requests`."""

    def __init__(self, cert, key):
        self.routes = {}
        self.requests = []
        peer = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802
                peer.requests.append(self.path)
                answer = peer.routes.get(self.path, Answer(404, b"not found", "text/plain"))
                self.send_response(answer.status)
                self.send_header("Content-Type", answer.content_type)
                self.send_header("Content-Length", str(len(answer.body)))
                self.end_headers()
                self.wfile.write(answer.body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(str(cert), str(key))
        # The handshake then happens in the request's own thread, not in the accepting one.
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    @property
    def host(self):
        return "localhost:%d" % self.server.server_address[1]

    def start(self):
        self.thread.start()
        return self

    def reset(self):
        self.routes.clear()
        self.requests.clear()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)
