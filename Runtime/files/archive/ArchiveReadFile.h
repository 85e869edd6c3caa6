#pragma once
// ArchiveReadFile: the IFile of one open archive node. It reads the node's byte
// range of the archive's uncompressed stream through the archive's reader, on
// which it holds one reference and one file acquisition while open. Read-only;
// used by one thread at a time, like every open file.
#include <cstdint>

#include "Runtime/files/vfs/IFile.h"

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveReadFile : public IFile
{
public:
    // Takes over one reference and one acquisition of the reader, both given up
    // by Close.
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node);
    ~ArchiveReadFile() override;

    bool IsOpen() override;
    bool Close() override;
    // Past the node's end: false with 0 bytes; a read is clipped to the node.
    bool ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    bool Read(uint64_t length, void* buffer, uint64_t* read) override;
    bool WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written) override;
    bool Write(uint64_t length, const void* data, uint64_t* written) override;
    // Origin 3 counts back from the end; a target at or past the size is refused.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool CanSeek() override;

private:
    ArchiveStorageReader* m_Reader;
    uint64_t m_NodeOffset;
    uint64_t m_NodeSize;
    uint64_t m_Position;
};
