#!/usr/bin/env python3
"""Prints what a saved battle holds, decoded from the game's preference file
(the settings' default tables): the resume flag, the saved tower count, the
wave index and the kills of the saved statistics record, one line
"resume R towers T wave W kills K" (-1 for a value that is not stored).

Usage: saved_battle.py PREFERENCES.json
"""
import json
import os
import re
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    decoder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "prefs_decode.py")
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as settings:
        settings.write("{}")
    try:
        decoded = json.loads(subprocess.run([sys.executable, decoder, "--settings", settings.name, sys.argv[1]],
                                            check=True, capture_output=True, text=True).stdout)
    finally:
        os.remove(settings.name)

    def number(key):
        text = decoded.get(key, "")
        return int(text) if re.fullmatch(r"-?[0-9]+", text) else -1

    kills = re.search(r"<kills>(-?[0-9]+)</kills>", decoded.get("LevelStats", ""))
    print(f"resume {number('ResumeBattle')} towers {number('TowerCount')} wave {number('WaveIndex')} "
          f"kills {int(kills.group(1)) if kills else -1}")


if __name__ == "__main__":
    main()
