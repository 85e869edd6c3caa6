#pragma once
// BlobWrite: lays a tree of plain structures out into one contiguous byte array
// in which every pointer is an offset pointer (the distance from the pointer's
// own location to its target), so that the result can be moved or copied with a
// plain memory copy.
//
// Layout: a structure occupies a zero-initialised range placed at the output end
// after padding the end to its alignment (16 for the root, 8 for the target of
// an offset pointer); its fields are written one after the other at their
// natural alignment; the target of an offset pointer is appended after the
// structure that holds it, depth first, in field order. An offset pointer holds
// target position - field position as a signed 4- or 8-byte integer (8 bytes for
// target platforms 19, 24, 25 and -2, the platform the engine runs on), 0 for
// null; values are byte-swapped under TransferOptions bit 9.
//
// A structure type T describes itself once for every blob back end:
//   template <typename TTransfer> void Transfer(TTransfer& transfer)
//   {
//       TransferBlobValue(transfer, m_Count);       // numbers
//       TransferBlobOffsetPtr(transfer, m_Target);  // one record
//       TransferBlobArray(transfer, m_Count, m_Values); // count + pointer to elements
//   }
// BlobSize runs the same routine to measure a structure for a pointer width.
// An offset-pointer type P provides IsNull() and Get() (the target).
//
// One writer per copy, on one thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/serialize/TransferOptions.h"

class BlobWrite
{
public:
    static constexpr int32_t kCurrentPlatform = -2;

    BlobWrite(dynamic_array<uint8_t>& output, TransferOptions options, int32_t targetPlatform);

    // Pads the output end to the alignment, appends size zero bytes as the new
    // current structure and clears place-next.
    void PushStructure(size_t size, const void* source, size_t alignment);
    void PopStructure();
    // Stores a pointer-width value at an output position.
    void WriteOffsetValue(size_t position, int64_t value);
    // Advances the field position so that base + field position is a multiple of
    // mask + 1.
    void AlignField(size_t mask);
    // Writes the current field as an offset pointer to the output end padded to
    // the alignment (or 0), and sets place-next to nonNull.
    void WriteOffsetPtr(bool nonNull, size_t alignment);

    template <typename T>
    void WriteValue(const T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "numbers only");
        AlignField(alignof(T) - 1);
        T stored = value;
        if (m_Swap && sizeof(T) > 1)
            SwapBytes(&stored, sizeof(T));
        WriteField(&stored, sizeof(T));
    }

    bool IsPlaceNext() const { return m_PlaceNext; }
    bool HasWideOffsets() const { return m_WideOffsets; }
    bool NeedsSwap() const { return m_Swap; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    TransferOptions GetOptions() const { return m_Options; }
    size_t OffsetPtrSize() const { return m_WideOffsets ? 8 : 4; }
    const dynamic_array<uint8_t>& GetOutput() const { return *m_Output; }
    // Position of the next field of the current structure.
    size_t CurrentFieldPosition() const;
    size_t StructureDepth() const { return m_Structures.size(); }
    // True once a field did not fit its measured structure: the field was
    // refused (logged once) and the blob is not usable.
    bool HasFailed() const { return m_Failed; }

private:
    struct StructureRecord
    {
        int32_t m_Base;
        int64_t m_FieldPosition;
        const void* m_Source;
        size_t m_Size;
    };

    void WriteField(const void* bytes, size_t size);
    bool FieldFits(size_t size, const char* what);
    static void SwapBytes(void* bytes, size_t size);

    TransferOptions m_Options;
    dynamic_array<uint8_t>* m_Output;
    int32_t m_TargetPlatform;
    bool m_PlaceNext;
    bool m_WideOffsets;
    bool m_Swap;
    bool m_Failed = false;
    dynamic_array<StructureRecord> m_Structures;
};

// The size pass: the bytes a structure takes in a blob for a pointer width,
// including the padding to its own alignment. Targets are not counted.
class BlobSize
{
public:
    explicit BlobSize(bool wideOffsets)
        : m_WideOffsets(wideOffsets)
    {
    }

    template <typename T>
    void WriteValue(const T&)
    {
        Add(sizeof(T), alignof(T));
    }
    void AddOffsetPtr() { Add(m_WideOffsets ? 8 : 4, 8); }
    void AddStructure(size_t size, size_t alignment) { Add(size, alignment); }
    void AlignField(size_t mask) { Add(0, mask + 1); }
    bool HasWideOffsets() const { return m_WideOffsets; }
    size_t Size() const { return (m_Size + m_Alignment - 1) / m_Alignment * m_Alignment; }
    size_t Alignment() const { return m_Alignment; }

private:
    void Add(size_t size, size_t alignment)
    {
        m_Size = (m_Size + alignment - 1) / alignment * alignment + size;
        if (alignment > m_Alignment)
            m_Alignment = alignment;
    }

    bool m_WideOffsets;
    size_t m_Size = 0;
    size_t m_Alignment = 1;
};

// Measures a structure: its size (with tail padding) and alignment.
template <typename T>
BlobSize MeasureBlobStructure(const T& value, bool wideOffsets)
{
    BlobSize size(wideOffsets);
    const_cast<T&>(value).Transfer(size);
    return size;
}

template <typename T>
size_t BlobStructureSize(const T& value, bool wideOffsets)
{
    return MeasureBlobStructure(value, wideOffsets).Size();
}

// ---- Field routines, for both back ends ----------------------------------------

// A structure placed at the output end (place-next set: the target of an offset
// pointer) or inline in the current structure.
template <typename T>
void TransferBlobStructure(BlobWrite& transfer, T& value, size_t placedAlignment)
{
    const BlobSize measure = MeasureBlobStructure(value, transfer.HasWideOffsets());
    const bool push = transfer.IsPlaceNext();
    if (push)
        transfer.PushStructure(measure.Size(), &value,
                               placedAlignment > measure.Alignment() ? placedAlignment : measure.Alignment());
    else
        transfer.AlignField(measure.Alignment() - 1);
    value.Transfer(transfer);
    if (push)
        transfer.PopStructure();
}

template <typename T>
void TransferBlobStructure(BlobSize& transfer, T& value, size_t)
{
    const BlobSize measure = MeasureBlobStructure(value, transfer.HasWideOffsets());
    transfer.AddStructure(measure.Size(), measure.Alignment());
}

template <typename TTransfer, typename T>
void TransferBlobValue(TTransfer& transfer, T& value)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        transfer.WriteValue(value);
    else
        TransferBlobStructure(transfer, value, 8);
}

// The root of a blob: placed aligned to 16 when it starts the blob.
template <typename T>
void TransferBlobRoot(BlobWrite& transfer, T& root)
{
    const bool push = transfer.IsPlaceNext();
    if (push)
        transfer.PushStructure(BlobStructureSize(root, transfer.HasWideOffsets()), &root, 16);
    transfer.AlignField(15);
    root.Transfer(transfer);
    if (push)
        transfer.PopStructure();
}

// Where the target of an offset pointer is placed: 8, or the target's own
// alignment when it needs more (its fields are aligned to absolute positions).
template <typename T>
size_t BlobTargetAlignment(const T& target, bool wideOffsets)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return alignof(T) > 8 ? alignof(T) : 8;
    else
    {
        const size_t alignment = MeasureBlobStructure(target, wideOffsets).Alignment();
        return alignment > 8 ? alignment : 8;
    }
}

template <typename TTransfer, typename TPtr>
void TransferBlobOffsetPtr(TTransfer& transfer, TPtr& pointer)
{
    if constexpr (std::is_same_v<TTransfer, BlobSize>)
    {
        transfer.AddOffsetPtr();
    }
    else
    {
        const bool push = transfer.IsPlaceNext();
        if (push)
            transfer.PushStructure(8, &pointer, 8);
        transfer.AlignField(7);
        const bool nonNull = !pointer.IsNull();
        const size_t alignment = nonNull ? BlobTargetAlignment(*pointer.Get(), transfer.HasWideOffsets()) : 8;
        transfer.WriteOffsetPtr(nonNull, alignment);
        if (nonNull)
            TransferBlobStructure(transfer, *pointer.Get(), alignment); // the target, as field "data"
        if (push)
            transfer.PopStructure();
    }
}

// A counted array: the uint32 count, then an offset pointer to count elements
// that lie one after the other in one structure appended after the holder.
template <typename TTransfer, typename TPtr>
void TransferBlobArray(TTransfer& transfer, uint32_t& count, TPtr& elements)
{
    transfer.WriteValue(count);
    if constexpr (std::is_same_v<TTransfer, BlobSize>)
    {
        transfer.AddOffsetPtr();
    }
    else
    {
        const bool nonNull = count != 0 && !elements.IsNull();
        transfer.AlignField(7);
        if (!nonNull)
        {
            transfer.WriteOffsetPtr(false, 8);
            return;
        }
        auto* first = elements.Get();
        using Element = std::remove_reference_t<decltype(*first)>;
        size_t elementSize = sizeof(Element);
        if constexpr (!std::is_arithmetic_v<Element> && !std::is_enum_v<Element>)
            elementSize = BlobStructureSize(*first, transfer.HasWideOffsets());
        const size_t alignment = BlobTargetAlignment(*first, transfer.HasWideOffsets());
        transfer.WriteOffsetPtr(true, alignment);
        transfer.PushStructure(elementSize * count, first, alignment);
        for (uint32_t i = 0; i < count; ++i)
            TransferBlobValue(transfer, first[i]);
        transfer.PopStructure();
    }
}

// Copies the blob rooted at root into one block of the allocator (aligned to
// 16) and returns it with its size. TAllocator::Allocate(size, alignment). Null
// (size 0) when a structure's transfer overran its measured size.
template <typename T, typename TAllocator>
T* CopyBlob(T& root, TAllocator& allocator, size_t& size)
{
    dynamic_array<uint8_t> output(kMemDynamicArray);
    BlobWrite transfer(output, kTransferNoOptions, BlobWrite::kCurrentPlatform);
    TransferBlobRoot(transfer, root);
    size = 0;
    if (transfer.HasFailed())
        return nullptr;
    size = output.size();
    void* block = allocator.Allocate(size, 16);
    if (block == nullptr)
        return nullptr;
    if (size != 0)
        std::memcpy(block, output.data(), size);
    return static_cast<T*>(block);
}
