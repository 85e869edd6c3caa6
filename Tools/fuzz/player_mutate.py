#!/usr/bin/env python3
"""Damages one file of a built data folder in place, the same way for the same
seed, and prints one line that says what it changed.

    player_mutate.py SEED DATA_FOLDER [--out PATCH] [--files LIST]
    player_mutate.py --patch PATCH DATA_FOLDER [CONTENT_HASH]   (a kept input: see apply_patch)

The file is picked by the seed among the folder's files (sorted by name), or
among those of them that LIST names (one per line: the files a run opens).
With --out the damage is also written as a patch that names the object and
field it hit, which replays it on any later build of the sample.
Serialized files in the form the content builder writes (format 17, type
trees stored) are read far enough to damage them where it matters: an
object's data bytes, an array count inside an object (found by walking the
object's stored type tree as the reader skips it), a reference to another
object or file (a field whose stored type is a PPtr), a field of a stored type
tree (byte size, array mark, level, flags, names), or the file cut short.
Other files, and serialized files this reading does not follow, get flipped
bytes or a cut.
"""
import os
import random
import re
import shlex
import struct
import sys

HEADER_SIZE = 20
NODE_SIZE = 24
COMMON_BIT = 0x80000000
ALIGN_AFTER = 0x4000
ANY_CHILD_ALIGNS = 0x8000
MONO_BEHAVIOUR = 114
INTERESTING_COUNTS = [0, 1, 2, 255, 256, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x10000, 0x100000, 0x7FFFFFFF,
                      0x80000000, 0xFFFFFFFF]
INTERESTING_SIZES = [-2, -1, 0, 1, 2, 3, 4, 7, 8, 12, 16, 130, 0x7FFFFFFF, -0x80000000]


class NotFollowed(Exception):
    pass


def common_strings():
    """The type and field names stored files refer to by offset, read from the
    engine's own table, so that both stay the same."""
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.join(here, "..", "..", "Runtime", "core", "Containers", "CommonStrings.cpp")
    names = {}
    offset = 0
    with open(source, encoding="utf-8") as handle:
        for text in re.findall(r'^\s*"((?:[^"\\]|\\.)*)\\0"', handle.read(), re.MULTILINE):
            names[offset] = text
            offset += len(text.encode("latin-1")) + 1
    return names


class Tree:
    def __init__(self, data, start, little, common):
        order = "<" if little else ">"
        self.order = order
        count, string_size = struct.unpack_from(order + "II", data, start)
        if count == 0 or count > 100000 or start + 8 + count * NODE_SIZE + string_size > len(data):
            raise NotFollowed("type tree")
        self.start = start
        self.nodes = []
        for k in range(count):
            at = start + 8 + k * NODE_SIZE
            version, level, is_array, type_ref, name_ref, size, index, flags = struct.unpack_from(
                order + "hBBIIiiI", data, at)
            self.nodes.append({"at": at, "level": level, "array": is_array, "type": type_ref, "name": name_ref,
                               "size": size, "flags": flags})
        strings_at = start + 8 + count * NODE_SIZE
        self.strings = bytes(data[strings_at:strings_at + string_size])
        self.end = strings_at + string_size
        self.common = common
        self.children = [[] for _ in self.nodes]
        self.parent = [0 for _ in self.nodes]
        stack = []
        for k, node in enumerate(self.nodes):
            while stack and self.nodes[stack[-1]]["level"] >= node["level"]:
                stack.pop()
            if stack:
                self.children[stack[-1]].append(k)
                self.parent[k] = stack[-1]
            stack.append(k)

    def path(self, k):
        """A node's field names from the root down ("" is the root)."""
        names = []
        while k > 0:
            names.append(self.text(self.nodes[k]["name"]))
            k = self.parent[k]
        return ".".join(reversed(names))

    def find(self, path):
        for k in range(len(self.nodes)):
            if self.path(k) == path:
                return k
        return None

    def text(self, reference):
        if reference & COMMON_BIT:
            return self.common.get(reference & ~COMMON_BIT, "?")
        end = self.strings.find(b"\0", reference)
        return self.strings[reference:end].decode("latin-1") if end >= 0 else "?"


class SerializedFile:
    def __init__(self, data, common):
        if len(data) < HEADER_SIZE:
            raise NotFollowed("short")
        metadata_size, file_size, version, data_offset = struct.unpack_from(">IIII", data, 0)
        if version != 17 or data[16] > 1 or HEADER_SIZE + metadata_size > len(data):
            raise NotFollowed("format")
        self.little = data[16] == 0
        order = "<" if self.little else ">"
        self.order = order
        self.data_offset = data_offset
        at = HEADER_SIZE
        end = data.index(b"\0", at)  # engine version
        at = end + 1 + 4  # target platform
        has_trees = data[at]
        at += 1
        if not has_trees:
            raise NotFollowed("no type trees")
        (type_count,) = struct.unpack_from(order + "i", data, at)
        at += 4
        self.types = []
        for _ in range(type_count):
            (class_id,) = struct.unpack_from(order + "i", data, at)
            at += 4 + 1 + 2
            if class_id == MONO_BEHAVIOUR or class_id < 0:
                at += 16
            at += 16
            tree = Tree(data, at, self.little, common)
            self.types.append(tree)
            at = tree.end
        (object_count,) = struct.unpack_from(order + "i", data, at)
        at += 4
        self.objects = []
        for _ in range(object_count):
            at = HEADER_SIZE + ((at - HEADER_SIZE + 3) & ~3)
            path_id, start, size, type_index = struct.unpack_from(order + "qIII", data, at)
            at += 20
            if type_index >= len(self.types) or data_offset + start + size > len(data):
                raise NotFollowed("object table")
            self.objects.append({"path": path_id, "start": data_offset + start, "size": size, "type": type_index})
        (script_count,) = struct.unpack_from(order + "i", data, at)
        at += 4
        for _ in range(script_count):
            at += 4
            at = HEADER_SIZE + ((at - HEADER_SIZE + 3) & ~3)
            at += 8
        (self.external_count,) = struct.unpack_from(order + "i", data, at)
        self.externals_at = at + 4
        if not self.objects:
            raise NotFollowed("no objects")

    def fields(self, data, obj):
        """Every field of one object as stored, in order: dicts of "path" (field
        names from the object down, "m_Children.Array.size",
        "m_Children.Array.data[2].m_PathID"; "" is the object), "start", "end"
        and "node" (its type tree node). Elements of a fixed-size array past the
        64th are not listed; the fields found before the object stops making
        sense are (a field cut short has no "end")."""
        tree = self.types[obj["type"]]
        found = []
        end = obj["start"] + obj["size"]

        def u32(position):
            if position + 4 > end:
                raise NotFollowed("data")
            return struct.unpack_from(self.order + "I", data, position)[0]

        def visit(k, position, depth, path):
            if depth > 64 or len(found) > 65536:
                raise NotFollowed("deep")
            node = tree.nodes[k]
            children = tree.children[k]
            entry = {"path": path, "start": position, "node": k}
            found.append(entry)
            start = position
            if node["size"] < -1:
                raise NotFollowed("size")
            if node["size"] != -1 and not node["flags"] & ANY_CHILD_ALIGNS:
                inner = position
                for child in children:
                    if tree.nodes[child]["size"] < 0 or tree.nodes[child]["flags"] & (ALIGN_AFTER | ANY_CHILD_ALIGNS):
                        break
                    inner = visit(child, inner, depth + 1, join(path, tree.text(tree.nodes[child]["name"])))
                position += node["size"]
            elif node["array"]:
                count = u32(position)
                found.append({"path": join(path, "size"), "start": position, "end": position + 4, "node": k,
                              "count": count})
                position += 4
                if count > end - position or len(children) < 2:
                    raise NotFollowed("count")
                element = children[1]
                for index in range(count):
                    if index >= 64 and tree.nodes[element]["size"] >= 0:
                        position += (count - index) * tree.nodes[element]["size"]
                        break
                    position = visit(element, position, depth + 1, "%s[%d]" % (join(path, "data"), index))
            else:
                for child in children:
                    position = visit(child, position, depth + 1, join(path, tree.text(tree.nodes[child]["name"])))
            if position > end:
                raise NotFollowed("data")
            entry["end"] = position
            if node["flags"] & ALIGN_AFTER:
                position = (position + 3) & ~3
            return position

        try:
            visit(0, obj["start"], 0, "")
        except (NotFollowed, IndexError, struct.error):
            pass
        return found

    def walk(self, data, obj):
        """The array counts and references of one object: (kind, position, extra)."""
        tree = self.types[obj["type"]]
        found = []
        for entry in self.fields(data, obj):
            node = tree.nodes[entry["node"]]
            children = tree.children[entry["node"]]
            if "count" in entry:
                found.append(("count", entry["start"], entry["count"]))
            elif tree.text(node["type"]).startswith("PPtr<") and len(children) == 2:
                found.append(("reference", entry["start"], tree.nodes[children[1]]["size"]))
        return found

    def externals(self, data):
        """The file names the references' file IDs 1, 2, ... stand for."""
        names = []
        at = self.externals_at
        for _ in range(min(self.external_count, 4096)):
            at = data.index(b"\0", at) + 1 + 16 + 4
            end = data.index(b"\0", at)
            names.append(bytes(data[at:end]).decode("latin-1"))
            at = end + 1
        return names

    def names(self, data):
        """A name for each object (by path ID) that the builder's renumbering
        leaves alone: the class and the object's own name, or for a component
        the class (a script component with its script's class) and its game
        object's path in the hierarchy; objects of one name are told apart by
        "#2", "#3", ... in file order."""
        by_path = {o["path"]: o for o in self.objects}
        read = {}

        def values(obj):
            if obj["path"] not in read:
                entries = {e["path"]: e for e in self.fields(data, obj) if "end" in e}
                read[obj["path"]] = entries
            return read[obj["path"]]

        def text(obj, path):
            entry = values(obj).get(path + ".Array.size")
            if entry is None:
                return None
            return bytes(data[entry["end"]:entry["end"] + min(entry["count"], 256)]).decode("latin-1")

        def local_reference(obj, path):
            entries = values(obj)
            file_id, path_id = entries.get(path + ".m_FileID"), entries.get(path + ".m_PathID")
            if file_id is None or path_id is None:
                return None
            (file_value,) = struct.unpack_from(self.order + "i", data, file_id["start"])
            size = path_id["end"] - path_id["start"]
            (path_value,) = struct.unpack_from(self.order + ("q" if size == 8 else "i"), data, path_id["start"])
            return by_path.get(path_value) if file_value == 0 else None

        transform_of = {}
        for obj in self.objects:
            if self.class_name(obj) in ("Transform", "RectTransform"):
                owner = local_reference(obj, "m_GameObject")
                if owner is not None:
                    transform_of[owner["path"]] = obj

        def hierarchy(game_object, depth=0):
            name = text(game_object, "m_Name") or "?"
            transform = transform_of.get(game_object["path"])
            father = local_reference(transform, "m_Father") if transform is not None and depth < 64 else None
            owner = local_reference(father, "m_GameObject") if father is not None else None
            return (hierarchy(owner, depth + 1) + "/" + name) if owner is not None else name

        result, seen = {}, {}
        for obj in self.objects:
            kind = self.class_name(obj)
            owner = local_reference(obj, "m_GameObject")
            if kind == "GameObject":
                name = "GameObject:" + hierarchy(obj)
            elif owner is not None:
                script = local_reference(obj, "m_Script")
                if script is not None:
                    kind = "%s(%s)" % (kind, text(script, "m_ClassName") or "?")
                name = kind + "@" + hierarchy(owner)
            else:
                own = text(obj, "m_Name")
                name = kind + (":" + own if own else "")
            seen[name] = seen.get(name, 0) + 1
            result[obj["path"]] = name + ("#%d" % seen[name] if seen[name] > 1 else "")
        return result

    def class_name(self, obj):
        tree = self.types[obj["type"]]
        return tree.text(tree.nodes[0]["type"])


def locate(parsed, data, names, position):
    """The object and its innermost field that hold a byte of the file:
    (object name, field path, offset in the field), or None outside every
    object's data."""
    for obj in parsed.objects:
        if obj["start"] <= position < obj["start"] + obj["size"]:
            best = None
            for entry in parsed.fields(data, obj):
                if entry["start"] <= position < entry.get("end", entry["start"]):
                    if best is None or entry["end"] - entry["start"] <= best["end"] - best["start"]:
                        best = entry
            if best is None:
                return names[obj["path"]], "", position - obj["start"]
            return names[obj["path"]], best["path"], position - best["start"]
    return None


def join(path, name):
    return name if not path else path + "." + name


NODE_FIELDS = {"level": (2, "B"), "array": (3, "B"), "type": (4, "I"), "name": (8, "I"), "size": (12, "i"),
               "flags": (20, "I")}


def put(data, order, fmt, position, value):
    struct.pack_into(order + fmt, data, position, value)


class Namer:
    """Turns positions of one serialized file into the lines of a patch that
    names what they hit (see apply_patch), so that a kept input reaches the
    same object after the sample is built again."""

    def __init__(self, name, data, parsed):
        self.file = name
        self.data = bytes(data)  # the sound file: what a position hits before the damage
        self.parsed = parsed
        self.names = parsed.names(data)

    def quote(self, *words):
        return " ".join([shlex.quote(self.file)] + [shlex.quote(str(w)) for w in words])

    def field(self, position, new_bytes):
        where = locate(self.parsed, self.data, self.names, position)
        if where is None:
            return self.tree_or_raw(position, new_bytes)
        name, path, offset = where
        return self.quote("field", name, path + ("+%d" % offset if offset else ""), bytes(new_bytes).hex())

    def tree_or_raw(self, position, new_bytes):
        for index, tree in enumerate(self.parsed.types):
            first = tree.start + 8
            if first <= position < first + len(tree.nodes) * NODE_SIZE:
                k, offset = divmod(position - first, NODE_SIZE)
                users = [o for o in self.parsed.objects if o["type"] == index]
                for attribute, (at, fmt) in NODE_FIELDS.items():
                    if users and at <= offset < at + struct.calcsize(fmt) and len(new_bytes) == 1:
                        value = bytearray(self.data[tree.nodes[k]["at"] + at:tree.nodes[k]["at"] + at +
                                                    struct.calcsize(fmt)])
                        value[offset - at] = new_bytes[0]
                        (number,) = struct.unpack_from(self.parsed.order + fmt, value, 0)
                        return self.tree(users[0], tree, k, attribute, number)
        return self.quote(position, bytes(new_bytes).hex())

    def tree(self, user, tree, k, attribute, value):
        if attribute in ("name", "type"):
            for other in range(len(tree.nodes)):
                if tree.nodes[other][attribute] == value:
                    value = "like:" + tree.path(other)
                    break
        return self.quote("tree", self.names[user["path"]], tree.path(k), attribute, value)

    def cut(self, length):
        where = locate(self.parsed, self.data, self.names, length)
        if where is None:
            return self.quote("cut", length)
        name, path, offset = where
        return self.quote("cut", name, path + ("+%d" % offset if offset else ""))


def flip_bytes(rng, data, start, size, namer=None):
    changed, lines = [], []
    for _ in range(rng.randint(1, 8)):
        at = start + rng.randrange(size)
        old = data[at]
        data[at] = rng.choice([0, 0xFF, 0x7F, 0x80, old ^ (1 << rng.randrange(8)), rng.randrange(256)])
        changed.append("%d:%02x>%02x" % (at, old, data[at]))
        lines.append(namer.field(at, data[at:at + 1]) if namer else "%d %02x" % (at, data[at]))
    return "bytes " + " ".join(changed), lines


def cut(rng, data, start, namer=None):
    keep = rng.randrange(start, len(data)) if len(data) > start else 0
    line = namer.cut(keep) if namer else "cut %d" % keep
    del data[keep:]
    return "cut at %d" % keep, [line]


def mutate_serialized(rng, data, parsed, namer):
    kind = rng.choice(["data", "count", "reference", "tree", "cut"])
    order = parsed.order
    if kind in ("count", "reference"):
        candidates = []
        for attempt in range(8):
            obj = rng.choice(parsed.objects)
            candidates = [item for item in parsed.walk(data, obj) if item[0] == kind]
            if candidates:
                break
        if candidates:
            what, position, extra = rng.choice(candidates)
            if what == "count":
                value = rng.choice(INTERESTING_COUNTS + [extra + 1, extra * 2 + 7, max(extra - 1, 0)])
                line = namer.field(position, struct.pack(order + "I", value & 0xFFFFFFFF))
                put(data, order, "I", position, value & 0xFFFFFFFF)
                return "object %d: array count at %d %d -> %d" % (obj["path"], position, extra,
                                                                  value & 0xFFFFFFFF), [line]
            paths = [o["path"] for o in parsed.objects]
            file_id = rng.choice([0, 0, 1, parsed.external_count, parsed.external_count + 1, -1, 0x7FFFFFFF])
            path_id = rng.choice(paths + [obj["path"], 0, -1, 1 << 40, rng.randrange(1 << 31)])
            reference = struct.pack(order + "i", file_id) + (
                struct.pack(order + "q", path_id) if extra == 8 else struct.pack(order + "i", path_id & 0x7FFFFFFF))
            if file_id == 0 and path_id in namer.names:
                where = locate(parsed, namer.data, namer.names, position)
                lines = [namer.quote("ref", where[0], where[1].rsplit(".", 1)[0] if where[1].endswith(".m_FileID")
                                     else where[1], 0, namer.names[path_id])]
            else:
                lines = [namer.field(position, reference[:4]), namer.field(position + 4, reference[4:])]
            data[position:position + len(reference)] = reference
            return "object %d: reference at %d -> file %d path %d" % (obj["path"], position, file_id,
                                                                       path_id), lines
        kind = "data"
    if kind == "tree":
        index = rng.randrange(len(parsed.types))
        tree = parsed.types[index]
        k = rng.randrange(len(tree.nodes))
        node = tree.nodes[k]
        field = rng.choice(["size", "array", "level", "flags", "name", "type"])
        if field == "size":
            value = rng.choice(INTERESTING_SIZES + [node["size"] + 1, node["size"] - 1, node["size"] * 2])
            value = max(min(value, 0x7FFFFFFF), -0x80000000)
        elif field == "array":
            value = node["array"] ^ 1
        elif field == "level":
            value = max(0, min(255, node["level"] + rng.choice([-1, 1, 2, 100])))
        elif field == "flags":
            value = node["flags"] ^ rng.choice([ALIGN_AFTER, ANY_CHILD_ALIGNS, ALIGN_AFTER | ANY_CHILD_ALIGNS, 1])
        else:
            value = rng.choice(tree.nodes)[field]
        users = [o for o in parsed.objects if o["type"] == index]
        lines = [namer.tree(users[0], tree, k, field, value)] if users else []
        at, fmt = NODE_FIELDS[field]
        put(data, order, fmt, node["at"] + at, value)
        return "type tree node %d (%s %s): %s -> %d" % (k, tree.text(node["type"]), tree.text(node["name"]), field,
                                                         value), lines
    if kind == "cut":
        return cut(rng, data, HEADER_SIZE, namer)
    obj = rng.choice([o for o in parsed.objects if o["size"] > 0] or parsed.objects)
    if obj["size"] == 0:
        return cut(rng, data, HEADER_SIZE, namer)
    what, lines = flip_bytes(rng, data, obj["start"], obj["size"], namer)
    return "object %d: %s" % (obj["path"], what), lines


class PatchError(Exception):
    pass


def parse_target(parsed, sound, names, name, path):
    """The object a patch line names and the position its field path (with an
    optional "+N") stands for, with the field's end."""
    objects = [o for o in parsed.objects if names[o["path"]] == name]
    if not objects:
        raise PatchError('has no object "%s"' % name)
    obj = objects[0]
    offset = 0
    if "+" in path:
        path, number = path.rsplit("+", 1)
        offset = int(number)
    for entry in parsed.fields(sound, obj):
        if entry["path"] == path and "end" in entry:
            if entry["start"] + offset >= entry["end"] and not (offset == 0 and entry["start"] == entry["end"]):
                raise PatchError('object "%s" field "%s" holds %d bytes, not %d' % (name, path, entry["end"] -
                                 entry["start"], offset + 1))
            return obj, entry["start"] + offset, entry["end"]
    raise PatchError('object "%s" has no field "%s"' % (name, path))


def apply_line(words, folder, content_hash, hash_wanted, opened):
    name, verb = words[0], words[1] if len(words) > 1 else ""
    path = os.path.join(folder, name)
    if name not in opened:
        if not os.path.isfile(path):
            raise PatchError("no data file %s" % name)
        with open(path, "rb") as source:
            data = bytearray(source.read())
        try:
            parsed = SerializedFile(data, common_strings())
            opened[name] = (data, parsed, parsed.names(data), bytes(data))
        except (NotFollowed, ValueError, IndexError, struct.error):
            opened[name] = (data, None, None, None)
    data, parsed, names, sound = opened[name]
    if verb in ("field", "ref", "tree", "cut") and (verb != "cut" or not words[2].isdigit()):
        if parsed is None:
            raise PatchError("%s is not a serialized file this tool follows" % name)
        if verb == "field" and len(words) == 5:
            obj, at, end = parse_target(parsed, sound, names, words[2], words[3])
            new = bytes.fromhex(words[4])
            if at + len(new) > end:
                raise PatchError('%d bytes do not fit field "%s" of "%s"' % (len(new), words[3], words[2]))
            data[at:at + len(new)] = new
        elif verb == "ref" and len(words) == 6:
            obj, at, end = parse_target(parsed, sound, names, words[2], words[3])
            file_index = int(words[4])
            target_names = names
            if file_index > 0:
                externals = parsed.externals(data)
                if file_index > len(externals):
                    raise PatchError("%s has no external file %d" % (name, file_index))
                other = os.path.join(folder, externals[file_index - 1])
                with open(other, "rb") as source:
                    other_data = source.read()
                target_names = SerializedFile(other_data, common_strings()).names(other_data)
            targets = [path_id for path_id, target in target_names.items() if target == words[5]]
            if not targets:
                raise PatchError('the reference target "%s" is in no object' % words[5])
            size = end - at - 4
            data[at:end] = struct.pack(parsed.order + "i", file_index) + struct.pack(
                parsed.order + ("q" if size == 8 else "i"), targets[0])
        elif verb == "tree" and len(words) == 6:
            obj, _, _ = parse_target(parsed, sound, names, words[2], "")
            tree = parsed.types[obj["type"]]
            k = tree.find(words[3])
            if k is None or words[4] not in NODE_FIELDS:
                raise PatchError('the type tree of "%s" has no node "%s" or no "%s"' % (words[2], words[3], words[4]))
            value = words[5]
            if value.startswith("like:"):
                other = tree.find(value[5:])
                if other is None:
                    raise PatchError('the type tree of "%s" has no node "%s"' % (words[2], value[5:]))
                value = tree.nodes[other][words[4]]
            at, fmt = NODE_FIELDS[words[4]]
            put(data, parsed.order, fmt, tree.nodes[k]["at"] + at, int(value))
        elif verb == "cut" and len(words) in (3, 4):
            obj, at, _ = parse_target(parsed, sound, names, words[2], words[3] if len(words) == 4 else "")
            del data[at:]
        else:
            raise PatchError("a %s line has other words than it takes" % verb)
        return
    # A plain offset only means the same thing in the build it was made
    # against.
    if hash_wanted is None or hash_wanted != content_hash:
        raise PatchError("an offset line needs the content hash of the build it was made against "
                         "(a 'content-hash' line; this build is %s)" % content_hash)
    if verb == "cut" and len(words) == 3:
        del data[int(words[2]):]
    elif len(words) == 3:
        at = int(verb)
        data[at:at + len(bytes.fromhex(words[2]))] = bytes.fromhex(words[2])
    else:
        raise PatchError("a line is none of field, ref, tree, cut or offset")


def apply_patch(patch, folder, content_hash):
    """Applies a kept input's patch to a freshly built data folder. Its lines
    (words as in a shell; "#" starts a comment) name what they damage, so that
    they reach it in every build of the sample:
        <file> field <object> <field path>[+N] <hex bytes>   bytes written into a field
        <file> ref <object> <field path> <file index> <object>   a reference pointed elsewhere
        <file> tree <object> <node path> <size|array|level|flags|name|type> <value|like:<node path>>
                                         a node of the type tree that object is read by
        <file> cut <object> [<field path>[+N]]    the file cut there
    An object is named as the tool names it ("GameObject:Root/Child",
    "Transform@Root/Child", "MonoBehaviour(Class)@Root", "Texture2D:Name").
    Lines of plain offsets ("<file> <offset> <hex bytes>", "<file> cut
    <length>") are taken only with a line "content-hash <hash>" that equals
    the build's. Exits with status 2, naming the line, when a line does not
    reach what it names: the kept input no longer tests its fault."""
    opened = {}
    hash_wanted = None
    with open(patch, encoding="utf-8") as handle:
        lines = [(number, shlex.split(line, comments=True)) for number, line in enumerate(handle, 1)]
    for number, words in lines:
        if len(words) == 2 and words[0] == "content-hash":
            hash_wanted = words[1]
    for number, words in lines:
        if not words or words[0] == "content-hash":
            continue
        try:
            apply_line(words, folder, content_hash, hash_wanted, opened)
        except (PatchError, ValueError, IndexError, OSError, NotFollowed, struct.error) as error:
            print("player_mutate.py: %s:%d: %s" % (patch, number, error), file=sys.stderr)
            sys.exit(2)
    for name, (data, _, _, _) in opened.items():
        path = os.path.join(folder, name)
        os.unlink(path)
        with open(path, "wb") as out:
            out.write(data)
        print("%s: patched" % name)


def main():
    args = sys.argv[1:]
    if len(args) in (3, 4) and args[0] == "--patch":
        apply_patch(args[1], args[2], args[3] if len(args) == 4 else None)
        return
    options = {}
    while len(args) > 2 and args[-2] in ("--out", "--files"):
        options[args[-2]] = args[-1]
        args = args[:-2]
    if len(args) != 2 or not args[0].isdigit():
        sys.exit("usage: player_mutate.py SEED DATA_FOLDER [--out PATCH] [--files LIST] | "
                 "--patch PATCH DATA_FOLDER [CONTENT_HASH]")
    rng = random.Random(int(args[0]))
    folder = args[1]
    names = sorted(name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))
    if "--files" in options:
        # Only the files a run opens can make it fail.
        with open(options["--files"], encoding="utf-8") as listed:
            opened = set(listed.read().split("\n"))
        names = [name for name in names if name in opened]
    if not names:
        sys.exit("player_mutate.py: no files to damage in " + folder)
    name = rng.choice(names)
    path = os.path.join(folder, name)
    with open(path, "rb") as handle:
        data = bytearray(handle.read())
    try:
        parsed = SerializedFile(data, common_strings())
    except (NotFollowed, ValueError, IndexError, struct.error):
        parsed = None
    if parsed is not None:
        what, lines = mutate_serialized(rng, data, parsed, Namer(name, data, parsed))
    elif data and rng.random() < 0.7:
        what, lines = flip_bytes(rng, data, 0, len(data))
        lines = ["%s %s" % (shlex.quote(name), line) for line in lines]
    else:
        what, lines = cut(rng, data, 0)
        lines = ["%s %s" % (shlex.quote(name), line) for line in lines]
    # Replaced, not written over: the folder may share the file with others.
    os.unlink(path)
    with open(path, "wb") as handle:
        handle.write(data)
    if "--out" in options:
        with open(options["--out"], "w", encoding="utf-8") as out:
            out.write("# %s: %s\n" % (name, what))
            out.write("\n".join(lines) + "\n")
    print("%s: %s" % (name, what))


if __name__ == "__main__":
    main()
