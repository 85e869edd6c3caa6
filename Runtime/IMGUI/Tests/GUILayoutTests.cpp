// The script-side layout engine: groups measured and placed by hand, and the
// per-owner trees walked again by a later event.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/ScriptGUITestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIAutoLayoutEngine.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace GUILayoutScripts
{
using GameScripts::ScriptLog;
using VeltoEngine::GUIAutoLayout;

// Returns a new array of two options, so the button's size is fixed by them and does not depend on
// its text or style.
Ref<Array<VeltoEngine::LayoutOption>> LayoutProbeSize(float width, float height)
{
    Ref<Array<VeltoEngine::LayoutOption>> options = Array<VeltoEngine::LayoutOption>::New(2);
    (*options)[0] = GUIAutoLayout::FixedWidth(width);
    (*options)[1] = GUIAutoLayout::FixedHeight(height);
    return options;
}

// Two buttons in a 300-point row with a flexible space between them.
class AutoLayoutProbe : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GUISkin> skin;
    void OnGUI()
    {
        // The skin is made on the first OnGUI and kept in the field, so later events draw with the
        // same styles.
        if (skin.GetObject() == nullptr)
        {
            skin = Cast<VeltoEngine::GUISkin>(
                VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
            skin->set_button(New<VeltoEngine::GUIStyle>());
        }
        // Set on each OnGUI, before any control, because the layout calls below are given no style
        // and take theirs from the skin.
        VeltoEngine::GUI::SetSkin(skin);
        Ref<Array<VeltoEngine::LayoutOption>> row = Array<VeltoEngine::LayoutOption>::New(1);
        (*row)[0] = GUIAutoLayout::FixedWidth(300.0f);
        // The fixed 300 is what gives the flexible space something to fill; a row without it would
        // be free to shrink around the two buttons.
        GUIAutoLayout::OpenRow(row);
        if (GUIAutoLayout::ShowButton(Ref<System::String>(System::String::New("a")), LayoutProbeSize(50, 20)))
            ScriptLog().push_back("a");
        // Takes what the buttons leave, 300 - 50 - 50 = 200, so the second button starts at 250.
        GUIAutoLayout::AddFlexibleSpace();
        // The second button comes with content of its own.
        Ref<VeltoEngine::GUIContent> content = New<VeltoEngine::GUIContent>();
        content->SetText(Ref<System::String>(System::String::New("b")));
        if (GUIAutoLayout::ShowContentButton(content, LayoutProbeSize(50, 20)))
            ScriptLog().push_back("b");
        // Each event has to make the same layout calls in the same order, closing included, since
        // later events take back the rects by position.
        GUIAutoLayout::CloseRow();
    }
};

// A laid-out window at (100, 100) with a button at its top left and a drag
// strip along its bottom.
class WindowLayoutProbe : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GUISkin> skin;
    // Carries the window's position from one event to the next. It is public so that the test can
    // read where a drag left the window.
    VeltoEngine::Rect windowRect{100.0f, 100.0f, 200.0f, 100.0f};
    void OnGUI()
    {
        if (skin.GetObject() == nullptr)
        {
            skin = Cast<VeltoEngine::GUISkin>(
                VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
            skin->set_button(New<VeltoEngine::GUIStyle>());
            skin->set_window(New<VeltoEngine::GUIStyle>());
        }
        VeltoEngine::GUI::SetSkin(skin);
        // The returned rect has to be stored, or a drag would be lost at the next event. The ID 7
        // is the one Contents is called with.
        windowRect = GUIAutoLayout::ShowWindow(
            7, windowRect,
            VeltoEngine::GUI::WindowFunction::Create<&WindowLayoutProbe::Contents>(Ref<WindowLayoutProbe>(this)),
            Ref<System::String>(System::String::New("probe")), nullptr);
    }
    // Runs as the window's function, so positions in here count from the window's corner and not
    // the screen's.
    void Contents(int32_t id)
    {
        if (GUIAutoLayout::ShowButton(Ref<System::String>(System::String::New("w")), LayoutProbeSize(50, 20)))
            ScriptLog().push_back("w" + std::to_string(id));
        // The strip covers y 80 to 100 of the window, clear of the button that ends at 20. Coming
        // after the button, it sees only events the button has not used.
        VeltoEngine::GUI::DragWindow(VeltoEngine::Rect(0.0f, 80.0f, 200.0f, 20.0f));
    }
};

// Describes both probes to the script runtime, with their parent, fields and OnGUI. Contents is
// not listed because it is reached through the delegate made in OnGUI and not by name.
void DescribeGUILayoutScripts(ambrel::ImageBuilder& image)
{
    image.Add<WindowLayoutProbe>("", "WindowLayoutProbe",
                                 [](ambrel::ClassBuilder<WindowLayoutProbe>& c)
                                 {
                                     c.Parent<VeltoEngine::MonoBehaviour>()
                                         .Field("skin", &WindowLayoutProbe::skin)
                                         .Field("windowRect", &WindowLayoutProbe::windowRect)
                                         .Method<&WindowLayoutProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                                 });
    image.Add<AutoLayoutProbe>("", "AutoLayoutProbe",
                               [](ambrel::ClassBuilder<AutoLayoutProbe>& c)
                               {
                                   c.Parent<VeltoEngine::MonoBehaviour>()
                                       .Field("skin", &AutoLayoutProbe::skin)
                                       .Method<&AutoLayoutProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                               });
}
} // namespace GUILayoutScripts

namespace
{
using GameScripts::ScriptLog;
using VeltoEngine::GUILayoutUtility;
using VeltoEngine::GUIStyle;
using VeltoEngine::LayoutEntry;
using VeltoEngine::LayoutGroup;
using VeltoEngine::LayoutOption;
using VeltoEngine::ScrollLayoutGroup;

// The initializer runs during static initialization, so the probe classes are registered before
// any SetUp prepares the script world. The lambda's result exists only to give the registration a
// variable to hang on.
const bool s_LayoutClassesAdded = []
{
    VeltoEngine::AddVeltoEngineImageExtension(&GUILayoutScripts::DescribeGUILayoutScripts);
    return true;
}();

constexpr int32_t kLayoutTestLayoutEvent = 8;
constexpr int32_t kLayoutTestRepaintEvent = 7;

// Runs the body and returns the class name of the managed exception it throws, or "nothing" if it
// ends normally. Other C++ exceptions are not caught and fail the test.
std::string LayoutTestRaised(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        return thrown.Exception()->GetClass()->m_Name;
    }
    return "nothing";
}

// Fixes the screen at 800 by 600 for each test and restores the former size afterwards, since
// layouts at the top level are limited by the screen.
class GUILayoutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_LayoutClassesAdded);
        PrepareScriptGUIWorld();
        m_SavedWidth = GetScreenState().width;
        m_SavedHeight = GetScreenState().height;
        GetScreenState().width = 800;
        GetScreenState().height = 600;
    }
    void TearDown() override
    {
        GetScreenState().width = m_SavedWidth;
        GetScreenState().height = m_SavedHeight;
        // Events a test left in the queue would otherwise be handled in the next one.
        GUIEventQueue::Instance().Clear();
    }

    int32_t m_SavedWidth = 0;
    int32_t m_SavedHeight = 0;

    static Ref<GUIStyle> None() { return GUIStyle::get_none(); }

    // A child of fixed limits, with an optional style for its margins.
    static Ref<LayoutEntry> Child(float minWidth, float maxWidth, Ref<GUIStyle> style = Ref<GUIStyle>())
    {
        return New<LayoutEntry>(minWidth, maxWidth, 10.0f, 10.0f, style);
    }

    static Ref<LayoutGroup> Row(float spacing, std::initializer_list<Ref<LayoutEntry>> children)
    {
        Ref<LayoutGroup> row = New<LayoutGroup>();
        // A new group is a column, so a row has to be asked for before it is measured.
        row->isVertical = false;
        row->spacing = spacing;
        for (const Ref<LayoutEntry>& child : children)
            row->Add(child);
        return row;
    }

    // Top and bottom margins are 0. RectOffset takes left, right, top, bottom in that order.
    static Ref<GUIStyle> MarginStyle(int32_t left, int32_t right)
    {
        Ref<GUIStyle> style = New<GUIStyle>();
        style->set_margin(New<VeltoEngine::RectOffset>(left, right, 0, 0));
        return style;
    }

    // The event the engine reads, as a dispatch would have made it current.
    static void SetEvent(int32_t type)
    {
        // An event is created only when none is current; otherwise the existing one just changes
        // its type, so a test can go from layout to repaint on the same object.
        if (VeltoEngine::Event::get_current().GetObject() == nullptr)
            Statics<VeltoEngine::Event>().current = New<VeltoEngine::Event>(0);
        VeltoEngine::Event::get_current()->set_type(type);
    }
};

// One row to measure and place: limits and placed run in parallel, one pair per child, and what
// names the case in a failure message.
struct RowCase
{
    const char* what;
    float spacing;
    std::vector<std::pair<float, float>> limits; // min, max per child
    int32_t stretchingChild;                     // -1: none
    float width;
    // The row's summed limits, spacing between the children included, before any width is handed
    // out.
    float contentMin, contentMax;
    std::vector<std::pair<float, float>> placed; // x, width per child
};

// Each case measures a row, checks the sums, then hands it a width and checks where the children
// land. The fixed case needs 10 + 4 + 20 = 34 and puts the second child at 14. Between limits, 40
// lies halfway from 20 to 60, so each child gets halfway from 10 to 30, which is 20.
TEST_F(GUILayoutTest, RowsShareTheirWidthAmongTheChildren)
{
    const RowCase cases[] = {
        {"fixed children", 4.0f, {{10, 10}, {20, 20}}, -1, 100.0f, 34.0f, 34.0f, {{0, 10}, {14, 20}}},
        // The spacing counts in the content and in the room, so the row ends
        // one spacing short of its width.
        {"stretching child", 4.0f, {{10, 10}, {20, 20}}, 1, 100.0f, 34.0f, 34.0f, {{0, 10}, {14, 82}}},
        {"between limits", 0.0f, {{10, 30}, {10, 30}}, -1, 40.0f, 20.0f, 60.0f, {{0, 20}, {20, 20}}},
        // Placed positions round half to even; the running x stays exact.
        {"rounding", 0.0f, {{2.5f, 2.5f}, {1, 1}, {1, 1}}, -1, 4.5f, 4.5f, 4.5f, {{0, 2}, {2, 1}, {4, 1}}},
    };
    // In the stretching case 100 - 10 - 4 - 4 leaves 82 for the second child, which ends at 96. In
    // the rounding case the exact positions 2.5 and 3.5 become 2 and 4, and the width 2.5 becomes
    // 2.
    for (const RowCase& c : cases)
    {
        Ref<LayoutGroup> row = Row(c.spacing, {});
        for (size_t i = 0; i < c.limits.size(); ++i)
        {
            Ref<LayoutEntry> child = Child(c.limits[i].first, c.limits[i].second);
            // With -1 no index matches, so no child stretches.
            child->stretchWidth = static_cast<int32_t>(i) == c.stretchingChild ? 1 : 0;
            row->Add(child);
        }
        // Measuring has to come before placing, since PlaceHorizontal shares out the width by the
        // limits summed up here.
        row->MeasureWidth();
        EXPECT_FLOAT_EQ(row->contentMinWidth, c.contentMin) << c.what;
        EXPECT_FLOAT_EQ(row->contentMaxWidth, c.contentMax) << c.what;
        row->PlaceHorizontal(0.0f, c.width);
        for (size_t i = 0; i < c.placed.size(); ++i)
        {
            Ref<LayoutEntry> child = row->entries->get_Item(static_cast<int32_t>(i));
            EXPECT_FLOAT_EQ(child->rect.m_XMin, c.placed[i].first) << c.what << " child " << i;
            EXPECT_FLOAT_EQ(child->rect.m_Width, c.placed[i].second) << c.what << " child " << i;
        }
    }
}

TEST_F(GUILayoutTest, SpacesAndMarginsInRowsAndColumns)
{
    // A space adds its size only; the gap after it uses the margin of the
    // last child that was not a space.
    Ref<LayoutEntry> space =
        New<LayoutEntry>(5.0f, 5.0f, 0.0f, 0.0f, GUILayoutUtility::get_spaceStyle(), Ref<Array<LayoutOption>>());
    Ref<LayoutGroup> row = Row(4.0f, {Child(10, 10, MarginStyle(0, 6)), space, Child(10, 10, MarginStyle(3, 0))});
    row->MeasureWidth();
    // Comes to 35. The gap before the last child is 6, the larger of the margins 6 and 3 and not
    // their sum; the final - 4 takes back the spacing counted after the last child.
    EXPECT_FLOAT_EQ(row->contentMinWidth, 10 + 4 + 5 + 6 + 10 + 4 - 4);
    // The outer margins are those at the row's ends, the first child's left and the last child's
    // right, both 0 here. The inner 6 and 3 do not leak out.
    EXPECT_EQ(row->ownMargin->get_left(), 0);
    EXPECT_EQ(row->ownMargin->get_right(), 0);

    // A none-style column hands its children's smallest margins outward.
    Ref<LayoutGroup> column = New<LayoutGroup>();
    column->Add(Child(20, 20, MarginStyle(4, 2)));
    column->Add(Child(30, 30, MarginStyle(8, 1)));
    column->MeasureWidth();
    // With margins the children need 4 + 20 + 2 = 26 and 8 + 30 + 1 = 39. The wider one counts,
    // less the 4 and 1 handed outward, which leaves 34.
    EXPECT_FLOAT_EQ(column->contentMinWidth, (30 + 9) - (4 + 1));
    EXPECT_EQ(column->ownMargin->get_left(), 4);
    EXPECT_EQ(column->ownMargin->get_right(), 1);
    EXPECT_FLOAT_EQ(column->minWidth, 34.0f);
}

// The padding gives 3 + 5 = 8 across and 7 + 11 = 18 down. The fixed sizes of 200 and 300 are set
// to show that a group without children does not use them.
TEST_F(GUILayoutTest, EmptyGroupsMeasureToTheirPaddingAndWidthOptionsForceHeightPadding)
{
    Ref<GUIStyle> padded = New<GUIStyle>();
    padded->set_padding(New<VeltoEngine::RectOffset>(3, 5, 7, 11));
    padded->set_fixedWidth(200.0f);
    padded->set_fixedHeight(300.0f);
    // Run for a row and a column, because measuring sums along one axis and takes the largest
    // along the other, and the empty case must agree in both.
    for (bool vertical : {false, true})
    {
        Ref<LayoutGroup> group = New<LayoutGroup>();
        group->set_style(padded);
        group->isVertical = vertical;
        group->MeasureWidth();
        group->MeasureHeight();
        EXPECT_FLOAT_EQ(group->minWidth, 8.0f) << vertical;
        EXPECT_FLOAT_EQ(group->maxWidth, 8.0f) << vertical;
        EXPECT_FLOAT_EQ(group->minHeight, 18.0f) << vertical;
    }

    Ref<Array<LayoutOption>> options = Array<LayoutOption>::New(1);
    (*options)[0] = VeltoEngine::GUIAutoLayout::FixedWidth(50.0f);
    Ref<LayoutGroup> group = New<LayoutGroup>();
    group->ApplyOptions(options);
    // The flags work crosswise: a width option sets the one for the vertical padding and leaves
    // the horizontal one clear.
    EXPECT_TRUE(group->forcePaddingY);
    EXPECT_FALSE(group->forcePaddingX);
    EXPECT_FLOAT_EQ(group->minWidth, 50.0f);

    // A size option holding an int is refused.
    Ref<LayoutOption> wrong = VeltoEngine::GUIAutoLayout::StretchWidth(true);
    // Relabelling the option keeps its boxed int, while a fixed height is read as a float, so the
    // unboxing cast fails.
    wrong->type = LayoutOption::kFixedHeight;
    (*options)[0] = wrong;
    EXPECT_EQ(LayoutTestRaised([&] { group->ApplyOptions(options); }), "InvalidCastException");
}

// The view asks its parent for at most 32 points although its content needs 500, and remembers the
// real need in measuredMinWidth. Given 200, it sees that 500 does not fit, turns the horizontal
// bar on and lays the content out at its full 500.
TEST_F(GUILayoutTest, AScrollGroupAsksForLittleAndScrollsWideContent)
{
    Ref<ScrollLayoutGroup> view = New<ScrollLayoutGroup>();
    // Both bar styles are set before the first measuring, as the view does not get them from its
    // constructor.
    view->horizontalBarStyle = New<GUIStyle>();
    view->verticalBarStyle = New<GUIStyle>();
    view->Add(Child(500, 500));
    view->MeasureWidth();
    EXPECT_LE(view->minWidth, 32.0f);
    EXPECT_FLOAT_EQ(view->measuredMinWidth, 500.0f);
    view->PlaceHorizontal(0.0f, 200.0f);
    EXPECT_TRUE(view->showHorizontalBar);
    EXPECT_FLOAT_EQ(view->rect.m_Width, 200.0f);
    EXPECT_FLOAT_EQ(view->viewContentWidth, 500.0f);
    // The child keeps its 500 points; squeezing it into 200 would leave nothing to scroll.
    EXPECT_FLOAT_EQ(view->entries->get_Item(0)->rect.m_Width, 500.0f);
}

TEST_F(GUILayoutTest, OnlyLayoutGroupTypesMakeGroups)
{
    EXPECT_EQ(GUILayoutUtility::CreateGroupOfType(TypeOf<ScrollLayoutGroup>())->GetClass(),
              ambrel::ClassOf<ScrollLayoutGroup>());
    // The virtual passes of the made group are its own.
    Ref<LayoutGroup> made = GUILayoutUtility::CreateGroupOfType(TypeOf<ScrollLayoutGroup>());
    Cast<ScrollLayoutGroup>(made)->horizontalBarStyle = New<GUIStyle>();
    made->Add(Child(100, 100));
    made->MeasureWidth();
    // The call goes through a plain LayoutGroup reference, so 32 instead of the child's 100 shows
    // that the scroll group's own measuring ran.
    EXPECT_FLOAT_EQ(made->minWidth, 32.0f);
    // LayoutEntry can be a child in a group but is no group type itself, so asking for one raises
    // an exception instead of giving back an unusable object.
    EXPECT_EQ(LayoutTestRaised([] { GUILayoutUtility::CreateGroupOfType(TypeOf<LayoutEntry>()); }),
              "ArgumentException");
}

// A layout event only records what is asked for; a later event with the same ID walks the finished
// tree and gets the rects by order. Sizes passed in the second walk therefore do not matter.
TEST_F(GUILayoutTest, LaterEventsTakeBackTheLayoutsRectsInOrder)
{
    SetEvent(kLayoutTestLayoutEvent);
    // The ID selects the owner's stored tree, so both BeginFrame calls have to pass the same one.
    GUILayoutUtility::BeginFrame(77);
    // Set on the returned group before its entries are placed, which makes it a row.
    GUILayoutUtility::BeginLayoutGroup(None(), Ref<Array<LayoutOption>>(), TypeOf<LayoutGroup>())->isVertical = false;
    GUILayoutUtility::RequestRect(10, 10, 5, 5, None(), Ref<Array<LayoutOption>>());
    GUILayoutUtility::RequestRect(20, 20, 5, 5, None(), Ref<Array<LayoutOption>>());
    GUILayoutUtility::EndLayoutGroup();
    // A container narrower than the screen keeps its own width.
    GUILayoutUtility::LayoutContainer();
    Ref<LayoutGroup> top = Statics<GUILayoutUtility>().current->topLevel;
    // The row needs 10 + 20 = 30 points, far below the screen's 800, and is as high as its tallest
    // entry, 5.
    EXPECT_FLOAT_EQ(top->rect.m_Width, 30.0f);
    EXPECT_FLOAT_EQ(top->rect.m_Height, 5.0f);

    SetEvent(kLayoutTestRepaintEvent);
    GUILayoutUtility::BeginFrame(77);
    // The group comes back from the stored tree, still a row, so its direction is not set again.
    GUILayoutUtility::BeginLayoutGroup(None(), Ref<Array<LayoutOption>>(), TypeOf<LayoutGroup>());
    // Zeros are passed on purpose: the width of 20 and the start at 10 checked below can come only
    // from the layout event.
    const VeltoEngine::Rect first = GUILayoutUtility::RequestRect(0, 0, 0, 0, None(), Ref<Array<LayoutOption>>());
    const VeltoEngine::Rect second = GUILayoutUtility::RequestRect(0, 0, 0, 0, None(), Ref<Array<LayoutOption>>());
    EXPECT_FLOAT_EQ(first.m_XMin, 0.0f);
    EXPECT_FLOAT_EQ(second.m_XMin, 10.0f);
    EXPECT_FLOAT_EQ(second.m_Width, 20.0f);
    // One request more than the layout event made.
    EXPECT_EQ(LayoutTestRaised([] { GUILayoutUtility::RequestRect(0, 0, 0, 0, None(), Ref<Array<LayoutOption>>()); }),
              "ArgumentException");
    // The refused request leaves the group open, so it still has to be closed.
    GUILayoutUtility::EndLayoutGroup();
}

// The first button covers x 0 to 50 and the second 250 to 300. Of the six clicks, 10 hits the
// first, 260 and 299 the second; 100 and 249 fall in the gap, and 300 is just past the end. That
// gives a, b, b.
TEST_F(GUILayoutTest, AFlexibleSpacePushesTheSecondButtonToTheRowsEnd)
{
    IMGUIModuleStart();
    // The layout calls in OnGUI go through this backend, so it is installed before the probe
    // exists.
    VeltoEngine::GUIAutoLayout::SetBackend(New<VeltoEngine::GUIAutoLayoutEngine>());
    GameObject* host = NewScriptTestObject("layout host");
    ASSERT_NE(AddScript<GUILayoutScripts::AutoLayoutProbe>(*host), nullptr);
    ScriptLog().clear();
    ScopedLogCapture log;
    for (float x : {10.0f, 100.0f, 249.0f, 260.0f, 299.0f, 300.0f})
    {
        // Press and release are queued together and handled by one ProcessGUIEvents call, yet they
        // must still form a click.
        for (GUIEventType type : {kGUIMouseDown, kGUIMouseUp})
        {
            GUIInputEvent event(0);
            event.m_Type = type;
            event.m_MousePosition = Vector2f(x, 10.0f);
            GUIEventQueue::Instance().QueueEvent(event);
        }
        ProcessGUIEvents();
        // Clicks in the gap are used by nobody and would otherwise be offered again in the next
        // round.
        GUIEventQueue::Instance().Clear();
        RepaintGUIForDisplay(0);
    }
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    // The probe goes first, so that no OnGUI can run once the backend is gone. The backend is
    // static and has to be cleared for later tests.
    DestroyScriptTestObject(host);
    VeltoEngine::GUIAutoLayout::SetBackend(nullptr);
    IMGUIModuleEnd();
}

TEST_F(GUILayoutTest, ALaidOutWindowTakesClicksInItsOwnCoordinatesAndDrags)
{
    IMGUIModuleStart();
    VeltoEngine::GUIAutoLayout::SetBackend(New<VeltoEngine::GUIAutoLayoutEngine>());
    GameObject* host = NewScriptTestObject("window host");
    ::MonoBehaviour* behaviour = AddScript<GUILayoutScripts::WindowLayoutProbe>(*host);
    ASSERT_NE(behaviour, nullptr);
    // The native behaviour only wraps the script object; the test needs that object itself to read
    // its windowRect.
    Ref<GUILayoutScripts::WindowLayoutProbe> probe =
        Ref<GUILayoutScripts::WindowLayoutProbe>::FromObject(behaviour->GetInstance());
    ScriptLog().clear();
    ScopedLogCapture log;
    // Plays each step as a frame of its own: queue, process, clear, repaint. The repaint lets the
    // window show its new place before the next step arrives.
    auto pointer = [](std::initializer_list<std::pair<GUIEventType, Vector2f>> steps)
    {
        for (const auto& step : steps)
        {
            GUIInputEvent event(0);
            event.m_Type = step.first;
            event.m_MousePosition = step.second;
            GUIEventQueue::Instance().QueueEvent(event);
            ProcessGUIEvents();
            // A frame's unused events do not come back in the next one.
            GUIEventQueue::Instance().Clear();
            RepaintGUIForDisplay(0);
        }
    };
    // Shows the window once, so that it is known before the first press has to find it.
    RepaintGUIForDisplay(0);
    // The button lies at the window's top left; a click beside it misses.
    pointer({{kGUIMouseDown, Vector2f(110, 110)}, {kGUIMouseUp, Vector2f(110, 110)}});
    // With the window at 100, the click at 110 is at 10 inside it and hits the button, which is 50
    // wide. This one is at 70 and misses, so only one entry is logged.
    pointer({{kGUIMouseDown, Vector2f(170, 110)}, {kGUIMouseUp, Vector2f(170, 110)}});
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"w7"}));
    // Dragging the strip moves the window by the pointer's travel.
    pointer(
        {{kGUIMouseDown, Vector2f(150, 190)}, {kGUIMouseDrag, Vector2f(180, 210)}, {kGUIMouseUp, Vector2f(180, 210)}});
    // The press at y 190 is at 90 in the window, inside the strip. The pointer then travels 180 -
    // 150 = 30 across and 210 - 190 = 20 down, which takes the corner from (100, 100) to (130,
    // 120).
    EXPECT_FLOAT_EQ(probe->windowRect.m_XMin, 130.0f);
    EXPECT_FLOAT_EQ(probe->windowRect.m_YMin, 120.0f);
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    DestroyScriptTestObject(host);
    VeltoEngine::GUIAutoLayout::SetBackend(nullptr);
    IMGUIModuleEnd();
}
} // namespace
