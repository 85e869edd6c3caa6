#!/usr/bin/env python3
"""Lists the C++ files over a line count and the functions over a body length.

    scripts/list-long-code.py [--file-lines N] [--function-lines M] [folder ...]

The folders default to Runtime, Scripts, Tools, Platform and Editor's kin that
exist in the checkout. A function is a definition that opens with "{" alone
at the start of a line (the project's brace style) and ends at the matching
"}" at the same indentation; its length is the lines between the two. The
brace matching is textual, so a brace inside a string or comment at the start
of a line could shift a count; the figures are for planning, not a gate.
"""

import argparse
import pathlib
import re
import sys

SOURCE_SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".inl", ".mm"}
DEFAULT_FOLDERS = ["Runtime", "Scripts", "Tools", "Platform", "Examples", "Benchmarks"]


def function_name(lines, brace_index):
    """The name before the parameter list that precedes the brace line."""
    start = max(0, brace_index - 6)
    text = " ".join(line.strip() for line in lines[start:brace_index])
    depth = 0
    # Walk back from the end to the "(" that opens the last parameter list.
    for position in range(len(text) - 1, -1, -1):
        if text[position] == ")":
            depth += 1
        elif text[position] == "(":
            depth -= 1
            if depth == 0:
                head = text[:position].rstrip()
                match = re.search(r"([\w:~]+(?:<[^<>]*>)?(?:::[\w~]+)*|operator\s*\S+)$", head)
                return match.group(1) if match else head[-40:]
    return text[-40:] if text else "?"


def long_functions(lines, limit):
    found = []
    index = 0
    while index < len(lines):
        line = lines[index]
        stripped = line.rstrip("\n")
        if stripped.strip() == "{" and index > 0:
            indent = len(stripped) - len(stripped.lstrip())
            previous = lines[index - 1].strip()
            # A function's brace follows its signature's closing parenthesis
            # (or a trailing qualifier); classes, namespaces and initialiser
            # lists are left out.
            if re.search(r"\)\s*(const|noexcept|override|final|mutable|->.*)?\s*$", previous) or previous.endswith(
                ")"
            ):
                closing = " " * indent + "}"
                end = index + 1
                while end < len(lines) and not (
                    lines[end].startswith(closing) and not lines[end][: indent + 1].strip(" }")
                ):
                    end += 1
                body = end - index - 1
                if body > limit:
                    found.append((index + 1, body, function_name(lines, index)))
                if indent == 0:
                    index = end
        index += 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--file-lines", type=int, default=1000)
    parser.add_argument("--function-lines", type=int, default=150)
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    folders = args.folders or [name for name in DEFAULT_FOLDERS if (root / name).is_dir()]
    files = []
    for folder in folders:
        base = pathlib.Path(folder)
        base = base if base.is_absolute() else root / base
        files += sorted(path for path in base.rglob("*") if path.suffix in SOURCE_SUFFIXES and path.is_file())
    long_files = []
    functions = []
    for path in files:
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines(keepends=True)
        name = path.relative_to(root) if path.is_relative_to(root) else path
        if len(lines) > args.file_lines:
            long_files.append((len(lines), name))
        for line, body, function in long_functions(lines, args.function_lines):
            functions.append((body, f"{name}:{line}", function))
    print(f"Files over {args.file_lines} lines: {len(long_files)}")
    for count, name in sorted(long_files, reverse=True):
        print(f"  {count:6d}  {name}")
    print(f"Functions over {args.function_lines} lines: {len(functions)}")
    for body, where, function in sorted(functions, reverse=True):
        print(f"  {body:6d}  {where}  {function}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
