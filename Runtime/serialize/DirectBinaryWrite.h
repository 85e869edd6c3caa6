#pragma once
// DirectBinaryWrite: the transfer back end that writes values in the byte order
// of the running machine, one after the other, through a block write cursor.
// The caller binds the cursor to a cache writer (GetCursor().Init(writer)) and
// finishes it after the transfer. One transfer on one thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/serialize/StreamWriteCursor.h"
#include "Runtime/serialize/TransferOptions.h"

class DirectBinaryWrite
{
public:
    explicit DirectBinaryWrite(TransferOptions options = kTransferNoOptions);

    // Sets the options and the target-platform setting (-2: the platform the
    // system runs on) and returns the cursor for the caller to bind.
    StreamWriteCursor& Init(TransferOptions options, int32_t targetPlatform);

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    StreamWriteCursor& GetCursor() { return m_Cursor; }

    void WriteUInt8(uint8_t value) { m_Cursor.Write(value); }
    void WriteUInt16(uint16_t value) { m_Cursor.Write(value); }
    void WriteUInt32(uint32_t value) { m_Cursor.Write(value); }
    void WriteUInt64(uint64_t value) { m_Cursor.Write(value); }
    void WriteBytes(const void* source, size_t count) { m_Cursor.WriteBlock(source, count); }
    // Writes zero bytes until the stream position is a multiple of 4.
    void AlignTo4() { m_Cursor.AlignTo4(); }

private:
    TransferOptions m_Options;
    StreamWriteCursor m_Cursor;
    int32_t m_TargetPlatform = -2;
};
