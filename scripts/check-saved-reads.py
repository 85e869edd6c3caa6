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

A count read from a save is outside data as well: a number read with
ReadIntOrReset, TakeInt or GetPlainInt must not bound a loop or size an
allocation until it is clamped (read through SaveManager::ReadCountOrReset
or HelperClass::TakeCount, passed through CheckSavedNumber or std::clamp,
or given a new value). The check follows each such variable to the end of
its function and fails on a for or while bound or a New/reserve/resize size
that is still the raw read.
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


COUNT_READ = re.compile(r"\b(\w+)\s*=\s*(?:[\w:]+::)?(ReadIntOrReset|TakeInt|GetPlainInt)\s*\(")
ASSIGNED = re.compile(r"\b(\w+)\s*(?:=(?!=)|\+=|-=)")
BOUNDS = (
    re.compile(r"\bfor\s*\([^;]*;[^;]*<=?\s*(\w+)\s*[;)&|]"),
    re.compile(r"\bwhile\s*\([^)]*<=?\s*(\w+)\s*\)"),
    re.compile(r"\bNew\s*(?:<[^>]*>)?\s*\(\s*(\w+)\s*\)"),
    re.compile(r"\.(?:reserve|resize)\s*\(\s*(\w+)\s*\)"),
)


def unclamped_counts(relative, lines):
    """Loops and allocations bounded by a count read raw from a save."""
    faults = []
    raw = {}
    pending = ""
    for number, line in enumerate(lines, 1):
        code = code_of(line.rstrip("\n"))
        if code.startswith("}"):
            raw.clear()
        # An assignment broken after "=" is read with its next line.
        if pending:
            code = pending + " " + code.strip()
            pending = ""
        if code.rstrip().endswith("="):
            pending = code
            continue
        for pattern in BOUNDS:
            for match in pattern.finditer(code):
                name = match.group(1)
                if name in raw:
                    faults.append(f"{relative}:{number}: the saved count {name} (read at line {raw[name]}) "
                                  "bounds a loop or an allocation unclamped; read it through "
                                  "SaveManager::ReadCountOrReset or HelperClass::TakeCount")
        read = COUNT_READ.search(code)
        for match in ASSIGNED.finditer(code):
            raw.pop(match.group(1), None)
        if read:
            raw[read.group(1)] = number
    return faults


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
                lines = handle.readlines()
            for number, line in enumerate(lines, 1):
                match = RAW_READ.search(code_of(line))
                if match:
                    faults.append(f"{relative}:{number}: raw saved-value read {match.group(1)}; "
                                  "read through SaveManager::ReadIntOrReset, ReadFloatOrReset "
                                  "or ReadRecordOrReset")
            faults.extend(unclamped_counts(relative, lines))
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
