#!/usr/bin/env python3
"""Stand-in for the user's web browser in the sign-in tests.

    browser_standin.py [--report FILE] [--pad N] URL

Started the way the library opens the login page (as "xdg-open URL", the
test putting it first on PATH) or by a test directly. It opens URL (the
fake login service's page), and when that answers with a redirect it
follows the Location as a browser does: "localhost" is resolved and each
address tried in turn, an empty path is "/", and the request carries the
usual header lines. The answer is read to its end.

--pad N makes the redirect's request header exactly N bytes long before
the blank line that ends it, and sends that blank line a moment later on
its own.

The report (JSON, written in one step once everything is done) holds
"login_status", "location", "response" (the raw answer as text),
"connected_to" and "error" when something failed.
"""

import argparse
import http.client
import json
import os
import socket
import sys
import time
from urllib.parse import urlsplit


def write_report(path, report):
    if not path:
        return
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(report, f)
    os.replace(temporary, path)


def open_login_page(url):
    parts = urlsplit(url)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=30)
    target = (parts.path or "/") + ("?" + parts.query if parts.query else "")
    connection.request("GET", target, headers={"User-Agent": "BrowserStandIn/1.0"})
    response = connection.getresponse()
    body = response.read().decode("utf-8", "replace")
    location = response.getheader("Location")
    connection.close()
    return response.status, location, body


def connect_like_a_browser(host, port):
    last_error = None
    for family, kind, protocol, _, address in socket.getaddrinfo(host, port, type=socket.SOCK_STREAM):
        s = socket.socket(family, kind, protocol)
        s.settimeout(30)
        try:
            s.connect(address)
            return s, address[0]
        except OSError as error:
            last_error = error
            s.close()
    raise last_error or OSError("no address for " + host)


def follow_redirect(location, pad):
    parts = urlsplit(location)
    target = (parts.path or "/") + ("?" + parts.query if parts.query else "")
    s, address = connect_like_a_browser(parts.hostname, parts.port)
    header = ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUser-Agent: BrowserStandIn/1.0\r\n"
              "Accept: text/html\r\nConnection: keep-alive\r\n" % (target, parts.hostname, parts.port)).encode("utf-8")
    if pad:
        filler = pad - len(header) - len(b"X-Padding: \r\n")
        header += b"X-Padding: " + b"a" * filler + b"\r\n"
        assert len(header) == pad
        s.sendall(header)
        time.sleep(0.3)
        s.sendall(b"\r\n")
    else:
        s.sendall(header + b"\r\n")
    received = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        received += chunk
    s.close()
    return received.decode("utf-8", "replace"), address


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--report")
    parser.add_argument("--pad", type=int, default=0)
    parser.add_argument("url")
    options = parser.parse_args()

    report = {}
    try:
        status, location, body = open_login_page(options.url)
        report.update(login_status=status, location=location, login_body=body)
        if status in (301, 302, 303, 307) and location:
            report["response"], report["connected_to"] = follow_redirect(location, options.pad)
    except Exception as error:  # the test reads what went wrong
        report["error"] = repr(error)
    write_report(options.report, report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
