/*
 * Checks the clip stack by pushing rects under a pointer event and comparing the top entry, the
 * visible rect and the event's rewritten position with values worked out by hand. BeginClip has to
 * come before the first push and EndClip after the last pop, and the event is changed in place at
 * each step. One test runs whole dispatches through a listener to see how a forgotten pop is
 * handled. The last group installs a recording device on an 800 by 600 screen and reads back the
 * matrices that a repaint sets.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"

namespace
{
// Counted after each of two dispatches, so an unchanged total shows that the second reported
// nothing.
const char kPushingMore[] =
    "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";

// The child would span x 80 to 130 on screen (100 - 20, then 50 wide). The parent starts at 100,
// so only 100 to 130 remains, and the 20 cut off go into the scroll offset. That keeps the child's
// own coordinates counting from 80.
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
    // In the child's coordinates the visible part starts at 20, the amount cut off, and ends at
    // 50. The pointer at 35 falls within it.
    EXPECT_EQ(clip.GetVisibleRect(), Rectf(20, 0, 30, 30));
    EXPECT_TRUE(clip.GetMouseInsideClip());
}

// The child would start at 100 + 250 = 350, past the parent's right edge at 300, so its width
// becomes 0 and never negative. No pointer can then be inside it.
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

// Pushing turns x into 30 - 10 - 5 = 15 (rect origin, then scroll offset) and y into 40 - 10 = 30.
// The delta stays, since moving the origin does not change a distance.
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
    // EndClip removes the base entry that BeginClip put there, so the count falls to 0 only after
    // both calls.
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
    // The scale is undone before the clip's origin is taken off: 30 / 2 - 10 = 5 and 40 / 2 - 10 =
    // 10.
    EXPECT_EQ(event.m_MousePosition, Vector2f(5.0f, 10.0f));
    EXPECT_EQ(event.m_Delta, Vector2f(0.0f, -3.0f));
}

TEST(GUIClipTest, BadPopsPushesAndMatricesAreRefusedWithTheirMessages)
{
    ScopedLogCapture log;
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDown, 30.0f, 40.0f);
    GUIClipState clip;
    // No BeginClip has run yet, so there is no base entry to clip against: the push is refused and
    // the stack stays empty.
    clip.PushClip(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    EXPECT_EQ(clip.GetCount(), 0u);
    EXPECT_EQ(log.Count("GUIClip pushing empty stack not allowed."), 1u);

    clip.BeginClip(event);
    clip.PushClip(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    clip.PopClip(event);
    // The first pop removes the pushed clip; this one would take the base entry, so it is refused
    // and the count stays 1.
    clip.PopClip(event);
    EXPECT_EQ(clip.GetCount(), 1u);
    EXPECT_EQ(log.Count("Invalid GUIClip stack popping"), 1u);

    Matrix4x4f scaled;
    scaled.MakeScale(Vector3f(2.0f, 2.0f, 1.0f));
    clip.SetGUIMatrix(event, scaled);
    Matrix4x4f flat;
    // A Z scale of 0 makes the matrix singular, so it has no inverse to map the pointer with.
    flat.MakeScale(Vector3f(1.0f, 1.0f, 0.0f));
    clip.SetGUIMatrix(event, flat);
    EXPECT_EQ(log.Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did "
                        "you scale by 0 on Z-axis?"),
              1u);
    // The two elements tell the matrices apart: the accepted one has 2 and 1 here, the refused one
    // 1 and 0.
    EXPECT_EQ(clip.GetGUIMatrix().Get(0, 0), 2.0f);
    EXPECT_EQ(clip.GetGUIMatrix().Get(2, 2), 1.0f);
    // The scale in force maps the pointer.
    EXPECT_EQ(event.m_MousePosition, Vector2f(15.0f, 20.0f));
    // One refused push, one refused pop and one refused matrix; a total of 3 rules out further
    // errors.
    EXPECT_EQ(log.Errors().size(), 3u);
}

// The listener pushes a clip and leaves it on the stack, so each dispatch ends unbalanced.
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

    // The code now reports an absorbed exception, which may have skipped a pop, so the leftover
    // clip is no longer reported as a mistake. The stack and the GUI depth must still return to
    // zero.
    listener.result = GUICodeResult::kExceptionAbsorbed;
    DispatchGUIEvent(press, true);
    EXPECT_EQ(log.Count(kPushingMore), 1u);
    EXPECT_EQ(GUIStateForDisplay(0)->m_Clip.GetCount(), 0u);
    EXPECT_EQ(GUIStateForDisplay(0)->m_GUIDepth, 0);
}
} // namespace

namespace
{
// Applies the matrix to the point (x, y, 0) and divides by w. The third column is left out because
// z is 0.
Vector2f Project(const Matrix4x4f& m, float x, float y)
{
    const float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 3);
    return Vector2f((m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3)) / w,
                    (m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3)) / w);
}

class GUIClipDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateScreenManager();
        m_SavedWidth = GetScreenState().width;
        m_SavedHeight = GetScreenState().height;
        GetScreenState().width = 800;
        GetScreenState().height = 600;
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it, so it must not stay current
        // after the test.
        SetCurrentGfxDevice(nullptr);
        GetScreenState().width = m_SavedWidth;
        GetScreenState().height = m_SavedHeight;
    }

    RecordingGfxDevice m_Device;
    int32_t m_SavedWidth = 0;
    int32_t m_SavedHeight = 0;
};

TEST_F(GUIClipDeviceTest, ARepaintProjectsTheVisibleRectOntoThePhysicalRect)
{
    GUIInputEvent event = MakeGUIEvent(kGUIRepaint);
    GUIClipState clip;
    clip.BeginClip(event);
    clip.PushClip(event, Rectf(100, 50, 200, 100), Vector2f(), Vector2f(), false);
    const Matrix4x4f& projection = m_Device.GetProjectionMatrix();
    const Vector2f topLeft = Project(projection, 0.0f, 0.0f);
    const Vector2f bottomRight = Project(projection, 200.0f, 100.0f);
    // Pixels become device coordinates from -1 to 1. The left edge at 100 of 800 gives -0.75; the
    // top at 50 of 600 gives about 0.833, subtracted because GUI y runs down and device y runs up.
    EXPECT_NEAR(topLeft.x, -1.0f + 2.0f * 100.0f / 800.0f, 1e-5f);
    EXPECT_NEAR(topLeft.y, 1.0f - 2.0f * 50.0f / 600.0f, 1e-5f);
    EXPECT_NEAR(bottomRight.x, -1.0f + 2.0f * 300.0f / 800.0f, 1e-5f);
    EXPECT_NEAR(bottomRight.y, 1.0f - 2.0f * 150.0f / 600.0f, 1e-5f);

    // The clip texture's opaque interior spans the visible rect exactly.
    EXPECT_STREQ(BuiltinMatrixName(14), "velto_GUIClipTextureMatrix");
    // The name check above ties index 14 to this matrix; if the built-in order changed, that check
    // would fail and explain wrong numbers here.
    const Matrix4x4f& clipMatrix = m_Device.GetBuiltinState().matrices[14];
    // The visible rect maps to 1/16 up to 15/16 of the texture, which leaves a sixteenth as a
    // border on each side.
    EXPECT_NEAR(Project(clipMatrix, 0.0f, 0.0f).x, 0.0625f, 1e-6f);
    EXPECT_NEAR(Project(clipMatrix, 200.0f, 100.0f).x, 0.9375f, 1e-6f);
    EXPECT_NEAR(Project(clipMatrix, 200.0f, 100.0f).y, 0.9375f, 1e-6f);
}

// Same push as in the repaint test, but for a press: the clip is computed without a single
// recorded device call.
TEST_F(GUIClipDeviceTest, InputEventsLeaveTheDeviceAlone)
{
    GUIInputEvent event = MakeGUIEvent(kGUIMouseDown);
    GUIClipState clip;
    clip.BeginClip(event);
    clip.PushClip(event, Rectf(100, 50, 200, 100), Vector2f(), Vector2f(), false);
    EXPECT_TRUE(m_Device.Calls().empty());
}
} // namespace
