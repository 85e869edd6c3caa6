/*
 * Gives one open memory file a position and an access mode on top of bytes held in a shared
 * MemoryFileData. Read and Write go through ReadAt and WriteAt at the current position, and those
 * two move it to the end of the bytes transferred. The data reference held since construction is
 * dropped by Close, after which m_Data is null and the read, write, seek and length calls return
 * false.
 */
#include "Runtime/files/vfs/MemoryFile.h"

#include "Runtime/files/vfs/MemoryFileData.h"
#include "Runtime/memory/MemoryManager.h"

MemoryFile::MemoryFile(MemoryLabel label, MemoryFileData* data, int32_t mode)
    : m_Data(data)
    , m_Mode(mode)
    , m_Label(label)
    , m_Position(0)
{
    // Data created here already comes with the one reference that Close drops, so only passed-in
    // data needs AddRef.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = VELTO_NEW(MultiBlocksMemoryFileData, label, label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::IsOpen()
{
    return m_Data != nullptr;
}

bool MemoryFile::Close()
{
    if (m_Data != nullptr)
    {
        // Clearing the pointer lets the destructor call Close again without a second Release.
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFile::ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    if (m_Data == nullptr || (m_Mode != kFileModeRead && m_Mode != kFileModeReadWrite))
        return false;
    // The count is cleared first so that the early returns below report 0 bytes.
    if (read != nullptr)
        *read = 0;
    if (offset >= m_Data->Size())
        return true;
    if (length == 0)
    {
        // Nothing to copy: the buffer may be null (an empty block's buffer).
        m_Position = offset;
        return true;
    }
    const uint64_t count = m_Data->Read(offset, length, buffer);
    m_Position = offset + count;
    if (read != nullptr)
        *read = count;
    return true;
}

bool MemoryFile::Read(uint64_t length, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, length, buffer, read);
}

bool MemoryFile::WriteAt(uint64_t offset, uint64_t length, const void* data, uint64_t* written)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    const uint64_t count = m_Data->Write(offset, length, data);
    m_Position = offset + count;
    if (written != nullptr)
        *written = count;
    return true;
}

bool MemoryFile::Write(uint64_t length, const void* data, uint64_t* written)
{
    return WriteAt(m_Position, length, data, written);
}

bool MemoryFile::Seek(int64_t offset, int32_t origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->Size();
    uint64_t target;
    // With size 100, an offset of 10 from the end gives 90; a negative offset from the end gives a
    // target past the size and is refused.
    if (origin == kSeekFromEnd)
        target = size - static_cast<uint64_t>(offset);
    else if (origin == kSeekFromCurrent)
        target = m_Position + static_cast<uint64_t>(offset);
    else
        target = static_cast<uint64_t>(offset);
    // A target before the start wraps to a huge value and is refused with the
    // targets past the end.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

uint64_t MemoryFile::Position()
{
    return m_Position;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileModeRead)
        return false;
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::Size()
{
    return m_Data != nullptr ? m_Data->Size() : 0;
}

bool MemoryFile::CanSeek()
{
    return true;
}

FileEntry MakeMemoryFileEntry(MemoryLabel label, int32_t mode, void* buffer, uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = VELTO_NEW(SingleBlockMemoryFileData, label, label, buffer, length, takeOwnership);
    if (data == nullptr)
        return FileEntry();
    MemoryFile* file = VELTO_NEW(MemoryFile, label, label, data, mode);
    data->Release(); // the file holds the only reference now
    // If the file could not be made, the Release above has already dropped the last reference and
    // freed the data.
    if (file == nullptr)
        return FileEntry();
    return MakeFileEntryForFile(label, file, true);
}
