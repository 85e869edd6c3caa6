#include "Runtime/files/vfs/FileAccessor.h"

#include "Runtime/memory/MemoryManager.h"

#include "Runtime/files/vfs/FileSystemHandler.h"

FileAccessor::FileAccessor()
    : m_IsOpen(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.m_Accessor != nullptr)
        m_Entry.m_Accessor->Close(m_Entry);
}

bool FileAccessor::Open(const FileEntry& entry, int32_t mode, uint32_t flags)
{
    m_Entry = entry;
    m_Entry.m_File = nullptr;
    m_IsOpen = true;
    if (m_Entry.m_Accessor == nullptr)
        return false;
    return m_Entry.m_Accessor->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, int32_t mode, uint32_t flags)
{
    FileEntry entry(path);
    return Open(entry, mode, flags);
}

bool FileAccessor::Read(uint64_t length, void* buffer, uint64_t* read)
{
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->Read(m_Entry, length, buffer, read);
}

bool FileAccessor::Write(uint64_t length, const void* data, uint64_t* written)
{
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->Write(m_Entry, length, data, written);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->ReadAt(m_Entry, offset, length, buffer, read);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written)
{
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->WriteAt(m_Entry, offset, length, data, written);
}

bool FileAccessor::Seek(int64_t offset, int32_t origin)
{
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    return m_Entry.m_Accessor != nullptr ? m_Entry.m_Accessor->Position(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->SetLength(m_Entry, length);
}

uint64_t FileAccessor::Size()
{
    return m_Entry.m_Accessor != nullptr ? m_Entry.m_Accessor->Size(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    return m_Entry.m_Accessor != nullptr && m_Entry.m_Accessor->Close(m_Entry);
}

bool CopyFileContents(FileAccessor& reader, FileAccessor& writer)
{
    constexpr uint64_t kCopyBufferSize = 65536;
    const uint64_t size = reader.Size();
    if (size == 0)
        return writer.Close();
    const uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
    void* buffer = VELTO_MALLOC(kMemTempAlloc, bufferSize);
    if (buffer == nullptr)
        return false;
    bool ok = true;
    uint64_t copied = 0;
    while (ok && copied < size)
    {
        uint64_t read = 0;
        uint64_t written = 0;
        ok = reader.Read(bufferSize, buffer, &read) && read != 0 && writer.Write(read, buffer, &written) &&
             written == read;
        copied += written;
    }
    VELTO_FREE(kMemTempAlloc, buffer);
    const bool closed = writer.Close();
    return ok && closed;
}
