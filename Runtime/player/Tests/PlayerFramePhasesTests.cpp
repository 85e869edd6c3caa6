/*
 * Runs the player loop's core phases against a recording device and checks which device calls
 * happen, in what order and in which slot. The fixture's set-up fills the slots and the shared
 * call list collects entries such as "present@94", with "@-" when the code was called outside a
 * loop step. Tests then set the present mode, batch mode or frame flags, step the loop or call a
 * frame function directly, and compare the list. The slots, flags, device state and call list are
 * global, so each test depends on set-up resetting them and on clearing the list between its own
 * stages.
 */
#include "Runtime/player/PlayerFramePhases.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"

namespace
{
class PlayerFramePhasesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        // Emptied first, so that after registration the core phases are the only filled slots and
        // a hook left by another test can't run.
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
            SetPlayerLoopSlot(slot, nullptr);
        RecordedCalls().clear();
        RecordingDevice() = RecordingDeviceState();
        SetBatchMode(false);
        SetIsRenderingEnabledThisFrame(1);
        SetFrameRenderedNotPresented(0);
        SetFramePresentRequested(0);
        InstallRecordingDevice();
        RegisterCorePlayerLoopPhases();
        // Must follow the registration: it works on the slots that are filled at this point, and a
        // slot set later in a test records nothing by itself.
        TraceFilledPlayerLoopSlots();
        RecordCameraPasses();
    }
    void TearDown() override
    {
        // The slots outlive the fixture, so they are emptied before the device the phases use is
        // taken away.
        for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
            SetPlayerLoopSlot(slot, nullptr);
        RemoveRecordingDevice();
        SetBatchMode(false);
    }

    // The recorded calls of each of two loop steps, with a marker between them.
    std::vector<std::string> TwoSteps()
    {
        // Doesn't clear the list first, so it expects to be called before anything else in the
        // test has recorded a call.
        PlayerLoop();
        RecordedCalls().push_back("--");
        PlayerLoop();
        std::vector<std::string> presents;
        // Keeps just the marker, presents and camera renders; other recorded calls, such as the
        // frame sync, would otherwise break the exact comparison.
        for (const std::string& call : RecordedCalls())
            if (call == "--" || call.rfind("present@", 0) == 0 || call.rfind("renderCameras@", 0) == 0)
                presents.push_back(call);
        return presents;
    }
};

// A non-null function that registration has no reason to install. Filling slots with null instead
// would hide a registration that wrongly writes null to a slot outside the core list.
PlayerLoopFunction PlayerFramePhasesSentinel = [] {};

TEST_F(PlayerFramePhasesTest, RegistrationWritesOnlyTheCoreSlots)
{
    // Also overwrites what set-up registered, so the second registration is the one measured.
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        SetPlayerLoopSlot(slot, PlayerFramePhasesSentinel);
    RegisterCorePlayerLoopPhases();
    // Turns the list of core slots into a lookup by slot, so both directions are checked: a listed
    // slot left unwritten fails, and so does an unlisted slot that was written.
    bool core[kPlayerLoopSlotCount] = {};
    for (int slot : kCorePlayerLoopSlots)
        core[slot] = true;
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
    {
        if (core[slot])
            EXPECT_NE(GetPlayerLoopSlot(slot), PlayerFramePhasesSentinel) << "slot " << slot;
        else
            EXPECT_EQ(GetPlayerLoopSlot(slot), PlayerFramePhasesSentinel) << "slot " << slot;
    }
}

struct PresentTimingCase
{
    const char* name;
    int32_t presentMode;
    // The filtered list TwoSteps returns, with "--" between the first and second step.
    std::vector<std::string> expected;
};

class PlayerPresentTimingTest : public PlayerFramePhasesTest, public testing::WithParamInterface<PresentTimingCase>
{
};

TEST_P(PlayerPresentTimingTest, PresentsTheRenderedFrameWhereTheModeSays)
{
    RecordingGfx().SetPresentMode(GetParam().presentMode);
    EXPECT_EQ(TwoSteps(), GetParam().expected);
}

// In mode 0 the first step renders at 90 and presents nothing, since no earlier frame is waiting;
// the second presents that frame at 16 before rendering its own, which stays unpresented. Mode 1
// presents at 94 within the same step, and mode 2 renders without presenting.
const PresentTimingCase kPresentTimingCases[] = {
    {"NextStepStart", 0, {"renderCameras@90", "--", "present@16", "renderCameras@90"}},
    {"AfterRendering", 1, {"renderCameras@90", "present@94", "--", "renderCameras@90", "present@94"}},
    {"Never", 2, {"renderCameras@90", "--", "renderCameras@90"}},
};
// The name becomes part of the test's name, so it must be unique among the cases and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Player, PlayerPresentTimingTest, testing::ValuesIn(kPresentTimingCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(PlayerFramePhasesTest, FrameSyncFollowsThePresentMode)
{
    RecordingGfx().SetPresentMode(0);
    PlayerLoop();
    EXPECT_EQ(CallsNamed("frameSync"), (std::vector<std::string>{"frameSync@17"}));
    // Without this the sync at 17 from mode 0 would still be listed when mode 1 is checked.
    RecordedCalls().clear();
    RecordingGfx().SetPresentMode(1);
    PlayerLoop();
    EXPECT_EQ(CallsNamed("frameSync"), (std::vector<std::string>{"frameSync@106"}));
}

// What slot 97 leaves after a screen change (a requested present, no
// rendered frame) makes mode 0 present in slot 94 of the next step.
TEST_F(PlayerFramePhasesTest, ARequestedPresentPresentsAfterRenderingInModeZero)
{
    PlayerLoop();
    // The step above left a rendered frame waiting, which slot 16 would present. Clearing that
    // flag leaves the request as the sole reason to present.
    SetFrameRenderedNotPresented(0);
    SetFramePresentRequested(1);
    RecordedCalls().clear();
    PlayerLoop();
    EXPECT_EQ(CallsNamed("present"), (std::vector<std::string>{"present@94"}));
    EXPECT_EQ(GetFramePresentRequested(), 0);
}

// The present reaches the device with an unflipped projection, and marks the
// frame presented.
TEST_F(PlayerFramePhasesTest, PresentUnflipsTheProjectionAndPresentsEveryDisplay)
{
    RecordingGfx().ClearCalls();
    SetFrameRenderedNotPresented(1);
    PlayerPresentFrame();
    const std::vector<RecordedGfxCall> flips = RecordingGfx().CallsOf(PlayerRecordingDevice::kSlot_SetFlipProjection);
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_EQ(flips[0].arguments, (std::vector<std::string>{"false"}));
    const std::vector<RecordedGfxCall> presents =
        RecordingGfx().CallsOf(PlayerRecordingDevice::kSlot_PresentFrameToDisplay);
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].arguments, (std::vector<std::string>{"-1"}));
    EXPECT_EQ(RecordingGfx().CountOf(PlayerRecordingDevice::kSlot_PresentFrame), 1u);
    EXPECT_EQ(GetFrameRenderedNotPresented(), 0);
}

TEST_F(PlayerFramePhasesTest, LostDeviceSkipsTheFrameAndKeepsTheRenderedFlag)
{
    // Both starting values are tried because a function that simply wrote 0 or 1 would pass with
    // one of them.
    for (uint8_t before : {uint8_t{0}, uint8_t{1}})
    {
        RecordedCalls().clear();
        RecordingDevice().valid = false;
        RecordingDevice().restorable = false;
        SetFrameRenderedNotPresented(before);
        ScopedLogCapture log;
        PlayerRenderFrame(false);
        EXPECT_EQ(GetFrameRenderedNotPresented(), before);
        EXPECT_EQ(RecordedCalls(), (std::vector<std::string>{"handleInvalidState@-"}));
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        // The line number stored with the log entry is checked as well, so changing it where the
        // message is logged fails here.
        EXPECT_EQ(log.Entries()[0].line, 774);
    }
}

TEST_F(PlayerFramePhasesTest, RestoredDeviceRendersAndCanPresentAtOnce)
{
    // Only validity is cleared; restorable keeps the value set-up gave it, so handling the invalid
    // state succeeds and the frame goes on. Passing true presents within the call, hence the
    // cleared flag below.
    RecordingDevice().valid = false;
    PlayerRenderFrame(true);
    EXPECT_EQ(RecordedCalls(), (std::vector<std::string>{"handleInvalidState@-", "beginFrame@-", "renderCameras@-",
                                                         "finishCommands@-", "endFrame@-", "present@-"}));
    EXPECT_EQ(GetFrameRenderedNotPresented(), 0);
}

// A device brought back from an invalid state has lost every texture's and
// buffer's contents; a device that stayed valid keeps them.
void PlayerRecordResourcesRecreated()
{
    RecordedCalls().push_back("resourcesRecreated@-");
}

TEST_F(PlayerFramePhasesTest, OnlyARestoredDeviceRecreatesResources)
{
    GetGfxDeviceCallbackLists().spriteAndText.Register(&PlayerRecordResourcesRecreated);
    PlayerRenderFrame(false);
    EXPECT_TRUE(CallsNamed("resourcesRecreated").empty());

    RecordedCalls().clear();
    RecordingDevice().valid = false;
    PlayerRenderFrame(false);
    // Taken off before the assertions, because a failing ASSERT returns at once and would leave
    // the callback registered for later tests.
    GetGfxDeviceCallbackLists().spriteAndText.Unregister(&PlayerRecordResourcesRecreated);
    ASSERT_GE(RecordedCalls().size(), 3u);
    EXPECT_EQ(RecordedCalls()[0], "handleInvalidState@-");
    EXPECT_EQ(RecordedCalls()[1], "resourcesRecreated@-");
    EXPECT_EQ(RecordedCalls()[2], "renderCameras@-");
}

TEST_F(PlayerFramePhasesTest, BatchModeRendersNothingButLetsCamerasFinishTheirWork)
{
    SetBatchMode(true);
    SetIsRenderingEnabledThisFrame(1);
    // Both flags ask for a present, so its absence over two steps is due to batch mode and not to
    // having nothing to show.
    SetFrameRenderedNotPresented(1);
    SetFramePresentRequested(1);
    PlayerLoop();
    PlayerLoop();
    EXPECT_TRUE(CallsNamed("renderCameras").empty());
    EXPECT_TRUE(CallsNamed("present").empty());
    EXPECT_TRUE(CallsNamed("beginFrame").empty());
    EXPECT_EQ(CallsNamed("cameraCallbacks"), (std::vector<std::string>{"cameraCallbacks@91", "cameraCallbacks@91"}));
}

TEST_F(PlayerFramePhasesTest, WithoutRenderingNothingRendersOrPresents)
{
    SetIsRenderingEnabledThisFrame(0);
    SetFrameRenderedNotPresented(0);
    PlayerLoop();
    EXPECT_TRUE(CallsNamed("renderCameras").empty());
    // Unlike batch mode, which still runs the camera callbacks at 91, disabled rendering skips
    // them too.
    EXPECT_TRUE(CallsNamed("cameraCallbacks").empty());
}

// Canvas batches are made for one frame: whether the frame drew (a window)
// or not (batch mode), the next one starts with an empty scene-wide list.
TEST_F(PlayerFramePhasesTest, EveryFrameEmptiesTheSceneWideIntermediateRenderers)
{
    for (const bool batch : {false, true})
    {
        SCOPED_TRACE(batch);
        SetBatchMode(batch);
        Matrix4x4f identity;
        identity.MakeIdentity();
        for (int32_t i = 0; i < 3; ++i)
            CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, nullptr, 0, nullptr, identity, 0, AABB(), 0, 0, 0,
                                                    0, nullptr);
        // In the second round this also shows that the first left nothing behind, as 3 leftovers
        // would make it 6.
        ASSERT_EQ(GetGlobalIntermediateRenderers().GetCount(), 3u);
        PlayerLoop();
        EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 0u);
    }
}

// Hook slots are empty until a module fills them; each caller skips the empty ones.
std::vector<int> g_PlayerHookCalls;
// Slot functions take no arguments, so the number is a template parameter and each slot gets its
// own function that knows which it is.
template <int Slot>
void PlayerRecordHook()
{
    g_PlayerHookCalls.push_back(Slot);
}

TEST_F(PlayerFramePhasesTest, HookCallersCallFilledSlotsInOrderAndSkipEmptyOnes)
{
    g_PlayerHookCalls.clear();
    RenderScreenSpaceHooksA();
    RenderScreenSpaceHooksB();
    EndOfFrameDelayedCalls(true);
    ReleaseOldTempTexturesAndHook();
    EXPECT_TRUE(g_PlayerHookCalls.empty());
    SetPlayerLoopSlot(112, &PlayerRecordHook<112>);
    SetPlayerLoopSlot(113, &PlayerRecordHook<113>);
    SetPlayerLoopSlot(114, &PlayerRecordHook<114>);
    SetPlayerLoopSlot(118, &PlayerRecordHook<118>);
    SetPlayerLoopSlot(119, &PlayerRecordHook<119>);
    RenderScreenSpaceHooksA();
    // Phase 89 leaves the capture's canvas emission alone: the cameras take
    // their canvases themselves.
    GetPlayerLoopSlot(89)();
    RenderScreenSpaceHooksB();
    EndOfFrameDelayedCalls(false);
    EndOfFrameDelayedCalls(true);
    ReleaseOldTempTexturesAndHook();
    // The order is that of the callers and not of the slot numbers: 114 runs before 113. Each hook
    // appears once, although EndOfFrameDelayedCalls runs with both false and true.
    EXPECT_EQ(g_PlayerHookCalls, (std::vector<int>{112, 114, 113, 118, 119}));
}

// Without a quality service the limits are 2 ms and 4 MB.
TEST_F(PlayerFramePhasesTest, EveryFrameStartsByRunningTheUploadQueueWithTheQualityLimits)
{
    PlayerLoop();
    std::vector<std::string> uploads;
    for (const std::string& call : RecordedCalls())
        if (call.rfind("asyncUpload", 0) == 0)
            uploads.push_back(call);
    // The whole list is compared, so a second upload call in the same step would fail as well.
    EXPECT_EQ(uploads, std::vector<std::string>{"asyncUpload(2,4,0)@1"});
}

TEST_F(PlayerFramePhasesTest, ALoopWithoutADeviceRunsEveryCorePhase)
{
    // Tear-down removes the device again, so removal has to work when none is installed.
    RemoveRecordingDevice();
    SetFrameRenderedNotPresented(1);
    PlayerLoop();
    // No device: nothing was rendered, and the present of slot 16 had no device
    // to reach but still consumed the rendered frame.
    EXPECT_TRUE(RecordedCalls().empty());
    EXPECT_EQ(GetFrameRenderedNotPresented(), 0);
}
} // namespace
