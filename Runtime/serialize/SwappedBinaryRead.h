#pragma once
// SwappedBinaryRead: the transfer back end for data written in the other byte
// order. Every 2-, 4- and 8-byte value is read as stored and then reversed as a
// whole (a 64-bit value is not swapped as two halves); single bytes and raw
// byte blocks are taken as they are. Same rules as DirectBinaryRead.
#include <cstddef>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/serialize/StreamReadCursor.h"
#include "Runtime/serialize/TransferOptions.h"

class SwappedBinaryRead
{
public:
    SwappedBinaryRead(TransferOptions options = kTransferSwapEndianess, MemoryLabel label = kMemSerialization);

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    StreamReadCursor& GetCursor() { return m_Cursor; }

    uint8_t ReadUInt8() { return ReadNative<uint8_t>(); }
    uint16_t ReadUInt16() { return __builtin_bswap16(ReadNative<uint16_t>()); }
    uint32_t ReadUInt32() { return __builtin_bswap32(ReadNative<uint32_t>()); }
    uint64_t ReadUInt64() { return __builtin_bswap64(ReadNative<uint64_t>()); }
    void ReadBytes(void* destination, size_t count) { m_Cursor.ReadBlock(destination, count); }
    void AlignTo4() { m_Cursor.AlignTo4(); }

    // As DirectBinaryRead::CheckStoredCount.
    bool CheckStoredCount(int64_t count, size_t elementSize);
    bool HasFailed() const;

private:
    template <typename T>
    T ReadNative()
    {
        T value;
        m_Cursor.Read(value);
        return value;
    }

    TransferOptions m_Options;
    MemoryLabel m_MemoryLabel;
    StreamReadCursor m_Cursor;
};
