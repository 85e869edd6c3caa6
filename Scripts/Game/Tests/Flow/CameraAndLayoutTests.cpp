// The battlefield camera and its intro, aspect layouts, orientation, bars,
// the shared helpers and the game's text table.

#include <cstring>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/InputFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

// Drives cameraInput a frame at a time by writing the fake device state in World() and then
// calling into it. A test calls BuildInputBattle before Running, because Running already uses
// level.
class CameraTest : public InputFixture
{
protected:
    // Play runs: the loading screen is gone.
    void Running()
    {
        tovanix::GUILoadingScreen::get_Instance()->set_enabled(false);
        level->SetState(2);
        // Gives the tests a known clock to start from. The log is then emptied so that exact
        // comparisons with Calls() don't pick up what building the battle logged.
        World().time = 10.0f;
        Calls().clear();
    }
    // One camera frame with the primary button pressed, held or released.
    void MouseFrame(Vector3 position, bool down, bool held, bool up)
    {
        World().mouse = position;
        World().mouseDown = down;
        World().mouseHeld = held;
        World().mouseUp = up;
        // The clock moves before the input is read, so two MouseFrame calls in a row are one
        // frameDelta apart. Double tap timing in the tests depends on this.
        World().time += Natives().frameDelta;
        cameraInput->UpdateInput();
    }
    // World length of one screen pixel. The camera size is half the height of the view, so size 5
    // on a screen 640 pixels high gives 2 x 5 / 640 = 0.015625. It uses the size at the moment of
    // the call.
    float Unit() { return 2.0f * World().cameraSize / static_cast<float>(World().height); }
};

TEST_F(CameraTest, DoubleTapsZoomInThenOutAroundTheTappedPointAndSlowTapsDoNot)
{
    BuildInputBattle();
    Running();
    ASSERT_EQ(cameraInput->maximumSize, 5.0f);
    struct Step
    {
        float time;
        float x, z;
        bool doubleTap;
        float size;
    };
    // The press at 10.2 comes 0.2 s after the first and makes a pair. The one at 10.25 is closer
    // still but doesn't count, because a double tap uses up both of its presses. The pair at 11.1
    // zooms back out, and the 0.35 s between the last two is too long.
    const Step steps[] = {
        {10.0f, 1.0f, 2.0f, false, 5.0f},  {10.2f, 1.0f, 2.0f, true, 2.5f},  {10.25f, 1.0f, 2.0f, false, 2.5f},
        {11.0f, -2.0f, 1.0f, false, 2.5f}, {11.1f, -2.0f, 1.0f, true, 5.0f}, {12.0f, 0.0f, 0.0f, false, 5.0f},
        {12.35f, 0.0f, 0.0f, false, 5.0f},
    };
    for (const Step& step : steps)
    {
        World().time = step.time;
        World().mouse = ScreenOf(step.x, step.z);
        EXPECT_EQ(cameraInput->CheckDoubleTap(), step.doubleTap) << step.time;
        EXPECT_EQ(cameraInput->targetSize, step.size) << step.time;
        if (step.doubleTap)
        {
            EXPECT_NEAR(cameraInput->targetPosition.x, step.x, 1e-4f);
            EXPECT_NEAR(cameraInput->targetPosition.z, step.z, 1e-4f);
        }
    }
}

TEST_F(CameraTest, TheWheelAndAPinchZoomWithinTheSizesAndAPinchNeverPans)
{
    BuildInputBattle();
    Running();
    // An area this wide keeps its edges out of play. With a narrow one, the clamp to the area
    // could hold the target at 0 and hide a pan that the pinch must not cause.
    cameraInput->areaUpperCorner = Vector3(-100.0f, 0.0f, 100.0f);
    cameraInput->areaLowerCorner = Vector3(100.0f, 0.0f, -100.0f);
    // A notch forward zooms in by one; turns past either end stop there.
    const struct
    {
        // The sizes run on from row to row: 5 - 1 = 4, 4 - 1 = 3, then 3 - 5 = -2 is held at 2.5,
        // and 2.5 + 10 = 12.5 is held at 5. Reordering the rows changes the expected sizes.
        float turn, size;
    } wheel[] = {{1.0f, 4.0f}, {1.0f, 3.0f}, {5.0f, 2.5f}, {-10.0f, 5.0f}};
    for (const auto& w : wheel)
    {
        World().scroll = VeltoEngine::Vector2(0.0f, w.turn);
        MouseFrame(Vector3(500.0f, 300.0f, 0.0f), false, false, false);
        EXPECT_EQ(cameraInput->targetSize, w.size) << w.turn;
    }
    // The fake wheel keeps its turn until it is overwritten, so it would go on zooming during the
    // pinch frames.
    World().scroll = VeltoEngine::Vector2(0.0f, 0.0f);
    // Two fingers 260 pixels apart move 20 each further apart: the view
    // zooms in by the world length of the 40 pixels their gap grew; resting
    // fingers change nothing, and their average moving never pans.
    cameraInput->currentSize = 5.0f;
    // Taken before the pinch so that both checks below use the same scale, that of the view when
    // the fingers moved.
    const float unit = Unit();
    // The positions are those after the move: the fingers came from 500 and 760, a gap of 260, and
    // are now at 480 and 780, a gap of 300. The difference is the 40 pixels in the expected size.
    VeltoEngine::Touch a = MakeTouch(1, 1, 480.0f, 300.0f);
    VeltoEngine::Touch b = MakeTouch(2, 1, 780.0f, 300.0f);
    a.m_PositionDelta = VeltoEngine::Vector2(-20.0f, 0.0f);
    b.m_PositionDelta = VeltoEngine::Vector2(20.0f, 0.0f);
    World().touches = {a, b};
    MouseFrame(Vector3(630.0f, 300.0f, 0.0f), true, true, false);
    EXPECT_NEAR(cameraInput->targetSize, 5.0f - 40.0f * unit, 1e-4f);
    a.m_PositionDelta = b.m_PositionDelta = VeltoEngine::Vector2(0.0f, 0.0f);
    World().touches = {a, b};
    // The pointer goes from 630, the middle of the two fingers, to 700 while held. With one finger
    // that would be a drag of 70 pixels, so a target still at x 0 shows that two touches suppress
    // panning.
    MouseFrame(Vector3(700.0f, 300.0f, 0.0f), false, true, false);
    EXPECT_NEAR(cameraInput->targetSize, 5.0f - 40.0f * unit, 1e-4f);
    EXPECT_FALSE(cameraInput->panning);
    EXPECT_NEAR(cameraInput->targetPosition.x, 0.0f, 1e-5f);
    World().touches.clear();
}

// Takes the double tap through UpdateInput instead of calling CheckDoubleTap directly. The second
// press comes two frames after the first, and the size must still be 5 after the first press and
// its release.
TEST_F(CameraTest, ASecondPressOnOpenGroundSoonAfterTheFirstZoomsInOnIt)
{
    BuildInputBattle();
    Running();
    MouseFrame(ScreenOf(1.0f, 2.0f), true, true, false);
    MouseFrame(ScreenOf(1.0f, 2.0f), false, false, true);
    EXPECT_EQ(cameraInput->targetSize, 5.0f);
    MouseFrame(ScreenOf(1.0f, 2.0f), true, true, false);
    EXPECT_EQ(cameraInput->targetSize, 2.5f);
    EXPECT_NEAR(cameraInput->targetPosition.x, 1.0f, 1e-4f);
    EXPECT_NEAR(cameraInput->targetPosition.z, 2.0f, 1e-4f);
}

TEST_F(CameraTest, ADragPansTheTargetAgainstTheFingerAndTheCameraGlidesFifteenPercentPerFrame)
{
    BuildInputBattle();
    Running();
    cameraInput->areaUpperCorner = Vector3(-100.0f, 0.0f, 100.0f);
    cameraInput->areaLowerCorner = Vector3(100.0f, 0.0f, -100.0f);
    const Vector3 start(500.0f, 300.0f, 0.0f);
    MouseFrame(start, true, true, false);
    EXPECT_TRUE(cameraInput->panning);
    MouseFrame(Vector3(600.0f, 300.0f, 0.0f), false, true, false);
    // The target moves 0.8 of the finger's world distance, in the opposite direction. At size 5
    // and a height of 640 that is -0.8 x 100 x 0.015625 = -1.25.
    const float expected = -0.8f * 100.0f * Unit();
    EXPECT_NEAR(cameraInput->targetPosition.x, expected, 1e-5f);
    EXPECT_NEAR(cameraInput->targetPosition.z, 0.0f, 1e-5f);
    // Input moves just the target; the camera follows in UpdateSmoothing, which covers 15% of the
    // remaining distance per call. For a target of -1.25 the camera is at -0.1875 after one call
    // and at -0.346875 after two.
    cameraInput->UpdateSmoothing();
    EXPECT_NEAR(cameraTransform->get_position().x, expected * 0.15f, 1e-5f);
    cameraInput->UpdateSmoothing();
    EXPECT_NEAR(cameraTransform->get_position().x, expected * 0.15f + (expected - expected * 0.15f) * 0.15f, 1e-5f);
}

TEST_F(CameraTest, DraggingAgainstEachEdgeLeavesTheViewsEdgeOnTheAreasEdge)
{
    BuildInputBattle();
    Running();
    // The corners are computed when battle starts: the camera learns them then.
    tovanix::GameStatus::RaiseBattleStarted();
    const Vector3 topLeft = level->GetScreenTopLeft();
    const Vector3 bottomRight = level->GetScreenBottomRight();
    // The edge checks below need a real area, with x growing to the right and z growing towards
    // the top of the screen. Swapped or equal corners would make their expected values
    // meaningless, so the test stops here.
    ASSERT_LT(topLeft.x, bottomRight.x);
    ASSERT_GT(topLeft.z, bottomRight.z);
    // Zoomed in to half the size: the view is half the area each way.
    World().cameraSize = 2.5f;
    // The fake camera's size and both of the input's sizes are set to the same value, so the view
    // is at rest at this zoom and not on its way to another.
    cameraInput->currentSize = cameraInput->targetSize = 2.5f;
    // The camera size is half the height, so half the width is that times the screen's aspect: 2.5
    // x 1136 / 640 = 4.4375 on a 1136 x 640 screen.
    const float halfWidth = 2.5f * static_cast<float>(World().width) / static_cast<float>(World().height);
    struct Edge
    {
        const char* name;
        float dx, dy; // finger motion in pixels
        float x, z;   // where the camera's target ends
    };
    // A drag of 3000 pixels asks for far more than the area allows: at size 2.5 and a height of
    // 640 it is 0.8 x 3000 x 0.0078125 = 18.75 units. The target must stop half a view short of
    // the area's edge, so that the view's edge, not its centre, meets it.
    const Edge edges[] = {
        {"finger left, view right", -3000.0f, 0.0f, bottomRight.x - halfWidth, 0.0f},
        {"finger right, view left", 3000.0f, 0.0f, topLeft.x + halfWidth, 0.0f},
        {"finger down, view up", 0.0f, -3000.0f, 0.0f, topLeft.z - 2.5f},
        {"finger up, view down", 0.0f, 3000.0f, 0.0f, bottomRight.z + 2.5f},
    };
    for (const Edge& edge : edges)
    {
        cameraTransform->set_position(Vector3(0.0f, 10.0f, 0.0f));
        // The case before left the target at an edge. Camera and target both go back to the centre
        // so that the drags don't add up.
        cameraInput->targetPosition = Vector3(0.0f, 10.0f, 0.0f);
        MouseFrame(Vector3(568.0f, 320.0f, 0.0f), true, true, false);
        MouseFrame(Vector3(568.0f + edge.dx, 320.0f + edge.dy, 0.0f), false, true, false);
        EXPECT_NEAR(cameraInput->targetPosition.x, edge.x, 1e-4f) << edge.name;
        EXPECT_NEAR(cameraInput->targetPosition.z, edge.z, 1e-4f) << edge.name;
        // The camera itself did not move yet.
        EXPECT_EQ(cameraTransform->get_position(), Vector3(0.0f, 10.0f, 0.0f)) << edge.name;
        // The release ends this drag, so the next row starts with a fresh press.
        MouseFrame(Vector3(568.0f + edge.dx, 320.0f + edge.dy, 0.0f), false, false, true);
    }
}

TEST_F(CameraTest, ATapTagHitIsTappedWithoutPanningAndAHeldTowerIsSelectedOnceOnTheSixthFrame)
{
    BuildInputBattle();
    Running();
    GameObject* towerObject = AddBox("Tower", 14, 0.0f, 0.0f, 1.0f, tovanix::texts::kTowerTag);
    AddTo<TowerInputDouble>(towerObject);
    // The coin lies on top of the tower at the origin, so a press there hits both boxes. The coin
    // has to take it, and the tower must neither be held nor log a call.
    GameObject* coin = AddBox("Coin", 13, 0.0f, 0.0f, 0.5f, tovanix::texts::kPickupTag);
    AddTo<TapReceiverDouble>(coin);
    GameObject* target = AddBox("Target", 14, 3.0f, 0.0f, 0.5f, tovanix::texts::kTapTargetTag);
    AddTo<TapReceiverDouble>(target);
    // Stands clear of the other boxes, so that a press on it can reach nothing but the tower.
    GameObject* lone = AddBox("Lone Tower", 14, -3.0f, 0.0f, 0.5f, tovanix::texts::kTowerTag);
    AddTo<TowerInputDouble>(lone);

    // The press is first offered to the GUI test, which presses nothing (the
    // pointer front end has passed the press on already).
    for (const auto& [x, name] : {std::pair{0.0f, "Coin"}, std::pair{3.0f, "Target"}})
    {
        Calls().clear();
        MouseFrame(ScreenOf(x, 0.0f), true, true, false);
        EXPECT_FALSE(cameraInput->panning) << name;
        EXPECT_EQ(cameraInput->heldObject.GetObject(), nullptr) << name;
        // The whole log is compared, so order and absence count too: the GUI test comes before the
        // tap, and any extra call, such as one from the tower under the coin, fails the check.
        EXPECT_EQ(Calls(),
                  (std::vector<std::string>{"Gui.PointerHitsGuiButton 0 no press", std::string("Tap ") + name}));
        MouseFrame(ScreenOf(x, 0.0f), false, false, true);
    }

    MouseFrame(ScreenOf(-3.0f, 0.0f), true, true, false);
    // Unlike a tap tag, a tower doesn't stop the press from starting a pan. The selection comes
    // later, from holding still.
    EXPECT_TRUE(cameraInput->panning);
    Calls().clear();
    // Records the first held frame that logs anything; the press itself was cleared from the log
    // and isn't counted. The loop runs on to frame 10 so that a second selection after the sixth
    // frame would show up in the log.
    int32_t selectedOn = 0;
    for (int32_t frame = 1; frame <= 10; ++frame)
    {
        MouseFrame(ScreenOf(-3.0f, 0.0f), false, true, false);
        if (selectedOn == 0 && !Calls().empty())
            selectedOn = frame;
    }
    EXPECT_EQ(selectedOn, 6);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Tower.Select Lone Tower"}));
    // Lifting the finger and pressing elsewhere lets the tower go.
    MouseFrame(ScreenOf(-3.0f, 0.0f), false, false, true);
    Calls().clear();
    // Nothing was placed at x -6, so this press lands on open ground. It closes the tower menu
    // after the GUI test and leaves no held object.
    MouseFrame(ScreenOf(-6.0f, 0.0f), true, true, false);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Gui.PointerHitsGuiButton 0 no press", "TowerMenu.Close"}));
    EXPECT_EQ(cameraInput->heldObject.GetObject(), nullptr);
}

// The ground texture is filtered bilinearly from the level's start step and
// switched to point filtering when the intro ends on a 1024 x 768 screen
// (or its double), where the ground's pixels map one to one.
const TestClassRegistration s_GroundTextureClasses(
    []
    {
        // The base class is registered before Texture2D, which derives from it.
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });
struct GroundFilterCase
{
    const char* name;
    // afterIntro is the expected filter mode once the intro has ended: 0 for point, 1 for
    // bilinear.
    int32_t width, height, afterIntro;
};
class GroundFilterTest : public CameraTest, public testing::WithParamInterface<GroundFilterCase>
{
protected:
    // The texture and the material are not in m_Objects, so they are destroyed here, after the
    // base fixture has taken down its own objects. The null checks cover a test that stopped
    // before creating them.
    void TearDown() override
    {
        CameraTest::TearDown();
        if (m_Texture != nullptr)
            DestroyObject(m_Texture);
        if (m_Material != nullptr)
            DestroyObject(m_Material);
    }
    Texture2D* m_Texture = nullptr;
    ::Material* m_Material = nullptr;
};

TEST_P(GroundFilterTest, TheGroundTextureIsBilinearFromTheStartAndFollowsTheScreenAfterTheIntro)
{
    const GroundFilterCase& c = GetParam();
    // The screen size is set before the battle is built, so that setup, level start and intro all
    // see the same screen.
    World().width = c.width;
    World().height = c.height;
    BuildInputBattle();
    GameObject* ground = NewScriptTestObject("Ground");
    m_Objects.push_back(ground);
    auto* renderer = NewTestObject<MeshRenderer>();
    ground->AddComponentInternal(renderer);
    m_Material = ::Material::CreateWithShader(nullptr, 0);
    // The material is made without a shader that could declare its properties, so the main
    // texture's entry is added by hand, with scale 1, offset 0 and no texture yet. set_mainTexture
    // fills it below.
    m_Material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")] = VeltoTexEnv{{1.0f, 1.0f}, {0.0f, 0.0f}, 0};
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(m_Material->GetInstanceID(), 0);
    m_Texture = NewTestObject<Texture2D>();
    // Starts from point filtering, so that the 1 expected after Start proves that Start changed
    // it.
    m_Texture->SetFilterMode(0);
    level->groundRenderer = Ref<VeltoEngine::Renderer>::FromObject(ScriptWrapperOf(renderer));
    level->groundRenderer->get_material()->set_mainTexture(
        Ref<VeltoEngine::Texture>::FromObject(ScriptWrapperOf(m_Texture)));
    level->Start();
    EXPECT_EQ(m_Texture->GetSettings().m_FilterMode, 1);
    level->BeginPlay();
    // The limit keeps an intro that never ends from hanging the test run. At 1/60 s per frame,
    // 1000 frames are over 16 s, far more than the 2 s intro needs.
    for (int32_t frames = 0; intro->get_enabled() && frames < 1000; ++frames)
        intro->Update();
    EXPECT_EQ(m_Texture->GetSettings().m_FilterMode, c.afterIntro);
}

const GroundFilterCase kGroundFilterCases[] = {
    {"Screen1024By768", 1024, 768, 0},
    {"Screen2048By1536", 2048, 1536, 0},
    {"Screen960By640", 960, 640, 1},
};
// The case's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores. Hence "1024By768" without spaces or signs.
INSTANTIATE_TEST_SUITE_P(Camera, GroundFilterTest, testing::ValuesIn(kGroundFilterCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(CameraTest, TheIntroBlocksInputThenEndsAtSize33OnA960By640ScreenAndPlaysOnce)
{
    World().width = 960;
    World().height = 640;
    BuildInputBattle();
    // The handler is kept in a variable because the same one must be removed at the end. The event
    // is static and outlives this battle, so a handler left on it would also fire in later tests.
    Ref<tovanix::GameStatusHandler> onBattle =
        tovanix::GameStatusHandler::FromLambda([] { Calls().push_back("BattleStarted"); });
    tovanix::GameStatus::add_BattleStarted(onBattle);
    level->BeginPlay();
    EXPECT_TRUE(tap->IsBusy());
    EXPECT_EQ(World().cameraSize, intro->startSize);
    // Pointer input while it plays is not even recorded.
    level->SetState(2);
    // State 2 is the one in which other tests do get input, so what holds this press back is the
    // intro's busy flag. lastPointer still being zero shows that the input returned before noting
    // the position.
    MouseFrame(Vector3(123.0f, 45.0f, 0.0f), true, true, false);
    EXPECT_EQ(cameraInput->lastPointer, Vector3(0.0f, 0.0f, 0.0f));

    int32_t frames = 0;
    while (intro->get_enabled() && frames < 1000)
    {
        intro->Update();
        ++frames;
    }
    // 2 s of 1/60 s frames, summed in single precision.
    int32_t expectedFrames = 0;
    // Counts the frames with the same float additions the intro uses instead of assuming 120.
    // Rounding in the sum can put the end a frame later than exact arithmetic would.
    for (float timer = 0.0f; timer < intro->duration; ++expectedFrames)
        timer += Natives().frameDelta;
    EXPECT_EQ(frames, expectedFrames);
    // Compared exactly, like the end position below: the intro has to land on its final values,
    // not merely near them.
    EXPECT_EQ(World().cameraSize, 3.3f);
    EXPECT_FALSE(tap->IsBusy());
    EXPECT_EQ(cameraTransform->get_position(), intro->endPosition);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "BattleStarted"), 1);

    Calls().clear();
    // Once it has played, a further Play does nothing for either argument: the intro stays
    // disabled, input stays free and nothing is logged, so the battle can't be started twice.
    intro->Play(true);
    intro->Play(false);
    EXPECT_FALSE(intro->get_enabled());
    EXPECT_FALSE(tap->IsBusy());
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    tovanix::GameStatus::remove_BattleStarted(onBattle);
}

TEST_F(CameraTest, AnIntroOfNoDurationStartsTheBattleWithoutTheBattleStartedEvent)
{
    BuildInputBattle();
    Ref<tovanix::GameStatusHandler> onBattle =
        tovanix::GameStatusHandler::FromLambda([] { Calls().push_back("BattleStarted"); });
    tovanix::GameStatus::add_BattleStarted(onBattle);
    intro->duration = 0.0f;
    // Set by hand so that the false expected below proves that Play released the input, even
    // though no intro frame ever runs.
    tap->SetBusy(true);
    intro->Play(true);
    EXPECT_FALSE(tap->IsBusy());
    EXPECT_FALSE(intro->get_enabled());
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "BattleStarted"), 0);
    // The battle does start, with the places revealed and the wave index at 0. Listeners to
    // BattleStarted hear nothing, though, unlike after an intro that runs its course.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Places.StartReveal"), 1);
    EXPECT_EQ(waves->GetCurrentIndex(), 0);
    tovanix::GameStatus::remove_BattleStarted(onBattle);
}

// ---- layouts, orientation and bars ----

class LayoutTest : public InputFixture
{
protected:
    // Builds a layout in which slot n moves the object to local x = n, so the x after a change
    // tells which slot was applied. Scale and rotation are not switched on.
    Ref<tovanix::AspectLayout> MakeLayout()
    {
        GameObject* object = NewScriptTestObject("Layout");
        m_Objects.push_back(object);
        Ref<tovanix::AspectLayout> layout = AddTo<tovanix::AspectLayout>(object);
        for (int32_t slot = 0; slot < tovanix::AspectLayout::kSlotCount; ++slot)
        {
            Ref<tovanix::AspectLayoutEntry> entry = New<tovanix::AspectLayoutEntry>();
            entry->position = Vector3(static_cast<float>(slot + 1), 0.0f, 0.0f);
            entry->applyPosition = true;
            // Maps the loop index to the separately named fields, slot1 at index 0. The table has
            // ten pointers, so it must grow along with kSlotCount.
            Ref<tovanix::AspectLayoutEntry>* slots[] = {&layout->slot1, &layout->slot2, &layout->slot3, &layout->slot4,
                                                        &layout->slot5, &layout->slot6, &layout->slot7, &layout->slot8,
                                                        &layout->slot9, &layout->slot10};
            *slots[slot] = entry;
        }
        return layout;
    }
};

TEST_F(LayoutTest, TheScreenAspectSelectsItsSlotAndAnUnlistedOneAppliesNothingButIsKept)
{
    BuildInputBattle();
    Ref<tovanix::AspectLayout> layout = MakeLayout();
    struct Screen
    {
        int32_t width, height;
        float aspect;
        float slot;
    };
    // The aspect is height over width, rounded to two decimals: 640 / 1136 = 0.563 becomes 0.56,
    // 768 / 1024 is 0.75 and 960 / 640 is 1.5. The match is exact, so the rounding must give the
    // same float as the literal.
    for (const Screen& screen :
         {Screen{1136, 640, 0.56f, 1.0f}, Screen{1024, 768, 0.75f, 4.0f}, Screen{640, 960, 1.5f, 6.0f}})
    {
        World().width = screen.width;
        World().height = screen.height;
        layout->RefreshFromScreen();
        EXPECT_EQ(layout->currentAspect, screen.aspect) << screen.width;
        EXPECT_EQ(layout->get_transform()->get_localPosition().x, screen.slot) << screen.width;
    }
    // The order matters to the end of the test: 1.67 comes last and leaves the object at x 8,
    // which the unlisted aspect must not change.
    for (const auto& [aspect, slot] : {std::pair{1.78f, 10.0f}, std::pair{1.71f, 9.0f}, std::pair{1.67f, 8.0f}})
    {
        layout->SetAspect(aspect);
        EXPECT_EQ(layout->get_transform()->get_localPosition().x, slot) << aspect;
    }
    // Static so that the lambda can write to it without a capture. It is reset explicitly because
    // a static keeps its value if the test is repeated in one run.
    static float s_Seen;
    s_Seen = 0.0f;
    layout->aspectChanged = tovanix::AspectChangedHandler::FromLambda([](float aspect) { s_Seen = aspect; });
    // No slot is listed for 0.46. The value is still stored and passed to the handler, the object
    // stays where slot 8 put it, and the position lookup gives zero.
    layout->SetAspect(0.46f);
    EXPECT_EQ(layout->currentAspect, 0.46f);
    EXPECT_EQ(s_Seen, 0.46f);
    EXPECT_EQ(layout->get_transform()->get_localPosition().x, 8.0f);
    EXPECT_EQ(layout->GetPositionForAspect(), Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(LayoutTest, AnEntryThatAppliesOnlyTheScaleChangesOnlyTheScale)
{
    BuildInputBattle();
    Ref<tovanix::AspectLayout> layout = MakeLayout();
    Ref<VeltoEngine::Transform> transform = layout->get_transform();
    transform->set_localPosition(Vector3(7.0f, 8.0f, 9.0f));
    Ref<tovanix::AspectLayoutEntry> entry = layout->slot4;
    entry->applyPosition = false;
    entry->applyScale = true;
    entry->scale = Vector3(2.0f, 3.0f, 4.0f);
    // A turn that must be ignored, since applying rotation was never switched on. A quarter turn
    // has w of about 0.707, so comparing w below would reveal it.
    entry->eulerAngles = Vector3(0.0f, 90.0f, 0.0f);
    const VeltoEngine::Quaternion rotation = transform->get_localRotation();
    layout->SetAspect(0.75f);
    EXPECT_EQ(transform->get_localScale(), Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(transform->get_localPosition(), Vector3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(transform->get_localRotation().w, rotation.w);
}

TEST_F(LayoutTest, TheScreenTurnsOnlyOnceTheFingerLiftsAndNeverForFaceUp)
{
    BuildInputBattle();
    GameObject* object = NewScriptTestObject("Orientation");
    m_Objects.push_back(object);
    Ref<tovanix::DeviceOrientationFollower> follower = AddTo<tovanix::DeviceOrientationFollower>(object);
    follower->Start();
    World().deviceOrientation = 3;
    follower->Update();
    EXPECT_EQ(World().orientation, 3);
    World().deviceOrientation = 4;
    // The device has already turned, but a held finger postpones the change. The follower looks
    // again on each Update, so the first one after the finger lifts applies it.
    World().mouseHeld = true;
    follower->Update();
    EXPECT_EQ(World().orientation, 3);
    World().mouseHeld = false;
    follower->Update();
    EXPECT_EQ(World().orientation, 4);
    // Lying face up gives no direction for the picture, so the last orientation stays.
    World().deviceOrientation = 5;
    follower->Update();
    EXPECT_EQ(World().orientation, 4);
}

TEST_F(LayoutTest, HidingMidShowContinuesFromTheInsetAndReachesZeroOnTheFifthFrame)
{
    BuildInputBattle();
    GameObject* object = NewScriptTestObject("Bars");
    m_Objects.push_back(object);
    GameObject* barsObject = NewScriptTestObject("Bar Quads");
    m_Objects.push_back(barsObject);
    Ref<tovanix::CinematicBars> bars = AddTo<tovanix::CinematicBars>(object);
    bars->bars = AddTo<CameraStandIn>(barsObject);
    Natives().frameDelta = 0.05f;
    bars->Show();
    for (int32_t frame = 0; frame < 4; ++frame)
        bars->Update();
    // 0.1 x (0.05 + 0.05 + 0.05 + 0.05) / 0.5 in single precision.
    EXPECT_EQ(bars->inset, 0.0400000028f);
    EXPECT_EQ(World().rect.m_YMin, bars->inset);
    // Hiding starts at the inset reached so far, 0.04, not at the full 0.1. A jump to full size
    // first would fail the check that each frame is smaller than the one before.
    bars->Hide();
    EXPECT_EQ(bars->state, 3);
    float previous = bars->inset;
    for (int32_t frame = 1; frame <= 4; ++frame)
    {
        bars->Update();
        EXPECT_LT(bars->inset, previous) << frame;
        EXPECT_GT(bars->inset, 0.0f) << frame;
        previous = bars->inset;
    }
    bars->Update();
    EXPECT_EQ(bars->inset, 0.0f);
    // Once the inset is back at 0, the state returns to 0 and the object with the bars is switched
    // off.
    EXPECT_EQ(bars->state, 0);
    EXPECT_FALSE(bars->bars->get_gameObject()->get_activeSelf());

    bars->Show();
    // Showing takes 0.5 s, which is ten frames of 0.05 s. Two more leave room for rounding in the
    // timer, so state 2, fully shown, is certain to be reached.
    for (int32_t frame = 0; frame < 12; ++frame)
        bars->Update();
    ASSERT_EQ(bars->state, 2);
    const float timer = bars->timer;
    // Show on bars already shown must not start over: state and timer both stay as they were.
    bars->Show();
    EXPECT_EQ(bars->state, 2);
    EXPECT_EQ(bars->timer, timer);

    // Destroyed while shown, they give the camera its whole viewport back.
    ASSERT_GT(World().rect.m_YMin, 0.0f);
    bars->OnDestroy();
    EXPECT_EQ(World().rect.m_YMin, 0.0f);
    EXPECT_EQ(World().rect.m_Height, 1.0f);
}

// ---- helpers ----

TEST_F(InputFixture, DepthHeightsChildSearchesAndSaveHelpersKeepTheirEdges)
{
    BuildInputBattle();
    // The height falls evenly with z, as 0.25 - 0.03 z: 5 gives 0.1, -5 gives 0.4 and 15 gives
    // -0.2. The y of 9 passed in has no effect on the result. The long literals are the exact
    // floats.
    for (const auto& [z, height] :
         {std::pair{5.0f, 0.100000001f}, std::pair{-5.0f, 0.400000006f}, std::pair{15.0f, -0.200000018f}})
        EXPECT_EQ(helper->DepthHeight(Vector3(1.0f, 9.0f, z)).y, height) << z;

    GameObject* parent = NewScriptTestObject("Parent");
    m_Objects.push_back(parent);
    Ref<VeltoEngine::GameObject> parentObject = AddTo<CameraStandIn>(parent)->get_gameObject();
    // Distances of 2, 1.99 and 1.99 from the origin. With a range of 2 just the last two are
    // found, so the limit itself is outside.
    const float places[][2] = {{2.0f, 0.0f}, {0.0f, 1.99f}, {-1.99f, 0.0f}};
    for (const auto& place : places)
    {
        GameObject* child = NewScriptTestObject("Child");
        Ref<VeltoEngine::GameObject> childObject = AddTo<CameraStandIn>(child)->get_gameObject();
        childObject->get_transform()->SetParent(parentObject->get_transform());
        childObject->get_transform()->set_position(Vector3(place[0], 0.0f, place[1]));
    }
    Ref<tovanix::HelperClass::ChildDistanceList> found = New<tovanix::HelperClass::ChildDistanceList>();
    tovanix::HelperClass::FindChildrenInRange(parentObject, found, Vector3(0.0f, 0.0f, 0.0f), 2.0f);
    ASSERT_EQ(found->get_Count(), 2);
    EXPECT_EQ(found->get_Item(0)->child->get_transform()->get_position().z, 1.99f);
    // The two at 1.99 tie: the first child of them wins.
    EXPECT_EQ(tovanix::HelperClass::FindNearestChild(parentObject, Vector3(0.0f, 0.0f, 0.0f)).GetObject(),
              found->get_Item(0)->child.GetObject());

    Ref<System::String> key = tovanix::Text("Spot");
    tovanix::HelperClass::SaveVector3(Vector3(1.0f, 2.0f, 3.0f), key);
    Vector3 loaded;
    // The last argument says whether the saved value is removed once read. The first load leaves
    // it, so the second still gets 1, 2, 3 and then removes it.
    tovanix::HelperClass::LoadVector3(loaded, key, false);
    tovanix::HelperClass::LoadVector3(loaded, key, true);
    EXPECT_EQ(loaded, Vector3(1.0f, 2.0f, 3.0f));
    // With the key gone, the load writes zero over the 1, 2, 3 still in the variable instead of
    // leaving it alone.
    tovanix::HelperClass::LoadVector3(loaded, key, false);
    EXPECT_EQ(loaded, Vector3(0.0f, 0.0f, 0.0f));

    Ref<System::String> missing = tovanix::Text("Missing");
    // Taking a key that doesn't exist gives 0 and must not create it.
    EXPECT_EQ(tovanix::HelperClass::TakeInt(missing), 0);
    EXPECT_FALSE(tovanix::SaveManager::HasKey(missing));
    Ref<System::String> flag = tovanix::Text("Flag");
    tovanix::HelperClass::SaveInt(5, flag);
    bool value = false;
    EXPECT_TRUE(tovanix::HelperClass::ReadBool(value, flag));
    // Read twice on purpose: unlike TakeInt, ReadBool leaves the key in place. Any stored integer
    // other than 0, here 5, will do for true.
    EXPECT_TRUE(tovanix::HelperClass::ReadBool(value, flag));
    // The bool is stored under the same key in a form TakeInt can read, so false replaces the 5
    // and comes back as 0.
    tovanix::HelperClass::SaveBool(false, flag);
    EXPECT_EQ(tovanix::HelperClass::TakeInt(flag), 0);
}

TEST(GameTextsTest, TheJsonExportHoldsEveryTextUnderItsGroupAndName)
{
    const std::string json = tovanix::GameTexts::ToJson();
    rapidjson::Document document;
    ASSERT_FALSE(document.Parse(json.c_str()).HasParseError()) << json;
    // The export has two levels, groups and then names. Equal totals rule out extra entries, and
    // the loop below rules out missing ones; neither check is enough alone.
    size_t count = 0;
    for (auto group = document.MemberBegin(); group != document.MemberEnd(); ++group)
        count += group->value.MemberCount();
    EXPECT_EQ(count, tovanix::GameTexts::All().size());
    for (const tovanix::GameTexts::Entry& entry : tovanix::GameTexts::All())
    {
        // Both members are asserted before they are used, because RapidJSON's operator[] requires
        // the member to exist.
        ASSERT_TRUE(document.HasMember(entry.group)) << entry.group;
        ASSERT_TRUE(document[entry.group].HasMember(entry.name)) << entry.name;
        EXPECT_STREQ(document[entry.group][entry.name].GetString(), entry.text);
    }
    // Spells out one group and name literally, so a change of the exported keys is noticed even if
    // the table and the export change together.
    EXPECT_STREQ(document["messages"]["kTapMessage"].GetString(), tovanix::texts::kTapMessage);
}
} // namespace
} // namespace GameTests
