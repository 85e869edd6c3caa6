/*
 * Checks how a paged list and a free-gliding one turn finger movement into a position. MakeScroll
 * builds a scroll whose target is a separate object, DragBy and Release feed it touch events, and
 * UpdateScroll is called by hand in place of the frame loop. A touch is set with SetTouch before
 * the event or step that depends on it. The tests then read the scroll's state and index and the
 * transform it moved.
 */
#include <gtest/gtest.h>

#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"
#include "Scripts/VeltoEngine/Quaternion.h"

namespace GameTests
{
namespace
{
using tovanix::KineticScroll;
using tovanix::KineticScrollBase;
using tovanix::KineticScrollGlide;
using VeltoEngine::Vector3;

constexpr int32_t kMoved = 1;
constexpr int32_t kEnded = 3;

// Sensitivity 10 on a 1000 x 500 screen: 50 pixels up are one unit.
class KineticScrollTest : public EffectsFixture
{
protected:
    template <typename T>
    Ref<T> MakeScroll()
    {
        GameObject* object = MakeObject("List");
        Ref<T> scroll = Add<T>(object);
        scroll->target = Add<tovanix::ConstantVelocityMover>(MakeObject("Content"))->get_transform();
        scroll->speed = 10.0f;
        scroll->ResetOrigin();
        SetFrameDelta(0.02f);
        return scroll;
    }

    // Finger 0 goes down and drags by dy pixels in one frame, then the scroll
    // steps.
    template <typename T>
    static void DragBy(Ref<T> scroll, float dy)
    {
        // A press and a first move by zero bring the scroll into the dragging state, so the whole
        // of dy counts below. A scroll still dragging skips this, which lets two calls in a row
        // act as one long drag.
        if (scroll->state != KineticScrollBase::kDragging)
        {
            scroll->OnTouchBegan(0);
            SetTouch(0, 0.0f, 0.0f, kMoved);
            scroll->OnTouchMoved(0);
        }
        SetTouch(0, 0.0f, dy, kMoved);
        scroll->OnTouchMoved(0);
        scroll->UpdateScroll();
    }

    template <typename T>
    static void Release(Ref<T> scroll)
    {
        SetTouch(0, 0.0f, 0.0f, kEnded);
        scroll->OnTouchEnded(0);
        // Leaves no touch behind for the next step, or for the next scroll built in the same test.
        Touches().clear();
    }
};

TEST_F(KineticScrollTest, BaseTracksOneFingerAndPlacesAlongTheTargetsUpAxis)
{
    Ref<KineticScroll> scroll = MakeScroll<KineticScroll>();
    scroll->OnTouchBegan(4);
    scroll->OnTouchMoved(5); // another finger: ignored
    EXPECT_EQ(scroll->state, KineticScrollBase::kPressed);
    scroll->OnTouchEnded(4);
    EXPECT_EQ(scroll->state, KineticScrollBase::kIdle);
    EXPECT_EQ(scroll->fingerId, -1);

    static int32_t s_Changes;
    // A static keeps its value if the test runs again in the same process, so the count starts
    // over here.
    s_Changes = 0;
    // Subscribed through the scroll's listener interface.
    Cast<tovanix::IScrollEvents>(Ref<System::Object>(scroll))
        ->add_PositionChanged(
            tovanix::ScrollPositionHandler::FromLambda([](Ref<KineticScrollBase>, float) { ++s_Changes; }));
    scroll->SetPosition(2.0f);
    scroll->SetPosition(2.0f);
    EXPECT_EQ(s_Changes, 1);

    // Turned a quarter about z, the target's up is -x.
    Ref<VeltoEngine::Transform> target = scroll->target;
    target->set_localRotation(VeltoEngine::Quaternion::FromEulerDegrees(0.0f, 0.0f, 90.0f));
    scroll->itemSpacing = 1.0f;
    scroll->itemCount = 3;
    scroll->currentIndex = 2;
    // Index 2 at spacing 1 asks for position 2, where the scroll already is, so this step only
    // places the target: 2 along (-1, 0, 0) gives x = -2.
    scroll->UpdateScroll();
    const Vector3 placed = target->get_localPosition();
    EXPECT_NEAR(placed.x, -2.0f, 1e-5f);
    EXPECT_NEAR(placed.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(scroll->placedPosition, 2.0f);
}

TEST_F(KineticScrollTest, PagedScrollSettlesOnTheNearestItem)
{
    struct Case
    {
        float pixels;
        int32_t item;
    };
    // 70 pixels are 1.4 units and round to item 1, 80 are 1.6 and round to item 2, and 1000 are
    // 20, held at 4, the last index of five items.
    for (const Case& c : {Case{70.0f, 1}, Case{80.0f, 2}, Case{1000.0f, 4}})
    {
        Ref<KineticScroll> scroll = MakeScroll<KineticScroll>();
        scroll->itemCount = 5;
        scroll->itemSpacing = 1.0f;
        DragBy(scroll, c.pixels);
        EXPECT_EQ(scroll->currentIndex, c.item) << c.pixels;
        Release(scroll);
        // A frame of 0.1 s at rate 10 lands on the item.
        SetFrameDelta(0.1f);
        scroll->UpdateScroll();
        EXPECT_FLOAT_EQ(scroll->GetPosition(), static_cast<float>(c.item)) << c.pixels;
        EXPECT_NEAR(scroll->target->get_localPosition().y, static_cast<float>(c.item), 1e-5f);
    }
}

TEST_F(KineticScrollTest, AFlickStepsOneItemAndAZeroFlickStepsBack)
{
    Ref<KineticScroll> scroll = MakeScroll<KineticScroll>();
    scroll->itemCount = 5;
    scroll->itemSpacing = 1.0f;
    // Toward lower positions at item 0: stays 0.
    DragBy(scroll, -10.0f);
    SetTouch(0, 0.0f, -10.0f, kEnded);
    scroll->UpdateScroll();
    EXPECT_EQ(scroll->currentIndex, 0);
    Release(scroll);

    // Dragged to item 2, then the finger lifts with no movement in its
    // last frame: one item back, the position unchanged.
    DragBy(scroll, 110.0f);
    // The step back can only be told from item 2, so a miss stops the test here.
    ASSERT_EQ(scroll->currentIndex, 2);
    const float before = scroll->GetPosition();
    SetTouch(0, 0.0f, 0.0f, kEnded);
    scroll->OnTouchMoved(0);
    scroll->UpdateScroll();
    EXPECT_EQ(scroll->currentIndex, 1);
    EXPECT_FLOAT_EQ(scroll->GetPosition(), before);
}

TEST_F(KineticScrollTest, GlidePulledBelowZeroSpringsBackKeepingItsVelocity)
{
    Ref<KineticScrollGlide> glide = MakeScroll<KineticScrollGlide>();
    glide->range = 2.0f;
    glide->bounceSpeed = 5.0f;
    glide->friction = 1.0f;
    DragBy(glide, -15.0f);
    // 15 pixels down are -0.3 units: with a positive bounceSpeed a drag may leave the range of 0
    // to 2.
    EXPECT_NEAR(glide->GetPosition(), -0.3f, 1e-6f);
    Release(glide);
    ASSERT_EQ(glide->state, KineticScrollBase::kReleased);
    float last = glide->GetPosition();
    for (int32_t frame = 0; frame < 200; ++frame)
    {
        glide->UpdateScroll();
        // Strictly rising yet never above zero: over 200 frames of 0.02 s, 4 s in all, the spring
        // closes in on the edge without overshoot.
        ASSERT_GT(glide->GetPosition(), last);
        ASSERT_LE(glide->GetPosition(), 0.0f);
        last = glide->GetPosition();
    }
    EXPECT_NEAR(last, 0.0f, 1e-4f);
    // Still the -0.3 of the drag: neither spring nor friction has changed it outside the range.
    EXPECT_NEAR(glide->velocity.y, -0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(glide->NormalizedValue(), last / 2.0f);
}

TEST_F(KineticScrollTest, GlideWithNegativeElasticityStaysInRangeWhileDragged)
{
    Ref<KineticScrollGlide> glide = MakeScroll<KineticScrollGlide>();
    glide->range = 2.0f;
    glide->bounceSpeed = -1.0f;
    // -50 pixels would give -1 and 500 would add 10; held to the range they give 0 and 2, and 2 /
    // 2 is the normalized 1.
    DragBy(glide, -50.0f);
    EXPECT_FLOAT_EQ(glide->GetPosition(), 0.0f);
    DragBy(glide, 500.0f);
    EXPECT_FLOAT_EQ(glide->GetPosition(), 2.0f);
    EXPECT_FLOAT_EQ(glide->NormalizedValue(), 1.0f);
}

TEST_F(KineticScrollTest, AFingerRestingOnAGlideStopsItWhereTheLastStepPlacedIt)
{
    Ref<KineticScrollGlide> glide = MakeScroll<KineticScrollGlide>();
    glide->range = 100.0f;
    glide->friction = 1.0f;
    DragBy(glide, 50.0f);
    Release(glide);
    glide->UpdateScroll();
    const float gliding = glide->GetPosition();
    // The drag alone gives 1, so the released step has carried the list on.
    EXPECT_GT(gliding, 1.5f);

    glide->OnTouchBegan(1);
    // 50 lies inside the range of 100, so the return to the old position can't come from clamping
    // at an end.
    glide->SetPosition(50.0f); // moved since the last step: undone
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        glide->UpdateScroll();
        EXPECT_FLOAT_EQ(glide->GetPosition(), gliding);
    }
}
} // namespace
} // namespace GameTests
