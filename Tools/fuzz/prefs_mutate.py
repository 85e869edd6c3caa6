#!/usr/bin/env python3
"""Damages the seeded preferences file in place, the same way for the same seed,
and prints one line: what it changed, then after "keys:" the stored keys it
damaged as a JSON list (empty when the damage is to the whole file).

    prefs_mutate.py SEED PREFERENCES_JSON [FAVOURED_KEYS_JSON]

The file is an object of stored key -> [type code, value]. One damage per seed:
a value of the wrong type, NaN or an infinity, a huge number, a huge string, a
missing key, a duplicated key, a deep nesting (these name the key they
damaged), or the file cut short, or flipped bytes (these name none: what they
hit is up to the reader). With FAVOURED_KEYS_JSON (a JSON list of stored
keys, such as the records of a saved battle) every other seed damages one of
those keys that the file holds, so they are hit as often as all the rest.
"""
import json
import random
import sys

KINDS = ["type", "nan", "huge-number", "huge-string", "missing", "duplicate", "nesting", "cut", "bytes"]


def encode(entries):
    """The file's own compact form, entries in order (duplicates allowed)."""
    return "{" + ",".join(json.dumps(key) + ":" + value for key, value in entries) + "}"


def main():
    seed, path = int(sys.argv[1]), sys.argv[2]
    favoured = []
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding="utf-8") as handle:
            favoured = json.load(handle)
    rng = random.Random(seed * 7919 + 17)
    with open(path, "rb") as handle:
        raw = handle.read()
    stored = json.loads(raw.decode("utf-8"))
    keys = list(stored)
    entries = [(key, json.dumps(value, separators=(",", ":"))) for key, value in stored.items()]
    kind = rng.choice(KINDS)
    index = rng.randrange(len(entries))
    held = [i for i, (name, _) in enumerate(entries) if name in favoured]
    # Where a cut or flipped bytes fall: anywhere, or inside the chosen
    # favoured entry (as the file spells it: the store's compact form).
    lo, hi = 0, len(raw)
    if held and seed % 2 == 0:
        index = held[rng.randrange(len(held))]
        spelled = (json.dumps(entries[index][0]) + ":" + entries[index][1]).encode("utf-8")
        at = raw.find(spelled)
        if at >= 0:
            lo, hi = at, at + len(spelled)
    key = entries[index][0]
    damaged = [key]
    if kind == "type":
        value = rng.choice(['["i","x"]', '["f","text"]', '["@",7]', '["@",null]', '["@",true]', '"@"', "[]",
                            '["@"]', '{"@":"x"}', '["?","x"]', "17", "null"])
    elif kind == "nan":
        value = rng.choice(['["f",NaN]', '["f",Infinity]', '["f",-Infinity]', '["d",NaN]', '["i",Infinity]'])
    elif kind == "huge-number":
        value = rng.choice(['["i",1e400]', '["i",99999999999999999999999]', '["f",1e39]', '["i",-9223372036854775809]',
                            '["d",-1e308]', '["i",' + "9" * 5000 + "]"])
    elif kind == "huge-string":
        value = json.dumps(["@", "A" * rng.choice([70000, 1 << 20, 8 << 20])])
    elif kind == "nesting":
        depth = rng.choice([200, 5000, 200000])
        value = "[" * depth + "]" * depth
    else:
        value = None
    if value is not None:
        entries[index] = (key, value)
        text = encode(entries).encode("utf-8")
        description = "%s of %d keys: key %d" % (kind, len(keys), index)
    elif kind == "missing":
        del entries[index]
        text = encode(entries).encode("utf-8")
        description = "missing key %d of %d" % (index, len(keys))
    elif kind == "duplicate":
        other = entries[rng.randrange(len(entries))][1]
        entries.insert(rng.randrange(len(entries) + 1), (key, other))
        text = encode(entries).encode("utf-8")
        description = "duplicate of key %d of %d" % (index, len(keys))
    elif kind == "cut":
        keep = rng.randrange(lo, hi)
        text = raw[:keep]
        description = "cut at %d of %d" % (keep, len(raw))
        damaged = []
    else:
        data = bytearray(raw)
        changed = []
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(lo, hi)
            old = data[at]
            data[at] = rng.choice([0, 0xFF, 0x7F, 0x80, ord('"'), ord("}"), old ^ (1 << rng.randrange(8))])
            changed.append("%d:%02x>%02x" % (at, old, data[at]))
        text = bytes(data)
        description = "bytes " + " ".join(changed)
        damaged = []
    with open(path, "wb") as handle:
        handle.write(text)
    print("%s keys:%s" % (description, json.dumps(damaged)))


if __name__ == "__main__":
    main()
