#pragma once
// Constant blobs: read-only trees of plain records that reach each other
// through self-relative offsets, so a whole tree stays valid when its memory is
// copied as one piece. Every record of a tree comes from the owning asset's
// arena and the tree is freed only with that arena, record by record never.
//
// - OffsetPtr<T>: a signed 64-bit distance from the field itself to its target
//   (0 = null). Stored data holds no bytes for it: the target's fields follow
//   in place.
// - BlobArray<T>: a uint32 count and an OffsetPtr to contiguous elements. Stored
//   as "vector": int32 count, then the elements.
// - StaticArray<T, N>: N elements inline; stored as "staticvector" with a count.
//   Readers keep at most N elements and leave those past the stored count as
//   they were.
//
// While a blob is read or written, the arena is the current blob allocator
// (ScopedBlobAllocator, one per thread). Counts from the data are bounded by
// the bytes the stream has left before anything is allocated for them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/TransferField.h"

namespace sorvik
{
template <typename T>
class OffsetPtr
{
public:
    OffsetPtr() = default;

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + static_cast<intptr_t>(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset = target == nullptr
                       ? 0
                       : static_cast<int64_t>(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this));
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset = 0;
};
static_assert(sizeof(OffsetPtr<int>) == 8, "an offset pointer is one 64-bit integer");

// The arena the blob transfers of this thread allocate from; null outside a
// blob transfer.
memory::Allocator* GetBlobAllocator();

class ScopedBlobAllocator
{
public:
    explicit ScopedBlobAllocator(memory::Allocator& allocator);
    ~ScopedBlobAllocator();
    ScopedBlobAllocator(const ScopedBlobAllocator&) = delete;
    ScopedBlobAllocator& operator=(const ScopedBlobAllocator&) = delete;

private:
    memory::Allocator* m_Previous;
};

// A default record from the current blob allocator; null when there is none or
// it is exhausted.
template <typename T>
T* NewBlobRecord()
{
    memory::Allocator* allocator = GetBlobAllocator();
    if (allocator == nullptr)
        return nullptr;
    void* memory = allocator->Allocate(sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

template <typename T>
struct BlobArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* data() const { return m_Data.Get(); }
    T& operator[](size_t index) const { return m_Data.Get()[index]; }
    T* begin() const { return data(); }
    T* end() const { return data() + m_Count; }

    // A new array of count default elements from the allocator; the previous
    // elements are left where they are (the arena keeps them). Count 0, or an
    // allocation that fails, leaves the array empty; false for the latter.
    bool Resize(uint32_t count, memory::Allocator& allocator)
    {
        m_Count = 0;
        m_Data.Set(nullptr);
        if (count == 0)
            return true;
        if (static_cast<uint64_t>(count) * sizeof(T) > SIZE_MAX / 2)
            return false;
        void* memory = allocator.Allocate(static_cast<size_t>(count) * sizeof(T), alignof(T));
        if (memory == nullptr)
            return false;
        T* elements = static_cast<T*>(memory);
        for (uint32_t i = 0; i < count; ++i)
            new (elements + i) T();
        m_Data.Set(elements);
        m_Count = count;
        return true;
    }
};

template <typename T, size_t N>
struct StaticArray
{
    T m_Data[N];

    static constexpr size_t capacity() { return N; }
    size_t size() const { return N; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + N; }
};

// ---- Container hooks of the generic array transfers -------------------------------

template <typename T>
size_t ArraySize(const BlobArray<T>& array)
{
    return array.m_Count;
}
template <typename T>
bool ResizeArrayForRead(BlobArray<T>& array, size_t count, MemoryLabel)
{
    memory::Allocator* allocator = GetBlobAllocator();
    if (allocator == nullptr || count > UINT32_MAX)
    {
        array.m_Count = 0;
        array.m_Data.Set(nullptr);
        return count == 0;
    }
    return array.Resize(static_cast<uint32_t>(count), *allocator) && array.size() == count;
}

template <typename T, size_t N>
size_t ArraySize(const StaticArray<T, N>&)
{
    return N;
}

// ---- OffsetPtr -------------------------------------------------------------------

// The target is made when missing (a default record), then transferred as the
// child "data". The type tree describes a default record on the stack.
template <typename T>
void TransferValue(TypeTreeBuilder& transfer, OffsetPtr<T>&)
{
    T record{};
    TransferField(transfer, kTypeNameData, record);
}

template <typename TTransfer, typename T>
requires(!std::is_same_v<TTransfer, TypeTreeBuilder> &&
         !std::is_same_v<TTransfer, IDRemapTransfer>) void TransferValue(TTransfer& transfer, OffsetPtr<T>& pointer)
{
    if (pointer.IsNull())
        pointer.Set(NewBlobRecord<T>());
    if (T* target = pointer.Get())
    {
        TransferField(transfer, kTypeNameData, *target);
        return;
    }
    // No arena, or it is exhausted: the stream still gets (or skips) one
    // default record so that what follows stays in place.
    T scratch{};
    TransferField(transfer, kTypeNameData, scratch);
}

// ---- BlobArray ---------------------------------------------------------------------

template <typename TTransfer, typename T>
void TransferValue(TTransfer& transfer, BlobArray<T>& array)
{
    TransferArrayValue(transfer, array);
}

// ---- StaticArray ----------------------------------------------------------------------

template <typename T, size_t N>
void TransferValue(TypeTreeBuilder& transfer, StaticArray<T, N>& array)
{
    TransferArrayValue(transfer, array);
}
template <typename T, size_t N>
void TransferValue(DirectBinaryWrite& transfer, StaticArray<T, N>& array)
{
    TransferArrayValue(transfer, array);
}

// A stored count above N: the first N elements are kept and the rest skipped
// (they were bounded by the bytes left before anything was read).
template <typename TRead, typename T, size_t N>
requires(std::is_same_v<TRead, DirectBinaryRead> ||
         std::is_same_v<TRead, SwappedBinaryRead>) void TransferValue(TRead& transfer, StaticArray<T, N>& array)
{
    const int32_t count = static_cast<int32_t>(transfer.ReadUInt32());
    if (!transfer.CheckStoredCount(count, kArrayMinStoredSize<T>))
        return;
    const size_t kept = static_cast<size_t>(count) < N ? static_cast<size_t>(count) : N;
    if constexpr (kArrayBlockCopy<T> && std::is_same_v<TRead, DirectBinaryRead>)
    {
        if (kept > 0)
            transfer.ReadBytes(array.data(), kept * sizeof(T));
    }
    else
    {
        for (size_t i = 0; i < kept; ++i)
            TransferArrayElement(transfer, array[i]);
    }
    for (size_t i = kept; i < static_cast<size_t>(count); ++i)
    {
        T surplus{};
        TransferArrayElement(transfer, surplus);
    }
}

template <typename T, size_t N>
void TransferValue(TolerantBinaryRead& transfer, StaticArray<T, N>& array)
{
    int32_t count = static_cast<int32_t>(N);
    if (transfer.BeginArrayField(kTypeNameArray, kTypeNameArray, count) == 0)
        return;
    const int32_t kept = count < 0 ? 0 : (static_cast<size_t>(count) < N ? count : static_cast<int32_t>(N));
    if (kept > 0)
    {
        const int32_t probe = transfer.BeginField(kTypeNameData, SerializeTraits<T>::TypeName(), nullptr,
                                                  SerializeTraits<T>::kTolerantFlags);
        if (probe != 0)
        {
            TolerantReadFrame& frame = *transfer.GetCurrentFrame();
            const int64_t first = frame.m_Position;
            const int64_t stride = frame.m_StoredEntry.Entry().m_ByteSize;
            const TypeTreeIterator firstChild = frame.m_StoredEntry.FirstChild();
            transfer.GetCurrentArrayFrame()->m_ElementCounter = 0;
            if (probe == TolerantBinaryRead::kFieldFoundFixedSize)
            {
                for (int32_t i = 0; i < kept; ++i)
                {
                    TolerantReadFrame& element = *transfer.GetCurrentFrame();
                    element.m_Position = first + static_cast<int64_t>(i) * stride;
                    element.m_NextChildPosition = element.m_Position;
                    element.m_NextChild = firstChild;
                    transfer.GetCurrentArrayFrame()->m_ElementCounter = i + 1;
                    TransferArrayElement(transfer, array[static_cast<size_t>(i)]);
                }
                transfer.EndField();
            }
            else
            {
                transfer.EndField();
                for (int32_t i = 0; i < kept; ++i)
                    TransferField(transfer, kTypeNameData, array[static_cast<size_t>(i)]);
            }
        }
    }
    transfer.EndArrayField();
}

// ---- The blob of an owner ---------------------------------------------------------------

// Bytes a stored blob size may reserve at most: a damaged size must not take
// more memory than the remaining data could fill. Records in memory are at most
// four times their stored size (an empty array: 4 stored bytes, 16 in memory),
// plus the fixed part of a root.
inline size_t BoundBlobReservation(uint32_t storedSize, uint64_t bytesLeft)
{
    constexpr uint64_t kRootSlack = 16 * 1024;
    const uint64_t bound = bytesLeft > (UINT64_MAX - kRootSlack) / 4 ? UINT64_MAX : bytesLeft * 4 + kRootSlack;
    return static_cast<size_t>(storedSize < bound ? storedSize : bound);
}

template <typename TTransfer>
uint64_t BlobBytesLeft(TTransfer& transfer)
{
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        const int64_t left = transfer.GetStoredEnd() - transfer.GetCurrentPosition();
        return left > 0 ? static_cast<uint64_t>(left) : 0;
    }
    else
    {
        StreamReadCursor& cursor = transfer.GetCursor();
        const uint64_t position = cursor.GetPosition();
        return cursor.GetRangeEnd() > position ? cursor.GetRangeEnd() - position : 0;
    }
}

// The owner's size field, then its root (made with its defaults when missing,
// after reserving the stored size in the arena), then the root's fields. The
// type tree is built from a default root on the stack and touches neither the
// owner's root nor its arena.
template <typename TTransfer, typename TRoot>
void TransferBlob(TTransfer& transfer, TRoot*& root, const char* rootName, uint32_t& size, const char* sizeName,
                  memory::ChainedAllocator& arena)
{
    if constexpr (std::is_same_v<TTransfer, TypeTreeBuilder>)
    {
        TransferField(transfer, sizeName, size);
        TRoot record{};
        TransferField(transfer, rootName, record);
    }
    else
    {
        ScopedBlobAllocator scope(arena);
        TransferField(transfer, sizeName, size);
        if (root == nullptr)
        {
            if constexpr (kTransferReadsValues<TTransfer>)
                arena.Reserve(BoundBlobReservation(size, BlobBytesLeft(transfer)));
            else
                arena.Reserve(size);
            root = NewBlobRecord<TRoot>();
        }
        if (root != nullptr)
        {
            TransferField(transfer, rootName, *root);
        }
        else
        {
            TRoot scratch{};
            TransferField(transfer, rootName, scratch);
        }
    }
}
} // namespace sorvik

template <typename T>
struct SerializeTraits<sorvik::OffsetPtr<T>>
{
    static const char* TypeName() { return "OffsetPtr"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = ::kMinStoredSize<T>;
};

template <typename T>
struct SerializeTraits<sorvik::BlobArray<T>>
{
    static const char* TypeName() { return kTypeNameVector; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 4;
};

template <typename T, size_t N>
struct SerializeTraits<sorvik::StaticArray<T, N>>
{
    static const char* TypeName() { return "staticvector"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 4;
};
