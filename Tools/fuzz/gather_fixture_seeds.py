#!/usr/bin/env python3
"""Adds the archive fixtures of Tools/testdata to the archive seed corpora.

gather_fixture_seeds.py <fixtures folder> <seeds folder>: every <name>.velto
becomes a seed of archive_reader, and, behind an option byte (7-byte pieces,
copy or re-encode), of archive_converter.
"""
import os
import sys


def main():
    fixtures, seeds = sys.argv[1], sys.argv[2]
    for name in sorted(os.listdir(fixtures)):
        if not name.endswith(".velto"):
            continue
        with open(os.path.join(fixtures, name), "rb") as source:
            data = source.read()
        stem = "fixture-" + name[: -len(".velto")]
        with open(os.path.join(seeds, "archive_reader", stem), "wb") as out:
            out.write(data)
        for option, suffix in ((0x06, "copy"), (0x46, "lz4")):
            with open(os.path.join(seeds, "archive_converter", stem + "-" + suffix), "wb") as out:
                out.write(bytes([option]) + data)


if __name__ == "__main__":
    main()
