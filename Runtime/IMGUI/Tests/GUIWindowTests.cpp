// Windows declared by a native listener; their functions run through a
// recording runner in place of the script side's window delegate.
#include "Runtime/IMGUI/GUIWindows.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
struct WindowCall
{
    int32_t window;
    int64_t eventType;
};

class RecordingWindowRunner : public GUIWindowFunctionRunner
{
public:
    using Body = std::function<void(GUIState&, GUIWindow&)>;

    bool HasFunction(const GUIWindow&) override { return true; }
    GUICodeResult Run(GUIState& state, GUIWindow& window) override
    {
        calls.push_back({window.id, state.GetEvent().m_Type});
        auto body = bodies.find(window.id);
        if (body != bodies.end())
            body->second(state, window);
        return GUICodeResult::kCompleted;
    }

    std::vector<int32_t> CalledFor(int64_t type) const
    {
        std::vector<int32_t> ids;
        for (const WindowCall& call : calls)
            if (call.eventType == type)
                ids.push_back(call.window);
        return ids;
    }

    std::vector<WindowCall> calls;
    std::map<int32_t, Body> bodies;
};

struct DeclaredWindow
{
    int32_t id;
    Rectf rect;
};

class GUIWindowTest : public IMGUIModuleTest
{
protected:
    void SetUp() override
    {
        IMGUIModuleTest::SetUp();
        SetGUIWindowFunctionRunner(&m_Runner);
        m_Listener.Register();
    }
    void TearDown() override
    {
        SetGUIWindowFunctionRunner(nullptr);
        IMGUIModuleTest::TearDown();
    }

    // Declares the windows in every pass; window 1's answers go to m_Answers
    // in order.
    void DeclareWindows(GUIState& state)
    {
        for (const DeclaredWindow& window : m_Declared)
        {
            const Rectf answer =
                DoWindow(state, window.id, 1, window.rect, nullptr, GUIContentRecord(), nullptr, nullptr, false);
            if (window.id == 1)
                m_Answers.push_back(answer);
        }
        if (m_ListenerBody)
            m_ListenerBody(state);
    }

    void Send(int64_t type, float x, float y)
    {
        GUIEventQueue::Instance().QueueEvent(MakeGUIEvent(type, x, y));
        ProcessGUIEvents();
        GUIEventQueue::Instance().Clear();
    }

    int32_t Focused() const
    {
        const GUIWindowList* list = GetSavedWindowList(0);
        return list != nullptr ? list->focusedWindowID : -2;
    }
    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> ids;
        if (const GUIWindowList* list = GetSavedWindowList(0))
            for (const auto& window : list->windows)
                ids.push_back(window->id);
        return ids;
    }

    RecordingWindowRunner m_Runner;
    std::vector<DeclaredWindow> m_Declared{{1, Rectf(0, 0, 100, 100)}, {2, Rectf(50, 50, 100, 100)}};
    std::vector<Rectf> m_Answers;
    std::function<void(GUIState&)> m_ListenerBody;
    FakeGUIListener m_Listener{10, true, nullptr, [this](GUIState& state) { DeclareWindows(state); }};
};

TEST_F(GUIWindowTest, APressBringsTheWindowUnderItToTheFrontAndOutsideClearsTheFocus)
{
    RepaintGUIForDisplay(0);
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Focused(), -1);

    // Only window 2 lies under (120, 120).
    Send(kGUIMouseDown, 120.0f, 120.0f);
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(Focused(), 2);
    EXPECT_EQ(m_Runner.CalledFor(kGUIMouseDown), (std::vector<int32_t>{2}));

    // Both lie under (75, 75): the front one takes it.
    m_Runner.calls.clear();
    Send(kGUIMouseDown, 75.0f, 75.0f);
    EXPECT_EQ(m_Runner.CalledFor(kGUIMouseDown), (std::vector<int32_t>{2}));

    Send(kGUIMouseDown, 400.0f, 400.0f);
    EXPECT_EQ(Focused(), -1);
    EXPECT_EQ(Order(), (std::vector<int32_t>{2, 1}));
}

TEST_F(GUIWindowTest, AWindowALayoutPassDidNotDeclareIsDestroyedAndLosesTheFocus)
{
    Send(kGUIMouseDown, 120.0f, 120.0f);
    ASSERT_EQ(Focused(), 2);
    m_Declared.pop_back();
    RepaintGUIForDisplay(0);
    EXPECT_EQ(Order(), (std::vector<int32_t>{1}));
    EXPECT_EQ(Focused(), -1);
}

TEST_F(GUIWindowTest, KeyEventsGoToTheFocusedWindowOnly)
{
    Send(kGUIMouseDown, 20.0f, 20.0f);
    ASSERT_EQ(Focused(), 1);
    m_Runner.calls.clear();
    Send(kGUIKeyDown, 140.0f, 140.0f);
    EXPECT_EQ(m_Runner.CalledFor(kGUIKeyDown), (std::vector<int32_t>{1}));
    // Every window runs in the layout pass and the repaint, front to back
    // and back to front.
    EXPECT_EQ(m_Runner.CalledFor(kGUILayout), (std::vector<int32_t>{1, 2}));
    m_Runner.calls.clear();
    RepaintGUIForDisplay(0);
    EXPECT_EQ(m_Runner.CalledFor(kGUIRepaint), (std::vector<int32_t>{2, 1}));
}

TEST_F(GUIWindowTest, ADraggedRectSurvivesTheNextDeclarationOnce)
{
    m_Runner.bodies[1] = [](GUIState& state, GUIWindow&) { DragWindow(state, Rectf(0, 0, 100, 20)); };
    Send(kGUIMouseDown, 10.0f, 10.0f);
    // The window sees the drag before the code that declares it, whose
    // declaration with the old rect answers the dragged one.
    Send(kGUIMouseDrag, 30.0f, 40.0f);
    EXPECT_EQ(m_Answers.back(), Rectf(20, 30, 100, 100));
    // The declaration after that takes the declared rect again.
    RepaintGUIForDisplay(0);
    EXPECT_EQ(m_Answers.back(), Rectf(0, 0, 100, 100));
}

TEST_F(GUIWindowTest, MovingAWindowToItsOwnRectLeavesItUnmoved)
{
    Rectf moveTo(0, 0, 100, 100);
    m_ListenerBody = [&](GUIState& state)
    {
        if (state.GetEvent().m_Type == kGUIRepaint)
            MoveWindow(state, 1, moveTo);
    };
    // Each repaint declares twice (layout, repaint) and then moves.
    RepaintGUIForDisplay(0);
    m_Declared[0].rect = Rectf(1, 1, 100, 100);
    RepaintGUIForDisplay(0);
    ASSERT_EQ(m_Answers.size(), 4u);
    EXPECT_EQ(m_Answers[2], Rectf(1, 1, 100, 100));

    // A real move is kept by the next declaration.
    moveTo = Rectf(5, 5, 100, 100);
    RepaintGUIForDisplay(0);
    RepaintGUIForDisplay(0);
    ASSERT_EQ(m_Answers.size(), 8u);
    EXPECT_EQ(m_Answers[6], Rectf(5, 5, 100, 100));
    EXPECT_EQ(m_Answers[7], Rectf(1, 1, 100, 100));
}

TEST_F(GUIWindowTest, ControlsOutsideTheWindowsShowNoHoverWhileThePointerIsOverOne)
{
    std::vector<bool> listenerHover;
    std::vector<bool> windowHover;
    m_ListenerBody = [&](GUIState& state)
    {
        if (state.GetEvent().m_Type == kGUIRepaint)
            listenerHover.push_back(state.m_Shared->hoverAllowed);
    };
    m_Runner.bodies[1] = [&](GUIState& state, GUIWindow&)
    {
        if (state.GetEvent().m_Type == kGUIRepaint)
            windowHover.push_back(state.m_Shared->hoverAllowed);
    };
    RepaintGUIForDisplay(0); // the windows exist from here on
    listenerHover.clear();
    windowHover.clear();
    // The repaint reads the pointer of the last queued event.
    GUIEventQueue::Instance().QueueEvent(MakeGUIEvent(kGUIMouseMove, 20.0f, 20.0f));
    ProcessGUIEvents();
    RepaintGUIForDisplay(0);
    GUIEventQueue::Instance().Clear();
    GUIEventQueue::Instance().QueueEvent(MakeGUIEvent(kGUIMouseMove, 400.0f, 400.0f));
    ProcessGUIEvents();
    RepaintGUIForDisplay(0);
    EXPECT_EQ(listenerHover, (std::vector<bool>{false, true}));
    // The window under the pointer keeps its hover; with the pointer off
    // every window, none has it.
    EXPECT_EQ(windowHover, (std::vector<bool>{true, false}));
    EXPECT_TRUE(GetGUISharedState().hoverAllowed);
}

TEST_F(GUIWindowTest, WindowsDeclaredInAWindowAndDragsOutsideOneAreRefused)
{
    Rectf nested(1, 1, 1, 1);
    m_Runner.bodies[1] = [&](GUIState& state, GUIWindow&)
    { nested = DoWindow(state, 3, 1, Rectf(0, 0, 10, 10), nullptr, GUIContentRecord(), nullptr, nullptr, false); };
    m_ListenerBody = [](GUIState& state) { DragWindow(state, Rectf(0, 0, 10, 10)); };
    ScopedLogCapture log;
    RepaintGUIForDisplay(0);
    EXPECT_EQ(nested, Rectf(0, 0, 0, 0));
    EXPECT_TRUE(
        log.Contains("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in "
                     "a OnGUI code path."));
    EXPECT_TRUE(log.Contains("Dragwindow can only be called within a window callback"));
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2}));
}
} // namespace
