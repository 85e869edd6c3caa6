// The thread's arena for the playables' evaluation temporaries.
#include "Runtime/animation/AnimationEvaluationScratch.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace
{
bool Filled(const void* block, size_t size, unsigned char value)
{
    // Bytes are compared as unsigned char because 0xA5 is 165, which a signed char can't hold, so
    // a signed comparison would never match it.
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

TEST(AnimationEvaluationScratchTest, ScopesRewindAndLaterScopesReuseTheSameBlocks)
{
    void* firstOfFirstScope = nullptr;
    {
        const AnimationEvaluationScratchScope scope;
        const AnimationEvaluationTemp temp;
        void* a = temp.Get().Allocate(100, 16);
        void* b = temp.Get().Allocate(40, 64);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
        EXPECT_GE(reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(a) + 100) << "no overlap";
        std::memset(a, 0xA5, 100);
        {
            // A nested scope takes what follows and gives it back; what the
            // outer scope holds stays untouched, even past a block's end.
            const AnimationEvaluationScratchScope inner;
            const AnimationEvaluationTemp innerTemp;
            void* big = innerTemp.Get().Allocate(200 * 1024, 16);
            ASSERT_NE(big, nullptr);
            // The inner fills use 0x5A, so an overlap with the outer scope's 0xA5 bytes shows up
            // in the check after this scope closes.
            std::memset(big, 0x5A, 200 * 1024);
            void* small = innerTemp.Get().Allocate(32, 16);
            ASSERT_NE(small, nullptr);
            std::memset(small, 0x5A, 32);
        }
        EXPECT_TRUE(Filled(a, 100, 0xA5));
        void* afterInner = temp.Get().Allocate(40, 64);
        // b holds 40 bytes from a 64-byte boundary, so the next free aligned address is b + 64.
        // Getting exactly that one shows that both inner allocations were given back.
        EXPECT_EQ(afterInner, static_cast<void*>(static_cast<unsigned char*>(b) + 64)) << "rewound to the mark";
        firstOfFirstScope = a;
    }
    // By now the 200 KB request has been served once, so the loop, which asks for no more than
    // that, must leave this figure unchanged.
    const size_t reserved = AnimationEvaluationScratchReservedBytes();
    for (int frame = 0; frame < 3; ++frame)
    {
        const AnimationEvaluationScratchScope scope;
        const AnimationEvaluationTemp temp;
        EXPECT_EQ(temp.Get().Allocate(100, 16), firstOfFirstScope);
        EXPECT_NE(temp.Get().Allocate(200 * 1024, 16), nullptr);
    }
    EXPECT_EQ(AnimationEvaluationScratchReservedBytes(), reserved) << "the blocks are reused, not added";
}

TEST(AnimationEvaluationScratchTest, RefusesWhatNoEvaluationAsksAndUsesTheHeapOutsideAScope)
{
    {
        const AnimationEvaluationScratchScope scope;
        const AnimationEvaluationTemp temp;
        // Rounding this size up to a multiple of 16 would wrap around: SIZE_MAX - 8 + 15 comes out
        // as 6. A null result shows that the request isn't mistaken for a tiny one.
        EXPECT_EQ(temp.Get().Allocate(SIZE_MAX - 8, 16), nullptr);
        EXPECT_EQ(temp.Get().Allocate(16, 3), nullptr) << "not a power of two";
    }
    const size_t reserved = AnimationEvaluationScratchReservedBytes();
    // No scope is open here, so the block adds nothing to the reserved bytes, and no rewind gives
    // it back: the test has to free it itself.
    const AnimationEvaluationTemp temp;
    void* block = temp.Get().Allocate(128 * 1024, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(AnimationEvaluationScratchReservedBytes(), reserved);
    temp.Get().Deallocate(block);
}
} // namespace
