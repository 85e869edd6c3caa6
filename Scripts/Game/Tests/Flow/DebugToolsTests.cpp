// The debug window (drawn through a recording layout engine, in a fixture
// battle), the save tools on a fresh preference file, the message collector
// and the touch queries.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/kit/UserDefaults.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/ShellKeyboardDouble.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ShellHooks.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/DebugID.h"
#include "Scripts/Game/Flow/DebugWindow.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/TouchQuery.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"

namespace GameTests
{
namespace
{
using tovanix::DebugWindow;
using tovanix::InitSaveGame;
using tovanix::SaveManager;
using tovanix::Text;
namespace keys = tovanix::keys;

// The class-wide settings as the program starts, before any test changes them.
struct DebugStatics
{
    // Holds the settings whose starting values are not simply false. The plain flags need no copy,
    // since RestoreDebugStatics clears them.
    int32_t maxAutoRestarts, autoRetryLimit, autoSpeed, spareNumber, campaignCycle;
    bool showHealthBarsStatic;
};
// Copied while the program's globals are initialised, before a test body can run.
// StartsWithItsDefaults checks these copies and not the live fields, so it does not depend on the
// order of the tests.
const DebugStatics kStartStatics = {DebugWindow::maxAutoRestarts, DebugWindow::autoRetryLimit,
                                    DebugWindow::autoSpeed,       DebugWindow::spareNumber,
                                    DebugWindow::campaignCycle,   DebugWindow::showHealthBarsStatic};

// Puts back all class-wide state that the tests touch. It runs before and after each test, and
// once in the middle of the persistence test to make the class forget what the first window left.
void RestoreDebugStatics()
{
    DebugWindow::maxAutoRestarts = kStartStatics.maxAutoRestarts;
    DebugWindow::autoRetryLimit = kStartStatics.autoRetryLimit;
    DebugWindow::autoSpeed = kStartStatics.autoSpeed;
    DebugWindow::spareNumber = kStartStatics.spareNumber;
    DebugWindow::campaignCycle = kStartStatics.campaignCycle;
    DebugWindow::showHealthBarsStatic = kStartStatics.showHealthBarsStatic;
    DebugWindow::infiniteLivesStatic = DebugWindow::spareToggleStatic = DebugWindow::spareStaticToggle = false;
    DebugWindow::sellWeakestTower = DebugWindow::coinMoves = false;
    // The window registers itself class-wide, so a stale entry would make a later test see a
    // window that is gone.
    Statics<DebugWindow>().Instance = nullptr;
}

// What the recording layout engine saw, and what it answers: a toggle or a
// button whose caption is listed is clicked, a text field whose caption (the
// label before it) is listed is given that text.
struct LayoutScript
{
    // One line for each layout call, in drawing order: the kind of control, then its caption or
    // numbers.
    std::vector<std::string> calls;
    // Clicks still to be given for each caption. TakeClick uses them up one at a time.
    std::map<std::string, int> clicks;
    // Unlike a click, a typed text is not used up: the field gets it again at each draw until the
    // test changes or removes the entry.
    std::map<std::string, std::string> typed;
    std::string lastLabel;
};
// Built on first use and shared by the recorder and the tests; each SetUp replaces its contents
// with an empty script.
LayoutScript& Layout()
{
    static LayoutScript s_Layout;
    return s_Layout;
}

// Answers true once for each click listed. A test that wants the same control clicked in a second
// draw has to list it again.
bool TakeClick(const std::string& caption)
{
    auto found = Layout().clicks.find(caption);
    if (found == Layout().clicks.end() || found->second == 0)
        return false;
    --found->second;
    return true;
}

// Stands in for the automatic layout's engine: nothing is measured or drawn, each call is written
// to Layout(), and the answers come from the clicks and texts listed there.
class DebugLayoutRecorder : public VeltoEngine::GUIAutoLayoutBackend
{
public:
    void ShowLabel(Ref<System::String> text, Options) override
    {
        // Remembered because a text field has no caption of its own; EditText looks up its answer
        // under the label drawn last.
        Layout().lastLabel = tovanix::Utf8(text);
        Layout().calls.push_back("Label " + Layout().lastLabel);
    }
    bool ShowButton(Ref<System::String> text, Options) override
    {
        Layout().calls.push_back("Button " + tovanix::Utf8(text));
        return TakeClick(tovanix::Utf8(text));
    }
    bool ShowToggle(bool value, Ref<System::String> text, Options) override
    {
        Layout().calls.push_back("Toggle " + tovanix::Utf8(text));
        // A toggle returns its new state, so a click gives the opposite of the value passed in and
        // no click gives the same value back.
        return TakeClick(tovanix::Utf8(text)) ? !value : value;
    }
    Ref<System::String> EditText(Ref<System::String> text, bool multiline, Options) override
    {
        Layout().calls.push_back(std::string(multiline ? "TextArea " : "TextField ") + tovanix::Utf8(text));
        auto found = Layout().typed.find(Layout().lastLabel);
        // Without an entry for the label the field returns what it was given, which the window
        // sees as no edit.
        return found != Layout().typed.end() ? Text(found->second) : text;
    }
    void AddSpace(float pixels) override { Layout().calls.push_back("Space " + std::to_string(int(pixels))); }
    void OpenRow(Options) override { Layout().calls.push_back("OpenRow"); }
    void CloseRow() override { Layout().calls.push_back("CloseRow"); }
    VeltoEngine::Rect ShowWindow(int32_t id, VeltoEngine::Rect screenRect,
                                 Ref<VeltoEngine::GUI::WindowFunction> function, Ref<System::String> title,
                                 Options) override
    {
        Layout().calls.push_back("Window " + std::to_string(id) + " " + tovanix::Utf8(title));
        // The window's contents are drawn at once, inside this call. Their lines therefore follow
        // the "Window" line, and a single OnGUI runs the whole window.
        function->Invoke(id);
        return screenRect;
    }
    void DragWindow(VeltoEngine::Rect position) override
    {
        Layout().calls.push_back("Drag " + std::to_string(int(position.m_Width)) + "x" +
                                 std::to_string(int(position.m_Height)));
    }
    static void DescribeClass(ambrel::ClassBuilder<DebugLayoutRecorder>& c)
    {
        c.Parent<VeltoEngine::GUIAutoLayoutBackend>();
    }
};

// The automatic player's retry limit, with the rule it is built to: 0 or
// less stores 1.
class AutoPlayerDouble : public tovanix::AutoPlayer
{
public:
    // Overridden so that the tests can read the resulting limit from retryLimit. A limit of 0 or
    // -3 is stored as 1, and 7 stays 7.
    void SetRetryLimit(int32_t limit) override { retryLimit = limit <= 0 ? 1 : limit; }
    static void DescribeClass(ambrel::ClassBuilder<AutoPlayerDouble>& c) { c.Parent<tovanix::AutoPlayer>(); }
};

// The initialiser registers both script classes with the runtime before the tests run. They must
// be known there before New or AddScript can make one.
const bool kDebugToolsClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<DebugLayoutRecorder>("GameTests", "DebugLayoutRecorder");
        image.Add<AutoPlayerDouble>("GameTests", "AutoPlayerDouble");
    });

// Compares whole lines, so "Button Start" does not match "Button Start bot".
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    for (const std::string& c : calls)
        if (c == call)
            return true;
    return false;
}

// The key of a stage's status is the stage's catalogue name followed by the state suffix.
std::string StatusKey(int32_t stageId)
{
    return tovanix::Utf8(tovanix::LevelCatalogue::NameOf(stageId)) + keys::kStateSuffix;
}

// ---- the window in a battle ----
class DebugWindowTest : public BattleFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the steps after it use the class statics and make a
        // managed object for the recorder.
        BattleFixture::SetUp();
        (void)kDebugToolsClasses;
        RestoreDebugStatics();
        Layout() = LayoutScript();
        VeltoEngine::GUIAutoLayout::SetBackend(New<DebugLayoutRecorder>());
    }
    void TearDown() override
    {
        // The base fixture ends the battle first. Destroying a window stores its options and may
        // still read the class-wide settings, so the backend and the statics are put back only
        // afterwards.
        BattleFixture::TearDown();
        VeltoEngine::GUIAutoLayout::SetBackend(nullptr);
        RestoreDebugStatics();
    }
    Ref<DebugWindow> AddWindow()
    {
        GameObject* object = NewScriptTestObject("Debug Window");
        // The fixture's object list is given the window so that the object does not outlive the
        // test.
        m_Objects.push_back(object);
        return ScriptOf<DebugWindow>(AddScript<DebugWindow>(*object));
    }
    Ref<AutoPlayerDouble> AddPlayer()
    {
        // The player goes on the status object itself, and the status is then told about it. The
        // test and the window so work on the same player.
        Ref<AutoPlayerDouble> player =
            ScriptOf<AutoPlayerDouble>(AddScript<AutoPlayerDouble>(*NativeOf(status->get_gameObject())));
        status->SetAutoPlayerComponent(player);
        return player;
    }
};

TEST_F(DebugWindowTest, StartsWithItsDefaults)
{
    // The first checks read the copies taken at program start; the window's own fields are read
    // from a newly added window.
    EXPECT_EQ(kStartStatics.maxAutoRestarts, 5000);
    EXPECT_EQ(kStartStatics.autoRetryLimit, 20);
    EXPECT_EQ(kStartStatics.autoSpeed, 22);
    EXPECT_EQ(kStartStatics.spareNumber, 3000);
    EXPECT_TRUE(kStartStatics.showHealthBarsStatic);
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    EXPECT_TRUE(window->showSettings);
    EXPECT_FALSE(window->showInfo || window->autoPlayerOn || window->extraMoney);
    EXPECT_FLOAT_EQ(window->windowRect.m_Height, 100.0f);
    EXPECT_TRUE(DebugWindow::IsPresent());
    EXPECT_TRUE(DebugWindow::IsSettingsShown());
}

TEST_F(DebugWindowTest, DrawsOnlyWhileADisplayFlagIsSet)
{
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    window->showSettings = false;
    window->OnGUI();
    // With every display flag off, not even the empty window frame is drawn.
    EXPECT_TRUE(Layout().calls.empty());

    window->showInfo = true;
    window->OnGUI();
    ASSERT_FALSE(Layout().calls.empty());
    EXPECT_EQ(Layout().calls.front(), "Window 9999 Debug");
    // The drag strip, 20 high, comes last. The controls drawn before it get the mouse first, and
    // only what they leave moves the window.
    EXPECT_EQ(Layout().calls.back(), "Drag 10000x20");
    // The information display alone must not bring the settings' toggles with it.
    EXPECT_FALSE(Contains(Layout().calls, "Toggle Double money"));

    Layout().calls.clear();
    window->showInfo = false;
    window->showSettings = true;
    window->OnGUI();
    EXPECT_TRUE(Contains(Layout().calls, "Toggle Double money"));
    EXPECT_TRUE(Contains(Layout().calls, "Button Start bot"));
}

TEST_F(DebugWindowTest, ExtraMoneyOnThenOffDuringALevelLeavesTheMoney)
{
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    const float money = status->GetMoney();
    // One click for one draw. The same entry is set again further down, because the first draw has
    // used it up.
    Layout().clicks["+10000 money"] = 1;
    window->OnGUI();
    EXPECT_TRUE(window->extraMoney);
    EXPECT_FLOAT_EQ(status->GetMoney(), money + 10000.0f);
    Layout().clicks["+10000 money"] = 1;
    window->OnGUI();
    EXPECT_FALSE(window->extraMoney);
    // Switching the option off takes the 10000 back, so a full round trip leaves the money where
    // it began.
    EXPECT_FLOAT_EQ(status->GetMoney(), money);
}

TEST_F(DebugWindowTest, CampaignCycleSetsTheStoredCycleAndTheDifficultyFactor)
{
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    // The factor is 0.2 times the cycle less 0.2, with the cycle held between 0 and 3. So 7 counts
    // as 3, and -2 counts as 0 and gives -0.2.
    struct Case
    {
        const char* typed;
        float factor;
    };
    // Computed in single precision: 0.2 × 3 − 0.2 is 0.40000004.
    const Case cases[] = {{"7", 0.40000004f}, {"-2", -0.2f}, {"1", 0.0f}, {"2", 0.2f}};
    for (const Case& c : cases)
    {
        Layout().typed["Cycle"] = c.typed;
        window->OnGUI();
        // An exact comparison, which is why the table spells out the rounded single-precision
        // value for cycle 3.
        EXPECT_EQ(waves->GetDifficultyFactor(), c.factor) << c.typed;
        // The stored cycle is the number as typed, 7 or -2, not the limited one used for the
        // factor.
        EXPECT_EQ(SaveManager::GetInt(keys::kCycleKey, 0), std::stoi(c.typed)) << c.typed;
    }
}

TEST_F(DebugWindowTest, ANumberFieldTakesOnlyAWholeInt32)
{
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    // A trailing letter, a number beyond 2147483647, an empty field and a fraction. Each must
    // leave the default of 20 alone, with no partial reading such as 12 from "12a".
    const char* const unchanged[] = {"12a", "99999999999", "", "1.5"};
    for (const char* typed : unchanged)
    {
        Layout().typed["Retry limit"] = typed;
        window->OnGUI();
        EXPECT_EQ(DebugWindow::autoRetryLimit, 20) << typed;
    }
    Layout().typed["Retry limit"] = "35";
    // A negative whole number is accepted as it stands. The field checks only the form of the
    // number, not its range.
    Layout().typed["Max restarts"] = "-4";
    window->OnGUI();
    EXPECT_EQ(DebugWindow::autoRetryLimit, 35);
    EXPECT_EQ(DebugWindow::maxAutoRestarts, -4);
}

TEST_F(DebugWindowTest, ReapplyingWithNothingStoredGivesSpeed22AndRetryLimit1)
{
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    Ref<AutoPlayerDouble> player = AddPlayer();
    window->autoPlayerOn = true;
    window->restartOnLifeLost = true;
    window->ReapplyAutoPlayer();
    // With no speed stored, the field's default of 22 is used, and it has to reach both the status
    // and the game clock.
    EXPECT_EQ(status->GetSpeedSetting(), 22);
    EXPECT_EQ(Statics<tovanix::GameClock>().requestedSpeed, 22);
    // The limit does not fall back in the same way: the player ends up with 1, not with the
    // field's default of 20.
    EXPECT_EQ(player->retryLimit, 1);
    EXPECT_TRUE(player->restartOnLifeLost);

    // Once values are stored, they win over the class-wide fields, which this test leaves at 22
    // and 20.
    SaveManager::SetInt(keys::kDebugSpeedSetting, 5);
    SaveManager::SetInt(keys::kDebugRetryLimit, 7);
    window->ReapplyAutoPlayer();
    EXPECT_EQ(status->GetSpeedSetting(), 5);
    EXPECT_EQ(player->retryLimit, 7);
}

TEST_F(DebugWindowTest, TheBotPanelHandsItsSettingsToThePlayerAndListsTheWaves)
{
    BuildBattle();
    Ref<DebugWindow> window = AddWindow();
    Ref<AutoPlayerDouble> player = AddPlayer();
    // Wave indexes 0 and 1 are listed as waves 1 and 2. The reach list has an entry only for index
    // 0 and the attempts only for index 1, so the panel must show 0 for each missing entry instead
    // of failing.
    player->bestWave = 1;
    player->waveReachCounts = New<System::Collections::Generic::List<int32_t>>();
    player->waveReachCounts->Add(3);
    player->waveAttemptCounts = New<System::Collections::Generic::Dictionary<int32_t, int32_t>>();
    player->waveAttemptCounts->Add(1, 4);
    // The bot's panel is drawn because the bot is on, even with the settings hidden.
    window->showSettings = false;
    window->autoPlayerOn = true;
    // The window passes the 0 on, and the player makes 1 of it.
    DebugWindow::autoRetryLimit = 0;
    window->OnGUI();
    EXPECT_EQ(player->retryLimit, 1);
    EXPECT_EQ(status->GetSpeedSetting(), 22);
    EXPECT_TRUE(Contains(Layout().calls, "Label Wave 1: reached 3, attempts 0\nWave 2: reached 0, attempts 4\n"));
}

ShellKeyboardDouble& Keyboard()
{
    return ShellKeyboardDouble::Instance();
}

// Every control 100 x 20 points without margins, in a plain window.
Ref<VeltoEngine::GUISkin> FixedSizeSkin()
{
    Ref<VeltoEngine::GUISkin> skin =
        Cast<VeltoEngine::GUISkin>(VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
    // These built-in styles get one fixed size, so that the tap points in the test can be worked
    // out by counting rows and columns.
    for (int32_t slot : {1, 2, 3, 5})
    {
        Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
        style->set_fixedWidth(100.0f);
        style->set_fixedHeight(20.0f);
        skin->SetBuiltinStyle(slot, style);
    }
    // A fresh style in place of the skin's own window style, so that the contents start at the
    // window's corner and the row positions hold.
    skin->set_window(New<VeltoEngine::GUIStyle>());
    return skin;
}

// Sends one mouse event through the real queue. The event is handled, the queue is emptied so that
// nothing reaches the next call, and the display is repainted so that the window is drawn with the
// state the event left.
void DebugSend(GUIEventType type, Vector2f at)
{
    GUIInputEvent event(0);
    event.m_Type = type;
    event.m_MousePosition = at;
    event.m_ClickCount = 1;
    GUIEventQueue::Instance().QueueEvent(event);
    ProcessGUIEvents();
    GUIEventQueue::Instance().Clear();
    RepaintGUIForDisplay(0);
}

// A button acts on the release, and only if the press was on it too, so a tap needs both events at
// the same point.
void DebugTap(Vector2f at)
{
    DebugSend(kGUIMouseDown, at);
    DebugSend(kGUIMouseUp, at);
}

// The window through the automatic layout's own engine and the GUI module's
// dispatch, as the player runs it: rows of 20 points from the window's top
// left (the settings' toggles at 0, the buttons at 40, the number fields'
// second row at 165, each label and field 100 wide).
TEST_F(DebugWindowTest, ThroughTheGUIItsBotButtonAndANumberFieldAct)
{
    BuildBattle();
    // Removes the recorder that SetUp installed, so the layout's own engine places the controls
    // and the listed clicks play no part.
    VeltoEngine::GUIAutoLayout::SetBackend(nullptr);
    // The module must be running before events are queued or the display is repainted. It is ended
    // at the close of the test, and the shell's tables, changed by the keyboard double, are reset
    // with it.
    IMGUIModuleStart();
    ShellKeyboardDouble::Install();
    Ref<DebugWindow> window = AddWindow();
    Ref<AutoPlayerDouble> player = AddPlayer();
    window->skin = FixedSizeSkin();
    window->windowRect = VeltoEngine::Rect(0.0f, 0.0f, 600.0f, 400.0f);
    ScopedLogCapture log;
    RepaintGUIForDisplay(0);

    // x 50 is the middle of the first control, and y 50 lies in the button row that runs from 40
    // to 60.
    DebugTap(Vector2f(50.0f, 50.0f));
    EXPECT_TRUE(window->autoPlayerOn);
    // Writes the options at once; otherwise this test would only see them stored when the window
    // is destroyed.
    window->SaveOptions();
    EXPECT_EQ(SaveManager::GetInt(keys::kDebugAutoPlayerOn, 0), 1);

    // The retry limit's field, right of its label.
    DebugTap(Vector2f(150.0f, 175.0f));
    // The keyboard opens exactly once, holding the field's current text, the default limit of 20.
    EXPECT_EQ(Keyboard().opened, (std::vector<std::string>{"20"}));
    Keyboard().text = "7";
    // The finished text is taken up while the window is drawn, not through an event, so repaints
    // follow before the limit is read.
    Keyboard().done = true;
    RepaintGUIForDisplay(0);
    RepaintGUIForDisplay(0);
    EXPECT_EQ(DebugWindow::autoRetryLimit, 7);
    // The same drawing also hands the new limit to the player, since the bot is on.
    EXPECT_EQ(player->retryLimit, 7);
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    IMGUIModuleEnd();
    ResetShellTables();
}

TEST_F(DebugWindowTest, OptionsPersistFromOneWindowToTheNext)
{
    BuildBattle();
    // Not added to the fixture's list, because the test destroys this object itself.
    GameObject* first = NewScriptTestObject("First Window");
    Ref<DebugWindow> window = ScriptOf<DebugWindow>(AddScript<DebugWindow>(*first));
    window->autoPlayerOn = window->infiniteLives = window->doubleMoney = true;
    window->restartOnLifeLost = window->sellIdleTowerTypes = true;
    DebugWindow::spareStaticToggle = DebugWindow::sellWeakestTower = DebugWindow::coinMoves = true;
    status->SetSpeedSetting(9);
    // Nothing here calls SaveOptions: destroying the window is what stores the options, along with
    // the game's speed of 9.
    DestroyScriptTestObject(first);

    // Forgets the class-wide flags, so that those checked below can only have come from the store.
    RestoreDebugStatics();
    Ref<DebugWindow> next = AddWindow();
    EXPECT_TRUE(next->autoPlayerOn && next->infiniteLives && next->doubleMoney);
    EXPECT_TRUE(next->restartOnLifeLost && next->sellIdleTowerTypes);
    // The test set only the first window's own infiniteLives. The class-wide flag has to follow it
    // when the options are loaded.
    EXPECT_TRUE(DebugWindow::infiniteLivesStatic && DebugWindow::spareStaticToggle);
    EXPECT_TRUE(DebugWindow::sellWeakestTower && DebugWindow::coinMoves);
    EXPECT_EQ(SaveManager::GetInt(keys::kDebugSpeedSetting, 0), 9);
    AddPlayer();
    // Moves the game away from the stored speed, so that the 9 expected after the draw shows that
    // the panel set it again.
    status->SetSpeedSetting(2);
    next->OnGUI();
    EXPECT_TRUE(Contains(Layout().calls, "Button Stop bot"));
    // The bot's panel hands the game the stored speed, not the field's
    // default: a run seeded to be watched keeps its pace with a screen.
    EXPECT_EQ(DebugWindow::autoSpeed, 9);
    EXPECT_EQ(status->GetSpeedSetting(), 9);
}

// ---- the window and the save tools without a level ----
class SaveToolsTest : public ProgressFixture
{
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        RestoreDebugStatics();
        Layout() = LayoutScript();
        VeltoEngine::GUIAutoLayout::SetBackend(New<DebugLayoutRecorder>());
    }
    void TearDown() override
    {
        // The objects go while the store is still open and before the statics are reset, because a
        // window that is destroyed stores its options.
        for (GameObject* object : m_Objects)
            DestroyScriptTestObject(object);
        VeltoEngine::GUIAutoLayout::SetBackend(nullptr);
        RestoreDebugStatics();
        // The collector is registered class-wide, and the test for a missing collector needs this
        // to be empty.
        Statics<tovanix::DebugID>().instance = nullptr;
        ProgressFixture::TearDown();
    }
    template <typename T>
    Ref<T> AddNew(const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        // Listed before the script is added, so the object is cleaned up whatever the script does
        // when it starts.
        m_Objects.push_back(object);
        return ScriptOf<T>(AddScript<T>(*object));
    }
    // The default of -1 tells an absent status from a stored 0.
    static int32_t Status(int32_t stageId) { return SaveManager::GetInt(StatusKey(stageId).c_str(), -1); }
    static void SetStatus(int32_t stageId, int32_t status) { SaveManager::SetInt(StatusKey(stageId).c_str(), status); }
    // Reads the preference file from the disk, not the values held in memory, so it shows what a
    // restart would find.
    std::string FileText() const
    {
        std::ifstream file(m_PrefsPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::vector<GameObject*> m_Objects;
};

TEST_F(SaveToolsTest, WithoutALevelTheMoneyAndBotControlsDoNothing)
{
    Ref<DebugWindow> window = AddNew<DebugWindow>("Debug Window");
    // The click stands ready, yet without a level there is no money to change, so the option must
    // stay off.
    Layout().clicks["+10000 money"] = 1;
    window->OnGUI();
    EXPECT_FALSE(window->extraMoney);
    EXPECT_FALSE(Contains(Layout().calls, "Button Start bot"));
}

TEST_F(SaveToolsTest, AnEmptyStoreGetsTheInitialSaveOnce)
{
    // -1 reports that nothing was stored and the initial save was written; the second call returns
    // 1 and writes nothing.
    EXPECT_EQ(InitSaveGame::EnsureInitialised(), -1);
    EXPECT_EQ(Status(10), 2);
    EXPECT_EQ(Status(21), 0);
    // Changed from its initial 0, so that a second initial save would show by setting it back.
    SetStatus(21, 1);
    EXPECT_EQ(InitSaveGame::EnsureInitialised(), 1);
    EXPECT_EQ(Status(21), 1);
}

TEST_F(SaveToolsTest, UnlockAllStagesOpensOnlyAbsentNotAvailableAndMenuLockedStages)
{
    struct Case
    {
        int32_t before; // -1: absent
        int32_t after;
    };
    // Case i is tried on the catalogue's stage i, so one call covers them all. Absent, 0 and 3
    // become 2, while progress already made (1, 4, 5 and 2) stays as it is.
    const Case cases[] = {{-1, 2}, {0, 2}, {3, 2}, {1, 1}, {4, 4}, {5, 5}, {2, 2}};
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].before >= 0)
            SetStatus(tovanix::LevelCatalogue::IdAt(static_cast<int32_t>(i)), cases[i].before);
    DebugWindow::UnlockAllStages();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Status(tovanix::LevelCatalogue::IdAt(static_cast<int32_t>(i))), cases[i].after) << i;
}

// The save tools' editor entries run by their texts, each with its
// operation's effect; a text that no method carries runs nothing. The level's
// own save reset is an entry of the same text.
TEST_F(SaveToolsTest, TheSaveToolsEntriesRunByTheirTexts)
{
    // Collects the entry texts in the order the class lists them; the comparisons below depend on
    // that order.
    auto items = [](const ambrel::Class* klass)
    {
        std::vector<std::string> texts;
        for (const VeltoEngine::ContextMenuEntry& entry : VeltoEngine::ContextMenuEntriesOf(klass))
            texts.push_back(entry.item);
        return texts;
    };
    Ref<InitSaveGame> tools = AddNew<InitSaveGame>("Save Tools");
    EXPECT_EQ(items(tools->GetClass()),
              (std::vector<std::string>{"Skasuj Save'a", "Unlock Buttons", "Unlock Last Stage"}));
    EXPECT_EQ(items(ambrel::ClassOf<tovanix::Level>()), (std::vector<std::string>{"Skasuj Save'a"}));
    // The entry is looked up by the object's class, so the text that Level shares with these tools
    // does not get in the way.
    ASSERT_TRUE(VeltoEngine::RunContextMenu(tools, "Unlock Last Stage"));
    EXPECT_EQ(SaveManager::GetInt(keys::kFinaleDoneKey, 0), 1);
    EXPECT_EQ(SaveManager::GetInt(keys::kLastStageNoticeShown, 0), 1);
    ASSERT_TRUE(VeltoEngine::RunContextMenu(tools, "Unlock Buttons"));
    EXPECT_EQ(SaveManager::GetInt(keys::kSpecialStagesOpen, 0), 1);
    // Deleting the save leaves only the initial one.
    ASSERT_TRUE(VeltoEngine::RunContextMenu(tools, "Skasuj Save'a"));
    // The finale flag set two steps earlier is gone, while stage 10 is at 2 again as in a new
    // save.
    EXPECT_EQ(SaveManager::GetInt(keys::kFinaleDoneKey, 0), 0);
    EXPECT_EQ(Status(10), 2);

    ScopedLogCapture log;
    // DebugWindow has an operation like this, but no entry of the save tools carries the text. The
    // call returns false, changes nothing and logs one error that quotes the text.
    EXPECT_FALSE(VeltoEngine::RunContextMenu(tools, "Unlock All Stages"));
    EXPECT_EQ(SaveManager::GetInt(keys::kFinaleDoneKey, 0), 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("\"Unlock All Stages\""), std::string::npos) << log.Errors()[0];
}

TEST_F(SaveToolsTest, AStageResultNeverLowersAPerfectStageNorReopensACompletedOne)
{
    struct Case
    {
        int32_t before; // -1: absent
        const char* text;
        int32_t after;
    };
    // A 4 is never lowered, and a 1 can rise to 4 but does not go back to 2. The texts "3", "5",
    // "x" and the empty one leave the status as it was.
    const Case cases[] = {
        {4, "1", 4}, {4, "2", 4}, {1, "2", 1}, {0, "2", 2}, {-1, "2", 2}, {2, "1", 1},
        {1, "4", 4}, {0, "3", 0}, {2, "5", 2}, {0, "x", 0}, {0, "", 0},
    };
    const std::string key = StatusKey(21);
    for (const Case& c : cases)
    {
        // All cases share one key. It is deleted first so that the absent case really starts
        // without a status.
        SaveManager::DeleteKey(Text(key));
        if (c.before >= 0)
            SaveManager::SetInt(key.c_str(), c.before);
        InitSaveGame::ApplyStageResult(Text(key), Text(c.text));
        EXPECT_EQ(SaveManager::GetInt(key.c_str(), 0), c.after) << c.before << " " << c.text;
    }
}

TEST_F(SaveToolsTest, TheFirstSpecialStageOpensItsFollowersByTheirGems)
{
    // Three gems are held in all, and stage 73 already has four of its own. Stage 74 starts as
    // done, to show that opening the followers does not touch it.
    SaveManager::SetInt(keys::kGemTotal, 3);
    SaveManager::SetInt((tovanix::Utf8(tovanix::LevelCatalogue::NameOf(73)) + keys::kStageGemsSuffix).c_str(), 4);
    SetStatus(74, 4);
    // The result for stage 10 is what opens the followers; none of them is named in the call.
    InitSaveGame::ApplyStageResult(Text(StatusKey(10)), Text("1"));
    EXPECT_EQ(Status(10), 1);
    EXPECT_EQ(Status(71), 5); // 6 gems needed, 3 held
    EXPECT_EQ(Status(72), 2);
    EXPECT_EQ(Status(73), 1); // gems already won there
    EXPECT_EQ(Status(74), 4); // done: left alone
}

TEST_F(SaveToolsTest, OpeningAStageFollowsItsGemsAndTheGemTotal)
{
    struct Case
    {
        int32_t stageGems, total, required, status;
    };
    // The stage's own gems decide first: 10 give 4 and 3 give 1, even though the total of 0 is
    // short of 6. Only a stage without gems compares the total with the requirement, where 5 of 6
    // gives 5, and 6 of 6 or 0 of 0 gives 2.
    const Case cases[] = {{10, 0, 6, 4}, {3, 0, 6, 1}, {0, 5, 6, 5}, {0, 6, 6, 2}, {0, 0, 0, 2}};
    const std::string stage = tovanix::Utf8(tovanix::LevelCatalogue::NameOf(72));
    for (const Case& c : cases)
    {
        SaveManager::SetInt((stage + keys::kStageGemsSuffix).c_str(), c.stageGems);
        SaveManager::SetInt(keys::kGemTotal, c.total);
        // The status is not cleared between the cases, so the call must also replace an earlier
        // one, such as the 4 of the first case with the 1 of the second.
        InitSaveGame::OpenStage(Text(stage), c.required);
        EXPECT_EQ(Status(72), c.status) << c.stageGems << " " << c.total << " " << c.required;
    }
}

// A campaign in progress: research levels, records, counters, totals, the
// cycle, the plain flag, and state a new cycle drops.
void WriteCampaign()
{
    SaveManager::SetInt("ResearchA07", 3);
    SaveManager::SetInt("ResearchB09", 2);
    SaveManager::SetInt("ResearchC01", 1);
    SaveManager::SetInt("ResearchD05", 4);
    // Only stage 21 gets records, so that the test can also check that stage 22 gains none.
    const std::string stage = tovanix::Utf8(tovanix::LevelCatalogue::NameOf(21));
    SaveManager::SetInt((stage + keys::kBestScoreSuffix).c_str(), 1234);
    SaveManager::SetInt((stage + keys::kStarsSuffix).c_str(), 3);
    SaveManager::SetInt(keys::kAchievementGemEvents, 11);
    SaveManager::SetInt(keys::kAchievementMonstersKilled, 66);
    SaveManager::SetInt(keys::kGemTotal, 17);
    SaveManager::SetInt(keys::kLifetimeKills, 500);
    SaveManager::SetInt(keys::kLifetimeCoins, 70);
    SaveManager::SetInt(keys::kCycleKey, 2);
    // Written through PlayerPrefs directly, as this flag does not go through SaveManager. It holds
    // 0 and is read back with a default of 1, so losing the key would show.
    VeltoEngine::PlayerPrefs::SetInt(Text(keys::kPlainIntroSeen), 0);
    SaveManager::SetInt(StatusKey(21).c_str(), 4);
    SaveManager::SetInt(keys::kResumeFlag, 1);
    SaveManager::SetString(Text(keys::kResumeScene), Text("Stage_21"));
}

TEST_F(SaveToolsTest, TheNextCycleKeepsTheCampaignsLastingValuesAndResetsTheRest)
{
    WriteCampaign();
    InitSaveGame::StartNextCycle();
    EXPECT_EQ(SaveManager::GetInt("ResearchA07", 0), 3);
    EXPECT_EQ(SaveManager::GetInt("ResearchB09", 0), 2);
    EXPECT_EQ(SaveManager::GetInt("ResearchC01", 0), 1);
    EXPECT_EQ(SaveManager::GetInt("ResearchD05", 0), 4);
    // The default of -1 shows that a 0 was really written for a research level that had no key.
    EXPECT_EQ(SaveManager::GetInt("ResearchA01", -1), 0); // absent is kept as 0
    const std::string stage = tovanix::Utf8(tovanix::LevelCatalogue::NameOf(21));
    EXPECT_EQ(SaveManager::GetInt((stage + keys::kBestScoreSuffix).c_str(), 0), 1234);
    EXPECT_EQ(SaveManager::GetInt((stage + keys::kStarsSuffix).c_str(), 0), 3);
    // Unlike research levels, an absent stage record stays absent and is not written as 0.
    EXPECT_FALSE(
        SaveManager::HasKey(Text(tovanix::Utf8(tovanix::LevelCatalogue::NameOf(22)) + keys::kBestScoreSuffix)));
    EXPECT_EQ(SaveManager::GetInt(keys::kAchievementGemEvents, 0), 11);
    EXPECT_EQ(SaveManager::GetInt(keys::kAchievementMonstersKilled, 0), 66);
    EXPECT_EQ(SaveManager::GetInt(keys::kGemTotal, 0), 17);
    EXPECT_EQ(SaveManager::GetInt(keys::kLifetimeKills, 0), 500);
    EXPECT_EQ(SaveManager::GetInt(keys::kLifetimeCoins, 0), 70);
    // The cycle is the one kept value that moves on, from 2 to 3.
    EXPECT_EQ(SaveManager::GetInt(keys::kCycleKey, 0), 3);
    EXPECT_EQ(VeltoEngine::PlayerPrefs::GetInt(Text(keys::kPlainIntroSeen), 1), 0);
    // The campaign above does not set this key, so the value comes from starting the cycle.
    EXPECT_EQ(SaveManager::GetInt(keys::kSpecialStagesNotice, 0), 4);
    // The stages start over.
    EXPECT_EQ(Status(21), 0);
    EXPECT_EQ(Status(10), 2);
    // The resume flag is stored as 0, whereas the scene's key is removed altogether. The default
    // of -1 tells the two apart.
    EXPECT_EQ(SaveManager::GetInt(keys::kResumeFlag, -1), 0);
    EXPECT_FALSE(SaveManager::HasKey(Text(keys::kResumeScene)));
}

// The store's timed save falls due in the middle of a rewrite: it runs at
// once, and the file it leaves is kept. Every file the rewrite leaves must be
// the whole old save or the whole new one.
TEST_F(SaveToolsTest, ATimedSaveDuringARewriteLeavesTheOldSaveOrTheNewOne)
{
    struct Case
    {
        const char* name;
        void (*rewrite)();
    };
    const Case cases[] = {{"StartNextCycle", &InitSaveGame::StartNextCycle}, {"DeleteSave", &InitSaveGame::DeleteSave}};
    for (const Case& c : cases)
    {
        WriteCampaign();
        // Brings the file up to date before it is read, so that oldSave is the whole campaign and
        // not an earlier state.
        PlayerPrefs::Sync();
        const std::string oldSave = FileText();
        std::vector<std::string> seen;
        // The delay is ignored and the save runs the moment the store asks for it, which may be
        // between two writes of the rewrite. The file is read straight after each such save.
        kit::UserDefaults::Standard().SetScheduler(
            [&](double, std::function<void()> work)
            {
                work();
                seen.push_back(FileText());
            });
        c.rewrite();
        // The first scheduler refers to this pass's list, which ends with the pass, so it is
        // replaced with one that does nothing.
        kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
        const std::string newSave = FileText();
        // If the rewrite had left the file unchanged, the comparison with the old and the new save
        // would prove nothing.
        EXPECT_NE(newSave, oldSave) << c.name;
        int partWritten = 0;
        for (const std::string& file : seen)
            partWritten += file == oldSave || file == newSave ? 0 : 1;
        EXPECT_EQ(partWritten, 0) << c.name << ": part-written saves reached the file";
        // The new save is complete on the disk.
        PlayerPrefs::Open(m_PrefsPath);
        EXPECT_EQ(Status(10), 2) << c.name;
        // Only the next cycle keeps the research levels; deleting the save drops them.
        if (std::string(c.name) == "StartNextCycle")
        {
            EXPECT_EQ(SaveManager::GetInt("ResearchA07", 0), 3);
        }
    }
}

TEST_F(SaveToolsTest, DebugIdNeedsACollectorInTheScene)
{
    // With no collector the getter raises an exception instead of returning null or making one.
    EXPECT_EQ(RaisedClassName([] { tovanix::DebugID::get_Instance(); }), "InvalidOperationException");
    Ref<tovanix::DebugID> collector = AddNew<tovanix::DebugID>("Collector");
    Ref<Array<System::Object>> parts = Array<System::Object>::New(2);
    (*parts)[0] = Ref<System::Object>(Text("wave"));
    (*parts)[1] = Ref<System::Object>(Text("3"));
    tovanix::DebugID::Log(parts);
    ASSERT_EQ(collector->messages->Count(), 1);
    // A space follows each part, the last one included, so "wave" and "3" end with a space too.
    EXPECT_EQ(tovanix::Utf8((*collector->messages)[0]), "wave 3 ");
}

TEST_F(SaveToolsTest, TouchQueriesWithoutTouches)
{
    // An unknown finger also gives 0, so the answer does not show that such a touch exists. With
    // no touches at all, asking about index 0 raises, as the next check shows.
    EXPECT_EQ(tovanix::TouchQuery::IndexOfFinger(4), 0);
    EXPECT_EQ(RaisedClassName([] { tovanix::TouchQuery::TouchBegan(0); }), "IndexOutOfRangeException");
}
} // namespace
} // namespace GameTests
