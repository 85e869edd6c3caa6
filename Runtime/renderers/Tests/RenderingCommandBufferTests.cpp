/*
 * Tests the command buffer's byte stream, the per-event lists that select and run buffers, and the
 * temporary textures a buffer holds while it executes. Stream tests append commands and walk them
 * back with ReadCommands, comparing sizes, offsets and raw bytes. Event-list tests install a
 * recording executor to see which buffers ran. The temporaries tests use a fixture with a
 * recording device and a texture pool, and judge the result by the pool's lent count.
 */
#include "Runtime/renderers/RenderingCommandBuffer.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
// Shared by the whole file, so a test clears it before it installs RecordExecution.
std::vector<RenderingCommandBuffer*> s_Executed;
void RecordExecution(RenderingCommandBuffer& buffer, void*, void*)
{
    s_Executed.push_back(&buffer);
}

// Walks the stream and keeps the kinds. On a damaged stream the commands before the damage are
// still returned, and whole reports that the walk did not reach the end.
std::vector<RenderCommandKind> Kinds(const RenderingCommandBuffer& buffer, bool* whole = nullptr)
{
    std::vector<CommandStreamEntry> entries;
    const bool read = buffer.ReadCommands(entries);
    if (whole != nullptr)
        *whole = read;
    std::vector<RenderCommandKind> kinds;
    for (const CommandStreamEntry& entry : entries)
        kinds.push_back(entry.kind);
    return kinds;
}

TEST(RenderingCommandBufferTest, StreamHoldsCommandsAtTheirLayoutAndCountsDrawNodes)
{
    auto* buffer = new RenderingCommandBuffer("buffer");
    bool whole = false;
    EXPECT_TRUE(Kinds(*buffer, &whole).empty()) << "an empty stream holds nothing";
    EXPECT_TRUE(whole);

    // Takes 12 bytes: a 4-byte command id, the name index and the float. The draw that follows
    // starts at 12 and takes 16: the id, the two IDs and one packed word.
    buffer->SetGlobalFloat(3, 1.5f);
    buffer->DrawRenderer(7, 8, 2, -1);
    const uint64_t marker = 0x1122334455667788ull;
    // The id sits at 28, so the value lands on 32, already a multiple of 8. No padding is needed
    // and the size is 4 + 8 = 12.
    buffer->AppendCommand(kMarkerBegin, &marker, sizeof(marker));
    const float colour[4] = {1, 0, 0, 1};
    buffer->ClearRenderTarget(colour, 3, 1.0f, 0);
    // Of the four commands just the draw counts as a node.
    EXPECT_EQ(1, buffer->GetNodeCount());
    std::vector<CommandStreamEntry> entries;
    ASSERT_TRUE(buffer->ReadCommands(entries));
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ(kSetGlobalFloat, entries[0].kind);
    EXPECT_EQ(12u, entries[0].size);
    EXPECT_EQ(12u, entries[1].offset);
    EXPECT_EQ(16u, entries[1].size);
    // The marker's value sits at the next 8-byte boundary after its id.
    EXPECT_EQ(28u, entries[2].offset);
    EXPECT_EQ(12u, entries[2].size);
    uint64_t stored = 0;
    std::memcpy(&stored, buffer->GetStream().data() + 32, 8);
    EXPECT_EQ(marker, stored);
    int32_t packed = 0;
    // The last word of the draw, at 12 + 12 = 24, packs two signed 16-bit values: 2 in the low
    // half and -1 in the high half. Both need a cast to int16_t to get their sign back.
    std::memcpy(&packed, buffer->GetStream().data() + 12 + 12, 4);
    EXPECT_EQ(2, static_cast<int16_t>(packed & 0xFFFF));
    EXPECT_EQ(-1, static_cast<int16_t>(packed >> 16));

    buffer->Clear();
    EXPECT_TRUE(Kinds(*buffer).empty());
    EXPECT_EQ(0, buffer->GetNodeCount());
    // A heap buffer is given up through its reference count, not with delete.
    buffer->UnrefAndDelete();
}

TEST(RenderingCommandBufferTest, DamagedStreamEndsTheWalk)
{
    RenderingCommandBuffer buffer("damaged");
    buffer.SetGlobalFloat(1, 2.0f);
    // An array command whose count runs past the end of the stream.
    const int32_t payload[2] = {5, 1000};
    // The payload claims 1000 vectors with none behind it. The walk must check the count against
    // the bytes left, so it stops here and keeps just the float command.
    buffer.AppendCommand(kSetGlobalVectorArray, payload, sizeof(payload));
    bool whole = true;
    EXPECT_EQ((std::vector<RenderCommandKind>{kSetGlobalFloat}), Kinds(buffer, &whole));
    EXPECT_FALSE(whole);

    ScopedLogCapture log;
    // An unknown kind is refused on appending, with one logged error.
    EXPECT_FALSE(buffer.AppendCommand(static_cast<RenderCommandKind>(40), nullptr, 0));
    ASSERT_EQ(1u, log.Errors().size());
}

TEST(CommandBufferEventListsTest, FlagMasksSelectWhatAnEventRuns)
{
    CommandBufferEventLists lists(CommandBufferEventLists::kLightEventCount);
    auto* buffer = new RenderingCommandBuffer("masked");
    EXPECT_TRUE(lists.Add(2, buffer, 1024));
    buffer->UnrefAndDelete(); // the list holds its own reference
    EXPECT_EQ(1u, lists.TotalCount());
    // A buffer is selected when its mask shares a bit with the one asked for: 1024 & 1024 matches,
    // -1 has all bits set, and 1 & 1024 is 0.
    EXPECT_EQ(1u, lists.SelectForExecution(2, 1024).size());
    EXPECT_EQ(1u, lists.SelectForExecution(2, -1).size());
    EXPECT_TRUE(lists.SelectForExecution(2, 1).empty());
    EXPECT_TRUE(lists.SelectForExecution(3, -1).empty());

    s_Executed.clear();
    // The executor is global, so it is set back to null after the calls, before later tests can
    // run into it.
    SetCommandBufferExecutor(&RecordExecution);
    // Returns the number of buffers run: 0 for a mask that misses, 1 for the one that matches.
    EXPECT_EQ(0, lists.Execute(2, 1, nullptr, nullptr));
    EXPECT_EQ(1, lists.Execute(2, 1024, nullptr, nullptr));
    SetCommandBufferExecutor(nullptr);
    ASSERT_EQ(1u, s_Executed.size());
    EXPECT_EQ(lists.GetBuffers(2)[0], s_Executed[0]);

    ScopedLogCapture log;
    // Event 6 is out of range for light events, so the add fails and logs one error. The pointer
    // is still valid here because the list holds a reference.
    EXPECT_FALSE(lists.Add(6, buffer, 1));
    EXPECT_EQ(1u, log.Errors().size());
}

TEST(CommandBufferEventListsTest, CopiesHoldDistinctBuffersWithTheSameCommands)
{
    CommandBufferEventLists original(CommandBufferEventLists::kLightEventCount);
    auto* buffer = new RenderingCommandBuffer("shared");
    buffer->SetGlobalFloat(1, 2.0f);
    original.Add(0, buffer, 5);
    buffer->UnrefAndDelete();
    CommandBufferEventLists copy(CommandBufferEventLists::kLightEventCount);
    copy.CopyFrom(original);
    ASSERT_EQ(1u, copy.GetBuffers(0).size());
    EXPECT_NE(original.GetBuffers(0)[0], copy.GetBuffers(0)[0]);
    EXPECT_EQ(original.GetBuffers(0)[0]->GetStream(), copy.GetBuffers(0)[0]->GetStream());
    // The mask given was 5, and 5 & 4 is not zero, so the copied entry is selected.
    EXPECT_EQ(1u, copy.SelectForExecution(0, 4).size()) << "the flag mask came along";
    // Clearing the original must leave the copy's commands in place, which shows that the stream
    // itself was copied and not shared.
    original.GetBuffers(0)[0]->Clear();
    EXPECT_EQ((std::vector<RenderCommandKind>{kSetGlobalFloat}), Kinds(*copy.GetBuffers(0)[0]));
}

class CommandBufferTemporariesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The object model and the device come first, since the pool creates textures on them.
        // TearDown goes backwards and removes the pool while the device is still current.
        EnsureObjectModelForTests();
        SetCurrentGfxDevice(&m_Device);
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        DestroyTempRenderTexturePool();
        SetCurrentGfxDevice(nullptr);
    }
    RecordingGfxDevice m_Device;
};

TEST_F(CommandBufferTemporariesTest, LookupsFindTheFirstOfANameAndCleanupReturnsAll)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTextureSpec spec;
    spec.width = spec.height = 16;
    RenderTexture* first = pool.GetTemporary(spec);
    RenderTexture* second = pool.GetTemporary(spec);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const int32_t name = FastPropertyName("_Temp").index;
    RenderingCommandBuffer buffer("temporaries");
    {
        // Looking up a name before SetUpForExecution gives null and one error. The capture has its
        // own scope, so it ends before the valid lookups.
        ScopedLogCapture log;
        EXPECT_EQ(nullptr, buffer.FindTempRT(name));
        ASSERT_EQ(1u, log.Errors().size());
        EXPECT_NE(std::string::npos, log.Errors()[0].find("not setup for execution"));
    }
    buffer.SetUpForExecution();
    buffer.AddOwnTemporary(name, first);
    // Both textures share one name. The lookup returns the one added first, yet the clean-up must
    // give back both, so the lent count falls from 2 to 0.
    buffer.AddOwnTemporary(name, second);
    EXPECT_EQ(first, buffer.FindTempRT(name));
    EXPECT_EQ(2u, pool.GetLentCount());
    buffer.CleanupAfterRendering();
    EXPECT_EQ(0u, pool.GetLentCount());
    EXPECT_EQ(0u, buffer.GetOwnTemporaryCount());
}

// A light copied between a buffer's execution and its cleanup: the copy does
// not give back the original's temporaries, which the pool may by then have
// lent to someone else.
TEST_F(CommandBufferTemporariesTest, ACopyMadeBeforeCleanupLeavesTheTemporariesToTheOriginal)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTextureSpec spec;
    spec.width = spec.height = 16;
    RenderTexture* taken = pool.GetTemporary(spec);
    ASSERT_NE(nullptr, taken);
    const int32_t name = FastPropertyName("_Temp").index;
    auto* original = new RenderingCommandBuffer("executed");
    original->SetUpForExecution();
    original->AddOwnTemporary(name, taken);
    // The copy constructor takes the commands but not the temporaries, so each texture has one
    // buffer that gives it back.
    auto* copy = new RenderingCommandBuffer(*original);
    EXPECT_EQ(0u, copy->GetOwnTemporaryCount());
    original->CleanupAfterRendering();
    // The pool lends the same texture again; the copy's cleanup leaves it.
    EXPECT_EQ(taken, pool.GetTemporary(spec));
    ScopedLogCapture log;
    // The texture is lent out again at this point. Had the copy kept it in its list, this call
    // would return it under its new user and the lent count would be 0.
    copy->CleanupAfterRendering();
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(1u, pool.GetLentCount());
    // The second loan was made by the test directly, so no buffer returns it.
    pool.ReleaseTemporary(taken);
    original->UnrefAndDelete();
    copy->UnrefAndDelete();
}
} // namespace
