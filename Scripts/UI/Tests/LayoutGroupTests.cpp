// The layout element, the linear and grid groups, the two fitters and the
// canvas scaler, run through the layout rebuild request as the canvas
// rebuild queue runs it; and the rectangle helpers they use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/Layout/Fitters.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"

namespace UITests
{
// Script objects in a list the collector scans (a std:: container is not).
template <typename T>
using ScriptList = System::Collections::Generic::List<T>;
using namespace VeltoEngine::UI;
using VeltoEngine::RectTransform;
using VeltoEngine::RectTransformUtility;
using VeltoEngine::Vector2;

// Counts layout requests through the one shared rebuild queue, so each test drains that queue with
// RunQueue before the change whose request it wants to count. The inset helpers turn a child's
// anchored position and pivot back into distances from its parent's edges.
class UILayoutGroupTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        // The queue is a singleton, so it is emptied here; otherwise requests left over from
        // earlier work would show up in QueuedLayouts.
        CanvasRebuildQueue::get_Instance()->RunRebuilds();
    }
    static int32_t QueuedLayouts() { return CanvasRebuildQueue::get_Instance()->layoutSet->get_Count(); }
    static void RunQueue() { CanvasRebuildQueue::get_Instance()->RunRebuilds(); }
    // A child of the size with a layout element preferring the width.
    Ref<LayoutElement> ElementChild(GameObject* parent, float preferredWidth, float minWidth = 0.0f,
                                    float width = 10.0f, float height = 10.0f)
    {
        // The preferred and minimum values are used for both axes, so the same helper serves rows
        // and columns. The rectangle starts at 10 × 10 by default, unlike the preferred sizes the
        // tests pass, so a child that was never sized is noticed.
        Ref<LayoutElement> element = Add<LayoutElement>(*NewRectObject("child", parent, width, height));
        element->set_widthPreferred(preferredWidth);
        element->set_heightPreferred(preferredWidth);
        element->set_widthMinimum(minWidth);
        element->set_heightMinimum(minWidth);
        return element;
    }
    static Ref<RectTransform> RectOfComponent(Ref<VeltoEngine::Component> component)
    {
        return As<RectTransform>(component->get_transform());
    }
    // Distance of the child's left side from the parent's left edge, and of
    // its top from the parent's top edge (the group's placement).
    static float LeftInset(Ref<RectTransform> child)
    {
        // Holds only for a child anchored at the parent's left edge with both anchors together,
        // where sizeDelta is the width itself. A pivot of 0.5, a width of 50 and a position of 30
        // give 30 - 25 = 5.
        return child->get_anchoredPosition().x - child->get_pivot().x * child->get_sizeDelta().x;
    }
    static float TopInset(Ref<RectTransform> child)
    {
        // Positions grow upwards while the inset grows downwards, hence the negated y; the part of
        // the child above its pivot is then taken off. With a pivot of 0.5, a height of 50 and a y
        // of -30 the inset is 30 - 25 = 5.
        return -child->get_anchoredPosition().y - (1.0f - child->get_pivot().y) * child->get_sizeDelta().y;
    }
};

// The layout components declare the companion they work on, and the groups
// and the aspect fitter one per object (the grid and the two lines share
// their base's one).
TEST_F(UILayoutGroupTest, LayoutComponentsDeclareTheirCompanionAndHowManyAnObjectHolds)
{
    using VeltoEngine::AttributeHelperEngine;
    // One row of the table: a component type with the attributes it is expected to declare.
    struct Declared
    {
        Ref<System::Type> type;
        Ref<System::Type> companion;
        Ref<System::Type> single; // the class whose one-per-object rule applies, or none
    };
    const Ref<System::Type> base = TypeOf<LayoutGroupBase>();
    const Declared declared[] = {
        {TypeOf<LayoutElement>(), TypeOf<RectTransform>(), nullptr},
        {TypeOf<HorizontalLayoutGroup>(), TypeOf<RectTransform>(), base},
        {TypeOf<VerticalLayoutGroup>(), TypeOf<RectTransform>(), base},
        {TypeOf<GridLayoutGroup>(), TypeOf<RectTransform>(), base},
        {TypeOf<AspectRatioFitter>(), TypeOf<RectTransform>(), TypeOf<AspectRatioFitter>()},
        {TypeOf<ContentSizeFitter>(), TypeOf<RectTransform>(), nullptr},
        {TypeOf<CanvasScaler>(), TypeOf<VeltoEngine::Canvas>(), nullptr},
    };
    for (const Declared& d : declared)
    {
        Ref<Array<System::Type>> required = AttributeHelperEngine::GetRequiredComponents(d.type);
        ASSERT_TRUE(required) << d.type->ToString()->ToUtf8();
        // Only the first required component is compared. The assertion before it keeps a type
        // without any from being indexed through a null array.
        EXPECT_EQ((*required)[0].Get(), d.companion.Get()) << d.type->ToString()->ToUtf8();
        // For a type that may occur several times on one object both sides are null, so the same
        // comparison covers both kinds of row.
        EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(d.type).Get(), d.single.Get())
            << d.type->ToString()->ToUtf8();
    }
}

TEST_F(UILayoutGroupTest, TheRectangleHelpersInsetSizeAndFlip)
{
    GameObject* parent = NewRectObject("parent", nullptr, 400.0f, 300.0f);
    Ref<RectTransform> rect = RectOf(NewRectObject("child", parent, 10.0f, 10.0f));
    rect->set_pivot(Vector2(0.5f, 0.5f));
    // The inset fixes both y anchors to the parent's top and puts the pivot below it by the inset
    // plus the part of the size above the pivot: 10 + 50 * 0.5 = 35, so y is -35.
    rect->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 10.0f, 50.0f);
    EXPECT_FLOAT_EQ(rect->get_anchorMin().y, 1.0f);
    EXPECT_FLOAT_EQ(rect->get_anchorMax().y, 1.0f);
    EXPECT_FLOAT_EQ(rect->get_sizeDelta().y, 50.0f);
    EXPECT_FLOAT_EQ(rect->get_anchoredPosition().y, -35.0f);

    rect->set_anchorMin(Vector2(0.25f, 0.0f));
    rect->set_anchorMax(Vector2(0.75f, 1.0f));
    // The anchors span half of the parent's 400 units, which is already the wanted 200, so nothing
    // remains for sizeDelta to add.
    rect->SetSizeWithCurrentAnchors(0, 200.0f);
    EXPECT_FLOAT_EQ(rect->get_sizeDelta().x, 0.0f);
    Ref<RectTransform> loose = RectOf(NewRectObject("loose"));
    loose->set_anchorMax(Vector2(1.0f, 1.0f));
    // Without a parent the stretched anchors span nothing, so the whole 200 has to come from
    // sizeDelta.
    loose->SetSizeWithCurrentAnchors(0, 200.0f);
    EXPECT_FLOAT_EQ(loose->get_sizeDelta().x, 200.0f);

    // Twice restores every value, children included.
    Ref<RectTransform> grandchild = RectOf(NewRectObject("grandchild", parent, 20.0f, 30.0f));
    Ref<RectTransform> root = RectOf(parent);
    root->set_anchoredPosition(Vector2(7.0f, 3.0f));
    grandchild->set_anchorMax(Vector2(0.3f, 0.0f));
    // Axis 0 is the horizontal one. The root's x is negated, and as the call is recursive the
    // grandchild is mirrored too: its anchors 0 to 0.3 become 0.7 to 1, and its pivot goes from 0
    // to 1.
    RectTransformUtility::FlipLayoutOnAxis(root, 0, false, true);
    EXPECT_FLOAT_EQ(root->get_anchoredPosition().x, -7.0f);
    EXPECT_FLOAT_EQ(grandchild->get_anchorMin().x, 0.7f);
    EXPECT_FLOAT_EQ(grandchild->get_pivot().x, 1.0f);
    RectTransformUtility::FlipLayoutOnAxis(root, 0, false, true);
    EXPECT_FLOAT_EQ(root->get_anchoredPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(grandchild->get_anchorMax().x, 0.3f);
    EXPECT_FLOAT_EQ(grandchild->get_pivot().x, 0.0f);
    // Swaps the two axes of this rectangle only. The 20 × 30 size becomes 30 × 20, while the
    // anchors stay because positioning is kept.
    RectTransformUtility::FlipLayoutAxes(grandchild, true, false);
    EXPECT_FLOAT_EQ(grandchild->get_sizeDelta().x, 30.0f);
    EXPECT_FLOAT_EQ(grandchild->get_anchorMax().x, 0.3f); // kept: keep positioning

    // A null camera projects along +z from z = -100.
    Vector2 local(1.0f, 1.0f);
    // The root's pivot sits at (7, 3) again after the double flip, so the screen point (107, 53)
    // is (100, 50) from it.
    EXPECT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(root, Vector2(107.0f, 53.0f), nullptr, local));
    EXPECT_FLOAT_EQ(local.x, 100.0f);
    EXPECT_FLOAT_EQ(local.y, 50.0f);
}

// A corner array of three elements is refused with an error and left as it
// was; a rectangle turned edge-on to the screen ray is never hit and gives
// the origin.
TEST_F(UILayoutGroupTest, AShortCornerArrayAndAnEdgeOnRectangleChangeNothing)
{
    Ref<RectTransform> rect = RectOf(NewRectObject("rect", nullptr, 40.0f, 20.0f));
    rect->set_pivot(Vector2(0.5f, 0.5f));
    Ref<Array<VeltoEngine::Vector3>> corners(Array<VeltoEngine::Vector3>::New(3));
    (*corners)[0] = VeltoEngine::Vector3(7.0f, 7.0f, 7.0f);
    {
        ScopedLogCapture log;
        rect->GetLocalCorners(corners);
        rect->FillWorldCorners(nullptr);
        // One error from each call: the array that is too short and the null one.
        EXPECT_EQ(log.Errors().size(), 2u);
    }
    EXPECT_EQ((*corners)[0].x, 7.0f);
    // The elements of a new array start at zero, so a zero here shows that the refused call did
    // not fill the part that would have fitted.
    EXPECT_EQ((*corners)[2].x, 0.0f);

    Ref<Array<VeltoEngine::Vector3>> four(Array<VeltoEngine::Vector3>::New(4));
    rect->GetLocalCorners(four);
    // Corners run from the lower left by way of the upper left, so index 1 is the upper left and
    // index 3 the lower right. Around a centred pivot a 40 × 20 rectangle reaches 20 sideways and
    // 10 up.
    EXPECT_FLOAT_EQ((*four)[1].y, 10.0f);
    EXPECT_FLOAT_EQ((*four)[3].x, 20.0f);

    // Turned so that its normal has no z at all (the squares of x and y sum
    // to one half exactly): the ray along +z runs in its plane.
    rect->set_rotation(VeltoEngine::Quaternion(0.5f, 0.5f, 0.0f, 0.70710677f));
    // Starts away from zero so that the checks below can tell a written origin from an output left
    // alone.
    Vector2 local(5.0f, 5.0f);
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, Vector2(1.0f, 1.0f), nullptr, local));
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);
}

// The element compares each new value with the stored one and asks for a rebuild only if they
// differ and it is enabled. Switching it on or off asks for one as well, which is why the queue is
// drained between the steps.
TEST_F(UILayoutGroupTest, ALayoutElementRequestsRebuildsOnlyOnRealChangesWhileActive)
{
    GameObject* row = NewRectObject("row", nullptr, 300.0f, 40.0f);
    Add<HorizontalLayoutGroup>(*row);
    GameObject* childObject = NewRectObject("child", row, 10.0f, 10.0f);
    Ref<LayoutElement> element = Add<LayoutElement>(*childObject);
    RunQueue();
    // Every size is -1: the query falls back to the defaults.
    EXPECT_FLOAT_EQ(LayoutQuery::PreferredWidthOf(RectOfComponent(element)), 0.0f);
    EXPECT_FLOAT_EQ(LayoutQuery::FlexibleHeightOf(RectOfComponent(element)), 0.0f);

    // -1 is the value already stored, so this is no change and queues nothing.
    element->set_widthMinimum(-1.0f);
    EXPECT_EQ(QueuedLayouts(), 0);
    element->set_widthMinimum(20.0f);
    EXPECT_EQ(QueuedLayouts(), 1);
    RunQueue();
    element->set_enabled(false);
    // Takes out the request made by disabling the element, so that the next count shows only what
    // the setter does.
    RunQueue();
    element->set_widthPreferred(40.0f);
    EXPECT_EQ(QueuedLayouts(), 0);
    // The width stored while the element was off has reached no layout yet; enabling it queues the
    // row once, and that rebuild picks the width up.
    element->set_enabled(true);
    EXPECT_EQ(QueuedLayouts(), 1);
}

// Five children cover the cases: a plain one, an inactive one, one without a rectangle, one whose
// only layout element opts out, and one with two elements of which a single one opts out. The
// first and the last are placed, in sibling order.
TEST_F(UILayoutGroupTest, TheGroupCollectsOnlyActiveRectChildrenThatDoNotAllOptOut)
{
    GameObject* row = NewRectObject("row", nullptr, 300.0f, 40.0f);
    Ref<HorizontalLayoutGroup> group = Add<HorizontalLayoutGroup>(*row);
    GameObject* plain = NewRectObject("plain", row);
    NewRectObject("inactive", row)->SetActive(false);
    NewObject("not a rect", row);
    GameObject* excluded = NewRectObject("excluded", row);
    Add<LayoutElement>(*excluded)->set_excludeFromLayout(true);
    GameObject* mixed = NewRectObject("mixed", row);
    Add<LayoutElement>(*mixed)->set_excludeFromLayout(true);
    // The second element does not opt out, and one such element is enough to keep the child in the
    // layout.
    Add<LayoutElement>(*mixed);
    // Lays the row out directly, without waiting for the queue, so the collected children can be
    // read straight after it.
    LayoutRebuildRequest::RebuildNow(RectOf(row));
    Ref<LayoutGroupBase::RectList> placed = group->get_placedChildren();
    ASSERT_EQ(placed->Count(), 2);
    EXPECT_EQ(InstanceIDOf((*placed)[0]), InstanceIDOf(RectOf(plain)));
    EXPECT_EQ(InstanceIDOf((*placed)[1]), InstanceIDOf(RectOf(mixed)));
    // The excluded child was neither measured nor placed: its size is its own.
    EXPECT_FLOAT_EQ(RectOf(excluded)->get_sizeDelta().x, 100.0f);
}

TEST_F(UILayoutGroupTest, TheChildAnchorSharesTheSurplusAndRebuildRequestsWaitOutTheLayoutRunAndSkipNestedGroups)
{
    GameObject* box = NewRectObject("box", nullptr, 200.0f, 200.0f);
    Ref<GridLayoutGroup> group = Add<GridLayoutGroup>(*box);
    // Anchor 4 is the centre of the nine positions, so half of the surplus goes before the content
    // on either axis: (200 - 100) * 0.5 = 50.
    group->set_childAnchor(4);
    EXPECT_FLOAT_EQ(group->LeadingOffset(0, 100.0f), 50.0f);
    EXPECT_FLOAT_EQ(group->LeadingOffset(1, 100.0f), 50.0f);
    RectOf(box)->set_sizeDelta(Vector2(50.0f, 50.0f));
    // Content larger than the box gives a negative surplus, which is shared in the same way: (50 -
    // 100) * 0.5 = -25, so it sticks out equally on both sides.
    EXPECT_FLOAT_EQ(group->LeadingOffset(0, 100.0f), -25.0f);
    RunQueue();

    Ref<CanvasRebuildQueue> queue = CanvasRebuildQueue::get_Instance();
    // Set by hand to imitate a layout pass in progress. A change made during one must not enter
    // the queue at once, so the request is put off to a later frame.
    queue->layoutRunning = true;
    group->set_innerMargin(New<VeltoEngine::RectOffset>(1, 1, 1, 1));
    queue->layoutRunning = false;
    EXPECT_EQ(QueuedLayouts(), 0);
    RunUIFrame();
    RunUIFrame();
    // By now the postponed request has arrived, and the single margin change has led to a single
    // entry.
    EXPECT_EQ(QueuedLayouts(), 1);
    RunQueue();

    // A group inside another is reached by its parent's rebuild: its own
    // resize asks for nothing, the outer group's does.
    Ref<HorizontalLayoutGroup> inner = Add<HorizontalLayoutGroup>(*NewRectObject("inner", box, 20.0f, 20.0f));
    // Adding the inner group queues requests of its own; they are run off before the resizes are
    // counted.
    RunQueue();
    RectOfComponent(inner)->set_sizeDelta(Vector2(30.0f, 30.0f));
    EXPECT_EQ(QueuedLayouts(), 0);
    RectOf(box)->set_sizeDelta(Vector2(60.0f, 60.0f));
    EXPECT_EQ(QueuedLayouts(), 1);
}

// Each case builds its own row with margins of 5 on the left and right and gaps of 10, so three
// children leave 300 - 10 - 20 = 270 units to share in the wide rows.
TEST_F(UILayoutGroupTest, ARowMeasuresAndPlacesItsChildren)
{
    struct Case
    {
        const char* what;
        bool expand;
        float width;
        float minWidth;
        std::vector<float> lefts;
        std::vector<float> widths;
    };
    // Without expansion the children take 50, 60 and 70, starting at 5, 5 + 50 + 10 = 65 and 65 +
    // 60 + 10 = 135. Expansion shares the spare 300 - 210 = 90 as 30 each, giving 80, 90 and 100.
    // A row of 30 cannot hold three minimums of 20, so the children stay at 20 and run past its
    // right edge.
    const Case cases[] = {
        {"preferred sizes", false, 300.0f, 0.0f, {5.0f, 65.0f, 135.0f}, {50.0f, 60.0f, 70.0f}},
        {"expand shares the surplus", true, 300.0f, 0.0f, {5.0f, 95.0f, 195.0f}, {80.0f, 90.0f, 100.0f}},
        {"narrower than the minimums", false, 30.0f, 20.0f, {5.0f, 35.0f, 65.0f}, {20.0f, 20.0f, 20.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* row = NewRectObject("row", nullptr, c.width, 40.0f);
        Ref<HorizontalLayoutGroup> group = Add<HorizontalLayoutGroup>(*row);
        group->set_innerMargin(New<VeltoEngine::RectOffset>(5, 5, 0, 0));
        group->set_ItemGap(10.0f);
        group->set_ExpandChildWidths(c.expand);
        Ref<ScriptList<LayoutElement>> children = New<ScriptList<LayoutElement>>();
        for (float preferred : {50.0f, 60.0f, 70.0f})
            children->Add(ElementChild(row, preferred, c.minWidth));
        LayoutRebuildRequest::RebuildNow(RectOf(row));
        // Sum of the preferred widths, two gaps and both margins: 180 + 20 + 10. It depends
        // neither on the row's actual width nor on expansion, so it is the same for all three
        // cases.
        EXPECT_FLOAT_EQ(group->WidthPreferred(), 210.0f);
        for (int32_t i = 0; i < children->Count(); ++i)
        {
            Ref<RectTransform> rect = RectOfComponent(children->get_Item(i));
            EXPECT_FLOAT_EQ(LeftInset(rect), c.lefts[i]) << i;
            EXPECT_FLOAT_EQ(rect->get_sizeDelta().x, c.widths[i]) << i;
        }
    }
}

// Uses the numbers of the row's first case turned by a quarter: the margins are now top and
// bottom, and the insets are measured downwards from the column's top edge.
TEST_F(UILayoutGroupTest, AColumnPlacesOnTheVerticalAxisWhatARowPlacesOnTheHorizontal)
{
    GameObject* column = NewRectObject("column", nullptr, 40.0f, 300.0f);
    Ref<VerticalLayoutGroup> group = Add<VerticalLayoutGroup>(*column);
    group->set_innerMargin(New<VeltoEngine::RectOffset>(0, 0, 5, 5));
    group->set_ItemGap(10.0f);
    // The column has 90 units to spare; with expansion on they would be shared among the children
    // and move the second and third.
    group->set_ExpandChildHeights(false);
    Ref<ScriptList<LayoutElement>> children = New<ScriptList<LayoutElement>>();
    for (float preferred : {50.0f, 60.0f, 70.0f})
        children->Add(ElementChild(column, preferred));
    LayoutRebuildRequest::RebuildNow(RectOf(column));
    EXPECT_FLOAT_EQ(group->HeightPreferred(), 210.0f);
    const float tops[] = {5.0f, 65.0f, 135.0f};
    for (int32_t i = 0; i < children->Count(); ++i)
        EXPECT_FLOAT_EQ(TopInset(RectOfComponent(children->get_Item(i))), tops[i]) << i;

    // Without children only the margins are measured.
    GameObject* empty = NewRectObject("empty", nullptr, 40.0f, 300.0f);
    Ref<VerticalLayoutGroup> bare = Add<VerticalLayoutGroup>(*empty);
    bare->set_innerMargin(New<VeltoEngine::RectOffset>(3, 4, 5, 6));
    bare->set_ItemGap(10.0f);
    LayoutRebuildRequest::RebuildNow(RectOf(empty));
    // Left and right add up to 3 + 4, top and bottom to 5 + 6. The gap of 10 does not count, since
    // there are no two children to put it between.
    EXPECT_FLOAT_EQ(bare->WidthPreferred(), 7.0f);
    EXPECT_FLOAT_EQ(bare->HeightPreferred(), 11.0f);
}

TEST_F(UILayoutGroupTest, AnUnsizedCrossAxisKeepsTheChildAndCentresIt)
{
    GameObject* row = NewRectObject("row", nullptr, 300.0f, 100.0f);
    Ref<HorizontalLayoutGroup> group = Add<HorizontalLayoutGroup>(*row);
    // The group no longer controls the height, so the child keeps its 40 and is only positioned:
    // the centre anchor puts half of the spare 100 - 40 above it, which is 30.
    group->set_SizeChildHeights(false);
    group->set_childAnchor(4);
    Ref<RectTransform> child = RectOf(NewRectObject("child", row, 30.0f, 40.0f));
    LayoutRebuildRequest::RebuildNow(RectOf(row));
    EXPECT_FLOAT_EQ(child->get_sizeDelta().y, 40.0f);
    EXPECT_FLOAT_EQ(TopInset(child), 30.0f);
}

// The cells keep their default size of 100 × 100 without gaps, so every expected inset is a column
// or row index times 100.
TEST_F(UILayoutGroupTest, AGridCountsItsLinesAndFillsFromItsCorner)
{
    struct Case
    {
        const char* what;
        GridConstraint kind;
        int32_t value;
        int32_t children;
        GridStartCorner corner;
        float width, height;
        // Left and top insets of the first and last child; preferred size.
        float firstLeft, firstTop, lastLeft, lastTop, preferredWidth, preferredHeight;
    };
    // Seven in three columns need three rows, the last child alone at the left of row 2. Free
    // prefers the rounded-up square root of 9, 3 columns, but a width of 400 holds 4, so the ninth
    // child opens row 2. From the lower right, the first child is at (100, 100), the second to its
    // left, and the third above the first at (100, 0).
    const Case cases[] = {
        {"7 in 3 columns: rows of 3, 3, 1", GridConstraint::ColumnCount, 3, 7, GridStartCorner::TopLeft, 400, 400, 0, 0,
         0, 200, 300, 300},
        {"6 in 3 columns: exactly 2 rows", GridConstraint::ColumnCount, 3, 6, GridStartCorner::TopLeft, 400, 400, 0, 0,
         200, 100, 300, 200},
        {"free: 3 preferred columns, placed 4 across", GridConstraint::Free, 2, 9, GridStartCorner::TopLeft, 400, 300,
         0, 0, 0, 200, 300, 300},
        {"lower right, rows first: starts lower right, fills leftwards", GridConstraint::ColumnCount, 2, 3,
         GridStartCorner::BottomRight, 200, 200, 100, 100, 100, 0, 200, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* box = NewRectObject("grid", nullptr, c.width, c.height);
        Ref<GridLayoutGroup> grid = Add<GridLayoutGroup>(*box);
        grid->set_ConstraintKind(c.kind);
        // Read only when columns or rows are fixed; the 2 in the free case has no influence on its
        // result.
        grid->set_ConstraintValue(c.value);
        grid->set_FirstCorner(c.corner);
        Ref<ScriptList<RectTransform>> children = New<ScriptList<RectTransform>>();
        for (int32_t i = 0; i < c.children; ++i)
            children->Add(RectOf(NewRectObject("cell", box, 10.0f, 10.0f)));
        LayoutRebuildRequest::RebuildNow(RectOf(box));
        EXPECT_FLOAT_EQ(LeftInset(children->get_Item(0)), c.firstLeft);
        EXPECT_FLOAT_EQ(TopInset(children->get_Item(0)), c.firstTop);
        EXPECT_FLOAT_EQ(LeftInset(children->get_Item(children->Count() - 1)), c.lastLeft);
        EXPECT_FLOAT_EQ(TopInset(children->get_Item(children->Count() - 1)), c.lastTop);
        EXPECT_FLOAT_EQ(grid->WidthPreferred(), c.preferredWidth);
        EXPECT_FLOAT_EQ(grid->HeightPreferred(), c.preferredHeight);
        // The children were made 10 units wide: the grid gives them its cell size and ignores
        // their own.
        EXPECT_FLOAT_EQ(children->get_Item(0)->get_sizeDelta().x, 100.0f);
    }
}

TEST_F(UILayoutGroupTest, AGridWithoutRoomPerCellOrWithAStoredZeroCountStillPlaces)
{
    // A cell plus its gap taking no room: one line holds every child.
    GameObject* box = NewRectObject("grid", nullptr, 300.0f, 300.0f);
    Ref<GridLayoutGroup> grid = Add<GridLayoutGroup>(*box);
    grid->set_CellExtent(Vector2(10.0f, 10.0f));
    // Cell and gap cancel out to a step of 10 - 10 = 0, so the number of cells that fit cannot be
    // found by dividing the width by the step.
    grid->set_CellGap(Vector2(-10.0f, 0.0f));
    Ref<ScriptList<RectTransform>> cells = New<ScriptList<RectTransform>>();
    for (int32_t i = 0; i < 3; ++i)
        cells->Add(RectOf(NewRectObject("cell", box)));
    LayoutRebuildRequest::RebuildNow(RectOf(box));
    for (int32_t i = 0; i < cells->Count(); ++i)
        EXPECT_FLOAT_EQ(TopInset(cells->get_Item(i)), 0.0f);

    // The setter raises anything below 1 to 1, so a count of zero can only get in by writing the
    // field itself, as the loop below does.
    grid->set_ConstraintValue(0);
    EXPECT_EQ(grid->get_ConstraintValue(), 1);
    // The gap must be back at zero for the insets below: with a step of zero width the third cell
    // of a single row would lie at 0 instead of 20.
    grid->set_CellGap(Vector2(0.0f, 0.0f));
    // Loaded data may hold a count below 1: it counts as 1, as the setter
    // would store it, instead of dividing by zero.
    for (GridConstraint kind : {GridConstraint::ColumnCount, GridConstraint::RowCount})
    {
        grid->set_ConstraintKind(kind);
        grid->constraintValue = 0;
        LayoutRebuildRequest::RebuildNow(RectOf(box));
        // With a count of 1 the three cells form a single line: no offset across it, and the third
        // one 2 * 10 = 20 along it. Rows are the mirror image of columns, so each check picks its
        // axis by the kind.
        EXPECT_FLOAT_EQ(
            kind == GridConstraint::ColumnCount ? LeftInset(cells->get_Item(2)) : TopInset(cells->get_Item(2)), 0.0f);
        EXPECT_FLOAT_EQ(
            kind == GridConstraint::ColumnCount ? TopInset(cells->get_Item(2)) : LeftInset(cells->get_Item(2)), 20.0f);
        EXPECT_FLOAT_EQ(kind == GridConstraint::ColumnCount ? grid->HeightPreferred() : grid->WidthPreferred(), 30.0f);
        EXPECT_FLOAT_EQ(kind == GridConstraint::ColumnCount ? grid->WidthPreferred() : grid->HeightPreferred(), 10.0f);
    }
}

TEST_F(UILayoutGroupTest, TheAspectFitterSizesAtOnceAndTheContentFitterInThePass)
{
    struct Case
    {
        AspectFitMode mode;
        float ratio;
        Vector2 sizeDelta;
    };
    // The fitter stretches over the 400 × 300 parent, so sizeDelta is the difference from the
    // parent's size. Ratio 1 fits as 300 × 300 (-100 wide) and covers as 400 × 400 (+100 high);
    // ratio 2 fits as 400 × 200 (-100 high) and covers as 600 × 300 (+200 wide).
    const Case cases[] = {
        {AspectFitMode::FitInsideParent, 1.0f, {-100.0f, 0.0f}},
        {AspectFitMode::CoverParent, 1.0f, {0.0f, 100.0f}},
        {AspectFitMode::FitInsideParent, 2.0f, {0.0f, -100.0f}},
        {AspectFitMode::CoverParent, 2.0f, {200.0f, 0.0f}},
    };
    GameObject* parent = NewRectObject("parent", nullptr, 400.0f, 300.0f);
    for (const Case& c : cases)
    {
        Ref<AspectRatioFitter> fitter = Add<AspectRatioFitter>(*NewRectObject("fit", parent));
        fitter->set_ratio(c.ratio);
        fitter->set_fitMode(c.mode);
        // Read without running the queue, as the aspect fitter resizes its rectangle from within
        // the setter.
        const Vector2 delta = RectOfComponent(fitter)->get_sizeDelta();
        EXPECT_FLOAT_EQ(delta.x, c.sizeDelta.x) << static_cast<int>(c.mode) << " " << c.ratio;
        EXPECT_FLOAT_EQ(delta.y, c.sizeDelta.y) << static_cast<int>(c.mode) << " " << c.ratio;
    }
    Ref<AspectRatioFitter> follower = Add<AspectRatioFitter>(*NewRectObject("follow", parent, 200.0f, 10.0f));
    follower->set_ratio(2.0f);
    follower->set_fitMode(AspectFitMode::WidthDrivesHeight);
    // The width stays at 200 and the height becomes width over ratio, 200 / 2.
    EXPECT_FLOAT_EQ(RectOfComponent(follower)->get_rect().GetHeight(), 100.0f);
    follower->set_enabled(false);
    // With the fitter enabled this would give 200 / 4 = 50; a disabled one leaves the rectangle at
    // the height it last set.
    follower->set_ratio(4.0f);
    EXPECT_FLOAT_EQ(RectOfComponent(follower)->get_rect().GetHeight(), 100.0f);

    GameObject* label = NewRectObject("label", nullptr, 33.0f, 20.0f);
    Add<LayoutElement>(*label)->set_widthPreferred(120.0f);
    Ref<ContentSizeFitter> content = Add<ContentSizeFitter>(*label);
    content->set_widthFit(SizeFitMode::FitPreferred);
    // Still the original width: the content fitter has only queued a rebuild so far, and the
    // layout run below applies the element's preferred 120.
    EXPECT_FLOAT_EQ(RectOf(label)->get_rect().GetWidth(), 33.0f);
    RunQueue();
    EXPECT_FLOAT_EQ(RectOf(label)->get_rect().GetWidth(), 120.0f);
    EXPECT_FLOAT_EQ(RectOf(label)->get_rect().GetHeight(), 20.0f); // FitNone: never touched
    content->set_widthFit(SizeFitMode::FitPreferred);
    // The same fit mode again is no change, so no rebuild is requested.
    EXPECT_EQ(QueuedLayouts(), 0);
}

namespace
{
// Kept outside the fixture because the shell callback is a plain function without access to it.
// The value outlasts a test, so a test that depends on it has to set it first. Zero stands for an
// unknown density.
float s_TestScreenDpi = 0.0f;
float UITestScreenDpi()
{
    return s_TestScreenDpi;
}
} // namespace

// Replaces the density callback and lets tests change the screen size. Both are global, so they
// are saved in SetUp and put back in TearDown; otherwise later tests would run with a foreign
// screen.
class UICanvasScalerTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        // Created only when none exists yet; TearDown leaves it in place for the tests that
        // follow.
        if (ScreenManagerInstance() == nullptr)
            CreateScreenManager();
        m_Callbacks = GetShellCallbacks();
        // Starts from a copy of the current callbacks, so that everything but the density keeps
        // working as before.
        ShellCallbacks callbacks = m_Callbacks;
        callbacks.screenDPI = &UITestScreenDpi;
        SetShellCallbacks(callbacks);
        m_Screen = GetScreenState();
    }
    void TearDown() override
    {
        SetShellCallbacks(m_Callbacks);
        GetScreenState() = m_Screen;
        UIWorldTest::TearDown();
    }
    UI::Canvas* NewCanvas(int32_t renderMode)
    {
        GameObject* root = NewRectObject("canvas", nullptr, 100.0f, 100.0f);
        auto* canvas = NewTestObject<UI::Canvas>();
        // The mode is stored before the canvas is attached and loaded, so that it already loads as
        // an overlay or world canvas.
        canvas->SetStoredRenderMode(renderMode);
        root->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        return canvas;
    }
    Ref<CanvasScaler> NewScaler(UI::Canvas* canvas) { return Add<CanvasScaler>(*canvas->GetGameObject()); }

    ShellCallbacks m_Callbacks;
    IPhoneScreenState m_Screen;
};

// The screen is twice as wide as the 800 × 600 reference and equally high, so the width ratio is 2
// and the height ratio 1, and each mode shows which of them it uses.
TEST_F(UICanvasScalerTest, TheScreenSizeAgainstTheReferenceGivesTheScale)
{
    GetScreenState().width = 1600;
    GetScreenState().height = 600;
    struct Case
    {
        ScreenMatchMode mode;
        float blend;
        float scale;
    };
    // Blending works on the logarithms of the ratios: halfway between 2 and 1 is the square root
    // of 2, not 1.5. Blends outside 0 to 1 count as the nearer end, so 1.5 gives 1 and -1 gives 2.
    const Case cases[] = {
        {ScreenMatchMode::BlendAxes, 0.0f, 2.0f},      {ScreenMatchMode::BlendAxes, 0.5f, std::sqrt(2.0f)},
        {ScreenMatchMode::BlendAxes, 1.0f, 1.0f},      {ScreenMatchMode::BlendAxes, 1.5f, 1.0f},
        {ScreenMatchMode::BlendAxes, -1.0f, 2.0f},     {ScreenMatchMode::UseSmallerRatio, 0.0f, 1.0f},
        {ScreenMatchMode::UseLargerRatio, 0.0f, 2.0f},
    };
    UI::Canvas* canvas = NewCanvas(UI::kRenderModeOverlay);
    Ref<CanvasScaler> scaler = NewScaler(canvas);
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreen);
    for (const Case& c : cases)
    {
        scaler->set_screenMatchMode(c.mode);
        scaler->set_widthHeightBlend(c.blend);
        // The scaler recomputes its factor during the frame, so each case needs one before the
        // canvas is read.
        RunUIFrame();
        EXPECT_NEAR(canvas->GetScaleFactor(), c.scale, 1e-5f) << static_cast<int>(c.mode) << " " << c.blend;
    }
    EXPECT_FLOAT_EQ(canvas->GetReferencePixelsPerUnit(), 100.0f);

    // Disabling hands the canvas back its neutral factor of 1 at once, without another frame.
    scaler->set_enabled(false);
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(canvas->GetReferencePixelsPerUnit(), 100.0f);
}

// A canvas meant for display 1 of a device with one display scales to the
// main screen. The canvas has no setter for its display, so the test writes
// the stored field where the canvas's type tree places it in the object.
TEST_F(UICanvasScalerTest, ACanvasForASecondDisplayOfAOneDisplayDeviceScalesToTheMainScreen)
{
    GetScreenState().width = 1600;
    GetScreenState().height = 600;
    UI::Canvas* canvas = NewCanvas(UI::kRenderModeOverlay);
    TypeTree tree;
    {
        // Runs the canvas's own serialization over the live object, which records for each field
        // how far it lies from the object's start.
        TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, canvas, sizeof(UI::Canvas));
        canvas->Transfer(builder);
    }
    const int32_t offset = tree.Root().FindByPath("m_TargetDisplay").ByteOffset();
    // Stops before the write below if no offset was found, since a negative one would write in
    // front of the object.
    ASSERT_GE(offset, 0);
    // The display index is stored as a single byte, so exactly one is written; the getter then
    // confirms that the right field was hit.
    reinterpret_cast<int8_t*>(canvas)[offset] = 1;
    ASSERT_EQ(canvas->GetTargetDisplay(), 1);
    ASSERT_EQ(VeltoEngine::Display::get_displays()->get_Length(), 1);

    Ref<CanvasScaler> scaler = NewScaler(canvas);
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreen);
    scaler->set_screenMatchMode(ScreenMatchMode::BlendAxes);
    scaler->set_widthHeightBlend(0.0f);
    // Drops whatever the setup logged, so the last check covers only the frame in which the scaler
    // looks for its display.
    m_Log.Clear();
    RunUIFrame();
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 2.0f) << "1600 wide against the reference's 800";
    EXPECT_TRUE(m_Log.Errors().empty());
}

TEST_F(UICanvasScalerTest, PhysicalSizesFollowTheScreenDensityAndWorldCanvasesTheirOwnFactor)
{
    UI::Canvas* canvas = NewCanvas(UI::kRenderModeOverlay);
    Ref<CanvasScaler> scaler = NewScaler(canvas);
    scaler->set_scaleMode(CanvasScaleMode::FixedPhysicalSize);
    s_TestScreenDpi = 326.0f;
    RunUIFrame();
    // The default unit is the point, 72 to the inch, so the factor is the number of pixels per
    // point.
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 326.0f / 72.0f);
    // The 100 reference pixels are converted from the default sprite density to the unit: 100 * 72
    // / 96 = 75.
    EXPECT_FLOAT_EQ(canvas->GetReferencePixelsPerUnit(), 75.0f);
    s_TestScreenDpi = 0.0f;
    scaler->set_physicalUnit(PhysicalUnit::Inches);
    RunUIFrame();
    // With no density reported the fallback of 96 is used, and as there is one inch per inch the
    // factor is 96 / 1.
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 96.0f);

    UI::Canvas* world = NewCanvas(UI::kRenderModeWorld);
    Ref<CanvasScaler> worldScaler = NewScaler(world);
    worldScaler->set_scaleMode(CanvasScaleMode::ScaleWithScreen);
    worldScaler->set_dynamicPixelsPerUnit(3.0f);
    RunUIFrame();
    // A world canvas has no screen to fit, so the scale mode is ignored and the dynamic pixels per
    // unit become the factor.
    EXPECT_FLOAT_EQ(world->GetScaleFactor(), 3.0f);

    // The setters keep these values away from zero, as they are used as scales and divisors: the
    // factor is at least 0.01 and the sprite density at least 1.
    scaler->set_scaleFactor(0.0f);
    EXPECT_FLOAT_EQ(scaler->get_scaleFactor(), 0.01f);
    scaler->set_defaultSpriteDpi(0.0f);
    EXPECT_FLOAT_EQ(scaler->get_defaultSpriteDpi(), 1.0f);
    // Components too close to zero are moved out to 0.00001 with their sign kept; zero itself
    // counts as positive. The screen size is divided by them.
    scaler->set_referenceResolution(Vector2(0.0f, -0.000001f));
    EXPECT_FLOAT_EQ(scaler->get_referenceResolution().x, 0.00001f);
    EXPECT_FLOAT_EQ(scaler->get_referenceResolution().y, -0.00001f);
}
} // namespace UITests
