#pragma once
// The engine's handle of one open file: a FileEntry and a FileAccessor (both
// under the Resource label) and the current position. Used by one thread at a
// time.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

class FileEntry;
class FileAccessor;

enum FileHandleFlags : uint32_t
{
    // Retry a failed open: up to 5 attempts, 0.2 s apart.
    kFileRetryOpen = 2,
};

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // The path is made absolute. Mode: FileOpenMode.
    bool Open(const core::string& path, int32_t mode, uint32_t flags);
    bool OpenEntry(const FileEntry& entry, int32_t mode, uint32_t flags);
    // Logs "Closing file <path>" when the handler's close fails, and answers
    // false then; the handle is closed either way.
    bool Close();

    // Bytes read; the position advances by them.
    uint64_t Read(void* buffer, uint64_t length);
    // Bytes read; the position becomes offset + bytes read.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t length);
    // True when every byte was written.
    bool Write(const void* buffer, uint64_t length);
    // Lock types: FileLockType (2 exclusive, 8 release and close).
    bool Lock(int32_t lockType);
    uint64_t GetSize();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    const core::string& GetPath() const { return m_Path; }

private:
    void Release();

    FileEntry* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    core::string m_Path;
    int32_t m_State;
};
