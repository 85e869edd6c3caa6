/*
 * Drives a ConstantRing on top of a real scratch buffer and checks where its blocks land and which
 * bytes they hold. Values are written into the current block, Bind reports its buffer and offset,
 * and AdvanceBlock moves on while carrying the values over. The tests follow that cycle inside one
 * allocation, across the end of one, and through a saved and restored layout.
 */
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"

namespace
{
struct Binding
{
    metal::Buffer* buffer;
    uint32_t offset;
};

class ConstantRingTest : public testing::Test
{
protected:
    MetalTestDevice m_Device;
    // Declared before the ring, which keeps a pointer to it, so the ring is destroyed first.
    MetalScratchBuffer m_Scratch{0, 0x400000, 16, 4};
    ConstantRing m_Ring;

    void SetUp() override
    {
        m_Ring.SetScratchBuffer(&m_Scratch);
        m_Ring.Reset();
    }
    // One vertex buffer of 96 bytes and one fragment buffer of 32 (block 192).
    void Layout()
    {
        m_Ring.BeginLayout();
        m_Ring.AddBuffer(1, 96, 0);
        m_Ring.AddBuffer(2, 32, 1);
        m_Ring.EndLayout();
    }
    Binding BindVertex()
    {
        Binding binding{};
        // Bind reports the current block without moving on, so a test calls AdvanceBlock itself
        // between two binds.
        m_Ring.Bind(1, 0,
                    [&](int32_t, metal::Buffer* buffer, uint32_t offset, int32_t) {
                        binding = {buffer, offset};
                    });
        return binding;
    }
};

TEST_F(ConstantRingTest, UnchangedDrawsBindCopiesOneBlockApart)
{
    Layout();
    EXPECT_EQ(m_Ring.BlockSize(), 192);
    for (int i = 0; i < 96; ++i)
        m_Ring.BufferData(1, 0)[i] = static_cast<uint8_t>(i + 1);
    const Binding first = BindVertex();
    m_Ring.AdvanceBlock();
    const Binding second = BindVertex();
    m_Ring.AdvanceBlock();
    // Both offsets are read through the first buffer's contents below, which is meaningful only if
    // the buffers match.
    ASSERT_EQ(second.buffer, first.buffer);
    EXPECT_EQ(second.offset, first.offset + 192);
    const uint8_t* contents = static_cast<uint8_t*>(first.buffer->Contents());
    EXPECT_EQ(std::memcmp(contents + first.offset, contents + second.offset, 192), 0);
    EXPECT_EQ(contents[second.offset + 95], 96);
}

TEST_F(ConstantRingTest, ABlockThatDoesNotFitMovesToANewAllocationWithItsContents)
{
    Layout();
    const metal::Buffer* firstBuffer = m_Ring.CurrentBuffer();
    const uint32_t firstBase = m_Ring.BaseOffset();
    // Fill the 256 KiB allocation up to its last whole block.
    const int32_t blocks = static_cast<int32_t>(ConstantRing::kAllocationGranule) / 192;
    // Starts at 1 because block 0 is already current: 262144 / 192 gives 1365 whole blocks, so
    // 1364 advances reach the last one.
    for (int32_t i = 1; i < blocks; ++i)
        m_Ring.AdvanceBlock();
    EXPECT_EQ(m_Ring.CurrentBuffer(), firstBuffer);
    std::memset(m_Ring.BufferData(2, 1), 0x5A, 32);
    m_Ring.AdvanceBlock();
    EXPECT_EQ(m_Ring.Position(), 0);
    EXPECT_GE(m_Ring.CurrentAllocation().size, ConstantRing::kAllocationGranule);
    EXPECT_NE(m_Ring.BaseOffset(), firstBase) << "a new allocation";
    EXPECT_EQ(m_Ring.BufferData(2, 1)[0], 0x5A);
    EXPECT_EQ(m_Ring.BufferData(2, 1)[31], 0x5A);
}

TEST_F(ConstantRingTest, SavedLayoutComesBackWithItsValues)
{
    Layout();
    std::memset(m_Ring.BufferData(1, 0), 7, 96);
    m_Ring.SaveLayout();
    m_Ring.BeginLayout();
    m_Ring.AddBuffer(1, 128, 0);
    m_Ring.EndLayout();
    // Overwrites more bytes than the saved buffer had, so storage shared with the saved values
    // would show up as 9.
    std::memset(m_Ring.BufferData(1, 0), 9, 128);
    m_Ring.RestoreLayout();
    EXPECT_EQ(m_Ring.BlockSize(), 192);
    EXPECT_EQ(m_Ring.BufferData(1, 0)[0], 7);
    EXPECT_EQ(m_Ring.BufferData(1, 0)[95], 7);
}
} // namespace
