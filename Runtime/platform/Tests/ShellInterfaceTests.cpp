#include "Runtime/platform/ShellInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
std::vector<std::string> g_Calls;
std::vector<int32_t> g_ApiList;
int32_t g_PauseState = 0;
int g_ExitStatus = -1;

struct ShellInterfaceTest : ::testing::Test
{
    void SetUp() override
    {
        ResetShellTables();
        ResetShellInterfaceState();
        g_Calls.clear();
        g_ApiList.clear();
        g_PauseState = 0;
        g_ExitStatus = -1;
        SetShellExitHandler([](int status) { g_ExitStatus = status; });
        PlayerEntryTable player;
        player.getPauseState = [] { return g_PauseState; };
        player.setPauseState = [](int32_t state) {
            g_PauseState = state;
            g_Calls.push_back("pause " + std::to_string(state));
        };
        SetPlayerEntryTable(player);
        ShellServiceHooks hooks;
        hooks.sendMessageToActiveGameObjects = [](const char* message, bool value) {
            g_Calls.push_back(std::string(message) + (value ? "(true)" : "(false)"));
        };
        hooks.graphicsApiList = [](int32_t* out, int32_t max) {
            int32_t n = 0;
            for (int32_t v : g_ApiList)
                if (n < max)
                    out[n++] = v;
            return n;
        };
        SetShellServiceHooks(hooks);
    }
    void TearDown() override
    {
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
    const Case cases[] = {{{16, 11, 8, 16, 8}, {4, 3, 2}}, {{1, 2, 21}, {2}}, {{}, {2}}, {{5, 11, 7}, {3}}};
    for (const Case& c : cases)
    {
        g_ApiList = c.list;
        int32_t out[3] = {};
        const int32_t count = ChooseRenderingAPIs(3, out);
        EXPECT_EQ(std::vector<int32_t>(out, out + count), c.expected);
    }
    ResetShellTables(); // no build settings at all
    int32_t out[3] = {};
    EXPECT_EQ(ChooseRenderingAPIs(3, out), 1);
    EXPECT_EQ(out[0], 2);
}

TEST_F(ShellInterfaceTest, ResignCausedPauseIsDeliveredOnceInTheNextFrameAndPlainPauseAtOnce)
{
    NoteResignActive();
    EXPECT_TRUE(IsResignActivePending());
    VeltoPause(1); // the shell's pause after the extra frame: no second message
    EXPECT_EQ(g_Calls, std::vector<std::string>{"pause 2"});
    DeliverShellEvents();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"pause 2", "OnApplicationPause(true)"}));
    DeliverShellEvents();
    EXPECT_EQ(g_Calls.size(), 2u);

    g_Calls.clear();
    VeltoPause(0);
    VeltoPause(1); // nothing noted before it: sent at once
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"OnApplicationPause(false)", "pause 0", "OnApplicationPause(true)", "pause 2"}));
}

TEST_F(ShellInterfaceTest, ResignAndBecomeActiveInOneFrameDeliverTrueThenFalse)
{
    NoteResignActive();
    g_PauseState = 2;
    NoteBecomeActive(); // a pause message is still pending: nothing more marked
    EXPECT_FALSE(IsBecomeActivePending());
    MarkBecomeActive();
    DeliverShellEvents();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"OnApplicationPause(true)", "OnApplicationPause(false)"}));
}

TEST_F(ShellInterfaceTest, StartupFailuresPrintTheirTextAndExitWithOne)
{
    ScopedLogCapture capture;
    EXPECT_FALSE(InitEngineWithoutGraphics("/app"));
    EXPECT_EQ(capture.ConsoleText(), "   AMBREL intialization failed\n");
    EXPECT_EQ(g_ExitStatus, 1);
    capture.Clear();
    g_ExitStatus = -1;
    EXPECT_FALSE(InitEngineGraphics(0));
    EXPECT_EQ(capture.ConsoleText(), "   gfx device intialization failed\n");
    EXPECT_EQ(g_ExitStatus, 1);
}

TEST_F(ShellInterfaceTest, QuitFlagsTakeTheQuitPathAndStopTakesTheStopPath)
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    static bool quit = true, stop = true;
    hooks.quitRequested = [] { return quit; };
    hooks.stopRequested = [] { return stop; };
    SetShellServiceHooks(hooks);
    ShellCallbacks shell;
    shell.shellQuit = [] { g_Calls.push_back("quit"); };
    shell.shellStopDisplayLink = [] { g_Calls.push_back("stop"); };
    shell.destroyAllDisplaySurfaces = [] { g_Calls.push_back("surfaces"); };
    SetShellCallbacks(shell);
    RunPlayerLoopFromShell();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"surfaces", "quit"}));
    g_Calls.clear();
    quit = false;
    RunPlayerLoopFromShell();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"surfaces", "stop"}));
}

TEST_F(ShellInterfaceTest, ScreenSizeTurnsAContradictedOrientation)
{
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1024, 768, 1), 3);
    EXPECT_EQ(GetScreenState().orientation, 3);
    EXPECT_EQ(GetScreenState().width, 1024);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(768, 1024, 4), 1);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1334, 750, 3), 3);
    RequestResolution(640, 360);
    int32_t w = 0, h = 0;
    RequestedSurfaceSize(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(750, 1334, 1), 1); // portrait: the request turns with it
    RequestedSurfaceSize(&w, &h);
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 640);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(10, 10, 0), 0);
}

TEST_F(ShellInterfaceTest, DisplayListKeepsSlotsAndNeverListsANinthScreen)
{
    int screens[10];
    void* list[10];
    for (int i = 0; i < 10; ++i)
        list[i] = &screens[i];
    RefreshDisplaysFromShell(list, 3);
    void* reordered[] = {list[0], list[2], list[1]};
    RefreshDisplaysFromShell(reordered, 3);
    ASSERT_EQ(DisplayListCount(), 3);
    EXPECT_EQ(GetDisplayEntry(1)->display, list[1]);
    EXPECT_EQ(GetDisplayEntry(2)->display, list[2]);
    void* dropped[] = {list[0], list[2]};
    RefreshDisplaysFromShell(dropped, 2);
    EXPECT_EQ(GetDisplayEntry(1), nullptr); // freed, kept in place
    EXPECT_EQ(GetDisplayEntry(2)->display, list[2]);
    RefreshDisplaysFromShell(list, 10);
    EXPECT_EQ(DisplayListCount(), kMaxDisplays);
    EXPECT_EQ(GetDisplayEntry(1)->display, list[1]); // the freed slot is reused
    for (int i = 0; i < kMaxDisplays; ++i)
        EXPECT_NE(GetDisplayEntry(i)->display, list[8]);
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
    ShellServiceHooks hooks = GetShellServiceHooks();
    hooks.fireDisplaysUpdated = [] {
        ++fired;
        if (fired == 1)
            NoteDisplaysChanged(); // a script handler changes the displays again
    };
    SetShellServiceHooks(hooks);
    NoteDisplaysChanged();
    DeliverShellEvents();
    EXPECT_EQ(fired, 1);
    DeliverShellEvents();
    EXPECT_EQ(fired, 2);
    DeliverShellEvents();
    EXPECT_EQ(fired, 2);
}
