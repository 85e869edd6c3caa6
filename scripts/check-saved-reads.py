#!/usr/bin/env python3
"""Checks that the game reads its saved values only through the resetting readers.

    scripts/check-saved-reads.py [--root DIR]

The scrambled typed reads (SaveManager::GetInt, GetFloat, GetBool) raise on a
stored text that does not parse, and PrefsXml::LoadObject on a record that
does not load: one damaged value read that way ends every launch that reaches
it. The game's code therefore reads through SaveManager::ReadIntOrReset,
ReadFloatOrReset and ReadRecordOrReset, which log one error naming the key,
delete the entry and answer the default. This check walks the script code
(Scripts/) and fails on any other read. SaveManager.cpp, which builds the
readers on the raw ones, and test folders ("Tests") are not checked.
Exits 0 when no raw read is left, 1 with one line per read otherwise.
"""

import argparse
import os
import re
import sys

RAW_READ = re.compile(r"\b(SaveManager::Get(?:Int|Float|Bool)|PrefsXml::LoadObject)\s*\(")
SOURCE_SUFFIXES = (".cpp", ".h")
EXEMPT = {os.path.join("Scripts", "Game", "Progress", "SaveManager.cpp")}


def code_of(line):
    """The line's code: without a trailing // comment, and with the insides of
    its text literals blanked, so a comment or a message naming a read is no read."""
    code = []
    quoted = False
    i = 0
    while i < len(line):
        char = line[i]
        if quoted:
            if char == "\\":
                i += 1
            elif char == '"':
                quoted = False
                code.append(char)
        elif char == '"':
            quoted = True
            code.append(char)
        elif line.startswith("//", i):
            break
        else:
            code.append(char)
        i += 1
    return "".join(code)


def raw_reads(root):
    faults = []
    top = os.path.join(root, "Scripts")
    for folder, folders, names in os.walk(top):
        folders[:] = sorted(name for name in folders if name != "Tests")
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if relative in EXEMPT:
                continue
            with open(path, encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = RAW_READ.search(code_of(line))
                    if match:
                        faults.append(f"{relative}:{number}: raw saved-value read {match.group(1)}; "
                                      "read through SaveManager::ReadIntOrReset, ReadFloatOrReset "
                                      "or ReadRecordOrReset")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    faults = raw_reads(args.root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
