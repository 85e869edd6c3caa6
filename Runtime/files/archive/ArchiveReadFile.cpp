/*
 * Turns reads on one node into reads on the archive's uncompressed stream: the offset is checked
 * against the node's size, the length clipped, and the node's offset added. Read is ReadAt at the
 * cursor, and ReadAt moves that cursor too, so a positioned read changes where the next Read
 * starts. After Close, reads fail.
 */
#include "Runtime/files/archive/ArchiveReadFile.h"

#include "Runtime/files/archive/ArchiveStorageReader.h"

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node)
    : m_Reader(reader)
    , m_NodeOffset(node.offset)
    , m_NodeSize(node.size)
    , m_Position(0)
{
}

ArchiveReadFile::~ArchiveReadFile()
{
    Close();
}

bool ArchiveReadFile::IsOpen()
{
    return m_Reader != nullptr;
}

bool ArchiveReadFile::Close()
{
    // The destructor calls Close again after an explicit one; the null check keeps the reader from
    // being given back twice.
    if (m_Reader != nullptr)
    {
        m_Reader->ReleaseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    if (read != nullptr)
        *read = 0;
    if (m_Reader == nullptr || offset > m_NodeSize)
        return false;
    // Comparing with the remainder avoids an overflow of offset + length. In a node of 100 bytes,
    // 50 bytes at 90 become 10.
    const uint64_t size = length < m_NodeSize - offset ? length : m_NodeSize - offset;
    uint64_t got = 0;
    // A read of nothing at the node's end succeeds; the reader would refuse the
    // position when the node ends with the stream.
    const bool ok = size == 0 || m_Reader->ReadAt(m_NodeOffset + offset, size, buffer, &got);
    // A failed read leaves the cursor at offset, whatever got says.
    m_Position = offset + (ok ? got : 0);
    if (read != nullptr)
        *read = got;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t length, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, length, buffer, read);
}

bool ArchiveReadFile::WriteAt(uint64_t, uint64_t, const void*, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return false;
}

bool ArchiveReadFile::Write(uint64_t, const void*, uint64_t* written)
{
    if (written != nullptr)
        *written = 0;
    return false;
}

bool ArchiveReadFile::Seek(int64_t offset, int32_t origin)
{
    int64_t target;
    if (origin == kSeekFromEnd)
        target = static_cast<int64_t>(m_NodeSize) - offset;
    else if (origin == kSeekFromCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    else
        target = offset;
    // With size 100, 10 from the end gives 90; an empty node refuses every target.
    if (target < 0 || static_cast<uint64_t>(target) >= m_NodeSize)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

uint64_t ArchiveReadFile::Position()
{
    return m_Position;
}

bool ArchiveReadFile::SetLength(uint64_t)
{
    return false;
}

uint64_t ArchiveReadFile::Size()
{
    return m_NodeSize;
}

bool ArchiveReadFile::CanSeek()
{
    return true;
}
