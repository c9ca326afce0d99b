"""An HTTP proxy on 127.0.0.1 that alone reaches the names under ".invalid" (which never resolve):
it forwards each request for one of them to the same port of 127.0.0.1, streams the answer back,
and keeps the targets it was asked for. Any other name gets 502."""

import http.client
import http.server
import threading
import urllib.parse

# Headers of one connection, which a proxy does not pass on.
HOP_BY_HOP = {"connection", "keep-alive", "proxy-connection", "proxy-authorization",
              "proxy-authenticate", "te", "trailer", "transfer-encoding", "upgrade"}


class ForwardingProxy:
    def __init__(self):
        self.targets = []
        self._lock = threading.Lock()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                self._forward()

            def do_POST(self):
                self._forward()

            def log_message(self, *args):
                pass

            def _forward(self):
                with proxy._lock:
                    proxy.targets.append(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                target = urllib.parse.urlsplit(self.path)
                self.close_connection = True
                if target.scheme != "http" or not (target.hostname or "").endswith(".invalid"):
                    self.send_error(502, "the test proxy does not know " + str(target.hostname))
                    return
                headers = {name: value for name, value in self.headers.items()
                           if name.lower() not in HOP_BY_HOP | {"content-length"}}
                path = (target.path or "/") + ("?" + target.query if target.query else "")
                origin = http.client.HTTPConnection("127.0.0.1", target.port or 80, timeout=120)
                try:
                    origin.request(self.command, path, body=body, headers=headers)
                    answer = origin.getresponse()
                    self.send_response(answer.status, answer.reason)
                    for name, value in answer.getheaders():
                        if name.lower() not in HOP_BY_HOP:
                            self.send_header(name, value)
                    self.send_header("Connection", "close")
                    self.end_headers()
                    while True:
                        piece = answer.read(65536)
                        if not piece:
                            break
                        self.wfile.write(piece)
                finally:
                    origin.close()

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        self.address = "127.0.0.1:%d" % self._server.server_address[1]

    def asked_for(self):
        with self._lock:
            return list(self.targets)

    def stop(self):
        self._server.shutdown()
        self._server.server_close()
