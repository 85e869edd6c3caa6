// The native button, toggle and label under a scripted sequence of events in
// one owner's GUI code, so their control IDs repeat from event to event.
#include "Runtime/IMGUI/GUIControls.h"

#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"

namespace
{
// Keeps one owner, rect, content and style for the whole test, so that successive passes differ
// only in their event.
class GUIControlsTest : public IMGUIModuleTest
{
protected:
    // One owner pass over the event; the body gets the state.
    template <typename Body>
    void Pass(GUIInputEvent& event, Body body)
    {
        GUIState& state = *GUIStateForDisplay(0);
        // The steps nest: event, clip, owner, and then back out in reverse. The event is forgotten
        // last, because the state holds its address and the record is a local of the test.
        state.SetCurrentEvent(&event);
        state.m_Clip.BeginClip(event);
        state.BeginOnGUI(m_Owner);
        body(state);
        state.EndOnGUI();
        state.m_Clip.EndClip(event);
        state.ForgetEvent(&event);
    }

    bool Button(GUIInputEvent& event)
    {
        bool clicked = false;
        Pass(event, [&](GUIState& state) { clicked = DoButton(state, m_Rect, m_Content, m_Style); });
        return clicked;
    }

    OwnerGUIState m_Owner;
    // Covers x from 10 up to but not including 60, and y from 10 up to 30.
    Rectf m_Rect{10.0f, 10.0f, 50.0f, 20.0f};
    GUIContentRecord m_Content;
    GUIStyle m_Style;
};

TEST_F(GUIControlsTest, AButtonClicksOnAReleaseOverItAfterAPressOnIt)
{
    // State 0 outlives each pass, so the hot control set by the press can be checked between
    // passes and is still there for the release.
    GUIState& state = *GUIStateForDisplay(0);
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown, 20.0f, 15.0f);
    EXPECT_FALSE(Button(press));
    EXPECT_EQ(press.m_Type, kGUIUsed);
    EXPECT_NE(state.m_Shared->hotControl, 0);
    // 59 and 29 are the last whole points inside the rect, where 60 and 30 would be outside.
    GUIInputEvent release = MakeGUIEvent(kGUIMouseUp, 59.0f, 29.0f);
    EXPECT_TRUE(Button(release));
    EXPECT_EQ(release.m_Type, kGUIUsed);
    EXPECT_EQ(state.m_Shared->hotControl, 0);

    // Released outside (the rect is half-open): used, not clicked.
    press = MakeGUIEvent(kGUIMouseDown, 20.0f, 15.0f);
    Button(press);
    release = MakeGUIEvent(kGUIMouseUp, 60.0f, 15.0f);
    // The control that took the press also consumes the release and gives up the hot control, even
    // though no click results.
    EXPECT_FALSE(Button(release));
    EXPECT_EQ(release.m_Type, kGUIUsed);
    EXPECT_EQ(state.m_Shared->hotControl, 0);

    // A press outside leaves the event to others.
    press = MakeGUIEvent(kGUIMouseDown, 5.0f, 5.0f);
    EXPECT_FALSE(Button(press));
    EXPECT_EQ(press.m_Type, kGUIMouseDown);
}

TEST_F(GUIControlsTest, SpaceClicksTheFocusedControlAndATogglesClickInvertsIt)
{
    GUIState& state = *GUIStateForDisplay(0);
    // The first pass hands out the ID the later passes repeat.
    int32_t id = 0;
    GUIInputEvent layout = MakeGUIEvent(kGUILayout);
    // The ID is made by GetControlID from a hint and a focus type; both later passes ask with the
    // same two values, as the first request in the pass, to get the same ID back.
    Pass(layout, [&](GUIState& s) { id = s.GetControlID(77, 2, nullptr); });
    state.m_KeyboardControl = id;
    GUIInputEvent space = MakeGUIEvent(kGUIKeyDown);
    // 32 is the space character.
    space.m_Character = 32;
    bool value = false;
    Pass(space,
         [&](GUIState& s)
         {
             const int32_t again = s.GetControlID(77, 2, nullptr);
             value = DoToggle(s, m_Rect, again, false, m_Content, m_Style);
         });
    EXPECT_TRUE(value);
    EXPECT_EQ(space.m_Type, kGUIUsed);
    EXPECT_EQ(state.m_Changed, 1);
    // A letter must not click. The toggle starts at true this time, so a wrong click would show up
    // as false, and the event must stay unused for others.
    GUIInputEvent letter = MakeGUIEvent(kGUIKeyDown);
    letter.m_Character = 'a';
    Pass(letter,
         [&](GUIState& s)
         {
             const int32_t again = s.GetControlID(77, 2, nullptr);
             value = DoToggle(s, m_Rect, again, true, m_Content, m_Style);
         });
    EXPECT_TRUE(value);
    EXPECT_EQ(letter.m_Type, kGUIKeyDown);
    // Display 0's state is not the test's own, so the focus set above is taken away again.
    state.m_KeyboardControl = 0;
}

TEST_F(GUIControlsTest, ALabelTakesNoEventAndSetsItsTooltipOnlyUnderThePointer)
{
    GUIState& state = *GUIStateForDisplay(0);
    m_Content.tooltip = u"tip";
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown, 20.0f, 15.0f);
    Pass(press, [&](GUIState& s) { DoLabel(s, m_Rect, m_Content, m_Style); });
    EXPECT_EQ(press.m_Type, kGUIMouseDown);
    // With y inside the rect both times, x = 5 lies left of its edge at 10 and x = 20 lies inside.
    for (float x : {5.0f, 20.0f})
    {
        // Cleared so that a tooltip left by an earlier step cannot pass for one set by this
        // repaint.
        state.m_MouseTooltip.clear();
        GUIInputEvent repaint = MakeGUIEvent(kGUIRepaint, x, 15.0f);
        std::string seen;
        Pass(repaint,
             [&](GUIState& s)
             {
                 DoLabel(s, m_Rect, m_Content, m_Style);
                 // Copied inside the pass, before the closing calls get a chance to change the
                 // state.
                 seen = s.m_MouseTooltip;
             });
        EXPECT_EQ(seen, x == 20.0f ? "tip" : "") << x;
    }
}
} // namespace
