// Script components with OnGUI through the real script runtime: they join the
// GUI's listeners when the module runs, run Start before their first GUI call
// and have their exceptions logged for them.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace GUIScripts
{
using GameScripts::ScriptLog;

// Records when the runtime calls it, so the log shows both the order of Start and OnGUI and how
// many GUI passes ran. Start logs one line in the component's life, OnGUI one line per pass.
class GUIProbe : public VeltoEngine::MonoBehaviour
{
public:
    void Start() { ScriptLog().push_back("Start"); }
    void OnGUI() { ScriptLog().push_back("OnGUI"); }
};

// Raises from each OnGUI call, so a single repaint, which runs a layout pass and a repaint pass,
// gives two failures to log.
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
        // The current event is fetched anew in each call, because its contents change from pass to
        // pass. The filtered type and the raw type are logged side by side since they differ when
        // the GUI is disabled.
        Ref<VeltoEngine::Event> current = VeltoEngine::Event::get_current();
        // The coordinates are cut to whole numbers below, so a pointer at (12, 34) logs as "12 34"
        // without decimals.
        const VeltoEngine::Vector2 p = current->get_mousePosition();
        ScriptLog().push_back(std::to_string(current->get_type()) + " " + std::to_string(current->get_rawType()) + " " +
                              std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y)));
    }
};

// Logs the control IDs around a box: the box must take one in every event,
// layout included, or the IDs after it move between events.
class GUIBoxProbe : public VeltoEngine::MonoBehaviour
{
public:
    void OnGUI()
    {
        // The same hint is used before and after the box, so the difference counts the IDs handed
        // out in between plus the second call's own. If this returns n, the box takes n + 1 and
        // the last call gets n + 2, which logs "2". A box that took no ID would log "1".
        const int32_t before = VeltoEngine::GUIUtility::GetControlID(5, 2);
        VeltoEngine::GUI::ShowBox(VeltoEngine::Rect(0, 0, 10, 10), VeltoEngine::GUIContent::ShareText(nullptr),
                                  VeltoEngine::GUIStyle::get_none());
        const int32_t after = VeltoEngine::GUIUtility::GetControlID(5, 2);
        ScriptLog().push_back(std::to_string(after - before));
    }
};

// Logs whether each pass starts without a skin (the test world has no
// default one), then picks a skin of its own for the rest of the pass.
class GUISkinProbe : public VeltoEngine::MonoBehaviour
{
public:
    // The skin stays on the component between passes, so only the GUI's own selection can change
    // from one pass to the next.
    Ref<VeltoEngine::GUISkin> skin;
    void OnGUI()
    {
        // Read before SetSkin below, otherwise the line would report this pass's own choice
        // instead of what the pass started with.
        ScriptLog().push_back(VeltoEngine::GUI::GetSkin().GetObject() == nullptr ? "default" : "kept");
        // The skin is created in the first pass and reused in later ones.
        if (skin.GetObject() == nullptr)
            skin = Cast<VeltoEngine::GUISkin>(
                VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
        VeltoEngine::GUI::SetSkin(skin);
    }
};

// A button and a toggle over the pointer's path; logs each click.
class GUIButtonProbe : public VeltoEngine::MonoBehaviour
{
public:
    // The toggle's state belongs to the caller: ShowToggle receives it and returns the state after
    // the current event, and OnGUI has to store that for the next one.
    bool value = false;
    void OnGUI()
    {
        Ref<VeltoEngine::GUIStyle> style = VeltoEngine::GUIStyle::get_none();
        // This is the one shared content object with a null text. Both controls can use it because
        // nothing in between calls ShareText again, which would change its text.
        Ref<VeltoEngine::GUIContent> empty = VeltoEngine::GUIContent::ShareText(nullptr);
        if (VeltoEngine::GUI::ShowButton(VeltoEngine::Rect(10, 10, 40, 20), empty, style))
            ScriptLog().push_back("clicked");
        // OnGUI runs for each event, so the result is compared with the old value and only the
        // event that flips the toggle writes a line.
        const bool now = VeltoEngine::GUI::ShowToggle(VeltoEngine::Rect(10, 40, 40, 20), value, empty, style);
        if (now != value)
            ScriptLog().push_back(now ? "on" : "off");
        // Without this the next pass would hand in the old value again, and a second click would
        // log "on" instead of "off".
        value = now;
    }
};

// A subclass of the GUI-exit exception, which is some other failure.
class GUIExitSubclassException : public VeltoEngine::GUIExitException
{
};

// This and the next class are empty on purpose: the state store test needs two unrelated types to
// request under the same control ID, and only the identity of the objects matters.
class GUIStoreStateA : public System::Object
{
};
class GUIStoreStateB : public System::Object
{
};

// OnGUI methods on displays 1 and 2, and one inherited without a mark.
class GUIOnSecondDisplays : public VeltoEngine::MonoBehaviour
{
public:
    // The body does nothing because only the display mark matters. The mark is attached where the
    // method is registered, in DescribeGUIScripts.
    void OnGUI() {}
};
// Declares no OnGUI of its own, so looking the method up on this class has to reach the base's
// method together with its mark.
class GUIOnSecondDisplaysChild : public GUIOnSecondDisplays
{
};

// Describes the script classes to the script runtime: each gets its name, its parent and those
// methods and fields the runtime should know by name. A new probe class needs an entry here as
// well as its C++ definition, and an OnGUI left out of its entry would not be found by name.
void DescribeGUIScripts(ambrel::ImageBuilder& image)
{
    image.Add<GUIOnSecondDisplays>("", "GUIOnSecondDisplays",
                                   [](ambrel::ClassBuilder<GUIOnSecondDisplays>& c)
                                   {
                                       // The methods are registered as private, the way scripts
                                       // commonly declare their messages, so finding OnGUI must
                                       // not depend on it being public.
                                       c.Parent<VeltoEngine::MonoBehaviour>()
                                           .Method<&GUIOnSecondDisplays::OnGUI>("OnGUI", ambrel::kMethodPrivate)
                                           .MethodAttributeWith<VeltoEngine::GUITargetAttribute>(
                                               []() -> System::Object*
                                               {
                                                   // The value is a bit mask with one bit per display:
                                                   // 6 is 2 | 4, which selects displays 1 and 2 and
                                                   // leaves out display 0.
                                                   Ref<VeltoEngine::GUITargetAttribute> mark =
                                                       New<VeltoEngine::GUITargetAttribute>(6);
                                                   return mark.Get();
                                               });
                                   });
    // Only the parent is given here. Adding a Method entry would give the class its own OnGUI and
    // defeat the inheritance case.
    image.Add<GUIOnSecondDisplaysChild>("", "GUIOnSecondDisplaysChild",
                                        [](ambrel::ClassBuilder<GUIOnSecondDisplaysChild>& c)
                                        { c.Parent<GUIOnSecondDisplays>(); });
    image.Add<GUIExitSubclassException>("", "GUIExitSubclassException",
                                        [](ambrel::ClassBuilder<GUIExitSubclassException>& c)
                                        { c.Parent<VeltoEngine::GUIExitException>(); });
    // The store creates its objects from the requested type, so these plain classes must be known
    // to the runtime even though they have no members to describe.
    image.Add<GUIStoreStateA>("", "GUIStoreStateA");
    image.Add<GUIStoreStateB>("", "GUIStoreStateB");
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
    image.Add<GUIBoxProbe>(
        "", "GUIBoxProbe",
        [](ambrel::ClassBuilder<GUIBoxProbe>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&GUIBoxProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate); });
    image.Add<GUIButtonProbe>("", "GUIButtonProbe",
                              [](ambrel::ClassBuilder<GUIButtonProbe>& c)
                              {
                                  // The field is registered along with the method, under the same
                                  // name it has in C++.
                                  c.Parent<VeltoEngine::MonoBehaviour>()
                                      .Field("value", &GUIButtonProbe::value)
                                      .Method<&GUIButtonProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                              });
    image.Add<GUISkinProbe>("", "GUISkinProbe",
                            [](ambrel::ClassBuilder<GUISkinProbe>& c)
                            {
                                c.Parent<VeltoEngine::MonoBehaviour>()
                                    .Field("skin", &GUISkinProbe::skin)
                                    .Method<&GUISkinProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                            });
    image.Add<GUIThrower>(
        "", "GUIThrower",
        [](ambrel::ClassBuilder<GUIThrower>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&GUIThrower::OnGUI>("OnGUI", ambrel::kMethodPrivate); });
}

// The variable exists for its initializer, which installs the describer during static
// initialization. That puts it in place before any test's SetUp asks for the script world.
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

// Searched for in the console text as a whole, trailing newline included. One test requires it and
// another requires its absence, so a change in the wording must be made here too, or the second
// test would pass without checking anything.
const char kStrippedLine[] =
    "OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n";

// Gives each test a script world with the GUI natives registered, an empty event queue, an empty
// script log and a fresh host object. The GUI module is not started here: tests that need it call
// IMGUIModuleStart themselves, before adding a script, and the others check what happens without
// it.
class ScriptOnGUITest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The world comes first, and the natives and the screen manager are set up on top of it.
        EnsureScriptComponentWorld();
        // The GUI's natives, and the log's for the script side's warnings.
        RegisterIMGUINatives();
        RegisterGUINatives();
        RegisterGUIStyleNatives();
        RegisterApplicationNatives();
        // The layout engine's screen layout reads the screen's size.
        RegisterPreferenceNatives();
        CreateScreenManager();
        // The queue is a process-wide instance, so events from earlier code could otherwise be
        // dispatched into this test's scripts.
        GUIEventQueue::Instance().Clear();
        m_Host = NewScriptTestObject("gui host");
        // The log is shared by the script classes and outlives a test, while the tests compare it
        // as a whole. Lines left from an earlier test would break those comparisons.
        ScriptLog().clear();
    }
    void TearDown() override
    {
        // The host and the scripts on it are destroyed while the module, if the test started one,
        // is still running. Ending the module comes after that.
        DestroyScriptTestObject(m_Host);
        // This also runs after tests that never started the module.
        IMGUIModuleEnd();
        // Some tests leave events behind on purpose, such as the two missed clicks of the button
        // test.
        GUIEventQueue::Instance().Clear();
    }

    // Created anew by SetUp for each test and destroyed by TearDown, so tests add scripts to it
    // but must not destroy it themselves.
    GameObject* m_Host = nullptr;
};

TEST_F(ScriptOnGUITest, WithoutTheModuleTheComponentSaysSo)
{
    // The capture must be open before the script is added, because the message is written while
    // the component joins, not when a GUI event arrives.
    ScopedLogCapture log;
    ASSERT_NE(AddScript<GUIScripts::GUIProbe>(*m_Host), nullptr);
    EXPECT_NE(log.ConsoleText().find(kStrippedLine), std::string::npos);
}

TEST_F(ScriptOnGUITest, WithTheModuleOnGUIGetsEachEventAfterStart)
{
    // Started before the script is added. In the other order the component would find no module
    // and log the stripped line instead of joining the listeners.
    IMGUIModuleStart();
    ScopedLogCapture log;
    ::MonoBehaviour* probe = AddScript<GUIScripts::GUIProbe>(*m_Host);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(log.ConsoleText().find(kStrippedLine), std::string::npos);

    GUIInputEvent press(0);
    press.m_Type = kGUIMouseDown;
    GUIEventQueue::Instance().QueueEvent(press);
    // Dispatches the queued press, which costs two OnGUI calls: a layout pass and the press
    // itself. RepaintGUIForDisplay then adds two more, making four after the single Start.
    ProcessGUIEvents();
    RepaintGUIForDisplay(0);
    // Layout and press, then layout and repaint, each inside the script
    // side's GUI pass, which knows whose pass it is and keeps the owner's
    // layout tree.
    EXPECT_EQ(ScriptLog(), (Log{"Start", "OnGUI", "OnGUI", "OnGUI", "OnGUI"}));
    // The owner's ID is still readable after the pass has ended, so it can be compared here,
    // outside OnGUI.
    EXPECT_EQ(Statics<VeltoEngine::GUIUtility>().ownerInstanceId, probe->GetInstanceID());
    EXPECT_TRUE(Statics<VeltoEngine::GUILayoutUtility>().storedLayouts->ContainsKey(probe->GetInstanceID()));
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ScriptOnGUITest, AnExceptionInOnGUIIsLoggedForTheComponentAndTheStateIsClosed)
{
    IMGUIModuleStart();
    ::MonoBehaviour* thrower = AddScript<GUIScripts::GUIThrower>(*m_Host);
    // The capture opens after the script is added, so the entries counted below come from the
    // repaint alone.
    ASSERT_NE(thrower, nullptr);
    ScopedLogCapture log;
    RepaintGUIForDisplay(0);
    // Two entries also show that the exception in the layout pass did not keep the repaint pass
    // from running.
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u); // the layout pass and the repaint
    EXPECT_NE(entries[0].message.find("gui failure"), std::string::npos);
    // The entry carries the component's instance ID, which ties the message to the script that
    // failed.
    EXPECT_EQ(entries[0].instanceID, thrower->GetInstanceID());
    // The exception leaves OnGUI early, so the clip stack and the depth return to zero only if the
    // pass is closed on the failure path too. A leftover clip or depth would carry over into the
    // next pass.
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
    // The layout pass that precedes the press already sees this position, which is why both
    // expected lines end in "12 34".
    press.m_MousePosition = Vector2f(12.0f, 34.0f);
    GUIEventQueue::Instance().QueueEvent(press);
    ProcessGUIEvents();
    // The layout pass, then the press.
    EXPECT_EQ(ScriptLog(), (Log{"8 8 12 34", "0 0 12 34"}));
    // With the GUI disabled the press reads as ignored, its raw type stays.
    ScriptLog().clear();
    // Set directly on the display's state, since no pass is running at this point.
    GUIStateForDisplay(0)->m_Enabled = 0;
    Ref<VeltoEngine::Event> current = VeltoEngine::Event::get_current();
    // Setting the type writes the raw type. Reading it back through get_type goes through the
    // state, which answers ignore for a press while the GUI is disabled.
    current->set_type(kGUIMouseDown);
    EXPECT_EQ(current->get_type(), kGUIIgnore);
    EXPECT_EQ(current->get_rawType(), kGUIMouseDown);
    // Enabled again so that the disabled state does not last beyond this check.
    GUIStateForDisplay(0)->m_Enabled = 1;
    EXPECT_TRUE(log.Errors().empty());
}

// One key description and the event expected from it. In the table '#', '^' and '&' in front of a
// key add 1, 2 and 4 to the modifiers, and the arrow and function keys add 64, so "#LEFT" gives 1
// | 64 = 65 with key code 276.
struct KeyDescriptionCase
{
    const char* description;
    int32_t modifiers;
    int32_t keyCode;
    // The character is filled in for a plain printable key and stays 0 once a modifier is in
    // front: "a" gives 97 and "^a" gives 0. On the keypad it differs from the key code, so "[+]"
    // has code 270 and character 43.
    int32_t character;
    // True where exactly one error is expected. A prefix with no key after it, "#", counts as
    // unknown and keeps its modifier, while the empty description is accepted without an error.
    bool unknown;
};

TEST_F(ScriptOnGUITest, KeyDescriptionsGiveKeyPresses)
{
    const KeyDescriptionCase cases[] = {
        {"^a", 2, 97, 0, false},
        {"a", 0, 97, 97, false},
        {"#", 1, 0, 0, true},
        {"$", 0, 36, 36, false},
        {"[+]", 0, 270, 43, false},
        {"#LEFT", 1 | 64, 276, 0, false},
        {"&f5", 4 | 64, 286, 0, false},
        {"space", 0, 32, 32, false},
        {"", 0, 0, 0, false},
        {"nosuchkey", 0, 0, 0, true},
        // Other keys by their key-code names, whatever their case.
        {"Left Shift", 0, 304, 0, false},
        {"^mouse 0", 2, 323, 0, false},
        {"#JOYSTICK 2 BUTTON 3", 1, 373, 0, false},
    };
    for (const KeyDescriptionCase& c : cases)
    {
        // A new capture for each case, so the error count below belongs to this description only.
        ScopedLogCapture log;
        Ref<VeltoEngine::Event> event =
            VeltoEngine::Event::FromKeyDescription(Ref<System::String>(System::String::New(c.description)));
        // Checked for the unknown descriptions as well: they still produce a key press, with key
        // code 0.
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
    // "^a" has modifiers 2, so b now has 34 while a keeps 2. The events must still be equal.
    b->set_modifiers(b->get_modifiers() | 32);
    EXPECT_TRUE(a->Equals(Ref<System::Object>(b)));
    // Bit 32 is masked out on both sides, so the check accepts hashes that differ in that one bit
    // and no other.
    EXPECT_EQ(a->GetHashCode() & ~32, b->GetHashCode() & ~32);
    EXPECT_FALSE(a->Equals(Ref<System::Object>(key("^b"))));
    // Comparing with a null reference answers false and does not raise.
    EXPECT_FALSE(a->Equals(Ref<System::Object>()));

    // A repaint is neither a key nor a pointer event, so there is nothing to compare it by. Two
    // separate ones are unequal although their types match, and only the same object equals
    // itself.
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
    // Use on a repaint does two things: it logs a warning and it still turns the event into a used
    // one.
    repaint->Use();
    EXPECT_EQ(repaint->get_rawType(), kGUIUsed);
    EXPECT_EQ(log.Warnings().size(), 1u);

    Ref<VeltoEngine::Event> press = New<VeltoEngine::Event>();
    press->set_type(kGUIMouseDown);
    press->Use();
    EXPECT_EQ(press->get_rawType(), kGUIUsed);
    // The capture spans both halves of the test, so a count that is still 1 means using the press
    // added no warning.
    EXPECT_EQ(log.Warnings().size(), 1u);
}

// PopEvent copies the oldest queued event into the event it is given, removes it from the queue
// and returns true. On an empty queue it returns false. No module is started, so the script
// reaches the queue directly.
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
    // The same event object is filled again, so a caller can drain the queue with one object.
    ASSERT_TRUE(VeltoEngine::Event::PopEvent(event));
    EXPECT_FALSE(VeltoEngine::Event::PopEvent(event));
}

Ref<System::String> GUIScriptText(const char* value)
{
    // Makes a new managed string on each call, so two results with equal text are still different
    // objects.
    return Ref<System::String>(System::String::New(value));
}

// What a call raised: the exception's class (NullReferenceException by that
// name) and message, or "nothing".
template <typename Body>
std::string GUIScriptRaised(Body body)
{
    // Runs the body and turns the outcome into text of the form "class message", such as
    // "NullReferenceException GetRef". Only managed exceptions are caught, so a C++ exception of
    // another kind leaves this function and fails the test. Callers that care only about the class
    // compare the start of the result.
    try
    {
        body();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        return std::string(ambrel::ClassOf<System::NullReferenceException>() == thrown.Exception()->GetClass()
                               ? "NullReferenceException"
                               : thrown.Exception()->GetClass()->m_Name) +
               " " + thrown.Exception()->get_Message()->ToUtf8();
    }
    return std::string("nothing");
}

TEST_F(ScriptOnGUITest, AFreshEventIsAnIgnoreWithAnEmptyCommandAndANullOneRaisesGetRef)
{
    Ref<VeltoEngine::Event> event = New<VeltoEngine::Event>();
    EXPECT_EQ(event->get_rawType(), 11);
    EXPECT_EQ(event->get_keyCode(), 0);
    ASSERT_NE(event->get_commandName().GetObject(), nullptr);
    EXPECT_EQ(event->get_commandName()->Length(), 0);
    // The key code keeps 16 bits: 70000 - 65536 = 4464.
    event->set_keyCode(70000);
    EXPECT_EQ(event->get_keyCode(), 4464);

    // The natives are called through their registered signatures because a null object has to be
    // passed where a script call would pass the event itself.
    static InternalCall<int32_t(System::Object*)> s_RawType("VeltoEngine.Event::get_rawType()");
    static InternalCall<System::String*(System::Object*)> s_Command("VeltoEngine.Event::get_commandName()");
    static InternalCall<void(System::Object*, int32_t)> s_Init("VeltoEngine.Event::Init(System.Int32)");
    static InternalCall<void(System::Object*)> s_Cleanup("VeltoEngine.Event::Cleanup()");
    // The raised message is compared as well as the class, so a null reference from some other
    // place would not satisfy these checks.
    EXPECT_EQ(GUIScriptRaised([] { s_RawType(nullptr); }), "NullReferenceException GetRef");
    EXPECT_EQ(GUIScriptRaised([] { s_Command(nullptr); }), "NullReferenceException GetRef");
    EXPECT_EQ(GUIScriptRaised([] { s_Init(nullptr, 0); }), "NullReferenceException GetRef");
    // Cleanup of nothing frees nothing and raises nothing.
    EXPECT_EQ(GUIScriptRaised([] { s_Cleanup(nullptr); }), "nothing");
}

TEST_F(ScriptOnGUITest, SharedContentsAreReusedAndClearedToNullTexts)
{
    using VeltoEngine::GUIContent;
    Ref<GUIContent> first = GUIContent::ShareText(GUIScriptText("one"));
    Ref<GUIContent> second = GUIContent::ShareText(GUIScriptText("two"));
    // Both calls return one object, so the second call also changed the text seen through the
    // first reference. A shared content must therefore be used before the next ShareText and not
    // be kept.
    EXPECT_EQ(first.GetObject(), second.GetObject());
    EXPECT_EQ(second->GetText()->ToUtf8(), "two");
    // Clearing resets the two parts differently: the text becomes null, while the tooltip becomes
    // an empty string that can be read without a null check.
    GUIContent::ClearShared();
    Ref<GUIContent> shared = Statics<GUIContent>().sharedText;
    EXPECT_EQ(shared->GetText().GetObject(), nullptr);
    ASSERT_NE(shared->m_Tooltip.GetObject(), nullptr);
    EXPECT_EQ(shared->m_Tooltip->Length(), 0);
    // A content built from a null text keeps the null, whereas the static empty content holds a
    // real string of length 0. Code that reads texts has to handle both.
    EXPECT_EQ(New<GUIContent>(Ref<System::String>())->GetText().GetObject(), nullptr);
    EXPECT_EQ(Statics<GUIContent>().emptyContent->GetText()->Length(), 0);
}

TEST_F(ScriptOnGUITest, ScriptClipsGoOnTheCurrentStateStack)
{
    IMGUIModuleStart();
    GUIState& state = *GUIStateForDisplay(0);
    state.GetEvent().m_MousePosition = Vector2f(30.0f, 40.0f);
    // No pass is running, so the test opens the outermost clip itself. The script's push then has
    // to land on top of it, taking the count from 1 to 2.
    state.m_Clip.BeginClip(state.GetEvent());
    VeltoEngine::GUIClip::Push(VeltoEngine::Rect(10, 10, 100, 100), VeltoEngine::Vector2(0, 0),
                               VeltoEngine::Vector2(0, 0), false);
    EXPECT_EQ(state.m_Clip.GetCount(), 2u);
    // The pointer is now relative to the pushed clip, whose corner is at (10, 10): (30, 40)
    // becomes (20, 30).
    EXPECT_EQ(state.GetEvent().m_MousePosition, Vector2f(20.0f, 30.0f));
    VeltoEngine::GUIClip::Pop();
    EXPECT_EQ(state.m_Clip.GetCount(), 1u);
    // Closes the clip opened by hand above, so the stack is empty when the test ends.
    state.m_Clip.EndClip(state.GetEvent());
}
TEST_F(ScriptOnGUITest, OffsetsRemoveTheirEdgesAndStyleOffsetsWriteIntoTheStyle)
{
    // The order is left, right, top, bottom. Removing them from a 10 by 10 rectangle at the origin
    // moves the corner to (1, 3) and leaves a width of 10 - 1 - 2 = 7 and a height of 10 - 3 - 4 =
    // 3.
    Ref<VeltoEngine::RectOffset> offset = New<VeltoEngine::RectOffset>(1, 2, 3, 4);
    const VeltoEngine::Rect removed = offset->Remove(VeltoEngine::Rect(0, 0, 10, 10));
    EXPECT_EQ(Rectf(removed.m_XMin, removed.m_YMin, removed.m_Width, removed.m_Height), Rectf(1, 3, 7, 3));
    EXPECT_EQ(offset->get_horizontal(), 3);
    EXPECT_EQ(offset->get_vertical(), 7);

    Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
    Ref<VeltoEngine::RectOffset> margin = style->get_margin();
    // Repeated reads return the same wrapper, so a script that kept it and one that asks again
    // write to the same margin.
    EXPECT_EQ(style->get_margin().GetObject(), margin.GetObject());
    margin->set_left(9);
    // Read from the native record, which shows that the wrapper points into the style and does not
    // hold a copy.
    EXPECT_EQ(static_cast<::GUIStyle*>(style->m_Ptr)->m_Margin.m_Left, 9);
    // The style's part is the style's: its wrapper's finaliser leaves it.
    margin->Finalize();
    EXPECT_EQ(margin->m_Ptr, static_cast<void*>(&static_cast<::GUIStyle*>(style->m_Ptr)->m_Margin));
    style->set_padding(offset);
    // The padding takes the numbers of a standalone offset, whose bottom edge is 4.
    EXPECT_EQ(static_cast<::GUIStyle*>(style->m_Ptr)->m_Padding.m_Bottom, 4);
}

TEST_F(ScriptOnGUITest, NewStylesAndStatesStartFromTheDefaultsAndCopiesAreIndependent)
{
    Ref<VeltoEngine::GUIStyleState> standalone = New<VeltoEngine::GUIStyleState>();
    // Refers to the native record that the wrapper owns, so it may only be used while the wrapper
    // still holds it.
    const ::GUIStyleState& record = *static_cast<::GUIStyleState*>(standalone->m_Ptr);
    EXPECT_EQ(record.m_TextColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(record.m_Background.instanceID, 0);

    Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
    EXPECT_TRUE(style->get_richText());
    EXPECT_TRUE(style->get_stretchWidth());
    EXPECT_FALSE(style->get_stretchHeight());
    style->set_name(GUIScriptText("source"));
    // The getters for hover and border return wrappers over parts of the style, so setting a value
    // on them changes the style directly.
    style->get_hover()->set_textColor(VeltoEngine::Color(0.0f, 1.0f, 0.0f, 1.0f));
    style->get_border()->set_top(5);
    style->set_wordWrap(true);

    Ref<VeltoEngine::GUIStyle> copy = New<VeltoEngine::GUIStyle>(style);
    EXPECT_EQ(copy->get_name()->ToUtf8(), "source");
    EXPECT_TRUE(copy->get_wordWrap());
    EXPECT_EQ(copy->get_border()->get_top(), 5);
    // Index 1 of the native states is hover and index 0, used further down, is normal.
    EXPECT_EQ(static_cast<::GUIStyle*>(copy->m_Ptr)->m_States[1].m_TextColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    // The copy is changed and the source is read again. If the two shared a record, or just the
    // border, the source would now show "copy" or 6.
    copy->set_name(GUIScriptText("copy"));
    copy->get_border()->set_top(6);
    EXPECT_EQ(style->get_name()->ToUtf8(), "source");
    EXPECT_EQ(style->get_border()->get_top(), 5);

    // Assigning a state copies its values; the cached wrapper shows them.
    Ref<VeltoEngine::GUIStyleState> normal = style->get_normal();
    style->set_normal(style->get_hover());
    EXPECT_EQ(style->get_normal().GetObject(), normal.GetObject());
    EXPECT_EQ(static_cast<::GUIStyle*>(style->m_Ptr)->m_States[0].m_TextColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
}

TEST_F(ScriptOnGUITest, RefusedStyleRecordsRaiseAndReleasesFreeOnce)
{
    Ref<VeltoEngine::GUIStyle> empty = New<VeltoEngine::GUIStyle>();
    // The finaliser releases the native record, leaving a wrapper with nothing behind it. Copying
    // from it or reading it then raises the same exception as a null style does.
    empty->Finalize();
    EXPECT_EQ(GUIScriptRaised([&] { New<VeltoEngine::GUIStyle>(empty); }), "NullReferenceException GetRef");
    EXPECT_EQ(GUIScriptRaised([&] { New<VeltoEngine::GUIStyle>(Ref<VeltoEngine::GUIStyle>()); }),
              "NullReferenceException GetRef");
    EXPECT_EQ(GUIScriptRaised([&] { empty->get_fontSize(); }), "NullReferenceException GetRef");

    // The natives refuse parts outside the record instead of reading past it.
    Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
    static InternalCall<void(VeltoEngine::GUIStyle*, int32_t, void**)> s_StatePtr(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)");
    static InternalCall<void(VeltoEngine::GUIStyle*, int32_t, void**)> s_OffsetPtr(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)");
    void* address = nullptr;
    // Index 8 lies past the last style state and -1 lies before the first offset. Only the class
    // name at the start of the result is compared, so the message may change.
    EXPECT_EQ(GUIScriptRaised([&] { s_StatePtr(style.Get(), 8, &address); }).rfind("ArgumentException", 0), 0u);
    EXPECT_EQ(GUIScriptRaised([&] { s_OffsetPtr(style.Get(), -1, &address); }).rfind("ArgumentException", 0), 0u);
    // A refused call leaves the caller's pointer as it was.
    EXPECT_EQ(address, nullptr);

    // A release clears the field, so a second one frees nothing (ASan).
    static InternalCall<void(VeltoEngine::GUIStyle*)> s_StyleCleanup("VeltoEngine.GUIStyle::Cleanup()");
    static InternalCall<void(VeltoEngine::RectOffset*)> s_OffsetCleanup("VeltoEngine.RectOffset::Cleanup()");
    static InternalCall<void(VeltoEngine::GUIStyleState*)> s_StateCleanup("VeltoEngine.GUIStyleState::Cleanup()");
    Ref<VeltoEngine::RectOffset> offset = New<VeltoEngine::RectOffset>();
    Ref<VeltoEngine::GUIStyleState> state = New<VeltoEngine::GUIStyleState>();
    // The first round releases the records and the second finds the pointers already null. The
    // wrappers' own finalisers meet the same null later.
    for (int i = 0; i < 2; ++i)
    {
        s_StyleCleanup(style.Get());
        s_OffsetCleanup(offset.Get());
        s_StateCleanup(state.Get());
    }
    EXPECT_EQ(style->m_Ptr, nullptr);
    EXPECT_EQ(offset->m_Ptr, nullptr);
    EXPECT_EQ(state->m_Ptr, nullptr);
}

TEST_F(ScriptOnGUITest, OnlyTheGUIExitExceptionItselfEndsAPassQuietly)
{
    using VeltoEngine::GUIUtility;
    // The check is for the exact class: the exit exception answers true, while its subclass, an
    // unrelated exception and a null reference all answer false and so count as ordinary failures.
    EXPECT_TRUE(GUIUtility::EndGUIFromException(New<VeltoEngine::GUIExitException>()));
    EXPECT_FALSE(GUIUtility::EndGUIFromException(New<GUIScripts::GUIExitSubclassException>()));
    EXPECT_FALSE(GUIUtility::EndContainerGUIFromException(New<System::InvalidOperationException>()));
    EXPECT_FALSE(GUIUtility::EndContainerGUIFromException(Ref<System::Exception>()));
}

TEST_F(ScriptOnGUITest, TheStateStoreKeepsOneObjectPerControlOfTheLastTypeAsked)
{
    using VeltoEngine::GUIStateStore;
    // The store holds one object per control ID. Asking for type A twice gives the same object,
    // asking for B replaces it, and asking for A again makes a new one, so whatever the first A
    // held is lost. Two controls with different state types must not share an ID.
    Ref<GUIScripts::GUIStoreStateA> a = GUIStateStore::Get<GUIScripts::GUIStoreStateA>(41);
    ASSERT_NE(a.GetObject(), nullptr);
    EXPECT_EQ(GUIStateStore::Get<GUIScripts::GUIStoreStateA>(41).GetObject(), a.GetObject());
    Ref<GUIScripts::GUIStoreStateB> b = GUIStateStore::Get<GUIScripts::GUIStoreStateB>(41);
    ASSERT_NE(b.GetObject(), nullptr);
    EXPECT_EQ(GUIStateStore::Get<GUIScripts::GUIStoreStateB>(41).GetObject(), b.GetObject());
    EXPECT_NE(GUIStateStore::Get<GUIScripts::GUIStoreStateA>(41).GetObject(), a.GetObject());
}

TEST_F(ScriptOnGUITest, TheClipboardGivesBackAnEqualNewString)
{
    using VeltoEngine::GUIUtility;
    Ref<System::String> text = GUIScriptText("copied text");
    GUIUtility::set_systemCopyBuffer(text);
    Ref<System::String> pasted = GUIUtility::get_systemCopyBuffer();
    EXPECT_EQ(pasted->ToUtf8(), "copied text");
    // Compares object identity, not text: the clipboard does not hand back the string it was
    // given.
    EXPECT_NE(pasted.GetObject(), text.GetObject());
    // Storing null empties the clipboard, and reading it then gives an empty string, not null.
    GUIUtility::set_systemCopyBuffer(Ref<System::String>());
    EXPECT_EQ(GUIUtility::get_systemCopyBuffer()->Length(), 0);
}

TEST_F(ScriptOnGUITest, SkinsFindStylesIgnoringCaseWithCustomStylesWinning)
{
    RegisterScriptableObjectNatives();
    RegisterObjectNatives();
    Ref<VeltoEngine::GUISkin> skin = VeltoEngine::ScriptableObject::CreateInstance<VeltoEngine::GUISkin>();
    ASSERT_NE(skin.GetObject(), nullptr);
    // The lookup ignores case but returns the skin's own button style, whose name keeps its
    // lower-case spelling.
    Ref<VeltoEngine::GUIStyle> button = skin->FindStyle(GUIScriptText("BUTTON"));
    ASSERT_NE(button.GetObject(), nullptr);
    EXPECT_EQ(button.GetObject(), skin->get_button().GetObject());
    EXPECT_EQ(button->get_name()->ToUtf8(), "button");

    auto named = [](const char* name)
    {
        Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
        style->set_name(GUIScriptText(name));
        return style;
    };
    // The first entry competes with the built-in button and wins. The other two differ only in
    // case, so they share one key and the later one is found.
    Ref<Array<VeltoEngine::GUIStyle>> custom = Array<VeltoEngine::GUIStyle>::New(3);
    (*custom)[0] = named("Button");
    (*custom)[1] = named("extra");
    (*custom)[2] = named("EXTRA");
    // The entries are filled in before the array is assigned, so the lookup sees all three styles.
    skin->set_customStyles(custom);
    EXPECT_EQ(skin->FindStyle(GUIScriptText("button")).GetObject(), (*custom)[0].GetObject());
    EXPECT_EQ(skin->FindStyle(GUIScriptText("Extra")).GetObject(), (*custom)[2].GetObject());

    // A slot set to null gets a new empty style under its key.
    skin->set_label(Ref<VeltoEngine::GUIStyle>());
    ASSERT_NE(skin->get_label().GetObject(), nullptr);
    EXPECT_EQ(skin->FindStyle(GUIScriptText("label")).GetObject(), skin->get_label().GetObject());

    // A missing name warns on every call and answers the one error style.
    ScopedLogCapture log;
    Ref<VeltoEngine::GUIStyle> error = skin->GetStyle(GUIScriptText("missing"));
    EXPECT_EQ(skin->GetStyle(GUIScriptText("missing")).GetObject(), error.GetObject());
    EXPECT_EQ(error.GetObject(), VeltoEngine::GUISkin::get_error().GetObject());
    // One warning per GetStyle call. The get_error call in between returns the same style without
    // adding a third.
    EXPECT_EQ(log.Warnings().size(), 2u);
    EXPECT_TRUE(error->get_stretchHeight());
    EXPECT_EQ(static_cast<::GUIStyle*>(error->m_Ptr)->m_States[0].m_TextColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(ScriptOnGUITest, CursorFlashSpeedBelowZeroIsThePlatformsTwoSeconds)
{
    Ref<VeltoEngine::GUISettings> settings = New<VeltoEngine::GUISettings>();
    // New settings answer 2 seconds. A stored 0 is returned unchanged, so zero is a real choice
    // and does not mean unset.
    EXPECT_EQ(settings->get_cursorFlashSpeed(), 2.0f);
    settings->m_CursorFlashSpeed = 0.0f;
    EXPECT_EQ(settings->get_cursorFlashSpeed(), 0.0f);
}
TEST_F(ScriptOnGUITest, TheCaretShowsInTheFirstHalfOfEachFlashCycle)
{
    using VeltoEngine::GUICursorFlashVisible;
    // Speed 2: shown for a second after the last input, hidden for the next.
    EXPECT_TRUE(GUICursorFlashVisible(0.9f, 2.0f));
    EXPECT_FALSE(GUICursorFlashVisible(1.1f, 2.0f));
    EXPECT_TRUE(GUICursorFlashVisible(2.1f, 2.0f));
    // Speed 0 never blinks.
    EXPECT_TRUE(GUICursorFlashVisible(1.1f, 0.0f));
}

// The line-height case measures with a font of its own.
const TestClassRegistration s_ScriptOnGUIFonts(&RegisterTextRenderingClasses);

TEST_F(ScriptOnGUITest, LineHeightsRoundToWholePixelsWithTiesToEven)
{
    IMGUIModuleStart();
    // The font is a native object created just for this test. The style refers to it by instance
    // ID only, so the test has to destroy it itself at the end.
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(font, nullptr);
    Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
    auto* native = static_cast<::GUIStyle*>(style->m_Ptr);
    native->m_Font.instanceID = font->GetInstanceID();
    // With the style's font size at 0, the line heights below follow the font's line spacing
    // without any scaling.
    native->m_FontSize = 0;
    const struct
    {
        float spacing;
        float height;
    } cases[] = {{12.5f, 12.0f}, {13.5f, 14.0f}, {12.6f, 13.0f}, {12.4f, 12.0f}};
    // 12.5 and 13.5 are exact ties and go to the even neighbours 12 and 14. Rounding halves up
    // would give 13 for the first. The other two values are not ties and go to the nearest whole
    // number.
    for (const auto& c : cases)
    {
        font->m_LineSpacing = c.spacing;
        EXPECT_EQ(style->get_lineHeight(), c.height) << "line spacing " << c.spacing;
    }
    DestroyObject(font);
}

// The GUI's natives reach the module only through its interface: a recording
// module in the registry sees each call with what the script passed, and its
// answers come back to the script.
class RecordingGUIModule : public IIMGUI
{
public:
    ScriptingClassPtr GetGUIStyleClass() override { return nullptr; }
    // Answers repaint whatever the event holds, so a script that reads repaint from a fresh event
    // must have got its answer from here.
    int32_t GetEventType(const GUIInputEvent& event) override
    {
        calls.push_back("type " + std::to_string(event.m_Type));
        return kGUIRepaint;
    }
    // Not recorded in the call list, so the test sees this call only through the returned value.
    int32_t GetHotControl() override { return 41; }
    void SetKeyboardControl(int32_t controlID) override { calls.push_back("keyboard " + std::to_string(controlID)); }
    void PushClip(const Rectf& rect, const Vector2f&, const Vector2f&, bool) override
    {
        // Only the width is recorded, which is enough to recognise the rectangle the script
        // passed.
        calls.push_back("push " + std::to_string(static_cast<int>(rect.width)));
    }
    void PopClip() override { calls.push_back("pop"); }
    void DrawStyle(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, bool isHover, bool, bool,
                   bool) override
    {
        // Builds a line such as "draw box hi 3 hover" from the style's name, the text, the
        // rectangle's x and the hover flag. The other three flags are ignored.
        calls.push_back("draw " + std::string(style.m_Name.c_str()) + " " +
                        std::string(content.text.begin(), content.text.end()) + " " +
                        std::to_string(static_cast<int>(rect.x)) + (isHover ? " hover" : ""));
    }
    Vector2f CalcSize(const GUIStyle&, const GUIContentRecord& content) override
    {
        // The width is the number of characters in the text and the height is a fixed 7, so "four"
        // measures 4 by 7 and the result shows which text arrived.
        return Vector2f(static_cast<float>(content.text.size()), 7.0f);
    }
    Rectf GetWindowRect(int32_t id) override { return Rectf(static_cast<float>(id), 0.0f, 1.0f, 1.0f); }

    // The recorded calls in the order they arrived. The test compares the whole list, so an extra
    // call or a changed order fails.
    std::vector<std::string> calls;
};

TEST_F(ScriptOnGUITest, TheNativesGoThroughTheModulesInterface)
{
    RecordingGUIModule module;
    // The registry is given the address of a local object, so it must be set back to null before
    // this test returns.
    ModuleRegistry::SetIMGUI(&module);
    Ref<VeltoEngine::Event> event = New<VeltoEngine::Event>();
    EXPECT_EQ(event->get_type(), static_cast<int32_t>(kGUIRepaint));
    EXPECT_EQ(VeltoEngine::GUIUtility::get_hotControl(), 41);
    VeltoEngine::GUIUtility::set_keyboardControl(9);
    VeltoEngine::GUIClip::Push(VeltoEngine::Rect(10, 10, 100, 100), VeltoEngine::Vector2(0, 0),
                               VeltoEngine::Vector2(0, 0), false);
    VeltoEngine::GUIClip::Pop();
    Ref<VeltoEngine::GUIStyle> style = New<VeltoEngine::GUIStyle>();
    style->set_name(GUIScriptText("box"));
    // Hover is the first of the four flags and the only one set, which would expose flags passed
    // on in the wrong order.
    style->Draw(VeltoEngine::Rect(3, 4, 50, 20), GUIScriptText("hi"), true, false, false, false);
    const VeltoEngine::Vector2 size = style->CalcSize(VeltoEngine::GUIContent::ShareText(GUIScriptText("four")));
    EXPECT_EQ(size.x, 4.0f);
    EXPECT_EQ(size.y, 7.0f);
    {
        // No content at all measures as empty, with a warning.
        ScopedLogCapture log;
        EXPECT_EQ(style->CalcSize(Ref<VeltoEngine::GUIContent>()).x, 0.0f);
        EXPECT_EQ(log.Warnings(), (std::vector<std::string>{"GUIContent is null. Use GUIContent.none."}));
        EXPECT_TRUE(log.Errors().empty());
    }
    // Five lines for more than five calls: the hot control and size answers are not recorded, and
    // they were checked where they came back.
    EXPECT_EQ(module.calls,
              (std::vector<std::string>{"type 11", "keyboard 9", "push 100", "pop", "draw box hi 3 hover"}));
    // From here on the natives find no module. The recorder still exists, so the final count can
    // show that nothing reached it any more.
    ModuleRegistry::SetIMGUI(nullptr);

    // Without a module: the raw type, the neutral answers, nothing drawn.
    EXPECT_EQ(event->get_type(), 11);
    EXPECT_EQ(VeltoEngine::GUIUtility::get_hotControl(), 0);
    EXPECT_EQ(style->CalcSize(VeltoEngine::GUIContent::ShareText(GUIScriptText("four"))).x, 0.0f);
    EXPECT_EQ(module.calls.size(), 5u);
}

TEST_F(ScriptOnGUITest, UtilityNativesReachTheCurrentState)
{
    using VeltoEngine::GUIUtility;
    // Without the module: neutral answers, and changes go nowhere.
    EXPECT_EQ(GUIUtility::get_keyboardControl(), 0);
    // The neutral answer here is 1 and not 0, so sizes multiplied by it stay as they are when no
    // module is running.
    EXPECT_EQ(GUIUtility::get_pixelsPerPoint(), 1.0f);
    GUIUtility::set_hotControl(5);
    EXPECT_EQ(GUIUtility::get_hotControl(), 0);

    IMGUIModuleStart();
    GUIState& state = *GUIStateForDisplay(0);
    GUIUtility::set_keyboardControl(7);
    EXPECT_EQ(state.m_KeyboardControl, 7);
    GUIUtility::set_hotControl(9);
    // The hot control is kept in the state shared by the GUI as a whole, while the keyboard
    // control above is kept in the display's own state.
    EXPECT_EQ(GetGUISharedState().hotControl, 9);
    EXPECT_EQ(GUIUtility::get_hotControl(), 9);
    GUIUtility::set_mouseUsed(true);
    EXPECT_EQ(state.m_MouseUsed, 1);
    // Written by hand to stand in for nested passes, so the native can be seen reading the depth
    // from the current state.
    state.m_GUIDepth = 2;
    EXPECT_EQ(GUIUtility::GetGUIDepth(), 2);
    const int32_t first = GUIUtility::GetControlID(0, 2);
    // Asking twice with the same hint still gives two IDs, one after the other.
    EXPECT_EQ(GUIUtility::GetControlID(0, 2), first + 1);
    // A depth of 0 means that no pass is open, which is the condition the next check needs.
    state.m_GUIDepth = 0;
    // Outside a pass the GUI's entry points refuse to run.
    EXPECT_THROW(GUIUtility::RequireGUIPass(), ambrel::ManagedExceptionThrow);

    static InternalCall<void(int32_t)> s_SetChanged("VeltoEngine.GUI::set_changed(System.Boolean)");
    // The native takes the managed Boolean as a 32-bit integer, so 1 stands for true.
    s_SetChanged(1);
    EXPECT_EQ(state.m_Changed, 1);
    static InternalCall<void(ColorRGBAf*)> s_ContentColor(
        "VeltoEngine.GUI::INTERNAL_set_contentColor(VeltoEngine.Color&)");
    ColorRGBAf tint(0.5f, 0.25f, 1.0f, 1.0f);
    s_ContentColor(&tint);
    EXPECT_EQ(state.m_ContentColor, tint);
    static InternalCall<int32_t()> s_PageScrollbars("VeltoEngine.GUI::get_usePageScrollbars()");
    EXPECT_EQ(s_PageScrollbars(), 1);
    static InternalCall<void(int32_t, Rectf*)> s_WindowRect(
        "VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,VeltoEngine.Rect&)");
    // Filled with non-zero values first, so the zeros read back for the unknown window 1234 must
    // have been written by the native.
    Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    s_WindowRect(1234, &rect);
    EXPECT_EQ(rect, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    // The test world has no built-in skin, and asking makes none.
    EXPECT_EQ(GUIUtility::GetDefaultSkin().GetObject(), nullptr);
    // The hot control was left at 9 above. It is cleared so that no control appears to be held
    // afterwards.
    GetGUISharedState().hotControl = 0;
}

TEST_F(ScriptOnGUITest, ABoxTakesItsControlIDInTheLayoutEventToo)
{
    IMGUIModuleStart();
    ASSERT_NE(AddScript<GUIScripts::GUIBoxProbe>(*m_Host), nullptr);
    ScopedLogCapture log;
    // Each repaint runs a layout pass and a repaint pass, so the two calls give the four lines
    // expected below.
    RepaintGUIForDisplay(0);
    RepaintGUIForDisplay(0);
    Log ids;
    // Keeps only the lines made of digits and minus signs, which are the probe's differences, and
    // ignores whatever else reached the shared log.
    for (const std::string& line : ScriptLog())
        if (line.find_first_not_of("-0123456789") == std::string::npos)
            ids.push_back(line);
    // The same 2 in layout and repaint means that an ID given out after the box is the same in
    // both events. Controls rely on that to recognise themselves between events.
    EXPECT_EQ(ids, (Log{"2", "2", "2", "2"}));
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(ScriptOnGUITest, ButtonsAndTogglesClickOnAReleaseOverThem)
{
    IMGUIModuleStart();
    ASSERT_NE(AddScript<GUIScripts::GUIButtonProbe>(*m_Host), nullptr);
    ScopedLogCapture log;
    // Queues a press and a release at the same point and dispatches both. A control reports the
    // click on the release, but only if it took the press before it.
    auto click = [](float x, float y)
    {
        for (GUIEventType type : {kGUIMouseDown, kGUIMouseUp})
        {
            GUIInputEvent event(0);
            event.m_Type = type;
            event.m_MousePosition = Vector2f(x, y);
            GUIEventQueue::Instance().QueueEvent(event);
        }
        ProcessGUIEvents();
    };
    // (20, 15) lies in the button, which covers x 10 to 50 and y 10 to 30. (20, 45) lies in the
    // toggle below it, clicked twice to go on and off again. (200, 15) is to the right of both and
    // must not log anything.
    click(20.0f, 15.0f);
    click(20.0f, 45.0f);
    click(20.0f, 45.0f);
    click(200.0f, 15.0f);
    Log clicks;
    for (const std::string& line : ScriptLog())
        if (line == "clicked" || line == "on" || line == "off")
            clicks.push_back(line);
    EXPECT_EQ(clicks, (Log{"clicked", "on", "off"}));
    // The used presses and releases left the queue; the missed ones stay.
    EXPECT_EQ(GUIEventQueue::Instance().Count(), 2);
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
}

TEST_F(ScriptOnGUITest, ASkinWhoseObjectIsGoneSelectsTheDefault)
{
    Ref<VeltoEngine::GUISkin> skin =
        Cast<VeltoEngine::GUISkin>(VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
    VeltoEngine::GUI::ApplySkin(skin);
    EXPECT_EQ(Statics<VeltoEngine::GUI>().currentSkin.GetObject(), skin.GetObject());
    // Destroys the native object while the managed skin is still referenced. The reference is
    // therefore not null, and ApplySkin has to notice that the object behind it is gone.
    VeltoEngine::Object::DestroyImmediateKeepAssets(Ref<VeltoEngine::Object>(skin.Get()));
    VeltoEngine::GUI::ApplySkin(skin);
    // The test world's default skin is none.
    EXPECT_EQ(Statics<VeltoEngine::GUI>().currentSkin.GetObject(), nullptr);
}
TEST_F(ScriptOnGUITest, EveryPassStartsOnTheDefaultSkin)
{
    IMGUIModuleStart();
    ASSERT_NE(AddScript<GUIScripts::GUISkinProbe>(*m_Host), nullptr);
    ScopedLogCapture log;
    RepaintGUIForDisplay(0);
    // The second frame matters because the probe's skin exists by then, so "default" in it shows
    // that the selection was reset and not merely never made.
    RepaintGUIForDisplay(0);
    // The layout and repaint of two frames: the skin a pass picked is gone in
    // the next.
    EXPECT_EQ(ScriptLog(), (Log{"default", "default", "default", "default"}));
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
}

TEST_F(ScriptOnGUITest, ASkinStoresItsFontAndSettings)
{
    Ref<VeltoEngine::GUISkin> skin =
        Cast<VeltoEngine::GUISkin>(VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
    // The type tree is built from the native object behind the managed skin, so that object is
    // looked up first.
    Object* native = NativeObjectOrNull(reinterpret_cast<ScriptingObjectPtr>(skin.Get()));
    ASSERT_NE(native, nullptr);
    TypeTree tree;
    BuildObjectTypeTree(*native, tree, 0);
    std::vector<std::string> fields;
    // Walks only the direct children of the root, so a field of the same name nested deeper would
    // not count.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.push_back(child.FieldName());
    for (const char* stored : {"m_Font", "m_Settings"})
        EXPECT_NE(std::find(fields.begin(), fields.end(), stored), fields.end()) << stored;
}
} // namespace

TEST_F(ScriptOnGUITest, AnOnGUIMarkedForDisplaysRunsOnThemAndAnUnmarkedOneOnDisplayZero)
{
    IMGUIModuleStart();
    // The cast holds because IMGUIModuleStart has just registered the real module. It would be
    // wrong with a recording module in the registry.
    auto* module = static_cast<IMGUIModule*>(ModuleRegistry::IMGUI());
    ASSERT_NE(module, nullptr);
    struct Row
    {
        // The mask has bit n set for display n: 6 covers displays 1 and 2, and 1 covers display 0,
        // which is what a class without a mark gets.
        ambrel::Class* klass;
        uint32_t mask;
    };
    const Row rows[] = {
        {ambrel::ClassOf<GUIScripts::GUIOnSecondDisplays>(), 6u},
        // The method is the base's, and so is its mark.
        {ambrel::ClassOf<GUIScripts::GUIOnSecondDisplaysChild>(), 6u},
        {ambrel::ClassOf<GUIScripts::GUIEventReader>(), 1u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(module->GetGUITargetDisplayMask(row.klass), row.mask) << row.klass->m_Name;
    // No method of the name at all.
    EXPECT_EQ(VeltoEngine::GUITargetAttribute::GetGUITargetAttrValue(
                  TypeOf<GUIScripts::GUIEventReader>(), Ref<System::String>(System::String::New("Update"))),
              -1);
}
