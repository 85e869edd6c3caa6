// Text field editing: the editor's commands and key table on plain texts,
// and text fields in a GUI pass through the on-screen keyboard (the
// platform's default) and through the hardware keys.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/UI/HostKeyboard.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/kit/test/Host.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/ScriptGUITestSupport.h"
#include "Runtime/IMGUI/Tests/ShellKeyboardDouble.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/Tests/ScopedInputManager.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUITextFieldEditor.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace TextFieldScripts
{
using GameScripts::ScriptLog;

Ref<System::String> FieldText(const char16_t* text)
{
    const std::u16string units(text);
    return Ref<System::String>(System::String::NewUtf16(units.data(), static_cast<int32_t>(units.size())));
}

std::string FieldUtf8(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : std::string("(null)");
}

// Two fields, A at (10, 10) and B at (10, 40), each 100 x 20, with plain
// styles; each logs its text whenever it changes and whenever the GUI's
// changed flag rises in its call.
class TextFieldProbe : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> textA;
    Ref<System::String> textB;
    Ref<VeltoEngine::GUIStyle> style;
    int32_t maxLength = -1;
    bool multiline = false;
    int32_t idA = 0;
    int32_t idB = 0;

    void Field(VeltoEngine::Rect rect, Ref<System::String>& text, int32_t& id, const char* name)
    {
        id = VeltoEngine::GUIUtility::GetControlID(0, 1);
        Ref<VeltoEngine::GUIContent> content = New<VeltoEngine::GUIContent>(text);
        GUIState* state = GetCurrentGUIState();
        state->m_Changed = 0;
        VeltoEngine::GUI::EditText(rect, id, content, multiline, maxLength, style);
        if (FieldUtf8(content->m_Text) != FieldUtf8(text))
            ScriptLog().push_back(std::string(name) + " " + FieldUtf8(content->m_Text));
        if (state->m_Changed != 0)
            ScriptLog().push_back(std::string(name) + " changed");
        text = content->m_Text;
    }

    void OnGUI()
    {
        if (style.GetObject() == nullptr)
            style = New<VeltoEngine::GUIStyle>();
        Field(VeltoEngine::Rect(10, 10, 100, 20), textA, idA, "A");
        Field(VeltoEngine::Rect(10, 40, 100, 20), textB, idB, "B");
    }
};

void DescribeTextFieldScripts(ambrel::ImageBuilder& image)
{
    image.Add<TextFieldProbe>("", "TextFieldProbe",
                              [](ambrel::ClassBuilder<TextFieldProbe>& c)
                              {
                                  c.Parent<VeltoEngine::MonoBehaviour>()
                                      .Field("textA", &TextFieldProbe::textA)
                                      .Field("textB", &TextFieldProbe::textB)
                                      .Field("style", &TextFieldProbe::style)
                                      .Method<&TextFieldProbe::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                              });
}
} // namespace TextFieldScripts

namespace
{
using GameScripts::ScriptLog;
using TextFieldScripts::FieldText;
using TextFieldScripts::FieldUtf8;
using VeltoEngine::TextEditCommand;
using VeltoEngine::TextFieldEditor;
using Log = std::vector<std::string>;

VELTO_TEST_REGISTER_INPUT_MANAGER();

const bool s_TextFieldClassesAdded = []
{
    VeltoEngine::AddVeltoEngineImageExtension(&TextFieldScripts::DescribeTextFieldScripts);
    return true;
}();

ShellKeyboardDouble& Keyboard()
{
    return ShellKeyboardDouble::Instance();
}

class TextFieldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_TextFieldClassesAdded);
        PrepareScriptGUIWorld();
        ShellKeyboardDouble::Install();
        ScriptLog().clear();
    }
    void TearDown() override
    {
        VeltoEngine::GUI::SetHardwareKeyInput(false);
        Statics<VeltoEngine::GUI>().touchTextFieldID = -1;
        ResetShellTables();
        GUIEventQueue::Instance().Clear();
    }

    // An editor over the text with the caret and anchor given, single-line.
    static Ref<TextFieldEditor> Editor(const char16_t* text, int32_t caret, int32_t anchor, bool multiline = false)
    {
        Ref<TextFieldEditor> editor = New<TextFieldEditor>();
        editor->SetText(FieldText(text));
        editor->multiline = multiline;
        editor->SetCaret(caret);
        editor->SetAnchor(anchor);
        return editor;
    }

    static std::u16string Units(const Ref<TextFieldEditor>& editor)
    {
        Ref<System::String> text = editor->GetText();
        return std::u16string(text->Chars(), static_cast<size_t>(text->Length()));
    }

    // One event through the dispatch, then the frame's repaint.
    static void Send(GUIEventType type, Vector2f at, int32_t clicks = 1)
    {
        GUIInputEvent event(0);
        event.m_Type = type;
        event.m_MousePosition = at;
        event.m_ClickCount = clicks;
        GUIEventQueue::Instance().QueueEvent(event);
        ProcessGUIEvents();
        GUIEventQueue::Instance().Clear();
        RepaintGUIForDisplay(0);
    }
    static void Tap(Vector2f at)
    {
        Send(kGUIMouseDown, at);
        Send(kGUIMouseUp, at);
    }
    static void Key(uint16_t keyCode, char16_t character, int32_t modifiers = 0)
    {
        GUIInputEvent event(0);
        event.m_Type = kGUIKeyDown;
        event.m_KeyCode = keyCode;
        event.m_Character = character;
        event.m_Modifiers = modifiers;
        GUIEventQueue::Instance().QueueEvent(event);
        ProcessGUIEvents();
        ScriptLog().push_back(GUIEventQueue::Instance().Count() == 0 ? "used" : "unused");
        GUIEventQueue::Instance().Clear();
        RepaintGUIForDisplay(0);
    }

    Ref<TextFieldScripts::TextFieldProbe> AddProbe(GameObject& host)
    {
        ::MonoBehaviour* behaviour = AddScript<TextFieldScripts::TextFieldProbe>(host);
        EXPECT_NE(behaviour, nullptr);
        return Ref<TextFieldScripts::TextFieldProbe>::FromObject(behaviour->GetInstance());
    }
    // The GUI module started and the probe's two fields holding the texts,
    // after their first repaint; EndFields takes both down.
    Ref<TextFieldScripts::TextFieldProbe> StartFields(const char16_t* a, const char16_t* b)
    {
        IMGUIModuleStart();
        m_FieldHost = NewScriptTestObject("field host");
        Ref<TextFieldScripts::TextFieldProbe> probe = AddProbe(*m_FieldHost);
        probe->textA = FieldText(a);
        probe->textB = FieldText(b);
        RepaintGUIForDisplay(0);
        return probe;
    }
    void EndFields()
    {
        DestroyScriptTestObject(m_FieldHost);
        m_FieldHost = nullptr;
        IMGUIModuleEnd();
    }

    GameObject* m_FieldHost = nullptr;
};

struct CommandCase
{
    const char* what;
    const char16_t* text;
    int32_t caret, anchor;
    TextEditCommand command;
    const char16_t* clipboard; // null: left alone
    bool multiline;
    const char16_t* textAfter;
    int32_t caretAfter, anchorAfter;
    bool changed;
};

TEST_F(TextFieldTest, CommandsMoveSelectAndEditAsTheirRulesSay)
{
    using C = TextEditCommand;
    const CommandCase cases[] = {
        // The spaces right before the caret go with the run before them.
        {"word back over a word", u"foo  bar", 8, 8, C::DeleteWordBackward, nullptr, false, u"foo  ", 5, 5, true},
        {"word back over spaces", u"foo  bar", 5, 5, C::DeleteWordBackward, nullptr, false, u"bar", 0, 0, true},
        // A carriage return is white space but starts no run of its own.
        {"run start on a return", u"a\r\nb", 1, 1, C::CaretNextRunStart, nullptr, false, u"a\r\nb", 1, 1, false},
        {"run start over spaces", u"ab  cd", 0, 0, C::CaretNextRunStart, nullptr, false, u"ab  cd", 4, 4, false},
        {"word left stops at 1", u"  abc", 2, 2, C::CaretWordLeft, nullptr, false, u"  abc", 1, 1, false},
        {"word right", u"ab, cd", 0, 0, C::CaretWordRight, nullptr, false, u"ab, cd", 2, 2, false},
        {"line start after a newline", u"ab\ncd", 3, 3, C::DeleteToLineStart, nullptr, false, u"ab\ncd", 3, 3, false},
        {"line start", u"ab\ncd", 5, 5, C::DeleteToLineStart, nullptr, false, u"ab\n", 3, 3, true},
        {"left at the start", u"ab", 0, 0, C::CaretLeft, nullptr, false, u"ab", 0, 0, false},
        {"left collapses to the smaller end", u"abcd", 3, 1, C::CaretLeft, nullptr, false, u"abcd", 1, 1, false},
        {"right collapses to the larger end", u"abcd", 3, 1, C::CaretRight, nullptr, false, u"abcd", 3, 3, false},
        {"backspace", u"abc", 2, 2, C::DeleteBackward, nullptr, false, u"ac", 1, 1, true},
        {"backspace at the start", u"abc", 0, 0, C::DeleteBackward, nullptr, false, u"abc", 0, 0, false},
        {"delete a selection", u"abcd", 1, 3, C::DeleteForward, nullptr, false, u"ad", 1, 1, true},
        {"delete at the end", u"ab", 2, 2, C::DeleteForward, nullptr, false, u"ab", 2, 2, false},
        // Nothing runs after a carriage return, so nothing is removed.
        {"word forward on a return", u"a\rb", 1, 1, C::DeleteWordForward, nullptr, false, u"a\rb", 1, 1, false},
        {"word forward", u"ab cd", 0, 0, C::DeleteWordForward, nullptr, false, u"cd", 0, 0, true},
        {"paste flattens line breaks", u"ab", 1, 1, C::PasteClipboard, u"x\r\ny\nz\r", false, u"ax y z b", 7, 7, true},
        {"paste keeps them in a text area", u"ab", 1, 1, C::PasteClipboard, u"x\ny", true, u"ax\nyb", 4, 4, true},
        {"paste replaces the selection", u"abcd", 1, 3, C::PasteClipboard, u"X", false, u"aXd", 2, 2, true},
        {"an empty clipboard", u"ab", 1, 1, C::PasteClipboard, u"", false, u"ab", 1, 1, false},
        {"cut", u"abcd", 3, 1, C::CutSelection, nullptr, false, u"ad", 1, 1, true},
        {"select everything", u"abc", 1, 1, C::SelectEverything, nullptr, false, u"abc", 0, 3, false},
        // The caret never crosses the anchor by extending a word.
        {"extend word left", u"ab cd", 4, 3, C::ExtendWordLeft, nullptr, false, u"ab cd", 3, 3, false},
        {"extend word right", u"ab cd", 0, 1, C::ExtendWordRight, nullptr, false, u"ab cd", 1, 1, false},
        {"paragraph back", u"ab\ncd\nef", 7, 7, C::CaretParagraphBackward, nullptr, true, u"ab\ncd\nef", 6, 6, false},
        {"paragraph forward", u"ab\ncd", 0, 0, C::CaretParagraphForward, nullptr, true, u"ab\ncd", 2, 2, false},
        {"extend paragraph back stops at the anchor", u"ab\ncd", 5, 4, C::ExtendParagraphBackward, nullptr, true,
         u"ab\ncd", 4, 4, false},
    };
    for (const CommandCase& c : cases)
    {
        if (c.clipboard != nullptr)
            VeltoEngine::GUIUtility::set_systemCopyBuffer(FieldText(c.clipboard));
        Ref<TextFieldEditor> editor = Editor(c.text, c.caret, c.anchor, c.multiline);
        editor->revealCaret = false;
        EXPECT_EQ(editor->ExecuteCommand(c.command), c.changed) << c.what;
        EXPECT_TRUE(Units(editor) == std::u16string(c.textAfter)) << c.what << ": " << FieldUtf8(editor->GetText());
        EXPECT_EQ(editor->caret, c.caretAfter) << c.what;
        EXPECT_EQ(editor->anchor, c.anchorAfter) << c.what;
        // Every command asks for the caret to be shown.
        EXPECT_TRUE(editor->revealCaret) << c.what;
    }
    EXPECT_EQ(FieldUtf8(VeltoEngine::GUIUtility::get_systemCopyBuffer()), "bc");

    ScopedLogCapture log;
    EXPECT_FALSE(Editor(u"ab", 1, 1)->ExecuteCommand(static_cast<TextEditCommand>(8)));
    EXPECT_NE(log.ConsoleText().find("no editing command has the value 8"), std::string::npos);
}

TEST_F(TextFieldTest, ClicksSelectWordsAndParagraphs)
{
    // A double click at the end selects the last word.
    Ref<TextFieldEditor> editor = Editor(u"hello world", 11, 11);
    editor->SelectWordAtCaret();
    EXPECT_EQ(editor->anchor, 6);
    EXPECT_EQ(editor->caret, 11);
    // The first extension after it turns the selection round.
    editor->ExtendLeft();
    EXPECT_EQ(editor->anchor, 11);
    EXPECT_EQ(editor->caret, 5);
    editor->ExtendLeft();
    EXPECT_EQ(editor->caret, 4);

    editor = Editor(u"ab\ncd\nef", 4, 4, true);
    editor->SelectParagraphAtCaret();
    EXPECT_EQ(editor->anchor, 3);
    EXPECT_EQ(editor->caret, 6);

    // An empty text selects nothing and stays as it is.
    editor = Editor(u"", 0, 0);
    editor->SelectWordAtCaret();
    EXPECT_EQ(editor->caret, 0);
    EXPECT_FALSE(editor->freshWordSelection);
}

TEST_F(TextFieldTest, KeysRunTheirBoundCommandsWhateverTheCapsLock)
{
    auto press = [](const char* description, int32_t extraModifiers = 0)
    {
        Ref<VeltoEngine::Event> event =
            VeltoEngine::Event::FromKeyDescription(Ref<System::String>(System::String::New(description)));
        event->set_modifiers(event->get_modifiers() | extraModifiers);
        return event;
    };
    Ref<TextFieldEditor> editor = Editor(u"abc def", 7, 7);
    Ref<VeltoEngine::Event> wordBack = press("^backspace", VeltoEngine::kEventModifierIgnored);
    EXPECT_TRUE(editor->ApplyKeyEvent(wordBack));
    EXPECT_TRUE(Units(editor) == u"abc ");
    // The event keeps its caps-lock bit.
    EXPECT_EQ(wordBack->get_modifiers() & VeltoEngine::kEventModifierIgnored, VeltoEngine::kEventModifierIgnored);
    EXPECT_TRUE(editor->ApplyKeyEvent(press("^a")));
    EXPECT_EQ(editor->caret, 0);
    EXPECT_EQ(editor->anchor, 4);
    EXPECT_TRUE(editor->ApplyKeyEvent(press("#right")));
    EXPECT_EQ(editor->caret, 1);
    EXPECT_TRUE(editor->ApplyKeyEvent(press("backspace")));
    EXPECT_TRUE(Units(editor) == u"a");
    // A key nothing is bound to changes nothing.
    EXPECT_FALSE(editor->ApplyKeyEvent(press("x")));
    EXPECT_TRUE(Units(editor) == u"a");
    EXPECT_THROW(editor->ApplyKeyEvent(nullptr), ambrel::ManagedExceptionThrow);
}

TEST_F(TextFieldTest, FocusSelectsAllInOneLineAndPutsTheCaretFirstInAnArea)
{
    IMGUIModuleStart();
    for (bool multiline : {false, true})
    {
        Ref<TextFieldEditor> editor = Editor(u"hello", 3, 3, multiline);
        editor->controlId = 4242;
        GUIStateForDisplay(0)->m_KeyboardControl = 4242;
        editor->SyncFocus();
        EXPECT_TRUE(editor->focused);
        EXPECT_EQ(editor->caret, 0) << multiline;
        EXPECT_EQ(editor->anchor, multiline ? 0 : 5) << multiline;
        // Losing the keyboard resets the scroll.
        editor->scroll = VeltoEngine::Vector2(7.0f, 3.0f);
        GUIStateForDisplay(0)->m_KeyboardControl = 0;
        editor->SyncFocus();
        EXPECT_FALSE(editor->focused);
        EXPECT_FLOAT_EQ(editor->scroll.x, 0.0f);
    }
    IMGUIModuleEnd();
}

TEST_F(TextFieldTest, ATappedFieldMirrorsTheOnScreenKeyboardUntilItIsDone)
{
    IMGUIModuleStart();
    GameObject* host = NewScriptTestObject("field host");
    Ref<TextFieldScripts::TextFieldProbe> probe = AddProbe(*host);
    probe->textA = FieldText(u"1234567");
    probe->textB = FieldText(u"b");
    probe->maxLength = 5;
    ScopedLogCapture log;
    RepaintGUIForDisplay(0);
    // The longer text is cut before editing.
    EXPECT_EQ(FieldUtf8(probe->textA), "12345");
    ScriptLog().clear();

    Tap(Vector2f(20, 20));
    EXPECT_EQ(Keyboard().opened, (std::vector<std::string>{"12345"}));
    EXPECT_EQ(GUIStateForDisplay(0)->m_KeyboardControl, probe->idA);
    // The field itself never gives the hot control back.
    EXPECT_EQ(GUIStateForDisplay(0)->m_Shared->hotControl, probe->idA);
    Keyboard().text = "9876543";
    RepaintGUIForDisplay(0);
    Keyboard().done = true;
    RepaintGUIForDisplay(0);
    // Typing shows at once, cut to the limit; changed rises only when the
    // keyboard is done.
    EXPECT_EQ(ScriptLog(), (Log{"A 98765", "A changed"}));
    ScriptLog().clear();

    // A tap on B detaches A from the keyboard.
    Keyboard().done = false;
    Tap(Vector2f(20, 50));
    EXPECT_EQ(Keyboard().opened, (std::vector<std::string>{"12345", "b"}));
    Keyboard().text = "bb";
    RepaintGUIForDisplay(0);
    EXPECT_EQ(ScriptLog(), (Log{"B bb"}));
    EXPECT_EQ(FieldUtf8(probe->textA), "98765");
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    DestroyScriptTestObject(host);
    IMGUIModuleEnd();
}

TEST_F(TextFieldTest, WithHardwareKeysAFocusedFieldTakesTypedKeys)
{
    VeltoEngine::GUI::SetHardwareKeyInput(true);
    ScopedLogCapture log;
    Ref<TextFieldScripts::TextFieldProbe> probe = StartFields(u"", u"");
    // Keys before any field has the keyboard go nowhere.
    Key('1', u'1');
    EXPECT_EQ(ScriptLog(), (Log{"unused"}));
    ScriptLog().clear();

    Tap(Vector2f(20, 20));
    EXPECT_TRUE(Keyboard().opened.empty());
    EXPECT_EQ(GUIStateForDisplay(0)->m_KeyboardControl, probe->idA);
    Key('4', u'4');
    Key('2', u'2');
    // A line feed in a one-line field only with alt, and not used without.
    Key(13, u'\n');
    Key(13, u'\n', VeltoEngine::kEventModifierAlt);
    Key(8, 0, VeltoEngine::kEventModifierFunctionKey);
    EXPECT_EQ(ScriptLog(), (Log{"A 4", "A changed", "used", "A 42", "A changed", "used", "unused", "A 42\n",
                                "A changed", "used", "A 42", "A changed", "used"}));
    EXPECT_TRUE(GetCurrentGUIState() != nullptr);
    // Tab is neither typed nor used, so the dispatch moves the keyboard on to
    // the next field.
    ScriptLog().clear();
    Key(9, u'\t');
    EXPECT_EQ(ScriptLog(), (Log{"unused"}));
    EXPECT_EQ(GUIStateForDisplay(0)->m_KeyboardControl, probe->idB);
    EXPECT_EQ(FieldUtf8(probe->textA), "42");
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    EndFields();
}

// The host's keyboard wired as the player wires it, driven through the
// headless host as the window delivers keys: a press, the text it types,
// the release.
class HostKeysTextFieldTest : public TextFieldTest
{
protected:
    void SetUp() override
    {
        TextFieldTest::SetUp();
        m_Host = std::make_unique<kit::test::Host>(std::make_unique<kit::ApplicationDelegate>());
        m_Keyboard.Install();
    }
    void TearDown() override
    {
        m_Keyboard.Uninstall();
        m_Host.reset();
        TextFieldTest::TearDown();
    }
    void Press(const char* key, const char* text)
    {
        m_Host->Key(key, true);
        if (text != nullptr)
            m_Host->TypeText(text);
        m_Host->Key(key, false);
    }
    // The queued events through the GUI, then the frame's repaint.
    static void Dispatch()
    {
        ProcessGUIEvents();
        GUIEventQueue::Instance().Clear();
        RepaintGUIForDisplay(0);
    }

    std::unique_ptr<kit::test::Host> m_Host;
    HostKeyboard m_Keyboard;
};

TEST_F(HostKeysTextFieldTest, WithTheSettingOnTypedKeysEditTheFocusedField)
{
    ScopedInputManager input;
    ScopedLogCapture log;
    Ref<TextFieldScripts::TextFieldProbe> probe = StartFields(u"", u"");

    // Off (the default): keys reach the key states and nothing else.
    Press("4", "4");
    EXPECT_TRUE(input->GetKeyUp('4'));
    EXPECT_EQ(GUIEventQueue::Instance().Count(), 0);

    // The script GUI's switch is the engine's setting: the field now edits
    // in place and the host's keys become GUI key events.
    VeltoEngine::GUI::SetHardwareKeyInput(true);
    EXPECT_TRUE(GetHardwareKeyInput());
    Tap(Vector2f(20, 20));
    EXPECT_TRUE(Keyboard().opened.empty());
    ASSERT_EQ(GUIStateForDisplay(0)->m_KeyboardControl, probe->idA);
    Press("4", "4");
    Press("2", "2");
    ASSERT_EQ(GUIEventQueue::Instance().Count(), 4);
    const GUIInputEvent& press = GUIEventQueue::Instance().EventAt(0);
    const GUIInputEvent& typed = GUIEventQueue::Instance().EventAt(1);
    EXPECT_EQ(press.m_Type, kGUIKeyDown);
    EXPECT_EQ(press.m_KeyCode, '4');
    EXPECT_EQ(press.m_Character, 0);
    EXPECT_EQ(typed.m_KeyCode, 0);
    EXPECT_EQ(typed.m_Character, u'4');
    Dispatch();
    EXPECT_EQ(FieldUtf8(probe->textA), "42");

    // Shift held selects to the left (the arrow's binding needs both the
    // shift and the function-key bits); typing replaces the selection.
    m_Host->Key("left shift", true);
    Press("left", nullptr);
    m_Host->Key("left shift", false);
    Press("7", "7");
    Dispatch();
    EXPECT_EQ(FieldUtf8(probe->textA), "47");
    // Control and a letter: its binding, with no text typed for it.
    m_Host->Key("left ctrl", true);
    Press("a", nullptr);
    m_Host->Key("left ctrl", false);
    Press("backspace", nullptr);
    Dispatch();
    EXPECT_EQ(FieldUtf8(probe->textA), "");
    // Return carries the line feed the host types no text for: a one-line
    // field leaves it, a two-unit text arrives as two characters.
    Press("return", nullptr);
    m_Host->TypeText("\xc3\xa9!");
    Dispatch();
    EXPECT_EQ(FieldUtf8(probe->textA), "\xc3\xa9!");
    // Tab carries its character, so the dispatch moves the keyboard on.
    Press("tab", nullptr);
    m_Host->TypeText("b");
    Dispatch();
    EXPECT_EQ(GUIStateForDisplay(0)->m_KeyboardControl, probe->idB);
    EXPECT_EQ(FieldUtf8(probe->textB), "b");
    EXPECT_EQ(FieldUtf8(probe->textA), "\xc3\xa9!");
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    EndFields();
}

TEST_F(TextFieldTest, ASecureTextIsMaskedOnlyWhereItIsDrawnOrHit)
{
    VeltoEngine::Event::Internal_MakeMasterEventCurrent(0);
    Ref<VeltoEngine::Event> current = VeltoEngine::Event::get_current();
    struct MaskCase
    {
        GUIEventType type;
        const char16_t* text;
        const char16_t* shown;
    };
    // One mask character per UTF-16 unit, so a pair of surrogates shows two.
    const MaskCase cases[] = {
        {kGUIRepaint, u"pass", u"****"}, {kGUIMouseDown, u"pass", u"****"}, {kGUIKeyDown, u"pass", u"pass"},
        {kGUILayout, u"pass", u"pass"},  {kGUIRepaint, u"", u""},           {kGUIRepaint, u"\U0001F600", u"**"},
        {kGUIMouseUp, u"pass", u"pass"},
    };
    for (const MaskCase& c : cases)
    {
        current->set_type(c.type);
        Ref<System::String> shown = VeltoEngine::GUI::MaskForRepaint(FieldText(c.text), u'*');
        EXPECT_TRUE(std::u16string(shown->Chars(), size_t(shown->Length())) == c.shown) << int(c.type);
    }
}

TEST_F(TextFieldTest, ACharacterlessKeyDuringACompositionClearsTheSelection)
{
    ScopedInputManager input;
    VeltoEngine::GUI::SetHardwareKeyInput(true);
    ScopedLogCapture log;
    StartFields(u"abc", u"");
    Tap(Vector2f(20, 20));
    Key('a', 0, VeltoEngine::kEventModifierControl);
    ScriptLog().clear();
    // No composition: the key is used and changes nothing.
    Key(0, 0);
    EXPECT_EQ(ScriptLog(), (Log{"used"}));
    ScriptLog().clear();
    // While one is composed, the same key clears the selection the
    // composition stands in for and marks the field changed.
    input->m_CompositionString = "ka";
    Key(0, 0);
    EXPECT_EQ(ScriptLog(), (Log{"A ", "A changed", "used"}));
    input->m_CompositionString.clear();
    EXPECT_TRUE(log.Errors().empty()) << log.ConsoleText();
    EndFields();
}

// What the editor asks the GUI module to draw and measure: each UTF-16 unit
// 10 points wide, lines 12 points high (the caret at column c of line l is at
// (10 c, 12 l)).
class TextDrawRecorder : public IIMGUI
{
public:
    ScriptingClassPtr GetGUIStyleClass() override { return nullptr; }
    void DrawWithTextSelection(const ::GUIStyle&, const Rectf&, const GUIContentRecord& content, bool, bool, bool, bool,
                               bool asComposition, int32_t first, int32_t last, const ColorRGBAf&,
                               const ColorRGBAf&) override
    {
        draws.push_back(std::string(content.text.begin(), content.text.end()) +
                        (asComposition ? " composition " : " selection ") + std::to_string(first) + " " +
                        std::to_string(last));
    }
    Vector2f GetCursorPixelPosition(const ::GUIStyle&, const Rectf&, const GUIContentRecord& content,
                                    int32_t index) override
    {
        const std::u16string before = content.text.substr(0, static_cast<size_t>(std::max(index, 0)));
        const size_t lineStart = before.rfind(u'\n');
        const size_t column = lineStart == std::u16string::npos ? before.size() : before.size() - lineStart - 1;
        return Vector2f(10.0f * static_cast<float>(column), 12.0f * static_cast<float>(Lines(before) - 1));
    }
    float GetLineHeight(const ::GUIStyle&) override { return 12.0f; }
    Vector2f CalcSize(const ::GUIStyle&, const GUIContentRecord& content) override
    {
        return Vector2f(10.0f * static_cast<float>(content.text.size()), 12.0f);
    }
    float CalcHeight(const ::GUIStyle&, const GUIContentRecord& content, float) override
    {
        return 12.0f * static_cast<float>(Lines(content.text));
    }
    static int32_t Lines(const std::u16string& text)
    {
        return 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), u'\n'));
    }

    std::vector<std::string> draws;
};

// A composition is drawn in place of the selection, marked as one, with the
// input method's cursor placed after it; the field's own text stays.
TEST_F(TextFieldTest, ACompositionIsDrawnInPlaceOfTheSelection)
{
    ScopedInputManager input;
    Ref<TextFieldEditor> editor = Editor(u"abcd", 1, 3);
    editor->style = New<VeltoEngine::GUIStyle>();
    editor->SetFieldRect(VeltoEngine::Rect(10, 20, 100, 30));
    TextDrawRecorder module;
    IIMGUI* previous = ModuleRegistry::IMGUI();
    ModuleRegistry::SetIMGUI(&module);
    editor->DrawWithCaret(FieldText(u"abcd"));
    const Vector2f plainCursor = input->m_CompositionCursorPos;
    input->m_CompositionString = "xy";
    editor->DrawWithCaret(FieldText(u"abcd"));
    const Vector2f composedCursor = input->m_CompositionCursorPos;
    ModuleRegistry::SetIMGUI(previous);
    input->m_CompositionString.clear();

    EXPECT_EQ(module.draws, (Log{"abcd selection 1 3", "axyd composition 1 3"}));
    EXPECT_FLOAT_EQ(plainCursor.x, 20.0f);
    EXPECT_FLOAT_EQ(composedCursor.x, 40.0f);
    EXPECT_FLOAT_EQ(composedCursor.y, 32.0f);
    EXPECT_TRUE(Units(editor) == u"abcd");
}

// The scroll brings a moved caret into the view, across (a 100-point line in
// 50 points) and down (four lines in two), and leaves it alone when the caret
// did not move; a text shorter than the field scrolls back to the origin.
TEST_F(TextFieldTest, TheScrollRevealsAMovedCaretAndAShortTextKeepsTheOrigin)
{
    TextDrawRecorder module;
    IIMGUI* previous = ModuleRegistry::IMGUI();
    ModuleRegistry::SetIMGUI(&module);
    Ref<TextFieldEditor> editor = Editor(u"abcdefghij", 10, 10);
    editor->style = New<VeltoEngine::GUIStyle>();
    editor->SetFieldRect(VeltoEngine::Rect(0, 0, 50, 40));
    struct Step
    {
        int32_t caret;
        bool moved;
        float scroll;
    };
    const Step steps[] = {{10, true, 50.0f}, {2, false, 50.0f}, {2, true, 20.0f}, {4, true, 20.0f}};
    for (const Step& step : steps)
    {
        editor->SetCaret(step.caret);
        editor->revealCaret = step.moved;
        editor->UpdateScroll();
        EXPECT_FLOAT_EQ(editor->scroll.x, step.scroll) << step.caret;
        EXPECT_FALSE(editor->revealCaret);
    }
    editor->SetText(FieldText(u"ab"));
    editor->SetCaret(2);
    editor->scroll = VeltoEngine::Vector2(7.0f, 3.0f);
    editor->revealCaret = true;
    editor->UpdateScroll();
    EXPECT_FLOAT_EQ(editor->scroll.x, 0.0f);
    EXPECT_FLOAT_EQ(editor->scroll.y, 0.0f);

    // Four lines of 12 in a view 24 high: the last line's caret scrolls to
    // 24, the first line's back to 0; a text that shrank under a scrolled
    // view is pulled back so that it still fills the view.
    editor->multiline = true;
    editor->SetFieldRect(VeltoEngine::Rect(0, 0, 50, 24));
    editor->SetText(FieldText(u"a\nb\nc\nd"));
    const Step lines[] = {{7, true, 24.0f}, {0, false, 24.0f}, {0, true, 0.0f}, {7, true, 24.0f}};
    for (const Step& step : lines)
    {
        editor->SetCaret(step.caret);
        editor->revealCaret = step.moved;
        editor->UpdateScroll();
        EXPECT_FLOAT_EQ(editor->scroll.y, step.scroll) << "line caret " << step.caret;
    }
    editor->SetText(FieldText(u"a\nb\nc"));
    editor->SetCaret(0);
    editor->revealCaret = false;
    editor->UpdateScroll();
    EXPECT_FLOAT_EQ(editor->scroll.y, 12.0f);
    ModuleRegistry::SetIMGUI(previous);
}
} // namespace
