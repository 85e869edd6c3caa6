#pragma once
// An open file object kept in entry.m_File by the handlers whose files exist only
// as objects (memory and archive files), and IFileAdapter, the accessor handler
// of an entry made over one IFile (MakeFileEntryForFile).
#include <atomic>
#include <cstdint>

#include "Runtime/files/vfs/FileSystemHandler.h"

class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;
    virtual ~IFile();

    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read) = 0;
    virtual bool Read(uint64_t length, void* buffer, uint64_t* read) = 0;
    virtual bool WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written) = 0;
    virtual bool Write(uint64_t length, const void* data, uint64_t* written) = 0;
    // Origins: FileSeekOrigin.
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool CanSeek() = 0;
};

// Serves exactly one IFile. Open puts the file into the entry; Close closes it
// (destroying and freeing it under the label when the adapter owns it) and
// detaches the closing entry.
//
// Lifetime: every FileEntry that names the adapter as its accessor holds a
// reference (MakeFileEntryForFile's entry, and each copy made from it, such as
// the one a FileAccessor opens). Close ends the file at once, but the adapter
// itself is freed only when the last such entry lets go, so operations through
// any remaining copy answer false or 0 instead of touching freed memory. An
// owned file that was never closed is closed and freed with the last entry.
class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(IFile* file, MemoryLabel label, bool ownsFile);
    ~IFileAdapter() override;

    bool Open(FileEntry& entry, int32_t mode, uint32_t flags) override;
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override;
    bool Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read) override;
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written) override;
    bool Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, int32_t origin) override;
    uint64_t Position(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t Size(FileEntry& entry) override;

    void RetainEntryReference() override;
    void ReleaseEntryReference() override;

    IFile* GetFile() const { return m_File; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    // Closes and frees an owned file; leaves m_File null. Answers the file's Close.
    bool CloseFile();

    IFile* m_File;
    MemoryLabel m_Label;
    bool m_OwnsFile;
    std::atomic<int32_t> m_EntryReferences;
};
