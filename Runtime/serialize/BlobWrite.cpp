/*
 * Builds the blob in a growing byte array, with a stack of records whose top says where the next
 * field goes. Writing a non-null offset pointer works out where the next structure will land and
 * sets place-next; the push that follows claims that spot and clears the flag. Fields are checked
 * against the measured size of their structure, and one refusal marks the whole blob as failed.
 */
#include "Runtime/serialize/BlobWrite.h"

#include <algorithm>

#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Build targets whose offset pointers are 64-bit, besides the running one.
bool HasWideOffsetPointers(int32_t targetPlatform)
{
    return targetPlatform == BlobWrite::kCurrentPlatform || targetPlatform == 19 || targetPlatform == 24 ||
           targetPlatform == 25;
}

// Any alignment, not only powers of two; 0 and 1 leave the value alone.
size_t RoundUpToMultiple(size_t value, size_t alignment)
{
    // For example, 13 with alignment 8 gives 20 / 8 * 8 = 16, while 16 stays 16.
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}
} // namespace

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, TransferOptions options, int32_t targetPlatform)
    : m_Options(options)
    , m_Output(&output)
    , m_TargetPlatform(targetPlatform)
    , m_PlaceNext(true)
    , m_WideOffsets(HasWideOffsetPointers(targetPlatform))
    , m_Swap((options & kTransferSwapEndianess) != 0)
    , m_Structures(kMemTempAlloc)
{
}

void BlobWrite::PushStructure(size_t size, const void* source, size_t alignment)
{
    // Kept as an offset, not an address, because growing the output can move its memory.
    const size_t base = RoundUpToMultiple(m_Output->size(), alignment);
    // The padding and the new structure start out as zeros.
    m_Output->ResizeFill(base + size, 0);
    m_Structures.PushBack(StructureRecord{static_cast<int32_t>(base), 0, source, size});
    m_PlaceNext = false;
}

void BlobWrite::PopStructure()
{
    if (!VELTO_ASSERT(!m_Structures.empty(), "BlobWrite::PopStructure(): no structure"))
        return;
    // Only the record goes; the bytes stay in the output, and the enclosing structure resumes at
    // its own field position.
    m_Structures.PopBack();
}

size_t BlobWrite::CurrentFieldPosition() const
{
    const StructureRecord& top = m_Structures.back();
    return static_cast<size_t>(top.m_Base) + static_cast<size_t>(top.m_FieldPosition);
}

void BlobWrite::AlignField(size_t mask)
{
    if (!VELTO_ASSERT(!m_Structures.empty(), "BlobWrite::AlignField(): no structure"))
        return;
    StructureRecord& top = m_Structures.back();
    const size_t position = CurrentFieldPosition();
    // Rounds the absolute output position, not the offset within the structure: with base 8, field
    // position 4 and mask 7, position 12 becomes 16 and the field position 8. The skipped bytes
    // keep the zeros from the push.
    top.m_FieldPosition += static_cast<int64_t>(RoundUpToMultiple(position, mask + 1) - position);
}

void BlobWrite::SwapBytes(void* bytes, size_t size)
{
    uint8_t* data = static_cast<uint8_t*>(bytes);
    std::reverse(data, data + size);
}

bool BlobWrite::FieldFits(size_t size, const char* what)
{
    // A structure whose size pass disagrees with its transfer must not write into
    // the next structure or past the output, in any build: the field is refused
    // and the blob is marked failed.
    if (!m_Structures.empty())
    {
        // Both limits count: the structure's own size keeps a field out of its neighbour, the
        // output size keeps it inside the array. At field position 8 of a 12-byte structure, 4
        // bytes fit and 8 do not.
        const StructureRecord& top = m_Structures.back();
        if (static_cast<size_t>(top.m_FieldPosition) + size <= top.m_Size &&
            CurrentFieldPosition() + size <= m_Output->size())
            return true;
    }
    if (!m_Failed)
    {
        EngineLogFormat(
            __FILE__, __LINE__, kLogModeError,
            "BlobWrite: %s of %zu bytes beyond the measured structure (field position %lld, structure size %zu)", what,
            size, m_Structures.empty() ? -1LL : static_cast<long long>(m_Structures.back().m_FieldPosition),
            m_Structures.empty() ? size_t(0) : m_Structures.back().m_Size);
    }
    // Never reset, so later fields that fit are still written but the blob stays failed.
    m_Failed = true;
    return false;
}

void BlobWrite::WriteField(const void* bytes, size_t size)
{
    // A refused field leaves the field position where it was.
    if (!FieldFits(size, "a field"))
        return;
    StructureRecord& top = m_Structures.back();
    std::memcpy(m_Output->data() + CurrentFieldPosition(), bytes, size);
    top.m_FieldPosition += static_cast<int64_t>(size);
}

void BlobWrite::WriteOffsetValue(size_t position, int64_t value)
{
    const size_t width = OffsetPtrSize();
    if (position + width > m_Output->size())
        return;
    if (width == 8)
    {
        if (m_Swap)
            SwapBytes(&value, 8);
        std::memcpy(m_Output->data() + position, &value, 8);
    }
    else
    {
        int32_t narrow = static_cast<int32_t>(value);
        if (m_Swap)
            SwapBytes(&narrow, 4);
        std::memcpy(m_Output->data() + position, &narrow, 4);
    }
}

void BlobWrite::WriteOffsetPtr(bool nonNull, size_t alignment)
{
    if (!FieldFits(OffsetPtrSize(), "an offset pointer"))
    {
        // Nothing is placed for a pointer that was not written.
        m_PlaceNext = false;
        return;
    }
    m_PlaceNext = nonNull;
    StructureRecord& top = m_Structures.back();
    const size_t field = CurrentFieldPosition();
    // Predicts the base the next PushStructure will compute, so that push must use the same
    // alignment, with nothing appended in between.
    const size_t target = RoundUpToMultiple(m_Output->size(), alignment);
    // With the field at 8, an output of 20 bytes and alignment 8, the target is 24 and the stored
    // distance 16. A real target lies past the field, so 0 is free to mean null.
    WriteOffsetValue(field, nonNull ? static_cast<int64_t>(target) - static_cast<int64_t>(field) : 0);
    top.m_FieldPosition += static_cast<int64_t>(OffsetPtrSize());
}
