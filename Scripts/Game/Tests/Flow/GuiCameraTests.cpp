/*
 * Drives the battle's GUI camera in a small scene and checks its loading routine, its bar of tower
 * buttons, the pointer and back-key handling, and the calls that need optional screens. A test
 * sets any fixture switches first, then calls BuildGui with the button names and the number of
 * towers the level offers. Start begins the routine once the scene load is done, and StepRoutines
 * carries it forward. Results are read from the recorded call list, from captured error logs, and
 * from the state of the loading screen, the level and the save data.
 */
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Combat/GUIButtonPowerUp.h"
#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Effects/EffectFreezer.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/HudButtons.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Menus/HintButton.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/GuiFixture.h"

namespace GameTests
{
namespace
{
// Counts exact matches only, so an entry recorded with an argument must be given whole, as in
// "Screens.Show PauseScreen".
int32_t GuiCallCount(const std::string& call)
{
    return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), call));
}

void GuiSetPref(const std::string& key, const std::string& value)
{
    tovanix::SaveManager::SetString(tovanix::Text(key), tovanix::Text(value));
}
} // namespace

using GuiCameraTest = GuiFixture;

// The editor's outline: the 320 x 480 frame around the component, closed.
TEST_F(GuiCameraTest, TheGizmoOutlinesTheDesignFrameAroundTheComponent)
{
    BuildGui({"TowerA"}, 1);
    // An off-centre position shows that the frame follows the component: x runs from 10 - 160 =
    // -150 to 10 + 160 = 170, and y from 20 - 240 = -220 to 20 + 240 = 260. The z of 3 must carry
    // over to every line.
    camera->get_transform()->set_position(VeltoEngine::Vector3(10.0f, 20.0f, 3.0f));
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    camera->OnDrawGizmos();
    // A hard stop, because the loop below indexes four recorded lines.
    ASSERT_EQ(recorder.lines.size(), 4u);
    // The corners in drawing order, starting at the lowest x and y; line i must run from corner i
    // to the next one.
    const float corners[4][2] = {{-150.0f, -220.0f}, {170.0f, -220.0f}, {170.0f, 260.0f}, {-150.0f, 260.0f}};
    for (size_t i = 0; i < 4; ++i)
    {
        const tovanix::GizmoLine& line = recorder.lines[i];
        // The remainder closes the outline: for i = 3 the next corner is 4 % 4 = 0.
        const size_t next = (i + 1) % 4;
        EXPECT_EQ(line.from.x, corners[i][0]) << i;
        EXPECT_EQ(line.from.y, corners[i][1]) << i;
        EXPECT_EQ(line.to.x, corners[next][0]) << i;
        EXPECT_EQ(line.to.y, corners[next][1]) << i;
        EXPECT_EQ(line.from.z, 3.0f) << i;
        EXPECT_EQ(line.to.z, 3.0f) << i;
    }
}

// Covers both halves of loading: Update moves the bar while the scene loads, then hands over to a
// routine that fills it. Play begins only after the loading screen reports the reveal.
TEST_F(GuiCameraTest, LoadingTheLevelCreepsTheBarThenTheRoutineFinishesItAndPlayBegins)
{
    // Set before BuildGui, because the load request is already expected right after it.
    m_PendingScene = "Stage_7";
    // The final false leaves the load unfinished, so Start keeps the camera updating and begins no
    // routine until loadDone is set below.
    BuildGui({"TowerA", "TowerB"}, 2, false);
    ASSERT_EQ(Gui().loads, std::vector<std::string>{"Stage_7 additive"});
    EXPECT_FLOAT_EQ(loading->GetProgress(), 0.2f);
    camera->Start();
    EXPECT_TRUE(camera->get_enabled()) << "the update follows the load";
    EXPECT_EQ(routines->Count(), 0);

    // The bar stands at 0.2 and each of the first updates adds 0.05.
    const float expected[] = {0.25f, 0.3f, 0.35f};
    for (float value : expected)
    {
        camera->Update();
        EXPECT_FLOAT_EQ(loading->GetProgress(), value);
    }
    // At the opening pace 100 more updates would take 0.35 far past 1. The bar must instead stay
    // between 0.94 and 1, since only the routine may fill it.
    for (int32_t i = 0; i < 100; ++i)
        camera->Update();
    EXPECT_LT(loading->GetProgress(), 1.0f);
    EXPECT_GT(loading->GetProgress(), 0.94f);

    Gui().loadDone = true;
    // One update notices the finished load, switches the camera's own updating off and starts the
    // routine.
    camera->Update();
    EXPECT_FALSE(camera->get_enabled());
    ASSERT_EQ(routines->Count(), 1);
    // A true result means the routine is still waiting after this step, yet the bar is already
    // full and the buttons are already placed.
    EXPECT_TRUE(StepRoutines()) << "the routine yields once after the reveal";
    EXPECT_EQ(loading->GetProgress(), 1.0f);
    EXPECT_EQ(camera->GetShownTowerButtons()->Count(), 2);
    EXPECT_EQ(GuiCallCount("TowerSelect.Populate"), 1);
    EXPECT_NE(level->GetState(), 2) << "play waits for the loading screen's fade-out";

    // Raised by hand in place of the loading screen's fade-out; this event, not the full bar,
    // moves the level to state 2.
    Statics<tovanix::GUILoadingScreen>().SceneRevealed->Invoke();
    EXPECT_EQ(level->GetState(), 2);
}

TEST_F(GuiCameraTest, ATowerOfTheLevelWithoutAButtonStopsTheRoutineAndTheCoverStays)
{
    BuildGui({"TowerA"}, 1);
    // The level offers two prefabs: the first has a button, while the second is the main camera's
    // object, which has none. The routine therefore meets the failure with one valid tower already
    // in the list.
    auto offeredTowers = Array<VeltoEngine::GameObject>::New(2);
    (*offeredTowers)[0] = (*level->towerPrefabs)[0];
    (*offeredTowers)[1] = mainCamera->get_gameObject();
    level->towerPrefabs = offeredTowers;
    camera->Start();
    ASSERT_EQ(routines->Count(), 1);
    // Opened after Start, so that the exact comparison below sees only what the routine step logs.
    ScopedLogCapture log;
    // Logged, not raised: a script exception would end the player.
    EXPECT_NO_THROW(StepRoutines());
    EXPECT_EQ(log.Errors(), std::vector<std::string>{tovanix::texts::kTowerPrefabMissing +
                                                     tovanix::Utf8(mainCamera->get_gameObject()->get_name())});
    // The routine has ended rather than paused, so later steps cannot fill the bar or populate the
    // tower selection.
    EXPECT_EQ(routines->Count(), 0);
    EXPECT_NE(loading->GetProgress(), 1.0f);
    EXPECT_EQ(GuiCallCount("TowerSelect.Populate"), 0);
}

// A scene that lost its tower-select menu (a damaged file): one logged line,
// and the routine still lifts the cover.
TEST_F(GuiCameraTest, WithoutATowerSelectMenuTheRoutineLogsItOnceAndStillLiftsTheCover)
{
    BuildGui({"TowerA"}, 1);
    // Kept so that the static Instance can be put back at the end of the test.
    Ref<tovanix::GUIMenuTowerSelect> menu = tovanix::GUIMenuTowerSelect::get_Instance();
    Statics<tovanix::GUIMenuTowerSelect>().Instance = nullptr;
    camera->Start();
    ASSERT_EQ(routines->Count(), 1);
    ScopedLogCapture log;
    EXPECT_NO_THROW(StepRoutines());
    // Checked before the first entry is read; it also proves that the missing menu is reported
    // only once.
    ASSERT_EQ(log.Errors().size(), 1u);
    // Searches for the sentence inside the entry, so any text logged around it does not matter.
    EXPECT_NE(
        log.Errors()[0].find("GUICamera: the scene has no GUIMenuTowerSelect; play begins without the tower selection"),
        std::string::npos)
        << log.Errors()[0];
    EXPECT_EQ(loading->GetProgress(), 1.0f);
    // The missing menu costs only the tower selection: the bar still gets its one offered tower.
    EXPECT_EQ(camera->GetShownTowerButtons()->Count(), 1);
    Statics<tovanix::GUIMenuTowerSelect>().Instance = menu;
}

// A level scene that did not load leaves no level: the routine ends with a
// logged error, the cover stays and play does not begin.
TEST_F(GuiCameraTest, WithoutALevelTheRoutineStopsWithALoggedErrorAndTheCoverStays)
{
    BuildGui({"TowerA"}, 1);
    // Cleared after the scene is built but before Start, so the routine is the first to run
    // without a level.
    Statics<tovanix::Level>().Instance = nullptr;
    camera->Start();
    ASSERT_EQ(routines->Count(), 1);
    ScopedLogCapture log;
    EXPECT_NO_THROW(StepRoutines());
    EXPECT_EQ(log.Errors(), std::vector<std::string>{tovanix::texts::kLevelMissing});
    EXPECT_EQ(routines->Count(), 0);
    EXPECT_NE(loading->GetProgress(), 1.0f);
    EXPECT_EQ(GuiCallCount("TowerSelect.Populate"), 0);
}

// Damaged references in the GUI scene: a button without its prefab, and a
// second button of one prefab, are left out of the bar, each with one logged
// line; the GUI wakes and the other buttons work.
TEST_F(GuiCameraTest, AButtonWithoutAPrefabOrOfAPrefabWithAButtonIsLeftOutAndLogged)
{
    // What the GUI logs as it wakes (the battle before it logs its own).
    std::optional<ScopedLogCapture> log;
    // BuildGui runs this hook when the buttons already exist but the GUI has not woken, so the
    // damage is in place when the bar collects its buttons. The log is created last, which is why
    // it is an optional: its capture has to begin in the middle of BuildGui.
    m_BeforeGuiWakes = [&]
    {
        auto button = [](const char* name)
        { return VeltoEngine::GameObject::Find(tovanix::Text(name))->GetComponent<tovanix::GUITowerButton>(); };
        button("ButtonTowerB")->towerPrefab = nullptr;
        // TowerC's button now claims TowerA's prefab. The first button keeps the prefab, so
        // ButtonTowerC is the one left out.
        button("ButtonTowerC")->towerPrefab = button("ButtonTowerA")->towerPrefab;
        log.emplace();
    };
    EXPECT_NO_THROW(BuildGui({"TowerA", "TowerB", "TowerC"}, 1));
    ASSERT_TRUE(log.has_value());
    const std::string leftOut = tovanix::texts::kTowerButtonLeftOut;
    // The extra parentheses keep the commas of the list from being read as separate macro
    // arguments.
    EXPECT_EQ(log->Errors(), (std::vector<std::string>{leftOut + "ButtonTowerB: no tower prefab",
                                                       leftOut + "ButtonTowerC: its prefab has a button already"}));
    // Of three buttons only ButtonTowerA remains registered: one lost its prefab and one repeated
    // it.
    EXPECT_EQ(camera->towerBar->buttonsByPrefab->get_Count(), 1);
    EXPECT_EQ(ButtonOf("TowerA")->get_gameObject()->get_name()->ToUtf8(), "ButtonTowerA");
    camera->Start();
    StepRoutines();
    EXPECT_EQ(camera->GetShownTowerButtons()->Count(), 1);
    EXPECT_EQ(loading->GetProgress(), 1.0f);
}

TEST_F(GuiCameraTest, ASavedBattleIsRestoredByTheRealManagersAndTheCoverLiftsWithinAFewFrames)
{
    BuildGui({"TowerA"}, 1);
    // The battle's managers have run their start steps and no pause change
    // has happened since, as after a restart of the player.
    tovanix::SaveManager::SetInt(tovanix::Text(tovanix::keys::kResumeFlag), 1);
    camera->Start();
    ASSERT_EQ(routines->Count(), 1);
    int32_t frames = 0;
    // The limit of 10 turns a restore that never finishes into a failed check instead of an
    // endless loop; two steps are the most allowed.
    while (frames < 10 && loading->GetProgress() != 1.0f)
    {
        StepRoutines();
        ++frames;
    }
    EXPECT_LE(frames, 2);
    EXPECT_EQ(loading->GetProgress(), 1.0f);
    // The flag must be gone altogether, not merely zero, once the restore has used it.
    EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text(tovanix::keys::kResumeFlag)))
        << "the saved state was restored";
}

TEST_F(GuiCameraTest, TheBarLaysOutAddsWithoutDuplicatesAndIgnoresUnshownRemovals)
{
    BuildGui({"TowerA", "TowerB", "TowerC", "TowerD", "TowerE"}, 3);
    // The bar is laid out from the right edge: with the edge at 400 the last slot is at 340, and
    // each slot before it is 50 further left. Three buttons thus stand at 240, 290 and 340.
    camera->screenTopRight.x = 400.0f;
    camera->Start();
    StepRoutines();
    EXPECT_EQ(ShownX(), (std::vector<float>{240.0f, 290.0f, 340.0f}));

    camera->AddTowerButton(PrefabOf("TowerD"));
    EXPECT_EQ(ShownX().back(), 340.0f) << "the new button stands in the last slot at once";
    EXPECT_EQ(tovanix::Utf8(ButtonOf("TowerD")->get_gameObject()->get_name()), "ButtonTowerD");
    // A fourth button takes 340, so the three older ones must each move one slot to the left, from
    // 240, 290 and 340 to 190, 240 and 290. These are the targets of their slides, not their
    // present positions.
    const float glides[] = {190.0f, 240.0f, 290.0f};
    for (int32_t i = 0; i < 3; ++i)
    {
        Ref<tovanix::TwoPointMover> slide =
            (*camera->GetShownTowerButtons())[i]->GetComponent<tovanix::TwoPointMover>();
        EXPECT_EQ(slide->pointB.x, glides[i]) << "button " << i;
        EXPECT_TRUE(slide->get_enabled());
    }

    // TowerB is already shown at index 1. Adding it again keeps the count at 4 and puts it
    // straight into slot 1 of four, at x = 240.
    camera->AddTowerButton(PrefabOf("TowerB"));
    EXPECT_EQ(camera->GetShownTowerButtons()->Count(), 4);
    EXPECT_EQ(ShownX()[1], 240.0f) << "re-placed at its own index";

    // TowerE has a button but was never shown, so removing it changes nothing.
    camera->RemoveTowerButton(PrefabOf("TowerE"));
    EXPECT_EQ(camera->GetShownTowerButtons()->Count(), 4);
    camera->RemoveTowerButton(PrefabOf("TowerA"));
    EXPECT_EQ(camera->GetShownTowerButtons()->Count(), 3);
    EXPECT_FALSE(ButtonOf("TowerA")->IsAvailable());

    // Goes back to the three towers the level offers: the removed TowerA returns and the added
    // TowerD is hidden.
    camera->ResetTowerBar();
    EXPECT_EQ(ShownX(), (std::vector<float>{240.0f, 290.0f, 340.0f}));
    EXPECT_FALSE(ButtonOf("TowerD")->get_gameObject()->get_activeSelf());
}

TEST_F(GuiCameraTest, ButtonsWithoutASlideTakeTheirSlotsAtOnce)
{
    // Set before BuildGui, so that the buttons are made without the slide component. Positions can
    // then be read right after each call, with no slide to finish.
    m_ButtonsSlide = false;
    BuildGui({"TowerA", "TowerB", "TowerC", "TowerD"}, 2);
    camera->screenTopRight.x = 400.0f;
    camera->Start();
    StepRoutines();
    EXPECT_EQ(ShownX(), (std::vector<float>{290.0f, 340.0f}));

    camera->AddTowerButton(PrefabOf("TowerC"));
    EXPECT_EQ(ShownX(), (std::vector<float>{240.0f, 290.0f, 340.0f}));
    camera->AddTowerButton(PrefabOf("TowerD"));
    EXPECT_EQ(ShownX(), (std::vector<float>{190.0f, 240.0f, 290.0f, 340.0f}));
    // The order is TowerA, TowerB, TowerC, TowerD. Taking out the third moves TowerA from 190 to
    // 240 and TowerB from 240 to 290, while TowerD stays at 340.
    camera->RemoveTowerButton(PrefabOf("TowerC"));
    EXPECT_EQ(ShownX(), (std::vector<float>{240.0f, 290.0f, 340.0f}))
        << "the buttons before the removed one close up; the last keeps its slot";
}

TEST_F(GuiCameraTest, SavedExtraButtonsComeBackOnceEachAndADamagedCountStopsAtTheLastName)
{
    BuildGui({"TowerA", "TowerB", "TowerC"}, 1);
    camera->Start();
    StepRoutines();
    camera->AddTowerButton(PrefabOf("TowerC"));
    camera->SaveTowerBar();
    // Only buttons beyond the level's own are saved: TowerA is offered and TowerC was added, so
    // the count is 1 although two are shown.
    EXPECT_EQ(tovanix::SaveManager::GetInt(tovanix::Text(tovanix::keys::kExtraButtonCount), 0), 1);

    // count is the number stored in the save data and names are the entries stored beside it; the
    // two may disagree. shown is the expected size of the whole bar, including the offered TowerA.
    struct RestoreCase
    {
        const char* name;
        int32_t count;
        std::vector<std::string> names;
        int32_t shown;
    };
    // A repeated name adds one button, giving 1 + 1 = 2. With the largest possible count, reading
    // stops at index 2, where no name is stored, giving 1 + 2 = 3. With a count of 0 the leftover
    // name is ignored and only TowerA is shown.
    const RestoreCase cases[] = {
        {"one saved button", 1, {"ButtonTowerC"}, 2},
        {"the same name twice", 2, {"ButtonTowerC", "ButtonTowerC"}, 2},
        {"a damaged count", std::numeric_limits<int32_t>::max(), {"ButtonTowerB", "ButtonTowerC"}, 3},
        {"nothing saved", 0, {"ButtonTowerB"}, 1},
    };
    for (const RestoreCase& c : cases)
    {
        // Each case starts from the level's own single button, so buttons restored by the case
        // before do not add to the total.
        camera->ResetTowerBar();
        tovanix::SaveManager::SetInt(tovanix::Text(tovanix::keys::kExtraButtonCount), c.count);
        // Removes names left by the save above or by an earlier case. No case stores more than two
        // names, so clearing indexes 0 to 2 also leaves the first index after them empty, where
        // the damaged count has to stop.
        for (int32_t i = 0; i < 3; ++i)
            tovanix::SaveManager::DeleteKey(
                tovanix::Text(std::string(tovanix::keys::kExtraButtonPrefix) + std::to_string(i)));
        for (size_t i = 0; i < c.names.size(); ++i)
            GuiSetPref(std::string(tovanix::keys::kExtraButtonPrefix) + std::to_string(i), c.names[i]);
        camera->RestoreTowerBar();
        EXPECT_EQ(camera->GetShownTowerButtons()->Count(), c.shown) << c.name;
    }
}

TEST_F(GuiCameraTest, ThePauseScreenAndTheQuitGoThroughTheStackTheOverlayAndTheCover)
{
    BuildGui({"TowerA"}, 1);
    // Starts at 1 so that the quit can be seen to turn it off.
    tovanix::SaveManager::SetInt(tovanix::Text(tovanix::keys::kResumeFlag), 1);
    camera->ShowPauseScreen(true);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Show PauseScreen", "Overlay.SetShown 1"}));
    // Drops the calls of the pause, so the comparison after the quit covers only the quit and its
    // order: the overlay goes first, then the cover comes up.
    Calls().clear();
    tovanix::EffectFreezer::SetFrozen(true); // the pause stands the scene's scripts still
    ASSERT_FALSE(camera->get_enabled());
    camera->QuitToMenu();
    EXPECT_TRUE(camera->get_enabled()); // left: what the pause stopped runs again
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Overlay.SetShown 0", "Loading.Cover"}));
    // The fallback is 1, so a missing key would fail here as well; the quit has to store a real 0.
    EXPECT_EQ(tovanix::SaveManager::GetInt(tovanix::Text(tovanix::keys::kResumeFlag), 1), 0);
    EXPECT_EQ(
        tovanix::Utf8(tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kPendingScene), tovanix::Text(""))),
        tovanix::keys::kReturnScene);
}

TEST_F(GuiCameraTest, ThePointerIsOverTheGuiForEveryPointerWhileTheLoadingScreenRuns)
{
    BuildGui({"TowerA"}, 1);
    // While the loading screen is enabled the answer is true with a touch and without one, and it
    // comes before any ray is cast, as the raycast count of 0 shows.
    loading->set_enabled(true);
    World().touches = {MakeTouch(4, 1, 10.0f, 10.0f)};
    EXPECT_TRUE(camera->IsPointerOverGUI());
    World().touches.clear();
    EXPECT_TRUE(camera->IsPointerOverGUI());
    EXPECT_EQ(World().raycasts, 0);
}

TEST_F(GuiCameraTest, APressOnAGuiButtonIsTakenThroughTheGuiCamerasRay)
{
    BuildGui({"TowerA"}, 1);
    // With the loading screen enabled every pointer would count as over the GUI, and the rays
    // would never be tried.
    loading->set_enabled(false);
    GameObject* button = AddBox("PlayButton", 8, 2.0f, 1.0f, 0.5f, tovanix::texts::kGuiButtonTag);
    AddTo<GuiPressReceiver>(button);
    // Stands apart from PlayButton, at x = -2 instead of 2, and is deactivated, so a press on its
    // place must find nothing.
    GameObject* hidden = AddBox("HiddenButton", 8, -2.0f, 1.0f, 0.5f, tovanix::texts::kGuiButtonTag);
    AddTo<GuiPressReceiver>(hidden);
    hidden->Deactivate(0);
    Ref<VeltoEngine::Camera> other = MakeCamera("Other Camera");

    struct RayCase
    {
        const char* name;
        bool guiCameraSet;
        std::vector<System::Object*> cameras;
    };
    // In the first case the GUI camera is last in the list, so the answer must come from the
    // camera's own field and not from a position. In the second the field is null and the entry at
    // index 1 is used.
    const RayCase cases[] = {
        {"the GUI camera listed third", true, {mainCamera.GetObject(), other.GetObject(), guiView.GetObject()}},
        {"no GUI camera: the second listed", false, {mainCamera.GetObject(), guiView.GetObject()}},
    };
    for (const RayCase& c : cases)
    {
        camera->guiCamera = c.guiCameraSet ? guiView : nullptr;
        Gui().cameras = c.cameras;
        // Cleared for each case, so the list below must hold exactly one press, ending in the
        // touch's number 3.
        Calls().clear();
        const VeltoEngine::Vector3 at = ScreenOf(2.0f, 1.0f);
        World().touches = {MakeTouch(3, 0, at.x, at.y)};
        EXPECT_TRUE(camera->IsPointerOverGUI()) << c.name;
        EXPECT_EQ(Calls(), std::vector<std::string>{"GuiPress PlayButton 3"}) << c.name;

        const VeltoEngine::Vector3 off = ScreenOf(-2.0f, 1.0f);
        World().touches = {MakeTouch(3, 0, off.x, off.y)};
        EXPECT_FALSE(camera->IsPointerOverGUI()) << c.name << ": an inactive button takes nothing";

        // The battle camera's question answers the same and presses nothing.
        Calls().clear();
        World().touches = {MakeTouch(3, 0, at.x, at.y)};
        EXPECT_TRUE(camera->IsPointerOverGUIWithoutPress()) << c.name;
        World().touches = {MakeTouch(3, 0, off.x, off.y)};
        EXPECT_FALSE(camera->IsPointerOverGUIWithoutPress()) << c.name;
        EXPECT_EQ(Calls(), std::vector<std::string>{}) << c.name;
    }

    // With no GUI camera set, the second listed camera is needed, but the list has one entry.
    // Index 1 is then out of range and the call raises.
    camera->guiCamera = nullptr;
    Gui().cameras = {guiView.GetObject()};
    // Stays empty if nothing is raised, which fails the comparison below. The exception is caught
    // by hand because its class name is what is checked.
    std::string raised;
    try
    {
        camera->IsPointerOverGUIFor(0);
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        raised = thrown.Exception()->GetClass()->m_Name;
    }
    EXPECT_EQ(raised, "IndexOutOfRangeException");
}

TEST_F(GuiCameraTest, APressThroughTheGuiRayReachesTheResearchObjectsPressStep)
{
    BuildGui({"TowerA"}, 1);
    loading->set_enabled(false);
    GameObject* object = AddBox("Research", 8, 2.0f, 1.0f, 0.5f, tovanix::texts::kGuiButtonTag);
    Ref<tovanix::TowerResearch> research = AddTo<tovanix::TowerResearch>(object);
    camera->guiCamera = guiView;
    Gui().cameras = {mainCamera.GetObject(), guiView.GetObject()};
    // Confirms the starting phase, so that the change to pressing can only come from the press
    // below.
    ASSERT_EQ(research->GetPhase(), tovanix::kResearchIdle);
    const VeltoEngine::Vector3 at = ScreenOf(2.0f, 1.0f);
    World().touches = {MakeTouch(3, 0, at.x, at.y)};
    EXPECT_TRUE(camera->IsPointerOverGUI());
    EXPECT_EQ(research->GetPhase(), tovanix::kResearchPressing);
    // Instance is static and outlasts the test, so it is not left pointing at this scene's object.
    Statics<tovanix::TowerResearch>().Instance = nullptr;
}

TEST_F(GuiCameraTest, APressThroughTheGuiRayTapsTheHudPauseButton)
{
    BuildGui({"TowerA"}, 1);
    loading->set_enabled(false);
    // The level has to be in play, state 2, for the press to bring it to state 3, the pause.
    tovanix::Level::get_Instance()->SetState(2);
    GameObject* object = AddBox("PauseButton", 8, 2.0f, 1.0f, 0.5f, tovanix::texts::kGuiButtonTag);
    object->AddComponentInternal(NewTestObject<MeshRenderer>());
    Ref<tovanix::GUIButtonPause> button = AddTo<tovanix::GUIButtonPause>(object);
    button->click = nullptr; // the test world has no audio classes
    camera->guiCamera = guiView;
    Gui().cameras = {mainCamera.GetObject(), guiView.GetObject()};
    const VeltoEngine::Vector3 at = ScreenOf(2.0f, 1.0f);
    World().touches = {MakeTouch(3, 0, at.x, at.y)};
    EXPECT_TRUE(camera->IsPointerOverGUI());
    EXPECT_EQ(tovanix::Level::get_Instance()->GetState(), 3);
    Statics<tovanix::GUIButtonPause>().Instance = nullptr;
}

TEST_F(GuiCameraTest, TheEarthquakeFlagIsStoredInThePowerUpButton)
{
    BuildGui({"TowerA"}, 1);
    GameObject* object = NewScriptTestObject("PowerUpButton");
    m_Objects.push_back(object);
    Ref<tovanix::GUIButtonPowerUp> button =
        ScriptOf<tovanix::GUIButtonPowerUp>(AddScript<tovanix::GUIButtonPowerUp>(*object));
    camera->powerUpButton = button;
    // Both values are set in turn, so a flag that merely kept its starting value would fail one of
    // the checks.
    camera->SetPowerUpButtonFlag(true);
    EXPECT_TRUE(button->earthquakeFlag);
    camera->SetPowerUpButtonFlag(false);
    EXPECT_FALSE(button->earthquakeFlag);
}
// A GUI scene that leaves out an optional screen (the confirmation dialog,
// the help panel and button, the hint box, the timer screen, the power-up
// button): each call that needs it logs one error naming the call and the
// field, opens nothing and raises nothing (a script exception would end the
// player). Closing a hint that cannot be open, and the earthquake flag without
// its button, are nothing to report.
TEST_F(GuiCameraTest, CallsNeedingAScreenTheSceneLeavesOutLogItAndShowNothing)
{
    BuildGui({"TowerA"}, 1);
    Calls().clear();
    // function and field are the two parts of the expected message that differ between cases. For
    // ShowHelpPage it reads "GUICamera::ShowHelpPage: the scene sets no helpPanel; nothing is
    // shown".
    struct Case
    {
        const char* function;
        const char* field;
        std::function<void()> call;
    };
    // ShowConfirmDialog is tried with true and with false, since closing a missing dialog is
    // reported too, unlike CloseHint further down.
    const Case cases[] = {
        {"ShowConfirmDialog", "confirmDialog", [&] { camera->ShowConfirmDialog(true, 0); }},
        {"ShowConfirmDialog", "confirmDialog", [&] { camera->ShowConfirmDialog(false, 0); }},
        {"ShowHelpPage", "helpPanel", [&] { camera->ShowHelpPage(true, 1); }},
        {"QueueHelpPage", "helpButton", [&] { camera->QueueHelpPage(true, 1); }},
        {"ShowHint", "hintBox", [&] { camera->ShowHint(true, tovanix::Text("TowerBasic"), 0); }},
        {"ShowHintWithNumber", "hintBox", [&] { camera->ShowHintWithNumber(true, tovanix::Text("TowerBasic"), 0, 3); }},
        {"ShowTimerScreen", "timerScreen", [&] { camera->ShowTimerScreen(true); }},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so every call must log exactly one error of its own.
        ScopedLogCapture log;
        EXPECT_NO_THROW(c.call()) << c.function;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{std::string("GUICamera::") + c.function +
                                                         ": the scene sets no " + c.field + "; nothing is shown"});
    }
    ScopedLogCapture log;
    EXPECT_NO_THROW(camera->CloseHint());
    EXPECT_NO_THROW(camera->SetPowerUpButtonFlag(true));
    EXPECT_TRUE(log.Errors().empty());
    // The call list was last cleared before the loop, so this covers every case above as well as
    // the two silent calls.
    EXPECT_TRUE(Calls().empty()) << "no screen was shown or hidden";
}

TEST_F(GuiCameraTest, TheBackKeyResumesAnOpenPauseScreenAndOtherwisePressesThePauseButton)
{
    BuildGui({"TowerA"}, 1);
    tovanix::Level::get_Instance()->SetState(2);
    // No pause button yet: with the pause screen hidden and no screen
    // focused, the back key does nothing.
    camera->pauseScreen->get_gameObject()->SetActive(false);
    // Emptied so that the check after the back key sees only what HandleBack itself causes.
    Calls().clear();
    camera->HandleBack();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(tovanix::Level::get_Instance()->GetState(), 2);

    GameObject* buttonObject = MakeMeshObject("PauseButton");
    Ref<tovanix::GUIButtonPause> button = AddTo<tovanix::GUIButtonPause>(buttonObject);
    buttonObject->Activate();
    // The test world has no audio classes: the button clicks silently.
    button->click = nullptr;
    // The pause screen is hidden and a pause button now exists, so the back key presses it: the
    // level goes from state 2 to 3 and the pause screen is shown once.
    camera->HandleBack();
    EXPECT_EQ(tovanix::Level::get_Instance()->GetState(), 3);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Screens.Show PauseScreen"), 1);

    // The pause screen is up: the back key is its resume, which hides it and
    // lets the level run again.
    camera->pauseScreen->get_gameObject()->SetActive(true);
    // Drops the show recorded by the pause above, so the count of 0 below proves that resuming
    // does not open the screen again.
    Calls().clear();
    camera->HandleBack();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Overlay.SetShown 0"), 1);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Screens.Show PauseScreen"), 0);
    EXPECT_EQ(tovanix::Level::get_Instance()->GetState(), 2);
    Statics<tovanix::GUIButtonPause>().Instance = nullptr;
}
} // namespace GameTests

namespace GameTests
{
// The help button hides when its last page closes; a page queued later
// brings it back into view (else the page could never be opened), while
// clearing the queue leaves it out of view.
TEST_F(GuiCameraTest, AQueuedHelpPageBringsTheHelpButtonBackIntoView)
{
    BuildGui({"TowerA"}, 1);
    GameObject* object = MakeMeshObject("HelpButton");
    Ref<tovanix::HintButton> button = AddTo<tovanix::HintButton>(object);
    Ref<tovanix::ScaleTween> tween = AddTo<tovanix::ScaleTween>(object);
    button->tween = tween;
    object->Activate();
    // Both start steps run before the camera gets the button, and they leave it out of view. That
    // is the state the queued page has to change.
    button->Start();
    tween->Start();
    camera->helpButton = button;
    ASSERT_FALSE(tween->IsVisible());

    camera->QueueHelpPage(true, 2);
    EXPECT_TRUE(tween->IsVisible());
    EXPECT_TRUE(button->IsPulsing());

    // Hides the button and stops its pulse by hand. Otherwise the state left by the first page
    // would remain, and the checks below could not tell whether clearing the queue brings the
    // button back.
    tween->SetImmediate(false);
    button->SetPulse(false);
    camera->QueueHelpPage(false, -1);
    EXPECT_FALSE(tween->IsVisible());
    EXPECT_FALSE(button->IsPulsing());
}
} // namespace GameTests
