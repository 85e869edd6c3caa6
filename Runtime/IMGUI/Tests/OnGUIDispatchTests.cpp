/*
 * Drives the GUI module's event handling with native listeners and checks who is called, for which
 * event type, and what is left behind in the queue and in the saved keyboard control. Events take
 * one of two routes: queued and then run by ProcessGUIEvents, where the queue's remaining content
 * can be checked, or handed straight to DispatchGUIEvent, where the test keeps the event itself.
 * Repaints come from RepaintGUIForDisplay or the player loop hook. A listener that uses layout
 * gets a layout call ahead of the event, which is why the expected call counts differ between
 * tests. Listeners must be registered before the event is sent.
 */
#include <memory>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Mono/PlayerLoop.h"

namespace
{
// Covers x from 10 up to but not including 60 and y from 10 up to 30, so a press at (20, 15) hits
// it and one at (200, 15) misses.
const Rectf kButtonRect(10, 10, 50, 20);

// A key press on display 0 with the pointer at (0, 0). The tab tests pass character 9, and
// modifiers 1 for moving backward.
GUIInputEvent KeyEvent(uint16_t character, int32_t modifiers = 0)
{
    GUIInputEvent event = MakeGUIEvent(kGUIKeyDown);
    event.m_Character = character;
    event.m_Modifiers = modifiers;
    return event;
}

TEST_F(IMGUIModuleTest, StartFillsTheTwoSlotsAndEndClearsThem)
{
    EXPECT_NE(GetPlayerLoopSlot(50), nullptr);
    EXPECT_NE(GetPlayerLoopSlot(116), nullptr);
    EXPECT_NE(ModuleRegistry::IMGUI(), nullptr);
    IMGUIModuleEnd();
    EXPECT_EQ(GetPlayerLoopSlot(50), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(116), nullptr);
    EXPECT_EQ(ModuleRegistry::IMGUI(), nullptr);
    EXPECT_EQ(GUIStateForDisplay(0), nullptr);
    // The fixture's TearDown ends the module again, so it is started once more to keep starts and
    // ends paired.
    IMGUIModuleStart();
}

TEST_F(IMGUIModuleTest, APressOutsideEveryControlClearsTheKeyboardControlAndAUsedPressKeepsIt)
{
    FakeGUIListener listener(1, true, nullptr, [](GUIState& state) { PressControl(state, kButtonRect); });
    listener.Register();
    SetSavedKeyboardControl(0, 42);
    GUIEventQueue::Instance().QueueEvent(MakeGUIEvent(kGUIMouseDown, 20.0f, 15.0f));
    ProcessGUIEvents();
    // The control used this press, so the keyboard control stays and the event has left the queue.
    EXPECT_EQ(GetSavedKeyboardControl(0), 42);
    EXPECT_EQ(GUIEventQueue::Instance().Count(), 0);

    GUIEventQueue::Instance().QueueEvent(MakeGUIEvent(kGUIMouseDown, 200.0f, 15.0f));
    ProcessGUIEvents();
    // Nothing used the second press: the keyboard control falls to 0 and the event stays queued
    // for later readers.
    EXPECT_EQ(GetSavedKeyboardControl(0), 0);
    EXPECT_EQ(GUIEventQueue::Instance().Count(), 1);
}

TEST_F(IMGUIModuleTest, MovesAreNotDispatchedAndUnusedEventsStayQueuedInOrder)
{
    std::vector<GUICallLogEntry> calls;
    FakeGUIListener listener(1, false, &calls, [](GUIState& state) { PressControl(state, kButtonRect); });
    listener.Register();
    GUIEventQueue& queue = GUIEventQueue::Instance();
    queue.QueueEvent(MakeGUIEvent(kGUIMouseDown, 200.0f, 15.0f));
    queue.QueueEvent(MakeGUIEvent(kGUIMouseMove, 20.0f, 15.0f));
    queue.QueueEvent(MakeGUIEvent(kGUIMouseDown, 20.0f, 15.0f));
    queue.QueueEvent(MakeGUIEvent(kGUIMouseUp, 20.0f, 15.0f));
    ProcessGUIEvents();

    std::vector<int32_t> seen;
    for (const GUICallLogEntry& call : calls)
        seen.push_back(call.eventType);
    // The listener does not use layout, so each dispatched event makes exactly one call; the move
    // makes none.
    EXPECT_EQ(seen, (std::vector<int32_t>{kGUIMouseDown, kGUIMouseDown, kGUIMouseUp}));
    // Of the four events only the press at (20, 15) was used and removed. The release over the
    // same spot stays, since PressControl reacts to presses alone.
    ASSERT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.EventAt(0).m_MousePosition.x, 200.0f);
    EXPECT_EQ(queue.EventAt(1).m_Type, kGUIMouseMove);
    EXPECT_EQ(queue.EventAt(2).m_Type, kGUIMouseUp);
}

TEST_F(IMGUIModuleTest, LayoutThenEventThenRepaintAndControlIDsStayTheSame)
{
    std::vector<GUICallLogEntry> calls;
    std::vector<int32_t> ids;
    FakeGUIListener listener(1, true, &calls,
                             [&ids](GUIState& state)
                             {
                                 // Two kinds of control: the first has focus type 2 and no rect,
                                 // the second is focusable and passes one.
                                 ids.push_back(state.GetControlID(77, 2, nullptr));
                                 ids.push_back(state.GetControlID(78, 1, &kButtonRect));
                             });
    listener.Register();
    GUIEventQueue::Instance().QueueEvent(MakeGUIEvent(kGUIMouseDown, 300.0f, 300.0f));
    ProcessGUIEvents();
    RepaintGUIForDisplay(0);

    ASSERT_EQ(calls.size(), 4u);
    const int32_t expectedTypes[] = {kGUILayout, kGUIMouseDown, kGUILayout, kGUIRepaint};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(calls[i].eventType, expectedTypes[i]) << i;
        EXPECT_EQ(calls[i].layoutFlag, 1) << i;
    }
    // Two IDs in each of four calls. Entry i is compared with the same control's entry from the
    // first layout pass, for example ids[5] with ids[1].
    ASSERT_EQ(ids.size(), 8u);
    for (size_t i = 2; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i % 2]) << i;
    // The rect is kept for the focusable control only, and not from the layout pass.
    EXPECT_EQ(listener.GetOwnerGUIState().controls[1].rect, kButtonRect);
    EXPECT_EQ(listener.GetOwnerGUIState().controls[0].rect, Rectf(-1, -1, -1, -1));
}

TEST_F(IMGUIModuleTest, AListenerDestroyedAfterTheLayoutPassIsNotCalledForTheEvent)
{
    std::vector<GUICallLogEntry> calls;
    // Held by pointer so that the second listener can destroy it in the middle of the dispatch.
    auto doomed = std::make_unique<FakeGUIListener>(1, true, &calls);
    doomed->Register();
    FakeGUIListener killer(2, true, &calls,
                           [&doomed](GUIState& state)
                           {
                               if (state.GetEvent().m_Type == kGUILayout)
                                   doomed.reset();
                           });
    killer.Register();
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown);
    DispatchGUIEvent(press, true);
    // Both listeners get the layout call, the second destroys the first during its own, and the
    // press then reaches the second alone: three calls instead of four.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].listener, 1);
    EXPECT_EQ(calls[1].listener, 2);
    EXPECT_EQ(calls[2].listener, 2);
    EXPECT_EQ(calls[2].eventType, kGUIMouseDown);
}

TEST_F(IMGUIModuleTest, WithoutListenersTheSavedContextStays)
{
    SetSavedKeyboardControl(0, 9);
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown);
    DispatchGUIEvent(press, true);
    // With a listener registered an unused press would clear this to 0; with none, neither the
    // saved control nor the event changes.
    EXPECT_EQ(GetSavedKeyboardControl(0), 9);
    EXPECT_EQ(press.m_Type, kGUIMouseDown);
}

TEST_F(IMGUIModuleTest, ListenersOnlyGetTheEventsOfTheirDisplays)
{
    std::vector<GUICallLogEntry> calls;
    FakeGUIListener second(1, false, &calls);
    // The mask has one bit for each display, so 1 << 2 selects display 2 only.
    second.SetGUIDisplayMask(1u << 2);
    second.Register();
    GUIInputEvent onZero = MakeGUIEvent(kGUIMouseDown, 0.0f, 0.0f, 0);
    DispatchGUIEvent(onZero, true);
    EXPECT_TRUE(calls.empty());
    GUIInputEvent onTwo = MakeGUIEvent(kGUIMouseDown, 0.0f, 0.0f, 2);
    DispatchGUIEvent(onTwo, true);
    ASSERT_EQ(calls.size(), 1u);
}

TEST_F(IMGUIModuleTest, WhileSuspendedNoOnGUIRuns)
{
    std::vector<GUICallLogEntry> calls;
    bool ran = false;
    FakeGUIListener listener(1, false, &calls, [&ran](GUIState&) { ran = true; });
    listener.Register();
    GetGUISharedState().suspended = true;
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown);
    DispatchGUIEvent(press, true);
    // The flag set by the body is checked rather than the call log, because FakeGUIListener logs
    // before RunOwnerGUI decides whether the body runs.
    EXPECT_FALSE(ran);
    GetGUISharedState().suspended = false;
}

// Two owners with focusable controls A1 A2 | B1; tab moves within and across
// owners and wraps.
struct TabCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    int start; // index into the IDs, -1 for no keyboard control
    int32_t modifiers;
    int expected;
};

// Indices 0 and 1 are A's controls and 2 is B's. Forward from 1 crosses to 2 and forward from 2
// wraps to 0; backward from 0 wraps to 2. With no keyboard control, forward starts at the first
// and backward at the last.
const TabCase kTabCases[] = {
    {"ForwardWithinOwner", 0, 0, 1},  {"ForwardAcrossOwners", 1, 0, 2},  {"ForwardWraps", 2, 0, 0},
    {"ForwardFromNothing", -1, 0, 0}, {"BackwardWithinOwner", 1, 1, 0},  {"BackwardAcrossOwners", 2, 1, 1},
    {"BackwardWraps", 0, 1, 2},       {"BackwardFromNothing", -1, 1, 2},
};

class GUITabTest : public IMGUIModuleTest, public testing::WithParamInterface<TabCase>
{
};

TEST_P(GUITabTest, MovesTheKeyboardControl)
{
    const TabCase& c = GetParam();
    std::vector<int32_t> ids;
    auto body = [&ids](int count)
    {
        // The count is captured by value because the parameter is gone by the time the listener
        // runs the inner lambda; ids outlives both listeners.
        return [&ids, count](GUIState& state)
        {
            for (int i = 0; i < count; ++i)
            {
                const int32_t id = state.GetControlID(10 + i, 1, nullptr);
                // IDs are recorded in layout passes only, and the size limit keeps the tab's own
                // layout pass from adding them again.
                if (state.GetEvent().m_Type == kGUILayout && ids.size() < 3)
                    ids.push_back(id);
            }
        };
    };
    FakeGUIListener a(1, true, nullptr, body(2));
    FakeGUIListener b(2, true, nullptr, body(1));
    a.Register();
    b.Register();
    GUIInputEvent repaint = MakeGUIEvent(kGUIRepaint);
    // A first dispatch collects the IDs, which the test needs before it can choose the starting
    // control. A is registered first, so its two IDs come before B's.
    DispatchGUIEvent(repaint, false);
    ASSERT_EQ(ids.size(), 3u);
    // A saved value of 0 stands for no keyboard control.
    SetSavedKeyboardControl(0, c.start < 0 ? 0 : ids[c.start]);
    GUIInputEvent tab = KeyEvent(9, c.modifiers);
    DispatchGUIEvent(tab, true);
    EXPECT_EQ(GetSavedKeyboardControl(0), ids[c.expected]);
}

INSTANTIATE_TEST_SUITE_P(IMGUI, GUITabTest, testing::ValuesIn(kTabCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(IMGUIModuleTest, TabWithoutFocusableControlsClearsTheKeyboardControl)
{
    // Focus type 2 is passed over by tab, so the search finds no target and the old value 17 is
    // replaced by 0.
    FakeGUIListener passive(1, true, nullptr, [](GUIState& state) { state.GetControlID(3, 2, nullptr); });
    passive.Register();
    SetSavedKeyboardControl(0, 17);
    GUIInputEvent backTab = KeyEvent(9, 1);
    DispatchGUIEvent(backTab, true);
    EXPECT_EQ(GetSavedKeyboardControl(0), 0);
}

TEST_F(IMGUIModuleTest, APressReadsAsIgnoredWhileTheGUIIsDisabled)
{
    std::vector<int32_t> seen;
    FakeGUIListener listener(1, true, nullptr,
                             [&seen](GUIState& state)
                             {
                                 state.m_Enabled = 0;
                                 seen.push_back(state.GetEffectiveEventType(state.GetEvent()));
                             });
    listener.Register();
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown);
    DispatchGUIEvent(press, true);
    RepaintGUIForDisplay(0);
    // Disabling the GUI turns only the press into an ignored event; the layout and repaint passes
    // still read as themselves.
    EXPECT_EQ(seen, (std::vector<int32_t>{kGUILayout, kGUIIgnore, kGUILayout, kGUIRepaint}));
}

TEST_F(IMGUIModuleTest, Slot116RepaintsTheDisplayTheRenderStepNamed)
{
    std::vector<GUICallLogEntry> calls;
    FakeGUIListener listener(1, false, &calls);
    listener.SetGUIDisplayMask(1u << 3);
    listener.Register();
    // The hook takes no display argument, so the display is set beforehand and put back to 0
    // afterwards. The listener's mask, 1 << 3, admits display 3 only, so a repaint of another
    // display would leave the log empty.
    SetPlayerLoopHookDisplay(3);
    CallPlayerLoopHook(116);
    SetPlayerLoopHookDisplay(0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].eventType, kGUIRepaint);
}
} // namespace
