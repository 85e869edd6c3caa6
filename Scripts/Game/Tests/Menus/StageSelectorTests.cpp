// The stage selector on the globe's test world: taps and long presses on the
// markers and the panel, the globe's turn towards the camera, the arrows'
// wrap, the start button's stored stage, the pending request after the
// cover's reveal, and the rotation kept in the store between visits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DragSpin.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Menus/GlobeFixture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace GameTests
{
namespace
{
using tovanix::PlanetStageIcon;
using tovanix::SaveManager;
using tovanix::StageSelector;
using tovanix::StartStageButton;
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;
namespace keys = tovanix::keys;
namespace PanelState = tovanix::PanelState;
namespace SelectorState = tovanix::StageSelectorState;
namespace StageState = tovanix::StageState;

// The tests drive the selector by hand: MakeGlobe() builds the scene, Wake() activates it, Click()
// and Tap() play a press and a release, and FinishTurn() runs the frames of a turn. Nothing moves
// between those calls, so a test that needs the panel open or closed calls the panel's own
// callback or sets its state.
class StageSelectorTest : public GlobeFixture
{
protected:
    // The globe at the origin (a quarter turn about y) with three markers as
    // its children, on the unit sphere; their colliders answer taps at
    // x 0-10, 20-30 and 40-50. The panel's start button answers at x 100-110.
    void MakeGlobe(bool wake = true)
    {
        // The globe stays inactive while its components and fields are filled in, because the
        // selector reads the store and its map when it wakes. A field that waking depends on has
        // to be set before Wake().
        globe = MakeInactive("Globe");
        globe->get_transform()->set_rotation(Quaternion::AngleAxis(90.0f, Vector3(0.0f, 1.0f, 0.0f)));
        const Vector3 places[] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
        Ref<PlanetStageIcon> markers[3];
        for (int32_t i = 0; i < 3; ++i)
        {
            // Marker 1, for example, gets x 20 to 30, so a tap at (25, 5) hits it, while (5, 5)
            // hits marker 0 and (105, 5) the start button.
            const float x = 20.0f * static_cast<float>(i);
            markers[i] = MakeMarker(kStages[i], places[i], x, 0.0f, x + 10.0f, 10.0f);
            markers[i]->get_transform()->SetParent(globe->get_transform(), true);
            // Open is the state in which a tap plays the normal sound and shows the start button.
            // Tests that need another state overwrite it after this call.
            markers[i]->state = StageState::Open;
        }
        Ref<tovanix::StageMap> map = MakeMap({markers[0], markers[1], markers[2]});
        selector = Add<StageSelector>(NativeOf(globe));
        selector->stageMap = map;
        // The middle key lies well below a straight line, 0.2 instead of 0.5, so a turn that
        // ignored the curve would stand elsewhere at half time.
        selector->turnCurve = Curve({{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}});
        selector->selectSound = Sound("Select");
        selector->lockedSelectSound = Sound("Locked");
        Ref<VeltoEngine::GameObject> panelObject = MakeInactive("Panel");
        panel = Add<StartStageButton>(NativeOf(panelObject));
        panel->startButton = AddNew<GlobeTween>("StartTween");
        panel->waitingPanel = AddNew<GlobeTween>("WaitingPanel");
        panel->revealedPanel = AddNew<GlobeTween>("RevealedPanel");
        panel->unavailablePanel = AddNew<GlobeTween>("UnavailablePanel");
        // The panel is activated after its four tweens are assigned, and before the start button
        // is made for it.
        panelObject->SetActive(true);
        Ref<VeltoEngine::Collider> start =
            MakeButton(panel, StageSelector::kStartButtonName, 100.0f, 0.0f, 110.0f, 10.0f, -1.0f);
        // Name and tag both come from the selector's own constants, so the button stays
        // recognisable to it if either text changes.
        start->get_gameObject()->set_tag(tovanix::Text(StageSelector::kPanelButtonTag));
        selector->startPanel = panel;
        selector->globeSpin = Add<tovanix::DragSpin>(NativeOf(globe));
        if (wake)
            Wake();
    }
    // Activating the globe wakes the selector, which restores or stores the rotation. The body is
    // assigned after that, and the call list is cleared last so that a test sees just the calls it
    // causes itself.
    void Wake()
    {
        globe->SetActive(true);
        selector->globeBody = Body("GlobeBody");
        Calls().clear();
    }
    // Reads through the map's array, so the index means the same as the selector's selectedIndex.
    Ref<PlanetStageIcon> Marker(int32_t index) { return (*selector->stageMap->stages)[index]; }

    // A press and, `held` seconds later, its release at the point.
    void Click(float x, float y, float held)
    {
        // Press and release each get their own Update and EndFrame, since the selector tells a tap
        // from a long press by the time between two frames. The clock moves while the button is
        // down: 0.1 s counts as a tap, 0.3 s as a long press.
        Press(x, y);
        selector->Update();
        EndFrame();
        GlobeState().time += held;
        Release(x, y);
        selector->Update();
        EndFrame();
    }
    void Tap(float x, float y) { Click(x, y, 0.1f); }
    // Frames of 0.25 s until the turn is over.
    void FinishTurn()
    {
        // A turn of 0.6 s ends in the third frame, at 0.75 s. The cap of ten frames makes a stuck
        // turn fail instead of looping forever. The frame delta stays at 0.25 s afterwards, and
        // the ASSERT leaves just this helper, not the calling test.
        SetFrameDelta(0.25f);
        for (int32_t frame = 0; frame < 10 && selector->state == SelectorState::Turning; ++frame)
            selector->Update();
        ASSERT_EQ(selector->state, SelectorState::Idle);
    }
    // The marker's direction from the globe's centre.
    static Vector3 Direction(Ref<PlanetStageIcon> marker)
    {
        // The globe's centre is the origin, so the marker's world position is already the vector
        // from the centre and needs no subtraction.
        return Vector3::NormalizeVector(marker->get_transform()->get_position());
    }

    // Stage numbers by marker index: starting marker 0 stores the scene "Stage_11", and marker 1
    // stores "Stage_12".
    static constexpr int32_t kStages[] = {11, 12, 13};
    // These statics outlive the fixture object of a single test. Tests that call MakeGlobe() in a
    // loop replace all three, so they refer to the newest globe.
    static inline Ref<VeltoEngine::GameObject> globe;
    static inline Ref<StageSelector> selector;
    static inline Ref<StartStageButton> panel;
    // The references are dropped before the base fixture tears its world down, so none of them is
    // still held while that happens or carried into the next test.
    void TearDown() override
    {
        globe = nullptr;
        selector = nullptr;
        panel = nullptr;
        GlobeFixture::TearDown();
    }
};

// Follows one turn from the tap to its stored result, then wakes a second selector from that
// result.
TEST_F(StageSelectorTest, ATapTurnsTheMarkerToTheCameraEndingExactlyAtTheCurvesEnd)
{
    MakeGlobe();
    Tap(25.0f, 5.0f);
    EXPECT_EQ(selector->state, SelectorState::Turning);
    EXPECT_EQ(selector->selectedStage.Get(), Marker(1).Get());
    EXPECT_EQ(selector->selectedIndex, 1);
    EXPECT_EQ(panel->state, PanelState::Opening);
    // Drag spinning is off during the turn, so a drag cannot work against it.
    EXPECT_FALSE(selector->globeSpin->get_enabled());
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Select"}));
    // Half-way through, the curve holds the globe short of the half turn.
    SetFrameDelta(0.3f);
    selector->Update();
    // The dot product is the cosine of the angle between the marker and the camera's side, -z.
    // Marker 1 starts at (0, 1, 0), which gives 0, and facing the camera gives 1. After 0.3 s of
    // 0.6 s the curve stands at 0.2, so the value has to be clearly below 1; the lower bound
    // leaves a little slack under the start.
    EXPECT_GT(Vector3::DotProduct(Direction(Marker(1)), Vector3(0.0f, 0.0f, -1.0f)), -0.1f);
    EXPECT_LT(Vector3::DotProduct(Direction(Marker(1)), Vector3(0.0f, 0.0f, -1.0f)), 0.9f);
    FinishTurn();
    const Vector3 facing = Direction(Marker(1));
    EXPECT_NEAR(facing.x, 0.0f, 1e-5f);
    EXPECT_NEAR(facing.y, 0.0f, 1e-5f);
    EXPECT_NEAR(facing.z, -1.0f, 1e-5f);
    // The timer goes back to zero at the end, so the next turn starts at the beginning of the
    // curve.
    EXPECT_FLOAT_EQ(selector->turnTimer, 0.0f);
    // The turn's end is stored: the next visit's selector wakes to it.
    EXPECT_EQ(SaveManager::GetInt(keys::kSelectorIndex, -1), 1);
    // The wanted rotation is copied before the old globe is reset to identity. The second selector
    // sits on an object of its own, so a match can come just from the store.
    const Quaternion turned = globe->get_transform()->get_rotation();
    globe->get_transform()->set_rotation(Quaternion::Identity());
    Ref<VeltoEngine::GameObject> again = MakeInactive("GlobeAgain");
    Ref<StageSelector> next = Add<StageSelector>(NativeOf(again));
    next->stageMap = selector->stageMap;
    again->SetActive(true);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(Quaternion::DotProduct(again->get_transform()->get_rotation(), turned)), 1.0f, 1e-5f);
    EXPECT_EQ(next->selectedIndex, 1);
    // The selector that woke last is the one get_Instance() returns, even though the first one
    // still exists.
    EXPECT_EQ(StageSelector::get_Instance().Get(), next.Get());
}

TEST_F(StageSelectorTest, WithNothingStoredTheCurrentRotationIsSaved)
{
    MakeGlobe();
    Vector3 axis;
    tovanix::HelperClass::LoadVector3(axis, tovanix::Text(keys::kSelectorAxis), false);
    // Ninety degrees about +y and minus ninety about -y are the same quarter turn, so sign is
    // ignored for both the axis and the angle.
    EXPECT_NEAR(std::abs(axis.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::abs(SaveManager::GetFloat(tovanix::Text(keys::kSelectorAngle), 0.0f)), 90.0f, 1e-3f);
}

// The editor's entry logs the globe's axis, angle and selection.
TEST_F(StageSelectorTest, TheShowRotationEntryLogsAxisAngleAndSelection)
{
    MakeGlobe();
    // The capture starts after MakeGlobe(), so messages logged while waking are not among the
    // three counted lines.
    ScopedLogCapture log;
    ASSERT_TRUE(VeltoEngine::RunContextMenu(selector, "Show Rotation"));
    const std::vector<std::string> lines = log.Messages();
    // This has to be an ASSERT, because lines[2] is read below and a shorter list would be indexed
    // past its end.
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind(StageSelector::kRotationLog, 0), 0u) << line;
    EXPECT_EQ(lines[2], StageSelector::kRotationLog + std::to_string(selector->selectedIndex));
}

TEST_F(StageSelectorTest, TheLateGameTestSaveRestoresItsViewOnTheGlobe)
{
    // The save has to be in the store before MakeGlobe(), as the selector reads its axis, angle
    // and index while waking.
    tovanix::InitSaveGame::PrepareTestSave();
    ScopedLogCapture log;
    MakeGlobe();
    // Axis and angle of the view the test save holds. The axis is normalised here because its
    // written components do not have unit length.
    const Quaternion wanted = Quaternion::AngleAxis(168.3518f, Vector3::NormalizeVector(Vector3(-0.1f, -1.0f, 0.1f)));
    EXPECT_NEAR(std::abs(Quaternion::DotProduct(wanted, globe->get_transform()->get_rotation())), 1.0f, 1e-4f);
    // The saved index 5 is read too: this three-marker globe refuses it.
    std::string warnings;
    for (const std::string& line : log.Warnings())
        warnings += line + "\n";
    EXPECT_NE(warnings.find("outside the map: 5"), std::string::npos) << warnings;
    // The store is the program's: the later tests start without the test save.
    for (const char* key :
         {"SelectorProgress", "Stage_10_Status", "Stage_21_Status", "Stage_22_Status", "Stage_23_Status",
          "SelectorAxis_x", "SelectorAxis_y", "SelectorAxis_z", "SelectorAngle", "SelectorIndex", "InitialSaveWritten"})
        SaveManager::DeleteKey(tovanix::Text(key));
}

// Each case writes all three stored values and damages one of them, so the expected warning can be
// traced to that value. Whatever is damaged, the selector has to end with a finite rotation and
// index 0.
TEST_F(StageSelectorTest, ADamagedStoredRotationOrIndexIsLoggedAndReadAsNotStored)
{
    struct Case
    {
        const char* name;
        float axisX;
        float angle;
        int32_t index;
        const char* log;
    };
    // The globe has three markers, so the valid indices are 0 to 2. The cases 3 and -1 are the
    // nearest values outside on either side.
    const Case cases[] = {
        {"axis not finite", std::numeric_limits<float>::quiet_NaN(), 30.0f, 0, "not finite"},
        {"angle not finite", 1.0f, std::numeric_limits<float>::infinity(), 0, "not finite"},
        {"index past the map", 1.0f, 30.0f, 3, "outside the map: 3"},
        {"negative index", 1.0f, 30.0f, -1, "outside the map: -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tovanix::HelperClass::SaveVector3(Vector3(c.axisX, 0.0f, 0.0f), tovanix::Text(keys::kSelectorAxis));
        SaveManager::SetFloat(tovanix::Text(keys::kSelectorAngle), c.angle);
        SaveManager::SetInt(keys::kSelectorIndex, c.index);
        // Here the capture has to start before MakeGlobe(), since the warnings are logged while
        // the selector wakes and reads the store.
        ScopedLogCapture log;
        MakeGlobe();
        std::string warnings;
        for (const std::string& line : log.Warnings())
            warnings += line + "\n";
        EXPECT_NE(warnings.find(c.log), std::string::npos) << warnings;
        const Quaternion rotation = globe->get_transform()->get_rotation();
        // A NaN or infinite input that reached the quaternion would spread into its components, so
        // a finite x and w show that the damaged value was not used.
        EXPECT_TRUE(std::isfinite(rotation.x) && std::isfinite(rotation.w));
        EXPECT_EQ(selector->selectedIndex, 0);
        // The next round builds another selector in the same test, so the old one is switched off
        // and the static instance cleared first.
        selector->get_gameObject()->SetActive(false);
        Statics<StageSelector>().Instance = nullptr;
    }
}

TEST_F(StageSelectorTest, ALongPressNeverSelectsAndReleasedOffThePanelItDeselects)
{
    MakeGlobe();
    // With nothing selected, a press held for 0.3 s on marker 0 is ignored, although the same
    // point selects it when tapped below.
    Click(5.0f, 5.0f, 0.3f);
    EXPECT_EQ(selector->selectedStage.GetObject(), nullptr);
    EXPECT_EQ(selector->state, SelectorState::Idle);
    Tap(5.0f, 5.0f);
    FinishTurn();
    // The panel is still Opening after the turn, and presses are ignored while it moves. Calling
    // its opened callback by hand brings it to rest, so the next release can deselect.
    panel->OnOpened();
    // The selected globe is held still while idle.
    GlobeState().angularVelocities[selector->globeBody.GetObject()] = Vector3(0.0f, 3.0f, 0.0f);
    Click(500.0f, 500.0f, 0.3f);
    EXPECT_EQ(selector->selectedStage.GetObject(), nullptr);
    EXPECT_EQ(panel->state, PanelState::Closing);
    EXPECT_FLOAT_EQ(selector->GetSpinSpeedSquared(), 0.0f);
}

TEST_F(StageSelectorTest, WithASelectionATapOnAnotherMarkerOnlyDeselects)
{
    MakeGlobe();
    Tap(5.0f, 5.0f);
    FinishTurn();
    panel->OnOpened();
    // Drops the "Select" sound of the first tap, so the empty list below proves that the
    // deselecting tap is silent.
    Calls().clear();
    Tap(25.0f, 5.0f);
    EXPECT_EQ(selector->selectedStage.GetObject(), nullptr);
    EXPECT_EQ(selector->state, SelectorState::Idle);
    EXPECT_TRUE(Plays().empty());
    // Deselecting leaves the panel Closing. Without this callback the second tap would be ignored,
    // and marker 1 could not be selected.
    panel->OnClosed();
    Tap(25.0f, 5.0f);
    EXPECT_EQ(selector->selectedStage.Get(), Marker(1).Get());
}

// While the panel is opening or closing, a tap must neither select nor turn nor play a sound, so
// the panel and the selection cannot get out of step. The state is set directly, with no tween
// involved.
TEST_F(StageSelectorTest, AMarkerTapWhileThePanelMovesChangesNothing)
{
    for (int32_t moving : {PanelState::Opening, PanelState::Closing})
    {
        SCOPED_TRACE(moving);
        MakeGlobe();
        panel->state = moving;
        Tap(5.0f, 5.0f);
        EXPECT_EQ(selector->selectedStage.GetObject(), nullptr);
        EXPECT_EQ(selector->state, SelectorState::Idle);
        EXPECT_EQ(panel->state, moving);
        EXPECT_TRUE(Plays().empty());
        // The next round makes a new globe whose markers answer at the same screen ranges, so this
        // one is switched off first.
        globe->SetActive(false);
    }
}

TEST_F(StageSelectorTest, LockedStagesPlayTheLockedSoundAndStillOpenTheirSubPanel)
{
    struct Case
    {
        int32_t state;
        const char* sound;
        const char* subPanel;
    };
    // Open and completed stages share the normal sound and the start button. Revealed and waiting
    // ones share the locked sound but show different panels, which is why both are listed.
    const Case cases[] = {
        {StageState::Open, "Select", "Show StartTween"},
        {StageState::CompletedCounted, "Select", "Show StartTween"},
        {StageState::Revealed, "Locked", "Show RevealedPanel"},
        {StageState::Waiting, "Locked", "Show WaitingPanel"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        MakeGlobe();
        // The state is changed after waking, so the selector has to read it at the time of the
        // tap.
        Marker(0)->state = c.state;
        Tap(5.0f, 5.0f);
        EXPECT_EQ(Plays(), (std::vector<std::string>{c.sound}));
        EXPECT_EQ(panel->state, PanelState::Opening);
        EXPECT_NE(std::find(Calls().begin(), Calls().end(), c.subPanel), Calls().end());
        globe->SetActive(false);
    }
}

// The arrows go by selectedIndex and the markers' active state. Forwards, an inactive next marker
// sends the selection to 0; backwards from 0, it goes to the highest active marker.
TEST_F(StageSelectorTest, TheArrowsWrapOverTheActiveMarkers)
{
    struct Case
    {
        const char* name;
        int32_t from;
        bool lastActive;
        bool forward;
        int32_t expected;
    };
    // With marker 2 inactive, next from 1 gives 0 and previous from 0 gives 1. With it active,
    // they give 2 and 2.
    const Case cases[] = {
        {"next steps on", 0, true, true, 1},
        {"next from the last wraps to 0", 2, true, true, 0},
        {"next onto an inactive marker wraps to 0", 1, false, true, 0},
        {"previous steps back", 2, true, false, 1},
        {"previous from 0 takes the last", 0, true, false, 2},
        {"previous from 0 takes the last active", 0, false, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeGlobe();
        Marker(2)->get_gameObject()->SetActive(c.lastActive);
        // Just the index is set, with no marker selected, so the arrow has to find its way from
        // the index alone and fill in the stage and its visual.
        selector->selectedIndex = c.from;
        if (c.forward)
            selector->SelectNextStage();
        else
            selector->SelectPreviousStage();
        EXPECT_EQ(selector->selectedIndex, c.expected);
        EXPECT_EQ(selector->selectedStage.Get(), Marker(c.expected).Get());
        EXPECT_EQ(selector->selectedObject.Get(), Marker(c.expected)->visual.Get());
        EXPECT_EQ(selector->state, SelectorState::Turning);
        globe->SetActive(false);
    }
}

TEST_F(StageSelectorTest, TheStartButtonStoresTheStageAndItsDownloadThenCovers)
{
    for (bool downloadable : {true, false})
    {
        SCOPED_TRACE(downloadable);
        MakeGlobe();
        Marker(0)->downloadable = downloadable;
        Marker(0)->downloadUrl = tovanix::Text("http://127.0.0.1/stage11");
        // A recognisable old address is stored first. For a stage without a download it has to
        // survive, which shows that the key is left alone and not emptied.
        SaveManager::SetString(tovanix::Text(keys::kLevelUrl), tovanix::Text("before"));
        Tap(5.0f, 5.0f);
        FinishTurn();
        Calls().clear();
        Tap(105.0f, 5.0f);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"Cover"}));
        EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(keys::kPendingScene), tovanix::Text(""))),
                  "Stage_11");
        // The default of -1 keeps a missing key apart from a stored 0, so the flag must be written
        // in both cases.
        EXPECT_EQ(SaveManager::GetInt(keys::kDownloadPending, -1), downloadable ? 1 : 0);
        EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(keys::kLevelUrl), tovanix::Text(""))),
                  downloadable ? "http://127.0.0.1/stage11" : "before");
        globe->SetActive(false);
        // The first round left the cover raised. Its state is put back so that the second round
        // can ask for it again.
        s_Cover->state = 0;
    }
}

TEST_F(StageSelectorTest, APendingRequestForAStageTheBuildLacksIsDroppedAndTheMapRevealsAsAfterAnyVisit)
{
    MakeGlobe();
    // The stage is named as absent from the build before the request is handled, which is what
    // separates this test from the one where a request is started.
    GlobeState().scenesNotInBuild.insert("Stage_14");
    SaveManager::SetString(tovanix::Text(keys::kAutoNextStage), tovanix::Text("Stage_14"));
    // Stands in for the cover's callback when its reveal has ended; the pending request is looked
    // up in this call.
    selector->OnLoadingScreenHidden();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Cover"), 0);
    // The request is removed although nothing was started; left in the store, it would be tried
    // again on the next visit. The auto-play flag and the pending scene stay unwritten, so no half
    // of a start remains.
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(keys::kAutoNextStage)));
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(keys::kAutoPlay)));
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(keys::kPendingScene)));
    EXPECT_EQ(selector->state, SelectorState::Idle); // the empty map finished at once
    EXPECT_TRUE(selector->globeSpin->get_enabled());
    EXPECT_TRUE(tovanix::TapSelection::GetInputEnabled());
}

TEST_F(StageSelectorTest, TheStartButtonWithoutASelectionClosesThePanel)
{
    MakeGlobe();
    // An open panel with no selected marker is forced here. The start button then has no stage to
    // store, so it closes the panel and leaves the cover alone.
    panel->state = PanelState::Open;
    Tap(105.0f, 5.0f);
    EXPECT_EQ(panel->state, PanelState::Closing);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Cover"), 0);
}

TEST_F(StageSelectorTest, APendingRequestStartsThatStageAfterTheRevealInsteadOfTheMapsReveal)
{
    MakeGlobe();
    // Stage 22 is not among this globe's markers, 11 to 13, so the request is carried out from its
    // scene name without a matching marker.
    SaveManager::SetString(tovanix::Text(keys::kAutoNextStage), tovanix::Text("Stage_22"));
    selector->OnLoadingScreenHidden();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Cover"}));
    // The request is used up by the start, which is why the second call below goes on to the map's
    // reveal.
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(keys::kAutoNextStage)));
    EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(keys::kPendingScene), tovanix::Text(""))), "Stage_22");
    EXPECT_EQ(SaveManager::GetInt(keys::kAutoPlay, 0), 1);
    EXPECT_EQ(selector->state, SelectorState::Idle);
    EXPECT_TRUE(tovanix::TapSelection::GetInputEnabled());

    // Without one, the map's reveal runs with the taps off until it ends.
    Calls().clear();
    selector->OnLoadingScreenHidden();
    EXPECT_EQ(selector->state, SelectorState::Idle); // the empty map finished at once
    EXPECT_TRUE(selector->globeSpin->get_enabled());
    EXPECT_TRUE(tovanix::TapSelection::GetInputEnabled());
    // One marker in the queue gives the reveal something to show, so it does not finish within the
    // call. The selector stays in Revealing, with taps off, until the reveal ends.
    Marker(0)->justCompleted = true;
    selector->stageMap->revealQueue->Add(Marker(0));
    selector->OnLoadingScreenHidden();
    EXPECT_EQ(selector->state, SelectorState::Revealing);
    EXPECT_FALSE(tovanix::TapSelection::GetInputEnabled());
    EXPECT_TRUE(Calls().empty());
}
} // namespace
} // namespace GameTests

namespace GameTests
{
namespace
{
// A whole visit on fixed frames of 0.1 s: the map built from the store after
// stage 11's win, the cover's reveal starting the map's reveal, the reward of
// the opened stage shown and dismissed, then a tap on the opened stage, its
// turn, and the start button storing it.
TEST_F(StageSelectorTest, AVisitAfterAWinRevealsRewardsThenStartsTheOpenedStage)
{
    // The win is written before the map is built, because Build() takes the markers' states from
    // the store.
    SaveManager::SetInt("Stage_11_Status", 4);
    SaveManager::SetInt("Stage_11_Completed", 1);
    SaveManager::SetInt(keys::kStageIntroSeen, 1);
    // Waking is put off: the successors, the reward prefab and the showcase have to exist before
    // the selector and its map start working.
    MakeGlobe(false);
    // The chain runs 11, 12, 13. With 11 won, its successor 12 becomes Open, and 13 behind it just
    // Revealed, as checked after Build().
    SetSuccessors(Marker(0), {Marker(1)});
    SetSuccessors(Marker(1), {Marker(2)});
    Marker(1)->rewardPrefab = MakePrefab("Reward");
    Ref<tovanix::UnlockShowcase> showcase = AddNew<tovanix::UnlockShowcase>("Showcase");
    Add<tovanix::ShowcaseItemEvents>(NativeOf(Marker(1)->rewardPrefab));
    Wake();
    selector->stageMap->Build();
    // The visuals are the variants' copies now; their colliders answer taps
    // where the markers' did, a little nearer, so the test world's ray never
    // picks the replaced ones at the same depth (its pick among equal depths
    // follows the colliders' addresses).
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(VeltoEngine::Object::Exists(Marker(i)->visual));
        Ref<VeltoEngine::Collider> hit = Marker(i)->visual->AddComponent<VeltoEngine::BoxCollider>();
        const float x = 20.0f * static_cast<float>(i);
        MenuState().colliders[hit.GetObject()] = MenuColliderRecord{x, 0.0f, x + 10.0f, 10.0f, -0.5f, 8};
        // The new visuals also need the stage tag, which the selector's own constant supplies, to
        // be taken for markers when a tap hits them.
        Marker(i)->visual->set_tag(tovanix::Text(StageSelector::kStageTag));
    }
    EXPECT_EQ(tovanix::Utf8(Marker(1)->visual->get_name()), tovanix::PlanetStageIcon::kOpenVariant);
    EXPECT_EQ(tovanix::Utf8(Marker(2)->visual->get_name()), tovanix::PlanetStageIcon::kLockedVariant);
    EXPECT_EQ(Marker(1)->state, StageState::Open);
    EXPECT_EQ(Marker(2)->state, StageState::Revealed);

    selector->OnLoadingScreenHidden();
    EXPECT_EQ(selector->state, SelectorState::Revealing);
    SetFrameDelta(0.1f);
    // One frame of the whole scene. The clock moves first, then the markers' transition effects,
    // the showcase and the selector are updated, and the input of the frame is ended last.
    // Disabled effects are skipped.
    auto frame = [&]
    {
        GlobeState().time += 0.1f;
        for (int32_t i = 0; i < 3; ++i)
        {
            Ref<tovanix::TransitionEffect> effect = Ref<tovanix::TransitionEffect>::FromObject(
                Marker(i)
                    ->get_gameObject()
                    ->GetComponentInChildren(TypeOf<tovanix::TransitionEffect>(), true)
                    .GetObject());
            if (effect->get_enabled())
                effect->Update();
        }
        showcase->Update();
        selector->Update();
        EndFrame();
    };
    // Runs until the reward starts to appear, for at most 40 frames or 4 s, so a reveal that hangs
    // fails at the ASSERT below.
    for (int32_t f = 0; f < 40 && showcase->state == tovanix::ShowcaseState::Idle; ++f)
        frame();
    ASSERT_EQ(showcase->state, tovanix::ShowcaseState::Appearing);
    // The pending flag is already gone when the reward begins to appear, before it is dismissed,
    // so the same reward is not due again on the next visit.
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text("Stage_12_RewardPending")));
    EXPECT_FALSE(tovanix::TapSelection::GetInputEnabled());
    // The item's clips: in, a tap, out; the reveal is then over.
    showcase->currentItem->GetComponent<tovanix::ShowcaseItemEvents>()->OnAppeared();
    // The point lies on no marker and not on the start button: a press anywhere dismisses the
    // reward. Taps on the globe are still off at this time.
    Press(300.0f, 300.0f);
    frame();
    showcase->currentItem->GetComponent<tovanix::ShowcaseItemEvents>()->OnDisappeared();
    // The reveal ends inside OnDisappeared() itself; no further frame is run before these checks.
    EXPECT_EQ(selector->state, SelectorState::Idle);
    EXPECT_TRUE(tovanix::TapSelection::GetInputEnabled());
    EXPECT_TRUE(selector->globeSpin->get_enabled());

    GlobeState().time = 10.0f;
    Tap(25.0f, 5.0f);
    EXPECT_EQ(selector->selectedStage.Get(), Marker(1).Get());
    // 0.6 s of turn (a seventh frame for the rounding of six tenths).
    for (int32_t f = 0; f < 7; ++f)
        frame();
    EXPECT_EQ(selector->state, SelectorState::Idle);
    EXPECT_NEAR(Direction(Marker(1)).z, -1.0f, 1e-5f);
    // The tween doubles do not report their end, so the panel is told by hand that it has opened
    // before the start button is tapped.
    panel->OnOpened();
    Calls().clear();
    Tap(105.0f, 5.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Cover"}));
    EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(tovanix::Text(keys::kPendingScene), tovanix::Text(""))), "Stage_12");
}
} // namespace
} // namespace GameTests
