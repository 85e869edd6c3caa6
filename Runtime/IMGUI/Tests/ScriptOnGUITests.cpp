// Script components with OnGUI through the real script runtime: they join the
// GUI's listeners when the module runs, run Start before their first GUI call
// and have their exceptions logged for them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace GUIScripts
{
using GameScripts::ScriptLog;

class GUIProbe : public VeltoEngine::MonoBehaviour
{
public:
    void Start() { ScriptLog().push_back("Start"); }
    void OnGUI() { ScriptLog().push_back("OnGUI"); }
};

class GUIThrower : public VeltoEngine::MonoBehaviour
{
public:
    void OnGUI() { Raise<System::InvalidOperationException>("gui failure"); }
};

// The script side's GUI pass as far as these tests need it: its begin and
// end steps, which record their arguments.
class TestGUIUtility : public System::Object
{
public:
    static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useLayout)
    {
        ScriptLog().push_back("BeginGUI " + std::to_string(skinMode) + " " + std::to_string(instanceID != 0) + " " +
                              std::to_string(useLayout));
    }
    static void EndGUI(int32_t useLayout) { ScriptLog().push_back("EndGUI " + std::to_string(useLayout)); }
};

constexpr uint32_t kStaticMethod = ambrel::kMethodPublic | ambrel::kMethodStatic;

void DescribeGUIScripts(ambrel::ImageBuilder& image)
{
    image.Add<TestGUIUtility>("VeltoEngine", "GUIUtility",
                              [](ambrel::ClassBuilder<TestGUIUtility>& c)
                              {
                                  c.Method<&TestGUIUtility::BeginGUI>("BeginGUI", kStaticMethod)
                                      .Method<&TestGUIUtility::EndGUI>("EndGUI", kStaticMethod);
                              });
    image.Add<GUIProbe>("", "GUIProbe",
                        [](ambrel::ClassBuilder<GUIProbe>& c)
                        {
                            c.Parent<VeltoEngine::MonoBehaviour>()
                                .Method<&GUIProbe::Start>("Start", ambrel::kMethodPrivate)
                                .Method<&GUIProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                        });
    image.Add<GUIThrower>(
        "", "GUIThrower",
        [](ambrel::ClassBuilder<GUIThrower>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&GUIThrower::OnGUI>("OnGUI", ambrel::kMethodPrivate); });
}

const bool s_GUIScriptsAdded = []
{
    VeltoEngine::SetVeltoEngineImageExtension(&DescribeGUIScripts);
    return true;
}();
} // namespace GUIScripts

namespace
{
using GameScripts::ScriptLog;
using Log = std::vector<std::string>;

const char kStrippedLine[] =
    "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";

class ScriptOnGUITest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        GUIEventQueue::Instance().Clear();
        m_Host = NewScriptTestObject("gui host");
        ScriptLog().clear();
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        IMGUIModuleEnd();
        GUIEventQueue::Instance().Clear();
    }

    GameObject* m_Host = nullptr;
};

TEST_F(ScriptOnGUITest, WithoutTheModuleTheComponentSaysSo)
{
    ScopedLogCapture log;
    ASSERT_NE(AddScript<GUIScripts::GUIProbe>(*m_Host), nullptr);
    EXPECT_NE(log.ConsoleText().find(kStrippedLine), std::string::npos);
}

TEST_F(ScriptOnGUITest, WithTheModuleOnGUIGetsEachEventAfterStart)
{
    IMGUIModuleStart();
    ScopedLogCapture log;
    ASSERT_NE(AddScript<GUIScripts::GUIProbe>(*m_Host), nullptr);
    EXPECT_EQ(log.ConsoleText().find(kStrippedLine), std::string::npos);

    GUIInputEvent press(0);
    press.m_Type = kGUIMouseDown;
    GUIEventQueue::Instance().QueueEvent(press);
    ProcessGUIEvents();
    RepaintGUIForDisplay(0);
    // Layout and press, then layout and repaint, each inside the GUI pass.
    const Log pass{"BeginGUI 0 1 1", "OnGUI", "EndGUI 1"};
    Log expected{"Start"};
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(ScriptLog(), expected);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ScriptOnGUITest, AnExceptionInOnGUIIsLoggedForTheComponentAndTheStateIsClosed)
{
    IMGUIModuleStart();
    ::MonoBehaviour* thrower = AddScript<GUIScripts::GUIThrower>(*m_Host);
    ASSERT_NE(thrower, nullptr);
    ScopedLogCapture log;
    RepaintGUIForDisplay(0);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u); // the layout pass and the repaint
    EXPECT_NE(entries[0].message.find("gui failure"), std::string::npos);
    EXPECT_EQ(entries[0].instanceID, thrower->GetInstanceID());
    EXPECT_EQ(GUIStateForDisplay(0)->m_Clip.GetCount(), 0u);
    EXPECT_EQ(GUIStateForDisplay(0)->m_GUIDepth, 0);
}
} // namespace
