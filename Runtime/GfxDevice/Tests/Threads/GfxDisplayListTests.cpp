/*
 * Records display lists through the client, replays them and checks the calls that arrive at the
 * recording device. A list is recorded between BeginDisplayListRecording and
 * EndDisplayListRecording; ending it also plays it once with the sheet passed in, so the expected
 * counts include that play. Values that change per call are described by patches, which point at
 * places in the recorded stream and are filled from the sheet of each call. FinishCommands must
 * run before the device is checked wherever commands are queued, and lists are released before the
 * client goes.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/Threads/GfxDeviceThreadTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
class GfxDisplayListTest : public testing::Test
{
protected:
    // Patches and sheets look names up, so the table has to exist first.
    void SetUp() override { InitPropertyNameTable(); }
    ScopedThreadTestCreator m_Creator;
};

// The stream position of the payload of the next command.
uint64_t NextPayloadPosition(GfxDeviceClient& client)
{
    // The 4 bytes skipped are the command's id: at write position 32 the payload starts at 36. Ask
    // right before writing the command, as any other write in between makes the result wrong.
    return client.GetCurrentStream()->GetWritePosition() + 4;
}

// Records ImmediateColor with its four floats patched from the sheet's
// "_ListTestTint" floats.
ThreadedDisplayList* RecordTintList(GfxDeviceClient& client, const ShaderPropertySheet* first)
{
    EXPECT_TRUE(client.BeginDisplayListRecording());
    DisplayListPatch patch;
    // Taken before ImmediateColor is written, so it points at the first of its four floats.
    patch.dataPosition = NextPayloadPosition(client);
    patch.name = FastPropertyName("_ListTestTint").index;
    patch.sheetOffset = -1;
    // Asks for four floats although TintSheet holds two, which brings the filling of missing
    // values into play.
    patch.requiredCount = 4;
    client.GetCurrentContext().patches[kDisplayListPatchFloat].push_back(patch);
    // The nines are placeholders; one that shows up on the device marks a float that was not
    // patched.
    client.ImmediateColor(9, 9, 9, 9);
    ThreadedDisplayList* list = nullptr;
    // Plays the list once with the first sheet, so callers find one colour more than the calls
    // they make.
    EXPECT_TRUE(client.EndDisplayListRecording(list, first));
    return list;
}

// An array of two floats, half of what the patch in RecordTintList asks for.
ShaderPropertySheet TintSheet(float a, float b)
{
    ShaderPropertySheet sheet;
    const float values[2] = {a, b};
    sheet.SetArray(FastPropertyName("_ListTestTint"), kShaderPropFloat, values, 2);
    return sheet;
}

TEST_F(GfxDisplayListTest, QueuedCallsReplayEachWithItsOwnValues)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    const ShaderPropertySheet first = TintSheet(1, 2);
    const ShaderPropertySheet second = TintSheet(3, 4);
    ThreadedDisplayList* list = RecordTintList(*client, &first);
    ASSERT_NE(list, nullptr);
    // Uses other values while the first play is still waiting. If the two shared one copy of the
    // stream, both colours would come out as 3, 4.
    list->Call(&second);
    // Nothing ran yet: both calls wait in the stream.
    EXPECT_TRUE(device->m_Colors.empty());
    client->FinishCommands();
    // The property stores 2 of the 4 floats: the rest are zeros.
    ASSERT_EQ(device->m_Colors.size(), 2u);
    EXPECT_EQ(device->m_Colors[0], (std::vector<float>{1, 2, 0, 0}));
    EXPECT_EQ(device->m_Colors[1], (std::vector<float>{3, 4, 0, 0}));
    list->Release();
    ThreadTestDestroy(client);
}

TEST_F(GfxDisplayListTest, MissingValuesFillMatricesWithIdentityAndBindingsWithZeros)
{
    GfxDeviceClient* client = ThreadTestMakeClient(0);
    ThreadTestDevice* device = ThreadTestLastDevice();
    ASSERT_TRUE(client->BeginDisplayListRecording());
    RecordingContext& context = client->GetCurrentContext();
    DisplayListPatch matrix;
    // Each patch takes its position just before its own command, because the transform written in
    // between moves the stream on.
    matrix.dataPosition = NextPayloadPosition(*client);
    matrix.name = FastPropertyName("_Missing").index;
    context.patches[kDisplayListPatchMatrix].push_back(matrix);
    Matrix4x4f scaled;
    scaled.MakeIdentity();
    // Makes the recorded matrix differ from identity, so finding identity on the device proves
    // that the patch replaced it.
    scaled.m_Data[0] = 5.0f;
    client->StoreWorldTransform(scaled);
    DisplayListPatch texture;
    // The payload of SetTextures starts with the stage and the count, 4 bytes each, and the patch
    // must point at the binding after them.
    texture.dataPosition = NextPayloadPosition(*client) + 8;
    texture.name = FastPropertyName("_MissingTex").index;
    texture.textureValueA = 3;
    context.patches[kDisplayListPatchTexture].push_back(texture);
    // None of these values is 0, and neither is the one in the patch, so the zeros checked below
    // must come from the missing property.
    TextureBinding binding{77, 1, 2};
    client->SetTextures(0, 1, &binding);
    ThreadedDisplayList* list = nullptr;
    const ShaderPropertySheet empty;
    // The sheet is present but empty, so both names are looked up and not found.
    ASSERT_TRUE(client->EndDisplayListRecording(list, &empty));
    // Without a render thread the list played on this thread at once.
    Matrix4x4f identity;
    identity.MakeIdentity();
    EXPECT_EQ(std::memcmp(&device->GetWorldMatrix(), &identity, sizeof(identity)), 0);
    ASSERT_EQ(device->m_Bindings.size(), 1u);
    EXPECT_EQ(device->m_Bindings[0].textureID, 0);
    EXPECT_EQ(device->m_Bindings[0].unit, 0);
    EXPECT_EQ(device->m_Bindings[0].sampler, 0);
    list->Release();
    ThreadTestDestroy(client);
}

TEST_F(GfxDisplayListTest, ListThatUploadsATextureIsDiscarded)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    ASSERT_TRUE(client->BeginDisplayListRecording());
    const uint8_t pixels[4] = {1, 2, 3, 4};
    // Makes the recording unfit to be kept. The client accepts the call as usual and refuses only
    // at the end.
    client->UploadTexture2D(1, 2, pixels, 4, 1, 1, 4, 1, 0);
    // A pointer that is not null and is never followed: the null checked below must have been
    // written by EndDisplayListRecording.
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(1);
    EXPECT_FALSE(client->EndDisplayListRecording(list, nullptr));
    EXPECT_EQ(list, nullptr);
    client->FinishCommands();
    // Discarding drops the recorded commands as well, so the upload does not reach the device even
    // after the stream is finished.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_UploadTexture2D), 0u);
    ThreadTestDestroy(client);
}

TEST_F(GfxDisplayListTest, CallWithoutPatchesWritesTheIdAndThePointerOnly)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ASSERT_TRUE(client->BeginDisplayListRecording());
    client->DisableScissor();
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndDisplayListRecording(list, nullptr));
    // Measured after the recording has ended, so the play done by EndDisplayListRecording is not
    // part of the difference.
    const uint32_t start = client->GetCommandStream()->GetWritePosition();
    list->Call(nullptr);
    // From 16 the id fills 16 to 19 and the pointer 24 to 31, which makes 16 bytes with the gap.
    // From 20 the pointer follows the id at once, which makes 12.
    const uint32_t end = client->GetCommandStream()->GetWritePosition();
    // The id, then the pointer on the next multiple of 8.
    EXPECT_EQ(end - start, start % 8 == 0 ? 16u : 12u);
    list->Release();
    ThreadTestDestroy(client);
}

TEST_F(GfxDisplayListTest, RecordingDoesNotNest)
{
    GfxDeviceClient* client = ThreadTestMakeClient(0);
    ASSERT_TRUE(client->BeginDisplayListRecording());
    // Opened after the first begin, so the one error counted belongs to the second.
    ScopedLogCapture log;
    EXPECT_FALSE(client->BeginDisplayListRecording());
    EXPECT_EQ(log.Errors().size(), 1u);
    ThreadedDisplayList* list = nullptr;
    // The refused begin must leave the outer recording open and able to end normally.
    ASSERT_TRUE(client->EndDisplayListRecording(list, nullptr));
    list->Release();
    ThreadTestDestroy(client);
}

// Lists calling lists: each records a call of the one before and a colour
// of its own level.
struct NestedLists
{
    // Ordered from the innermost list outwards: index 0 is level 1.
    std::vector<ThreadedDisplayList*> lists;
    // Gives up the test's own references, inner lists first. An inner list lives on through the
    // outer list that calls it. The vector is not cleared, so call this once.
    void Release()
    {
        for (ThreadedDisplayList* list : lists)
            list->Release();
    }
};

NestedLists RecordNested(GfxDeviceClient& client, int32_t levels)
{
    NestedLists nested;
    for (int32_t level = 1; level <= levels; ++level)
    {
        EXPECT_TRUE(client.BeginDisplayListRecording());
        // The second component tells the two colours of a level apart: 0 before the inner list is
        // called, 1 after it has returned.
        client.ImmediateColor(float(level), 0, 0, 0);
        // Called while recording, so the call becomes part of the new list.
        if (!nested.lists.empty())
            nested.lists.back()->Call(nullptr);
        client.ImmediateColor(float(level), 1, 0, 0);
        ThreadedDisplayList* list = nullptr;
        // Ending plays the new list with all its inner ones, so four levels leave 2 + 4 + 6 + 8 =
        // 20 colours on the device before a test makes its own call.
        EXPECT_TRUE(client.EndDisplayListRecording(list, nullptr));
        nested.lists.push_back(list);
    }
    return nested;
}

struct NestingCase
{
    const char* name;
    uint32_t flags;
};
const NestingCase kNestingCases[] = {{"RenderThread", 1}, {"OnTheCaller", 0}};
// Does not set up the name table, as these lists have no patches and look up no names. A test that
// adds names here needs it.
class GfxDisplayListNestingTest : public testing::TestWithParam<NestingCase>
{
protected:
    ScopedThreadTestCreator m_Creator;
};

TEST_P(GfxDisplayListNestingTest, FourLevelsReturnToEachOuterList)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam().flags);
    ThreadTestDevice* device = ThreadTestLastDevice();
    NestedLists nested = RecordNested(*client, 4);
    client->FinishCommands();
    // Drops the colours from the plays made while recording. FinishCommands comes first, so the
    // render thread has no more to add.
    device->m_Colors.clear();
    nested.lists[3]->Call(nullptr);
    client->FinishCommands();
    // The way in gives levels 4, 3, 2, 1 with 0, the way out 1, 2, 3, 4 with 1. A wrong return
    // position would lose or reorder the second half.
    std::vector<std::vector<float>> expected;
    for (int32_t level = 4; level >= 1; --level)
        expected.push_back({float(level), 0, 0, 0});
    for (int32_t level = 1; level <= 4; ++level)
        expected.push_back({float(level), 1, 0, 0});
    EXPECT_EQ(device->m_Colors, expected);
    nested.Release();
    ThreadTestDestroy(client);
}

TEST_P(GfxDisplayListNestingTest, AFifthLevelIsRefusedAndTheOuterListsGoOn)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam().flags);
    ThreadTestDevice* device = ThreadTestLastDevice();
    NestedLists nested = RecordNested(*client, 5);
    client->FinishCommands();
    device->m_Colors.clear();
    // Opened after the recording plays have finished, since ending the fifth list already reached
    // the limit once. The single message counted below belongs to the call that follows.
    ScopedLogCapture log;
    nested.lists[4]->Call(nullptr);
    client->FinishCommands();
    EXPECT_EQ(log.Count("GfxDeviceWorker: display lists nest deeper than 4 levels; the list is skipped"), 1u);
    // Levels 5 to 2 ran around the refused innermost list.
    ASSERT_EQ(device->m_Colors.size(), 8u);
    // The outermost colours come first and last, so level 5 went on after the refusal further in.
    EXPECT_EQ(device->m_Colors.front(), (std::vector<float>{5, 0, 0, 0}));
    EXPECT_EQ(device->m_Colors.back(), (std::vector<float>{5, 1, 0, 0}));
    nested.Release();
    ThreadTestDestroy(client);
}

// The outer list keeps the inner one for its own life: replaying it again and
// again must neither free the inner list nor leak references.
TEST_P(GfxDisplayListNestingTest, RepeatedReplaysOfAnOuterListKeepTheInnerListAlive)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam().flags);
    ThreadTestDevice* device = ThreadTestLastDevice();
    NestedLists nested = RecordNested(*client, 2);
    for (int32_t i = 0; i < 3; ++i)
        nested.lists[1]->Call(nullptr);
    client->FinishCommands();
    // Two references: the test's own and the one held by the outer list. Three replays must not
    // add to them, and the outer list keeps only the test's.
    EXPECT_EQ(nested.lists[0]->GetRefCount(), 2);
    EXPECT_EQ(nested.lists[1]->GetRefCount(), 1);
    // Recording ran each list once, then three replays of both levels.
    EXPECT_EQ(device->m_Colors.size(), 2u + 4u + 3u * 4u);
    nested.Release();
    ThreadTestDestroy(client);
}
// The name of the case becomes part of the test name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDisplayListNestingTest, testing::ValuesIn(kNestingCases),
                         [](const auto& param) { return std::string(param.param.name); });
} // namespace
