#!/usr/bin/env python3
"""Checks how the engine's modules are joined.

    scripts/check-layering.py [--root DIR] [--graph] MODULES_JSON

MODULES_JSON is the module graph CMake writes at configure time
(<build>/velto-modules.json): every library and program of ours with its folder,
its subsystem number, its sources, the modules it links and the upward links it
names with their reasons. Three rules hold:

  * every module has a subsystem number (velto_module SUBSYSTEM, or
    velto_subsystem), and links only modules of its own number or lower,
    unless its CMake file names that link as an exception with the reason
    (UPWARD <module> "<why>"). An exception without a reason, or for a link
    that is not (or no longer) upward, fails too, so the list stays true;
  * no link cycle: the modules form a stack, each linking only modules below it;
  * a module includes only its own headers and those of modules it links,
    directly or through another module. Including a header of a module above
    (an upward include) or beside it (a module it does not link) fails, and so
    does including a header of a module with a higher subsystem number that
    the module does not itself name under UPWARD: reaching it through another
    module's named exception is no licence of its own.

A header belongs to the module whose sources lie in its folder, or in the
nearest folder above it; where several modules share that folder, to the one
listing a .cpp of the same name, else to the lowest of them. Test folders
("Tests") are not checked: tests may reach into any module they test.
--graph prints the module graph (each module and what it links) and stops;
--table prints the module table of docs/ARCHITECTURE.md and stops. With
--docs FILE the check also fails when the table in FILE (between the two
marker lines) differs from the one --table prints, so the document follows
the build.
Exits 0 when the rules hold, 1 with one line per fault otherwise.
"""

import argparse
import json
import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".h", ".hpp", ".inl", ".mm")


def is_test_path(path):
    return "/Tests/" in "/" + path or path.startswith("Tests/")


def load_modules(path):
    with open(path, encoding="utf-8") as handle:
        modules = json.load(handle)
    for name, module in modules.items():
        module["links"] = [link for link in module.get("links", []) if link in modules and link != name]
    return modules


def subsystem_faults(modules):
    """Modules without a number, links to a higher number that the module does
    not name, and named exceptions that are not upward links."""
    faults = []
    for name in sorted(modules):
        module = modules[name]
        number = module.get("subsystem")
        if not isinstance(number, int):
            faults.append(f"{name}: no subsystem number (velto_module SUBSYSTEM, or velto_subsystem)")
            continue
        exceptions = module.get("upward", {})
        for link in sorted(module["links"]):
            linked = modules[link].get("subsystem")
            if not isinstance(linked, int) or linked <= number:
                continue
            if link not in exceptions:
                faults.append(f"upward link: {name} ({number}) links {link} ({linked}); move the code, "
                              f"or name the link with its reason (UPWARD) in {name}'s CMake file")
        for link in sorted(exceptions):
            linked = modules[link].get("subsystem") if link in modules else None
            if link not in module["links"] or not isinstance(linked, int) or linked <= number:
                faults.append(f"upward-link exception: {name} names {link}, which it does not link upwards")
            elif not str(exceptions[link]).strip():
                faults.append(f"upward-link exception: {name} names {link} without a reason")
    return faults


def link_closure(modules):
    """Every module each module reaches through its links."""
    closure = {}

    def reach(name, visiting):
        if name in closure:
            return closure[name]
        if name in visiting:
            return set()
        visiting.add(name)
        reached = set()
        for link in modules[name]["links"]:
            reached.add(link)
            reached |= reach(link, visiting)
        visiting.discard(name)
        closure[name] = reached
        return reached

    for name in modules:
        reach(name, set())
    return closure


def link_cycles(modules):
    """Strongly connected groups of more than one module (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(name):
        index[name] = low[name] = counter[0]
        counter[0] += 1
        stack.append(name)
        on_stack.add(name)
        for link in modules[name]["links"]:
            if link not in index:
                visit(link)
                low[name] = min(low[name], low[link])
            elif link in on_stack:
                low[name] = min(low[name], index[link])
        if low[name] == index[name]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == name:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(max(1000, 4 * len(modules) + 100))
    for name in sorted(modules):
        if name not in index:
            visit(name)
    return sorted(groups)


class Owners:
    """Maps a file of the repository to the module it belongs to."""

    def __init__(self, modules, closure):
        self.modules = modules
        self.closure = closure
        self.by_source = {}
        self.by_folder = {}
        for name, module in modules.items():
            for source in module["sources"]:
                self.by_source.setdefault(source, set()).add(name)
                self.by_folder.setdefault(os.path.dirname(source), set()).add(name)

    def lowest(self, names):
        # The module every other candidate links; ties go by name so the
        # answer does not depend on the order of the file.
        for name in sorted(names):
            if all(other == name or name in self.closure[other] for other in names):
                return name
        return sorted(names)[0]

    def owner(self, path):
        if path in self.by_source:
            return self.lowest(self.by_source[path])
        folder = os.path.dirname(path)
        while True:
            if folder in self.by_folder:
                names = self.by_folder[folder]
                stem = os.path.splitext(path)[0]
                matching = {name for name in names
                            if any(source.startswith(stem + ".") for source in self.modules[name]["sources"])}
                return self.lowest(matching or names)
            if not folder:
                return None
            folder = os.path.dirname(folder)


def files_of(module_name, modules, owners, root):
    """The module's listed sources and the headers in its folders it owns."""
    files = set(source for source in modules[module_name]["sources"] if not is_test_path(source))
    folders = {os.path.dirname(source) for source in files}
    for folder in folders:
        directory = os.path.join(root, folder)
        if not os.path.isdir(directory):
            continue
        for entry in os.listdir(directory):
            relative = os.path.join(folder, entry) if folder else entry
            if entry.endswith(SOURCE_SUFFIXES) and os.path.isfile(os.path.join(root, relative)) \
                    and owners.owner(relative) == module_name:
                files.add(relative)
    return sorted(files)


def resolve(include, including_file, root):
    for base in (os.path.dirname(including_file), ""):
        candidate = os.path.normpath(os.path.join(base, include))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def above(modules, target, name):
    """True when the target module has a higher subsystem number than name."""
    target_number, number = modules[target].get("subsystem"), modules[name].get("subsystem")
    return isinstance(target_number, int) and isinstance(number, int) and target_number > number


def include_faults(modules, root):
    closure = link_closure(modules)
    owners = Owners(modules, closure)
    faults = []
    for name in sorted(modules):
        for path in files_of(name, modules, owners, root):
            try:
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
                    text = handle.read()
            except OSError:
                continue
            for match in INCLUDE.finditer(text):
                target = resolve(match.group(1), path, root)
                if target is None or is_test_path(target):
                    continue
                target_owner = owners.owner(target)
                if target_owner is None or target_owner == name:
                    continue
                line = text.count("\n", 0, match.start()) + 1
                if target_owner in closure[name]:
                    # Reaching a higher module through another module's named
                    # exception does not license this module to use it: its
                    # own CMake file must name the module and say why.
                    if above(modules, target_owner, name) and target_owner not in modules[name].get("upward", {}):
                        faults.append(f"{path}:{line}: include of a higher subsystem: {name} "
                                      f"({modules[name]['subsystem']}) includes \"{match.group(1)}\" of "
                                      f"{target_owner} ({modules[target_owner]['subsystem']}); move the code, or "
                                      f"link {target_owner} and name it with its reason (UPWARD) in {name}'s "
                                      "CMake file")
                    continue
                kind = "upward include" if name in closure[target_owner] else "include of a module not linked"
                faults.append(f"{path}:{line}: {kind}: {name} includes \"{match.group(1)}\" of {target_owner}")
    return faults


TABLE_BEGIN = "<!-- module table: written by scripts/check-layering.py --table; the layering check compares it -->"
TABLE_END = "<!-- end of the module table -->"
SUBSYSTEM_NAMES = {0: "stand-ins for platform libraries", 37: "composition", 38: "programs and tools"}


def module_table(modules):
    """The modules by subsystem number, then the upward links that stand."""
    def number(name):
        value = modules[name].get("subsystem")
        return value if isinstance(value, int) else -1

    lines = ["| Subsystem | Module | Folder | Links |", "|---|---|---|---|"]
    for name in sorted(modules, key=lambda n: (number(n), n)):
        value = number(name)
        label = f"{value} ({SUBSYSTEM_NAMES[value]})" if value in SUBSYSTEM_NAMES else str(value)
        links = ", ".join(f"`{link}`" for link in sorted(modules[name]["links"])) or "-"
        lines.append(f"| {label} | `{name}` | {modules[name]['folder']} | {links} |")
    lines += ["", "Upward links that stand, each with the reason its CMake file gives:", ""]
    for name in sorted(modules):
        for link, why in sorted(modules[name].get("upward", {}).items()):
            lines.append(f"- `{name}` ({number(name)}) links `{link}` ({number(link) if link in modules else '?'}): "
                         f"{why}")
    return lines


def docs_faults(modules, path):
    try:
        with open(path, encoding="utf-8") as handle:
            text = handle.read().splitlines()
    except OSError as error:
        return [f"{path}: cannot read it: {error}"]
    if TABLE_BEGIN not in text or TABLE_END not in text:
        return [f"{path}: no module table (the lines \"{TABLE_BEGIN}\" and \"{TABLE_END}\")"]
    begin, end = text.index(TABLE_BEGIN), text.index(TABLE_END)
    if text[begin + 1:end] != module_table(modules):
        return [f"{path}: the module table differs from the build's modules; "
                f"scripts/check-layering.py --table <graph> prints the current one"]
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("modules_json")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--graph", action="store_true")
    parser.add_argument("--table", action="store_true")
    parser.add_argument("--docs")
    arguments = parser.parse_args()
    try:
        modules = load_modules(arguments.modules_json)
    except (OSError, ValueError) as error:
        print(f"check-layering: cannot read the module graph {arguments.modules_json}: {error}", file=sys.stderr)
        return 2
    if arguments.graph:
        for name in sorted(modules):
            print(f"{name} ({modules[name]['folder']}, subsystem {modules[name].get('subsystem')}): "
                  f"{' '.join(sorted(modules[name]['links'])) or '-'}")
        return 0
    if arguments.table:
        print("\n".join(module_table(modules)))
        return 0
    faults = subsystem_faults(modules)
    faults += [f"link cycle: {' <-> '.join(group)}" for group in link_cycles(modules)]
    faults += include_faults(modules, os.path.abspath(arguments.root))
    if arguments.docs:
        faults += docs_faults(modules, arguments.docs)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layering: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print(f"check-layering: {len(modules)} modules, each linking only its subsystem or lower (or naming why), "
          "no link cycle, no include outside a module's links or above its subsystem unless named")
    return 0


if __name__ == "__main__":
    sys.exit(main())
