/*
 * Drives the shell through launch, activation, resignation, quitting and termination, and checks
 * what the engine is asked to do at each step. Settings, device profile and command line are put
 * in place first, because the launch reads them. A test then moves time by hand, with run-loop
 * turns for posted work and display periods for frames, and reads the results from the recorder,
 * the shell flags and the controller. The later tests cover frame pacing and the choice of a
 * graphics API.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/DisplayManager.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/GLContext.h"
#include "Platform/metal/Metal.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// Matches whole entries, so "pause 0" does not count a longer call that contains it.
int Count(const std::vector<std::string>& calls, const std::string& what)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), what));
}
} // namespace

// Activation just schedules the engine's start; the start itself runs on a later turn and must
// happen once, even when a second activation comes first.
TEST_F(ShellTest, LaunchAndActivationTraceAndStartOnceOnALaterTurn)
{
    MakeHost();
    // Switched off beforehand, so that finding the reports on afterwards can be put down to the
    // launch.
    kit::EndGeneratingDeviceOrientationNotifications();
    testing::internal::CaptureStdout();
    m_Host->Loop().Post([this] { m_Host->App().Launch({}); });
    m_Host->RunTurns(1);
    // The launch turns the device's orientation reports on.
    EXPECT_TRUE(kit::IsGeneratingDeviceOrientationNotifications());
    m_Host->Loop().Post(
        [this]
        {
            m_Host->App().Activate();
            // Inside the activation nothing has started yet.
            EXPECT_FALSE(ShellFlags().appReady);
        });
    m_Host->RunTurns(1);
    EXPECT_TRUE(ShellFlags().startScheduled);
    EXPECT_FALSE(ShellFlags().appReady);
    // A second activation before the start ran schedules nothing more.
    m_Host->Resign();
    // The first activation's start is still pending at this point. The turns that follow run it,
    // and level0 must have been loaded once.
    m_Host->Activate();
    m_Host->RunTurns(2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("-> applicationDidFinishLaunching()\n"), std::string::npos);
    // Each trace line holds a single '>' in its arrow, so counting that character counts the
    // traces.
    EXPECT_EQ(std::count(out.begin(), out.end(), '>'), 4) << out; // launch, active, resign, active
    EXPECT_NE(out.find("-> applicationDidBecomeActive()\n"), std::string::npos);
    EXPECT_TRUE(ShellFlags().appReady);
    EXPECT_EQ(Count(Recorder().calls, "load level0"), 1);
    EXPECT_TRUE(Recorder().assertions.empty());
    ASSERT_NE(Controller().VeltoDisplayLink(), nullptr);
}

// The start renders two frames itself and presents one of them, before a display link exists to
// drive anything.
TEST_F(ShellTest, StartRunsTwoFramesAndOnePresentBeforeTheDisplayLinkExists)
{
    Launch();
    EXPECT_EQ(Recorder().frames, 2);
    EXPECT_EQ(Recorder().framesWithDisplayLink, 0);
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ASSERT_NE(main->SurfaceGLES(), nullptr);
    EXPECT_EQ(main->SurfaceGLES()->layer->PresentCount(), 1);
    EXPECT_EQ(main->Surface()->allowScreenCapture, 1);
    // From now on the display link drives the frames: interval 2 at the initial 30 fps.
    m_Host->AdvancePeriods(4);
    // Four periods at interval 2 add two frames, 2 + 2 = 4, and both are presented, 1 + 2 = 3.
    EXPECT_EQ(Recorder().frames, 4);
    EXPECT_EQ(main->SurfaceGLES()->layer->PresentCount(), 3);
}

// Termination shuts the engine down; a display-link tick due after it (the
// same run-loop turn or later) must draw nothing and ask nothing of the
// settings the engine has released.
TEST_F(ShellTest, NoFrameRunsAfterTermination)
{
    Launch();
    m_Host->AdvancePeriods(4);
    const int frames = Recorder().frames;
    // Shows that the display link was really producing frames; otherwise an unchanged count after
    // termination would prove nothing.
    ASSERT_GT(frames, 2);
    m_Host->Terminate();
    m_Host->AdvancePeriods(4);
    EXPECT_EQ(Recorder().frames, frames);
}

TEST_F(ShellTest, EngineRealTimeRunsOnTheHostClockFromProcessStart)
{
    Launch();
    const double start = ElapsedRealtime();
    m_Host->AdvancePeriods(6);
    // Six periods make 0.1 second at 60 per second. The clock moves with AdvancePeriods instead of
    // real time, which is why so tight a tolerance holds.
    EXPECT_NEAR(ElapsedRealtime() - start, 0.1, 1e-9);
}

TEST_F(ShellTest, MemoryWarningTracesAndCallsTheEngine)
{
    Launch();
    // Capturing starts after the launch, so its traces stay out of the exact comparison.
    testing::internal::CaptureStdout();
    m_Host->MemoryWarning();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING -> applicationDidReceiveMemoryWarning()\n");
    EXPECT_EQ(Count(Recorder().calls, "CallLowMemory"), 1);
}

TEST_F(ShellTest, FailingGraphicsDeviceEndsWithStatusOne)
{
    Recorder().deviceFails = true;
    MakeHost();
    ScopedLogCapture capture;
    m_Host->Launch();
    EXPECT_EQ(capture.ConsoleText(), "   gfx device intialization failed\n");
    // The exit status is recorded instead of ending the process, so the test can go on to check
    // that nothing started.
    EXPECT_EQ(Recorder().exitStatus, 1);
    EXPECT_FALSE(ShellFlags().appReady);
    EXPECT_EQ(Recorder().frames, 0);
}

// A pause requested by a script must outlast a trip to the background: the shell resumes just the
// pauses it made itself.
TEST_F(ShellTest, ResignWhilePausedByScriptSendsNoResumeOnActivation)
{
    Launch();
    VeltoPause(1); // script pause
    Recorder().calls.clear();
    m_Host->Resign();
    m_Host->Activate();
    m_Host->RunTurns(2);
    // The resign leaves the state at 2, and the activation does not change it.
    EXPECT_EQ(Recorder().pauseState, 2);
    EXPECT_EQ(Count(Recorder().calls, "pause 0"), 0);
    EXPECT_EQ(Count(Recorder().calls, "OnApplicationPause(false)"), 0);
}

// With this setting the shell still notes that it is in the background but leaves out the rest of
// the resign work.
TEST_F(ShellTest, BackgroundBehaviourTwoMakesNoExtraFramePauseOrSnapshot)
{
    Recorder().settings["iosAppInBackgroundBehavior"] = 2;
    Launch();
    const int frames = Recorder().frames;
    m_Host->Resign();
    m_Host->RunTurns(2);
    EXPECT_EQ(Recorder().frames, frames);
    EXPECT_EQ(Recorder().pauseState, 0);
    EXPECT_EQ(Controller().SnapshotView(), nullptr);
    EXPECT_TRUE(ShellFlags().inBackground);
    // Ticks while inactive run nothing.
    m_Host->AdvancePeriods(4);
    EXPECT_EQ(Recorder().frames, frames);
}

TEST_F(ShellTest, ResignPauseMarksOnApplicationPauseOnceAndSnapshots)
{
    Launch();
    // Dropping the launch's entries lets the resign sequence be compared as a complete list.
    Recorder().calls.clear();
    m_Host->Resign();
    m_Host->RunTurns(1);
    // The extra frame, then the pause without a message of its own.
    EXPECT_EQ(Recorder().calls, (std::vector<std::string>{"OnApplicationFocus(false)", "frame", "pause 2"}));
    ASSERT_NE(Controller().SnapshotView(), nullptr);
    // The message arrives in the next frame's shell-event phase, once.
    DeliverShellEvents();
    // The second delivery has nothing left to send, so the count below must stay at 1.
    DeliverShellEvents();
    EXPECT_EQ(Count(Recorder().calls, "OnApplicationPause(true)"), 1);
    // Activation resumes the shell's own pause.
    m_Host->Activate();
    m_Host->RunTurns(1);
    EXPECT_EQ(Recorder().pauseState, 0);
    // The snapshot is shown while the app is inactive and removed on activation.
    EXPECT_EQ(Controller().SnapshotView(), nullptr);
    DeliverShellEvents();
    EXPECT_EQ(Count(Recorder().calls, "OnApplicationPause(false)"), 1);
}

TEST_F(ShellTest, QuitFlagsTakeTheQuitPathAndAQuitHandlerKeepsTheProcessWithoutFrames)
{
    Launch();
    int quits = 0;
    Controller().SetQuitHandler([&] { ++quits; });
    (*m_Input)->SetQuitRequested(true, true);
    // Two periods are one frame at interval 2, enough for the request to be noticed.
    m_Host->AdvancePeriods(2);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(Count(Recorder().calls, "stop player"), 1);
    EXPECT_TRUE(ShellFlags().inBackground);
    const int frames = Recorder().frames;
    m_Host->AdvancePeriods(6);
    EXPECT_EQ(Recorder().frames, frames);
    EXPECT_NE(Controller().VeltoDisplayLink(), nullptr); // the link keeps ticking
}

// With the second flag alone the display link is destroyed, whereas the quit path above keeps it.
TEST_F(ShellTest, StopRequestDestroysTheDisplayLink)
{
    Launch();
    (*m_Input)->SetQuitRequested(false, true);
    m_Host->AdvancePeriods(2);
    EXPECT_EQ(Controller().VeltoDisplayLink(), nullptr);
    const int frames = Recorder().frames;
    m_Host->AdvancePeriods(6);
    EXPECT_EQ(Recorder().frames, frames);
}

// The interval is 60 divided by the rate, rounded down and at least 1: 45 gives 1, 20 gives 3, 7
// gives 8 and 100 gives 1. Rates of zero or below passed in here also give 1.
TEST_F(ShellTest, FrameIntervalFollowsTheTargetRate)
{
    Launch();
    kit::DisplayLink* link = Controller().VeltoDisplayLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->FrameInterval(), 2); // -1 at creation means 30
    struct Case
    {
        int32_t rate, interval;
    };
    for (Case c : {Case{30, 2}, Case{45, 1}, Case{20, 3}, Case{7, 8}, Case{100, 1}, Case{-1, 1}, Case{0, 1}})
    {
        NotifyFramerateChange(c.rate);
        EXPECT_EQ(link->FrameInterval(), c.interval) << c.rate;
    }
}

// The touch pass needs both conditions, so the test varies the processor count first and the
// interval afterwards.
TEST_F(ShellTest, TouchPassRunsOnlyAtIntervalOneWithMoreThanOneProcessor)
{
    kit::DeviceProfile device;
    device.processorCount = 1;
    MakeHost(device);
    Launch();
    NotifyFramerateChange(60);
    m_Host->AdvancePeriods(3);
    EXPECT_EQ(Controller().TouchPassCount(), 0);
    // Rebuilds the fixture by hand to get a second host in one test; the framework's own TearDown
    // then pairs with this SetUp.
    TearDown();
    SetUp();
    device.processorCount = 4;
    MakeHost(device);
    Launch();
    NotifyFramerateChange(60);
    m_Host->AdvancePeriods(3);
    EXPECT_EQ(Controller().TouchPassCount(), 3);
    NotifyFramerateChange(30);
    m_Host->AdvancePeriods(4);
    // At interval 2 the pass stops, so four more periods leave the count at 3.
    EXPECT_EQ(Controller().TouchPassCount(), 3);
}

TEST_F(ShellTest, BatchModeSelectsTheNullDeviceWithoutMakingAContext)
{
    Recorder().apiList = {16, 11, 8};
    MakeHost();
    const char* const batch[] = {"player", "-batchmode"};
    // Has to come before Launch, which then picks API 0 even though the list offers real ones.
    InitRuntimeFromCommandLine(2, batch);
    // Compared as a difference, so contexts that are already alive do not matter.
    const int contexts = kit::GLContext::LiveCount();
    Launch();
    EXPECT_TRUE(ShellFlags().appReady);
    EXPECT_EQ(ShellSelectedRenderingAPI(), 0);
    EXPECT_EQ(SelectedGLESContext(), nullptr);
    EXPECT_EQ(kit::GLContext::LiveCount(), contexts);
    EXPECT_EQ(MetalBundleLoadAttempts(), 0);
    EXPECT_EQ(Controller().RenderingAPI(), 0);
    EXPECT_EQ(VeltoRenderingView::LayerApi(), 0);
    EXPECT_EQ(DisplayManager::Instance().MainDisplay()->Surface(), nullptr);
    EXPECT_GT(Recorder().frames, 0);
    EXPECT_TRUE(Recorder().assertions.empty());
    // The launch has already made the choice, so this second call must assert.
    Controller().SelectRenderingAPI();
    EXPECT_EQ(Recorder().assertions, std::vector<std::string>{"[VeltoAppController selectRenderingApi] called twice"});
    // The command line outlives the test; without this, later tests would run in batch mode too.
    const char* const windowed[] = {"player"};
    InitRuntimeFromCommandLine(1, windowed);
}

// Entries are tried in list order until one works: 16 leads to API 4, 11 to 3 and 8 to 2. If none
// works the choice stays 0.
TEST_F(ShellTest, RenderingApiChoiceByCreatingContexts)
{
    struct Case
    {
        std::vector<int32_t> renderers;
        std::string version;
        int32_t selected;
        int32_t metalLoads;
        bool kitDevice; // a Metal device is installed, as a GPU with Metal would have
    };
    const Case cases[] = {
        {{16, 8}, "10.0", 2, 1, false}, // no Metal here: the bundle load fails, ES 2 follows
        {{16, 8}, "10.0", 4, 1, true},  // with a Metal device the choice is Metal
        {{16, 8}, "7.1", 2, 0, true},   // before 8.0 Metal is skipped without loading anything
        {{11, 8}, "10.0", 3, 0, false}, {{11, 8}, "6.1", 2, 0, false}, // ES 3 needs 7.0
        {{16}, "10.0", 0, 1, false},
    };
    for (const Case& c : cases)
    {
        // Each case needs a fresh controller and recorder, because an API can be chosen once per
        // controller.
        TearDown();
        SetUp();
        Recorder().apiList = c.renderers;
        metal::Ref<metal::Device> gpu;
        if (c.kitDevice)
            gpu = metal::Ref<metal::Device>::Adopt(metal::Device::Create({}));
        // The device is installed before the choice is made and removed below while gpu still owns
        // it.
        metal::InstallSystemDefaultDevice(gpu.Get());
        kit::DeviceProfile device;
        device.systemVersion = c.version;
        MakeHost(device);
        Controller().SelectRenderingAPI();
        EXPECT_EQ(ShellSelectedRenderingAPI(), c.selected) << c.version;
        EXPECT_EQ(MetalBundleLoadAttempts(), c.metalLoads) << c.version;
        EXPECT_EQ(MetalDevice(), c.selected == 4 ? gpu.Get() : nullptr);
        EXPECT_EQ(MetalBundle() != nullptr, c.selected == 4);
        metal::InstallSystemDefaultDevice(nullptr);
        if (c.selected == 0)
        {
            // A choice that found nothing counts as not made, so asking for the API asserts
            // although SelectRenderingAPI has run.
            Controller().RenderingAPI();
            EXPECT_EQ(Recorder().assertions,
                      std::vector<std::string>{
                          "[VeltoAppController renderingAPI] called before [VeltoAppController selectRenderingApi]"});
        }
        else
        {
            Controller().SelectRenderingAPI();
            EXPECT_EQ(Recorder().assertions,
                      std::vector<std::string>{"[VeltoAppController selectRenderingApi] called twice"});
            // The refused second call leaves the first choice in place.
            EXPECT_EQ(ShellSelectedRenderingAPI(), c.selected);
        }
    }
}
