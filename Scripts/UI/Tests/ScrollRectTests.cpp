// The scroll view: drags against its three edge behaviours, the wheel,
// inertia and its cut-off, the frame without time, auto-hiding scrollbars,
// scrollbar sizes during an overshoot and normalised positions; pointer
// records at screen points, no camera (screen and world coincide).
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <cmath>

#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/Controls/ScrollRect.h"
#include "Scripts/UI/Controls/Scrollbar.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UITests
{
using namespace VeltoEngine::UI;
using VeltoEngine::RectTransform;
using VeltoEngine::Vector2;

class UIScrollRectTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        s_System = Add<EventSystem>(*NewObject("system"));
    }
    void TearDown() override
    {
        s_System = nullptr;
        UIWorldTest::TearDown();
    }
    // A 100 × 100 view at the origin (its own rectangle) with a content of
    // the size whose lower left corner sits at the view's.
    Ref<ScrollRect> NewView(float contentWidth, float contentHeight, ScrollLimit limit)
    {
        GameObject* view = NewRectObject("view", nullptr, 100.0f, 100.0f);
        Ref<RectTransform> content = RectOf(NewRectObject("content", view, contentWidth, contentHeight));
        Ref<ScrollRect> scroll = Add<ScrollRect>(*view);
        scroll->set_content(content);
        scroll->set_limitMode(limit);
        return scroll;
    }
    static Ref<PointerEvent> Pointer(float x, float y)
    {
        Ref<PointerEvent> pointer = New<PointerEvent>(s_System);
        pointer->button = PointerButton::Left;
        pointer->position = Vector2(x, y);
        return pointer;
    }
    static void Drag(Ref<ScrollRect> scroll, Vector2 from, Vector2 to)
    {
        scroll->OnDragPrepare(Pointer(from.x, from.y));
        scroll->OnDragStart(Pointer(from.x, from.y));
        scroll->OnDrag(Pointer(to.x, to.y));
    }

    static inline Ref<EventSystem> s_System;
};

TEST_F(UIScrollRectTest, DragsPastTheEdgeStretchClampOrRunFree)
{
    struct Case
    {
        ScrollLimit limit;
        float shown;
    };
    // The content's left edge dragged 100 units into a 100-wide view.
    const Case cases[] = {
        {ScrollLimit::Elastic, 35.48387f}, {ScrollLimit::Clamped, 0.0f}, {ScrollLimit::Unbounded, 100.0f}};
    for (const Case& c : cases)
    {
        Ref<ScrollRect> scroll = NewView(300.0f, 100.0f, c.limit);
        Drag(scroll, Vector2(50.0f, 50.0f), Vector2(150.0f, 50.0f));
        EXPECT_NEAR(scroll->get_content()->get_anchoredPosition().x, c.shown, 1e-3f) << static_cast<int>(c.limit);
        // The wheel obeys the same edge in the clamped view only.
        scroll->OnDragEnd(Pointer(150.0f, 50.0f));
        scroll->get_content()->set_anchoredPosition(Vector2(0.0f, 0.0f));
        Ref<PointerEvent> wheel = Pointer(50.0f, 50.0f);
        wheel->scrollDelta = Vector2(5.0f, 0.0f);
        scroll->OnScroll(wheel);
        EXPECT_FLOAT_EQ(scroll->get_content()->get_anchoredPosition().x, c.limit == ScrollLimit::Clamped ? 0.0f : 5.0f)
            << static_cast<int>(c.limit);
    }
}

TEST_F(UIScrollRectTest, AVerticalOnlyViewTakesAHorizontalWheelDeltaAsVertical)
{
    Ref<ScrollRect> scroll = NewView(100.0f, 400.0f, ScrollLimit::Unbounded);
    scroll->set_horizontal(false);
    Ref<PointerEvent> wheel = Pointer(50.0f, 50.0f);
    wheel->scrollDelta = Vector2(-3.0f, 0.0f);
    scroll->OnScroll(wheel);
    const Vector2 position = scroll->get_content()->get_anchoredPosition();
    EXPECT_FLOAT_EQ(position.x, 0.0f);
    EXPECT_FLOAT_EQ(position.y, -3.0f);
    EXPECT_FLOAT_EQ(scroll->get_velocity().y, 0.0f); // the wheel adds no velocity
}

TEST_F(UIScrollRectTest, InertiaDecaysBelowOneUnitPerSecondAndStaysOffWhenDisabled)
{
    Ref<ScrollRect> scroll = NewView(100.0f, 400.0f, ScrollLimit::Unbounded);
    scroll->set_velocity(Vector2(0.0f, 0.9f));
    RunUIFrame();
    EXPECT_FLOAT_EQ(scroll->get_velocity().y, 0.0f);

    scroll->set_velocity(Vector2(0.0f, 600.0f));
    RunUIFrame();
    EXPECT_GT(scroll->get_velocity().y, 0.0f);
    EXPECT_GT(scroll->get_content()->get_anchoredPosition().y, 0.0f); // coasting on

    Ref<ScrollRect> still = NewView(100.0f, 400.0f, ScrollLimit::Unbounded);
    still->set_coasting(false);
    Drag(still, Vector2(50.0f, 50.0f), Vector2(50.0f, 80.0f));
    RunUIFrame();
    still->OnDragEnd(Pointer(50.0f, 80.0f));
    RunUIFrame();
    EXPECT_FLOAT_EQ(still->get_velocity().y, 0.0f);
    EXPECT_FLOAT_EQ(still->get_content()->get_anchoredPosition().y, 30.0f);
}

TEST_F(UIScrollRectTest, AFrameWithoutTimeDuringADragMeasuresNoVelocity)
{
    Ref<ScrollRect> scroll = NewView(100.0f, 400.0f, ScrollLimit::Unbounded);
    Drag(scroll, Vector2(50.0f, 50.0f), Vector2(50.0f, 50.0f));
    RunUIFrame();
    scroll->OnDrag(Pointer(50.0f, 60.0f));
    RunUIFrame();
    RunUIFrameAfter(0.0); // a paused real clock: no time passed
    scroll->OnDragEnd(Pointer(50.0f, 60.0f));
    RunUIFrame();
    const Vector2 velocity = scroll->get_velocity();
    const Vector2 position = scroll->get_content()->get_anchoredPosition();
    EXPECT_TRUE(std::isfinite(velocity.y));
    EXPECT_TRUE(std::isfinite(position.y));
    EXPECT_GT(position.y, 10.0f); // the drag's velocity carries on
}

TEST_F(UIScrollRectTest, AnAutoHidingBarFollowsWhetherTheContentFits)
{
    Ref<ScrollRect> scroll = NewView(100.0f, 100.005f, ScrollLimit::Elastic);
    GameObject* barObject = NewRectObject("bar", nullptr, 20.0f, 100.0f);
    NewRectObject("handle", barObject, 0.0f, 0.0f);
    Ref<Scrollbar> bar = Add<Scrollbar>(*barObject);
    scroll->set_scrollbarY(bar);
    scroll->set_scrollbarModeY(ScrollbarMode::HideWhenFits);
    RunUIFrame();
    EXPECT_FALSE(barObject->IsSelfActive()); // within 0.01 of the view: fits
    scroll->get_content()->set_sizeDelta(Vector2(100.0f, 400.0f));
    RunUIFrame(); // the visibility goes by the bounds measured the frame before
    RunUIFrame();
    EXPECT_TRUE(barObject->IsSelfActive());
    // The bar shows the visible share; an overshoot of 50 shrinks it.
    scroll->UpdateBounds();
    scroll->UpdateScrollbars(Vector2(0.0f, 50.0f));
    EXPECT_FLOAT_EQ(bar->get_size(), 0.125f);
}

TEST_F(UIScrollRectTest, AViewGrowsIntoAHiddenBarsRoomOnlyWhenItIsTheScrollViewsOwnChild)
{
    for (bool directChild : {true, false})
    {
        SCOPED_TRACE(directChild ? "direct child" : "nested viewport");
        GameObject* root = NewRectObject("scroll", nullptr, 100.0f, 100.0f);
        GameObject* holder = directChild ? root : NewRectObject("holder", root, 100.0f, 100.0f);
        GameObject* viewport = NewRectObject("viewport", holder, 100.0f, 100.0f);
        Ref<RectTransform> content = RectOf(NewRectObject("content", viewport, 100.0f, 400.0f));
        GameObject* barObject = NewRectObject("bar", root, 20.0f, 100.0f);
        NewRectObject("handle", barObject, 0.0f, 0.0f);
        Ref<Scrollbar> bar = Add<Scrollbar>(*barObject);
        Ref<ScrollRect> scroll = Add<ScrollRect>(*root);
        scroll->set_content(content);
        scroll->set_viewport(RectOf(viewport));
        scroll->set_scrollbarY(bar);
        scroll->set_scrollbarModeY(ScrollbarMode::HideWhenFitsAndGrowView);
        scroll->set_scrollbarGapY(2.0f);
        CanvasRebuildQueue::get_Instance()->RunRebuilds();
        const Vector2 viewSize = RectOf(viewport)->get_sizeDelta();
        // Grown to the scroll view less the bar and its gap, or left alone.
        EXPECT_FLOAT_EQ(viewSize.x, directChild ? -22.0f : 100.0f);
        EXPECT_FLOAT_EQ(RectOf(viewport)->get_anchorMax().x, directChild ? 1.0f : 0.0f);
    }
}

TEST_F(UIScrollRectTest, SettingTheSameNormalisedPositionAgainKeepsTheVelocity)
{
    Ref<ScrollRect> scroll = NewView(100.0f, 400.0f, ScrollLimit::Unbounded);
    scroll->set_velocity(Vector2(0.0f, 30.0f));
    scroll->set_scrollFractionY(0.5f);
    EXPECT_FLOAT_EQ(scroll->get_velocity().y, 0.0f);
    EXPECT_FLOAT_EQ(scroll->get_content()->get_anchoredPosition().y, -150.0f);
    EXPECT_NEAR(scroll->get_scrollFractionY(), 0.5f, 1e-6f);
    scroll->set_velocity(Vector2(0.0f, 30.0f));
    scroll->set_scrollFractionY(0.5f);
    EXPECT_FLOAT_EQ(scroll->get_velocity().y, 30.0f);

    // The next frame reports the new position.
    static Vector2 s_Reported;
    s_Reported = Vector2(-1.0f, -1.0f);
    scroll->get_onValueChanged()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<Vector2>::FromLambda([](Vector2 value) { s_Reported = value; }));
    scroll->set_velocity(Vector2(0.0f, 0.0f));
    scroll->set_scrollFractionY(0.25f);
    RunUIFrame();
    EXPECT_NEAR(s_Reported.y, 0.25f, 1e-5f);

    // A content narrower than the view reads only 0 or 1.
    EXPECT_FLOAT_EQ(scroll->get_scrollFractionX(), 0.0f);
}
// Fifty laid-out rows in a vertical group: once the layout has run, idle
// frames and the frames of a steady drag allocate nothing on the script heap,
// and no more through the allocation manager than the world's own frames.
TEST_F(UIScrollRectTest, AViewOfFiftyRowsAllocatesNothingIdleOrDuringASteadyDrag)
{
    Ref<ScrollRect> scroll = NewView(100.0f, 0.0f, ScrollLimit::Elastic);
    scroll->set_horizontal(false);
    scroll->set_coasting(true);
    Ref<RectTransform> content = scroll->get_content();
    GameObject* contentObject =
        static_cast<GameObject*>(static_cast<::Object*>(content->get_gameObject()->NativePointer()));
    Add<VerticalLayoutGroup>(*contentObject)->set_ExpandChildHeights(false);
    for (int32_t i = 0; i < 50; ++i)
        Add<LayoutElement>(*NewRectObject("row", contentObject, 10.0f, 10.0f))->set_heightPreferred(20.0f);
    // Fitted to the rows: 1000 units from the view's top down.
    content->set_anchorMin(Vector2(0.0f, 1.0f));
    content->set_anchorMax(Vector2(1.0f, 1.0f));
    content->set_pivot(Vector2(0.0f, 1.0f));
    content->set_sizeDelta(Vector2(0.0f, 1000.0f));
    content->set_anchoredPosition(Vector2(0.0f, 0.0f));
    Ref<PointerEvent> pointer = Pointer(50.0f, 10.0f);
    auto frames = [&](bool drag)
    {
        const uint64_t before = AllocationCallsOnThisThread();
        for (int32_t i = 0; i < 60; ++i)
        {
            if (drag)
            {
                pointer->position.y += 2.0f;
                scroll->OnDrag(pointer);
            }
            RunUIFrame();
        }
        return AllocationCallsOnThisThread() - before;
    };
    frames(false);
    const uint64_t worldAllocations = frames(false);
    scroll->OnDragStart(pointer);
    frames(true);
    const size_t scriptBytes = GC_get_total_bytes();
    EXPECT_EQ(frames(false), worldAllocations);
    EXPECT_EQ(frames(true), worldAllocations);
    EXPECT_EQ(GC_get_total_bytes(), scriptBytes);
    EXPECT_GT(content->get_anchoredPosition().y, 200.0f); // it did scroll
}
} // namespace UITests
