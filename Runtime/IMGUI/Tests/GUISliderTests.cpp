// Sliders and scrollbar thumbs through the GUI dispatch: presses on the
// thumb and the trough, reversed ranges and their clamps, and the paging
// steps' timing on a scroll clock the test moves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/ScriptGUITestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUISlider.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace SliderScripts
{
// One horizontal slider over (10, 10, 200, 20) with a plain trough and a
// thumb 10 points wide, so that a value unit is 1.9 points when the range
// is 100.
class SliderProbe : public VeltoEngine::MonoBehaviour
{
public:
    float value = 0.0f;
    float size = 0.0f;
    float start = 0.0f;
    float end = 100.0f;
    Ref<VeltoEngine::GUIStyle> trough;
    Ref<VeltoEngine::GUIStyle> thumb;

    void OnGUI()
    {
        if (thumb.GetObject() == nullptr)
        {
            trough = New<VeltoEngine::GUIStyle>();
            thumb = New<VeltoEngine::GUIStyle>();
            thumb->set_fixedWidth(10.0f);
        }
        value = VeltoEngine::GUI::ShowSlider(VeltoEngine::Rect(10, 10, 200, 20), value, size, start, end, trough, thumb,
                                             true, 0);
    }
};

// A reversed horizontal scrollbar (100 at the left, 0 at the right, thumb
// span 20) over (10, 40, 200, 20) whose step buttons are 20 points wide at
// either end.
class ScrollerProbe : public VeltoEngine::MonoBehaviour
{
public:
    float value = 50.0f;
    Ref<VeltoEngine::GUIStyle> trough, thumb, button;

    void OnGUI()
    {
        if (button.GetObject() == nullptr)
        {
            trough = New<VeltoEngine::GUIStyle>();
            thumb = New<VeltoEngine::GUIStyle>();
            thumb->set_fixedWidth(10.0f);
            button = New<VeltoEngine::GUIStyle>();
            button->set_fixedWidth(20.0f);
        }
        value = VeltoEngine::GUI::RunScroller(VeltoEngine::Rect(10, 40, 200, 20), value, 20.0f, 100.0f, 0.0f, trough,
                                              thumb, button, button, true);
    }
};

void DescribeSliderScripts(ambrel::ImageBuilder& image)
{
    image.Add<ScrollerProbe>("", "ScrollerProbe",
                             [](ambrel::ClassBuilder<ScrollerProbe>& c)
                             {
                                 c.Parent<VeltoEngine::MonoBehaviour>()
                                     .Field("trough", &ScrollerProbe::trough)
                                     .Field("thumb", &ScrollerProbe::thumb)
                                     .Field("button", &ScrollerProbe::button)
                                     .Method<&ScrollerProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                             });
    image.Add<SliderProbe>("", "SliderProbe",
                           [](ambrel::ClassBuilder<SliderProbe>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Field("trough", &SliderProbe::trough)
                                   .Field("thumb", &SliderProbe::thumb)
                                   .Method<&SliderProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                           });
}
} // namespace SliderScripts

namespace
{
const bool s_SliderClassesAdded = []
{
    VeltoEngine::AddVeltoEngineImageExtension(&SliderScripts::DescribeSliderScripts);
    return true;
}();

constexpr int64_t kMillisecond = 10000;
int64_t g_SliderNow = 0;
int64_t SliderTestClock()
{
    return g_SliderNow;
}

class GUISliderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_SliderClassesAdded);
        PrepareScriptGUIWorld();
        g_SliderNow = 1000 * kMillisecond;
        VeltoEngine::SetGUIScrollClock(&SliderTestClock);
        IMGUIModuleStart();
        m_Host = NewScriptTestObject("slider host");
        m_Native = AddScript<SliderScripts::SliderProbe>(*m_Host);
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        IMGUIModuleEnd();
        VeltoEngine::SetGUIScrollClock(nullptr);
        GUIEventQueue::Instance().Clear();
    }

    // One event through the dispatch (its mouse position stays the
    // repaints' too), then the frame's repaint.
    static void Send(GUIEventType type, float x, float y = 20.0f)
    {
        GUIInputEvent event(0);
        event.m_Type = type;
        event.m_MousePosition = Vector2f(x, y);
        GUIEventQueue::Instance().QueueEvent(event);
        ProcessGUIEvents();
        GUIEventQueue::Instance().Clear();
        RepaintGUIForDisplay(0);
    }

    GameObject* m_Host = nullptr;
    // The probe's component; its script object is looked up on each use (a
    // reference kept in the fixture would lie outside the collector's view).
    ::MonoBehaviour* m_Native = nullptr;
    Ref<SliderScripts::SliderProbe> Probe()
    {
        return Ref<SliderScripts::SliderProbe>::FromObject(m_Native->GetInstance());
    }
};

struct PressCase
{
    const char* what;
    float value, size, start, end;
    float pressX;
    float after;
};

TEST_F(GUISliderTest, APressOnTheThumbKeepsTheValueAndOneOnTheTroughMovesIt)
{
    const PressCase cases[] = {
        // The thumb spans 105 to 115.
        {"on the thumb", 50, 0, 0, 100, 110, 50},
        // A thumb under 12 points is grabbed within 12 points round its centre.
        {"in the thumb's 12-point band", 50, 0, 0, 100, 115.5f, 50},
        // The thumb's centre jumps to the pointer: (40 - 5) / 1.9.
        {"on a plain slider's trough", 50, 0, 0, 100, 50, 35.0f / 1.9f},
        // A scrollbar's thumb (span 20) covers 105 to 153; a press pages by
        // 0.9 x 20 toward the pointer.
        {"after a scrollbar's thumb", 50, 20, 0, 100, 180, 68},
        {"before a scrollbar's thumb", 50, 20, 0, 100, 30, 32},
        // The scrollbar's maximum is its end less the thumb's span.
        {"paging past the end", 75, 20, 0, 100, 205, 80},
        // Reversed: the thumb covers 67 to 115, and paging beyond it lowers
        // the value; values stay within 0 and 100 - 20.
        {"after a reversed thumb", 50, 20, 100, 0, 180, 32},
        {"before a reversed thumb", 75, 20, 100, 0, 12, 80},
    };
    for (const PressCase& c : cases)
    {
        Probe()->value = c.value;
        Probe()->size = c.size;
        Probe()->start = c.start;
        Probe()->end = c.end;
        RepaintGUIForDisplay(0);
        Send(kGUIMouseDown, c.pressX);
        Send(kGUIMouseUp, c.pressX);
        EXPECT_NEAR(Probe()->value, c.after, 1e-4f) << c.what;
    }
}

TEST_F(GUISliderTest, AThumbDragMovesTheValueByThePointersTravel)
{
    Probe()->value = 50;
    RepaintGUIForDisplay(0);
    Send(kGUIMouseDown, 110);
    Send(kGUIMouseDrag, 129);
    EXPECT_NEAR(Probe()->value, 60.0f, 1e-4f);
    // Dragging far past the end clamps.
    Send(kGUIMouseDrag, 400);
    EXPECT_NEAR(Probe()->value, 100.0f, 1e-4f);
    Send(kGUIMouseUp, 400);
    EXPECT_EQ(GUIStateForDisplay(0)->m_Shared->hotControl, 0);
}

TEST_F(GUISliderTest, AHeldTroughPagesAfter250MsThenEvery30UntilTheThumbCoversThePointer)
{
    // A scrollbar of span 10: its thumb is 29 points wide, 10 to 39 at 0.
    Probe()->size = 10;
    RepaintGUIForDisplay(0);
    Send(kGUIMouseDown, 150);
    std::vector<float> values{Probe()->value};
    const int64_t steps[] = {100, 150, 10, 20, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};
    for (int64_t ms : steps)
    {
        g_SliderNow += ms * kMillisecond;
        RepaintGUIForDisplay(0);
        values.push_back(Probe()->value);
    }
    // The press steps at once; nothing before 250 ms; then steps 30 ms apart
    // until the thumb (from 129.7 at 63) covers the pointer at 150, which
    // ends the paging.
    EXPECT_EQ(values, (std::vector<float>{9, 9, 18, 18, 27, 36, 45, 54, 63, 63, 63, 63, 63, 63, 63}));
    EXPECT_EQ(GUIStateForDisplay(0)->m_Shared->hotControl, 0);
}
TEST_F(GUISliderTest, AReversedScrollbarsStepButtonsMoveByTenAndClamp)
{
    Ref<SliderScripts::ScrollerProbe> bar =
        Ref<SliderScripts::ScrollerProbe>::FromObject(AddScript<SliderScripts::ScrollerProbe>(*m_Host)->GetInstance());
    RepaintGUIForDisplay(0);
    // The lower (left) button of a reversed bar adds 10, the upper takes 10;
    // the release over the button does not step again.
    Send(kGUIMouseDown, 20, 50);
    Send(kGUIMouseUp, 20, 50);
    EXPECT_FLOAT_EQ(bar->value, 60.0f);
    EXPECT_EQ(Statics<VeltoEngine::GUI>().scrollerControlID, 0);
    Send(kGUIMouseDown, 200, 50);
    Send(kGUIMouseUp, 200, 50);
    EXPECT_FLOAT_EQ(bar->value, 50.0f);
    // Within the reversed range less the thumb: 0 to 80.
    bar->value = 75.0f;
    Send(kGUIMouseDown, 20, 50);
    Send(kGUIMouseUp, 20, 50);
    EXPECT_FLOAT_EQ(bar->value, 80.0f);
}

TEST_F(GUISliderTest, AHeldStepButtonStepsAtOnceThenFrom250MsAtMostEvery30)
{
    Ref<SliderScripts::ScrollerProbe> bar =
        Ref<SliderScripts::ScrollerProbe>::FromObject(AddScript<SliderScripts::ScrollerProbe>(*m_Host)->GetInstance());
    bar->value = 0.0f;
    RepaintGUIForDisplay(0);
    Send(kGUIMouseDown, 20, 50);
    std::vector<float> values{bar->value};
    for (int64_t ms : {100, 150, 10, 20, 10, 20})
    {
        g_SliderNow += ms * kMillisecond;
        RepaintGUIForDisplay(0);
        values.push_back(bar->value);
    }
    EXPECT_EQ(values, (std::vector<float>{10, 10, 20, 20, 30, 30, 40}));
    EXPECT_NE(Statics<VeltoEngine::GUI>().scrollerControlID, 0);
    // Releasing over the button makes the next press a first one again.
    Send(kGUIMouseUp, 20, 50);
    EXPECT_EQ(Statics<VeltoEngine::GUI>().scrollerControlID, 0);
}
} // namespace
