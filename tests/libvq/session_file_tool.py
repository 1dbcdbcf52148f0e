#!/usr/bin/env python3
"""Plays another program around libvq's session file in its tests.

  write PATH TEXT      write the text in place, as another instance might
  append PATH TEXT     add the text to the end of the file
  delete PATH          remove the file
  keys PATH            print the file's keys in order with their JSON types
  poll PATH READY STOP read the file over and over until STOP exists (READY
                       is created once polling runs); print what was seen:
                       {"reads", "whole", "missing", "other": [samples]}
  encode TEXT...       print each text's URL-safe Base64 (Python's own
                       base64.urlsafe_b64encode), padded and unpadded
  lock PATH READY STOP hold an exclusive flock on PATH (created when
                       missing), as another instance renewing would; create
                       READY once held, let go once STOP exists (or after 60 s)
"""

import base64
import fcntl
import json
import os
import sys
import time


def write(path, text, mode):
    with open(path, mode, encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())


def keys(path):
    def kind(value):
        return {bool: "bool", int: "int", float: "float", str: "str", list: "list", dict: "object"}.get(type(value), "null")

    with open(path, encoding="utf-8") as f:
        pairs = json.load(f, object_pairs_hook=lambda items: items)
    print(json.dumps([[name, kind(value)] for name, value in pairs]))


def poll(path, ready, stop):
    seen = {"reads": 0, "whole": 0, "missing": 0, "other": []}
    open(ready, "w").close()
    while not os.path.exists(stop):
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            seen["missing"] += 1
            continue
        seen["reads"] += 1
        try:
            if isinstance(json.loads(text), dict):
                seen["whole"] += 1
                continue
        except ValueError:
            pass
        if len(seen["other"]) < 5:
            seen["other"].append(text)
    print(json.dumps(seen))


def encode(texts):
    out = []
    for text in texts:
        padded = base64.urlsafe_b64encode(text.encode("utf-8")).decode("ascii")
        out.append({"text": text, "padded": padded, "unpadded": padded.rstrip("=")})
    print(json.dumps(out))


def hold_lock(path, ready, stop):
    with open(path, "a") as f:
        fcntl.flock(f.fileno(), fcntl.LOCK_EX)
        open(ready, "w").close()
        deadline = time.monotonic() + 60
        while not os.path.exists(stop) and time.monotonic() < deadline:
            time.sleep(0.01)
        fcntl.flock(f.fileno(), fcntl.LOCK_UN)


def main(argv):
    command = argv[1]
    if command == "write":
        write(argv[2], argv[3], "w")
    elif command == "append":
        write(argv[2], argv[3], "a")
    elif command == "delete":
        os.remove(argv[2])
    elif command == "keys":
        keys(argv[2])
    elif command == "poll":
        poll(argv[2], argv[3], argv[4])
    elif command == "encode":
        encode(argv[2:])
    elif command == "lock":
        hold_lock(argv[2], argv[3], argv[4])
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
