/*
 * Joins two sources into one readable stream: the bytes the ring shows and, behind them, a tail
 * with the newest received bytes. The tail ends exactly at m_Received, so it starts at m_Received
 * minus its size, and ReadAt changes source there. Append must follow the ring write of the same
 * bytes, because it compares the new total with the ring's size to decide how much to keep.
 */
#include "Runtime/files/archive/ArchiveReceivedStream.h"

#include <cstring>

#include "Runtime/files/vfs/RingBufferMemoryFileData.h"

ArchiveReceivedStream::ArchiveReceivedStream(RingBufferMemoryFileData* ring)
    : m_RingFile(kMemFile, ring, kFileModeRead)
    , m_Ring(ring)
    , m_Tail(kMemFile)
    , m_Received(0)
    , m_Position(0)
{
}

bool ArchiveReceivedStream::Append(const uint8_t* bytes, uint64_t size)
{
    const uint64_t received = m_Received + size;
    const uint64_t visible = m_Ring->Size();
    // With 250 bytes received and 200 visible, the tail holds 50. A piece of 30 makes keep 80: the
    // 50 stay and 30 join them. A piece of 70 that brings the ring to 300 makes keep 20, all from
    // the piece's end.
    const uint64_t keep = received > visible ? received - visible : 0;
    // Room first: a tail that cannot grow is left exactly as it was.
    if (keep >= size)
    {
        // The whole piece is past what the ring shows: it joins the tail.
        const uint64_t fromTail = keep - size;
        // A fromTail larger than the tail would mean bytes that neither ring nor tail can give.
        if (fromTail > m_Tail.size() || size > SIZE_MAX - m_Tail.size() || !m_Tail.Reserve(m_Tail.size() + size))
            return false;
        m_Tail.Erase(0, m_Tail.size() - fromTail);
        const size_t at = m_Tail.size();
        m_Tail.Resize(at + size);
        if (size != 0)
            std::memcpy(m_Tail.data() + at, bytes, size);
    }
    else
    {
        if (!m_Tail.Reserve(keep))
            return false;
        m_Tail.Resize(keep);
        if (keep != 0)
            std::memcpy(m_Tail.data(), bytes + (size - keep), keep);
    }
    m_Received = received;
    return true;
}

bool ArchiveReceivedStream::ReadAt(uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    *read = 0;
    if (offset >= m_Received)
        return true;
    const uint64_t end = offset + length < m_Received ? offset + length : m_Received;
    const uint64_t tailStart = m_Received - m_Tail.size();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    if (offset < tailStart)
    {
        const uint64_t fromRing = (end < tailStart ? end : tailStart) - offset;
        uint64_t got = 0;
        if (!m_RingFile.ReadAt(offset, fromRing, out, &got))
            return false;
        done = got;
        // Going on to the tail after a short ring read would leave a gap in the buffer.
        if (got < fromRing)
        {
            *read = done;
            m_Position = offset + done;
            return true;
        }
    }
    const uint64_t position = offset + done;
    if (position < end)
    {
        std::memcpy(out + done, m_Tail.data() + (position - tailStart), end - position);
        done += end - position;
    }
    *read = done;
    // The converter takes this position as consumed when it re-encodes, and releases the ring
    // before it.
    m_Position = offset + done;
    return true;
}

bool ArchiveReceivedStream::Read(uint64_t length, void* buffer, uint64_t* read)
{
    return ReadAt(m_Position, length, buffer, read);
}

bool ArchiveReceivedStream::WriteAt(uint64_t, uint64_t, const void*, uint64_t* written)
{
    *written = 0;
    return false;
}

bool ArchiveReceivedStream::Write(uint64_t, const void*, uint64_t* written)
{
    *written = 0;
    return false;
}

bool ArchiveReceivedStream::Seek(int64_t offset, int32_t origin)
{
    int64_t target = offset;
    if (origin == kSeekFromEnd)
        target = static_cast<int64_t>(m_Received) - offset;
    else if (origin == kSeekFromCurrent)
        target = static_cast<int64_t>(m_Position) + offset;
    // The end itself is allowed: a Read there succeeds with 0 bytes until more arrive.
    if (target < 0 || static_cast<uint64_t>(target) > m_Received)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

bool ArchiveReceivedStream::SetLength(uint64_t)
{
    return false;
}
