#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"

namespace
{
constexpr uint32_t k4MiB = 0x400000;

class MetalScratchBufferTest : public testing::Test
{
protected:
    MetalTestDevice m_Device;

    static void SetFrames(int32_t current, int32_t completed)
    {
        GetMetalGlobals().currentFrameIndex.store(current);
        GetMetalGlobals().completedFrameIndex.store(completed);
    }
    // Starts the next frame the way the device does; the GPU keeps up to lag frames behind.
    static void NextFrame(MetalScratchBuffer& scratch, int32_t lag)
    {
        const int32_t frame = MetalCurrentFrameIndex() + 1;
        SetFrames(frame, std::max(0, frame - lag));
        scratch.BeginFrame();
    }
};

TEST_F(MetalScratchBufferTest, AlignsByDivisionWithinOneChunk)
{
    MetalScratchBuffer scratch(0, k4MiB, 16, 4);
    MetalScratchAllocation first, second, third;
    uint8_t* a = static_cast<uint8_t*>(scratch.Allocate(100, &first, 64));
    uint8_t* b = static_cast<uint8_t*>(scratch.Allocate(100, &second, 64));
    uint8_t* c = static_cast<uint8_t*>(scratch.Allocate(8, &third, 36)); // a vertex size, not a power of two
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first.contents, a);
    EXPECT_EQ(b, a + 128);
    EXPECT_EQ(second.offset, 128u);
    EXPECT_EQ(second.buffer, first.buffer);
    EXPECT_EQ(c, a + 252);
    EXPECT_EQ(third.frameIndex, 1);
}

TEST_F(MetalScratchBufferTest, SizesAndLabelsChunksInOrder)
{
    MetalScratchBuffer scratch(0, k4MiB, 16, 4);
    MetalScratchAllocation small, big;
    ASSERT_NE(scratch.Allocate(100, &small, 0), nullptr);
    ASSERT_NE(scratch.Allocate(5u << 20, &big, 0), nullptr) << "does not fit behind 100 bytes in 4 MiB";
    EXPECT_EQ(small.buffer->Length(), k4MiB);
    EXPECT_EQ(small.buffer->Label(), "ScratchBuffer0_0");
    EXPECT_EQ(big.buffer->Length(), 8u << 20);
    EXPECT_EQ(big.buffer->Label(), "ScratchBuffer0_1");
    EXPECT_EQ(big.offset, 0u) << "a block that does not fit starts the new chunk";
}

TEST_F(MetalScratchBufferTest, NewFrameSwitchesAndChunksInFlightAreNotReused)
{
    MetalScratchBuffer scratch(0, k4MiB, 3, 1);
    MetalScratchAllocation frame1, frame2, frame3, frame4, frame5;
    scratch.Allocate(16, &frame1, 0);
    NextFrame(scratch, 2); // frame 2, GPU finished nothing after frame 0
    scratch.Allocate(16, &frame2, 0);
    EXPECT_NE(frame2.buffer, frame1.buffer) << "the first allocation of a frame moves on, room or not";
    NextFrame(scratch, 2); // frame 3, completed 1: frame 1's chunk is not below it yet
    scratch.Allocate(16, &frame3, 0);
    EXPECT_NE(frame3.buffer, frame1.buffer);
    EXPECT_NE(frame3.buffer, frame2.buffer);
    EXPECT_EQ(frame3.buffer->Label(), "ScratchBuffer0_2");

    // Three chunks exist: the oldest queued one gets a fresh buffer although its frame is still in flight.
    NextFrame(scratch, 3); // frame 4, completed 1
    scratch.Allocate(16, &frame4, 0);
    EXPECT_EQ(frame4.buffer->Label(), "ScratchBuffer0_3");
    EXPECT_EQ(scratch.QueuedChunks(), 2u);

    // Frame 2 finished (completed 3): its chunk is taken again, buffer and all.
    NextFrame(scratch, 2); // frame 5, completed 3
    metal::Buffer* reused = nullptr;
    for (int i = 0; i < 1; ++i)
    {
        scratch.Allocate(16, &frame5, 0);
        reused = frame5.buffer;
    }
    EXPECT_EQ(reused->Label(), "ScratchBuffer0_1");
    EXPECT_EQ(frame5.offset, 0u);
}

TEST_F(MetalScratchBufferTest, TrimFreesAThirdOfIdleChunksAndKeepsTheMinimum)
{
    MetalScratchBuffer scratch(0, 1024, 16, 4);
    // Eleven frames with one allocation each while the GPU finishes nothing:
    // ten queued chunks and the current one.
    scratch.Allocate(16, nullptr, 0);
    for (int i = 0; i < 10; ++i)
    {
        NextFrame(scratch, 100);
        scratch.Allocate(16, nullptr, 0);
    }
    ASSERT_EQ(scratch.QueuedChunks(), 10u);
    EXPECT_EQ(scratch.TargetChunks(), 3);
    SetFrames(MetalCurrentFrameIndex(), MetalCurrentFrameIndex() + 1); // the GPU catches up

    // A check every 60 frames: 10 reusable free 3; 7 free 2; 5 free 1; then never below 4.
    std::vector<size_t> changes;
    for (int frame = 0; frame < 5 * 60; ++frame)
    {
        const size_t before = scratch.QueuedChunks();
        NextFrame(scratch, 0);
        if (scratch.QueuedChunks() != before)
            changes.push_back(scratch.QueuedChunks());
    }
    EXPECT_EQ(changes, (std::vector<size_t>{7, 5, 4}));
}

TEST_F(MetalScratchBufferTest, NothingIsTrimmedWhileAtMostOneChunkIsIdle)
{
    MetalScratchBuffer scratch(0, 1024, 16, 1);
    scratch.Allocate(16, nullptr, 0);
    for (int i = 0; i < 5; ++i)
    {
        NextFrame(scratch, 100);
        scratch.Allocate(16, nullptr, 0);
    }
    // Only the oldest chunk completed.
    const int32_t oldest = 1;
    SetFrames(MetalCurrentFrameIndex(), oldest + 1);
    for (int i = 0; i < 120; ++i)
    {
        GetMetalGlobals().currentFrameIndex.fetch_add(1);
        scratch.BeginFrame();
    }
    EXPECT_EQ(scratch.QueuedChunks(), 5u);
}

double s_FakeNow = 0.0;

TEST_F(MetalScratchBufferTest, StatisticsFollowFramesThatSwitchAndTheWindowResets)
{
    s_FakeNow = 0.0;
    SetElapsedRealtimeClock([] { return s_FakeNow; });
    MetalScratchBuffer scratch(0, 1024, 16, 4);
    scratch.Allocate(16, nullptr, 0);
    scratch.Allocate(2000, nullptr, 0); // a second switch in the same frame
    NextFrame(scratch, 0);
    EXPECT_EQ(scratch.WindowFrames(), 1);
    EXPECT_EQ(scratch.AverageSwitches(), 2);
    EXPECT_EQ(scratch.TargetChunks(), 6);
    NextFrame(scratch, 0); // no allocation in frame 2
    EXPECT_EQ(scratch.WindowFrames(), 1);
    EXPECT_EQ(scratch.TargetChunks(), 6);
    s_FakeNow = 10.0;
    NextFrame(scratch, 0);
    EXPECT_EQ(scratch.WindowFrames(), 0);
    EXPECT_EQ(scratch.TargetChunks(), 6) << "the target follows the next frame that switches";
    SetElapsedRealtimeClock(nullptr);
}

TEST_F(MetalScratchBufferTest, ReleaseAllDefersAChunkInFlightUntilItsFrameCompletes)
{
    MetalDeferredChunkQueue deferred;
    {
        MetalScratchBuffer scratch(0, 1024, 16, 4, &deferred);
        SetFrames(20, 5);
        scratch.Allocate(16, nullptr, 0);
    }
    ASSERT_EQ(deferred.size(), 1u);
    ProcessDeferredChunkReleases(deferred, false); // frame 20, but frame 20 is not complete
    EXPECT_EQ(deferred.size(), 1u);
    SetFrames(21, 21);
    ProcessDeferredChunkReleases(deferred, false); // complete, but 21 is not a multiple of 10
    EXPECT_EQ(deferred.size(), 1u);
    SetFrames(30, 21);
    ProcessDeferredChunkReleases(deferred, false);
    EXPECT_TRUE(deferred.empty());
}
} // namespace
