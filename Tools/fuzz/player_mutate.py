#!/usr/bin/env python3
"""Damages one file of a built data folder in place, the same way for the same
seed, and prints one line that says what it changed.

    player_mutate.py SEED DATA_FOLDER
    player_mutate.py --patch PATCH DATA_FOLDER   (a kept input: see apply_patch)

The file is picked by the seed among the folder's files (sorted by name).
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
        stack = []
        for k, node in enumerate(self.nodes):
            while stack and self.nodes[stack[-1]]["level"] >= node["level"]:
                stack.pop()
            if stack:
                self.children[stack[-1]].append(k)
            stack.append(k)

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
        if not self.objects:
            raise NotFollowed("no objects")

    def walk(self, data, obj):
        """The array counts and references of one object: (kind, position, extra)."""
        tree = self.types[obj["type"]]
        found = []
        end = obj["start"] + obj["size"]

        def u32(position):
            if position + 4 > end:
                raise NotFollowed("data")
            return struct.unpack_from(self.order + "I", data, position)[0]

        def visit(k, position, depth):
            if depth > 64 or len(found) > 4096:
                raise NotFollowed("deep")
            node = tree.nodes[k]
            children = tree.children[k]
            type_name = tree.text(node["type"])
            if type_name.startswith("PPtr<") and len(children) == 2:
                found.append(("reference", position, tree.nodes[children[1]]["size"]))
            if node["size"] < -1:
                raise NotFollowed("size")
            if node["size"] != -1 and not node["flags"] & ANY_CHILD_ALIGNS:
                inner = position
                for child in children:
                    if tree.nodes[child]["size"] < 0 or tree.nodes[child]["flags"] & (ALIGN_AFTER | ANY_CHILD_ALIGNS):
                        break
                    inner = visit(child, inner, depth + 1)
                position += node["size"]
            elif node["array"]:
                count = u32(position)
                found.append(("count", position, count))
                position += 4
                if count > end - position or len(children) < 2:
                    raise NotFollowed("count")
                element = children[1]
                for index in range(count):
                    if index >= 64 and tree.nodes[element]["size"] >= 0:
                        position += (count - index) * tree.nodes[element]["size"]
                        break
                    position = visit(element, position, depth + 1)
            else:
                for child in children:
                    position = visit(child, position, depth + 1)
            if node["flags"] & ALIGN_AFTER:
                position = (position + 3) & ~3
            return position

        try:
            visit(0, obj["start"], 0)
        except (NotFollowed, IndexError, struct.error):
            pass  # what was found before the object stopped making sense
        return found


def put(data, order, fmt, position, value):
    struct.pack_into(order + fmt, data, position, value)


def flip_bytes(rng, data, start, size):
    changed = []
    for _ in range(rng.randint(1, 8)):
        at = start + rng.randrange(size)
        old = data[at]
        data[at] = rng.choice([0, 0xFF, 0x7F, 0x80, old ^ (1 << rng.randrange(8)), rng.randrange(256)])
        changed.append("%d:%02x>%02x" % (at, old, data[at]))
    return "bytes " + " ".join(changed)


def cut(rng, data, start):
    keep = rng.randrange(start, len(data)) if len(data) > start else 0
    del data[keep:]
    return "cut at %d" % keep


def mutate_serialized(rng, data, parsed):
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
                put(data, order, "I", position, value & 0xFFFFFFFF)
                return "object %d: array count at %d %d -> %d" % (obj["path"], position, extra, value & 0xFFFFFFFF)
            paths = [o["path"] for o in parsed.objects]
            file_id = rng.choice([0, 0, 1, parsed.external_count, parsed.external_count + 1, -1, 0x7FFFFFFF])
            path_id = rng.choice(paths + [obj["path"], 0, -1, 1 << 40, rng.randrange(1 << 31)])
            put(data, order, "i", position, file_id)
            if extra == 8:
                put(data, order, "q", position + 4, path_id)
            else:
                put(data, order, "i", position + 4, path_id & 0x7FFFFFFF)
            return "object %d: reference at %d -> file %d path %d" % (obj["path"], position, file_id, path_id)
        kind = "data"
    if kind == "tree":
        tree = rng.choice(parsed.types)
        k = rng.randrange(len(tree.nodes))
        node = tree.nodes[k]
        field = rng.choice(["size", "array", "level", "flags", "name", "type"])
        if field == "size":
            value = rng.choice(INTERESTING_SIZES + [node["size"] + 1, node["size"] - 1, node["size"] * 2])
            value = max(min(value, 0x7FFFFFFF), -0x80000000)
            put(data, order, "i", node["at"] + 12, value)
        elif field == "array":
            value = node["array"] ^ 1
            data[node["at"] + 3] = value
        elif field == "level":
            value = max(0, min(255, node["level"] + rng.choice([-1, 1, 2, 100])))
            data[node["at"] + 2] = value
        elif field == "flags":
            value = node["flags"] ^ rng.choice([ALIGN_AFTER, ANY_CHILD_ALIGNS, ALIGN_AFTER | ANY_CHILD_ALIGNS, 1])
            put(data, order, "I", node["at"] + 20, value)
        else:
            other = rng.choice(tree.nodes)
            value = other[field]
            put(data, order, "I", node["at"] + (8 if field == "name" else 4), value)
        return "type tree node %d (%s %s): %s -> %d" % (k, tree.text(node["type"]), tree.text(node["name"]), field,
                                                         value)
    if kind == "cut":
        return cut(rng, data, HEADER_SIZE)
    obj = rng.choice([o for o in parsed.objects if o["size"] > 0] or parsed.objects)
    if obj["size"] == 0:
        return cut(rng, data, HEADER_SIZE)
    return "object %d: %s" % (obj["path"], flip_bytes(rng, data, obj["start"], obj["size"]))


def apply_patch(patch, folder):
    """Applies a kept input's patch: lines "<file> <offset> <hex bytes>" write
    the bytes there, "<file> cut <length>" cuts the file (file names may hold
    blanks: the last two words are the change)."""
    with open(patch, encoding="utf-8") as handle:
        for line in handle:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            name, where, what = " ".join(words[:-2]), words[-2], words[-1]
            path = os.path.join(folder, name)
            with open(path, "rb") as source:
                data = bytearray(source.read())
            if where == "cut":
                del data[int(what):]
            else:
                at = int(where)
                data[at:at + len(bytes.fromhex(what))] = bytes.fromhex(what)
            os.unlink(path)
            with open(path, "wb") as out:
                out.write(data)
            print("%s: patched %s %s" % (name, where, what))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--patch":
        apply_patch(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) != 3:
        sys.exit("usage: player_mutate.py SEED DATA_FOLDER | --patch PATCH DATA_FOLDER")
    rng = random.Random(int(sys.argv[1]))
    folder = sys.argv[2]
    names = sorted(name for name in os.listdir(folder) if os.path.isfile(os.path.join(folder, name)))
    if not names:
        sys.exit("player_mutate.py: no files in " + folder)
    name = rng.choice(names)
    path = os.path.join(folder, name)
    with open(path, "rb") as handle:
        data = bytearray(handle.read())
    try:
        parsed = SerializedFile(data, common_strings())
    except (NotFollowed, ValueError, IndexError, struct.error):
        parsed = None
    if parsed is not None:
        what = mutate_serialized(rng, data, parsed)
    elif data and rng.random() < 0.7:
        what = flip_bytes(rng, data, 0, len(data))
    else:
        what = cut(rng, data, 0)
    # Replaced, not written over: the folder may share the file with others.
    os.unlink(path)
    with open(path, "wb") as handle:
        handle.write(data)
    print("%s: %s" % (name, what))


if __name__ == "__main__":
    main()
