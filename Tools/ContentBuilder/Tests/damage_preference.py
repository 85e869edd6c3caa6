#!/usr/bin/env python3
"""Writes one damaged value into the game's preference file, scrambled as the
game stores it (the settings' default: the identity table and offset 0), so a
test can start the game on a value that does not parse.

Usage: damage_preference.py PREFERENCES.json KEY TEXT [PART]

With PART, the stored value is kept but for its first PART, which becomes
TEXT (a damaged field of a saved record); the value must hold PART.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
from Tools import prefs_decode  # noqa: E402


def main():
    if len(sys.argv) not in (4, 5):
        raise SystemExit(__doc__)
    path, key, text = sys.argv[1:4]
    part = sys.argv[4] if len(sys.argv) == 5 else None
    identity = list(range(127))
    stored_key, offset = prefs_decode.scramble(key, identity, 0)
    with open(path, encoding="utf-8") as handle:
        entries = json.load(handle)
    if part is not None:
        stored = entries.get(prefs_decode.escape_key(stored_key))
        if not (isinstance(stored, list) and len(stored) == 2 and stored[0] == "@"):
            raise SystemExit(f"no stored value of {key}")
        value, _ = prefs_decode.unscramble(stored[1], identity, offset)
        if part not in value:
            raise SystemExit(f"the stored value of {key} holds no {part!r}: {value}")
        text = value.replace(part, text, 1)
    stored_value, _ = prefs_decode.scramble(text, identity, offset)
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
