#!/usr/bin/env python3
"""Writes archive test fixtures into the folder given as the only argument.

The bytes are written from the format's description alone, independently of
the engine's own archive writer, so that the reader is tested against a second
implementation of the layout:

- every integer is big-endian, every string ends with a NUL, nothing is padded;
- LZ4 blocks are raw LZ4 block data from a small greedy matcher written here;
- LZMA blocks are raw LZMA1 streams (end marker included) preceded by their 5
  property bytes.

For each well-formed archive <name>.velto the script also writes <name>.stream,
the archive's uncompressed stream, which the tests compare reads against.
Damaged archives are named bad_<what>.velto.
"""
import lzma
import os
import struct
import sys

SIGNATURE_FS = b"VeltoFS"
SIGNATURE_WEB = b"VeltoWeb"
SIGNATURE_RAW = b"VeltoRaw"
SIGNATURE_ARCHIVE = b"VeltoArchive"
ENGINE_VERSION = b"5.x.x"
ENGINE_REVISION = b"5.6.3f1"

NONE, LZMA, LZ4 = 0, 1, 2
STREAMED = 0x40
DIRECTORY_IN_INFO = 0x40
INFO_AT_END = 0x80

LZMA_LC, LZMA_LP, LZMA_PB, LZMA_DICT = 3, 0, 2, 1 << 16


def u16(value):
    return struct.pack(">H", value)


def u32(value):
    return struct.pack(">I", value)


def u64(value):
    return struct.pack(">Q", value)


def cstr(text):
    return text + b"\0"


def content(seed, size):
    """Text-like bytes that LZMA compresses well; different per seed."""
    words = [b"tower ", b"wave ", b"monster ", b"path ", b"slot ", b"upgrade ", b"coin ", b"boss "]
    out = bytearray()
    i = seed
    while len(out) < size:
        out += words[(i * 7 + i // 5) % len(words)]
        if i % 11 == 0:
            out += b"%d\n" % (i * seed)
        i += 1
    return bytes(out[:size])


def lz4_length_bytes(rest):
    out = bytearray()
    while rest >= 255:
        out.append(255)
        rest -= 255
    out.append(rest)
    return out


def lz4_sequence(literals, offset=None, match_length=0):
    literal_length = len(literals)
    token = min(literal_length, 15) << 4
    if offset is not None:
        token |= min(match_length - 4, 15)
    out = bytearray([token])
    if literal_length >= 15:
        out += lz4_length_bytes(literal_length - 15)
    out += literals
    if offset is not None:
        out += struct.pack("<H", offset)
        if match_length - 4 >= 15:
            out += lz4_length_bytes(match_length - 4 - 15)
    return out


def lz4_block(data):
    """Raw LZ4 block data: greedy matches of 4 bytes or more found through a
    table of the last position of each 4-byte run. The block keeps the format's
    end rules: the last match starts at least 12 bytes before the end and the
    last 5 bytes are literals."""
    n = len(data)
    out = bytearray()
    table = {}
    anchor = 0
    i = 0
    while i < n - 12:
        key = data[i:i + 4]
        candidate = table.get(key)
        table[key] = i
        if candidate is not None and i - candidate <= 65535:
            length = 4
            longest = n - 5 - i
            while length < longest and data[candidate + length] == data[i + length]:
                length += 1
            if length >= 4 and length <= longest:
                out += lz4_sequence(data[anchor:i], i - candidate, length)
                i += length
                anchor = i
                continue
        i += 1
    out += lz4_sequence(data[anchor:])
    return bytes(out)


def lzma_properties():
    return bytes([(LZMA_PB * 5 + LZMA_LP) * 9 + LZMA_LC]) + struct.pack("<I", LZMA_DICT)


def lzma_raw(data):
    """5 property bytes followed by the raw LZMA1 stream."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": LZMA_DICT, "lc": LZMA_LC, "lp": LZMA_LP, "pb": LZMA_PB}]
    return lzma_properties() + lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)


def encode_block(data, flags):
    kind = flags & 0x3F
    if kind == NONE:
        return data
    if kind == LZ4:
        return lz4_block(data)
    if kind == LZMA:
        return lzma_raw(data)
    return data  # a type no reader knows: the damaged fixtures store such bytes as they are


def fs_header(total, compressed_info, uncompressed_info, flags, version=6, signature=SIGNATURE_FS,
              engine_version=ENGINE_VERSION):
    return (cstr(signature) + u32(version) + cstr(engine_version) + cstr(ENGINE_REVISION) + u64(total) +
            u32(compressed_info) + u32(uncompressed_info) + u32(flags))


def blocks_info(blocks, nodes, with_directory=True):
    """blocks: (uncompressed, stored, flags); nodes: (offset, size, flags, path)."""
    out = bytes(16) + u32(len(blocks))
    for uncompressed, stored, flags in blocks:
        out += u32(uncompressed) + u32(stored) + u16(flags)
    if with_directory:
        out += u32(len(nodes))
        for offset, size, flags, path in nodes:
            out += u64(offset) + u64(size) + u32(flags) + cstr(path)
    return out


def fs_archive(stream, cuts, nodes, info_flags=DIRECTORY_IN_INFO, header_overrides=None, block_overrides=None,
               signature=SIGNATURE_FS):
    """A current-format archive. cuts: list of (size, block flags) covering the stream."""
    data = b""
    blocks = []
    position = 0
    for size, flags in cuts:
        piece = stream[position:position + size]
        position += size
        stored = encode_block(piece, flags)
        blocks.append([len(piece), len(stored), flags])
        data += stored
    assert position == len(stream)
    for index, values in (block_overrides or {}).items():
        blocks[index] = values
    record = blocks_info(blocks, nodes, (info_flags & DIRECTORY_IN_INFO) != 0)
    stored_record = encode_block(record, info_flags & 0x3F)
    fields = dict(compressed_info=len(stored_record), uncompressed_info=len(record), flags=info_flags, version=6,
                  engine_version=ENGINE_VERSION)
    fields.update(header_overrides or {})
    header_length = len(fs_header(0, 0, 0, 0, fields["version"], signature, fields["engine_version"]))
    if signature == SIGNATURE_WEB:
        # Under the web signature the header length counts as 36 + n + m, one
        # byte more than the fields take: the next record starts after one
        # unused byte.
        header_length += 1
    total = header_length + len(stored_record) + len(data)
    fields.setdefault("total", total)
    header = fs_header(fields["total"], fields["compressed_info"], fields["uncompressed_info"], fields["flags"],
                       fields["version"], signature, fields["engine_version"])
    if signature == SIGNATURE_WEB:
        header += b"\0"
    assert len(header) == header_length
    if info_flags & INFO_AT_END:
        return header + data + stored_record
    return header + stored_record + data


def legacy_directory(entries, base):
    """entries: (path, size); offsets follow the directory. Returns (directory bytes, nodes)."""
    size = 4 + sum(len(path) + 9 for path, _ in entries)
    out = u32(len(entries))
    offset = base + size
    for path, length in entries:
        out += cstr(path) + u32(offset) + u32(length)
        offset += length
    return out


def legacy_stream(entries):
    directory = legacy_directory(entries, 0)
    return directory + b"".join(content(len(path), size) for path, size in entries)


def legacy_web_header(signature, version, header_size, compressed_end, uncompressed_end, complete_size,
                      levels_before=1, level_count=1):
    out = cstr(signature) + u32(version) + cstr(ENGINE_VERSION) + cstr(ENGINE_REVISION)
    if version >= 4:
        out += bytes(16) + u32(0)
    out += u32(0) + u32(header_size) + u32(levels_before) + u32(level_count)
    out += (u32(compressed_end) + u32(uncompressed_end)) * level_count
    if version >= 2:
        out += u32(complete_size)
    if version >= 3:
        out += u32(0)
    return out


def legacy_web_archive(signature, version, stream, **overrides):
    if signature == SIGNATURE_WEB:
        packed = lzma_raw(stream)
        # 5 property bytes, the 8-byte uncompressed size, then the coded data.
        stored = packed[:5] + struct.pack("<Q", len(stream)) + packed[5:]
    else:
        stored = stream
    probe = legacy_web_header(signature, version, 0, 0, 0, 0)
    header_size = len(probe)
    total = header_size + len(stored)
    header = legacy_web_header(signature, version, header_size, len(stored), len(stream), total, **overrides)
    assert len(header) == header_size
    return header + stored


def velto_archive(stream, cuts, nodes, version=5, decreasing=False):
    """The legacy block archive: directory at a recorded position after the data."""
    data = b""
    blocks = []
    position = 0
    for size, flags in cuts:
        piece = stream[position:position + size]
        position += size
        stored = encode_block(piece, flags)
        blocks.append((len(piece), len(stored), flags))
        data += stored
    prefix_length = len(cstr(SIGNATURE_ARCHIVE)) + 8
    data_start = prefix_length
    directory_base = data_start + len(data)
    meta = u32(version) + cstr(ENGINE_VERSION) + cstr(ENGINE_REVISION) + bytes(16) + u32(0) + u32(0)
    directory_offset = len(meta) + 4
    meta += u32(directory_offset)
    directory = u32(data_start) + u32(len(nodes))
    for offset, size, flags, path in nodes:
        directory += u64(offset) + u64(size) + u32(flags) + cstr(path)
    directory += u32(len(blocks))
    totals = [1000]
    for uncompressed, _, _ in blocks:
        totals.append(totals[-1] + uncompressed)
    if decreasing:
        totals[1] = 0
    directory += b"".join(u64(t) for t in totals)
    end = 0
    entries = [(0, 0, 0)]
    for _, stored, flags in blocks:
        end += stored
        entries.append((end, 0, 0))
    # Entry i carries block i's type and streamed bit; the last entry's are unused.
    typed = []
    for i, (end_value, _, _) in enumerate(entries):
        flags = blocks[i][2] if i < len(blocks) else 0
        typed.append(u64(end_value) + u32(flags & 0x3F) + u32(1 if flags & STREAMED else 0))
    directory += b"".join(typed)
    return cstr(SIGNATURE_ARCHIVE) + u64(directory_base) + data + meta + directory


def write(folder, name, data, stream=None):
    with open(os.path.join(folder, name + ".velto"), "wb") as out:
        out.write(data)
    if stream is not None:
        with open(os.path.join(folder, name + ".stream"), "wb") as out:
            out.write(stream)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    # Mixed stored, LZ4 and LZMA blocks; blocks info uncompressed after the header.
    mixed_stream = content(1, 100000) + content(2, 70000) + content(3, 5000)
    mixed_nodes = [(0, 0, 1, b"CAB-main"), (0, 100000, 4, b"CAB-main/level0"),
                   (100000, 70000, 0, b"CAB-main/level0.resS"), (170000, 5000, 0, b"readme.txt")]
    mixed_cuts = [(60000, NONE), (60000, LZ4), (55000, LZMA)]
    mixed = fs_archive(mixed_stream, mixed_cuts, mixed_nodes)
    write(folder, "mixed", mixed, mixed_stream)

    # One streamed LZMA block longer than three decode windows, then a stored
    # block; blocks info LZMA-compressed.
    streamed_stream = content(4, 200000) + content(5, 1000)
    streamed_nodes = [(0, 200000, 0, b"big.bin"), (200000, 1000, 0, b"tail.bin")]
    write(folder, "streamed",
          fs_archive(streamed_stream, [(200000, LZMA | STREAMED), (1000, NONE)], streamed_nodes,
                     info_flags=DIRECTORY_IN_INFO | LZMA),
          streamed_stream)

    # All-LZ4 blocks with the blocks info LZ4-compressed at the end of the file.
    tree_sizes = [(b"d", 0, 1), (b"d.x", 300, 0), (b"d/a", 4000, 4), (b"d/b/c", 5000, 0), (b"dx", 700, 0)]
    tree_stream = b"".join(content(10 + i, size) for i, (_, size, _) in enumerate(tree_sizes))
    tree_nodes = []
    offset = 0
    for path, size, flags in tree_sizes:
        tree_nodes.append((offset, size, flags, path))
        offset += size
    write(folder, "tree",
          fs_archive(tree_stream, [(6000, LZ4), (len(tree_stream) - 6000, LZ4)], tree_nodes,
                     info_flags=INFO_AT_END | DIRECTORY_IN_INFO | LZ4),
          tree_stream)

    # The web signature over the current layout (version 6).
    web_fs_stream = content(6, 3000)
    write(folder, "webfs",
          fs_archive(web_fs_stream, [(3000, LZ4)], [(0, 3000, 4, b"B")], signature=SIGNATURE_WEB),
          web_fs_stream)

    # Legacy single-stream archives; the directory opens the uncompressed stream.
    web_entries = [(b"CAB-web/level1", 90000), (b"CAB-web/level1.resS", 30000), (b"x.assets", 500),
                   (b"y.sharedAssets", 400), (b"dir.x/name", 300)]
    web_stream = legacy_stream(web_entries)
    write(folder, "web", legacy_web_archive(SIGNATURE_WEB, 3, web_stream), web_stream)
    web_v1_stream = legacy_stream([(b"one", 700)])
    write(folder, "web_v1", legacy_web_archive(SIGNATURE_WEB, 1, web_v1_stream), web_v1_stream)
    raw_stream = legacy_stream([(b"raw/a", 2000), (b"raw/b.resS", 100)])
    write(folder, "raw", legacy_web_archive(SIGNATURE_RAW, 4, raw_stream), raw_stream)

    # The legacy block archive.
    block_stream = content(7, 9000)
    block_nodes = [(0, 6000, 4, b"first"), (6000, 3000, 0, b"second")]
    write(folder, "blockarchive", velto_archive(block_stream, [(5000, LZ4), (4000, NONE)], block_nodes),
          block_stream)

    # Damaged archives, each showing one fault.
    header_length = len(fs_header(0, 0, 0, 0))
    write(folder, "bad_signature", b"NotAnArchiveAtAll\0" + bytes(64))
    write(folder, "bad_version7", fs_archive(mixed_stream, mixed_cuts, mixed_nodes, header_overrides={"version": 7}))
    write(folder, "bad_info_sizes",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, header_overrides={"uncompressed_info": 10}))
    write(folder, "bad_truncated_header", mixed[:header_length - 6])
    write(folder, "bad_truncated_info", mixed[:header_length + 30])
    write(folder, "bad_info_past_end",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, header_overrides={"compressed_info": 0x100000,
                                                                             "uncompressed_info": 0x100000}))
    write(folder, "bad_info_cap",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, info_flags=DIRECTORY_IN_INFO | LZ4,
                     header_overrides={"uncompressed_info": 0x7FFFFFFF}))
    write(folder, "bad_info_type",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, info_flags=DIRECTORY_IN_INFO | 4))
    write(folder, "bad_info_at_end_no_total",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, info_flags=DIRECTORY_IN_INFO | INFO_AT_END,
                     header_overrides={"total": 0}))
    write(folder, "bad_block_count",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes).replace(bytes(16) + u32(3), bytes(16) + u32(0xFFFFFFF0), 1))
    write(folder, "bad_block_cap",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, block_overrides={1: [0xFFFFFFFF, 60006, LZ4]}))
    write(folder, "bad_node_range",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes[:3] + [(170000, 0xFFFFFFFFFFFFFFF0, 0, b"readme.txt")]))
    write(folder, "bad_long_string",
          fs_archive(mixed_stream, mixed_cuts, mixed_nodes, header_overrides={"engine_version": b"5" * 5000}))
    write(folder, "bad_archive_version", velto_archive(block_stream, [(5000, LZ4), (4000, NONE)], block_nodes, 4))
    write(folder, "bad_archive_totals",
          velto_archive(block_stream, [(5000, LZ4), (4000, NONE)], block_nodes, decreasing=True))
    write(folder, "bad_raw_levels", legacy_web_archive(SIGNATURE_RAW, 4, raw_stream, levels_before=2))
    lz4_garbage = bytearray(mixed)
    block_start = header_length + len(blocks_info([[0, 0, 0]] * 3, mixed_nodes)) + 60000
    lz4_garbage[block_start:block_start + 16] = b"\xff" * 16
    write(folder, "bad_lz4_data", bytes(lz4_garbage))


if __name__ == "__main__":
    main()
