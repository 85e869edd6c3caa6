#pragma once
// The received stream of an ArchiveStorageConverter as the feeding thread sees
// it when no worker runs. The ring makes bytes readable only in whole blocks
// (or at the end of the stream), so the bytes of the block being filled are
// also kept here: steps then work on every byte received so far instead of
// waiting for a block to fill. At most one ring block's worth of bytes is held
// twice. Single-threaded, like the steps; read-only for its readers.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/files/vfs/IFile.h"
#include "Runtime/files/vfs/MemoryFile.h"

class RingBufferMemoryFileData;

class ArchiveReceivedStream : public IFile
{
public:
    explicit ArchiveReceivedStream(RingBufferMemoryFileData* ring);

    // Records bytes just written into the ring. False when the copy of the
    // unfinished block cannot grow: the stream then no longer holds every byte
    // received and must not be read on.
    bool Append(const uint8_t* bytes, uint64_t size);

    bool IsOpen() override { return true; }
    bool Close() override { return true; }
    bool ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    bool Read(uint64_t length, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written) override;
    bool Write(uint64_t length, const void* data, uint64_t* written) override;
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override { return m_Received; }
    bool CanSeek() override { return true; }

private:
    MemoryFile m_RingFile;
    RingBufferMemoryFileData* m_Ring;
    dynamic_array<uint8_t> m_Tail; // the received bytes the ring does not show yet
    uint64_t m_Received;
    uint64_t m_Position;
};
