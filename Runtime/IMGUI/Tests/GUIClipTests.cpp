#include "Runtime/IMGUI/GUIClip.h"

#include <gtest/gtest.h>

#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
const char kPushingMore[] =
    "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";

TEST(GUIClipTest, AChildCutOnTheLeftKeepsItsContentInPlace)
{
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDown, 115.0f, 60.0f);
    GUIClipState clip;
    clip.BeginClip(event);
    clip.PushClip(event, Rectf(100, 50, 200, 100), Vector2f(), Vector2f(), false);
    clip.PushClip(event, Rectf(-20, 10, 50, 30), Vector2f(), Vector2f(), false);
    const GUIClipEntry& child = clip.GetTop();
    EXPECT_EQ(child.physicalRect, Rectf(100, 60, 30, 30));
    EXPECT_EQ(child.scrollOffset, Vector2f(-20.0f, 0.0f));
    // Absolute 115 lies 35 to the right of where the uncut child would start (80).
    EXPECT_EQ(event.m_MousePosition, Vector2f(35.0f, 0.0f));
    EXPECT_EQ(clip.GetVisibleRect(), Rectf(20, 0, 30, 30));
    EXPECT_TRUE(clip.GetMouseInsideClip());
}

TEST(GUIClipTest, AChildOutsideItsParentHasNoWidthAndThePointerIsOutside)
{
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDown, 150.0f, 60.0f);
    GUIClipState clip;
    clip.BeginClip(event);
    clip.PushClip(event, Rectf(100, 50, 200, 100), Vector2f(), Vector2f(), false);
    clip.PushClip(event, Rectf(250, 10, 50, 30), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetTop().physicalRect.width, 0.0f);
    EXPECT_EQ(clip.GetVisibleRect().width, 0.0f);
    EXPECT_FALSE(clip.GetMouseInsideClip());
}

TEST(GUIClipTest, PositionAndDeltaAreClippedThenAbsoluteAgainAfterTheEnd)
{
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDrag, 30.0f, 40.0f);
    event.m_Delta = Vector2f(2.0f, 3.0f);
    GUIClipState clip;
    clip.BeginClip(event);
    clip.PushClip(event, Rectf(10, 10, 100, 100), Vector2f(5.0f, 0.0f), Vector2f(), false);
    EXPECT_EQ(event.m_MousePosition, Vector2f(15.0f, 30.0f));
    EXPECT_EQ(event.m_Delta, Vector2f(2.0f, 3.0f));
    clip.PopClip(event);
    clip.EndClip(event);
    EXPECT_EQ(event.m_MousePosition, Vector2f(30.0f, 40.0f));
    EXPECT_EQ(event.m_Delta, Vector2f(2.0f, 3.0f));
    EXPECT_EQ(clip.GetCount(), 0u);
}

TEST(GUIClipTest, AScrollWheelKeepsItsAmountWhileThePositionIsClipped)
{
    GUIInputEvent event = MakeGUIEvent(kGUIScrollWheel, 30.0f, 40.0f);
    event.m_Delta = Vector2f(0.0f, -3.0f);
    GUIClipState clip;
    clip.BeginClip(event);
    // Under a scale a pointer movement would shrink; the scroll amount does not.
    Matrix4x4f scaled;
    scaled.MakeScale(Vector3f(2.0f, 2.0f, 1.0f));
    clip.SetGUIMatrix(event, scaled);
    clip.PushClip(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    EXPECT_EQ(event.m_MousePosition, Vector2f(5.0f, 10.0f));
    EXPECT_EQ(event.m_Delta, Vector2f(0.0f, -3.0f));
}

TEST(GUIClipTest, BadPopsPushesAndMatricesAreRefusedWithTheirMessages)
{
    ScopedLogCapture log;
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDown, 30.0f, 40.0f);
    GUIClipState clip;
    clip.PushClip(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetCount(), 0u);
    EXPECT_EQ(log.Count("GUIClip pushing empty stack not allowed."), 1u);

    clip.BeginClip(event);
    clip.PushClip(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    clip.PopClip(event);
    clip.PopClip(event);
    EXPECT_EQ(clip.GetCount(), 1u);
    EXPECT_EQ(log.Count("Invalid GUIClip stack popping"), 1u);

    Matrix4x4f scaled;
    scaled.MakeScale(Vector3f(2.0f, 2.0f, 1.0f));
    clip.SetGUIMatrix(event, scaled);
    Matrix4x4f flat;
    flat.MakeScale(Vector3f(1.0f, 1.0f, 0.0f));
    clip.SetGUIMatrix(event, flat);
    EXPECT_EQ(log.Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did "
                        "you scale by 0 on Z-axis?"),
              1u);
    EXPECT_EQ(clip.GetGUIMatrix().Get(0, 0), 2.0f);
    EXPECT_EQ(clip.GetGUIMatrix().Get(2, 2), 1.0f);
    // The scale in force maps the pointer.
    EXPECT_EQ(event.m_MousePosition, Vector2f(15.0f, 20.0f));
    EXPECT_EQ(log.Errors().size(), 3u);
}

TEST_F(IMGUIModuleTest, AnUnbalancedPushIsReportedOnceAndNotAfterAnException)
{
    ScopedLogCapture log;
    std::vector<GUICallLogEntry> calls;
    FakeGUIListener listener(
        1, false, &calls,
        [](GUIState& state)
        { state.m_Clip.PushClip(state.GetEvent(), Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false); });
    listener.Register();
    GUIInputEvent press = MakeGUIEvent(kGUIMouseDown);
    DispatchGUIEvent(press, true);
    EXPECT_EQ(log.Count(kPushingMore), 1u);

    listener.result = GUICodeResult::kExceptionAbsorbed;
    DispatchGUIEvent(press, true);
    EXPECT_EQ(log.Count(kPushingMore), 1u);
    EXPECT_EQ(GUIStateForDisplay(0)->m_Clip.GetCount(), 0u);
    EXPECT_EQ(GUIStateForDisplay(0)->m_GUIDepth, 0);
}
} // namespace
