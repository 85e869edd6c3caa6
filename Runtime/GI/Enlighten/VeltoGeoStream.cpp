/*
 * Turns element-based kit requests into byte ranges and serves them from one buffer or directly
 * from the file. Read fills the buffer with an aligned page, while Write collects adjoining bytes
 * in it and flushes when a request no longer fits. Both move the shared position only on success,
 * and a failure clears the ok flag, which nothing here sets again.
 */
#include "Runtime/GI/Enlighten/VeltoGeoStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/files/vfs/FileAccessor.h"

namespace
{
// The request's byte count, or -1 when elementSize × count does not fit.
int64_t RequestBytes(size_t elementSize, size_t count)
{
    // Dividing the limit avoids overflowing the product: with 8-byte elements the largest count is
    // 2^60 - 1, and 2^60 answers -1.
    if (elementSize != 0 && count > static_cast<size_t>(std::numeric_limits<int64_t>::max()) / elementSize)
        return -1;
    return static_cast<int64_t>(elementSize * count);
}
} // namespace

VeltoGeoStream::VeltoGeoStream(FileAccessor& accessor)
    : m_Accessor(accessor)
{
}

int64_t VeltoGeoStream::GetLength() const
{
    return static_cast<int64_t>(m_Accessor.Size());
}

size_t VeltoGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    const int64_t n = RequestBytes(elementSize, count);
    if (n < 0)
    {
        m_Ok = false;
        return 0;
    }
    if (n == 0)
        return 0;
    const auto inBuffer = [&]
    { return m_Position >= m_BufferStart && m_Position + n <= m_BufferStart + m_BufferLength; };
    if (!inBuffer())
    {
        const int64_t page = m_Position / kPageSize * kPageSize;
        // A page is loaded only if it can hold the whole request. At position 5000, 100 bytes load
        // page 4096; at 4090, 10 bytes cross into the next page and are read directly.
        if (page + kPageSize >= m_Position + n)
        {
            uint64_t read = 0;
            if (!m_Accessor.ReadAt(static_cast<uint64_t>(page), kPageSize, m_Buffer, &read))
            {
                // The failed read may have overwritten part of the buffer, so its old contents are
                // dropped.
                m_BufferLength = 0;
                m_Ok = false;
                return 0;
            }
            m_BufferStart = page;
            m_BufferLength = static_cast<int64_t>(read);
        }
    }
    if (inBuffer())
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), static_cast<size_t>(n));
    }
    else
    {
        // Also reached when the page came back short near the end of the file.
        uint64_t read = 0;
        const bool ok =
            m_Accessor.ReadAt(static_cast<uint64_t>(m_Position), static_cast<uint64_t>(n), destination, &read);
        if (!ok || read < static_cast<uint64_t>(n))
        {
            m_Ok = false;
            // Counts whole elements only: 10 bytes of 4-byte elements answer 2. The position stays
            // where it was.
            return static_cast<size_t>(std::min<uint64_t>(read, static_cast<uint64_t>(n)) / elementSize);
        }
    }
    m_Position += n;
    return count;
}

bool VeltoGeoStream::WriteOutBuffer()
{
    if (m_BufferLength > 0)
    {
        uint64_t written = 0;
        if (!m_Accessor.WriteAt(static_cast<uint64_t>(m_BufferStart), static_cast<uint64_t>(m_BufferLength), m_Buffer,
                                &written) ||
            written != static_cast<uint64_t>(m_BufferLength))
        {
            m_Ok = false;
            return false;
        }
        m_BufferLength = 0;
    }
    return true;
}

size_t VeltoGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    const int64_t n = RequestBytes(elementSize, count);
    if (n < 0)
    {
        m_Ok = false;
        return 0;
    }
    // Flush when the request starts before the buffer, runs past its 4096 bytes or would leave a
    // gap after the bytes already held.
    if (m_Position < m_BufferStart || m_BufferStart + kPageSize < m_Position + n ||
        m_BufferStart + m_BufferLength < m_Position)
    {
        if (!WriteOutBuffer())
            return 0;
        m_BufferStart = m_Position;
    }
    if (m_BufferStart + kPageSize >= m_Position + n && m_BufferStart + m_BufferLength >= m_Position)
    {
        if (n != 0)
            std::memcpy(m_Buffer + (m_Position - m_BufferStart), source, static_cast<size_t>(n));
        // Overwriting inside the buffer must not shorten it: with 100 bytes held, writing 20 at
        // offset 40 keeps the length at 100.
        m_BufferLength = std::max(m_BufferLength, m_Position + n - m_BufferStart);
        m_Position += n;
        return count;
    }
    uint64_t written = 0;
    if (m_Accessor.WriteAt(static_cast<uint64_t>(m_Position), static_cast<uint64_t>(n), source, &written) &&
        written == static_cast<uint64_t>(n))
    {
        m_Position += n;
        return count;
    }
    m_Ok = false;
    return 0;
}
