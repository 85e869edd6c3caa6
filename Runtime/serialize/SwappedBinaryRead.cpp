/*
 * Keeps the options and the label for a transfer and hands count checks and the failure state on
 * to its one stream cursor.
 */
#include "Runtime/serialize/SwappedBinaryRead.h"

#include "Runtime/serialize/DirectBinaryRead.h"

SwappedBinaryRead::SwappedBinaryRead(TransferOptions options, MemoryLabel label)
    : m_Options(options)
    , m_MemoryLabel(label)
{
}

bool SwappedBinaryRead::CheckStoredCount(int64_t count, size_t elementSize)
{
    return CheckStoredCountOnCursor(m_Cursor, count, elementSize);
}

bool SwappedBinaryRead::HasFailed() const
{
    return m_Cursor.HasFailed();
}
