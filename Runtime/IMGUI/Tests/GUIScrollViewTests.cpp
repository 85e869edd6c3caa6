// Groups and scroll views through the GUI dispatch: the control IDs a view
// takes in every event, offsets clamped without bars, the wheel, and groups
// that report the pointer as used.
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
#include "Scripts/VeltoEngine/GUIAutoLayoutEngine.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace ScrollViewScripts
{
using GameScripts::ScriptLog;

// A 100 x 100 view at (10, 10) onto a content area the test sets, without
// bars; logs how many control IDs the view took in each event, and a group
// at (200, 10, 50, 50) that is plain or drawn with a style.
class ScrollViewProbe : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 offset{0.0f, 0.0f};
    VeltoEngine::Rect content{0.0f, 0.0f, 300.0f, 300.0f};
    bool styledGroup = false;
    Ref<VeltoEngine::GUIStyle> groupStyle;

    void OnGUI()
    {
        Ref<VeltoEngine::GUIStyle> none = VeltoEngine::GUIStyle::get_none();
        const int32_t before = VeltoEngine::GUIUtility::GetControlID(0, 2);
        offset = VeltoEngine::GUI::OpenScrollView(VeltoEngine::Rect(10, 10, 100, 100), offset, content, false, false,
                                                  none, none, none);
        VeltoEngine::GUI::CloseScrollView(true);
        const int32_t after = VeltoEngine::GUIUtility::GetControlID(0, 2);
        ScriptLog().push_back(std::to_string(VeltoEngine::Event::get_current()->get_type()) + ":" +
                              std::to_string(after - before));
        if (groupStyle.GetObject() == nullptr)
            groupStyle = New<VeltoEngine::GUIStyle>();
        VeltoEngine::GUI::OpenGroup(VeltoEngine::Rect(200, 10, 50, 50),
                                    styledGroup ? VeltoEngine::GUIContent::ShareText(nullptr)
                                                : Statics<VeltoEngine::GUIContent>().emptyContent,
                                    styledGroup ? groupStyle : none);
        VeltoEngine::GUI::CloseGroup();
    }
};

// A laid-out area at (50, 50, 100, 100) with one 30 x 20 button at its top
// left; logs a click and how many layout groups the area's close left open.
class AreaProbe : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GUISkin> skin;
    void OnGUI()
    {
        if (skin.GetObject() == nullptr)
        {
            skin = Cast<VeltoEngine::GUISkin>(
                VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
            skin->set_button(New<VeltoEngine::GUIStyle>());
        }
        VeltoEngine::GUI::SetSkin(skin);
        VeltoEngine::GUIAutoLayout::OpenArea(VeltoEngine::Rect(50, 50, 100, 100));
        Ref<Array<VeltoEngine::LayoutOption>> size = Array<VeltoEngine::LayoutOption>::New(2);
        (*size)[0] = VeltoEngine::GUIAutoLayout::FixedWidth(30.0f);
        (*size)[1] = VeltoEngine::GUIAutoLayout::FixedHeight(20.0f);
        if (VeltoEngine::GUIAutoLayout::ShowButton(Ref<System::String>(System::String::New("a")), size))
            ScriptLog().push_back("clicked");
        const int32_t before = Statics<VeltoEngine::GUILayoutUtility>().current->openGroups->Count();
        VeltoEngine::GUIAutoLayout::CloseArea();
        const int32_t after = Statics<VeltoEngine::GUILayoutUtility>().current->openGroups->Count();
        ScriptLog().push_back(std::to_string(VeltoEngine::Event::get_current()->get_type()) + " closed " +
                              std::to_string(before - after));
    }
};

void DescribeScrollViewScripts(ambrel::ImageBuilder& image)
{
    image.Add<AreaProbe>("", "AreaProbe",
                         [](ambrel::ClassBuilder<AreaProbe>& c)
                         {
                             c.Parent<VeltoEngine::MonoBehaviour>()
                                 .Field("skin", &AreaProbe::skin)
                                 .Method<&AreaProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                         });
    image.Add<ScrollViewProbe>("", "ScrollViewProbe",
                               [](ambrel::ClassBuilder<ScrollViewProbe>& c)
                               {
                                   c.Parent<VeltoEngine::MonoBehaviour>()
                                       .Field("groupStyle", &ScrollViewProbe::groupStyle)
                                       .Method<&ScrollViewProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                               });
}
} // namespace ScrollViewScripts

namespace
{
using GameScripts::ScriptLog;
using Log = std::vector<std::string>;

const bool s_ScrollViewClassesAdded = []
{
    VeltoEngine::AddVeltoEngineImageExtension(&ScrollViewScripts::DescribeScrollViewScripts);
    return true;
}();

class GUIScrollViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ScrollViewClassesAdded);
        PrepareScriptGUIWorld();
        IMGUIModuleStart();
        m_Host = NewScriptTestObject("view host");
        m_Native = AddScript<ScrollViewScripts::ScrollViewProbe>(*m_Host);
        ScriptLog().clear();
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        IMGUIModuleEnd();
        GUIEventQueue::Instance().Clear();
    }

    static void Send(GUIEventType type, Vector2f at, Vector2f delta = Vector2f(0.0f, 0.0f))
    {
        GUIInputEvent event(0);
        event.m_Type = type;
        event.m_MousePosition = at;
        event.m_Delta = delta;
        GUIEventQueue::Instance().QueueEvent(event);
        ProcessGUIEvents();
        GUIEventQueue::Instance().Clear();
    }

    GameObject* m_Host = nullptr;
    // The probe's component; its script object is looked up on each use (a
    // reference kept in the fixture would lie outside the collector's view).
    ::MonoBehaviour* m_Native = nullptr;
    Ref<ScrollViewScripts::ScrollViewProbe> Probe()
    {
        return Ref<ScrollViewScripts::ScrollViewProbe>::FromObject(m_Native->GetInstance());
    }
};

TEST_F(GUIScrollViewTest, AViewTakesTheSameControlIDsInEveryEventAndClampsWithoutBars)
{
    Probe()->offset = VeltoEngine::Vector2(500.0f, -5.0f);
    RepaintGUIForDisplay(0);
    // Layout (8) and repaint (7): the view's own ID and six for the bars.
    EXPECT_EQ(ScriptLog(), (Log{"8:8", "7:8"}));
    // Without bars the offsets stay within 0 and the content less the view.
    EXPECT_FLOAT_EQ(Probe()->offset.x, 200.0f);
    EXPECT_FLOAT_EQ(Probe()->offset.y, 0.0f);
}

TEST_F(GUIScrollViewTest, OneWheelNotchScrolls20AtTheNextOpen)
{
    RepaintGUIForDisplay(0);
    Send(kGUIScrollWheel, Vector2f(50.0f, 50.0f), Vector2f(0.0f, 1.0f));
    EXPECT_FLOAT_EQ(Probe()->offset.y, 0.0f);
    RepaintGUIForDisplay(0);
    EXPECT_FLOAT_EQ(Probe()->offset.y, 20.0f);
    // Outside the view the wheel does nothing.
    Send(kGUIScrollWheel, Vector2f(150.0f, 150.0f), Vector2f(0.0f, 1.0f));
    RepaintGUIForDisplay(0);
    EXPECT_FLOAT_EQ(Probe()->offset.y, 20.0f);
}

TEST_F(GUIScrollViewTest, OnlyADrawnGroupTakesThePointer)
{
    for (bool styled : {false, true})
    {
        Probe()->styledGroup = styled;
        RepaintGUIForDisplay(0);
        GUIStateForDisplay(0)->m_MouseUsed = 0;
        Send(kGUIMouseDown, Vector2f(220.0f, 30.0f));
        EXPECT_EQ(GUIStateForDisplay(0)->m_MouseUsed != 0, styled) << styled;
        Send(kGUIMouseUp, Vector2f(220.0f, 30.0f));
    }
}

TEST_F(GUIScrollViewTest, AnAreaPlacesItsControlsAndStaysOpenInAUsedEvent)
{
    DestroyScriptTestObject(m_Host);
    m_Host = NewScriptTestObject("area host");
    ASSERT_NE(AddScript<ScrollViewScripts::AreaProbe>(*m_Host), nullptr);
    RepaintGUIForDisplay(0);
    ScriptLog().clear();
    // The press lands on the area's button at the area's top left; the
    // button used it, so the area's close leaves its group open.
    Send(kGUIMouseDown, Vector2f(60.0f, 60.0f));
    Send(kGUIMouseUp, Vector2f(60.0f, 60.0f));
    EXPECT_EQ(ScriptLog(), (Log{"8 closed 1", "12 closed 0", "8 closed 1", "clicked", "12 closed 0"}));
}
} // namespace
