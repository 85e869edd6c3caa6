#pragma once
// The handle through which engine code opens, reads and writes one file at a
// time. It keeps its own copy of the entry and forwards every operation to that
// entry's accessor handler; without one every operation answers false or 0.
// Used by one thread at a time.
#include <cstdint>

#include "Runtime/files/vfs/FileEntry.h"

class FileAccessor
{
public:
    FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;
    // Closes the file when it was opened and an accessor handler is left.
    virtual ~FileAccessor();

    // The accessor's entry becomes a copy of the given one (file handle cleared)
    // and the accessor counts as open even when the handler's Open then fails,
    // so the destructor closes it again.
    bool Open(const FileEntry& entry, int32_t mode, uint32_t flags);
    bool OpenPath(const char* path, int32_t mode, uint32_t flags);

    bool Read(uint64_t length, void* buffer, uint64_t* read);
    bool Write(uint64_t length, const void* data, uint64_t* written);
    bool ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read);
    bool WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written);
    bool Seek(int64_t offset, int32_t origin);
    uint64_t Position();
    bool SetLength(uint64_t length);
    uint64_t Size();
    // True when never opened; else the accessor handler's Close (false without
    // one). The open flag stays set: a second Close is answered harmlessly.
    bool Close();

    FileEntry& GetEntry() { return m_Entry; }
    const FileEntry& GetEntry() const { return m_Entry; }
    bool IsOpen() const { return m_IsOpen; }

private:
    friend class FileEntry; // LockInto hands a locked entry over

    FileEntry m_Entry;
    bool m_IsOpen;
};

// Copies the rest of an open reader into an open writer in 64 KB pieces under
// TempAlloc, then closes the writer. False when a read or write fails or the
// reader ends before the size it reported (a file shrinking under the copy).
bool CopyFileContents(FileAccessor& reader, FileAccessor& writer);
