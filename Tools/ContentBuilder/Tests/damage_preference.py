#!/usr/bin/env python3
"""Writes one damaged value into the game's preference file, scrambled as the
game stores it (the settings' default: the identity table and offset 0), so a
test can start the game on a value that does not parse.

Usage: damage_preference.py PREFERENCES.json KEY TEXT
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
from Tools import prefs_decode  # noqa: E402


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    path, key, text = sys.argv[1:]
    identity = list(range(127))
    stored_key, offset = prefs_decode.scramble(key, identity, 0)
    stored_value, _ = prefs_decode.scramble(text, identity, offset)
    with open(path, encoding="utf-8") as handle:
        entries = json.load(handle)
    # The store keeps "@" of a key as "_"; where it escapes its keys
    # instead, the escaped form is the one read. The entry goes in both
    # forms: the form the store does not use is never read.
    forms = {stored_key.replace("@", "_"),
             stored_key.replace("_", "__").replace("@", "_a")}
    for form in forms:
        entries[form] = ["@", stored_value]
    with open(path + ".tmp", "w", encoding="utf-8") as handle:
        json.dump(entries, handle)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
