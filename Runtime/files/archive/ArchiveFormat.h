#pragma once
// The bytes of an archive on disk and the header record every archive reader
// shares. An archive packs named byte ranges (nodes) of one uncompressed stream;
// the stream is cut into blocks, each stored as is or compressed.
//
// Layout rules: every integer is big-endian; every string is a run of bytes ended
// by a NUL; nothing is aligned or padded. One current format ("VeltoFS") is read
// and written; "VeltoWeb", "VeltoRaw" and "VeltoArchive" are read only.
//
// Parsers answer kArchiveReadOk (0), kArchiveReadFailure (1: bytes missing or
// unreadable) or kArchiveFormatError (-1: not a supported archive) and log
// nothing; the caller that opened the archive reports. Counts read from the data
// are checked against the bytes the accessor still holds before anything is
// reserved for them, so a damaged count ends the parse instead of an allocation.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class FileAccessor;

enum ArchiveParseResult : int
{
    kArchiveFormatError = -1,
    kArchiveReadOk = 0,
    kArchiveReadFailure = 1,
};

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveBlocksInfoCompressionMask = 0x3f,
    kArchiveDirectoryInBlocksInfo = 0x40,
    kArchiveBlocksInfoAtEnd = 0x80,
    // Set by the reader only: "VeltoWeb" signature over the "VeltoFS" layout.
    kArchiveWebSignatureCurrentLayout = 0x100,
};

enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3f,
    // Decoded from its start towards its end with a stream decoder.
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
};

constexpr uint32_t kArchiveCurrentVersion = 6;
constexpr size_t kArchiveHashSize = 16;
// Longest signature ("VeltoArchive") with its NUL: a signature is decided within
// this many bytes.
constexpr size_t kArchiveSignatureBytes = 13;
// Strings of an archive have no stored length; longer texts are damaged data.
constexpr size_t kMaxArchiveStringLength = 4096;

extern const char kArchiveSignatureFS[];      // "VeltoFS"
extern const char kArchiveSignatureWeb[];     // "VeltoWeb"
extern const char kArchiveSignatureRaw[];     // "VeltoRaw"
extern const char kArchiveSignatureArchive[]; // "VeltoArchive"

struct ArchiveHeader
{
    // The writer's default: "VeltoFS", version 6, "5.x.x", "5.6.3f1", sizes 0.
    ArchiveHeader();

    core::string signature;
    uint32_t version;
    core::string engineVersion;
    core::string engineRevision;
    uint64_t totalSize; // 0 when the format does not record it
    // For the legacy formats both sizes hold the position where the data starts.
    uint32_t compressedBlocksInfoSize;
    uint32_t uncompressedBlocksInfoSize;
    uint32_t flags;

    bool IsLegacyStream() const; // "VeltoWeb" or "VeltoRaw"
    bool IsLegacy() const;       // any of the three legacy signatures
};

struct ArchiveBlockInfo
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;

    int GetCompressionType() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

struct ArchiveNode
{
    ArchiveNode()
        : offset(0)
        , size(0)
        , flags(0)
        , path(kMemFile)
    {
    }

    uint64_t offset; // position in the uncompressed stream
    uint64_t size;
    uint32_t flags;
    core::string path; // '/' separated
};

using ArchiveBlockArray = dynamic_array<ArchiveBlockInfo>;
using ArchiveNodeArray = dynamic_array<ArchiveNode>;

// Reads and classifies the signature at the accessor's position: 0 accepted,
// -1 not an archive. "VeltoWeb" of version 6 becomes "VeltoFS" with flag 0x100.
int ReadArchiveSignature(FileAccessor& accessor, ArchiveHeader& header);
// The "VeltoFS" fields after the signature.
int ReadArchiveHeader(FileAccessor& accessor, ArchiveHeader& header);
// The "VeltoWeb"/"VeltoRaw" header and its single block.
int ReadLegacyWebHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockArray& blocks);
// "VeltoArchive": header, directory and blocks. "VeltoRaw": its header, then the
// legacy directory at the data start. Positions recorded in the archive count
// from startOffset. -1 for any other signature.
int ReadLegacyArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockArray& blocks,
                            ArchiveNodeArray& nodes, uint64_t startOffset = 0);
// The blocks half of the blocks-info record; hash may be null.
int ReadBlocksInfo(FileAccessor& accessor, uint8_t* hash, ArchiveBlockArray& blocks);
// The directory half; the legacy layout for "VeltoWeb"/"VeltoRaw" headers, -1
// for "VeltoArchive".
int ReadDirectory(FileAccessor& accessor, const ArchiveHeader& header, ArchiveNodeArray& nodes);
int ReadLegacyDirectory(FileAccessor& accessor, ArchiveNodeArray& nodes);
// Flags of a legacy directory entry: 4 when the extension of its last component
// is empty, "assets" or "sharedAssets", else 0.
uint32_t LegacyNodeFlags(const char* path);

// Writers: true only when every byte was written.
bool WriteArchiveHeader(FileAccessor& accessor, const ArchiveHeader& header);
bool WriteBlocksInfo(FileAccessor& accessor, const uint8_t* hash, const ArchiveBlockArray& blocks);
bool WriteDirectory(FileAccessor& accessor, const ArchiveNodeArray& nodes);

// Reads one string and answers whether it is exactly one of the four signatures.
bool IsArchiveSignature(FileAccessor& accessor);

// Header length H of a current-format header (36 + n + m for the web signature
// over the current layout).
uint64_t ArchiveHeaderSize(const ArchiveHeader& header);
// Placement, as offsets from the archive start. BlocksInfoPosition is -1 for a
// blocks info at the end of an archive whose total size is 0.
int64_t BlocksInfoPosition(const ArchiveHeader& header);
uint64_t DataStart(const ArchiveHeader& header);
// Bytes from the archive start needed before the directory can be read; 0 when
// unknown (blocks info at the end, total size 0).
uint64_t HeaderBytesNeeded(const ArchiveHeader& header);
// Size of the uncompressed blocks-info record holding these blocks and nodes.
uint64_t BlocksInfoRecordSize(size_t blockCount, const ArchiveNodeArray& nodes);
