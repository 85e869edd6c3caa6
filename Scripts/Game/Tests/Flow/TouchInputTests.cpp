// Touches, tap selection and the tower drag in the fixture battle.
#include <algorithm>
#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/Rigidbody.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Tests/Flow/InputFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Touch;
using VeltoEngine::Vector3;

// Drives the touch controller one frame at a time. The listeners write to the same call list as
// the screen and GUI doubles, so one comparison checks both which events came and how they
// interleave.
class TouchInputTest : public InputFixture
{
protected:
    // Outside a running level every press is also offered to the GUI test of
    // tap selection ("Gui.IsPointerOverGUIFor").
    // Records the four pointer events as "Began 3", "Held 3", ...
    void ListenToTouches()
    {
        began = tovanix::TouchHandler::FromLambda([](int32_t id) { Calls().push_back("Began " + std::to_string(id)); });
        held = tovanix::TouchHandler::FromLambda([](int32_t id) { Calls().push_back("Held " + std::to_string(id)); });
        tapped =
            tovanix::TouchHandler::FromLambda([](int32_t id) { Calls().push_back("Tapped " + std::to_string(id)); });
        ended = tovanix::TouchHandler::FromLambda([](int32_t id) { Calls().push_back("Ended " + std::to_string(id)); });
        turned = tovanix::TouchHandler::FromLambda([](int32_t o) { Calls().push_back("Turned " + std::to_string(o)); });
        // The handlers are kept in members because TearDown has to pass the same ones to the
        // matching remove calls.
        tovanix::TouchController::add_TouchBegan(began);
        tovanix::TouchController::add_TouchHeld(held);
        tovanix::TouchController::add_Tapped(tapped);
        tovanix::TouchController::add_TouchEnded(ended);
        tovanix::TouchController::add_OrientationChanged(turned);
    }
    void TearDown() override
    {
        // A test may skip ListenToTouches, and then there is nothing to remove. Testing one
        // handler is enough, since the five are set together.
        if (began.GetObject() != nullptr)
        {
            tovanix::TouchController::remove_TouchBegan(began);
            tovanix::TouchController::remove_TouchHeld(held);
            tovanix::TouchController::remove_Tapped(tapped);
            tovanix::TouchController::remove_TouchEnded(ended);
            tovanix::TouchController::remove_OrientationChanged(turned);
        }
        // These references are static and would outlive the test, so they are dropped before the
        // base fixture takes the rest down.
        began = held = tapped = ended = turned = nullptr;
        InputFixture::TearDown();
    }
    // One frame at the time with these touches.
    void FrameAt(float time, std::vector<Touch> touches)
    {
        // Time and touches are in place before Update, which reads both: the difference between
        // two frames' times is what makes a release a tap.
        World().time = time;
        World().touches = std::move(touches);
        touch->Update();
    }

    static inline Ref<tovanix::TouchHandler> began, held, tapped, ended, turned;
};

TEST_F(TouchInputTest, AReleaseIsATapUpToNineteenHundredthsAfterThePressEvenWhenTheGuiTookThePress)
{
    BuildInputBattle();
    ListenToTouches();
    const char* kGui4 = "Gui.IsPointerOverGUIFor 4";
    struct Case
    {
        const char* name;
        float press, release;
        bool guiTakes;
        std::vector<std::string> expected;
    };
    // The limit is inclusive: releases 0.1, 0.15 and 0.19 s after the press are taps, 0.25 s is
    // not. The exact case presses at 0, so the subtraction yields 0.19 without rounding. When the
    // GUI takes the press, the GUI test and "Began" are missing but the tap is still raised.
    // "Tapped" comes before "Ended".
    const Case cases[] = {
        {"0.15 s", 1.0f, 1.15f, false, {"Screens.Down 4", kGui4, "Began 4", "Screens.Up 4", "Tapped 4", "Ended 4"}},
        {"0.25 s", 1.0f, 1.25f, false, {"Screens.Down 4", kGui4, "Began 4", "Screens.Up 4", "Ended 4"}},
        {"exactly 0.19 s",
         0.0f,
         0.19f,
         false,
         {"Screens.Down 4", kGui4, "Began 4", "Screens.Up 4", "Tapped 4", "Ended 4"}},
        {"taken by the GUI", 2.0f, 2.1f, true, {"Screens.Down 4", "Screens.Up 4", "Tapped 4", "Ended 4"}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        // This is the screen double's answer to "Screens.Down", which decides whether the press
        // goes any further.
        screens->m_TakesPresses = c.guiTakes;
        // The second argument is the phase: 0 begins a touch and 3 ends it; 1, used in later
        // tests, is a finger still held. Each case lifts finger 4 again, so the next one starts
        // with no finger down.
        FrameAt(c.press, {MakeTouch(4, 0, 10.0f, 20.0f)});
        FrameAt(c.release, {MakeTouch(4, 3, 10.0f, 20.0f)});
        EXPECT_EQ(Calls(), c.expected) << c.name;
    }
}

TEST_F(TouchInputTest, FingersRunInIndexOrderAndTheMouseIsPointer100OnlyWithoutTouches)
{
    BuildInputBattle();
    ListenToTouches();
    screens->m_TakesPresses = false;
    // The mouse is pressed in the same frame as the two touches, yet no pointer 100 may appear
    // among the calls.
    World().mouseDown = World().mouseHeld = true;
    // Finger 7 comes first in the list and is handled first, so the order follows the position in
    // the list and not the finger id.
    FrameAt(1.0f, {MakeTouch(7, 0, 1.0f, 1.0f), MakeTouch(2, 1, 5.0f, 5.0f)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 7", "Gui.IsPointerOverGUIFor 7", "Began 7",
                                                 "Screens.Move 2", "Held 2"}));
    // The finger handled last leaves its position behind, here finger 2 at (5, 5).
    EXPECT_EQ(Statics<tovanix::TouchController>().lastPointerPosition, Vector3(5.0f, 5.0f, 0.0f));

    Calls().clear();
    World().mouse = Vector3(30.0f, 40.0f, 0.0f);
    FrameAt(1.1f, {});
    // The button stays held while its down flag is cleared, which makes the next frame a hold
    // instead of a second press.
    World().mouseDown = false;
    FrameAt(1.2f, {});
    World().mouseHeld = false;
    World().mouseUp = true;
    // The release comes at 1.3, which is 0.2 s after the press at 1.1 and so past the 0.19 s
    // limit: pointer 100 ends without a tap.
    FrameAt(1.3f, {});
    // The hold 0.1 s after the press is marked "early", while the hold of finger 2 above, which
    // had no press, was not.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 100", "Gui.IsPointerOverGUIFor 100", "Began 100",
                                                 "Screens.Move 100 early", "Held 100", "Screens.Up 100", "Ended 100"}));
    // A lifted finger's position is the mouse's.
    EXPECT_EQ(tovanix::TouchController::GetPointerPosition(7), Vector3(30.0f, 40.0f, 0.0f));
}

TEST_F(TouchInputTest, WhileDisabledNothingBeginsAndALaterReleaseIsTimedFromTheMapEntry)
{
    BuildInputBattle();
    ListenToTouches();
    // Finger 5 had an earlier press (entry -1 now); finger 6 was never seen (time 0).
    FrameAt(0.0f, {MakeTouch(5, 0, 0.0f, 0.0f)});
    // This release makes the earlier press of finger 5 complete and leaves the entry that the
    // later release is timed from.
    FrameAt(0.05f, {MakeTouch(5, 3, 0.0f, 0.0f)});
    Calls().clear();
    tovanix::TouchController::SetInputEnabled(false);
    // Changed while input is disabled: the turn is still reported in the next frame, although both
    // presses are ignored.
    World().orientation = 4;
    FrameAt(0.9f, {MakeTouch(5, 0, 0.0f, 0.0f), MakeTouch(6, 0, 0.0f, 0.0f)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Turned 4"}));
    EXPECT_FALSE(tovanix::TouchController::IsFingerBegan(5));

    Calls().clear();
    tovanix::TouchController::SetInputEnabled(true);
    // Finger 5 is timed from -1 and finger 6 from 0, giving 2 s and 1 s, so neither release is a
    // tap. Had the ignored presses at 0.9 been noted, both would be 0.1 s old and raise "Tapped".
    FrameAt(1.0f, {MakeTouch(5, 3, 0.0f, 0.0f), MakeTouch(6, 3, 0.0f, 0.0f)});
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Up 5", "Ended 5", "Screens.Up 6", "Ended 6"}));
    // The orientation was reported once.
    Calls().clear();
    // The orientation is still 4; only a change is reported, so an idle frame adds nothing.
    FrameAt(1.1f, {});
    EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// The back key (Escape) raises the back request in the frame it goes down,
// before the pointers, and only while input is enabled; in a running level
// tap selection hands it to the GUI's back step.
TEST_F(TouchInputTest, TheBackKeyRaisesTheBackRequestWhileInputIsEnabled)
{
    BuildInputBattle();
    ListenToTouches();
    Ref<tovanix::TouchBackHandler> back = tovanix::TouchBackHandler::FromLambda([] { Calls().push_back("Back"); });
    tovanix::TouchController::add_BackRequested(back);
    screens->m_TakesPresses = false;
    // State 2 is the running level, in which tap selection passes the back request on to the GUI.
    level->SetState(2);
    struct Case
    {
        const char* name;
        int32_t key;
        bool inputEnabled;
        std::vector<std::string> expected;
    };
    // "Gui.HandleBack" comes before "Back" because tap selection listened first, and both come
    // before the press of the same frame. With input disabled not even the screens hear of the
    // press.
    const Case cases[] = {
        {"Escape",
         tovanix::TouchController::kBackKeyCode,
         true,
         {"Gui.HandleBack", "Back", "Screens.Down 4", "TowerSelect.Hide", "Began 4"}},
        {"another key", 13, true, {"Screens.Down 4", "TowerSelect.Hide", "Began 4"}},
        {"input disabled", tovanix::TouchController::kBackKeyCode, false, {}},
    };
    float time = 1.0f;
    for (const Case& c : cases)
    {
        tovanix::TouchController::SetInputEnabled(c.inputEnabled);
        World().keyDown = c.key;
        Calls().clear();
        // The touch begins in the same frame as the key, so the list shows which of the two is
        // handled first.
        FrameAt(time, {MakeTouch(4, 0, 10.0f, 20.0f)});
        // The GUI test of the press is the double's and not at issue here.
        std::erase_if(Calls(), [](const std::string& call) { return call.rfind("Gui.IsPointerOverGUIFor", 0) == 0; });
        EXPECT_EQ(Calls(), c.expected) << c.name;
        // The key is lifted before the release frame, so that frame does not raise another back
        // request. The release is 0.5 s after the press and therefore no tap.
        World().keyDown = 0;
        FrameAt(time + 0.5f, {MakeTouch(4, 3, 10.0f, 20.0f)});
        time += 1.0f;
    }
    // The last case leaves input disabled, and the switch is static, so it has to be turned on
    // again for the tests that follow.
    tovanix::TouchController::SetInputEnabled(true);
    // This handler is local to the test and unknown to TearDown, which removes just the five
    // members.
    tovanix::TouchController::remove_BackRequested(back);
}

// ---- tap selection ----

class TapSelectionTest : public InputFixture
{
protected:
    // A row along x: the far tower at -3, a coin inside the tower at 0 and the far coin at 3. The
    // size passed to AddBox is a half extent, so the coin at the centre spans -0.5 to 0.5 and lies
    // wholly within the tower. Pickups are on layer 13 and towers on layer 14. The calls made
    // while building are cleared at the end.
    void BuildField()
    {
        BuildInputBattle();
        GameObject* coin = AddBox("Coin", 13, 0.0f, 0.0f, 0.5f, nullptr);
        AddTo<TapReceiverDouble>(coin);
        GameObject* towerObject = AddBox("Tower", 14, 0.0f, 0.0f, 1.0f, tovanix::texts::kTowerTag);
        tower = AddTo<TowerInputDouble>(towerObject);
        GameObject* farCoin = AddBox("Far Coin", 13, 3.0f, 0.0f, 0.5f, nullptr);
        AddTo<TapReceiverDouble>(farCoin);
        GameObject* farTower = AddBox("Far Tower", 14, -3.0f, 0.0f, 0.5f, tovanix::texts::kTowerTag);
        otherTower = AddTo<TowerInputDouble>(farTower);
        level->SetState(2);
        World().time = 10.0f;
        Calls().clear();
    }
    // Takes a point on the ground and converts it to the screen, so a press runs the whole way
    // from touch to ray as it does in play.
    void PressAt(float x, float z)
    {
        const Vector3 point = ScreenOf(x, z);
        World().touches = {MakeTouch(0, 0, point.x, point.y)};
        TouchFrame();
    }
    // A hold without a press before it is allowed; the sweep tests rely on that.
    void HoldAt(float x, float z)
    {
        const Vector3 point = ScreenOf(x, z);
        World().touches = {MakeTouch(0, 1, point.x, point.y)};
        TouchFrame();
    }
    // Sets the selection and the menu's shown tower directly, without a press. Both have to name
    // the same tower, as they would with its menu open.
    void OpenMenuOn(Ref<TowerInputDouble> target)
    {
        tap->selected = target->get_gameObject();
        towerMenu->m_Shown = target;
    }
    void TearDown() override
    {
        tower = otherTower = nullptr;
        // MakeTouchEffect wakes a manager that may still be the static instance, so it is cleared
        // for tests that build no effects.
        Statics<tovanix::FxManager>().Instance = nullptr;
        InputFixture::TearDown();
    }
    // An effect pool whose touch effect (34) is a plain object; answers the
    // effect's one instance.
    Ref<VeltoEngine::GameObject> MakeTouchEffect()
    {
        GameObject* prefab = NewScriptTestObject("Touch Spark");
        m_Objects.push_back(prefab);
        GameObject* managerObject = NewScriptTestObject("Effects");
        m_Objects.push_back(managerObject);
        Ref<VeltoEngine::GameObject> script = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(managerObject));
        // The object is switched off before the manager is added, so its Awake waits until the
        // effect list is filled. Otherwise it would wake with no entry to clone.
        script->SetActive(false);
        Ref<tovanix::FxManager> effects = AddTo<tovanix::FxManager>(managerObject);
        Ref<tovanix::FxEntry> entry = New<tovanix::FxEntry>();
        entry->effectId = tovanix::TapSelection::kTouchEffect;
        entry->prefab = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(prefab));
        effects->effects = Array<tovanix::FxEntry>::New(1);
        (*effects->effects)[0] = entry;
        script->SetActive(true); // Awake clones the effect
        // The instance exists only once Awake has run, so it can join the clean-up list no earlier
        // than this.
        m_Objects.push_back(NativeOf(entry->instance));
        return entry->instance;
    }
    // A monster of health 10 and radius 1 registered at (x, 0, 0).
    Ref<tovanix::Monster> MonsterAt(const char* name, float x)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        Ref<tovanix::Monster> monster = AddTo<tovanix::Monster>(object);
        monster->ScaleMaxHealth(1.0f);
        monster->SetPosition(Vector3(x, 0.0f, 0.0f));
        // Monsters are searched in the order they are added here, which the debug tap test depends
        // on.
        monsters->Add(monster);
        return monster;
    }
    static inline Ref<TowerInputDouble> tower, otherTower;
};

// A hit's transform is its body's when the collider moves with one: the GUI's
// screen stack reads it through the collider's body, which is none for the
// field's static colliders and the collider's own rigid body otherwise.
TEST_F(TapSelectionTest, AHitsBodyIsTheCollidersRigidBodyOrNone)
{
    BuildField();
    // The coin lies on this ray as well; the mask for layer 14 leaves just the tower to be hit.
    const Vector3 point = ScreenOf(0.0f, 0.0f);
    VeltoEngine::RaycastHit hit;
    ASSERT_TRUE(
        VeltoEngine::Physics::Raycast(mainCamera->ScreenPointToRay(point), hit, VeltoEngine::Mathf::Infinity, 1 << 14));
    EXPECT_EQ(hit.GetRigidbody().GetObject(), nullptr);
    EXPECT_EQ(tovanix::Utf8(hit.GetTransform()->get_name()), "Tower");

    // Layer 12 at x = 6 is clear of the rest of the field, so the second ray can meet nothing but
    // this box.
    GameObject* moving = AddBox("Moving", 12, 6.0f, 0.0f, 0.5f, nullptr);
    auto* body = NewTestObject<::Rigidbody>();
    moving->AddComponentInternal(body);
    // A kinematic body is not moved by gravity, so the box stays where the ray expects it.
    body->SetIsKinematic(true);
    ASSERT_TRUE(VeltoEngine::Physics::Raycast(mainCamera->ScreenPointToRay(ScreenOf(6.0f, 0.0f)), hit,
                                              VeltoEngine::Mathf::Infinity, 1 << 12));
    EXPECT_EQ(hit.GetRigidbody().GetObject(), ScriptWrapperOf(body));
}

TEST_F(TapSelectionTest, APressOnACoinBeforeATowerTapsTheCoinClosesTheMenuAndSelectsNothing)
{
    BuildField();
    OpenMenuOn(otherTower);
    PressAt(0.0f, 0.0f);
    // The coin ends the press: there is no GUI test and no "Tower.Select", although the tower lies
    // under the same point. The open menu belongs to the far tower and is closed all the same.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 0", "Tap Coin", "TowerMenu.CloseAndHideRange"}));
    EXPECT_EQ(tap->selected.GetObject(), nullptr);
}

// The rays are cast into the physics scene: every pickup collider on the ray
// answers, a collider on another layer is not hit, and the query natives keep
// to their edge rules (tiny direction, stale collider on a miss).
TEST_F(TapSelectionTest, PressesCastIntoThePhysicsSceneOnTheMaskedLayersAndFindEveryHit)
{
    BuildField();
    // Half the size of the other coin and inside it, so one ray passes through two pickups.
    GameObject* inner = AddBox("Inner Coin", 13, 0.0f, 0.0f, 0.25f, nullptr);
    AddTo<TapReceiverDouble>(inner);
    // Wider than everything at the centre, on the default layer.
    GameObject* decoy = AddBox("Decoy", 0, 0.0f, 0.0f, 2.0f, tovanix::texts::kPickupTag);
    // The decoy has the pickup tag and a receiver, so its layer is all that can keep it from
    // answering the press.
    AddTo<TapReceiverDouble>(decoy);

    PressAt(0.0f, 0.0f);
    std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.front(), "Screens.Down 0");
    // The order of the hits on a ray is not something to rely on, so the taps are sorted. The
    // first entry stays in place because the screens must hear of the press before any coin does.
    std::sort(calls.begin() + 1, calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"Screens.Down 0", "Tap Coin", "Tap Inner Coin"}));

    const VeltoEngine::Ray down(Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f));
    struct MaskCase
    {
        const char* name;
        int32_t mask;
        const char* closest;
        float distance;
        int32_t all;
    };
    // The ray starts at y = 10 and meets top faces, so a distance is 10 minus the half extent: 9.5
    // for the coin, 9 for the tower and 8 for the decoy. The counts follow the layers: two coins,
    // one tower, three together and four with the decoy. The mask 0 hits nothing.
    const MaskCase cases[] = {
        {"pickups", 1 << 13, "Coin", 9.5f, 2},
        {"towers", 1 << 14, "Tower", 9.0f, 1},
        {"pickups and towers", (1 << 13) | (1 << 14), "Tower", 9.0f, 3},
        {"the default layers", VeltoEngine::Physics::DefaultRaycastLayers, "Decoy", 8.0f, 4},
        {"no layer", 0, nullptr, 0.0f, 0},
    };
    for (const MaskCase& c : cases)
    {
        VeltoEngine::RaycastHit hit;
        const bool found = VeltoEngine::Physics::Raycast(down, hit, VeltoEngine::Mathf::Infinity, c.mask);
        EXPECT_EQ(found, c.closest != nullptr) << c.name;
        // The overload without a hit result has to give the same answer as the one that fills it.
        EXPECT_EQ(VeltoEngine::Physics::Raycast(down, VeltoEngine::Mathf::Infinity, c.mask), found) << c.name;
        // A miss leaves no collider to read, so the hit is examined just after a success.
        if (found)
        {
            EXPECT_EQ(hit.m_Collider->get_gameObject()->get_name()->ToUtf8(), c.closest) << c.name;
            EXPECT_NEAR(hit.m_Distance, c.distance, 1e-3f) << c.name;
            EXPECT_NEAR(hit.m_Point.y, 10.0f - c.distance, 1e-3f) << c.name;
            EXPECT_NEAR(hit.m_Normal.y, 1.0f, 1e-3f) << c.name;
        }
        EXPECT_EQ(VeltoEngine::Physics::RaycastAll(down, VeltoEngine::Mathf::Infinity, c.mask)->get_Length(), c.all)
            << c.name;
    }
    // The distance limits the query; a longer direction is made unit length.
    VeltoEngine::RaycastHit shortHit;
    // The tower's top is 9 away, so a limit of 8.5 falls short of it.
    EXPECT_FALSE(VeltoEngine::Physics::Raycast(down, shortHit, 8.5f, 1 << 14));
    // The direction has length 5. The distance is still 9 and not 1.8, so both the limit and the
    // result are in world units and not in multiples of the direction.
    EXPECT_TRUE(
        VeltoEngine::Physics::Raycast(Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, -5.0f, 0.0f), shortHit, 9.5f, 1 << 14));
    EXPECT_NEAR(shortHit.m_Distance, 9.0f, 1e-3f);
    // A miss leaves no stale collider; a tiny direction queries nothing.
    EXPECT_FALSE(VeltoEngine::Physics::Raycast(Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), shortHit));
    // The hit still held the tower from the query before, so a null collider proves that the miss
    // cleared it.
    EXPECT_EQ(shortHit.m_Collider.GetObject(), nullptr);
    const Vector3 tiny(0.0f, -1e-6f, 0.0f);
    VeltoEngine::RaycastHit tinyHit;
    EXPECT_FALSE(VeltoEngine::Physics::Raycast(Vector3(0.0f, 10.0f, 0.0f), tiny, tinyHit));
    EXPECT_FALSE(VeltoEngine::Physics::Raycast(Vector3(0.0f, 10.0f, 0.0f), tiny));
    // The answer is an empty array, not null, so a caller may read its length without a check.
    EXPECT_EQ(VeltoEngine::Physics::RaycastAll(Vector3(0.0f, 10.0f, 0.0f), tiny)->get_Length(), 0);
}

TEST_F(TapSelectionTest, TowerPressesSelectUnlessTheGuiTakesThemAndEmptyGroundDeselects)
{
    BuildField();
    // The GUI takes the pointer: nothing is selected.
    guiDouble->m_OverGui = true;
    PressAt(-3.0f, 0.0f);
    // The screens did not take this press; it is the later GUI test that stops it, before any
    // tower is looked for.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 0", "Gui.IsPointerOverGUIFor 0"}));
    EXPECT_EQ(tap->selected.GetObject(), nullptr);

    // A free press selects the tower.
    guiDouble->m_OverGui = false;
    Calls().clear();
    PressAt(-3.0f, 0.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 0", "Gui.IsPointerOverGUIFor 0", "TowerSelect.Hide",
                                                 "Tower.Select Far Tower"}));
    EXPECT_EQ(tap->selected.GetObject(), otherTower->get_gameObject().GetObject());

    // Its menu is open: a press on it selects it again and keeps it.
    OpenMenuOn(otherTower);
    Calls().clear();
    PressAt(-3.0f, 0.0f);
    // The menu is not closed here, unlike after a press on a coin or on empty ground, because the
    // pressed tower is the one it shows.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 0", "Gui.IsPointerOverGUIFor 0", "TowerSelect.Hide",
                                                 "Tower.Select Far Tower"}));
    EXPECT_EQ(tap->selected.GetObject(), otherTower->get_gameObject().GetObject());

    // Empty ground: the selection is cleared and the answer is false.
    Calls().clear();
    // Called directly, so no screen or GUI entries precede the result. The far tower ends at x =
    // -3.5, so nothing stands at -6.
    EXPECT_FALSE(tap->SelectTowerAlongRay(VeltoEngine::Ray(Vector3(-6.0f, 10.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f))));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TowerMenu.CloseAndHideRange", "TowerSelect.Hide"}));
    EXPECT_EQ(tap->selected.GetObject(), nullptr);
}

// A selected tower that is sold goes without a deselection, and a tower's
// place shares the tower layer without being a tower: presses after the sale,
// on empty ground and on the place, select nothing and do not fail, and the
// next tower pressed is selected.
TEST_F(TapSelectionTest, PressesAfterTheSelectedTowerWentAndOnATowerlessObjectSelectNothing)
{
    BuildField();
    // On the tower layer but with no tag and no tower component: the ray does hit it, and the
    // method has to turn it down afterwards.
    AddBox("Place", 14, 6.0f, 0.0f, 0.5f, nullptr);
    PressAt(-3.0f, 0.0f);
    ASSERT_EQ(tap->selected.GetObject(), otherTower->get_gameObject().GetObject());
    // Destroyed here, so the teardown must not reach it again.
    GameObject* gone = NativeOf(otherTower->get_gameObject());
    // The entry is replaced with null and not erased, so the other objects keep their places in
    // the list.
    std::replace(m_Objects.begin(), m_Objects.end(), gone, static_cast<GameObject*>(nullptr));
    DestroyScriptTestObject(gone);
    // A frame passes after the sale, so the presses below meet a selection whose tower is already
    // gone.
    RunScriptTestFrame();

    struct Case
    {
        const char* name;
        float x;
    };
    const Case cases[] = {{"empty ground", -6.0f}, {"the place", 6.0f}};
    for (const Case& c : cases)
    {
        Calls().clear();
        EXPECT_FALSE(tap->SelectTowerAlongRay(VeltoEngine::Ray(Vector3(c.x, 10.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f))))
            << c.name;
        // No menu was opened in this test, so there is none to close and just the tower selection
        // is hidden.
        EXPECT_EQ(Calls(), (std::vector<std::string>{"TowerSelect.Hide"})) << c.name;
        EXPECT_EQ(tap->selected.GetObject(), nullptr) << c.name;
    }
    // The coin is on this ray too, yet the tower is selected: pickups go first in the handling of
    // a press, not in this method. It also shows that the lost selection does not block a new one.
    EXPECT_TRUE(tap->SelectTowerAlongRay(VeltoEngine::Ray(Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f))));
    EXPECT_EQ(tap->selected.GetObject(), tower->get_gameObject().GetObject());
}

TEST_F(TapSelectionTest, PausedPressesOnlyReachTheGuiTestAndBusyPressesAndHoldsDoNothing)
{
    BuildField();
    // State 3 is the paused level: the press gets as far as the GUI test, but the coin under it
    // does not answer.
    level->SetState(3);
    PressAt(0.0f, 0.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 0", "Gui.IsPointerOverGUIFor 0"}));

    level->SetState(2);
    tap->SetBusy(true);
    Calls().clear();
    // The counter is compared with its value before the press, so the rays cast earlier in the
    // test do not matter.
    const int32_t rays = World().raycasts;
    PressAt(0.0f, 0.0f);
    HoldAt(3.0f, 0.0f);
    EXPECT_EQ(World().raycasts, rays);
    // The screens still get the press and the hold; tap selection, while busy, asks neither the
    // GUI nor the physics scene.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Down 0", "Screens.Move 0 early"}));
}

TEST_F(TapSelectionTest, AHeldFingerSweepsEachCoinItPassesUnlessATowerMenuIsOpen)
{
    BuildField();
    level->SetState(4);
    HoldAt(0.0f, 0.0f);
    // At 1.5 the finger is between the coins, which end at 0.5 and begin at 2.5, so this frame
    // taps nothing.
    HoldAt(1.5f, 0.0f);
    HoldAt(3.0f, 0.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Move 0", "Tap Coin", "Screens.Move 0", "Screens.Move 0",
                                                 "Tap Far Coin"}));
    // While paused the coins do not answer.
    level->SetState(3);
    Calls().clear();
    HoldAt(3.0f, 0.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Move 0"}));
    // Running with a tower menu open: no sweep at all.
    level->SetState(2);
    OpenMenuOn(otherTower);
    Calls().clear();
    // Comparing the ray count shows that the open menu stops the sweep before a ray is cast, not
    // merely before a coin answers.
    const int32_t rays = World().raycasts;
    HoldAt(3.0f, 0.0f);
    EXPECT_EQ(World().raycasts, rays);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Screens.Move 0"}));
}

TEST_F(TapSelectionTest, AHeldFingerLeavesTheTouchEffectOneAboveTheGroundUnderItInEveryState)
{
    BuildField();
    // Made after the field, whose battle has to exist first; each state then moves this one
    // instance.
    Ref<VeltoEngine::GameObject> effect = MakeTouchEffect();
    struct Case
    {
        int32_t state;
        float x, z;
    };
    const Case cases[] = {{2, 1.5f, 0.0f}, {3, -2.0f, 1.0f}, {4, 3.0f, -1.0f}};
    for (const Case& c : cases)
    {
        level->SetState(c.state);
        HoldAt(c.x, c.z);
        const Vector3 at = effect->get_transform()->get_position();
        // x and z went from the world to the screen and back, so they are compared with a
        // tolerance. The height does not come from the finger and must be exactly 1.
        EXPECT_NEAR(at.x, c.x, 1e-4f) << c.state;
        EXPECT_EQ(at.y, 1.0f) << c.state;
        EXPECT_NEAR(at.z, c.z, 1e-4f) << c.state;
    }
}

TEST_F(TapSelectionTest, ADebugTapHitsTheFirstMonsterWhoseRadiusPlusATenthReachesItOnlyWhenSwitchedOn)
{
    BuildField();
    // The reach is the radius 1 plus 0.1. "Outside" at 1.15 is first in the list but out of reach;
    // "Edge" at 1.05 is within 1.1 and takes the hit. "Centre" is nearer but later in the list, so
    // the first match wins and not the closest.
    Ref<tovanix::Monster> outside = MonsterAt("Outside", 1.15f);
    Ref<tovanix::Monster> edge = MonsterAt("Edge", 1.05f);
    Ref<tovanix::Monster> centre = MonsterAt("Centre", 0.0f);
    // The answer is true even with the switch off, so it does not tell whether a monster was hurt.
    EXPECT_TRUE(tap->DebugDamageAt(ScreenOf(0.0f, 0.0f)));
    EXPECT_EQ(edge->GetHealth(), 10.0f); // switched off: nothing

    tap->debugDamageTaps = true;
    ScopedLogCapture log;
    EXPECT_TRUE(tap->DebugDamageAt(ScreenOf(0.0f, 0.0f)));
    EXPECT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(outside->GetHealth(), 10.0f);
    // The 100 damage far exceeds the health of 10, which stops at 0 and does not go negative.
    EXPECT_EQ(edge->GetHealth(), 0.0f); // 100 damage
    EXPECT_EQ(centre->GetHealth(), 10.0f);
}

// ---- drag ----

class DragTest : public InputFixture
{
protected:
    Ref<VeltoEngine::GameObject> MakeDragged(const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        return AddTo<DraggedDouble>(object)->get_gameObject();
    }
    void BuildDragBattle()
    {
        BuildInputBattle();
        // Without the screen stack the call list holds just what the dragged doubles report, so a
        // test can expect it to be empty.
        touch->screenStack = nullptr;
    }
    void Hold(int32_t finger, float x, float y)
    {
        World().touches = {MakeTouch(finger, 1, x, y)};
        TouchFrame();
    }
};

TEST_F(DragTest, TheGlideEndsOnTheThirteenthMoveAtSpeedOneAndTheTwentyFourthAtSpeedTwo)
{
    BuildDragBattle();
    for (const int32_t speed : {1, 2})
    {
        Statics<tovanix::GameClock>().speed = speed;
        Ref<VeltoEngine::GameObject> tower = MakeDragged(speed == 1 ? "Tower 1" : "Tower 2");
        drag->lift = 40.0f;
        World().mouse = Vector3(500.0f, 300.0f, 0.0f);
        drag->Grab(tower, 0, 500.0f, 300.0f);
        // The number of moves is checked from both sides: one move before the last the timer must
        // still be above zero, and on the last it must be exactly zero.
        const int32_t last = speed == 1 ? 13 : 24;
        for (int32_t move = 1; move <= last; ++move)
        {
            Hold(0, 600.0f, 200.0f);
            // The share of the catch-up time that is left, from the grab down to 0 when the object
            // has reached the finger.
            const float k = drag->catchUpTimer / drag->catchUpTime;
            if (move == last - 1)
            {
                EXPECT_GT(k, 0.0f) << "speed " << speed;
            }
            if (speed == 1 && move == 12)
            {
                // After twelve moves at speed one a sliver of about 5.6e-8 of the time remains. It
                // is still above zero, so it costs a thirteenth move.
                EXPECT_NEAR(k, 5.6e-8f, 0.1e-8f);
            }
        }
        EXPECT_EQ(drag->catchUpTimer, 0.0f) << "speed " << speed;
        // Now the lift above the finger, at the depth height of its z.
        const Vector3 at = tower->get_transform()->get_position();
        // World units per pixel: the camera size is half the visible height, so twice that is
        // spread over the screen's height in pixels.
        const float unit = 2.0f * World().cameraSize / static_cast<float>(World().height);
        // The finger at 600 is 32 pixels right of the centre at 568. Its y of 200 plus the lift of
        // 40 gives 240, which is 80 pixels below the centre at 320.
        EXPECT_FLOAT_EQ(at.x, (600.0f - 568.0f) * unit);
        EXPECT_FLOAT_EQ(at.z, (240.0f - 320.0f) * unit);
        EXPECT_FLOAT_EQ(at.y, helper->DepthHeightAt(at.z));
        // Ends the drag before the next speed grabs its own tower; a grab during a drag would drop
        // this one first.
        drag->OnTouchEnded(0);
    }
}

TEST_F(DragTest, OnlyTheHoldingFingerMovesOrReleasesAndANewGrabDropsTheOldObject)
{
    BuildDragBattle();
    Ref<VeltoEngine::GameObject> first = MakeDragged("First");
    Ref<VeltoEngine::GameObject> second = MakeDragged("Second");
    drag->Grab(first, 1, 100.0f, 100.0f);
    EXPECT_TRUE(level->IsDragging());
    // Noted after the grab, which may itself move the object; later checks ask only that other
    // fingers leave it here.
    const Vector3 grabbed = first->get_transform()->get_position();
    Hold(2, 700.0f, 500.0f);
    EXPECT_EQ(first->get_transform()->get_position(), grabbed);
    World().touches = {MakeTouch(2, 3, 700.0f, 500.0f)};
    TouchFrame();
    // Finger 2 has moved and been lifted, but the object belongs to finger 1, so it is neither
    // released nor dropped.
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    // The new grab comes from another finger while finger 1 still holds the first object, which is
    // told it was dropped and not released.
    drag->Grab(second, 3, 200.0f, 200.0f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Dropped First"}));
    // Finger 1 lost its hold with the new grab, so its move no longer reaches the first object.
    Hold(1, 700.0f, 500.0f);
    EXPECT_EQ(first->get_transform()->get_position(), grabbed);
    Calls().clear();
    World().touches = {MakeTouch(3, 3, 200.0f, 200.0f)};
    TouchFrame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Released Second true"}));
    EXPECT_FALSE(level->IsDragging());
    // -1 stands for no holding finger, the state in which the next grab has nothing to drop.
    EXPECT_EQ(drag->fingerId, -1);
}

TEST_F(DragTest, AnObjectGrabbedByTheReleasedObjectsReceiverStaysHeld)
{
    BuildDragBattle();
    Ref<VeltoEngine::GameObject> placed = MakeDragged("Placed");
    Ref<VeltoEngine::GameObject> next = MakeDragged("Next");
    // Makes the receiver grab this object from inside its own release, with finger 9 as checked at
    // the end.
    placed->GetComponent<DraggedDouble>()->m_Next = next;
    drag->Grab(placed, 1, 100.0f, 100.0f);
    drag->OnTouchEnded(1);
    // The new grab drops the object still held while its release runs.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Released Placed true", "Dropped Placed"}));
    // The grab made during the release has to survive the rest of OnTouchEnded. If the hold were
    // cleared after the receiver had run, the object would be null here and the finger -1.
    EXPECT_EQ(drag->heldObject.GetObject(), next.GetObject());
    EXPECT_EQ(drag->fingerId, 9);
}
} // namespace
} // namespace GameTests
