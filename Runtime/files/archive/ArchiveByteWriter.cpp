/*
 * Each field is appended to one growing buffer through Bytes(), where the first failure sets
 * m_Failed and makes later appends do nothing. A caller can therefore add a whole record unchecked
 * and test the outcome once, at WriteTo().
 */
#include "Runtime/files/archive/ArchiveByteWriter.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/FileAccessor.h"

ArchiveByteWriter::ArchiveByteWriter()
    : m_Bytes(kMemTempAlloc)
    , m_Failed(false)
{
}

void ArchiveByteWriter::U16(uint16_t value)
{
    // Shifting the value fixes the order on any host: 0x1234 is stored as 0x12, 0x34.
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Bytes(bytes, 2);
}

void ArchiveByteWriter::U32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Bytes(bytes, 4);
}

void ArchiveByteWriter::U64(uint64_t value)
{
    U32(static_cast<uint32_t>(value >> 32));
    U32(static_cast<uint32_t>(value));
}

void ArchiveByteWriter::String(const core::string& text)
{
    Bytes(text.c_str(), text.size() + 1);
}

bool ArchiveByteWriter::Bytes(const void* data, size_t size)
{
    if (m_Failed)
        return false;
    const size_t at = m_Bytes.size();
    // Tested by subtraction because at + size could wrap round and look like a small length.
    if (size > SIZE_MAX - at)
    {
        m_Failed = true;
        return false;
    }
    m_Bytes.Resize(at + size);
    // The size is the evidence that the buffer grew; copying without this check could run past its
    // end.
    if (m_Bytes.size() != at + size)
    {
        m_Failed = true;
        return false;
    }
    if (size != 0)
        std::memcpy(m_Bytes.data() + at, data, size);
    return true;
}

bool ArchiveByteWriter::WriteTo(FileAccessor& accessor)
{
    if (m_Failed)
    {
        VELTO_LOG_ERROR("Archive record of %zu bytes could not be built in memory; nothing written to %s",
                        m_Bytes.size(), accessor.GetEntry().GetPath());
        return false;
    }
    uint64_t written = 0;
    return accessor.Write(m_Bytes.size(), m_Bytes.data(), &written) && written == m_Bytes.size();
}
