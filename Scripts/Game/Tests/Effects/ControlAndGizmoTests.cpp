/*
 * Feeds made-up touches to a rotation dial and captures gizmo drawing in a recorder, so that input
 * handling and editor drawing can be checked as plain numbers. For the dial, each simulated frame
 * replaces the touch list and runs one Update of 0.1 s, and the signed angle is then read back.
 * For the gizmos, a scoped recorder collects lines and icons while it is alive. The getter for the
 * current camera is replaced by one that answers a static pointer, which is null unless a test
 * sets it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/ObjectLife.h"
#include "Scripts/Game/Effects/PaneAndCounters.h"
#include "Scripts/Game/Effects/TouchRotation.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"

namespace GameTests
{
namespace
{
using tovanix::GUICtrlRotate;
using tovanix::Text;
using VeltoEngine::Vector3;

// The camera Camera.current answers (static data, where the collector looks).
VeltoEngine::Camera* s_ControlCurrentCamera = nullptr;
VeltoEngine::Camera* ControlCurrentCamera()
{
    return s_ControlCurrentCamera;
}

// Shared by the dial's placement and the finger positions, so that angles on the circle are
// measured about the dial's own centre.
constexpr float kDialX = 500.0f;
constexpr float kDialY = 250.0f;

class ControlAndGizmoTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        ambrel::AddInternalCall("VeltoEngine.Camera::get_current", &ControlCurrentCamera);
        s_ControlCurrentCamera = nullptr;
    }
    void TearDown() override
    {
        // Cleared before the base teardown, so the getter cannot answer a camera belonging to a
        // test that has ended.
        s_ControlCurrentCamera = nullptr;
        MenuFixture::TearDown();
    }

    // A dial at (500, 250) answering touches within 50 px of it, turned by
    // a rotation control that found the GUI camera.
    Ref<GUICtrlRotate> MakeDial()
    {
        // The camera has to exist before the control is added, because the control's Awake raises
        // an error when it cannot find it.
        MakeCamera();
        Ref<VeltoEngine::Collider> collider =
            MakeButton(nullptr, "Dial", kDialX - 50.0f, kDialY - 50.0f, kDialX + 50.0f, kDialY + 50.0f);
        collider->get_transform()->set_position(Vector3(kDialX, kDialY, 0.0f));
        SetFrameDelta(0.1f);
        return Add<GUICtrlRotate>(NativeOf(collider->get_gameObject()));
    }
    // The tests use phase 0 for a finger that begins, 1 for one that moves, 2 for one that rests
    // and 3 for one that lifts.
    static VeltoEngine::Touch FingerAt(int32_t finger, int32_t phase, float x, float y, float dx = 0.0f,
                                       float dy = 0.0f)
    {
        VeltoEngine::Touch touch{};
        touch.m_FingerId = finger;
        touch.m_Position = VeltoEngine::Vector2(x, y);
        touch.m_PositionDelta = VeltoEngine::Vector2(dx, dy);
        touch.m_Phase = phase;
        return touch;
    }
    // A finger on the circle of radius 40 around the dial, at degrees.
    static VeltoEngine::Touch OnCircle(int32_t finger, int32_t phase, float degrees, float fromDegrees)
    {
        // Degrees run counterclockwise from the right of the dial. The radius of 40 keeps the
        // finger inside the 50 px half-width at any angle. The delta is the step from fromDegrees,
        // so callers pass the previous angle there, or the same angle for a finger that has not
        // moved.
        const float to = degrees * 3.1415927f / 180.0f;
        const float from = fromDegrees * 3.1415927f / 180.0f;
        const float x = kDialX + 40.0f * std::cos(to);
        const float y = kDialY + 40.0f * std::sin(to);
        return FingerAt(finger, phase, x, y, x - (kDialX + 40.0f * std::cos(from)),
                        y - (kDialY + 40.0f * std::sin(from)));
    }
    static void Frame(Ref<GUICtrlRotate> dial, std::vector<VeltoEngine::Touch> touches)
    {
        // The whole list is replaced, so a finger that is left out is absent from this frame, and
        // an empty list means no touch at all.
        Touches() = std::move(touches);
        dial->Update();
    }
};

TEST_F(ControlAndGizmoTest, DialFollowsOnlyAFingerThatBeganOnItWithinItsLimits)
{
    Ref<GUICtrlRotate> dial = MakeDial();
    dial->minAngle = -45.0f;
    dial->maxAngle = 45.0f;

    // Begun beside the dial, then moved across it: never captured.
    Frame(dial, {FingerAt(1, 0, 100.0f, 100.0f)});
    // This position lies inside the dial's area, so what keeps the dial still is where the finger
    // began, not where it is now.
    Frame(dial, {OnCircle(1, 1, 20.0f, 0.0f)});
    EXPECT_FALSE(dial->get_IsTouched());
    EXPECT_EQ(dial->GetSignedAngle(), 0.0f);

    // Begun on it: the sweep around the dial turns it.
    Frame(dial, {OnCircle(2, 0, 0.0f, 0.0f)});
    ASSERT_TRUE(dial->get_IsTouched());
    Frame(dial, {OnCircle(2, 1, 10.0f, 0.0f)});
    EXPECT_NEAR(dial->GetSignedAngle(), 10.0f, 0.01f);

    // A second finger beginning on the dial is ignored while the first stays.
    Frame(dial, {OnCircle(2, 2, 10.0f, 10.0f), OnCircle(3, 0, 90.0f, 90.0f)});
    // Finger 3 sweeps 30 degrees here; if it were followed, the angle would be 40 instead of 10.
    Frame(dial, {OnCircle(2, 2, 10.0f, 10.0f), OnCircle(3, 1, 120.0f, 90.0f)});
    EXPECT_EQ(dial->trackedTouch.m_FingerId, 2);
    EXPECT_NEAR(dial->GetSignedAngle(), 10.0f, 0.01f);

    // The limits hold both ways.
    float at = 10.0f;
    // The finger ends at 100 degrees, well past the upper limit, and the dial stops at 45. The
    // second loop takes it back to -100, and the dial stops at -45. Each step passes the previous
    // angle so that the delta matches the movement.
    for (const float to : {40.0f, 70.0f, 100.0f})
    {
        Frame(dial, {OnCircle(2, 1, to, at)});
        at = to;
    }
    EXPECT_NEAR(dial->GetSignedAngle(), 45.0f, 0.01f);
    for (const float to : {50.0f, 0.0f, -50.0f, -100.0f})
    {
        Frame(dial, {OnCircle(2, 1, to, at)});
        at = to;
    }
    EXPECT_NEAR(dial->GetSignedAngle(), -45.0f, 0.01f);

    Frame(dial, {OnCircle(2, 3, at, at)});
    EXPECT_FALSE(dial->get_IsTouched());
}

TEST_F(ControlAndGizmoTest, UntouchedDialEasesBackAndARestedFingerThatMovedNeverHoldTurnsAgain)
{
    Ref<GUICtrlRotate> dial = MakeDial();
    dial->returnSpeed = 2.0f;
    dial->SetClampedAngle(30.0f);
    Frame(dial, {});
    EXPECT_NEAR(dial->GetSignedAngle(), 24.0f, 1e-3f); // 2 x 0.1 of 30 gone

    // Easing back is switched off so that it cannot undo the turning caused by holding.
    dial->returnSpeed = 0.0f;
    dial->holdSpeed = 1.0f;
    dial->SetClampedAngle(0.0f);
    // A finger resting above and left of the dial pulls its up side round.
    const float x = kDialX - 40.0f;
    // The finger is 45 degrees counterclockwise from straight up, so a dial easing towards it must
    // show an angle between 0 and 45, not jump there.
    const float y = kDialY + 40.0f;
    Frame(dial, {FingerAt(4, 0, x, y)});
    Frame(dial, {FingerAt(4, 2, x, y)});
    Frame(dial, {FingerAt(4, 2, x, y)});
    EXPECT_EQ(dial->GetSignedAngle(), 0.0f); // 0.2 s is not past the delay
    // The third resting frame brings the rest to 0.3 s, and the dial begins to turn.
    Frame(dial, {FingerAt(4, 2, x, y)});
    const float held = dial->GetSignedAngle();
    EXPECT_GT(held, 0.0f);
    EXPECT_LT(held, 45.0f);

    // A move straight out from the dial turns nothing and ends the hold.
    Frame(dial, {FingerAt(4, 1, x - 10.0f, y + 10.0f, -10.0f, 10.0f)});
    // The delta (-10, 10) points along the line from the centre to the finger, so it has no sweep
    // about the dial. The five resting frames that follow last 0.5 s, longer than the rest that
    // started the turning before, yet the angle must stay.
    EXPECT_NEAR(dial->GetSignedAngle(), held, 0.05f);
    for (int32_t frame = 0; frame < 5; ++frame)
        Frame(dial, {FingerAt(4, 2, x - 10.0f, y + 10.0f)});
    EXPECT_NEAR(dial->GetSignedAngle(), held, 0.05f);
}

TEST_F(ControlAndGizmoTest, DialWithoutItsCameraObjectRaisesAWrappedError)
{
    GameObject* object = MakeObject("Lonely");
    // Deactivated first so that adding the control does not run Awake; the explicit call inside
    // the lambda is then the one whose error is caught.
    object->Deactivate(0);
    Ref<GUICtrlRotate> dial = Add<GUICtrlRotate>(object);
    EXPECT_EQ(RaisedClassName([&] { dial->Awake(); }), "InvalidOperationException");
}

TEST_F(ControlAndGizmoTest, PaneMarksASquareWithDiagonalsAndGizmoTextSpacesItsIcons)
{
    // The recorder is declared before the scope that uses it, so it is destroyed after that scope
    // has ended.
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    Ref<tovanix::GUIPane> pane = AddNew<tovanix::GUIPane>("Pane");
    pane->get_transform()->set_position(Vector3(1.0f, 0.0f, 2.0f));
    pane->OnDrawGizmos();
    EXPECT_TRUE(recorder.lines.empty()); // showGizmo off
    pane->showGizmo = true;
    pane->OnDrawGizmos();
    ASSERT_EQ(recorder.lines.size(), 6u);
    float longest = 0.0f;
    for (const tovanix::GizmoLine& line : recorder.lines)
    {
        EXPECT_EQ(line.color.r, 1.0f);
        EXPECT_EQ(line.color.g, 0.0f);
        EXPECT_EQ(line.from.y, 0.0f);
        const float length = Vector3::DistanceBetween(line.from, line.to);
        // Four sides of 10 and two diagonals of about 14.14 make the six lines. Six sides would
        // also pass this check, so the longest length is tested separately.
        EXPECT_TRUE(std::fabs(length - 10.0f) < 1e-4f || std::fabs(length - 10.0f * std::sqrt(2.0f)) < 1e-4f);
        longest = std::max(longest, length);
    }
    EXPECT_NEAR(longest, 10.0f * std::sqrt(2.0f), 1e-4f);
    // The local corner (-5, 0, -5) moved by the pane's position (1, 0, 2) gives (-4, 0, -3).
    EXPECT_EQ(recorder.lines[0].from.x, -4.0f); // A, through the transform
    EXPECT_EQ(recorder.lines[0].from.z, -3.0f);

    // Hide then Show brings the pane back with its children.
    Ref<tovanix::GUIPane> child = AddNew<tovanix::GUIPane>("PaneChild");
    child->get_transform()->SetParent(pane->get_transform(), false);
    pane->Hide();
    EXPECT_FALSE(child->get_gameObject()->get_activeInHierarchy());
    pane->Show();
    EXPECT_TRUE(child->get_gameObject()->get_activeInHierarchy());

    // Three characters, the last without icon: two icons 6 px apart.
    EXPECT_EQ(RaisedClassName([&] { tovanix::GizmoText::DrawText(Text("ab"), Vector3()); }),
              "NullReferenceException"); // no camera renders now
    s_ControlCurrentCamera = MakeCamera().Get();
    tovanix::GizmoText::DrawText(Text("A7!"), Vector3(10.0f, 20.0f, 5.0f));
    ASSERT_EQ(recorder.icons.size(), 2u);
    // The capital A must give the same icon as the small letter.
    EXPECT_EQ(recorder.icons[0].name, tovanix::GizmoText::IconOf('a'));
    EXPECT_EQ(recorder.icons[1].name, tovanix::GizmoText::IconOf('7'));
    EXPECT_EQ(recorder.icons[0].position.x, 10.0f);
    EXPECT_EQ(recorder.icons[1].position.x, 16.0f);
    EXPECT_EQ(recorder.icons[1].position.y, 20.0f);
    // The camera is set by now, so the error comes from the null text and not from a missing
    // camera.
    EXPECT_EQ(RaisedClassName([&] { tovanix::GizmoText::DrawText(nullptr, Vector3()); }), "NullReferenceException");
}

TEST_F(ControlAndGizmoTest, ScatterBoxGizmoIsAYellowWireBoxOfItsSize)
{
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    Ref<tovanix::ScatterSpawner> spawner = AddNew<tovanix::ScatterSpawner>("Scatter");
    spawner->size = Vector3(2.0f, 4.0f, 6.0f);
    spawner->OnDrawGizmos();
    ASSERT_EQ(recorder.lines.size(), 12u);
    float total = 0.0f;
    for (const tovanix::GizmoLine& line : recorder.lines)
    {
        total += Vector3::DistanceBetween(line.from, line.to);
        EXPECT_NEAR(line.color.g, 0.92156863f, 1e-6f);
    }
    // A box has four edges along each axis, so the total is 4 x 12 = 48. Taking size as half
    // extents would double it to 96.
    EXPECT_NEAR(total, 4.0f * (2.0f + 4.0f + 6.0f), 1e-4f);
}
} // namespace
} // namespace GameTests
