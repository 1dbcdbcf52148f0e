#!/usr/bin/env python3
"""Stand-in for the web services the products talk to, for their tests.

Python 3's standard library only. Listens on 127.0.0.1 on a free port
(never one of 49152-49161, which the sign-in listener needs), speaks
HTTP/1.1 with Content-Length, writes the port to --port-file once it is
listening, and answers every request the way the behaviour file says. With
--cert and --key it speaks https instead.

The behaviour file is read again for every request, so a test can change
it between requests. It holds a JSON object:

  {"routes": {"POST /models": {...}, "/models": {...}}, "default": {...}}

A request takes the first behaviour found under "METHOD raw-path",
"METHOD path", "raw-path", "path" (the path without its query), and else
"default"; a missing file or an unparsable one drops the connection. A
behaviour is an object of these keys, all optional:

  status        HTTP status (200)
  body          the reply body as text ("")
  json          any JSON value, sent as the body instead of "body"
  size          a body of that many bytes instead ("x" repeated)
  content_type  Content-Type of the reply ("application/json")
  headers       more reply headers, an object
  delay         seconds to wait before replying
  stall         seconds to read the request and then send nothing; notes
                when the client goes away
  trickle       seconds to send a status line and headers promising a
                large body, then a few bytes every 100 ms (enough for
                libcurl's low-speed limit); notes when the client goes away
  drop          "before_reply" (or true): close without a reply;
                "mid_body": send the headers and half the body, then close
  raw           text sent as it is, instead of a formed reply
  auth          "issued": answer 401 unless the request carries a bearer
                token that "login" issued (so a session renewed here is
                taken and any other refused); then the rest applies
  login         an OAuth 2 token endpoint for the refresh grant, an object:
                  expires_in  lifetime of the tokens it issues (3600)
                  user        the identity token's "cognito:username" ("ada")
                  refresh     "none": answers carry no refresh token (the
                              default); "rotate": each answer carries a new
                              one, and a refresh token used before is refused
                              with 400 invalid_grant
                It answers 400 unsupported_grant_type for another grant and
                400 invalid_request without a refresh token.

Every request is appended to --log-file as one JSON object per line:
{"event": "request", "method", "path" (raw, with the query), "headers",
"body"}; a client that goes away while stalled or trickled to adds
{"event": "client_closed"}. The server ends itself when the process given
by --parent-pid is gone, or after --lifetime seconds.
"""

import argparse
import base64
import itertools
import json
import os
import select
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

RESERVED_PORTS = range(49152, 49162)

log_lock = threading.Lock()


def log_event(path, event):
    line = json.dumps(event)
    with log_lock:
        with open(path, "a", encoding="utf-8") as log:
            log.write(line + "\n")
            log.flush()


class LoginState:
    """What the token endpoint has issued and seen, for the server's life."""

    def __init__(self):
        self.lock = threading.Lock()
        self.counter = itertools.count(1)
        self.issued_access = set()
        self.used_refresh = set()


def base64_url(data):
    return base64.urlsafe_b64encode(data).decode("ascii").rstrip("=")


def make_id_token(user):
    header = base64_url(json.dumps({"alg": "RS256", "typ": "JWT"}).encode("utf-8"))
    claims = base64_url(json.dumps({"sub": user, "cognito:username": user}).encode("utf-8"))
    return header + "." + claims + "." + base64_url(b"signature")


def token_answer(state, config, form):
    """Status and JSON answer of the token endpoint for a form body."""
    grant = form.get("grant_type", [""])[0]
    sent = form.get("refresh_token", [""])[0]
    if grant != "refresh_token":
        return 400, {"error": "unsupported_grant_type"}
    if not sent:
        return 400, {"error": "invalid_request"}
    rotate = config.get("refresh", "none") == "rotate"
    with state.lock:
        if rotate:
            if sent in state.used_refresh:
                return 400, {"error": "invalid_grant", "error_description": "refresh token already used"}
            state.used_refresh.add(sent)
        n = next(state.counter)
        access = "access-issued-%d" % n
        state.issued_access.add(access)
    answer = {
        "id_token": make_id_token(config.get("user", "ada")),
        "access_token": access,
        "token_type": "Bearer",
        "expires_in": int(config.get("expires_in", 3600)),
    }
    if rotate:
        answer["refresh_token"] = "refresh-issued-%d" % n
    return 200, answer


def bearer_of(headers):
    value = headers.get("Authorization") or ""
    return value[len("Bearer "):] if value.startswith("Bearer ") else None


def read_behaviours(path):
    try:
        with open(path, encoding="utf-8") as f:
            behaviours = json.load(f)
        return behaviours if isinstance(behaviours, dict) else None
    except (OSError, ValueError):
        return None


def choose_behaviour(behaviours, method, raw_path):
    if behaviours is None:
        return {"drop": True}
    path = raw_path.split("?", 1)[0]
    routes = behaviours.get("routes", {})
    for key in (method + " " + raw_path, method + " " + path, raw_path, path):
        if key in routes:
            return routes[key]
    return behaviours.get("default", {})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeService/1.0"

    def log_message(self, format, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        options = self.server.options
        log_event(options.log_file, {
            "event": "request",
            "method": self.command,
            "path": self.path,
            "headers": dict(self.headers.items()),
            "body": body.decode("utf-8", "replace"),
        })

        behaviour = choose_behaviour(read_behaviours(options.behaviour_file), self.command, self.path)

        if behaviour.get("delay"):
            time.sleep(float(behaviour["delay"]))

        state = self.server.login_state
        if behaviour.get("auth") == "issued":
            with state.lock:
                known = bearer_of(self.headers) in state.issued_access
            if not known:
                self.reply({"status": 401, "json": {"message": "Unauthorized"}})
                return

        if "login" in behaviour:
            form = parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
            status, answer = token_answer(state, behaviour["login"], form)
            self.reply({"status": status, "json": answer})
        elif "raw" in behaviour:
            self.wfile.write(behaviour["raw"].encode("utf-8"))
            self.wfile.flush()
            self.close_connection = True
        elif behaviour.get("stall") is not None:
            self.stall(float(behaviour["stall"]))
        elif behaviour.get("trickle") is not None:
            self.trickle(float(behaviour["trickle"]))
        elif behaviour.get("drop") in (True, "before_reply"):
            self.close_connection = True
        else:
            self.reply(behaviour)

    def payload(self, behaviour):
        if "json" in behaviour:
            return json.dumps(behaviour["json"]).encode("utf-8")
        if "size" in behaviour:
            return b"x" * int(behaviour["size"])
        return behaviour.get("body", "").encode("utf-8")

    def reply(self, behaviour):
        payload = self.payload(behaviour)
        self.send_response(int(behaviour.get("status", 200)))
        self.send_header("Content-Type", behaviour.get("content_type", "application/json"))
        self.send_header("Content-Length", str(len(payload)))
        for name, value in behaviour.get("headers", {}).items():
            self.send_header(name, str(value))
        self.end_headers()

        try:
            if behaviour.get("drop") == "mid_body":
                self.wfile.write(payload[: len(payload) // 2])
                self.wfile.flush()
                self.close_connection = True
            else:
                self.wfile.write(payload)
        except OSError:
            self.close_connection = True

    def stall(self, seconds):
        deadline = time.monotonic() + seconds
        connection = self.connection
        while time.monotonic() < deadline:
            readable, _, _ = select.select([connection], [], [], 0.05)
            if readable:
                try:
                    data = connection.recv(1024)
                except OSError:
                    data = b""
                if not data:
                    log_event(self.server.options.log_file, {"event": "client_closed"})
                    break
        self.close_connection = True

    def trickle(self, seconds):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(100000000))
        self.end_headers()
        deadline = time.monotonic() + seconds
        try:
            self.wfile.write(b"{")
            self.wfile.flush()
            while time.monotonic() < deadline:
                time.sleep(0.1)
                self.wfile.write(b" " * 40)
                self.wfile.flush()
        except OSError:
            log_event(self.server.options.log_file, {"event": "client_closed"})
        self.close_connection = True

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_PATCH = handle_any
    do_DELETE = handle_any


def watch_parent(parent_pid, lifetime):
    started = time.monotonic()
    while True:
        time.sleep(0.25)
        if time.monotonic() - started > lifetime:
            os._exit(0)
        if parent_pid > 0:
            try:
                os.kill(parent_pid, 0)
            except OSError:
                os._exit(0)
            if os.getppid() != parent_pid:
                os._exit(0)


def make_server():
    # Port 0 lets the system choose, and it may choose one of the sign-in
    # listener's ports; those are given back and another one is taken.
    held = []
    try:
        while True:
            server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
            if server.server_address[1] not in RESERVED_PORTS:
                return server
            held.append(server)
    finally:
        for server in held:
            server.server_close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log-file", required=True)
    parser.add_argument("--behaviour-file", required=True)
    parser.add_argument("--parent-pid", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()

    server = make_server()
    server.daemon_threads = True
    server.options = options
    server.login_state = LoginState()

    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    threading.Thread(target=watch_parent, args=(options.parent_pid, options.lifetime), daemon=True).start()

    temporary = options.port_file + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.replace(temporary, options.port_file)

    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
