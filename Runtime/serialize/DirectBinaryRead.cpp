#include "Runtime/serialize/DirectBinaryRead.h"

#include <algorithm>

#include "Runtime/serialize/CacheReaderBase.h"

bool CheckStoredCountOnCursor(StreamReadCursor& cursor, int64_t count, size_t elementSize)
{
    if (cursor.HasFailed())
        return count == 0;
    const uint64_t position = cursor.GetPosition();
    uint64_t end = cursor.GetRangeEnd();
    if (cursor.GetReader() != nullptr)
        end = std::min(end, cursor.GetReader()->GetFileLength());
    const uint64_t remaining = position < end ? end - position : 0;
    if (count >= 0 && (elementSize == 0 || static_cast<uint64_t>(count) <= remaining / elementSize))
        return true;
    // A span one byte longer than what is left is out of range by construction:
    // the cursor reports the damaged stream and reads zeros from now on.
    cursor.CheckRange(position, remaining + 1);
    return false;
}

DirectBinaryRead::DirectBinaryRead(TransferOptions options, MemoryLabel label)
    : m_Options(options)
    , m_MemoryLabel(label)
{
}

bool DirectBinaryRead::CheckStoredCount(int64_t count, size_t elementSize)
{
    return CheckStoredCountOnCursor(m_Cursor, count, elementSize);
}

bool DirectBinaryRead::HasFailed() const
{
    return m_Cursor.HasFailed();
}
