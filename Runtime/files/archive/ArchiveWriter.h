#pragma once
// ArchiveWriter: writes a "VeltoFS" archive. The caller opens it on a path, adds
// the uncompressed stream in one or more blocks, declares the nodes (named byte
// ranges of that stream) and finishes it. Data is compressed as it arrives,
// chunk by chunk; header, blocks info and directory are written at the end.
//
// Modes: temporary-file mode writes the data to path + ".tmp" and builds the
// final file (header, blocks info, data) at the end while computing a CRC-32 of
// the uncompressed data; direct mode writes the final file in one pass with the
// blocks info after the data (header flag 0x80).
//
// Every failure is logged once as an error and answered with false; nothing is
// retried or rolled back, and a partial file stays on disk. One thread at a
// time; no locks.
#include <cstdint>
#include <map>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/files/archive/ArchiveFormat.h"
#include "Runtime/files/vfs/FileAccessor.h"

class ICompressor;

class ArchiveWriter
{
public:
    static constexpr uint32_t kDefaultLevel = 5;
    static constexpr uint64_t kStreamOutputSize = 131072;
    static constexpr uint64_t kCopyPieceSize = 32768;

    ArchiveWriter();
    // Releases the compressor; closes a file still open without completing it.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    bool Begin(const char* path, bool useTemporaryFile);
    // Closes an open block first. chunkSize is the uncompressed size of each
    // non-streamed block. A streamed block needs a stream compressor, so with
    // this system's codecs only an uncompressed block can be streamed.
    bool BeginBlock(bool streamed, int compression, uint32_t level, uint32_t chunkSize);
    bool AddData(const void* bytes, uint64_t size);
    // Any time before Finish. Refused for a path already added (the path then
    // stays taken) and for a range overlapping an existing node.
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // Closes the last block and completes the file; crc is the CRC-32 of the
    // uncompressed data in temporary-file mode, 0 in direct mode.
    bool Finish(uint32_t* crc);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockArray& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeArray& GetNodes() const { return m_Nodes; }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint64_t GetTotalUncompressed() const { return m_TotalUncompressed; }

private:
    bool UsesTemporaryFile() const { return (m_Header.flags & kArchiveBlocksInfoAtEnd) == 0; }
    bool ReserveHeader();
    bool EndBlock();
    bool WriteChunk();
    bool WriteStreamed(bool final);
    bool WriteAll(const void* data, uint64_t size);
    bool WriteRecords(uint64_t& recordSize);
    bool CopyTemporaryData();
    void DropCompressor();
    void LogMissingBlock();

    const uint8_t* PendingData() const;
    uint64_t PendingSize() const;
    void ClearPending();

    using NodeNameMap = std::map<core::string, uint32_t, std::less<core::string>,
                                 StlAllocator<std::pair<const core::string, uint32_t>, kMemFile>>;

    core::string m_Path;
    FileAccessor m_File;
    NodeNameMap m_NodeNames;
    ArchiveHeader m_Header;
    uint8_t m_Hash[kArchiveHashSize];
    ArchiveBlockArray m_Blocks;
    ArchiveNodeArray m_Nodes;
    uint64_t m_TotalUncompressed;
    uint64_t m_TotalCompressed;
    uint64_t m_DataOffset;
    uint32_t m_Crc;
    uint32_t m_Level;
    uint64_t m_ChunkSize;
    ICompressor* m_Compressor;
    void* m_StreamContext;
    // Uncompressed bytes not yet written: either borrowed from the caller (whole
    // chunks and streamed data, never copied) or collected in m_PendingBuffer.
    const uint8_t* m_PendingBorrowed;
    uint64_t m_PendingBorrowedSize;
    dynamic_array<uint8_t> m_PendingBuffer;
    dynamic_array<uint8_t> m_Output;
    ArchiveBlockInfo m_Current;
    bool m_BlockOpen;
};
