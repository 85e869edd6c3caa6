#pragma once
// Strings and arrays: a signed 32-bit count followed by the elements.
//
// | Value                          | Binary form                                  |
// | engine string                  | int32 length, the characters (no terminator) |
// | std::vector of engine strings  | int32 count, each string padded to 4         |
// | dynamic_array<E>               | int32 count, the elements                    |
//
// In a type tree an array is an "Array" entry (is-array) with "size" ("int") and
// one "data" element; a string is a "string" holding an "Array" of "char"
// followed by padding to 4, a container field is a "vector" around the "Array".
// A single string field pads after its characters; the padding after a byte
// array is the owner's (TransferAlign after the field).
//
// Counts are outside input: a read checks the stored count against the bytes
// that remain before sizing anything. A negative or larger count leaves the
// value empty and marks the read as failed. An empty destination array takes
// the reader's memory label before it is sized.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TransferField.h"

template <>
struct SerializeTraits<core::string>
{
    static const char* TypeName() { return kTypeNameString; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantLeafField;
    static constexpr size_t kMinStoredSize = 4; // the length
};

template <typename E, size_t A>
struct SerializeTraits<dynamic_array<E, A>>
{
    static const char* TypeName() { return kTypeNameVector; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 4; // the count
};

template <typename E, typename TAllocator>
struct SerializeTraits<std::vector<E, TAllocator>>
{
    static const char* TypeName() { return kTypeNameVector; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 4; // the count
};

// Elements stored as their memory image (numbers other than bool, structures
// declared with VELTO_TRANSFER_AS_MEMORY_IMAGE) move as one block in the
// direct read and the write.
template <typename E>
inline constexpr bool kArrayBlockCopy = kStoredAsItsBytes<E>;

// The fewest stored bytes one element can take: the bound on a stored count,
// so that a damaged count cannot make a read allocate many times the data.
template <typename E>
inline constexpr size_t kArrayMinStoredSize = kArrayBlockCopy<E> ? sizeof(E) : kMinStoredSize<E>;

// ---- Containers -------------------------------------------------------------

template <typename E, size_t A>
size_t ArraySize(const dynamic_array<E, A>& array)
{
    return array.size();
}
template <typename E, typename TAllocator>
size_t ArraySize(const std::vector<E, TAllocator>& array)
{
    return array.size();
}

// Exactly count elements; an array without storage takes the reader's label
// first. False when the allocation failed (already reported).
template <typename E, size_t A>
bool ResizeArrayForRead(dynamic_array<E, A>& array, size_t count, MemoryLabel label)
{
    if (array.capacity() == 0)
        array.SetLabel(label);
    array.Resize(count, true);
    return array.size() == count;
}
// New strings are empty strings under the String label.
template <typename E, typename TAllocator>
bool ResizeArrayForRead(std::vector<E, TAllocator>& array, size_t count, MemoryLabel)
{
    if constexpr (std::is_same_v<E, core::string>)
        array.resize(count, core::string(kMemString));
    else
        array.resize(count);
    return array.size() == count;
}

// A string is the array of its characters; it keeps its own label. A string
// that borrows its characters is copied into storage of its own first.
inline size_t ArraySize(const core::string& text)
{
    return text.size();
}
inline bool ResizeArrayForRead(core::string& text, size_t count, MemoryLabel)
{
    text.Resize(count, false);
    return text.size() == count && text.MutableData() != nullptr;
}

// Where a read writes an array's elements.
template <typename TContainer>
auto* ArrayDataForRead(TContainer& array)
{
    return array.data();
}
inline char* ArrayDataForRead(core::string& text)
{
    return text.MutableData();
}

// ---- One element, without framing ---------------------------------------------

template <typename TTransfer, typename E>
inline void TransferArrayElement(TTransfer& transfer, E& element)
{
    if constexpr (kIsBasicSerializeType<E>)
        TransferBasicValue(transfer, element);
    else if constexpr (std::is_same_v<TTransfer, DirectBinaryRead> && TransferAsFixedRun<E>::value)
        TransferFixedRun(transfer, element);
    else
        TransferValue(transfer, element);
}

// ---- Arrays -------------------------------------------------------------------

template <typename TContainer>
void TransferArrayValue(TypeTreeBuilder& transfer, TContainer&)
{
    using E = std::remove_reference_t<decltype(std::declval<TContainer&>()[0])>;
    int32_t count = 0;
    E element{};
    transfer.BeginArrayField(kTypeNameArray, kTypeNameArray, &count, 0);
    TransferField(transfer, kTypeNameData, element);
    transfer.EndArrayField();
}

template <typename TRead, typename TContainer>
requires(std::is_same_v<TRead, DirectBinaryRead> ||
         std::is_same_v<TRead, SwappedBinaryRead>) void TransferArrayValue(TRead& transfer, TContainer& array)
{
    using E = std::remove_reference_t<decltype(array[0])>;
    const int32_t count = static_cast<int32_t>(transfer.ReadUInt32());
    if (!transfer.CheckStoredCount(count, kArrayMinStoredSize<E>) ||
        !ResizeArrayForRead(array, static_cast<size_t>(count), transfer.GetMemoryLabel()))
    {
        ResizeArrayForRead(array, 0, transfer.GetMemoryLabel());
        return;
    }
    if constexpr (kArrayBlockCopy<E> && (std::is_same_v<TRead, DirectBinaryRead> || sizeof(E) == 1))
    {
        if (count > 0)
            transfer.ReadBytes(array.data(), static_cast<size_t>(count) * sizeof(E));
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            TransferArrayElement(transfer, array[static_cast<size_t>(i)]);
    }
}

template <typename TContainer>
void TransferArrayValue(DirectBinaryWrite& transfer, TContainer& array)
{
    using E = std::remove_reference_t<decltype(array[0])>;
    const size_t count = ArraySize(array);
    transfer.WriteUInt32(static_cast<uint32_t>(count));
    if constexpr (kArrayBlockCopy<E>)
    {
        if (count > 0)
            transfer.WriteBytes(array.data(), count * sizeof(E));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            TransferArrayElement(transfer, array[i]);
    }
}

template <typename TContainer>
void TransferArrayValue(IDRemapTransfer& transfer, TContainer& array)
{
    using E = std::remove_reference_t<decltype(array[0])>;
    if constexpr (!kIsBasicSerializeType<E>)
    {
        const size_t count = ArraySize(array);
        for (size_t i = 0; i < count; ++i)
            TransferValue(transfer, array[i]);
    }
}

// The stored array inside the field the caller began: 0 when it has no
// "Array" (the destination is left as it was), else 1. Elements of a fixed
// stored size are addressed by index (fixed-run records whose stored layout
// is their own read as their runs); others are looked up one by one, each
// through the reader's converter when stored as another type.
template <typename TContainer>
int32_t TransferArrayValue(TolerantBinaryRead& transfer, TContainer& array)
{
    using E = std::remove_reference_t<decltype(array[0])>;
    const size_t kept = ArraySize(array);
    int32_t count = static_cast<int32_t>(kept);
    if constexpr (kIsBasicSerializeType<E>)
    {
        // Stored as the asked basic values, from the compiled table: no frames.
        int64_t first = 0;
        if (transfer.ReadCompiledArray(SerializeTraits<E>::TypeName(), sizeof(E), count, first))
        {
            if (count < 0 || !ResizeArrayForRead(array, static_cast<size_t>(count), transfer.GetMemoryLabel()))
                count = 0;
            // Values stored as their bytes in this byte order, all in the
            // locked block: one copy, the bytes the reads one by one would give.
            if constexpr (kArrayBlockCopy<E>)
            {
                if (count > 0 && (sizeof(E) == 1 || !transfer.NeedsSwap()) &&
                    transfer.GetCursor().TryReadBytesAt(static_cast<uint64_t>(first), ArrayDataForRead(array),
                                                        static_cast<size_t>(count) * sizeof(E)))
                    return 1;
            }
            for (int32_t i = 0; i < count; ++i)
                TransferBasicValueAt(transfer, first + static_cast<int64_t>(i) * int64_t(sizeof(E)),
                                     array[static_cast<size_t>(i)]);
            return 1;
        }
    }
    if (transfer.BeginArrayField(kTypeNameArray, kTypeNameArray, count) == 0)
        return 0;
    if (count < 0 || !ResizeArrayForRead(array, static_cast<size_t>(count), transfer.GetMemoryLabel()))
        count = 0;
    // Members a stored element lacks keep their value: for elements the array
    // gained, the element type's own default, never what the storage held
    // before (growing an array of plain values leaves its new bytes as they
    // were).
    if constexpr (std::is_trivially_copyable_v<E>)
    {
        for (size_t i = kept; i < static_cast<size_t>(count); ++i)
            array[i] = E();
    }
    if (count > 0)
    {
        const char* elementType = SerializeTraits<E>::TypeName();
        const uint32_t elementFlags = SerializeTraits<E>::kTolerantFlags;
        const int32_t probe = transfer.BeginField(kTypeNameData, elementType, nullptr, elementFlags);
        if (probe != 0)
        {
            TolerantReadFrame& frame = *transfer.GetCurrentFrame();
            const int64_t first = frame.m_Position;
            const int64_t stride = frame.m_StoredEntry.Entry().m_ByteSize;
            const TypeTreeIterator firstChild = frame.m_StoredEntry.FirstChild();
            transfer.GetCurrentArrayFrame()->m_ElementCounter = 0;
            if (probe == TolerantBinaryRead::kFieldFoundFixedSize)
            {
                // Fixed-run records stored in their own layout: each element
                // in the locked block is read as the direct read's run.
                [[maybe_unused]] uint8_t runStarts = 0;
                [[maybe_unused]] uint32_t runBound = 0;
                [[maybe_unused]] uint32_t runEnds[4] = {};
                if constexpr (TransferAsFixedRun<E>::value)
                {
                    // (Elements a multiple of 4 apart all start where the first does.)
                    const uint8_t residues = (stride & 3) == 0 ? static_cast<uint8_t>(1u << (first & 3)) : 0xf;
                    runStarts = transfer.StoredRunStarts(frame.m_StoredEntry, TolerantRunLayoutOf<E>(), residues,
                                                         runBound, runEnds);
                }
                for (int32_t i = 0; i < count; ++i)
                {
                    TolerantReadFrame& element = *transfer.GetCurrentFrame();
                    element.m_Position = first + static_cast<int64_t>(i) * stride;
                    element.m_NextChildPosition = element.m_Position;
                    element.m_NextChild = firstChild;
                    transfer.GetCurrentArrayFrame()->m_ElementCounter = i + 1;
                    if constexpr (TransferAsFixedRun<E>::value)
                    {
                        StreamReadCursor& cursor = transfer.GetCursor();
                        const uint32_t residue = static_cast<uint32_t>(element.m_Position & 3);
                        uint8_t* const at = ((runStarts >> residue) & 1) != 0
                                                ? cursor.BlockAt(static_cast<uint64_t>(element.m_Position), runBound)
                                                : nullptr;
                        if (at != nullptr)
                        {
                            TolerantElementRunRead run(transfer.GetOptions(), at, cursor.GetBlockStart());
                            TransferValue(run, array[static_cast<size_t>(i)]);
                            cursor.CloseRun(at + runEnds[residue]);
                            continue;
                        }
                    }
                    TransferArrayElement(transfer, array[static_cast<size_t>(i)]);
                }
                transfer.EndField();
            }
            else
            {
                transfer.EndField();
                for (int32_t i = 0; i < count; ++i)
                    TransferField(transfer, kTypeNameData, array[static_cast<size_t>(i)]);
            }
        }
    }
    transfer.EndArrayField();
    return 1;
}

template <typename TTransfer, typename E, size_t A>
void TransferValue(TTransfer& transfer, dynamic_array<E, A>& array)
{
    TransferArrayValue(transfer, array);
}

template <typename TTransfer, typename E, typename TAllocator>
void TransferValue(TTransfer& transfer, std::vector<E, TAllocator>& array)
{
    TransferArrayValue(transfer, array);
}

// ---- Strings ------------------------------------------------------------------

void TransferString(TypeTreeBuilder& transfer, core::string& text);
void TransferString(DirectBinaryRead& transfer, core::string& text);
void TransferString(SwappedBinaryRead& transfer, core::string& text);
void TransferString(DirectBinaryWrite& transfer, core::string& text);
// 0 when the stored field has no "Array" (the string is left as it was).
int32_t TransferString(TolerantBinaryRead& transfer, core::string& text);
inline void TransferString(IDRemapTransfer&, core::string&) {}

// A string field: its characters, then padding to 4.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, core::string& text)
{
    TransferString(transfer, text);
    TransferAlign(transfer);
}

// ---- Shared names -------------------------------------------------------------

// A SharedConstString (an object's name) has the stored form of an engine
// string field: int32 length, the characters, padding to 4; in a type tree a
// "string" whose "Array" carries meta flag 1. A read name is stored under the
// String label (a common name costs nothing). The tolerant reader leaves the
// name as it was when the stored string has no "Array".
template <>
struct SerializeTraits<SharedConstString>
{
    static const char* TypeName() { return kTypeNameString; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantLeafField;
    static constexpr size_t kMinStoredSize = 4; // the length
};

void TransferValue(TypeTreeBuilder& transfer, SharedConstString& name);
void TransferValue(DirectBinaryRead& transfer, SharedConstString& name);
void TransferValue(SwappedBinaryRead& transfer, SharedConstString& name);
void TransferValue(DirectBinaryWrite& transfer, SharedConstString& name);
void TransferValue(TolerantBinaryRead& transfer, SharedConstString& name);
inline void TransferValue(IDRemapTransfer&, SharedConstString&) {}

// ---- The named list and array routines --------------------------------------------

using StringList = std::vector<core::string>;

template <typename TTransfer>
auto TransferStringArray(TTransfer& transfer, StringList& list)
{
    return TransferArrayValue(transfer, list);
}
template <typename TTransfer>
auto TransferByteArray(TTransfer& transfer, dynamic_array<uint8_t>& bytes)
{
    return TransferArrayValue(transfer, bytes);
}
template <typename TTransfer>
auto TransferVector3fArray(TTransfer& transfer, dynamic_array<Vector3f>& vectors)
{
    return TransferArrayValue(transfer, vectors);
}
template <typename TTransfer>
auto TransferIntArray(TTransfer& transfer, dynamic_array<int32_t>& values)
{
    return TransferArrayValue(transfer, values);
}
