#pragma once
// Shared by the particle-system tests: round trips of a stored value through
// every reading back end.
#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// Writes source, then reads it into fresh values through the direct, the
// byte-swapped and the tolerant readers and hands each to check; finally reads
// every truncation of the bytes, which must stop cleanly.
template <typename T, typename TCheck>
void RoundTripThroughEveryReader(T& source, TCheck check)
{
    const ByteArray bytes = WriteValue(source);
    TypeTree tree;
    BuildValueTree(source, tree);
    {
        T direct;
        ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
        SCOPED_TRACE("direct");
        check(direct);
    }
    {
        T swapped;
        ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped, kTransferSwapEndianess));
        SCOPED_TRACE("swapped");
        check(swapped);
    }
    {
        T tolerant;
        ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
        SCOPED_TRACE("tolerant");
        check(tolerant);
    }
    ScopedLogCapture truncationErrors;
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(bytes[i]);
        T damaged;
        ReadValue<DirectBinaryRead>(cut, damaged);
        T damagedTolerant;
        ReadTolerant(tree, cut, damagedTolerant);
    }
}

// Reads the value an older layout wrote through the tolerant reader.
template <typename TStored, typename T>
void ReadOlderLayout(TStored& stored, T& value)
{
    const ByteArray bytes = WriteValue(stored);
    TypeTree tree;
    BuildValueTree(stored, tree);
    ASSERT_TRUE(ReadTolerant(tree, bytes, value));
}
