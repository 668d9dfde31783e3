"""A local S3 peer for the log-upload tests: s3rver (npm) stores the objects, and a small HTTPS
front of ours in front of it records every request, checks its Signature Version 4 with
botocore (AWS's own implementation, never the controller's), and can answer with scripted
errors. s3rver itself does not check version 4 signatures, so the front refuses a bad one the
way the service does (403 SignatureDoesNotMatch) before anything reaches the store.
"""

import hashlib
import http.client
import re
import socket
import ssl
import subprocess
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from xml.etree import ElementTree

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

HERE = Path(__file__).resolve().parent
S3RVER = HERE / "s3peer" / "node_modules" / "s3rver" / "bin" / "s3rver.js"
BUCKET = "pk-test-logs"
SERVICE_HOST = "s3.localhost"  # the bucket's virtual host is pk-test-logs.s3.localhost
REGION = "ap-northeast-2"
CHUNK = 64 * 1024

AUTHORIZATION = re.compile(
    r"AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/s3/aws4_request, "
    r"SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_certificates(folder):
    """A test CA and a server certificate for the bucket's virtual host, signed by it; and a
    second, untrusted CA with a certificate for the same name. Returns a dict of paths."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    host = "%s.%s" % (BUCKET, SERVICE_HOST)
    paths = {}

    def run(*args):
        subprocess.run(["openssl"] + list(args), check=True, capture_output=True, cwd=folder,
                       timeout=60)

    for ca in ("ca", "other-ca"):
        run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=pravik %s for tests" % ca, "-keyout", ca + ".key", "-out", ca + ".pem",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        server = "server-" + ca
        run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + host,
            "-keyout", server + ".key", "-out", server + ".csr")
        (folder / (server + ".ext")).write_text(
            "subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n"
            "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n" % host)
        run("x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
            "-CAcreateserial", "-days", "2", "-out", server + ".pem",
            "-extfile", server + ".ext")
        paths[ca] = folder / (ca + ".pem")
        paths[server] = (folder / (server + ".pem"), folder / (server + ".key"))
    run("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")
    paths["ca.der"] = folder / "ca.der"
    return paths


def recompute_signature(method, path, headers, secret_key):
    """The signature botocore gives the request over the headers it says it signed."""
    auth = AUTHORIZATION.fullmatch(headers.get("authorization", ""))
    if not auth:
        return None, None
    access_key, _, region, signed, _ = auth.groups()
    signed_names = signed.split(";")
    request = AWSRequest(method=method, url="https://%s%s" % (headers.get("host", ""), path),
                         headers={name: headers.get(name, "") for name in signed_names})
    signer = S3SigV4Auth(Credentials(access_key, secret_key), "s3", region)
    request.context["timestamp"] = headers.get("x-amz-date", "")
    canonical = signer.canonical_request(request)
    return signer.signature(signer.string_to_sign(request, canonical), request), auth


@dataclass
class Recorded:
    method: str
    path: str
    headers: dict
    body_length: int
    body_sha256: str
    signature_ok: bool
    access_key: str
    scope_region: str
    signed_headers: list
    answered: int
    started: float
    finished: float = 0.0


@dataclass
class Script:
    """What the front answers: each entry of `answers` is used by one request in turn (an int
    is an error status, "store" forwards to s3rver); when they run out, requests are stored.
    `delay` holds each response back by that many seconds."""
    answers: list = field(default_factory=list)
    delay: float = 0.0


ERROR_CODES = {403: "AccessDenied", 500: "InternalError", 503: "SlowDown", 400: "BadRequest"}

# An answer of `Script.answers` that takes the body and never answers; the request stays open
# until the client hangs up.
SILENT = "silent"


@dataclass
class Redirect:
    """An answer of `Script.answers` that sends the client to `location`, with the status and
    the error document the service's own redirects carry."""
    status: int
    code: str
    location: str


class S3Peer:
    def __init__(self, workdir, access_key, secret_key, certificate):
        self.workdir = Path(workdir)
        self.access_key = access_key
        self.secret_key = secret_key
        self.certificate = certificate
        self.requests = []
        self.script = Script()
        # Connections the client has ended (a kept-alive one ends when the client's pool lets
        # it go).
        self.closed_connections = 0
        self.lock = threading.Lock()
        self.store_port = free_port()
        self.port = None  # the front's, chosen when it starts listening
        self.s3rver = None
        self.server = None

    @property
    def endpoint(self):
        """What the S3Endpoint setting holds for this peer."""
        return "%s:%d" % (SERVICE_HOST, self.port)

    def start(self):
        try:
            self._start_store()
            self._start_front()
        except BaseException:
            # A peer that failed to start leaves nothing running.
            self.stop()
            raise
        return self

    def _start_store(self):
        data = self.workdir / "s3rver-data"
        data.mkdir(parents=True, exist_ok=True)
        self.s3rver_log = open(self.workdir / "s3rver.log", "wb")
        self.s3rver = subprocess.Popen(
            ["node", str(S3RVER), "-d", str(data), "-a", "127.0.0.1", "-p", str(self.store_port),
             "--configure-bucket", BUCKET, "--no-vhost-buckets"],
            stdin=subprocess.DEVNULL, stdout=self.s3rver_log, stderr=self.s3rver_log)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.store_port), 0.5).close()
                break
            except OSError:
                if self.s3rver.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("s3rver did not start; see %s" % self.s3rver_log.name)
                time.sleep(0.1)

    def _start_front(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*[str(p) for p in self.certificate])
        # Port 0: a port picked earlier and let go may be taken by then, by s3rver among others.
        server = ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        try:
            server.daemon_threads = True
            server.socket = context.wrap_socket(server.socket, server_side=True)
        except BaseException:
            server.server_close()
            raise
        self.port = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.server = server

    def stop(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
        if self.s3rver and self.s3rver.poll() is None:
            self.s3rver.terminate()
            try:
                self.s3rver.wait(10)
            except subprocess.TimeoutExpired:
                self.s3rver.kill()
                self.s3rver.wait()
        if self.s3rver:
            self.s3rver_log.close()

    def reset(self, script=None):
        with self.lock:
            self.requests = []
            self.script = script or Script()
            self.closed_connections = 0
        for key in self.stored_keys():
            conn = http.client.HTTPConnection("127.0.0.1", self.store_port, timeout=10)
            conn.request("DELETE", "/%s/%s" % (BUCKET, urllib.parse.quote(key, safe="/~")))
            conn.getresponse().read()
            conn.close()

    def stored_objects(self):
        """(key, size in bytes) of every object in the bucket, as the store lists them."""
        conn = http.client.HTTPConnection("127.0.0.1", self.store_port, timeout=10)
        conn.request("GET", "/%s?list-type=2" % BUCKET)
        body = conn.getresponse().read()
        conn.close()
        return [(entry.findtext("{*}Key"), int(entry.findtext("{*}Size")))
                for entry in ElementTree.fromstring(body).findall("{*}Contents")]

    def stored_keys(self):
        return [key for key, _ in self.stored_objects()]

    def stored_object(self, key):
        conn = http.client.HTTPConnection("127.0.0.1", self.store_port, timeout=30)
        conn.request("GET", "/%s/%s" % (BUCKET, urllib.parse.quote(key, safe="/~")))
        response = conn.getresponse()
        body = response.read()
        conn.close()
        return body if response.status == 200 else None

    def wait_requests(self, count, timeout=60, answered=True):
        """Waits until `count` requests were answered (or, with answered=False, have arrived);
        returns them."""
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                done = [r for r in self.requests if r.finished or not answered]
            if len(done) >= count:
                return done
            if time.monotonic() > deadline:
                raise AssertionError("%d of %d requests %s the peer within %ss" % (
                    len(done), count, "were answered by" if answered else "reached", timeout))
            time.sleep(0.05)

    def wait_closed_connections(self, count, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                if self.closed_connections >= count:
                    return
            if time.monotonic() > deadline:
                raise AssertionError("%d of %d connections were closed" % (
                    self.closed_connections, count))
            time.sleep(0.1)

    def _next_answer(self):
        with self.lock:
            return self.script.answers.pop(0) if self.script.answers else "store", self.script.delay

    def _handler(self):
        peer = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def finish(self):
                super().finish()
                with peer.lock:
                    peer.closed_connections += 1

            def do_PUT(self):
                started = time.monotonic()
                headers = {k.lower(): v for k, v in self.headers.items()}
                length = int(headers.get("content-length", "0"))
                spool = peer.workdir / ("body-%d" % threading.get_ident())
                digest = hashlib.sha256()
                with open(spool, "wb") as out:
                    left = length
                    while left:
                        chunk = self.rfile.read(min(CHUNK, left))
                        if not chunk:
                            break
                        digest.update(chunk)
                        out.write(chunk)
                        left -= len(chunk)
                expected, auth = recompute_signature("PUT", self.path, headers, peer.secret_key)
                signature_ok = bool(auth) and expected == auth.group(5)
                record = Recorded(
                    "PUT", self.path, headers, length - left, digest.hexdigest(), signature_ok,
                    auth.group(1) if auth else "", auth.group(3) if auth else "",
                    auth.group(4).split(";") if auth else [], 0, started)
                with peer.lock:
                    peer.requests.append(record)
                answer, delay = peer._next_answer()
                if answer == SILENT:
                    spool.unlink()
                    self._wait_for_hang_up()
                    record.finished = time.monotonic()
                    return
                if delay:
                    time.sleep(delay)
                extra_headers = {}
                if not signature_ok:
                    status, body = self._error(403, "SignatureDoesNotMatch",
                                               "The request signature we calculated does not "
                                               "match the signature you provided.")
                elif isinstance(answer, Redirect):
                    status, body = self._error(answer.status, answer.code,
                                               "Scripted redirect to " + answer.location)
                    extra_headers["Location"] = answer.location
                elif answer != "store":
                    status, body = self._error(answer, ERROR_CODES.get(answer, "Error"),
                                               "Scripted answer %d" % answer)
                else:
                    status, body = self._store(spool, headers)
                spool.unlink()
                self.send_response(status)
                self.send_header("Content-Type", "application/xml")
                self.send_header("Content-Length", str(len(body)))
                for name, value in extra_headers.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(body)
                record.answered = status
                record.finished = time.monotonic()

            def _wait_for_hang_up(self):
                self.close_connection = True
                self.connection.settimeout(300)
                try:
                    self.rfile.read(1)
                except OSError:
                    pass

            def _error(self, status, code, message):
                return status, ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%s"
                                "</Code><Message>%s</Message></Error>" % (code, message)).encode()

            def _store(self, spool, headers):
                # Path-style and anonymous to the store: the signature was checked above.
                conn = http.client.HTTPConnection("127.0.0.1", peer.store_port, timeout=120)
                forwarded = {name: headers[name] for name in ("content-type", "x-amz-acl")
                             if name in headers}
                forwarded["Content-Length"] = str(spool.stat().st_size)
                with open(spool, "rb") as body:
                    conn.request("PUT", "/%s%s" % (BUCKET, self.path), body=body,
                                 headers=forwarded)
                    response = conn.getresponse()
                    reply = response.read()
                conn.close()
                return response.status, reply

        return Handler


def start_trusted_peer(prefix, workdir):
    """The peer started in workdir with the upload's credentials, its test CA trusted by
    prefix only. The caller stops it."""
    import pkwine
    from upload_fixtures import ACCESS_KEY_ID, SECRET_KEY

    certificates = make_certificates(Path(workdir) / "certs")
    trusted = prefix.run([pkwine.PKTRUST_EXE, certificates["ca.der"]])
    assert trusted.returncode == 0, trusted.stderr
    peer = S3Peer(workdir, ACCESS_KEY_ID, SECRET_KEY, certificates["server-ca"]).start()
    peer.certificates = certificates
    return peer


def trusted_peer(prefix, workdir):
    """For a session fixture (yield from it): start_trusted_peer, stopped afterwards."""
    peer = start_trusted_peer(prefix, workdir)
    yield peer
    peer.stop()
