#!/usr/bin/env python3
"""Decodes the game's preference file (the settings' default tables) and
parses every stored XML record with a strict XML parser (expat): a record
that does not parse, or no record at all, fails with the record's key.

Usage: saved_records_check.py PREFERENCES.json MINIMUM_RECORDS
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.parsers.expat


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    preferences, minimum = sys.argv[1], int(sys.argv[2])
    decoder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "prefs_decode.py")
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as settings:
        settings.write("{}")
    try:
        decoded = json.loads(subprocess.run([sys.executable, decoder, "--settings", settings.name, preferences],
                                            check=True, capture_output=True, text=True).stdout)
    finally:
        os.remove(settings.name)
    records = {key: value for key, value in decoded.items() if value.lstrip().startswith("<")}
    for key, value in sorted(records.items()):
        parser = xml.parsers.expat.ParserCreate()
        try:
            parser.Parse(value, True)
        except xml.parsers.expat.ExpatError as error:
            raise SystemExit(f"saved record {key} does not parse: {error}\n{value}")
    if len(records) < minimum:
        raise SystemExit(f"only {len(records)} saved records ({', '.join(sorted(records))}); "
                         f"at least {minimum} expected")
    print(f"{len(records)} saved records parse: {', '.join(sorted(records))}")


if __name__ == "__main__":
    main()
