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
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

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

// Logs the current event as OnGUI sees it: type, raw type and pointer.
class GUIEventReader : public VeltoEngine::MonoBehaviour
{
public:
    void OnGUI()
    {
        Ref<VeltoEngine::Event> current = VeltoEngine::Event::get_current();
        const VeltoEngine::Vector2 p = current->get_mousePosition();
        ScriptLog().push_back(std::to_string(current->get_type()) + " " + std::to_string(current->get_rawType()) + " " +
                              std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y)));
    }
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
    image.Add<GUIEventReader>(
        "", "GUIEventReader",
        [](ambrel::ClassBuilder<GUIEventReader>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&GUIEventReader::OnGUI>("OnGUI", ambrel::kMethodPrivate); });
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
        // The GUI's natives, and the log's for the script side's warnings.
        RegisterIMGUINatives();
        RegisterApplicationNatives();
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

TEST_F(ScriptOnGUITest, OnGUIReadsEachDispatchedEventThroughTheCurrentEvent)
{
    IMGUIModuleStart();
    ASSERT_NE(AddScript<GUIScripts::GUIEventReader>(*m_Host), nullptr);
    ScopedLogCapture log;
    GUIInputEvent press(0);
    press.m_Type = kGUIMouseDown;
    press.m_MousePosition = Vector2f(12.0f, 34.0f);
    GUIEventQueue::Instance().QueueEvent(press);
    ProcessGUIEvents();
    // The layout pass, then the press.
    EXPECT_EQ(ScriptLog(), (Log{"BeginGUI 0 1 1", "8 8 12 34", "EndGUI 1", "BeginGUI 0 1 1", "0 0 12 34", "EndGUI 1"}));
    // With the GUI disabled the press reads as ignored, its raw type stays.
    ScriptLog().clear();
    GUIStateForDisplay(0)->m_Enabled = 0;
    Ref<VeltoEngine::Event> current = VeltoEngine::Event::get_current();
    current->set_type(kGUIMouseDown);
    EXPECT_EQ(current->get_type(), kGUIIgnore);
    EXPECT_EQ(current->get_rawType(), kGUIMouseDown);
    GUIStateForDisplay(0)->m_Enabled = 1;
    EXPECT_TRUE(log.Errors().empty());
}

struct KeyDescriptionCase
{
    const char* description;
    int32_t modifiers;
    int32_t keyCode;
    int32_t character;
    bool unknown;
};

TEST_F(ScriptOnGUITest, KeyDescriptionsGiveKeyPresses)
{
    const KeyDescriptionCase cases[] = {
        {"^a", 2, 97, 0, false},        {"a", 0, 97, 97, false},     {"#", 1, 0, 0, true},
        {"$", 0, 36, 36, false},        {"[+]", 0, 270, 43, false},  {"#LEFT", 1 | 64, 276, 0, false},
        {"&f5", 4 | 64, 286, 0, false}, {"space", 0, 32, 32, false}, {"", 0, 0, 0, false},
        {"nosuchkey", 0, 0, 0, true},
    };
    for (const KeyDescriptionCase& c : cases)
    {
        ScopedLogCapture log;
        Ref<VeltoEngine::Event> event =
            VeltoEngine::Event::FromKeyDescription(Ref<System::String>(System::String::New(c.description)));
        EXPECT_EQ(event->get_rawType(), kGUIKeyDown) << c.description;
        EXPECT_EQ(event->get_modifiers(), c.modifiers) << c.description;
        EXPECT_EQ(event->get_keyCode(), c.keyCode) << c.description;
        EXPECT_EQ(static_cast<int32_t>(event->get_character()), c.character) << c.description;
        EXPECT_EQ(log.Errors().size(), c.unknown ? 1u : 0u) << c.description;
    }
}

TEST_F(ScriptOnGUITest, EventsCompareByKeyOrPointerAndIgnoreModifierBit32)
{
    auto key = [](const char* description)
    { return VeltoEngine::Event::FromKeyDescription(Ref<System::String>(System::String::New(description))); };
    Ref<VeltoEngine::Event> a = key("^a");
    Ref<VeltoEngine::Event> b = key("^a");
    b->set_modifiers(b->get_modifiers() | 32);
    EXPECT_TRUE(a->Equals(Ref<System::Object>(b)));
    EXPECT_EQ(a->GetHashCode() & ~32, b->GetHashCode() & ~32);
    EXPECT_FALSE(a->Equals(Ref<System::Object>(key("^b"))));
    EXPECT_FALSE(a->Equals(Ref<System::Object>()));

    Ref<VeltoEngine::Event> repaint = New<VeltoEngine::Event>();
    repaint->set_type(kGUIRepaint);
    Ref<VeltoEngine::Event> other = New<VeltoEngine::Event>();
    other->set_type(kGUIRepaint);
    EXPECT_FALSE(repaint->Equals(Ref<System::Object>(other)));
    EXPECT_TRUE(repaint->Equals(Ref<System::Object>(repaint)));
}

TEST_F(ScriptOnGUITest, UsingARepaintWarnsAndStillUsesIt)
{
    Ref<VeltoEngine::Event> repaint = New<VeltoEngine::Event>();
    repaint->set_type(kGUIRepaint);
    ScopedLogCapture log;
    repaint->Use();
    EXPECT_EQ(repaint->get_rawType(), kGUIUsed);
    EXPECT_EQ(log.Warnings().size(), 1u);

    Ref<VeltoEngine::Event> press = New<VeltoEngine::Event>();
    press->set_type(kGUIMouseDown);
    press->Use();
    EXPECT_EQ(press->get_rawType(), kGUIUsed);
    EXPECT_EQ(log.Warnings().size(), 1u);
}

TEST_F(ScriptOnGUITest, PopEventTakesTheFirstQueuedEvent)
{
    GUIInputEvent first(0);
    first.m_Type = kGUIKeyDown;
    first.m_KeyCode = 13;
    GUIInputEvent second(0);
    second.m_Type = kGUIMouseUp;
    GUIEventQueue::Instance().QueueEvent(first);
    GUIEventQueue::Instance().QueueEvent(second);
    Ref<VeltoEngine::Event> event = New<VeltoEngine::Event>();
    ASSERT_TRUE(VeltoEngine::Event::PopEvent(event));
    EXPECT_EQ(event->get_rawType(), kGUIKeyDown);
    EXPECT_EQ(event->get_keyCode(), 13);
    EXPECT_EQ(GUIEventQueue::Instance().Count(), 1);
    ASSERT_TRUE(VeltoEngine::Event::PopEvent(event));
    EXPECT_FALSE(VeltoEngine::Event::PopEvent(event));
}

TEST_F(ScriptOnGUITest, SharedContentsAreReusedAndClearedToNullTexts)
{
    using VeltoEngine::GUIContent;
    auto text = [](const char* value) { return Ref<System::String>(System::String::New(value)); };
    Ref<GUIContent> first = GUIContent::ShareText(text("one"));
    Ref<GUIContent> second = GUIContent::ShareText(text("two"));
    EXPECT_EQ(first.GetObject(), second.GetObject());
    EXPECT_EQ(second->GetText()->ToUtf8(), "two");
    GUIContent::ClearShared();
    Ref<GUIContent> shared = Statics<GUIContent>().sharedText;
    EXPECT_EQ(shared->GetText().GetObject(), nullptr);
    ASSERT_NE(shared->m_Tooltip.GetObject(), nullptr);
    EXPECT_EQ(shared->m_Tooltip->Length(), 0);
    EXPECT_EQ(New<GUIContent>(Ref<System::String>())->GetText().GetObject(), nullptr);
    EXPECT_EQ(Statics<GUIContent>().emptyContent->GetText()->Length(), 0);
}

TEST_F(ScriptOnGUITest, ScriptClipsGoOnTheCurrentStateStack)
{
    IMGUIModuleStart();
    GUIState& state = *GUIStateForDisplay(0);
    state.GetEvent().m_MousePosition = Vector2f(30.0f, 40.0f);
    state.m_Clip.BeginClip(state.GetEvent());
    VeltoEngine::GUIClip::Push(VeltoEngine::Rect(10, 10, 100, 100), VeltoEngine::Vector2(0, 0),
                               VeltoEngine::Vector2(0, 0), false);
    EXPECT_EQ(state.m_Clip.GetCount(), 2u);
    EXPECT_EQ(state.GetEvent().m_MousePosition, Vector2f(20.0f, 30.0f));
    VeltoEngine::GUIClip::Pop();
    EXPECT_EQ(state.m_Clip.GetCount(), 1u);
    state.m_Clip.EndClip(state.GetEvent());
}
} // namespace
