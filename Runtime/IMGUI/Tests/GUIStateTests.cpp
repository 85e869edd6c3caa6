/*
 * Checks how a display's GUIState turns an input event into the type a control sees, and how it
 * hands out control IDs, stores control names and survives the loss of its current event. The
 * first half feeds events through the enabled flag, the clip stack, the hot control and the
 * keyboard control. A clip is begun with the event before a further one is pushed, and owner IDs
 * are asked for between BeginOnGUI and EndOnGUI. The hot control and the ID counter live in state
 * shared by the displays, so a test that sets the hot control puts it back to 0.
 */
#include "Runtime/IMGUI/GUIState.h"

#include <gtest/gtest.h>

#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"

namespace
{
struct EffectiveTypeCase
{
    // Becomes part of the generated test's name, so it must be unique in the table and hold no
    // spaces.
    const char* name;
    int32_t enabled;
    // False makes the test push a clip that leaves the pointer outside.
    bool mouseInsideClip;
    int64_t type;
    int32_t expected;
};

// Disabling hides presses and keys but lets repaint, layout and used events through. A pointer
// outside the clip hides only press and release among the types tried here; drags and keys still
// arrive.
const EffectiveTypeCase kEffectiveTypeCases[] = {
    {"DisabledPressIgnored", 0, true, kGUIMouseDown, kGUIIgnore},
    {"DisabledKeyIgnored", 0, true, kGUIKeyDown, kGUIIgnore},
    {"DisabledRepaintPasses", 0, true, kGUIRepaint, kGUIRepaint},
    {"DisabledLayoutPasses", 0, true, kGUILayout, kGUILayout},
    {"DisabledUsedPasses", 0, true, kGUIUsed, kGUIUsed},
    {"EnabledInsidePress", 1, true, kGUIMouseDown, kGUIMouseDown},
    {"OutsidePressIgnored", 1, false, kGUIMouseDown, kGUIIgnore},
    {"OutsideReleaseIgnored", 1, false, kGUIMouseUp, kGUIIgnore},
    {"OutsideDragPasses", 1, false, kGUIMouseDrag, kGUIMouseDrag},
    {"OutsideKeyPasses", 1, false, kGUIKeyDown, kGUIKeyDown},
};

class GUIEffectiveTypeTest : public IMGUIModuleTest, public testing::WithParamInterface<EffectiveTypeCase>
{
};

TEST_P(GUIEffectiveTypeTest, ReadsAsExpected)
{
    const EffectiveTypeCase& c = GetParam();
    GUIState& state = *GUIStateForDisplay(0);
    GUIInputEvent event = MakeGUIEvent(c.type, 50.0f, 50.0f);
    state.m_Clip.BeginClip(event);
    // The event is at (50, 50), so a clip from 0 to 10 on both axes excludes it. Without this push
    // the pointer counts as inside.
    if (!c.mouseInsideClip)
        state.m_Clip.PushClip(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    state.m_Enabled = c.enabled;
    EXPECT_EQ(state.GetEffectiveEventType(event), c.expected);
}

INSTANTIATE_TEST_SUITE_P(IMGUI, GUIEffectiveTypeTest, testing::ValuesIn(kEffectiveTypeCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(IMGUIModuleTest, WhileAControlIsHotOnlyItAndTheKeyboardControlSeeEventsOutsideTheClip)
{
    GUIState& state = *GUIStateForDisplay(0);
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDrag, 50.0f, 50.0f);
    state.m_Clip.BeginClip(event);
    state.m_Clip.PushClip(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    state.m_Shared->hotControl = 7;
    state.m_KeyboardControl = 9;
    // The pointer is outside the clip, yet hot control 7 still gets the drag. Keyboard control 9
    // gets only the key, and control 8, which is neither, gets only the repaint.
    EXPECT_EQ(state.GetTypeForControl(event, 7), kGUIMouseDrag);
    EXPECT_EQ(state.GetTypeForControl(event, 9), kGUIIgnore);
    event.m_Type = kGUIKeyDown;
    EXPECT_EQ(state.GetTypeForControl(event, 9), kGUIKeyDown);
    EXPECT_EQ(state.GetTypeForControl(event, 8), kGUIIgnore);
    event.m_Type = kGUIRepaint;
    EXPECT_EQ(state.GetTypeForControl(event, 8), kGUIRepaint);
    // Being hot does not override the enabled flag: control 7 loses the same drag it received
    // above.
    state.m_Enabled = 0;
    event.m_Type = kGUIMouseDrag;
    EXPECT_EQ(state.GetTypeForControl(event, 7), kGUIIgnore);
    state.m_Shared->hotControl = 0;
}

TEST_F(IMGUIModuleTest, OutsideADispatchIDsComeFromTheSharedCounterOnDisplayZero)
{
    EXPECT_EQ(GetCurrentGUIState(), GUIStateForDisplay(0));
    GUIState& state = *GetCurrentGUIState();
    // No BeginOnGUI has run, so equal arguments do not give equal IDs. Three calls, one of them on
    // display 3, yield first, first + 1 and first + 2, and leave the counter at first + 3.
    const int32_t first = state.GetControlID(5, 1, nullptr);
    EXPECT_EQ(state.GetControlID(5, 1, nullptr), first + 1);
    EXPECT_EQ(GUIStateForDisplay(3)->GetControlID(5, 1, nullptr), first + 2);
    EXPECT_EQ(GetGUISharedState().nextControlID, first + 3);
}

TEST_F(IMGUIModuleTest, AnOwnersIDsRepeatInCallOrderAndAUsedEventGetsMinusOne)
{
    GUIState& state = *GUIStateForDisplay(0);
    OwnerGUIState owner;
    std::vector<int32_t> firstPass;
    state.BeginOnGUI(owner);
    firstPass.push_back(state.GetControlID(1, 0, nullptr));
    firstPass.push_back(state.GetControlID(2, 0, nullptr));
    // Hint 1 is used twice on purpose: the second pass must match repeated hints by call order,
    // not give both calls the first ID.
    firstPass.push_back(state.GetControlID(1, 0, nullptr));
    state.EndOnGUI();
    state.BeginOnGUI(owner);
    EXPECT_EQ(state.GetControlID(1, 0, nullptr), firstPass[0]);
    EXPECT_EQ(state.GetControlID(2, 0, nullptr), firstPass[1]);
    EXPECT_EQ(state.GetControlID(1, 0, nullptr), firstPass[2]);
    state.GetEvent().m_Type = kGUIUsed;
    // The -1 takes no entry in the owner's list, which is why three controls remain below.
    EXPECT_EQ(state.GetControlID(1, 0, nullptr), -1);
    state.EndOnGUI();
    EXPECT_EQ(owner.controls.size(), 3u);
    EXPECT_EQ(state.m_GUIDepth, 0);
}

TEST_F(IMGUIModuleTest, NamedControlsKeepOneEntryPerNameAndOneNamePerControl)
{
    GUIState& state = *GUIStateForDisplay(0);
    EXPECT_EQ(state.GetNamedControls(), nullptr);
    state.AddNamedControl("ok", 7, -1);
    // A control has one name, so naming 7 "go" removes "ok".
    state.AddNamedControl("go", 7, 2);
    ASSERT_NE(state.GetNamedControls(), nullptr);
    EXPECT_EQ(state.GetNamedControls()->count("ok"), 0u);
    ASSERT_EQ(state.GetNamedControls()->count("go"), 1u);
    EXPECT_EQ(state.GetNamedControls()->at("go").windowID, 2);

    // Reusing the name for control 8 overwrites the whole entry, the window ID included, instead
    // of adding a second one.
    state.AddNamedControl("go", 8, -1);
    EXPECT_EQ(state.GetNamedControls()->size(), 1u);
    EXPECT_EQ(state.GetNamedControls()->at("go").controlID, 8);
    EXPECT_EQ(state.GetNamedControls()->at("go").windowID, -1);
}

TEST_F(IMGUIModuleTest, AStateWhoseEventIsAboutToBeFreedGoesOnWithACopy)
{
    GUIState& state = *GUIStateForDisplay(0);
    auto* scriptEvent = new GUIInputEvent(0);
    scriptEvent->m_Type = kGUIMouseDown;
    scriptEvent->m_MousePosition = Vector2f(3.0f, 4.0f);
    state.SetCurrentEvent(scriptEvent);
    // An event the state does not read changes nothing.
    GUIInputEvent other(0);
    state.ForgetEvent(&other);
    EXPECT_EQ(&state.GetEvent(), scriptEvent);

    // The state points at the caller's event, so this has to run before the delete. Afterwards the
    // state reads its own copy with the same type and position.
    state.ForgetEvent(scriptEvent);
    EXPECT_NE(&state.GetEvent(), scriptEvent);
    delete scriptEvent;
    EXPECT_EQ(state.GetEvent().m_Type, kGUIMouseDown);
    EXPECT_EQ(state.GetEvent().m_MousePosition, Vector2f(3.0f, 4.0f));
}
} // namespace
