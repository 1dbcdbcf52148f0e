#!/usr/bin/env python3
"""The digest of a parameter schema, written independently of the library.

Reads the schema's JSON text from the file named by the argument, reduces it
to its canonical form (documentation keys dropped and keys sorted wherever
the reduction walks: "anyOf" elements, "items" of an array type, the schemas
of an object type's "properties"), writes that as one line of JSON the way
JUCE's writer does, and prints XXH3-128 of it as two unpadded lowercase hex
halves, high first.

Only the numbers a schema of ours holds are written: integers, and other
numbers from 1e-5 up to 1e6 (JUCE writes those with a fixed number of
decimals by magnitude, trailing zeros trimmed). Anything else stops the
script, so that a test cannot pass on a number written differently.
"""

import json
import sys

import xxhash

DOCUMENTATION = {"description", "title", "default", "units"}


def canonical(value, is_property_map):
    if not isinstance(value, dict):
        return value
    kind = None
    keys = []
    for key, item in value.items():
        if key == "type":
            kind = item if isinstance(item, str) else json.dumps(item)
        if key not in DOCUMENTATION:
            keys.append(key)
    result = {}
    for key in sorted(keys):
        item = value[key]
        if is_property_map:
            result[key] = canonical(item, False)
        elif key == "anyOf" and isinstance(item, list):
            result[key] = [canonical(element, False) for element in item]
        elif kind == "array" and key == "items":
            result[key] = canonical(item, False)
        elif kind == "object" and key == "properties":
            result[key] = canonical(item, True)
        else:
            result[key] = item
    return result


def decimals_for(magnitude):
    if magnitude < 1.0:
        if magnitude >= 1e-3:
            if magnitude >= 1e-1:
                return 16
            if magnitude >= 1e-2:
                return 17
            return 18
        return 19 if magnitude >= 1e-4 else 20
    if magnitude < 1e3:
        if magnitude < 1e1:
            return 15
        return 14 if magnitude < 1e2 else 13
    if magnitude < 1e4:
        return 12
    return 11 if magnitude < 1e5 else 10


def write_number(number):
    if isinstance(number, bool):
        return "true" if number else "false"
    if isinstance(number, int):
        return str(number)
    magnitude = abs(number)
    if not 1e-5 < magnitude < 1e6:
        sys.exit("number outside what this writer knows: %r" % number)
    if int(number) == number:
        return "%.1f" % number
    text = "%.*f" % (decimals_for(magnitude), number)
    text = text.rstrip("0")
    return text + "0" if text.endswith(".") else text


def write_string(text):
    out = ['"']
    for char in text:
        code = ord(char)
        named = {'"': '\\"', "\\": "\\\\", "\a": "\\a", "\b": "\\b", "\f": "\\f",
                 "\t": "\\t", "\r": "\\r", "\n": "\\n"}
        if char in named:
            out.append(named[char])
        elif 32 <= code < 127:
            out.append(char)
        elif code > 0xFFFF:
            code -= 0x10000
            out.append("\\u%04x\\u%04x" % (0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)))
        else:
            out.append("\\u%04x" % code)
    out.append('"')
    return "".join(out)


def write(value):
    if value is None:
        return "null"
    if isinstance(value, str):
        return write_string(value)
    if isinstance(value, (bool, int, float)):
        return write_number(value)
    if isinstance(value, list):
        return "[" + ", ".join(write(item) for item in value) + "]"
    return "{" + ", ".join(write_string(key) + ": " + write(item) for key, item in value.items()) + "}"


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        schema = json.load(source)
    text = write(canonical(schema, False)).encode("utf-8")
    digest = xxhash.xxh3_128_intdigest(text)
    print("%x%x" % (digest >> 64, digest & ((1 << 64) - 1)))


if __name__ == "__main__":
    main()
