#pragma once
// Collects the big-endian fields of an archive record in memory and writes
// them to a file in one piece. A field that cannot be added (the buffer cannot
// grow) fails the whole record: a record with a field missing would shift
// every later field, and the archive would read back wrong.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

class FileAccessor;

class ArchiveByteWriter
{
public:
    ArchiveByteWriter();

    void U16(uint16_t value);
    void U32(uint32_t value);
    void U64(uint64_t value);
    // The text and its NUL.
    void String(const core::string& text);
    // False when the buffer could not grow; the record is then failed.
    bool Bytes(const void* data, size_t size);

    bool HasFailed() const { return m_Failed; }
    size_t Size() const { return m_Bytes.size(); }
    // Writes the record; false when a field was lost or the write fell short
    // (nothing is written for a failed record).
    bool WriteTo(FileAccessor& accessor);

private:
    dynamic_array<uint8_t> m_Bytes;
    bool m_Failed;
};
