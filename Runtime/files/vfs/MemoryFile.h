#pragma once
// MemoryFile: the IFile of an open memory file. Its bytes live in a
// reference-counted MemoryFileData that the file holds one reference on.
#include <cstdint>

#include "Runtime/files/vfs/IFile.h"

class MemoryFileData;

class MemoryFile : public IFile
{
public:
    // Takes a reference on data; with null data the file makes its own
    // multi-block data (label, 8192-byte blocks). Mode: FileOpenMode.
    MemoryFile(MemoryLabel label, MemoryFileData* data, int32_t mode);
    ~MemoryFile() override;

    bool IsOpen() override;
    // Drops the data reference.
    bool Close() override;
    // Only in modes 0 and 2. At or past the end: true with 0 bytes, position
    // unchanged.
    bool ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    bool Read(uint64_t length, void* buffer, uint64_t* read) override;
    // Not in mode 0.
    bool WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written) override;
    bool Write(uint64_t length, const void* data, uint64_t* written) override;
    // Origin 3 counts the offset back from the end; false past the size.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t Position() override;
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool CanSeek() override;

    MemoryFileData* GetData() const { return m_Data; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryFileData* m_Data;
    int32_t m_Mode;
    MemoryLabel m_Label;
    uint64_t m_Position;
};

// An entry over a buffer that exists only in memory: the buffer is wrapped in a
// SingleBlockMemoryFileData (no copy; freed with the data when takeOwnership),
// a MemoryFile is opened on it with the mode and handed to an adapter entry that
// owns the file (MakeFileEntryForFile).
FileEntry MakeMemoryFileEntry(MemoryLabel label, int32_t mode, void* buffer, uint64_t length, bool takeOwnership);
