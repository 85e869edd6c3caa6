/*
 * Builds an archive file from blocks of data, a table describing those blocks and a directory of
 * named byte ranges. Calls run in the order Begin, then BeginBlock with AddData for each block,
 * then Finish; nodes can be added at any point after Begin and before Finish. AddData passes bytes
 * through a pending area to WriteChunk or WriteStreamed, which write them, add to the totals and
 * record block entries. Finish turns those entries and totals into the records and the header.
 * With a temporary file the records come before the data, otherwise after it.
 */
#include "Runtime/files/archive/ArchiveWriter.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/MemoryFile.h"

namespace
{
const char kTemporarySuffix[] = ".tmp";

// Begin and CopyTemporaryData both derive the name here, so the file that was written is the one
// read back: "a/data.bin" gives "a/data.bin.tmp".
core::string TemporaryPathOf(const core::string& path)
{
    return path + kTemporarySuffix;
}
} // namespace

ArchiveWriter::ArchiveWriter()
    : m_Path(kMemFile)
    , m_Blocks(kMemFile)
    , m_Nodes(kMemFile)
    , m_TotalUncompressed(0)
    , m_TotalCompressed(0)
    , m_DataOffset(0)
    , m_Crc(0)
    , m_Level(kDefaultLevel)
    , m_ChunkSize(0)
    , m_Compressor(nullptr)
    , m_StreamContext(nullptr)
    , m_PendingBorrowed(nullptr)
    , m_PendingBorrowedSize(0)
    , m_PendingBuffer(kMemFile)
    , m_Output(kMemFile)
    , m_Current{0, 0, 0}
    , m_BlockOpen(false)
{
    // Begin does not touch these bytes and WriteRecords hands them to WriteBlocksInfo as they are,
    // so they need a defined value from construction on.
    std::memset(m_Hash, 0, sizeof(m_Hash));
}

// Destroying the writer before Finish only closes the file: no records or header are written, so
// the archive stays incomplete.
ArchiveWriter::~ArchiveWriter()
{
    DropCompressor();
    m_File.Close();
}

// The stream context is released through the compressor that created it, so this must happen
// before the compressor is destroyed. Both pointers end up null, which makes a second call
// harmless and lets BeginBlock create new ones.
void ArchiveWriter::DropCompressor()
{
    if (m_Compressor == nullptr)
        return;
    if (m_StreamContext != nullptr)
        m_Compressor->ReleaseStreamContext(m_StreamContext);
    m_StreamContext = nullptr;
    DestroyCompressor(m_Compressor, kMemFile);
    m_Compressor = nullptr;
}

void ArchiveWriter::LogMissingBlock()
{
    VELTO_LOG_ERROR("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
}

// Pending bytes live either in the caller's memory (borrowed) or in the writer's own buffer. A
// borrowed pointer wins, and PendingSize follows the same rule so that pointer and size always
// match.
const uint8_t* ArchiveWriter::PendingData() const
{
    return m_PendingBorrowed != nullptr ? m_PendingBorrowed : m_PendingBuffer.data();
}

uint64_t ArchiveWriter::PendingSize() const
{
    return m_PendingBorrowed != nullptr ? m_PendingBorrowedSize : m_PendingBuffer.size();
}

// Borrowed memory belongs to the caller and may be gone once AddData returns, so the pointer must
// be dropped before then on success and failure alike.
void ArchiveWriter::ClearPending()
{
    m_PendingBorrowed = nullptr;
    m_PendingBorrowedSize = 0;
    m_PendingBuffer.Clear();
}

// A short write counts as a failure even when the file call itself reports success.
bool ArchiveWriter::WriteAll(const void* data, uint64_t size)
{
    uint64_t written = 0;
    return m_File.Write(size, data, &written) && written == size;
}

// Sets aside room for the header, whose sizes are known only at the end. Seeking to the end makes
// the next write land right behind the gap, and Finish later returns to offset 0 to fill it.
bool ArchiveWriter::ReserveHeader()
{
    const uint64_t headerSize = ArchiveHeaderSize(m_Header);
    if (m_File.SetLength(headerSize) && m_File.Seek(0, kSeekFromEnd))
        return true;
    VELTO_LOG_ERROR("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
    return false;
}

// Resets the state of any earlier archive, so one writer can produce several in turn. A block
// still open at this point is discarded, not written. The compressor is kept for reuse by
// BeginBlock.
bool ArchiveWriter::Begin(const char* path, bool useTemporaryFile)
{
    m_File.Close();
    m_Path = path;
    m_NodeNames.clear();
    m_Blocks.Clear();
    m_Nodes.Clear();
    ClearPending();
    // The flag chosen below fixes the layout: the block records can precede the data only if the
    // data waits in another file until their size is known.
    m_BlockOpen = false;
    if (useTemporaryFile)
        m_Header.flags &= ~kArchiveBlocksInfoAtEnd;
    else
        m_Header.flags |= kArchiveBlocksInfoAtEnd;
    m_TotalUncompressed = 0;
    m_TotalCompressed = 0;
    m_DataOffset = 0;
    m_Crc = useTemporaryFile ? Crc32Begin() : 0;

    const core::string opened = useTemporaryFile ? TemporaryPathOf(m_Path) : m_Path;
    if (!m_File.OpenPath(opened.c_str(), kFileModeWrite, 0))
    {
        VELTO_LOG_ERROR("Unable to open archive file for writing: '%s'", opened.c_str());
        return false;
    }
    // The temporary file holds block data alone, so it gets no header gap; Finish reserves one in
    // the final file instead.
    return useTemporaryFile || ReserveHeader();
}

bool ArchiveWriter::BeginBlock(bool streamed, int compression, uint32_t level, uint32_t chunkSize)
{
    // The open block must be flushed first, because that still needs the current compressor,
    // stream context, level and chunk size, all of which may be replaced below.
    if (m_BlockOpen && !EndBlock())
        return false;
    if (m_Compressor != nullptr && m_Compressor->GetCompressionType() != compression)
    {
        DropCompressor();
    }
    else if (m_Compressor != nullptr && streamed)
    {
        // A compressor of the same type is reused, but its stream context is set up again for the
        // new block and level. If that fails, the old context is released and left null, so the
        // later check makes one more attempt from scratch.
        if (!m_Compressor->CreateStreamContext(m_StreamContext, level) && m_StreamContext != nullptr)
        {
            m_Compressor->ReleaseStreamContext(m_StreamContext);
            m_StreamContext = nullptr;
        }
    }
    if (!streamed && chunkSize == 0)
    {
        // Chunks of no bytes would never fill: data added to such a block could
        // never be written.
        VELTO_LOG_ERROR("A chunk size of 0 cannot hold data of the archive '%s'", m_Path.c_str());
        return false;
    }
    m_ChunkSize = chunkSize;
    m_Level = level;
    if (compression != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compression, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    if (streamed && m_Compressor != nullptr && m_StreamContext == nullptr &&
        !m_Compressor->CreateStreamContext(m_StreamContext, level))
        return false;
    // Sizes start at zero and the flags hold the requested compression and mode. AddData and
    // EndBlock read the mode back from these flags to choose between chunked and streamed writing.
    m_Current.uncompressedSize = 0;
    m_Current.compressedSize = 0;
    m_Current.flags =
        static_cast<uint16_t>((compression & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_BlockOpen = true;
    return true;
}

// Streamed data is consumed before the call returns. Chunked data is cut into pieces of
// m_ChunkSize, and a remainder waits for the next call or EndBlock. With chunks of 100, adding 250
// bytes writes two chunks and keeps 50; adding 80 more completes a third and keeps 30.
bool ArchiveWriter::AddData(const void* bytes, uint64_t size)
{
    if (!m_BlockOpen)
    {
        LogMissingBlock();
        return false;
    }
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    if (m_Current.IsStreamed())
    {
        if (PendingSize() != 0)
        {
            VELTO_LOG_ERROR("Compression buffer must not be used for the streamed block!");
            return false;
        }
        m_PendingBorrowed = input;
        m_PendingBorrowedSize = size;
        const bool ok = WriteStreamed(false);
        ClearPending();
        return ok;
    }
    uint64_t left = size;
    while (left > 0)
    {
        // Room is at least one byte here, since a full chunk is written as soon as it fills and
        // BeginBlock refuses a chunk size of 0. The loop therefore always advances.
        const uint64_t room = m_ChunkSize - PendingSize();
        const uint64_t count = left < room ? left : room;
        if (PendingSize() == 0 && count == m_ChunkSize)
        {
            // A whole chunk is compressed straight from the caller's memory.
            m_PendingBorrowed = input;
            m_PendingBorrowedSize = count;
        }
        else
        {
            const size_t at = m_PendingBuffer.size();
            m_PendingBuffer.Resize(at + count);
            // Checks that the buffer really grew before copying into it; otherwise the copy would
            // run past its end.
            if (m_PendingBuffer.size() != at + count)
                return false;
            std::memcpy(m_PendingBuffer.data() + at, input, count);
        }
        input += count;
        left -= count;
        if (PendingSize() == m_ChunkSize && !WriteChunk())
        {
            ClearPending();
            return false;
        }
    }
    return true;
}

// Writes the pending bytes as one chunk with its own entry in m_Blocks. An empty chunk succeeds
// without an entry, so a block that got no data, or exactly whole chunks, leaves no empty entry
// behind.
bool ArchiveWriter::WriteChunk()
{
    const uint64_t size = PendingSize();
    if (size == 0)
        return true;
    const uint8_t* data = PendingData();
    // The checksum covers the uncompressed bytes, so it does not depend on the compression type or
    // level. It is kept only in temporary file mode.
    if (UsesTemporaryFile())
        m_Crc = Crc32Update(m_Crc, data, size);

    const uint8_t* stored = data;
    uint64_t storedSize = size;
    int type = m_Current.GetCompressionType();
    if (m_Compressor != nullptr)
    {
        // The output is no larger than the input because a bigger result would be rejected anyway.
        // For 4096 bytes, a result of 3000 is stored compressed, while one of 4096 is dropped and
        // the original bytes are written.
        m_Output.Resize(size);
        uint64_t packed = size;
        if (m_Output.size() == size && m_Compressor->Compress(data, size, m_Output.data(), packed, m_Level) &&
            packed < size)
        {
            stored = m_Output.data();
            storedSize = packed;
        }
        else
        {
            type = kCompressionNone; // data that does not shrink is stored as it is
        }
    }
    if (!WriteAll(stored, storedSize))
    {
        VELTO_LOG_ERROR("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }
    m_TotalUncompressed += size;
    m_TotalCompressed += storedSize;
    // The recorded block carries the type actually written; the open block keeps
    // its own flags for the chunks that follow.
    ArchiveBlockInfo block = m_Current;
    block.uncompressedSize = static_cast<uint32_t>(size);
    block.compressedSize = static_cast<uint32_t>(storedSize);
    block.flags = static_cast<uint16_t>((block.flags & ~kArchiveBlockCompressionMask) | type);
    m_Blocks.PushBack(block);
    ClearPending();
    return true;
}

// Feeds pending input to the compressor and writes whatever comes out, adding up both sizes in
// m_Current. Unlike chunks, the whole block gets a single entry, recorded when final is true.
// Without a compressor the input is written unchanged.
bool ArchiveWriter::WriteStreamed(bool final)
{
    if (PendingSize() == 0 && !final)
        return true;
    const uint8_t* input = PendingData();
    uint64_t left = PendingSize();
    for (;;)
    {
        uint64_t consumed;
        uint64_t produced;
        const uint8_t* output;
        if (m_Compressor != nullptr)
        {
            m_Output.Resize(kStreamOutputSize);
            consumed = left;
            produced = m_Output.size();
            // The last argument asks the compressor to finish the stream. It is true only when no
            // input is left, which happens only in a final call, as other calls leave the loop
            // once the input is used up. Finishing may take several rounds, until nothing more is
            // produced.
            if (!m_Compressor->CompressStream(m_StreamContext, left != 0 ? input : nullptr, consumed, m_Output.data(),
                                              produced, left == 0))
            {
                VELTO_LOG_ERROR("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
            output = m_Output.data();
        }
        else
        {
            consumed = left;
            produced = left;
            output = input;
        }
        if (consumed == 0 && produced == 0)
            break;
        // Block sizes are 32-bit: a streamed block that would pass 4 GiB would
        // record wrapped sizes and a corrupted archive.
        if (consumed > UINT32_MAX - m_Current.uncompressedSize || produced > UINT32_MAX - m_Current.compressedSize)
        {
            VELTO_LOG_ERROR("Streamed block of the archive '%s' cannot exceed 4 GiB", m_Path.c_str());
            return false;
        }
        // A compressor may take input and hold it back without producing output yet, so consumed
        // and produced bytes are handled separately.
        if (produced != 0 && !WriteAll(output, produced))
        {
            VELTO_LOG_ERROR("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        if (UsesTemporaryFile() && consumed != 0)
            m_Crc = Crc32Update(m_Crc, input, consumed);
        m_TotalUncompressed += consumed;
        m_TotalCompressed += produced;
        m_Current.uncompressedSize += static_cast<uint32_t>(consumed);
        m_Current.compressedSize += static_cast<uint32_t>(produced);
        input += consumed;
        left -= consumed;
        if (left == 0 && !final)
            break;
    }
    ClearPending();
    if (final && (m_Current.uncompressedSize != 0 || m_Current.compressedSize != 0))
    {
        m_Blocks.PushBack(m_Current);
        m_Current.uncompressedSize = 0;
        m_Current.compressedSize = 0;
    }
    return true;
}

bool ArchiveWriter::EndBlock()
{
    if (!m_BlockOpen)
    {
        LogMissingBlock();
        return false;
    }
    // Cleared before the write, so the block counts as closed even if flushing fails, and AddData
    // then needs a new BeginBlock.
    m_BlockOpen = false;
    return m_Current.IsStreamed() ? WriteStreamed(true) : WriteChunk();
}

// Node names must be unique and their ranges must not overlap. Each new node is compared with
// every existing one.
bool ArchiveWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    const core::string key(path, kMemFile);
    if (!m_NodeNames.emplace(key, static_cast<uint32_t>(m_Nodes.size())).second)
    {
        VELTO_LOG_ERROR("Node '%s' already exists in the archive", path);
        return false;
    }
    // Compared in 128 bits so that ranges near the top of the 64-bit space do
    // not wrap into false overlaps or misses.
    const unsigned __int128 end = static_cast<unsigned __int128>(offset) + size;
    for (const ArchiveNode& existing : m_Nodes)
    {
        const unsigned __int128 existingEnd = static_cast<unsigned __int128>(existing.offset) + existing.size;
        // Ranges are half-open, so neighbours may touch: after a node at 0 with size 100, one at
        // offset 100 is accepted and one at offset 99 with size 1 or more is refused.
        if (existing.offset < end && offset < existingEnd)
        {
            VELTO_LOG_ERROR("Node '%s' overlaps with existing node '%s' in the archive", path, existing.path.c_str());
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = path;
    m_Nodes.PushBack(node);
    return true;
}

// Serializes the block table and the directory into memory first. If the bytes written differ from
// the computed size, it fails before anything reaches the archive. All blocks must be finished by
// now, as the header total uses m_TotalCompressed.
bool ArchiveWriter::WriteRecords(uint64_t& recordSize)
{
    recordSize = BlocksInfoRecordSize(m_Blocks.size(), m_Nodes);
    dynamic_array<uint8_t> record(kMemTempAlloc);
    record.Resize(recordSize);
    if (record.size() != recordSize)
        return false;
    {
        FileEntry entry = MakeMemoryFileEntry(kMemTempAlloc, kFileModeWrite, record.data(), recordSize, false);
        FileAccessor memory;
        if (!memory.Open(entry, kFileModeWrite, 0) || !WriteBlocksInfo(memory, m_Hash, m_Blocks) ||
            !WriteDirectory(memory, m_Nodes) || memory.Position() != recordSize)
        {
            memory.Close();
            return false;
        }
        memory.Close();
    }
    const uint64_t headerSize = ArchiveHeaderSize(m_Header);
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveDirectoryInBlocksInfo;
    // Both sizes are equal because the records are written without compression.
    m_Header.compressedBlocksInfoSize = static_cast<uint32_t>(recordSize);
    m_Header.uncompressedBlocksInfoSize = static_cast<uint32_t>(recordSize);
    m_Header.totalSize = headerSize + recordSize + m_TotalCompressed;
    return WriteAll(record.data(), recordSize);
}

// Appends the temporary file's data behind the records already written to the final file, then
// deletes the temporary file.
bool ArchiveWriter::CopyTemporaryData()
{
    const core::string temporary = TemporaryPathOf(m_Path);
    FileAccessor source;
    if (!source.OpenPath(temporary.c_str(), kFileModeRead, 0))
    {
        VELTO_LOG_ERROR("Unable to open temporary archive file for reading: '%s'", temporary.c_str());
        return false;
    }
    dynamic_array<uint8_t> piece(kMemTempAlloc);
    piece.Resize(kCopyPieceSize);
    uint64_t copied = 0;
    for (;;)
    {
        uint64_t read = 0;
        if (!source.Read(piece.size(), piece.data(), &read) || read == 0)
            break;
        if (!WriteAll(piece.data(), read))
            break;
        copied += read;
    }
    // A read error, the end of the file and a failed write all leave the loop the same way;
    // comparing the byte count with what was written earlier tells success from failure.
    if (copied != m_TotalCompressed)
    {
        VELTO_LOG_ERROR("Copying data failed when creating archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Closed before the deletion, since some platforms refuse to delete an open file.
    source.Close();
    FileSystemRoot* root = FileSystemInstance();
    if (root != nullptr)
        root->DeletePath(temporary.c_str(), true);
    return true;
}

// Requires an open block, so Finish without a preceding BeginBlock fails. The checksum is handed
// out only on success, and it is 0 when no temporary file was used.
bool ArchiveWriter::Finish(uint32_t* crc)
{
    if (!EndBlock())
    {
        VELTO_LOG_ERROR("Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }
    const uint64_t headerSize = ArchiveHeaderSize(m_Header);
    // Read once, before WriteRecords changes the header flags, so both later steps follow the same
    // layout.
    const bool temporary = UsesTemporaryFile();
    if (temporary)
    {
        // The temporary file is closed before the final one opens because m_File serves both, and
        // CopyTemporaryData reopens the data for reading.
        if (!m_File.Close())
        {
            VELTO_LOG_ERROR("Failed to close temporary archive file: '%s'", m_Path.c_str());
            return false;
        }
        if (!m_File.OpenPath(m_Path.c_str(), kFileModeWrite, 0))
        {
            VELTO_LOG_ERROR("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!ReserveHeader())
            return false;
        m_Crc = Crc32End(m_Crc);
    }
    uint64_t recordSize = 0;
    if (!WriteRecords(recordSize))
    {
        VELTO_LOG_ERROR("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (temporary && !CopyTemporaryData())
        return false;
    // The header goes last because its sizes were settled in WriteRecords. It fills the reserved
    // gap, so the file should not grow.
    if (!m_File.Seek(0, kSeekFromStart))
    {
        VELTO_LOG_ERROR("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (!WriteArchiveHeader(m_File, m_Header))
    {
        VELTO_LOG_ERROR("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Catches lost or extra bytes: a 50-byte header, 150 bytes of records and 1000 bytes of stored
    // data must give exactly 1200.
    const uint64_t expected = m_TotalCompressed + headerSize + recordSize;
    const uint64_t actual = m_File.Size();
    if (actual != expected)
    {
        VELTO_LOG_ERROR("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                        static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual));
        return false;
    }
    if (!m_File.Close())
    {
        VELTO_LOG_ERROR("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    m_DataOffset = headerSize + recordSize;
    if (crc != nullptr)
        *crc = m_Crc;
    return true;
}
