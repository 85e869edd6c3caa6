#pragma once
// Helpers of the transfer tests: a value written, read, described and read
// tolerantly as the root of a memory stream, and the other-byte-order image of
// natively written data, made by walking the data's type tree.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"

using ByteArray = dynamic_array<uint8_t>;

inline ByteArray MakeBytes(std::initializer_list<uint8_t> bytes)
{
    ByteArray array;
    for (uint8_t byte : bytes)
        array.PushBack(byte);
    return array;
}

// The first length bytes of bytes, in storage of exactly that size: a reader
// that went past the cut would leave the block, where the sanitizers see it.
inline ByteArray CutBytes(const ByteArray& bytes, size_t length)
{
    ByteArray cut;
    if (length == 0 || length > bytes.size())
        return cut;
    cut.Resize(length, true);
    if (cut.size() == length)
        std::memcpy(cut.data(), bytes.data(), length);
    return cut;
}

inline std::vector<uint8_t> ToVector(const ByteArray& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Runs fn(DirectBinaryWrite&) over a fresh memory stream and returns its bytes.
template <typename TFunction>
ByteArray WriteWith(TFunction fn, TransferOptions options = kTransferNoOptions)
{
    ByteArray bytes;
    MemoryCacheWriter writer(bytes);
    DirectBinaryWrite transfer(options);
    transfer.GetCursor().Init(writer);
    fn(transfer);
    transfer.GetCursor().Finish();
    return bytes;
}

template <typename T>
ByteArray WriteValue(T& value, TransferOptions options = kTransferNoOptions)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { TransferField(transfer, "Base", value); }, options);
}

// Runs fn(TRead&) over the bytes; true when the stream did not fail.
template <typename TRead, typename TFunction>
bool ReadWith(const ByteArray& bytes, TFunction fn, TransferOptions options = kTransferNoOptions)
{
    MemoryCacheReader reader(bytes);
    TRead transfer(options, kMemDefault);
    transfer.GetCursor().Init(reader, 0, bytes.size());
    fn(transfer);
    transfer.GetCursor().Finish();
    return !transfer.HasFailed();
}

template <typename TRead, typename T>
bool ReadValue(const ByteArray& bytes, T& value, TransferOptions options = kTransferNoOptions)
{
    return ReadWith<TRead>(
        bytes, [&](TRead& transfer) { TransferField(transfer, "Base", value); }, options);
}

// The tree of the value as the root field "Base".
template <typename T>
void BuildValueTree(T& value, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    TransferField(builder, "Base", value);
}

// Runs fn(TolerantBinaryRead&) over bytes described by the stored root.
template <typename TFunction>
bool ReadTolerantWith(const TypeTreeIterator& storedRoot, const ByteArray& bytes, TFunction fn,
                      TransferOptions options = kTransferNoOptions)
{
    MemoryCacheReader reader(bytes);
    TolerantBinaryRead transfer;
    transfer.Init(storedRoot, 0, static_cast<int64_t>(bytes.size()), options, kMemDefault)
        .Init(reader, 0, bytes.size());
    fn(transfer);
    transfer.GetCursor().Finish();
    return !transfer.HasFailed();
}

template <typename T>
bool ReadTolerant(const TypeTree& stored, const ByteArray& bytes, T& value,
                  TransferOptions options = kTransferNoOptions)
{
    return ReadTolerantWith(
        stored.Root(), bytes, [&](TolerantBinaryRead& transfer) { TransferField(transfer, "Base", value); }, options);
}

// The bytes as a machine of the other byte order would have written them:
// every 2-, 4- and 8-byte leaf and every array count reversed. A packed colour
// ("rgba") keeps its byte order, as it does in stored data.
ByteArray SwapByTree(const TypeTree& tree, const ByteArray& native);
