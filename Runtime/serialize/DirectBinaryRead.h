#pragma once
// DirectBinaryRead: the transfer back end that reads serialized values in the
// byte order of the running machine, one after the other, through a block read
// cursor. SwappedBinaryRead is its twin for data of the other byte order.
//
// Rules: a reader belongs to one transfer on one thread. Reads past the end of
// the readable range yield zeros (the cursor reports the damaged file once).
// Every count or length taken from the data is checked with CheckStoredCount
// before anything is sized or read for it.
#include <cstddef>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/serialize/StreamReadCursor.h"
#include "Runtime/serialize/TransferOptions.h"

// True when count elements of at least elementSize bytes each fit between the
// cursor's position and the end of its readable range. Otherwise the cursor is
// marked failed (it reports the damaged stream once) and the answer is false.
bool CheckStoredCountOnCursor(StreamReadCursor& cursor, int64_t count, size_t elementSize);

class DirectBinaryRead
{
    // First, at the reader's own address: a routine that reads several values
    // then needs no register of its own for the cursor's address, which the
    // slow paths take.
    StreamReadCursor m_Cursor;

public:
    DirectBinaryRead(TransferOptions options = kTransferNoOptions, MemoryLabel label = kMemSerialization);

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    // The label under which reads create storage (an empty array takes it
    // before it is sized).
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    StreamReadCursor& GetCursor() { return m_Cursor; }

    uint8_t ReadUInt8() { return ReadNative<uint8_t>(); }
    uint16_t ReadUInt16() { return ReadNative<uint16_t>(); }
    uint32_t ReadUInt32() { return ReadNative<uint32_t>(); }
    uint64_t ReadUInt64() { return ReadNative<uint64_t>(); }
    // Raw bytes at the cursor.
    void ReadBytes(void* destination, size_t count) { m_Cursor.ReadBlock(destination, count); }
    // Moves to the next multiple of 4 of the stream position.
    void AlignTo4() { m_Cursor.AlignTo4(); }

    // True when count elements of at least elementSize bytes each fit into what
    // remains of the readable range. A negative or larger count marks the read
    // as failed (reported once as a damaged file) and answers false; the caller
    // then stores an empty value.
    bool CheckStoredCount(int64_t count, size_t elementSize);
    bool HasFailed() const;

    // The serialized file's three resource images, for streamed data.
    const void* m_ResourceImages[3] = {nullptr, nullptr, nullptr};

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
};
