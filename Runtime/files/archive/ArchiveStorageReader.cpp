#include "Runtime/files/archive/ArchiveStorageReader.h"

#include <cfloat>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/archive/ArchiveBlockCacheEntry.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/archive/LegacyDirectoryScanner.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/files/vfs/MemoryFileData.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Blocks-info records up to this size are decoded in stack buffers.
constexpr uint32_t kStackRecordLimit = 1999;
constexpr uint32_t kDefaultReadChunk = 65536;

// Parses a record held in memory through a memory file entry, so the same
// parsers serve files and decoded buffers.
int ParseBlocksInfoRecord(const uint8_t* record, uint32_t size, ArchiveHeader& header, uint8_t* hash,
                          ArchiveBlockArray& blocks, ArchiveNodeArray& nodes, bool& directoryKnown)
{
    FileEntry entry = MakeMemoryFileEntry(kMemTempAlloc, kFileModeRead, const_cast<uint8_t*>(record), size, false);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileModeRead, 0))
        return kArchiveReadFailure;
    int result = ReadBlocksInfo(accessor, hash, blocks);
    if (result == kArchiveReadOk && (header.flags & kArchiveDirectoryInBlocksInfo) != 0)
        result = ReadDirectory(accessor, header, nodes);
    directoryKnown = result == kArchiveReadOk;
    accessor.Close();
    return result;
}
} // namespace

ArchiveStorageReader::ArchiveStorageReader()
    : m_Blocks(kMemFile)
    , m_Nodes(kMemFile)
    , m_UncompressedOffsets(kMemFile)
    , m_CompressedOffsets(kMemFile)
    , m_MaxReadChunk(0)
    , m_DirectoryAccumulator(nullptr)
    , m_DirectoryKnown(false)
    , m_DirectoryFailed(false)
    , m_DataStart(0)
    , m_OpenCount(0)
    , m_KnownFileSize(0)
    , m_MountPrefix(kMemString)
    , m_ArchiveDirectory(kMemString)
    , m_WebSizeFieldSkip(false)
    , m_StreamGrows(false)
    , m_Cache(kMemFile)
    , m_UseStamp(0)
    , m_DecodeHook(nullptr)
    , m_DecodeHookData(nullptr)
    , m_MissHook(nullptr)
    , m_MissHookData(nullptr)
    , m_BlockDecodeCount(0)
{
    std::memset(m_Hash, 0, sizeof(m_Hash));
    for (std::atomic<IDecompressor*>& decoder : m_Decoders)
        decoder.store(nullptr);
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    DestroyAccumulator();
    DestroyCache();
    for (std::atomic<IDecompressor*>& decoder : m_Decoders)
        DestroyDecompressor(decoder.exchange(nullptr), kMemFile);
    m_File.Close();
}

int ArchiveStorageReader::Open(const char* path, uint64_t startOffset)
{
    FileEntry entry(path);
    return OpenEntry(entry, startOffset);
}

int ArchiveStorageReader::OpenEntry(const FileEntry& entry, uint64_t startOffset)
{
    m_FileEntry = entry;
    if (!AcquireFile())
        return kArchiveFormatError;
    int result = ParseArchive(startOffset);
    if (result == kArchiveReadOk)
        result = ValidateLayout();
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveFormatError)
            VELTO_LOG_ERROR("Unable to read header from archive file: %s", m_FileEntry.GetPath());
        ReleaseFile();
        return result;
    }
    ComputeMaxReadChunk();
    return kArchiveReadOk;
}

int ArchiveStorageReader::ParseArchive(uint64_t startOffset)
{
    if (startOffset > static_cast<uint64_t>(INT64_MAX) ||
        !m_File.Seek(static_cast<int64_t>(startOffset), kSeekFromStart))
        return kArchiveFormatError;
    if (ReadArchiveSignature(m_File, m_Header) != kArchiveReadOk)
        return kArchiveFormatError;

    int result;
    if (m_Header.signature == kArchiveSignatureArchive || m_Header.signature == kArchiveSignatureRaw)
    {
        result = ReadLegacyArchiveHeader(m_File, m_Header, m_Blocks, m_Nodes, startOffset);
        m_DirectoryKnown.store(result == kArchiveReadOk, std::memory_order_release);
    }
    else if (m_Header.signature == kArchiveSignatureWeb)
    {
        // The directory lies at the start of the compressed stream.
        result = ReadLegacyWebHeader(m_File, m_Header, m_Blocks);
        m_DirectoryKnown.store(false, std::memory_order_release);
    }
    else
    {
        result = ReadArchiveHeader(m_File, m_Header);
        if (result == kArchiveReadOk)
            result = ParseBlocksInfo(startOffset);
    }
    if (result != kArchiveReadOk)
        return result;

    const uint64_t dataStart = DataStart(m_Header);
    if (dataStart > static_cast<uint64_t>(INT64_MAX) - startOffset)
        return kArchiveFormatError;
    m_DataStart = startOffset + dataStart;
    if (!m_File.Seek(static_cast<int64_t>(m_DataStart), kSeekFromStart))
        return kArchiveReadFailure;
    // The web format stores an 8-byte size field after the 5 property bytes;
    // reads present the block without it.
    if (m_Header.signature == kArchiveSignatureWeb && !m_Blocks.empty() && m_Blocks[0].compressedSize >= 9)
    {
        m_WebSizeFieldSkip = true;
        m_Blocks[0].compressedSize -= 8;
    }
    return kArchiveReadOk;
}

int ArchiveStorageReader::ParseBlocksInfo(uint64_t startOffset)
{
    const int64_t position = BlocksInfoPosition(m_Header);
    if (position < 0 || static_cast<uint64_t>(position) > static_cast<uint64_t>(INT64_MAX) - startOffset)
        return kArchiveReadFailure;
    const uint64_t recordStart = startOffset + static_cast<uint64_t>(position);
    if (!m_File.Seek(static_cast<int64_t>(recordStart), kSeekFromStart))
        return kArchiveReadFailure;

    const uint32_t storedSize = m_Header.compressedBlocksInfoSize;
    const uint32_t recordSize = m_Header.uncompressedBlocksInfoSize;
    const int type = static_cast<int>(m_Header.flags & kArchiveBlocksInfoCompressionMask);
    // The record sizes come from the file: the stored bytes must be there and the
    // decoded record must stay within a sane bound before anything is allocated.
    if (recordSize > kMaxBlocksInfoSize)
        return kArchiveFormatError;
    const uint64_t fileSize = m_File.Size();
    if (recordStart > fileSize || storedSize > fileSize - recordStart)
        return kArchiveReadFailure;

    IDecompressor* decoder = nullptr;
    if (type != kCompressionNone)
    {
        decoder = GetDecoder(type);
        if (decoder == nullptr)
            return kArchiveFormatError;
    }

    uint8_t stackStored[kStackRecordLimit];
    uint8_t stackRecord[kStackRecordLimit];
    dynamic_array<uint8_t> heapStored(kMemTempAlloc);
    dynamic_array<uint8_t> heapRecord(kMemTempAlloc);
    uint8_t* stored = stackStored;
    if (storedSize > kStackRecordLimit)
    {
        heapStored.Resize(storedSize);
        if (heapStored.size() != storedSize)
            return kArchiveReadFailure;
        stored = heapStored.data();
    }
    uint64_t read = 0;
    if (!m_File.Read(storedSize, stored, &read) || read != storedSize)
        return kArchiveReadFailure;

    const uint8_t* record = stored;
    uint32_t size = storedSize;
    if (decoder != nullptr)
    {
        uint8_t* decoded = stackRecord;
        if (recordSize > kStackRecordLimit)
        {
            heapRecord.Resize(recordSize);
            if (heapRecord.size() != recordSize)
                return kArchiveReadFailure;
            decoded = heapRecord.data();
        }
        uint64_t sourceSize = storedSize;
        uint64_t produced = recordSize;
        if (!decoder->Decompress(stored, sourceSize, decoded, produced) || produced != recordSize)
            return kArchiveReadFailure;
        record = decoded;
        size = recordSize;
    }

    bool directoryKnown = false;
    const int result = ParseBlocksInfoRecord(record, size, m_Header, m_Hash, m_Blocks, m_Nodes, directoryKnown);
    m_DirectoryKnown.store(directoryKnown, std::memory_order_release);
    return result;
}

// Checks what the parsers could not: sizes that the reader allocates by, and
// nodes that must lie inside the uncompressed stream.
int ArchiveStorageReader::ValidateLayout()
{
    for (const ArchiveBlockInfo& block : m_Blocks)
    {
        const int type = block.GetCompressionType();
        const bool decodedWhole = type != kCompressionNone && !block.IsStreamed();
        if (decodedWhole && (block.uncompressedSize > kMaxBlockSize || block.compressedSize > kMaxBlockSize))
            return kArchiveFormatError;
        // A compressed block cannot decode to more than its codec allows for its
        // stored bytes; a larger claim would only make reads reserve memory (a
        // buffer or a dictionary) that no data can fill.
        IDecompressor* decoder = type != kCompressionNone ? GetDecoder(type) : nullptr;
        if (decoder != nullptr && block.compressedSize != block.uncompressedSize &&
            block.uncompressedSize > decoder->GetMaxDecodedSize(block.compressedSize))
            return kArchiveFormatError;
    }
    BuildOffsets();
    if (IsDirectoryKnown())
    {
        const uint64_t total = GetTotalUncompressedSize();
        for (const ArchiveNode& node : m_Nodes)
        {
            if (node.offset > total || node.size > total - node.offset)
                return kArchiveFormatError;
        }
    }
    return kArchiveReadOk;
}

void ArchiveStorageReader::BuildOffsets()
{
    m_UncompressedOffsets.Resize(m_Blocks.size() + 1);
    m_CompressedOffsets.Resize(m_Blocks.size() + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + m_Blocks[i].uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + m_Blocks[i].compressedSize;
    }
}

void ArchiveStorageReader::ComputeMaxReadChunk()
{
    if (m_Blocks.empty())
    {
        m_MaxReadChunk = 0;
        return;
    }
    uint32_t chunk = kDefaultReadChunk;
    float ratio = FLT_MAX;
    for (const ArchiveBlockInfo& block : m_Blocks)
    {
        if (!block.IsStreamed() && block.compressedSize > chunk)
            chunk = block.compressedSize;
        // Empty blocks have no ratio; counting them would divide by zero.
        if (block.uncompressedSize != 0 && block.compressedSize != 0)
        {
            const float blockRatio =
                static_cast<float>(block.compressedSize) / static_cast<float>(block.uncompressedSize);
            if (blockRatio < ratio)
                ratio = blockRatio;
        }
    }
    const float estimate = ratio == FLT_MAX ? static_cast<float>(chunk) : static_cast<float>(chunk) / ratio;
    m_MaxReadChunk = estimate >= static_cast<float>(kMaxBlockSize) ? kMaxBlockSize : static_cast<uint32_t>(estimate);
}

uint64_t ArchiveStorageReader::GetTotalUncompressedSize() const
{
    return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back();
}

bool ArchiveStorageReader::HasStreamedCompressedBlock() const
{
    for (const ArchiveBlockInfo& block : m_Blocks)
    {
        if (block.IsStreamed() && block.GetCompressionType() != kCompressionNone)
            return true;
    }
    return false;
}

bool ArchiveStorageReader::AcquireFile()
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    if (m_OpenCount == 0 && !m_File.Open(m_FileEntry, kFileModeRead, 0))
    {
        // The count stays where it was: a raised count over a closed file would
        // make every later acquisition skip the open and read nothing.
        VELTO_LOG_ERROR("Unable to open archive file: %s", m_FileEntry.GetPath());
        return false;
    }
    if (m_OpenCount == 0)
        m_KnownFileSize = 0; // another file may stand at the path now
    ++m_OpenCount;
    return true;
}

void ArchiveStorageReader::ReleaseFile()
{
    std::lock_guard<std::mutex> lock(m_FileLock);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount > 0)
        return;
    m_File.Close();
    // Under the file lock, so that a new acquisition cannot start reading into a
    // cache that is being destroyed.
    DestroyCache();
}

IDecompressor* ArchiveStorageReader::GetDecoder(int type)
{
    if (type < 0 || type >= static_cast<int>(kDecoderSlots))
        return nullptr;
    IDecompressor* decoder = m_Decoders[type].load(std::memory_order_acquire);
    if (decoder != nullptr || type == kCompressionNone)
        return decoder;
    // Created on first need without a lock: a thread that loses the race
    // destroys its own copy.
    IDecompressor* created = CreateDecompressor(type, kMemFile);
    if (created == nullptr)
        return nullptr;
    IDecompressor* expected = nullptr;
    if (!m_Decoders[type].compare_exchange_strong(expected, created, std::memory_order_acq_rel))
    {
        DestroyDecompressor(created, kMemFile);
        return expected;
    }
    return created;
}

void ArchiveStorageReader::SetBlockDecodeHook(BlockDecodeHook hook, void* userData)
{
    m_DecodeHook = hook;
    m_DecodeHookData = userData;
}

void ArchiveStorageReader::SetCacheMissHook(BlockDecodeHook hook, void* userData)
{
    m_MissHook = hook;
    m_MissHookData = userData;
}

// The "VeltoWeb" directory sits at the start of the compressed stream: the bytes
// that reads bring are collected until it parses.
void ArchiveStorageReader::FeedDirectory(uint64_t offset, const uint8_t* bytes, uint64_t size)
{
    std::lock_guard<std::mutex> lock(m_DirectoryLock);
    if (IsDirectoryKnown() || m_DirectoryFailed)
        return;
    // A directory is parsed only once the scanner has seen all of its bytes:
    // parsing the collected bytes again after every read would cost the square
    // of the directory's size when it arrives in small reads.
    LegacyDirectoryScanner firstScan;
    if (offset == 0 && m_DirectoryAccumulator == nullptr &&
        firstScan.Feed(bytes, static_cast<size_t>(size)) != LegacyDirectoryScanner::kNeedsBytes)
    {
        SingleBlockMemoryFileData* data = VELTO_NEW(SingleBlockMemoryFileData, kMemTempAlloc, kMemTempAlloc,
                                                    const_cast<uint8_t*>(bytes), size, false);
        MemoryFile* file = VELTO_NEW(MemoryFile, kMemTempAlloc, kMemTempAlloc, data, kFileModeRead);
        data->Release();
        const bool parsed = ParseDirectoryFrom(file);
        VELTO_DELETE(file, kMemTempAlloc);
        if (parsed || m_DirectoryFailed)
            return;
    }
    if (m_DirectoryAccumulator == nullptr)
    {
        MultiBlocksMemoryFileData* data =
            VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
        m_DirectoryAccumulator = VELTO_NEW(MemoryFile, kMemFile, kMemFile, data, kFileModeReadWrite);
        data->Release();
    }
    // Only bytes that continue the collected prefix are added: bytes after a gap
    // would leave zeros in the directory's place and parse as a wrong directory.
    const uint64_t collected = m_DirectoryAccumulator->Size();
    if (offset > collected || offset + size <= collected)
        return;
    const uint64_t skip = collected - offset;
    uint64_t written = 0;
    m_DirectoryAccumulator->WriteAt(collected, size - skip, bytes + skip, &written);
    if (m_DirectoryScanner.Feed(bytes + skip, static_cast<size_t>(written)) == LegacyDirectoryScanner::kNeedsBytes)
    {
        // A directory that has not ended within the largest record this reader
        // accepts never will; stop collecting the stream.
        if (m_DirectoryAccumulator->Size() > kMaxBlocksInfoSize)
        {
            m_DirectoryFailed = true;
            DestroyAccumulator();
        }
        return;
    }
    // Every byte of the directory is here: it parses now or never.
    if (!ParseDirectoryFrom(m_DirectoryAccumulator))
        m_DirectoryFailed = true;
    DestroyAccumulator();
}

bool ArchiveStorageReader::ParseDirectoryFrom(MemoryFile* file)
{
    FileEntry entry = MakeFileEntryForFile(kMemTempAlloc, file, false);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileModeRead, 0) || !accessor.Seek(0, kSeekFromStart))
        return false;
    ArchiveNodeArray nodes(kMemFile);
    const int result = ReadDirectory(accessor, m_Header, nodes);
    accessor.Close();
    if (result == kArchiveFormatError)
    {
        m_DirectoryFailed = true;
        return false;
    }
    if (result != kArchiveReadOk)
        return false; // more bytes are needed
    const uint64_t total = GetTotalUncompressedSize();
    for (const ArchiveNode& node : nodes)
    {
        if (node.offset > total || node.size > total - node.offset)
        {
            m_DirectoryFailed = true;
            return false;
        }
    }
    m_Nodes = std::move(nodes);
    m_DirectoryKnown.store(true, std::memory_order_release);
    return true;
}

void ArchiveStorageReader::DestroyAccumulator()
{
    VELTO_DELETE(m_DirectoryAccumulator, kMemFile);
    m_DirectoryAccumulator = nullptr;
}
