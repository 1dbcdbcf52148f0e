#!/usr/bin/env python3
"""Stand-in for the maker's update service, for the version checker's tests.

Listens on 127.0.0.1 on a free port, writes the port to --port-file once it
is listening, and answers every request the way the behaviour file says.
The behaviour file is read again for every request, so a test can change it
between checks. It holds a JSON object:

  {"mode": "reply", "body": "...", "status": 200}
      answer with the body (default status 200)
  {"mode": "hold", "seconds": 30}
      read the request, then send nothing; note when the client goes away
  {"mode": "trickle", "seconds": 30}
      send the status line and headers, then a few bytes of body every
      100 ms (fast enough for libcurl's low-speed limit) for that long
  {"mode": "drop"}
      close the connection without a reply

Every request and every client that goes away while held or trickled to is
appended to --log-file as one JSON object per line. The server ends itself
when the process given by --parent-pid is gone, or after --lifetime seconds.
"""

import argparse
import json
import os
import select
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log_lock = threading.Lock()


def log_event(path, event):
    line = json.dumps(event)
    with log_lock:
        with open(path, "a", encoding="utf-8") as log:
            log.write(line + "\n")
            log.flush()


def read_behaviour(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {"mode": "drop"}


class Handler(BaseHTTPRequestHandler):
    server_version = "FakeUpdateService/1.0"

    def log_message(self, format, *args):
        pass

    def handle_request_common(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        options = self.server.options
        log_event(options.log_file, {
            "event": "request",
            "method": self.command,
            "path": self.path,
            "content_type": self.headers.get("Content-Type", ""),
            "body": body.decode("utf-8", "replace"),
        })

        behaviour = read_behaviour(options.behaviour_file)
        mode = behaviour.get("mode", "reply")

        if mode == "reply":
            payload = behaviour.get("body", "").encode("utf-8")
            self.send_response(int(behaviour.get("status", 200)))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        elif mode == "hold":
            self.hold(float(behaviour.get("seconds", 30)))
        elif mode == "trickle":
            self.trickle(float(behaviour.get("seconds", 30)))
        else:
            self.close_connection = True

    def hold(self, seconds):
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
        self.send_header("Content-Length", str(1000000))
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

    def do_POST(self):
        self.handle_request_common()

    def do_GET(self):
        self.handle_request_common()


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log-file", required=True)
    parser.add_argument("--behaviour-file", required=True)
    parser.add_argument("--parent-pid", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=300.0)
    options = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.options = options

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
