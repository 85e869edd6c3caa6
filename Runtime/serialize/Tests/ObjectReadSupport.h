#pragma once
// Reading one object's stored bytes with every reader, for the tests of
// classes whose stored form all three readers must agree on.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/serialize/Tests/TransferTestSupport.h"

// The object's bytes read into three fresh objects from make(): by the direct
// reader, by the swapped reader over the bytes swapped by the tree, and by the
// tolerant reader, in that order.
template <typename T, typename TMake>
std::vector<T*> ReadObjectWithEveryReader(const ByteArray& bytes, const TypeTree& tree, TMake make)
{
    T* direct = make();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    T* swapped = make();
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    T* tolerant = make();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    return {direct, swapped, tolerant};
}
