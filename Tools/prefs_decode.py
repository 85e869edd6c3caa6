#!/usr/bin/env python3
"""Reads the game's preference file and prints its scrambled entries in plain
form, as one JSON object of texts.

The scrambler is rebuilt here from its description, not from the game's code:
one running offset starts at the settings' initial offset and runs through the
key and then the value. For each code c from 32 to 126, s = offset + table[c];
the output is s (or s - 95 when s reaches 127) and the next offset is s - 32,
less 95 while it is above 95. Other codes pass unchanged and move nothing.

The preference store would write every "@" of a key as "_", so the game
escapes each scrambled key before storing it: "_" is written "__" and "@" is
written "_a". Without --key every string entry whose name is such an escaped
key is decoded; name keys (--key, repeatable) to look up only those.

Usage: prefs_decode.py --settings SETTINGS.json [--key NAME ...] PREFERENCES.json
The settings file holds "scrambleTable" (95 numbers for the codes 32..126)
and "initialOffset"; absent ones mean the identity table and offset 0.
"""
import argparse
import json
import sys


def load_tables(path):
    with open(path, encoding="utf-8") as handle:
        settings = json.load(handle)
    forward = list(range(127))
    table = settings.get("scrambleTable")
    if table is not None:
        if sorted(table) != list(range(32, 127)):
            raise SystemExit("prefs_decode: scrambleTable is not a permutation of 32..126")
        for code, value in zip(range(32, 127), table):
            forward[code] = value
    offset = settings.get("initialOffset", 0)
    if not isinstance(offset, int) or not 0 <= offset <= 95:
        raise SystemExit("prefs_decode: initialOffset must be 0..95")
    inverse = list(range(127))
    for code in range(32, 127):
        inverse[forward[code]] = code
    return forward, inverse, offset


def next_offset(total):
    offset = total - 32
    while offset > 95:
        offset -= 95
    return offset


def ascii_bytes(text):
    return [ord(ch) if ord(ch) < 128 else 63 for ch in text]


def scramble(text, forward, offset):
    out = []
    for code in ascii_bytes(text):
        if code < 32 or code > 126:
            out.append(code)
            continue
        total = offset + forward[code]
        out.append(total if total < 127 else total - 95)
        offset = next_offset(total)
    return "".join(map(chr, out)), offset


def escape_key(scrambled):
    return scrambled.replace("_", "__").replace("@", "_a")


def unescape_key(stored):
    """The scrambled key back from its stored name, or None when no key is stored so."""
    out = []
    index = 0
    while index < len(stored):
        ch = stored[index]
        if ch != "_":
            out.append(ch)
            index += 1
            continue
        following = stored[index + 1:index + 2]
        if following == "_":
            out.append("_")
        elif following == "a":
            out.append("@")
        else:
            return None
        index += 2
    return "".join(out)


def unscramble(text, inverse, offset):
    out = []
    for code in ascii_bytes(text):
        if code < 32 or code > 126:
            out.append(code)
            continue
        index = code - offset
        if index < 32:
            index += 95
        out.append(inverse[index])
        offset = next_offset(offset + index)
    return "".join(map(chr, out)), offset


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--settings", required=True)
    parser.add_argument("--key", action="append", default=[])
    parser.add_argument("preferences")
    args = parser.parse_args()
    forward, inverse, start = load_tables(args.settings)
    with open(args.preferences, encoding="utf-8") as handle:
        entries = json.load(handle)
    strings = {key: value[1] for key, value in entries.items()
               if isinstance(value, list) and len(value) == 2 and value[0] == "@"}
    decoded = {}
    if args.key:
        for name in args.key:
            stored_key, offset = scramble(name, forward, start)
            stored_key = escape_key(stored_key)
            if stored_key in strings:
                decoded[name] = unscramble(strings[stored_key], inverse, offset)[0]
    else:
        for stored_key, stored_value in strings.items():
            scrambled = unescape_key(stored_key)
            if scrambled is None:
                continue
            name, offset = unscramble(scrambled, inverse, start)
            decoded[name] = unscramble(stored_value, inverse, offset)[0]
    json.dump(decoded, sys.stdout, indent=1, sort_keys=True)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
