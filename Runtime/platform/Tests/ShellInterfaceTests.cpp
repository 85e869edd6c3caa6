/*
 * Calls the functions through which the app's shell drives the engine, from start-up, pause and
 * quitting to displays, the first scene, input, fonts and memory warnings. The fixture fills the
 * player, service and device tables with small hooks, most of which append a word to g_Calls, so a
 * test can compare what happened and in which order. A test changes single hooks by copying the
 * current player table, editing it and setting it back, or by assigning to g_Services. The hooks
 * capture nothing, so what they share with a test lives in globals and static locals, which have
 * to be reset before use.
 */
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/Tests/ShellServiceRecorders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/platform/AssetCatalogFileSystem.h"

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/CrashReportStrings.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/LowerResBlitTextureService.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/Tests/ScopedInputManager.h"
#include "Runtime/platform/TouchTable.h"

namespace
{
std::vector<std::string> g_Calls;
std::vector<int32_t> g_ApiList;
int32_t g_PauseState = 0;
// -1 means that no exit was asked for, which a real status of 0 could not express.
int g_ExitStatus = -1;
ShellServiceRecorders g_Services;

// The graphics device as each test sets it up: no device unless create says
// so, and the calls the shell interface makes.
class RecordingGraphicsDevice final : public IShellGraphicsDeviceService
{
public:
    // While this is null, CreateDevice reports failure; the start-up failure test relies on that.
    bool (*create)() = nullptr;
    bool CreateDevice(bool forceDirect) override
    {
        // Noted before create runs, so the request can be read even when no device is made.
        directRequested = forceDirect;
        return create != nullptr && create();
    }
    bool directRequested = false;
    void TearDownDevice() override {}
    void FinishRendering() override {}
    void RestartFrameTiming() override { g_Calls.push_back("restart timing"); }
    void FrameCounters(uint64_t*, int32_t, int32_t*, int32_t) override {}
    bool CreateGlesBlitResources(GLESBlitResources&, int32_t, bool) override { return false; }
    void DeleteGlesBlitObjects(uint32_t, const uint32_t*, int32_t) override {}
    core::string RendererName() override { return rendererName; }
    core::string rendererName;
};
RecordingGraphicsDevice g_Device;

struct ShellInterfaceTest : ::testing::Test
{
    void SetUp() override
    {
        // Clears what an earlier test left before this test's own hooks go into the same tables.
        ResetShellTables();
        ResetShellInterfaceState();
        g_Calls.clear();
        g_ApiList.clear();
        g_PauseState = 0;
        g_ExitStatus = -1;
        // Takes the place of ending the process, so a failed start can be checked by its status.
        SetShellExitHandler([](int status) { g_ExitStatus = status; });
        g_Device.create = nullptr;
        ShellGraphicsDeviceServiceSlot().Register(&g_Device);
        PlayerEntryTable player;
        // The pause state lives in g_PauseState, which lets a test preset it, for example to 2,
        // without sending a pause.
        player.getPauseState = [] { return g_PauseState; };
        player.setPauseState = [](int32_t state)
        {
            g_PauseState = state;
            g_Calls.push_back("pause " + std::to_string(state));
        };
        SetPlayerEntryTable(player);
        g_Services.Clear();
        g_Services.sendMessage = [](const char* message, bool value)
        { g_Calls.push_back(std::string(message) + (value ? "(true)" : "(false)")); };
        g_Services.graphicsApis = [](int32_t* out, int32_t max)
        {
            int32_t n = 0;
            // Writes at most max entries and returns how many it wrote, so a longer list is cut
            // off at the end.
            for (int32_t v : g_ApiList)
                if (n < max)
                    out[n++] = v;
            return n;
        };
        g_Services.Install();
    }
    void TearDown() override
    {
        // g_Services and g_Device are globals that outlive the test, so they are taken out of
        // their slots here and put back by the next SetUp.
        g_Services.Uninstall();
        ShellGraphicsDeviceServiceSlot().Unregister(&g_Device);
        SetShellExitHandler(nullptr);
        ResetShellTables();
        ResetShellInterfaceState();
    }
};
} // namespace

TEST_F(ShellInterfaceTest, ChooseRenderingAPIsLooksAtTheFirstEntriesAndFallsBackToES2)
{
    struct Case
    {
        std::vector<int32_t> list;
        std::vector<int32_t> expected;
    };
    // In the first case 16 gives 4, 11 gives 3 and 8 gives 2, in list order. Entries that name no
    // usable API are passed over, so {5, 11, 7} leaves {3}. The fallback {2} is added only when
    // nothing was found, as for {1, 2, 21} and the empty list.
    const Case cases[] = {{{16, 11, 8, 16, 8}, {4, 3, 2}}, {{1, 2, 21}, {2}}, {{}, {2}}, {{5, 11, 7}, {3}}};
    for (const Case& c : cases)
    {
        g_ApiList = c.list;
        int32_t out[3] = {};
        const int32_t count = ChooseRenderingAPIs(3, out);
        // Only the first count entries of out are meaningful, so the comparison stops there.
        EXPECT_EQ(std::vector<int32_t>(out, out + count), c.expected);
    }
    g_Services.Uninstall(); // no build settings at all
    int32_t out[3] = {};
    EXPECT_EQ(ChooseRenderingAPIs(3, out), 1);
    EXPECT_EQ(out[0], 2);
}

TEST_F(ShellInterfaceTest, ResignCausedPauseIsDeliveredOnceInTheNextFrameAndPlainPauseAtOnce)
{
    NoteResignActive();
    EXPECT_TRUE(IsResignActivePending());
    // With a resign noted, the pause only sets the state to 2. Its message is held back for
    // DeliverShellEvents, which sends it once; the second delivery adds nothing.
    VeltoPause(1); // the shell's pause after the extra frame: no second message
    EXPECT_EQ(g_Calls, std::vector<std::string>{"pause 2"});
    DeliverShellEvents();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"pause 2", "OnApplicationPause(true)"}));
    DeliverShellEvents();
    EXPECT_EQ(g_Calls.size(), 2u);

    g_Calls.clear();
    VeltoPause(0);
    VeltoPause(1); // nothing noted before it: sent at once
    // Without a noted resign the message goes out inside VeltoPause, and before the state changes:
    // a script hearing "true" still sees the state from before the pause.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"OnApplicationPause(false)", "pause 0", "OnApplicationPause(true)",
                                                 "pause 2"}));
}

TEST_F(ShellInterfaceTest, ResignAndBecomeActiveInOneFrameDeliverTrueThenFalse)
{
    NoteResignActive();
    g_PauseState = 2;
    // The state is already 2 and the pause message has not been delivered, so this call leaves no
    // mark.
    NoteBecomeActive(); // a pause message is still pending: nothing more marked
    EXPECT_FALSE(IsBecomeActivePending());
    // Sets the mark directly, so that both messages are pending in one frame. Delivery then has to
    // send "true" before "false", or scripts would end up believing they are paused.
    MarkBecomeActive();
    DeliverShellEvents();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"OnApplicationPause(true)", "OnApplicationPause(false)"}));
}

TEST_F(ShellInterfaceTest, StartupFailuresPrintTheirTextAndExitWithOne)
{
    ScopedLogCapture capture;
    // The fixture's player table holds only the two pause entries and none for start-up, so this
    // start fails.
    EXPECT_FALSE(InitEngineWithoutGraphics("/app"));
    EXPECT_EQ(capture.ConsoleText(), "   AMBREL intialization failed\n");
    EXPECT_EQ(g_ExitStatus, 1);
    capture.Clear();
    // Back to -1, so that the 1 checked below can only come from the second failure, the missing
    // graphics device.
    g_ExitStatus = -1;
    EXPECT_FALSE(InitEngineGraphics(0));
    EXPECT_EQ(capture.ConsoleText(), "   gfx device intialization failed\n");
    EXPECT_EQ(g_ExitStatus, 1);
}

TEST_F(ShellInterfaceTest, StartUpMountsTheAssetCatalogUntilShutdown)
{
    // Makes a file system root only when the program has none, and at the end destroys only one
    // made here.
    const bool madeRoot = FileSystemInstance() == nullptr;
    if (madeRoot)
        CreateFileSystemRoot();
    static std::string s_SeenDuringStart;
    s_SeenDuringStart.clear();
    PlayerEntryTable player = GetPlayerEntryTable();
    player.initScriptRuntime = [](const char*) { return true; };
    // The engine's own start-up already finds "res:" in place.
    player.initEngineNoGraphics = [](const char*, const char*)
    {
        // The handler's name is compared before the cast, because static_cast would not notice a
        // handler of another class. If the catalog were not mounted yet, s_SeenDuringStart would
        // stay empty and the check after the start would fail.
        FileSystemHandler* handler = FileSystemInstance()->FindHandler("res://icon");
        if (std::strcmp(handler->GetName(), "AssetCatalog") == 0)
            s_SeenDuringStart = static_cast<AssetCatalogFileSystemHandler*>(handler)->AssetFile("res://icon");
        return true;
    };
    SetPlayerEntryTable(player);
    const std::string bundle = testing::TempDir() + "shell_catalog_bundle";
    const std::string folder = bundle + "/AssetCatalog";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "' && echo x > '" + folder + "/icon'").c_str()), 0);

    ASSERT_TRUE(InitEngineWithoutGraphics(bundle.c_str()));
    EXPECT_EQ(s_SeenDuringStart, folder + "/icon");
    // A second start replaces the handler instead of mounting another.
    ASSERT_TRUE(InitEngineWithoutGraphics(bundle.c_str()));
    ShutdownEngine();
    // One shutdown after two starts is enough to make the lookup land on another handler, which
    // shows that the second start left no extra catalog mounted.
    EXPECT_STRNE(FileSystemInstance()->FindHandler("res:icon")->GetName(), "AssetCatalog");
    std::system(("rm -rf '" + bundle + "'").c_str());
    if (madeRoot)
        DestroyFileSystemRoot();
}

TEST_F(ShellInterfaceTest, BatchModeAtStartMeansNoDeviceAndBatchLoopSteps)
{
    static std::vector<std::string> s_Steps;
    s_Steps.clear();
    // Starts from the current table, so the fixture's pause entries stay in place while the
    // start-up and loop entries are added.
    PlayerEntryTable player = GetPlayerEntryTable();
    player.initRuntime = [](int, const char* const*) { return true; };
    player.initEngineGraphics = []
    {
        s_Steps.push_back("graphics");
        return true;
    };
    player.setRenderingEnabledThisFrame = [](bool enabled) { s_Steps.push_back(enabled ? "render" : "no render"); };
    player.playerLoop = [] { s_Steps.push_back(IsBatchMode() ? "batch loop" : "loop"); };
    SetPlayerEntryTable(player);
    g_Device.create = []
    {
        s_Steps.push_back("device");
        return true;
    };

    const char* const batchArguments[] = {"player", "-batchmode"};
    // Batch mode has to be known before the graphics start. "device" is then missing from the
    // steps, though the engine's own graphics start still runs and the frame is marked as not
    // rendered.
    InitRuntimeFromCommandLine(2, batchArguments);
    EXPECT_TRUE(InitEngineGraphics(0));
    RunPlayerLoopFromShell();
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"graphics", "no render", "batch loop"}));

    s_Steps.clear();
    const char* const arguments[] = {"player"};
    // Each command line is read afresh: without the flag batch mode ends, which also keeps it from
    // reaching later tests.
    InitRuntimeFromCommandLine(1, arguments);
    EXPECT_TRUE(InitEngineGraphics(0));
    RunPlayerLoopFromShell();
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"device", "graphics", "render", "loop"}));
    // Still -1: none of these starts, with or without a device, took the failure path.
    EXPECT_EQ(g_ExitStatus, -1);
    EXPECT_FALSE(g_Device.directRequested);
    // A non-zero forceDirect reaches the device, which then renders on this thread.
    EXPECT_TRUE(InitEngineGraphics(1));
    EXPECT_TRUE(g_Device.directRequested);
}

TEST_F(ShellInterfaceTest, QuitFlagsTakeTheQuitPathAndStopTakesTheStopPath)
{
    ScopedInputManager input; // InputManagerTests registers its class
    ShellCallbacks shell;
    shell.shellQuit = [] { g_Calls.push_back("quit"); };
    shell.shellStopDisplayLink = [] { g_Calls.push_back("stop"); };
    shell.destroyAllDisplaySurfaces = [] { g_Calls.push_back("surfaces"); };
    SetShellCallbacks(shell);
    RunPlayerLoopFromShell();
    EXPECT_EQ(g_Calls, std::vector<std::string>()) << "nothing asked";
    // With both flags set the quit path wins and the stop hook is not called. With only the second
    // flag, further down, the stop hook runs instead. Either way the display surfaces are
    // destroyed first.
    input->SetQuitRequested(true, true);
    RunPlayerLoopFromShell();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"surfaces", "quit"}));
    g_Calls.clear();
    input->SetQuitRequested(false, true);
    RunPlayerLoopFromShell();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"surfaces", "stop"}));
}

TEST_F(ShellInterfaceTest, ScreenSizeTurnsAContradictedOrientation)
{
    // 1024 by 768 is wider than tall and contradicts orientation 1, so 3 is returned and stored.
    // In the same way 768 by 1024 turns 4 into 1, while 1334 by 750 agrees with 3 and changes
    // nothing.
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1024, 768, 1), 3);
    EXPECT_EQ(GetScreenState().orientation, 3);
    EXPECT_EQ(GetScreenState().width, 1024);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(768, 1024, 4), 1);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1334, 750, 3), 3);
    RequestResolution(640, 360);
    int32_t w = 0, h = 0;
    RequestedSurfaceSize(&w, &h);
    EXPECT_EQ(w, 640);
    // The surface goes from landscape to portrait, so the requested 640 by 360 is read back as 360
    // by 640.
    EXPECT_EQ(UpdateScreenSizeAndOrientation(750, 1334, 1), 1); // portrait: the request turns with it
    RequestedSurfaceSize(&w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 640);
    // A square surface is neither portrait nor landscape, and orientation 0 comes back as it went
    // in.
    EXPECT_EQ(UpdateScreenSizeAndOrientation(10, 10, 0), 0);
}

TEST_F(ShellInterfaceTest, DisplayListKeepsSlotsAndNeverListsANinthScreen)
{
    // Only the addresses of these integers matter; they serve as screen handles.
    int screens[10];
    void* list[10];
    for (int i = 0; i < 10; ++i)
        list[i] = &screens[i];
    RefreshDisplaysFromShell(list, 3);
    // The same three screens in another order: each keeps the slot it had, so slot 1 still holds
    // list[1] although it is now named last.
    void* reordered[] = {list[0], list[2], list[1]};
    RefreshDisplaysFromShell(reordered, 3);
    ASSERT_EQ(DisplayListCount(), 3);
    EXPECT_EQ(GetDisplayEntry(1)->display, list[1]);
    EXPECT_EQ(GetDisplayEntry(2)->display, list[2]);
    void* dropped[] = {list[0], list[2]};
    RefreshDisplaysFromShell(dropped, 2);
    EXPECT_EQ(GetDisplayEntry(1), nullptr); // freed, kept in place
    EXPECT_EQ(GetDisplayEntry(2)->display, list[2]);
    // Ten screens are offered. Those already listed stay, list[1] goes back into the freed slot 1,
    // the rest fill up the table, and list[8] finds no room.
    RefreshDisplaysFromShell(list, 10);
    EXPECT_EQ(DisplayListCount(), kMaxDisplays);
    EXPECT_EQ(GetDisplayEntry(1)->display, list[1]); // the freed slot is reused
    for (int i = 0; i < kMaxDisplays; ++i)
        EXPECT_NE(GetDisplayEntry(i)->display, list[8]);
    // An index outside the table, above or below, is answered with null.
    EXPECT_EQ(GetDisplayEntry(8), nullptr);
    EXPECT_EQ(GetDisplayEntry(-1), nullptr);
    EXPECT_TRUE(IsEngineRenderedDisplay(0));
    EXPECT_FALSE(IsEngineRenderedDisplay(1));
}

TEST_F(ShellInterfaceTest, TargetFrameRateForTheDisplayLink)
{
    struct Case
    {
        int32_t rate, expected;
    };
    static int32_t rate = 0;
    PlayerEntryTable player = GetPlayerEntryTable();
    player.getTargetFrameRate = [] { return rate; };
    SetPlayerEntryTable(player);
    // -1 and 0 mean no wish and give 30, 45 is taken as it is, and 100 is limited to 60.
    for (Case c : {Case{-1, 30}, Case{0, 30}, Case{45, 45}, Case{100, 60}})
    {
        rate = c.rate;
        EXPECT_EQ(TargetFrameIntervalForDisplay(), c.expected);
    }
}

TEST_F(ShellInterfaceTest, DisplaysChangedDuringTheirDeliveryAreDeliveredNextFrame)
{
    static int fired = 0;
    fired = 0;
    g_Services.displaysUpdated = []
    {
        ++fired;
        // The mark has to be cleared before the handler is called. If it were cleared afterwards,
        // this new mark would be lost and fired would stay at 1 after the second delivery.
        if (fired == 1)
            NoteDisplaysChanged(); // a script handler changes the displays again
    };
    NoteDisplaysChanged();
    DeliverShellEvents();
    EXPECT_EQ(fired, 1);
    DeliverShellEvents();
    EXPECT_EQ(fired, 2);
    DeliverShellEvents();
    EXPECT_EQ(fired, 2);
}

TEST_F(ShellInterfaceTest, DisplayRefreshIgnoresNullScreensAndNegativeCounts)
{
    int a = 0, b = 0;
    void* first[] = {&a, nullptr, &b};
    // The null takes up no slot, so &b lands in slot 1 and the list has two entries.
    RefreshDisplaysFromShell(first, 3);
    ASSERT_EQ(DisplayListCount(), 2);
    EXPECT_EQ(GetDisplayEntry(0)->display, &a);
    EXPECT_EQ(GetDisplayEntry(1)->display, &b);

    // A negative count is no screens at all: every entry is freed, no slot is
    // read from the array, and the slots stay for the screens that come back.
    RefreshDisplaysFromShell(first, -5);
    EXPECT_EQ(DisplayListCount(), 2);
    EXPECT_EQ(GetDisplayEntry(0), nullptr);
    EXPECT_EQ(GetDisplayEntry(1), nullptr);
    // A null array is accepted even with a positive count, and the list keeps its two slots.
    RefreshDisplaysFromShell(nullptr, 2);
    EXPECT_EQ(DisplayListCount(), 2);
    void* back[] = {&b};
    RefreshDisplaysFromShell(back, 1);
    // A freed slot does not remember its screen: &b was in slot 1 before and now takes slot 0, the
    // first free one.
    EXPECT_EQ(GetDisplayEntry(0)->display, &b);
    EXPECT_EQ(DisplayListCount(), 2);
}

TEST_F(ShellInterfaceTest, ShellSizeQueryThatChangesTheListIsReadAgain)
{
    // Static because the hook below compares with and passes on these addresses without capturing
    // anything.
    static int a = 0, b = 0;
    static int queries = 0;
    queries = 0;
    void* both[] = {&a, &b};
    RefreshDisplaysFromShell(both, 2);
    ShellCallbacks shell;
    // The shell's size query drops the second screen while it is being asked
    // about (the screen disconnected while its window was being made).
    shell.displayRenderingSize = [](void* screen, int32_t* width, int32_t* height)
    {
        ++queries;
        *width = 640;
        *height = 480;
        if (screen == &b)
        {
            void* onlyFirst[] = {&a};
            RefreshDisplaysFromShell(onlyFirst, 1);
        }
    };
    SetShellCallbacks(shell);
    // Asking for slot 1 runs the size query for &b, and that query frees the slot. The entry
    // therefore has to be looked at again after the hook returns, and the answer is null, not a
    // pointer to a freed entry.
    EXPECT_EQ(GetDisplayEntry(1), nullptr);
    EXPECT_EQ(queries, 1);
    DisplayListEntry* entry = GetDisplayEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->display, &a);
    EXPECT_EQ(entry->renderingWidth, 640);
    EXPECT_EQ(GetDisplayEntry(0), entry); // asked once until marked stale
    // One query for &b and one for &a; the repeated call used the size it already had. Marking &a
    // stale makes the next call ask again, which gives 3.
    EXPECT_EQ(queries, 2);
    MarkDisplaySizeStale(&a);
    GetDisplayEntry(0);
    EXPECT_EQ(queries, 3);
}

namespace
{
// What the splash and loading hooks answer. A test assigns a fresh one before installing the
// hooks. Of operation only the address is used, as the handle of the running load, so a hook can
// tell whether it was given the right one.
struct SplashRecorder
{
    bool enabled = true;
    bool vr = false;
    bool firstPhasePassed = false;
    bool done = false;
    bool allowed = false;
    bool preloadFails = false;
    int operation = 0;
};
SplashRecorder g_Splash;

void InstallSplashHooks(bool withPreload)
{
    PlayerEntryTable player = GetPlayerEntryTable();
    player.loadFirstScene = [] { g_Calls.push_back("load now"); };
    SetPlayerEntryTable(player);
    g_Services.splashEnabled = [] { return g_Splash.enabled; };
    g_Services.vrDevice = [] { return g_Splash.vr; };
    g_Services.splashPassedFirstPhase = [] { return g_Splash.firstPhasePassed; };
    // Cleared by hand because g_Services keeps its hooks from one call to the next within a test:
    // the "no loader" case would otherwise still have the loader of the case before it.
    g_Services.preload = nullptr;
    if (withPreload)
        g_Services.preload = []() -> void*
        {
            g_Calls.push_back("preload");
            return g_Splash.preloadFails ? nullptr : &g_Splash.operation;
        };
    g_Services.operationDone = [](void* op) { return op == &g_Splash.operation && g_Splash.done; };
    g_Services.activationAllowed = [](void*) { return g_Splash.allowed; };
    g_Services.allowActivation = [](void*, bool allow)
    {
        g_Splash.allowed = allow;
        g_Calls.push_back(allow ? "allow" : "hold");
    };
    g_Services.finishLoad = [](void* op) { g_Calls.push_back(op == &g_Splash.operation ? "finish" : "finish other"); };
    g_Services.releaseOperation = [](void* op)
    { g_Calls.push_back(op == &g_Splash.operation ? "release" : "release other"); };
    // std::to_string gives six decimals, "0.500000", and the first three characters leave "0.5".
    g_Services.splashFadeOut = [](float seconds) { g_Calls.push_back("fade " + std::to_string(seconds).substr(0, 3)); };
    g_Services.freezeSplash = [](bool frozen) { g_Calls.push_back(frozen ? "freeze" : "thaw"); };
}
} // namespace

TEST_F(ShellInterfaceTest, FirstSceneWaitsBehindTheSplashUntilItsFirstPhaseEnds)
{
    g_Splash = SplashRecorder();
    InstallSplashHooks(true);
    LoadFirstLevel();
    // The operation is held right after it is made, so the scene cannot become active while the
    // splash is in its first phase.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"preload", "hold", "restart timing"}));
    EXPECT_TRUE(HasFirstSceneOperation());

    g_Calls.clear();
    RunPlayerLoopStep(false); // splash still in its first phase
    EXPECT_TRUE(g_Calls.empty());
    g_Splash.firstPhasePassed = true;
    RunPlayerLoopStep(false);
    // The load is finished before the fade-out starts, so the scene arrives
    // with the step that lets it in, however long its read took.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"allow", "finish", "fade 0.5", "freeze"}));
    g_Calls.clear();
    RunPlayerLoopStep(false); // allowed, but a load that could not finish: nothing again
    EXPECT_TRUE(g_Calls.empty());
    // Only once the operation reports that it is done is it released and the splash unfrozen.
    // Releasing it earlier would lose the handle that the earlier steps were still checking.
    g_Splash.done = true;
    RunPlayerLoopStep(false);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"release", "thaw"}));
    EXPECT_FALSE(HasFirstSceneOperation());
    g_Calls.clear();
    // With the operation gone, further steps have nothing to do for the first scene.
    RunPlayerLoopStep(false);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(ShellInterfaceTest, FirstSceneLoadsAtOnceWithoutSplashWithAVrDeviceOrWithoutALoader)
{
    struct Case
    {
        const char* name;
        bool splash, vr, loader, fails;
        std::vector<std::string> expected;
    };
    // A loader that cannot start its operation must not leave the player
    // without a scene.
    const Case cases[] = {{"no splash", false, false, true, false, {"load now", "restart timing"}},
                          {"vr device", true, true, true, false, {"load now", "restart timing"}},
                          {"no loader", true, false, false, false, {"load now", "restart timing"}},
                          {"loader cannot start", true, false, true, true, {"preload", "load now", "restart timing"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Calls.clear();
        g_Splash = SplashRecorder();
        g_Splash.enabled = c.splash;
        g_Splash.vr = c.vr;
        g_Splash.preloadFails = c.fails;
        // Empties the tables between cases. The graphics device stays registered, as "restart
        // timing" at the end of each expected list shows.
        ResetShellTables();
        InstallSplashHooks(c.loader);
        LoadFirstLevel();
        EXPECT_EQ(g_Calls, c.expected);
        EXPECT_FALSE(HasFirstSceneOperation());
    }
}

TEST_F(ShellInterfaceTest, FoldersAreCopiedOnceAndKeptForTheProcess)
{
    const std::string folder = ::testing::TempDir() + "velto_shell_documents";
    ::setenv("VELTO_DOCUMENTS_PATH", folder.c_str(), 1);
    // Drops the folders worked out so far, so that the variable just set is read.
    ResetPlatformFoldersForTests();
    const char* documents = DocumentsPath();
    EXPECT_EQ(std::string(documents), folder);
    EXPECT_EQ(std::string(DocumentsPathString().c_str()), folder);

    ::setenv("VELTO_DOCUMENTS_PATH", (folder + "_moved").c_str(), 1);
    ResetPlatformFoldersForTests();
    // Compares pointers, not only text: callers may keep the first answer, so the same buffer with
    // the same content is returned although the folders were reset and the variable now names
    // another path.
    EXPECT_EQ(DocumentsPath(), documents);
    EXPECT_EQ(std::string(DocumentsPath()), folder);
    ::unsetenv("VELTO_DOCUMENTS_PATH");
    // Runs after the variable is removed, so later tests do not pick up the folder set here.
    ResetPlatformFoldersForTests();
}

TEST_F(ShellInterfaceTest, BackupExclusionSetsAndRemovesTheAttribute)
{
    char path[] = "velto_backup_XXXXXX"; // the build folder: temporary folders may refuse user attributes
    // mkstemp writes the final name over the X characters, which is why path is an array and not a
    // pointer to a literal.
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    if (!SetExcludedFromBackup(path, true))
    {
        // errno is read before unlink, which may overwrite it.
        const bool unsupported = errno == ENOTSUP;
        ::unlink(path);
        if (unsupported)
            GTEST_SKIP() << "the file system keeps no user attributes";
        FAIL() << "setting the attribute failed";
    }
    unsigned char value[4] = {};
    // getxattr returns the length of the value, here one byte. The buffer is larger than that, so
    // a longer value would show as a different length.
    ASSERT_EQ(::getxattr(path, kExcludedFromBackupAttribute, value, sizeof value), 1);
    EXPECT_EQ(value[0], 1);
    EXPECT_TRUE(SetExcludedFromBackup(path, false));
    EXPECT_LT(::getxattr(path, kExcludedFromBackupAttribute, value, sizeof value), 0);
    EXPECT_FALSE(SetExcludedFromBackup(path, false)); // nothing left to remove: the call failed
    ::unlink(path);
    // The file has just been deleted, so there is nothing to put the attribute on and the call
    // reports failure.
    EXPECT_FALSE(SetExcludedFromBackup(path, true));

    ScopedLogCapture capture;
    // A null path is turned down with a logged error, unlike the failed calls above, which are
    // checked by their result alone.
    EXPECT_FALSE(SetExcludedFromBackup(nullptr, true));
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_EQ(capture.Errors()[0], "SetExcludedFromBackup(): no path given");
}

namespace
{
const char* g_Language = nullptr;
int g_StoryboardQueries = 0;
const char* g_StoryboardAnswer = nullptr;
} // namespace

TEST_F(ShellInterfaceTest, FallbackFontsPutTheReadersScriptFirstAndAreBuiltOnce)
{
    struct Case
    {
        const char* language;
        const char* first[4];
    };
    // No language and "en-GB" both give the default order. "ko-KR" moves one name to the front,
    // "zh-Hant-TW" moves the two Heiti names, and the names that are passed over keep their order
    // among themselves.
    const Case cases[] = {
        {nullptr, {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"en-GB", {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"}},
        {"ko-KR", {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"}},
        {"zh-Hant-TW", {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}},
    };
    ShellCallbacks shell;
    shell.systemLanguage = [] { return g_Language; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language != nullptr ? c.language : "none");
        // Drops the list built for the case before; without this each case would get the first
        // case's names.
        ResetShellInterfaceState();
        SetShellCallbacks(shell);
        g_Language = c.language;
        const char* const* names = FallbackFontNames();
        int count = 0;
        // The list ends with a null pointer and carries no count.
        while (names[count] != nullptr)
            ++count;
        ASSERT_EQ(count, 15);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(names[i], c.first[i]);
        // Positions 4 and 14 hold the same names in all four cases, so the language only shows in
        // the first four places.
        EXPECT_STREQ(names[4], ".Sukhumvit Set UI");
        EXPECT_STREQ(names[14], ".LastResort");
    }
    g_Language = "ko";
    // A rebuilt list for "ko" would start with "Apple SD Gothic Neo". The Heiti name is left from
    // "zh-Hant-TW", the last case.
    EXPECT_STREQ(FallbackFontNames()[0], "Heiti TC"); // kept from the first build
}

TEST_F(ShellInterfaceTest, DeviceFactsAndStoryboardForwardToTheShell)
{
    // With no shell callbacks set, these queries answer null.
    EXPECT_EQ(DeviceModel(), nullptr);
    EXPECT_EQ(DeviceSystemVersion(), nullptr);
    ShellCallbacks shell;
    shell.deviceModel = [] { return "iPhone7,2"; };
    shell.deviceUniqueIdentifier = [] { return "vendor"; };
    shell.deviceName = [] { return "name"; };
    shell.deviceSystemName = [] { return "iOS"; };
    shell.deviceSystemVersion = [] { return "10.0"; };
    shell.launchStoryboardName = []
    {
        ++g_StoryboardQueries;
        return g_StoryboardAnswer;
    };
    SetShellCallbacks(shell);
    EXPECT_STREQ(DeviceModel(), "iPhone7,2");
    EXPECT_STREQ(DeviceUniqueIdentifier(), "vendor");
    EXPECT_STREQ(DeviceName(), "name");
    EXPECT_STREQ(DeviceSystemName(), "iOS");
    EXPECT_STREQ(DeviceSystemVersion(), "10.0");

    // A missing name stays missing without asking the shell again.
    g_StoryboardQueries = 0;
    g_StoryboardAnswer = nullptr;
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr);
    g_StoryboardAnswer = "LaunchScreen-iPhone";
    // The shell would now give a name, but the first answer, null, has been kept. The code has to
    // remember that it asked, since the null pointer alone cannot say so.
    EXPECT_EQ(GetLaunchStoryboardName(), nullptr);
    EXPECT_EQ(g_StoryboardQueries, 1);
    // Forgets the kept answer but not the shell's callbacks, so the next call asks the shell again
    // and gets the name.
    ResetShellInterfaceState();
    EXPECT_STREQ(GetLaunchStoryboardName(), "LaunchScreen-iPhone");
}

TEST_F(ShellInterfaceTest, HeaderDictionariesAndEngineStrings)
{
    std::unique_ptr<HeaderDictionary> headers = NewHeaderDictionary(4);
    ASSERT_NE(headers, nullptr);
    EXPECT_TRUE(headers->empty());
    SetHeader(headers.get(), core::string("Content-Type"), core::string("text/plain"));
    // Setting a name a second time replaces its value, so one entry remains. A null dictionary, as
    // in the next call, is ignored.
    SetHeader(headers.get(), core::string("Content-Type"), core::string("application/json"));
    SetHeader(nullptr, core::string("ignored"), core::string("x"));
    EXPECT_EQ(*headers, (HeaderDictionary{{"Content-Type", "application/json"}}));
    // Null becomes the empty string, and the two UTF-8 bytes of an accented letter pass through
    // unchanged.
    EXPECT_EQ(std::string(EngineStringFromNSString(nullptr).c_str()), "");
    EXPECT_EQ(std::string(EngineStringFromNSString("caf\xc3\xa9").c_str()), "caf\xc3\xa9");
}

TEST_F(ShellInterfaceTest, SensorValuesAreKeptAndInputGoesToTheTouchTableAndTheInputManager)
{
    // A reference to the live values: the checks below read what the setters wrote without asking
    // for it again.
    const ShellMotionValues& motion = LatestMotionValues();
    EXPECT_EQ(motion.attitude.w, 1.0f);
    SetGyroRotationRate(1, 2, 3);
    SetGyroRotationRateUnbiased(4, 5, 6);
    SetGyroGravity(0, -1, 0);
    SetGyroUserAcceleration(0.5f, 0, 0);
    // The attitude is kept as given, sign included; w stays negative and is not flipped to the
    // equivalent positive rotation.
    SetGyroAttitude(0, 0, 0.70710677f, -0.70710677f);
    EXPECT_EQ(motion.rotationRate.z, 3.0f);
    EXPECT_EQ(motion.rotationRateUnbiased.x, 4.0f);
    EXPECT_EQ(motion.gravity.y, -1.0f);
    EXPECT_EQ(motion.userAcceleration.x, 0.5f);
    EXPECT_EQ(motion.attitude.w, -0.70710677f);

    // Without the input manager, actions are skipped and queries answer 0.
    SendAccelerometer(1, 2, 3, 4);
    SetKeyState(5, true);
    EXPECT_EQ(KeyCodeFromName("joystick button 0"), 330); // the name table needs no manager
    EXPECT_FALSE(IsGyroAvailable());
    EXPECT_EQ(AccelerometerFrequency(), 0);

    // The accelerometer goes to the touch table; keys and sticks to the
    // input manager of slot 1.
    TouchTable::Initialize();
    // The same call as before, which now reaches the table because TouchTable has been
    // initialized.
    SendAccelerometer(1, 2, 3, 4);
    float xyz[3] = {0, 0, 0};
    TouchTable::GetLastAcceleration(xyz);
    EXPECT_EQ(xyz[0], 1.0f);
    EXPECT_EQ(xyz[2], 3.0f);
    ScopedInputManager input; // InputManagerTests registers its class
    SetJoystickPosition(1, 2, 0.5f);
    SetKeyState(330, true);
    EXPECT_EQ(input->GetJoystickPosition(1, 2), 0.5f);
    EXPECT_TRUE(input->GetKey(330));
    EXPECT_FALSE(input->GetKey(5)) << "the key set before the manager was skipped";
    // An empty name and a null one both give 0, the answer for no key.
    EXPECT_EQ(KeyCodeFromName(""), 0);
    EXPECT_EQ(KeyCodeFromName(nullptr), 0);
    EXPECT_EQ(KeyCodeFromName("joystick button 0"), 330);
    TouchTable::Shutdown();
}

// The host's keyboard sets key states always, and queues GUI key events only
// with the hardware-key setting on: presses (not releases) with their code,
// the characters the host types no text for, the function-key bit and the
// modifiers held at the time; typed text one event per UTF-16 unit.
TEST_F(ShellInterfaceTest, HostKeysBecomeGUIKeyEventsOnlyWithTheHardwareKeySetting)
{
    GUIEventQueue& queue = GUIEventQueue::Instance();
    queue.Clear();
    HostKeyChanged('a', true); // no manager: nothing at all
    {
        ScopedInputManager input;
        HostKeyChanged('a', true);
        // With the setting off the text is not taken and nothing is queued, yet the key state
        // above has been set.
        EXPECT_FALSE(HostTextTyped("a"));
        EXPECT_TRUE(input->GetKey('a'));
        EXPECT_EQ(queue.Count(), 0);
        HostKeyChanged('a', false);

        SetHardwareKeyInput(true);
        struct Case
        {
            const char* what;
            int32_t key;
            uint16_t character;
            int32_t modifiers;
        };
        // Return, enter and tab carry a character, because the host sends no text for them. 64 is
        // the function-key bit, and a modifier key counts in its own event: left shift arrives
        // with 1 already set, left super with 8.
        const Case cases[] = {
            {"letter", 'a', 0, 0},   {"return", 13, u'\n', 0}, {"enter", 271, u'\n', 0},  {"tab", 9, u'\t', 0},
            {"backspace", 8, 0, 64}, {"delete", 127, 0, 64},   {"left", 276, 0, 64},      {"page down", 281, 0, 64},
            {"f15", 296, 0, 64},     {"keypad 1", 257, 0, 0},  {"left shift", 304, 0, 1}, {"left super", 311, 0, 8},
        };
        for (const Case& c : cases)
        {
            queue.Clear();
            HostKeyChanged(c.key, true);
            HostKeyChanged(c.key, false);
            // One event for a press and a release: the release changes the key state but queues
            // nothing.
            ASSERT_EQ(queue.Count(), 1) << c.what;
            const GUIInputEvent& event = queue.EventAt(0);
            EXPECT_EQ(event.m_Type, kGUIKeyDown) << c.what;
            EXPECT_EQ(event.m_KeyCode, c.key) << c.what;
            EXPECT_EQ(event.m_Character, c.character) << c.what;
            EXPECT_EQ(event.m_Modifiers, c.modifiers) << c.what;
        }
        // Held modifiers count; one pressed and released in this frame no
        // longer does, though the frame still reports its press.
        queue.Clear();
        HostKeyChanged(306, true);
        HostKeyChanged(308, true);
        HostKeyChanged('x', true);
        HostKeyChanged(306, false);
        HostKeyChanged(308, false);
        HostKeyChanged('y', true);
        // Six calls queue four events, for the presses of 306, 308, 'x' and 'y'. 'x' is at index 2
        // with both modifiers held, 2 | 4 = 6, and 'y' at index 3 with none.
        ASSERT_EQ(queue.Count(), 4);
        EXPECT_EQ(queue.EventAt(2).m_Modifiers, 2 | 4);
        EXPECT_EQ(queue.EventAt(3).m_Modifiers, 0);
        // The frame's press flag is still set after the release, so modifiers have to be taken
        // from the keys held now; taken from this flag, 'y' would wrongly carry 2.
        EXPECT_TRUE(input->GetKeyDown(306));

        // "\xc3\xa9" is one unit; a code point above U+FFFF arrives as U+FFFD.
        queue.Clear();
        // Six bytes make two events: two bytes for U+00E9 and four for a code point above U+FFFF,
        // which becomes one replacement character and not a surrogate pair.
        EXPECT_TRUE(HostTextTyped("\xc3\xa9\xf0\x9f\x98\x80"));
        ASSERT_EQ(queue.Count(), 2);
        EXPECT_EQ(queue.EventAt(0).m_KeyCode, 0);
        EXPECT_EQ(queue.EventAt(0).m_Character, 0xE9);
        EXPECT_EQ(queue.EventAt(1).m_Character, 0xFFFD);
        // Empty text, a byte that cannot start a character and a sequence cut off after its first
        // byte queue nothing and report false.
        for (const char* nothing : {"", "\xff", "\xc3"})
            EXPECT_FALSE(HostTextTyped(nothing)) << nothing;
        EXPECT_FALSE(HostTextTyped(nullptr));
        EXPECT_EQ(queue.Count(), 2);
        SetHardwareKeyInput(false);
    }
    queue.Clear();
}

namespace
{
// A named function, so that Register and Unregister are given the same address.
void ShellInterfaceTestsLowMemory()
{
    g_Calls.push_back("low memory callback");
}
} // namespace

TEST_F(ShellInterfaceTest, MemoryWarningReachesTheScriptingServiceAndWithoutItStillRunsTheEngineCallbacks)
{
    g_Services.lowMemory = [] { g_Calls.push_back("HandleLowMemory"); };
    GetEngineCallbacks().LowMemory.Register(&ShellInterfaceTestsLowMemory);
    HandleMemoryWarning();
    // With the scripting service present only the service is called; the engine callback
    // registered above does not run by itself. Once the services are uninstalled, the warning goes
    // to the engine callbacks instead.
    EXPECT_EQ(g_Calls, std::vector<std::string>{"HandleLowMemory"});
    g_Calls.clear();
    g_Services.Uninstall();
    HandleMemoryWarning();
    GetEngineCallbacks().LowMemory.Unregister(&ShellInterfaceTestsLowMemory);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"low memory callback"});
}

TEST_F(ShellInterfaceTest, APendingKeyboardIsShownOnceAtTheNextRepaint)
{
    ShellCallbacks shell;
    shell.keyboardShow = []
    {
        g_Calls.push_back("show");
        // The pending mark has to be cleared before the show hook runs. If it were cleared
        // afterwards, a request made inside the hook would be lost and the last call of this test
        // would show nothing.
        SetKeyboardShowPending(); // a script reopening it from the show waits for the next repaint
    };
    SetShellCallbacks(shell);
    // Nothing is pending yet, so a repaint alone does not show the keyboard.
    ShowDeferredKeyboard();
    EXPECT_TRUE(g_Calls.empty());
    SetKeyboardShowPending();
    ShowDeferredKeyboard();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"show"});
    ShowDeferredKeyboard();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"show", "show"}));
}

namespace
{
// Makes input managers as the stand-in texture and counts the requests.
class CountingLowerResBlitTextures final : public ILowerResBlitTextureService
{
public:
    Object* CreateLowerResBlitTexture() override
    {
        ++requests;
        Object* texture = Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        made.push_back(texture);
        return texture;
    }
    int requests = 0;
    std::vector<Object*> made;
};
} // namespace

TEST_F(ShellInterfaceTest, GraphicsStartMakesTheLowerResolutionBlitTextureOnce)
{
    EnsureObjectModelForTests();
    CountingLowerResBlitTextures textures;
    // Declared after textures and so destroyed before it, which takes the service out of its slot
    // while the object still exists.
    ScopedOwnerService<ILowerResBlitTextureService> installed(LowerResBlitTextureServiceSlot(), &textures);
    // Asked before the manager is created, so that the end of the test releases only a manager
    // this test brought in.
    const bool ownsScreen = ScreenManagerInstance() == nullptr;
    CreateScreenManager();
    PlayerEntryTable player = GetPlayerEntryTable();
    player.initEngineGraphics = [] { return true; };
    SetPlayerEntryTable(player);
    g_Device.create = [] { return true; };

    EXPECT_TRUE(InitEngineGraphics(0));
    ASSERT_EQ(textures.requests, 1);
    EXPECT_EQ(ScreenManagerInstance()->GetLowerResBlitTexture(), textures.made[0]);
    // The second graphics start finds the texture still alive and makes no new request.
    EXPECT_TRUE(InitEngineGraphics(0));
    EXPECT_EQ(textures.requests, 1);
    // A texture destroyed meanwhile (every object goes at shutdown) is made
    // again, never answered stale.
    DestroyObject(textures.made[0]);
    // The first texture is gone, so the manager has to notice this and ask the service again; the
    // answer is the second object made, not the old pointer.
    Object* again = ScreenManagerInstance()->GetLowerResBlitTexture();
    EXPECT_EQ(textures.requests, 2);
    EXPECT_EQ(again, textures.made[1]);
    DestroyObject(again);
    if (ownsScreen)
        ReleaseScreenManager();
}

// The renderer's name is taken for a crash report once the engine's graphics
// are up, and again at each later start of them.
TEST_F(ShellInterfaceTest, GraphicsStartKeepsTheRenderersNameForACrashReport)
{
    RunRuntimeInitCallbacks(); // once per process; later calls run nothing again
    g_Device.rendererName = "llvmpipe (test)";
    GetEngineCallbacks().EngineGraphicsInitialized.Invoke();
    EXPECT_EQ(GetCrashReportStrings().rendererName, core::string("llvmpipe (test)"));
    // A changed name shows that the handler runs at each start of the graphics and replaces the
    // stored name.
    g_Device.rendererName = "second device";
    GetEngineCallbacks().EngineGraphicsInitialized.Invoke();
    EXPECT_EQ(GetCrashReportStrings().rendererName, core::string("second device"));
    // SetUp resets the device's create hook but not its name, so the shared device is given back
    // an empty one here.
    g_Device.rendererName.clear();
}
