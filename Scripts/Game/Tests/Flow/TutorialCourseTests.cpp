// The main tutorial: its course from game events alone (stages, hints, wave
// holds), its edges, blinking, coins, arrows and restart.
#include <functional>

#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Tutorial.h"
#include "Scripts/Game/Tests/Flow/TutorialFixture.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
// Returned for any camera. SetUp does not reset it, so a test that depends on the aspect has to
// set it first.
float s_Aspect = 1.0f;
float TutorialCameraAspect(VeltoEngine::Camera*)
{
    return s_Aspect;
}

// Fixture for the main tutorial, with three tower places and three tower types named A, B and C.
// Those letters reappear in recorded calls such as "Locked A 0".
class TutorialCourseTest : public TutorialFixture
{
protected:
    void SetUp() override
    {
        TutorialFixture::SetUp();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ambrel::AddInternalCall("VeltoEngine.Camera::get_aspect()", &TutorialCameraAspect);
        }
        m_First = MakePlace("First");
        m_Second = MakePlace("Second");
        m_Third = MakePlace("Third");
        // Created dormant so that places, types and prefabs are assigned before activation runs
        // any start-up code.
        GameObject* object = MakeDormant("Tutorial");
        tutorial = ScriptOf<tovanix::Tutorial>(AddScript<tovanix::Tutorial>(*object));
        // Key counts of the eight hint groups. Taps move through a group key by key, so changing a
        // count shifts the course table below.
        tutorial->hintGroups = Groups({6, 3, 2, 3, 1, 5, 3, 2});
        tutorial->firstPlace = m_First;
        tutorial->secondPlace = m_Second;
        tutorial->thirdPlace = m_Third;
        tutorial->towerTypeA = ScriptObject(MakeObject("A"));
        tutorial->towerTypeB = ScriptObject(MakeObject("B"));
        tutorial->towerTypeC = ScriptObject(MakeObject("C"));
        tutorial->markerPrefab = ScriptObject(MakeRendererObject("Marker"));
        Activate(object);
        RunScriptTestFrame();
        Calls().clear();
    }
    // Markers are attached as children of their place, and a place has no other children in these
    // tests, so the child count is the marker count.
    static int32_t MarkerCount(Ref<tovanix::TowerPlace> place) { return place->get_transform()->get_childCount(); }

    void TearDown() override
    {
        tutorial = nullptr;
        // The references are static and would otherwise carry over into the next test.
        m_First = m_Second = m_Third = nullptr;
        TutorialFixture::TearDown();
    }

    static inline Ref<tovanix::Tutorial> tutorial;
    static inline Ref<tovanix::TowerPlace> m_First;
    static inline Ref<tovanix::TowerPlace> m_Second;
    static inline Ref<tovanix::TowerPlace> m_Third;
};

// One event of the course and what it leaves: the stage, the GUI calls and
// the holds of the six waves.
struct CourseRow
{
    // Used just to name the row in a failure message.
    const char* event;
    std::function<void()> raise;
    int32_t stage;
    std::vector<std::string> calls;
    // One digit per wave in order, where 1 means held. "001100" holds the waves at index 2 and 3.
    const char* holds;
    // The tower menu and its buttons (MenuState), checked where given.
    const char* menu = nullptr;
};
} // namespace

// Plays the whole tutorial as one continuous sequence. Each row starts from the state the row
// before it left, so rows cannot be reordered or removed without changing the expectations after
// them.
TEST_F(TutorialCourseTest, TheCourseRunsFromGameEventsAlone)
{
    EXPECT_TRUE(level->IsTutorial());
    EXPECT_FALSE(tovanix::TowerPlaceManager::get_Instance()->GetAutoReveal());
    // The towers are created before the table, because its callbacks capture them by reference and
    // run later in the loop.
    Ref<TowerDouble> first = MakeTower("T1");
    Ref<TowerDouble> second = MakeTower("T2");
    Ref<TowerDouble> third = MakeTower("T3");
    Ref<TowerDouble> lesson = MakeTower("T4");
    // Indices start at 0, so wave(4) is the fifth of the six waves.
    auto wave = [](int32_t i) { return Ref<tovanix::Wave>(waves->GetWave(i)); };
    const std::vector<CourseRow> rows = {
        {"battle start", [] { BattleStarted(); }, 0, {"LockAll 1", "Hint 1 g0k0 5"}, "100000", "L--"},
        {"intro tap 1", [] { Tap(); }, 0, {"Hint 1 g0k1 5"}, "100000"},
        {"intro tap 2", [] { Tap(); }, 0, {"Hint 1 g0k2 5"}, "100000"},
        {"intro tap 3", [] { Tap(); }, 0, {"Hint 1 g0k3 5"}, "100000"},
        {"intro tap 4", [] { Tap(); }, 0, {"Hint 1 g0k4 5"}, "100000"},
        {"intro tap 5", [] { Tap(); }, 0, {"Places.StartReveal"}, "100000"},
        {"places shown", [] { PlacesShown(); }, 1, {"Hint 1 g0k5 1", "AddTower A", "Locked A 0"}, "100000"},
        {"stage 1 tap", [] { Tap(); }, 1, {}, "010000"},
        {"stage 1 tap again", [] { Tap(); }, 1, {}, "010000"},
        {"first tower", [&] { TowerPlaced(first); }, 1, {"Hint 0 g0c 3"}, "010000"},
        {"wave cleared", [&] { WaveCleared(wave(0)); }, 2, {"Hint 1 g1k0 5"}, "010000"},
        {"coins tap 1", [] { Tap(); }, 2, {"Hint 1 g1k1 5"}, "010000"},
        {"coins tap 2", [] { Tap(); }, 2, {"Hint 1 g1k2 5"}, "010000"},
        {"coins tap 3", [] { Tap(); }, 3, {"Hint 1 g2k0 5"}, "010000"},
        {"second place tap", [] { Tap(); }, 3, {"Hint 1 g2k1 1"}, "010000"},
        {"second tower", [&] { TowerPlaced(second); }, 3, {"Hint 0 g2c 3"}, "010000"},
        {"end of stage 3", [] { Tap(); }, 4, {}, "001100"},
        {"help tap 1", [] { Tap(); }, 4, {"Hint 1 g3k1 5"}, "001100"},
        {"help tap 2", [] { Tap(); }, 4, {"Help 1 1", "Hint 1 g3k2 1"}, "001100"},
        {"help tap 3",
         [] { Tap(); },
         5,
         {"AddTower B", "Hint 1 g4k0 1", "Locked A 1", "Wobble B 1", "Locked B 0"},
         "001100"},
        {"third tower", [&] { TowerPlaced(third); }, 5, {"Locked A 0", "Wobble B 0", "Hint 1 g4k0 5"}, "000110"},
        {"wave ready", [&] { WaveReady(wave(3)); }, 5, {"Hint 1 g4c 5"}, "000110"},
        {"stage 5 tap at index 2", [] { Tap(); }, 5, {}, "000010"},
        {"wave 4 spawning",
         [&]
         {
             // The event is raised by hand, so the current index has to be moved by hand too. At
             // index 4 the tutorial jumps from stage 5 straight to 7, and no row ever rests in
             // stage 6.
             waves->currentIndex = 4;
             SpawningStarted(wave(4));
         },
         7,
         {"Hint 1 g5k0 5"},
         "000010"},
        {"tower selected",
         [&] { TowerSelected(first); },
         8,
         {"Locked A 1", "Locked B 1", "Locked C 0", "Wobble C 1", "Hint 1 g5c 1"},
         "000010"},
        {"stage 8 tap",
         []
         {
             // The player opened the menu to sell the first tower.
             tovanix::TowerMenu::get_Instance()->SetLocked(false);
             Tap();
         },
         8,
         {"Help 1 4"},
         "000001"},
        {"lesson tower", [&] { TowerPlaced(lesson); }, 8, {"Hint 1 g5c 3", "Wobble C 0"}, "000001", "L--"},
        {"wave 4 cleared", [&] { WaveCleared(wave(4)); }, 9, {"Hint 1 g6k0 5"}, "000001"},
        {"sell tap 1", [] { Tap(); }, 9, {"Hint 1 g6k1 5"}, "000001"},
        {"sell tap 2", [] { Tap(); }, 9, {"Hint 1 g6k2 1"}, "000001", "---"},
        {"sell tap past the keys",
         []
         {
             // Group 6 has three keys and the last is already showing, so this tap brings no hint
             // and leaves the stage at 9.
             Tap();
             // Suppressed on purpose, so that the "L--" of the next row proves the sale lifts it
             // again.
             sellButton->SetSuppressed(true);
         },
         9,
         {},
         "000001"},
        {"tower sold", [&] { TowerSold(lesson); }, 9, {"Hint 1 g6c 5"}, "000001", "L--"},
        {"tap after the sale", [] { Tap(); }, 10, {}, "000000"},
        {"outro tap", [] { Tap(); }, 10, {"Hint 1 g7k1 5"}, "000000"},
    };
    // Recorded calls with other prefixes are left out of the comparison, so a row lists just the
    // hint, help, tower type and place calls.
    const std::vector<std::string> prefixes = {"Hint",   "Help",   "LockAll",           "AddTower",
                                               "Locked", "Wobble", "Places.StartReveal"};
    for (const CourseRow& row : rows)
    {
        SCOPED_TRACE(row.event);
        row.raise();
        EXPECT_EQ(tutorial->stage, row.stage);
        EXPECT_EQ(TakeCalls(prefixes), row.calls);
        EXPECT_EQ(Holds(), row.holds);
        // Rows without a menu text skip this check, since the menu state matters at a few points
        // of the course.
        if (row.menu != nullptr)
        {
            EXPECT_EQ(MenuState(), row.menu);
        }
    }
    EXPECT_FALSE(first->IsSelectable());
    EXPECT_FALSE(lesson->IsSelectable());
    // The level end waits until the outro's last tap.
    LevelEnded();
    // The level's end is put off by the delay and the current outro hint is shown again. The next
    // tap sets the delay to 0, which lets the end go ahead, and the stage stays at 10.
    EXPECT_EQ(status->stats->endDelay, tovanix::Tutorial::kEndDelay);
    EXPECT_EQ(TakeCalls({"Hint"}), std::vector<std::string>({"Hint 1 g7k1 5"}));
    Tap();
    EXPECT_EQ(status->stats->endDelay, 0.0f);
    EXPECT_EQ(tutorial->stage, 10);
}

TEST_F(TutorialCourseTest, StageSevenAndNineLeaveOnlyAsTheirTapsAllow)
{
    // A tap past group 5's end enters stage 8 without the selection's set-up.
    tutorial->stage = 7;
    // Index 4 is the last of group 5's five keys, so a single tap runs past the end. Stage 8 then
    // starts at index 0, but type C is neither unlocked nor wobbling, because the tower selection
    // does that.
    tutorial->hintIndex = 4;
    Tap();
    EXPECT_EQ(tutorial->stage, 8);
    EXPECT_EQ(tutorial->hintIndex, 0);
    EXPECT_EQ(CountCalls("Locked C 0"), 0);
    EXPECT_EQ(CountCalls("Wobble C 1"), 0);

    // Stage 9 is left only when the index becomes exactly 8: eight taps do it
    // with eight keys, nine keys never let it go.
    for (int32_t keys : {8, 9})
    {
        SCOPED_TRACE(keys);
        tutorial->hintGroups = Groups({6, 3, 2, 3, 1, 5, keys, 2});
        tutorial->lessonTower = MakeTower("Lesson");
        tutorial->stage = 9;
        tutorial->hintIndex = 0;
        // Paused anew for each key count, so the check below shows whether leaving stage 9
        // released it.
        waves->GetWave(5)->SetPaused(true);
        // Twenty taps are well beyond both key counts, so a stage still at 9 afterwards is stuck
        // there and not merely late.
        for (int32_t tap = 0; tap < 20; ++tap)
            Tap();
        EXPECT_EQ(tutorial->stage, keys == 8 ? 10 : 9);
        EXPECT_EQ(waves->GetWave(5)->IsPaused(), keys != 8);
    }
}

TEST_F(TutorialCourseTest, TheUpgradeLessonOpensTheMenuOnTheLessonTowerWithoutItsUpgradeButton)
{
    Ref<TowerDouble> lesson = MakeTower("Lesson");
    tutorial->lessonTower = lesson;
    tutorial->towerPointerPrefab = ScriptObject(MakeObject("Pointer"));
    tutorial->stage = 7;
    // Locked beforehand so that the unlocking by the fourth tap is visible. Three taps reach index
    // 3 and change nothing in the menu, and the fourth reaches index 4 and opens it.
    tovanix::TowerMenu::get_Instance()->SetLocked(true);
    for (int32_t tap = 0; tap < 3; ++tap)
        Tap();
    EXPECT_EQ(MenuState(), "L--");
    Tap();
    // The menu is unlocked with its upgrade button suppressed. Selecting the lesson tower lifts
    // that as well, which gives "---" below.
    EXPECT_EQ(MenuState(), "-U-");
    EXPECT_TRUE(lesson->IsSelectable());
    ASSERT_TRUE(VeltoEngine::Object::Exists(lesson->pointer));
    // The pointer hangs under the tower, so it follows it. The underlying objects are compared
    // because each call may return a new reference.
    EXPECT_EQ(lesson->pointer->get_transform()->get_parent().GetObject(), lesson->get_transform().GetObject());
    TowerSelected(lesson);
    EXPECT_EQ(tutorial->stage, 8);
    EXPECT_EQ(MenuState(), "---");
}

TEST_F(TutorialCourseTest, TheThirdKindBuildsOnItsOwnPlaceWhenTheSceneNamesOne)
{
    // The first tower stands on the first place: a scene that names a place
    // for the third kind gets the mark, the opening and the blink there, and
    // the build there ends the lesson; without one the first place keeps it.
    for (bool named : {true, false})
    {
        SCOPED_TRACE(named);
        Ref<tovanix::TowerPlace> own = MakePlace(named ? "Own" : "Unused");
        tutorial->thirdKindPlace = named ? own : nullptr;
        // Taken as not free in both cases, so a free place afterwards shows that the tutorial
        // opened it.
        own->SetFreeFlag(false);
        Ref<tovanix::TowerPlace> lessonPlace = named ? own : m_First;
        // Counted beforehand because the checks below are relative to whatever marks the first
        // place already carries.
        const int32_t firstMarks = MarkerCount(m_First);
        tutorial->stage = 7;
        TowerSelected(MakeTower("Lesson"));
        ASSERT_EQ(tutorial->stage, 8);
        // With its own place the mark count there goes from 0 to 1 and the first place keeps its
        // count. Without one the first place gains the extra mark.
        EXPECT_EQ(MarkerCount(lessonPlace), (named ? 0 : firstMarks) + 1);
        EXPECT_EQ(MarkerCount(m_First), named ? firstMarks : firstMarks + 1);
        EXPECT_EQ(own->IsFree(), named);
        TowerPlaced(MakeTower("Third Kind"));
        // Destroyed markers stay attached until the frame ends, so a frame has to pass before the
        // children are counted.
        RunScriptTestFrame();
        EXPECT_EQ(MarkerCount(lessonPlace), named ? 0 : firstMarks);
        own->SetFreeFlag(false);
    }
}

TEST_F(TutorialCourseTest, TheSellLessonPointsAtTheLessonTowerUntilItIsSold)
{
    Ref<TowerDouble> lesson = MakeTower("Lesson");
    tutorial->lessonTower = lesson;
    tutorial->towerPointerPrefab = ScriptObject(MakeObject("Pointer"));
    tutorial->stage = 9;
    // The first tap moves to the second key without a pointer. The second tap reaches the last
    // key, and that is when the pointer appears and the menu opens.
    Tap();
    EXPECT_FALSE(VeltoEngine::Object::Exists(lesson->pointer));
    Tap();
    ASSERT_TRUE(VeltoEngine::Object::Exists(lesson->pointer));
    EXPECT_EQ(MenuState(), "---");
    // Showing again replaces the pointer instead of leaving a second one.
    Ref<VeltoEngine::GameObject> first = lesson->pointer;
    lesson->ShowPointer(tutorial->towerPointerPrefab);
    // Lets the replaced pointer's destruction take effect before its existence is checked.
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(first));
    TowerSold(lesson);
    EXPECT_FALSE(VeltoEngine::Object::Exists(lesson->pointer));
    EXPECT_EQ(MenuState(), "L--");
}

// Index 3 leaves stage 2 alone, while index 4 moves it to 7 even though the stages between were
// never played.
TEST_F(TutorialCourseTest, SpawningReactsToTheFourthWaveIndexInAnyStage)
{
    for (int32_t index : {3, 4})
    {
        tutorial->stage = 2;
        waves->currentIndex = index;
        SpawningStarted(waves->GetWave(index));
        EXPECT_EQ(tutorial->stage, index == 4 ? 7 : 2) << index;
    }
}

TEST_F(TutorialCourseTest, EveryCoinLivesLongAndOnlyStageTwoCoinsGetAPointer)
{
    tutorial->coinPointerPrefab = ScriptObject(MakeObject("Pointer"));
    for (int32_t stage : {1, 2, 5})
    {
        SCOPED_TRACE(stage);
        tutorial->stage = stage;
        Ref<tovanix::Coin> coin = MakeCoin("Coin");
        CoinSpawned(coin);
        EXPECT_EQ(coin->lifetime, tovanix::Tutorial::kCoinLifetime);
        EXPECT_EQ(VeltoEngine::Object::Exists(coin->marker), stage == 2);
    }
    // Spawned coins are counted in each of the three stages, not just in the one that gives them a
    // pointer.
    EXPECT_EQ(tutorial->pendingCoins, 3);
    // Collecting the last pending coin re-shows group 1 key 1 in stage 2 at
    // hint index 1 only.
    tutorial->stage = 2;
    tutorial->hintIndex = 1;
    // This coin was never announced as spawned, so it does not raise the count. Collecting it
    // three times takes the pending count from 3 to 0, and the hint comes with the last one.
    Ref<tovanix::Coin> coin = MakeCoin("Collected");
    CoinCollected(coin);
    CoinCollected(coin);
    EXPECT_TRUE(TakeCalls({"Hint"}).empty());
    CoinCollected(coin);
    EXPECT_EQ(TakeCalls({"Hint"}), std::vector<std::string>({"Hint 1 g1k1 5"}));
}

TEST_F(TutorialCourseTest, TheLevelEndWaitsAndAnIndexOutsideTheOutroShowsNothing)
{
    tutorial->stage = 4;
    // The index is checked against the two outro keys even though the stage is 4. Five lies
    // outside them, so the delay is set but no hint appears.
    tutorial->hintIndex = 5;
    LevelEnded();
    EXPECT_EQ(status->stats->endDelay, tovanix::Tutorial::kEndDelay);
    EXPECT_TRUE(TakeCalls({"Hint"}).empty());
}

TEST_F(TutorialCourseTest, TheIntroArrowMovesOnlyOnAThreeToTwoScreen)
{
    GameObject* templateObject = MakeObject("IntroArrow");
    tutorial->introArrowPrefab = ScriptObject(templateObject);
    tutorial->introArrowPrefab->get_transform()->set_position(VeltoEngine::Vector3(1.0f, 2.0f, 3.0f));
    // 480 by 320 is an aspect of 1.5 and moves the arrow from z 3 to 2.63. The aspects on either
    // side of it, about 1.33 and 1.78, leave it in place.
    struct
    {
        float aspect;
        float z;
    } const cases[] = {{480.0f / 320.0f, 3.0f - 0.37f}, {4.0f / 3.0f, 3.0f}, {16.0f / 9.0f, 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.aspect);
        s_Aspect = c.aspect;
        tutorial->CreateIntroArrow();
        ASSERT_TRUE(VeltoEngine::Object::Exists(tutorial->introArrow));
        Keep(NativeOf(tutorial->introArrow));
        EXPECT_FLOAT_EQ(tutorial->introArrow->get_transform()->get_position().z, c.z);
        EXPECT_FLOAT_EQ(tutorial->introArrow->get_transform()->get_position().x, 1.0f);
    }
}

TEST_F(TutorialCourseTest, BlinkingNeedsASpeedAndFadesOutOnceATowerStands)
{
    Ref<TowerDouble> tower = MakeTower("Standing");
    // A standing tower is the condition for the fade-out, so the missing speed is what holds it
    // back in the first loop.
    towers->Towers()->Add(tower);
    tutorial->stage = 1;
    // Two seconds are far longer than the fade needs, so the unchanged angle and colour show that
    // nothing happens while the blink speed is unset.
    for (int32_t frame = 0; frame < 120; ++frame)
    {
        tutorial->Update();
        tutorial->LateUpdate();
    }
    EXPECT_TRUE(tutorial->blinkAll);
    EXPECT_EQ(tutorial->blinkAngle, 0.0f);
    EXPECT_EQ(tutorial->placeColour.a, 1.0f);

    tutorial->blinkSpeed = 3.0f;
    tutorial->LateUpdate();
    EXPECT_GT(tutorial->blinkAngle, 0.0f);
    EXPECT_LT(tutorial->placeColour.a, 1.0f);
    // Half a second restores the places and takes the markers away.
    for (int32_t frame = 0; frame < 31 && tutorial->blinkAll; ++frame)
        tutorial->Update();
    // Up to 31 steps, about 0.517 s, are enough to pass the half second. The places end fully
    // opaque and the markers fully transparent.
    EXPECT_FALSE(tutorial->blinkAll);
    EXPECT_EQ(tutorial->placeColour.a, 1.0f);
    EXPECT_EQ(tutorial->markerColour.a, 0.0f);
}

TEST_F(TutorialCourseTest, ARestartClearsMarkersUnlocksTheTypesAndShowsNoHint)
{
    BattleStarted();
    // Five taps go through the introduction to the reveal. The places-shown event then marks the
    // first place, which gives the restart something to clear.
    for (int32_t tap = 0; tap < 5; ++tap)
        Tap();
    PlacesShown();
    ASSERT_EQ(MarkerCount(m_First), 1);
    EXPECT_FALSE(m_Second->IsFree());
    // Menu and buttons are put into the opposite of their starting state, so that "L--" after the
    // restart proves a reset.
    tovanix::TowerMenu::get_Instance()->SetLocked(false);
    upgradeButton->SetSuppressed(true);
    sellButton->SetSuppressed(true);
    Calls().clear();
    Restarted();
    // Gives the destroyed markers a frame to leave their place before they are counted.
    RunScriptTestFrame();
    EXPECT_EQ(MenuState(), "L--");
    EXPECT_EQ(MarkerCount(m_First), 0);
    EXPECT_EQ(tutorial->stage, 0);
    EXPECT_EQ(tutorial->hintIndex, 0);
    EXPECT_EQ(TakeCalls({"Hint", "Locked", "Wobble", "Help", "Places"}),
              std::vector<std::string>({"Help 0 -1", "Locked A 0", "Locked B 0", "Locked C 0", "Wobble A 0",
                                        "Wobble B 0", "Wobble C 0", "Places.ResetAppearance"}));
    // Unlike a challenge, the tutorial shows its first hint again on the next battle start and not
    // on the restart.
    BattleStarted();
    EXPECT_EQ(TakeCalls({"Hint"}), std::vector<std::string>({"Hint 1 g0k0 5"}));
}
} // namespace GameTests
