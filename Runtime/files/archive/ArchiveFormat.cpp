/*
 * Parses and writes the archive container's metadata: signature, header, block table and node
 * directory, with stored integers read in big-endian order. ReadArchiveSignature runs first and
 * leaves the accessor just past the signature; the signature it records then decides whether
 * ReadArchiveHeader, ReadLegacyWebHeader or ReadLegacyArchiveHeader can go on. In the current
 * layout the block table and the directory are records of their own, read by ReadBlocksInfo and
 * ReadDirectory and produced by the matching Write functions. The size functions at the end do no
 * reading: they derive positions from a header that is already filled in. Counts are checked
 * against the bytes left in the stream before storage is reserved for them.
 */
#include "Runtime/files/archive/ArchiveFormat.h"

#include <cstring>

#include "Runtime/files/archive/ArchiveByteWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/vfs/FileAccessor.h"

// An archive starts with one of these texts and a NUL. The match is on the whole text, and the
// text found selects the layout of everything after it.
const char kArchiveSignatureFS[] = "VeltoFS";
const char kArchiveSignatureWeb[] = "VeltoWeb";
const char kArchiveSignatureRaw[] = "VeltoRaw";
const char kArchiveSignatureArchive[] = "VeltoArchive";

namespace
{
// ReadVeltoArchive accepts exactly this version, whereas ReadArchiveHeader accepts anything up to
// the current one.
constexpr uint32_t kLegacyArchiveVersion = 5;
// Two 32-bit sizes and 16 bits of flags: 4 + 4 + 2. ReadBlocksInfo, WriteBlocksInfo and
// BlocksInfoRecordSize must agree on it.
constexpr size_t kBlockRecordSize = 10;
constexpr size_t kNodeRecordMinimum = 21; // offset, size, flags and the NUL
constexpr size_t kLegacyNodeMinimum = 9;  // NUL, offset, size

uint32_t LoadBigEndian32(const uint8_t* bytes)
{
    // The casts come before the shifts because a uint8_t promotes to signed int, where a top byte
    // of 0x80 or more would be shifted into the sign bit. Bytes 00 00 01 02 give 258.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

uint64_t LoadBigEndian64(const uint8_t* bytes)
{
    return (static_cast<uint64_t>(LoadBigEndian32(bytes)) << 32) | LoadBigEndian32(bytes + 4);
}

bool ReadExactly(FileAccessor& accessor, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    // A short read counts as failure even when the accessor reports success, so callers never
    // decode a partly filled buffer.
    return accessor.Read(size, buffer, &read) && read == size;
}

bool ReadU16(FileAccessor& accessor, uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadExactly(accessor, bytes, 2))
        return false;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ReadU32(FileAccessor& accessor, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadExactly(accessor, bytes, 4))
        return false;
    value = LoadBigEndian32(bytes);
    return true;
}

bool ReadU64(FileAccessor& accessor, uint64_t& value)
{
    uint8_t bytes[8];
    if (!ReadExactly(accessor, bytes, 8))
        return false;
    value = LoadBigEndian64(bytes);
    return true;
}

// Reads the bytes instead of seeking over them, so a stream that ends inside the skipped range is
// reported here. A count of 40 takes one piece of 32 and one of 8.
bool Skip(FileAccessor& accessor, uint64_t count)
{
    uint8_t scratch[32];
    while (count > 0)
    {
        const uint64_t piece = count < sizeof(scratch) ? count : sizeof(scratch);
        if (!ReadExactly(accessor, scratch, piece))
            return false;
        count -= piece;
    }
    return true;
}

// A NUL-ended string read one byte at a time (the stored form has no length).
// 1 when the bytes end before the NUL; -1 when the text runs past maxLength.
int ReadString(FileAccessor& accessor, core::string& text, size_t maxLength)
{
    char buffer[64];
    size_t used = 0;
    size_t total = 0;
    text.clear();
    for (;;)
    {
        char c;
        if (!ReadExactly(accessor, &c, 1))
            return kArchiveReadFailure;
        if (c == '\0')
            break;
        // The NUL is not counted, so a text of exactly maxLength characters is still accepted; the
        // next character that is not a NUL fails. The test precedes the store, which bounds the
        // text when the terminator is absent.
        if (++total > maxLength)
            return kArchiveFormatError;
        buffer[used++] = c;
        // Full chunks are flushed at once, so used is below 64 whenever a character is stored.
        // After a failure text may hold the chunks flushed so far, and callers must not use it.
        if (used == sizeof(buffer))
        {
            text.Append(buffer, used);
            used = 0;
        }
    }
    text.Append(buffer, used);
    return kArchiveReadOk;
}

// Bytes the accessor holds after its position; a count whose records cannot fit
// in them is refused before anything is reserved for it.
bool CountFits(FileAccessor& accessor, uint64_t count, uint64_t recordSize)
{
    const uint64_t size = accessor.Size();
    const uint64_t position = accessor.Position();
    const uint64_t remaining = size > position ? size - position : 0;
    // Dividing the remaining bytes avoids the overflow that count * recordSize could hit. With 50
    // bytes left and records of 21, two fit and a count of 3 is refused. A position at or past the
    // end leaves 0 bytes, so only a count of 0 passes.
    return count <= remaining / recordSize;
}

bool SeekTo(FileAccessor& accessor, uint64_t position)
{
    // Seek takes a signed offset; a larger value would turn negative in the cast.
    if (position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return accessor.Seek(static_cast<int64_t>(position), kSeekFromStart);
}

// The stored order is offset, size, flags, path, the same order WriteDirectory emits.
int ReadNode(FileAccessor& accessor, ArchiveNode& node)
{
    if (!ReadU64(accessor, node.offset) || !ReadU64(accessor, node.size) || !ReadU32(accessor, node.flags))
        return kArchiveReadFailure;
    return ReadString(accessor, node.path, kMaxArchiveStringLength);
}

// A count, then as many nodes of at least minimum bytes each, read by
// readNode; a count the rest of the stream cannot hold fails before anything
// is reserved.
template <typename TReadNode>
int ReadCountedNodes(FileAccessor& accessor, uint64_t minimum, ArchiveNodeArray& nodes, TReadNode readNode)
{
    uint32_t count;
    if (!ReadU32(accessor, count))
        return kArchiveReadFailure;
    if (!CountFits(accessor, count, minimum))
        return kArchiveReadFailure;
    nodes.Clear();
    nodes.Reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The node is added first and filled in place. On failure the array therefore keeps the
        // nodes read so far plus a partly read last one, so the contents count only when the
        // result is kArchiveReadOk.
        nodes.PushBack(ArchiveNode());
        const int result = readNode(accessor, nodes.back());
        if (result != kArchiveReadOk)
            return result;
    }
    return kArchiveReadOk;
}

int ReadNodes(FileAccessor& accessor, ArchiveNodeArray& nodes)
{
    return ReadCountedNodes(accessor, kNodeRecordMinimum, nodes, ReadNode);
}

// A legacy node: its path, then 32-bit offset and size; its flags follow
// from its name.
int ReadLegacyNode(FileAccessor& accessor, ArchiveNode& node)
{
    const int result = ReadString(accessor, node.path, kMaxArchiveStringLength);
    if (result != kArchiveReadOk)
        return result;
    uint32_t offset, size;
    if (!ReadU32(accessor, offset) || !ReadU32(accessor, size))
        return kArchiveReadFailure;
    // The 32-bit values widen into the 64-bit fields, so later code handles legacy and current
    // nodes alike.
    node.offset = offset;
    node.size = size;
    node.flags = LegacyNodeFlags(node.path.c_str());
    return kArchiveReadOk;
}

} // namespace

// The defaults describe an empty archive in the current layout. The strings take part in the size
// arithmetic: 7 + 27 for the signature and fixed fields, plus 5 and 7 for the two strings, makes
// ArchiveHeaderSize 46.
ArchiveHeader::ArchiveHeader()
    : signature(kArchiveSignatureFS)
    , version(kArchiveCurrentVersion)
    , engineVersion("5.x.x")
    , engineRevision("5.6.3f1")
    , totalSize(0)
    , compressedBlocksInfoSize(0)
    , uncompressedBlocksInfoSize(0)
    , flags(0)
{
}

// Decided by the signature alone. A web archive that uses the current layout is not a legacy
// stream, because ReadArchiveSignature has already replaced its signature with the FS one.
bool ArchiveHeader::IsLegacyStream() const
{
    return signature == kArchiveSignatureWeb || signature == kArchiveSignatureRaw;
}

bool ArchiveHeader::IsLegacy() const
{
    return IsLegacyStream() || signature == kArchiveSignatureArchive;
}

// Expects the accessor at the start of the archive. A stream that ends early is reported as a
// format error too, since it just means that this is no archive. The header is changed only when a
// signature matches.
int ReadArchiveSignature(FileAccessor& accessor, ArchiveHeader& header)
{
    // Any text longer than the longest signature is not one, so the read stops
    // there instead of walking through a large non-archive file.
    core::string text;
    if (ReadString(accessor, text, kArchiveSignatureBytes - 1) != kArchiveReadOk)
        return kArchiveFormatError;
    if (text == kArchiveSignatureFS)
    {
        header.signature = text;
        return kArchiveReadOk;
    }
    if (text == kArchiveSignatureArchive || text == kArchiveSignatureRaw)
    {
        header.signature = text;
        // These layouts store no such flags ahead of the directory, so the low seven bits are
        // replaced by a fixed value; the higher bits stay as they were.
        header.flags = (header.flags & ~0x7Fu) | kArchiveDirectoryInBlocksInfo;
        return kArchiveReadOk;
    }
    if (text == kArchiveSignatureWeb)
    {
        header.signature = text;
        // The web signature can precede either layout, and only the version after it tells them
        // apart. The version is peeked at and the position restored, because ReadArchiveHeader and
        // ReadLegacyWebHeader both read it again themselves. If it cannot be read, the archive is
        // taken as legacy and the header reader meets the failure.
        const uint64_t position = accessor.Position();
        uint32_t version = 0;
        const bool haveVersion = ReadU32(accessor, version);
        SeekTo(accessor, position);
        if (haveVersion && version == kArchiveCurrentVersion)
        {
            // From here on the archive is handled as an FS one; the added flag is the only trace
            // of the web signature. It lies above the low seven bits, so the mask below keeps it.
            header.signature = kArchiveSignatureFS;
            header.flags |= kArchiveWebSignatureCurrentLayout;
        }
        header.flags &= ~0x7Fu;
        return kArchiveReadOk;
    }
    return kArchiveFormatError;
}

int ReadArchiveHeader(FileAccessor& accessor, ArchiveHeader& header)
{
    // Needs ReadArchiveSignature to have run on the same accessor, which also puts the position at
    // the version field.
    if (!(header.signature == kArchiveSignatureFS))
        return kArchiveFormatError;
    if (!ReadU32(accessor, header.version))
        return kArchiveReadFailure;
    if (header.version > kArchiveCurrentVersion)
        return kArchiveFormatError;
    int result = ReadString(accessor, header.engineVersion, kMaxArchiveStringLength);
    if (result == kArchiveReadOk)
        result = ReadString(accessor, header.engineRevision, kMaxArchiveStringLength);
    if (result != kArchiveReadOk)
        return result;
    if (!ReadU64(accessor, header.totalSize) || !ReadU32(accessor, header.compressedBlocksInfoSize) ||
        !ReadU32(accessor, header.uncompressedBlocksInfoSize))
        return kArchiveReadFailure;
    // Equal sizes are valid, as for a table stored uncompressed; a compressed form larger than its
    // content is refused.
    if (header.uncompressedBlocksInfoSize < header.compressedBlocksInfoSize)
        return kArchiveFormatError;
    // Flag 0x100 tells the web signature over the current layout apart; only the
    // signature sets it, never the stored flags.
    const uint32_t webLayout = header.flags & kArchiveWebSignatureCurrentLayout;
    uint32_t flags;
    if (!ReadU32(accessor, flags))
        return kArchiveReadFailure;
    header.flags = (flags & ~static_cast<uint32_t>(kArchiveWebSignatureCurrentLayout)) | webLayout;
    return kArchiveReadOk;
}

// Handles both legacy streams, which share one header and differ in whether the data is
// LZMA-compressed. The result is expressed in the current structures: a single block for the whole
// stream.
int ReadLegacyWebHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockArray& blocks)
{
    const bool web = header.signature == kArchiveSignatureWeb;
    if (!web && !(header.signature == kArchiveSignatureRaw))
        return kArchiveFormatError;
    if (!ReadU32(accessor, header.version))
        return kArchiveReadFailure;
    int result = ReadString(accessor, header.engineVersion, kMaxArchiveStringLength);
    if (result == kArchiveReadOk)
        result = ReadString(accessor, header.engineRevision, kMaxArchiveStringLength);
    if (result != kArchiveReadOk)
        return result;
    if (header.version >= 4 && !Skip(accessor, kArchiveHashSize + 4)) // hash and crc
        return kArchiveReadFailure;
    uint32_t minimumStreamedBytes, headerSize, levelsBeforeStreaming, levelCount;
    if (!ReadU32(accessor, minimumStreamedBytes) || !ReadU32(accessor, headerSize) ||
        !ReadU32(accessor, levelsBeforeStreaming) || !ReadU32(accessor, levelCount))
        return kArchiveReadFailure;
    // Each level is a pair of 32-bit values, hence 8 bytes. The check bounds the loop below by the
    // data that is really present.
    if (levelCount < levelsBeforeStreaming || !CountFits(accessor, levelCount, 8))
        return kArchiveReadFailure;
    uint32_t compressedEnd = 0;
    uint32_t uncompressedEnd = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        // The pairs are running end positions, so each overwrites the one before and the last
        // gives the totals. Levels (100, 300) and (250, 900) leave 250 compressed and 900
        // uncompressed bytes. With no levels both stay 0.
        if (!ReadU32(accessor, compressedEnd) || !ReadU32(accessor, uncompressedEnd))
            return kArchiveReadFailure;
    }
    uint32_t completeFileSize = 0;
    uint32_t fileInfoHeaderSize = 0;
    // Stored from version 2 on, and the next field from version 3 on; reading either in an older
    // stream would consume bytes that belong to what follows. An absent size leaves totalSize at
    // 0, which means unknown.
    if (header.version >= 2 && !ReadU32(accessor, completeFileSize))
        return kArchiveReadFailure;
    if (header.version >= 3 && !ReadU32(accessor, fileInfoHeaderSize))
        return kArchiveReadFailure;

    header.totalSize = completeFileSize;
    // Both size fields carry the header size, which is where the data begins; DataStart and
    // HeaderBytesNeeded return it for these streams.
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    // Also drops the directory flag that ReadArchiveSignature set for the raw signature.
    header.flags = 0;
    ArchiveBlockInfo block;
    block.uncompressedSize = uncompressedEnd;
    block.compressedSize = compressedEnd;
    block.flags = static_cast<uint16_t>(kArchiveBlockStreamed | (web ? kCompressionLzma : 0));
    blocks.Clear();
    blocks.PushBack(block);
    return kArchiveReadOk;
}

namespace
{
// Sizes of a legacy block table are differences of running totals; a total that
// goes backwards or a size beyond 32 bits is damaged data rather than a size.
bool Difference32(uint64_t from, uint64_t to, uint32_t& size)
{
    if (to < from || to - from > UINT32_MAX)
        return false;
    size = static_cast<uint32_t>(to - from);
    return true;
}

// Positions are chained: a 64-bit base relative to startOffset leads to the version block, which
// holds a 32-bit offset, relative to that block, to the directory. startOffset is where the
// archive begins within the accessor.
int ReadVeltoArchive(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockArray& blocks, ArchiveNodeArray& nodes,
                     uint64_t startOffset)
{
    uint64_t directoryBase;
    if (!ReadU64(accessor, directoryBase))
        return kArchiveReadFailure;
    // The sum is tested before it is formed, since a wrapped value would seek to an unrelated but
    // valid position. This check also keeps directoryPosition below from overflowing.
    if (directoryBase > UINT64_MAX - startOffset || !SeekTo(accessor, startOffset + directoryBase))
        return kArchiveReadFailure;
    if (!ReadU32(accessor, header.version))
        return kArchiveReadFailure;
    if (header.version != kLegacyArchiveVersion)
        return kArchiveFormatError;
    int result = ReadString(accessor, header.engineVersion, kMaxArchiveStringLength);
    if (result == kArchiveReadOk)
        result = ReadString(accessor, header.engineRevision, kMaxArchiveStringLength);
    if (result != kArchiveReadOk)
        return result;
    uint32_t directoryOffset;
    if (!Skip(accessor, kArchiveHashSize + 8) || !ReadU32(accessor, directoryOffset))
        return kArchiveReadFailure;
    // The offset counts from the version block and not from the current position, so the bytes
    // read since then do not enter the sum.
    const uint64_t directoryPosition = startOffset + directoryBase;
    if (directoryOffset > UINT64_MAX - directoryPosition || !SeekTo(accessor, directoryPosition + directoryOffset))
        return kArchiveReadFailure;

    uint32_t dataStart;
    if (!ReadU32(accessor, dataStart))
        return kArchiveReadFailure;
    result = ReadNodes(accessor, nodes);
    if (result != kArchiveReadOk)
        return result;
    uint32_t blockCount;
    if (!ReadU32(accessor, blockCount))
        return kArchiveReadFailure;
    blocks.Clear();
    if (blockCount != 0)
    {
        // blockCount + 1 running uncompressed totals, then blockCount + 1 entries
        // of 16 bytes.
        const uint64_t entries = static_cast<uint64_t>(blockCount) + 1;
        // 24 is 8 bytes of uncompressed total plus the 16-byte entry. Both tables are checked
        // together, before the block array is sized.
        if (!CountFits(accessor, entries, 24))
            return kArchiveReadFailure;
        blocks.ResizeFill(blockCount, ArchiveBlockInfo{0, 0, 0});
        uint64_t previous = 0;
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t total;
            if (!ReadU64(accessor, total))
                return kArchiveReadFailure;
            // Totals 0, 100, 250 describe two blocks of 100 and 150 bytes. The first total only
            // sets the base, which is why there is one more total than blocks.
            if (i > 0 && !Difference32(previous, total, blocks[i - 1].uncompressedSize))
                return kArchiveFormatError;
            previous = total;
        }
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t compressedEnd;
            uint32_t type, streamed;
            if (!ReadU64(accessor, compressedEnd) || !ReadU32(accessor, type) || !ReadU32(accessor, streamed))
                return kArchiveReadFailure;
            // At i == 0 previous still holds the last uncompressed total, so the i > 0 test is
            // what keeps the two tables apart.
            if (i > 0 && !Difference32(previous, compressedEnd, blocks[i - 1].compressedSize))
                return kArchiveFormatError;
            previous = compressedEnd;
            // Entry i holds the flags of block i, but that block's compressed size comes from
            // entry i + 1. The last entry thus only closes the final block and its flags are
            // ignored. The streamed value moves to bit 6, so 1 becomes 0x40.
            if (i < blockCount)
                blocks[i].flags = static_cast<uint16_t>((type & kArchiveBlockCompressionMask) | ((streamed & 1) << 6));
        }
    }
    header.totalSize = 0;
    // The data position goes in the size fields, as for the other legacy formats, so DataStart can
    // return it directly.
    header.compressedBlocksInfoSize = dataStart;
    header.uncompressedBlocksInfoSize = dataStart;
    header.flags = kArchiveDirectoryInBlocksInfo;
    return kArchiveReadOk;
}
} // namespace

// Reads header, blocks and nodes in one call for the two layouts whose directory lies uncompressed
// in the stream. The legacy web signature is refused: its block is marked LZMA, so its directory
// cannot be read straight from this accessor.
int ReadLegacyArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockArray& blocks,
                            ArchiveNodeArray& nodes, uint64_t startOffset)
{
    if (header.signature == kArchiveSignatureArchive)
        return ReadVeltoArchive(accessor, header, blocks, nodes, startOffset);
    if (!(header.signature == kArchiveSignatureRaw))
        return kArchiveFormatError;
    const int result = ReadLegacyWebHeader(accessor, header, blocks);
    if (result != kArchiveReadOk)
        return result;
    // The raw directory sits at the start of the data, at the header size counted from the start
    // of the archive.
    if (!SeekTo(accessor, startOffset + header.compressedBlocksInfoSize))
        return kArchiveReadFailure;
    return ReadLegacyDirectory(accessor, nodes);
}

// Leaves the accessor just after the last block record. hash may be null when the caller does not
// need it; otherwise it must have room for kArchiveHashSize bytes, and it is filled even if the
// block records then fail to read.
int ReadBlocksInfo(FileAccessor& accessor, uint8_t* hash, ArchiveBlockArray& blocks)
{
    uint8_t hashBytes[kArchiveHashSize];
    uint32_t count;
    if (!ReadExactly(accessor, hashBytes, sizeof(hashBytes)) || !ReadU32(accessor, count))
        return kArchiveReadFailure;
    if (hash != nullptr)
        std::memcpy(hash, hashBytes, sizeof(hashBytes));
    if (!CountFits(accessor, count, kBlockRecordSize))
        return kArchiveReadFailure;
    blocks.Clear();
    blocks.Reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveBlockInfo block;
        if (!ReadU32(accessor, block.uncompressedSize) || !ReadU32(accessor, block.compressedSize) ||
            !ReadU16(accessor, block.flags))
            return kArchiveReadFailure;
        blocks.PushBack(block);
    }
    return kArchiveReadOk;
}

int ReadDirectory(FileAccessor& accessor, const ArchiveHeader& header, ArchiveNodeArray& nodes)
{
    if (header.IsLegacyStream())
        return ReadLegacyDirectory(accessor, nodes);
    // This layout's nodes have already been delivered by ReadLegacyArchiveHeader; it has no
    // separate directory record to read here.
    if (header.signature == kArchiveSignatureArchive)
        return kArchiveFormatError;
    return ReadNodes(accessor, nodes);
}

int ReadLegacyDirectory(FileAccessor& accessor, ArchiveNodeArray& nodes)
{
    return ReadCountedNodes(accessor, kLegacyNodeMinimum, nodes, ReadLegacyNode);
}

uint32_t LegacyNodeFlags(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // Only the last path component is examined, so a dot in a folder name does not count:
    // "data.v1/level0" has no extension and is a serialized file.
    const char* name = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    // A name that ends in a dot is treated like one without an extension.
    if (dot == nullptr || dot[1] == '\0')
        return kArchiveNodeSerializedFile;
    const char* extension = dot + 1;
    // The comparison is case-sensitive. "level0.assets" gets the flag, while "level0.resource" and
    // "level0.Assets" get 0.
    if (std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

// Emits the fields in the order in which ReadArchiveSignature and ReadArchiveHeader take them. The
// sizes and flags must be final by now, as they are written as given.
bool WriteArchiveHeader(FileAccessor& accessor, const ArchiveHeader& header)
{
    ArchiveByteWriter writer;
    writer.String(header.signature);
    writer.U32(header.version);
    writer.String(header.engineVersion);
    writer.String(header.engineRevision);
    writer.U64(header.totalSize);
    writer.U32(header.compressedBlocksInfoSize);
    writer.U32(header.uncompressedBlocksInfoSize);
    writer.U32(header.flags);
    return writer.WriteTo(accessor);
}

bool WriteBlocksInfo(FileAccessor& accessor, const uint8_t* hash, const ArchiveBlockArray& blocks)
{
    static const uint8_t kZeroHash[kArchiveHashSize] = {};
    ArchiveByteWriter writer;
    // The hash field has a fixed width, so it is filled even without a hash; leaving it out would
    // shift the count and each record after it.
    writer.Bytes(hash != nullptr ? hash : kZeroHash, kArchiveHashSize);
    writer.U32(static_cast<uint32_t>(blocks.size()));
    for (const ArchiveBlockInfo& block : blocks)
    {
        writer.U32(block.uncompressedSize);
        writer.U32(block.compressedSize);
        writer.U16(block.flags);
    }
    return writer.WriteTo(accessor);
}

// The node's NUL-ended path comes last, matching ReadNode. Paths longer than
// kMaxArchiveStringLength would be refused when read back.
bool WriteDirectory(FileAccessor& accessor, const ArchiveNodeArray& nodes)
{
    ArchiveByteWriter writer;
    writer.U32(static_cast<uint32_t>(nodes.size()));
    for (const ArchiveNode& node : nodes)
    {
        writer.U64(node.offset);
        writer.U64(node.size);
        writer.U32(node.flags);
        writer.String(node.path);
    }
    return writer.WriteTo(accessor);
}

// Expects the accessor at the start of the candidate data and moves it. Reposition it before
// calling ReadArchiveSignature, which must begin at the signature.
bool IsArchiveSignature(FileAccessor& accessor)
{
    core::string text;
    if (ReadString(accessor, text, kArchiveSignatureBytes - 1) != kArchiveReadOk)
        return false;
    return text == kArchiveSignatureFS || text == kArchiveSignatureWeb || text == kArchiveSignatureRaw ||
           text == kArchiveSignatureArchive;
}

uint64_t ArchiveHeaderSize(const ArchiveHeader& header)
{
    const uint64_t strings = header.engineVersion.size() + header.engineRevision.size();
    if ((header.flags & kArchiveWebSignatureCurrentLayout) != 0)
        return 36 + strings;
    // 27 is three NULs, the 4-byte version, the 8-byte total size and three more 4-byte fields: 3
    // + 4 + 8 + 12.
    return header.signature.size() + 27 + strings;
}

// Relative to the start of the archive. The table follows the header directly or, with the flag
// set, occupies the last bytes: a total of 1000 with 80 compressed bytes gives 920. The second
// case needs a known total size, so 0 or one smaller than the table gives -1.
int64_t BlocksInfoPosition(const ArchiveHeader& header)
{
    if ((header.flags & kArchiveBlocksInfoAtEnd) == 0)
        return static_cast<int64_t>(ArchiveHeaderSize(header));
    if (header.totalSize == 0 || header.totalSize < header.compressedBlocksInfoSize ||
        header.totalSize > static_cast<uint64_t>(INT64_MAX))
        return -1;
    return static_cast<int64_t>(header.totalSize - header.compressedBlocksInfoSize);
}

uint64_t DataStart(const ArchiveHeader& header)
{
    // The legacy formats record the data position itself in the size fields.
    if (header.IsLegacy())
        return header.compressedBlocksInfoSize;
    const uint64_t headerSize = ArchiveHeaderSize(header);
    if ((header.flags & kArchiveBlocksInfoAtEnd) != 0)
        return headerSize;
    // A table between header and data pushes the data back: a 46-byte header and an 80-byte table
    // give 126, but 46 when the table is at the end.
    return headerSize + header.compressedBlocksInfoSize;
}

// How many bytes from the archive's start must be available to read the table. A table at the end
// requires the whole archive. 0 means that the position cannot be determined, and is not a size.
uint64_t HeaderBytesNeeded(const ArchiveHeader& header)
{
    if (header.IsLegacyStream())
        return header.compressedBlocksInfoSize;
    const int64_t position = BlocksInfoPosition(header);
    if (position < 0)
        return 0;
    return static_cast<uint64_t>(position) + header.compressedBlocksInfoSize;
}

// The uncompressed size of the block table followed directly by the directory, as WriteBlocksInfo
// and WriteDirectory produce them; a change to either record must be repeated here. Two blocks and
// one node with a 5-character path need the hash plus 4 + 20 + 4 + 26 bytes. The node minimum
// already includes the path's NUL.
uint64_t BlocksInfoRecordSize(size_t blockCount, const ArchiveNodeArray& nodes)
{
    uint64_t size = kArchiveHashSize + 4 + kBlockRecordSize * blockCount + 4;
    for (const ArchiveNode& node : nodes)
        size += kNodeRecordMinimum + node.path.size();
    return size;
}
