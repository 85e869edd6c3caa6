// The input field: its text model (character rules, limits, content kinds),
// key editing from scripted events, focus with the on-screen keyboard (a
// shell keyboard double) and in place, and the caret, selection and shown
// slice, on DejaVu Sans Mono. Cases run in place on a platform without an
// on-screen keyboard unless they say otherwise.
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <string>
#include <string_view>
#include <vector>

#include "Classes/UI/KeyboardDelegate.h"
#include "Platform/kit/Keyboard.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/Tests/ScopedInputManager.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Tests/UITextTestSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"

namespace UITests
{
using VeltoEngine::Event;
using VeltoEngine::Font;
using VeltoEngine::UI::EventSystem;
using VeltoEngine::UI::InputField;
using VeltoEngine::UI::Text;
using ContentKind = InputField::ContentKind;
using CharacterRule = InputField::CharacterRule;
using LineMode = InputField::LineMode;
using KeyOutcome = InputField::KeyOutcome;
using namespace std::string_view_literals;

namespace
{
VELTO_TEST_REGISTER_INPUT_MANAGER();
const TestClassRegistration s_RegisterFieldCameraClass(&::Camera::RegisterClass);

// The shell's one on-screen keyboard as a user plays it.
struct FieldKeyboard
{
    int32_t opened = 0;
    std::string text;
    bool done = false;
    bool canceled = false;
    bool active = false;

    static FieldKeyboard& Instance()
    {
        static FieldKeyboard s_Keyboard;
        return s_Keyboard;
    }
    static void Install()
    {
        Instance() = FieldKeyboard();
        ShellCallbacks shell;
        shell.keyboardSetParams = [](int32_t, bool, bool, bool, bool, const char* initial, const char*)
        {
            ++Instance().opened;
            Instance().text = initial;
            Instance().done = Instance().canceled = false;
            Instance().active = true;
        };
        shell.keyboardExists = [] { return true; };
        shell.keyboardGetText = [] { return Instance().text.c_str(); };
        shell.keyboardSetText = [](const char* value) { Instance().text = value; };
        shell.keyboardIsDone = [] { return Instance().done; };
        shell.keyboardWasCanceled = [] { return Instance().canceled; };
        shell.keyboardIsActive = [] { return Instance().active; };
        shell.keyboardShow = [] { Instance().active = true; };
        shell.keyboardHide = [] { Instance().active = false; };
        SetShellCallbacks(shell);
    }
};

Ref<System::String> FieldText(const char* text)
{
    return System::String::New(text);
}

std::string U8(Ref<System::String> text)
{
    return text.Get() != nullptr ? text->ToUtf8() : std::string("<null>");
}

Ref<Event> Key(int32_t keyCode, char16_t character = 0, int32_t modifiers = 0)
{
    Ref<Event> record = New<Event>();
    record->set_type(4);
    record->set_keyCode(keyCode);
    record->set_character(character);
    record->set_modifiers(modifiers);
    return record;
}

void QueueKey(int32_t keyCode, char16_t character)
{
    GUIInputEvent event;
    event.m_Type = 4;
    event.m_KeyCode = static_cast<uint16_t>(keyCode);
    event.m_Character = character;
    GUIEventQueue::Instance().QueueEvent(event);
}
} // namespace

class UIInputFieldTest : public UITextTest
{
protected:
    void SetUp() override
    {
        UITextTest::SetUp();
        SetRuntimePlatformForTesting(2); // no on-screen keyboard: in-place editing
        GUIEventQueue::Instance().Clear();
        s_FieldSystem = Add<EventSystem>(*NewObject("system"));
        m_Canvas = NewCanvasRoot(400.0f, 300.0f);
    }
    void TearDown() override
    {
        s_FieldSystem = nullptr;
        UITextTest::TearDown();
        SetRuntimePlatformForTesting(kDefaultRuntimePlatform);
        GUIEventQueue::Instance().Clear();
        ResetShellTables();
    }
    // A field of the size with its label under it, in DejaVu Sans Mono at 14.
    Ref<InputField> NewField(float width = 200.0f, float height = 30.0f)
    {
        GameObject* fieldObject = NewGraphicObject(m_Canvas, width, height, "field");
        GameObject* labelObject = NewGraphicObject(fieldObject, width, height, "label");
        Ref<Text> label = Add<Text>(*labelObject);
        label->SetFont(NewDynamicFont());
        Ref<InputField> field = Add<InputField>(*fieldObject);
        field->set_enabled(false);
        field->set_TextGraphic(label);
        field->set_enabled(true);
        return field;
    }
    // Focused in place, with the carets at the given places.
    static void Focus(Ref<InputField> field)
    {
        field->ActivateField();
        RunUIFrame();
        ASSERT_TRUE(field->isFocused);
    }
    static std::vector<std::string>& Raised() { return UICalls(); }
    static void Record(Ref<InputField> field)
    {
        field->get_OnValueChanged()->AddRuntimeListener(VeltoEngine::Events::ListenerAction<System::String>::FromLambda(
            [](Ref<System::String> text) { Raised().push_back("changed:" + U8(text)); }));
        field->get_OnEditEnded()->AddRuntimeListener(VeltoEngine::Events::ListenerAction<System::String>::FromLambda(
            [](Ref<System::String> text) { Raised().push_back("ended:" + U8(text)); }));
    }

    static inline Ref<EventSystem> s_FieldSystem;
    GameObject* m_Canvas = nullptr;
};

// ---- The text model ----

TEST_F(UIInputFieldTest, SettingTheTextRaisesOnlyForAChangeAndAMissingValueCountsAsOne)
{
    Ref<InputField> field = NewField();
    Record(field);
    field->SetText(Ref<System::String>());
    EXPECT_EQ(Raised(), (std::vector<std::string>{"changed:"})); // missing is not the empty content
    EXPECT_EQ(U8(field->GetText()), "");
    Raised().clear();
    field->SetText(FieldText("abc"));
    field->SetText(FieldText("abc"));
    EXPECT_EQ(Raised(), (std::vector<std::string>{"changed:abc"}));
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()), "abc");
}

TEST_F(UIInputFieldTest, CharacterRulesAndTheLimitFilterWhatIsSet)
{
    struct Case
    {
        CharacterRule rule;
        LineMode line;
        int32_t limit;
        std::u16string_view input;
        const char* expected;
    };
    const Case cases[] = {
        {CharacterRule::WholeNumber, LineMode::SingleLine, 3, u"12345", "123"},
        {CharacterRule::WholeNumber, LineMode::SingleLine, 0, u"-1-2x", "-12"},
        {CharacterRule::DecimalFigure, LineMode::SingleLine, 0, u"1.2.3", "1.23"},
        {CharacterRule::DecimalFigure, LineMode::SingleLine, 0, u"-1.-5", "-1.5"},
        {CharacterRule::LettersAndDigits, LineMode::SingleLine, 0, u"a-b_1", "ab1"},
        {CharacterRule::PersonName, LineMode::SingleLine, 0, u"jOHN  o''neil", "John O'neil"},
        {CharacterRule::MailAddress, LineMode::SingleLine, 0, u"a@b@c..d+e", "a@bc.d+e"},
        // Without a rule only the limit and the removed strings apply.
        {CharacterRule::None, LineMode::SingleLine, 4, u"a\nb\rc\0d"sv, "abcd"},
        {CharacterRule::None, LineMode::MultiLineEnterBreaks, 0, u"a\nb", "a\nb"},
    };
    for (const Case& c : cases)
    {
        Ref<InputField> field = NewField();
        field->set_CharacterRule(c.rule);
        field->set_LineMode(c.line);
        field->set_CharacterLimit(c.limit);
        field->SetText(System::String::NewUtf16(c.input.data(), static_cast<int32_t>(c.input.size())));
        EXPECT_EQ(U8(field->GetText()), c.expected) << c.expected;
    }
    // The limit cut the examined units and the carets came back to the end.
    Ref<InputField> limited = NewField();
    limited->set_CharacterRule(CharacterRule::WholeNumber);
    limited->set_CharacterLimit(3);
    limited->SetText(FieldText("12345"));
    EXPECT_EQ(limited->caretAnchor, 3);
    EXPECT_EQ(limited->caretFocus, 3);
    // A negative limit stores 0.
    limited->set_CharacterLimit(-2);
    EXPECT_EQ(limited->get_CharacterLimit(), 0);
}

TEST_F(UIInputFieldTest, AContentKindSetsItsFourSettingsAndAHandChangeMakesItCustom)
{
    Ref<InputField> field = NewField();
    field->set_LineMode(LineMode::MultiLineEnterBreaks);
    EXPECT_EQ(field->get_ContentKind(), ContentKind::Plain);      // plain kinds allow any line mode
    EXPECT_EQ(field->get_TextGraphic()->get_HorizontalMode(), 0); // multi-line wraps
    field->set_ContentKind(ContentKind::PinCode);
    EXPECT_EQ(field->get_EntryKind(), InputField::EntryKind::Masked);
    EXPECT_EQ(field->get_LineMode(), LineMode::SingleLine);
    EXPECT_EQ(field->get_KeyboardType(), 4);
    EXPECT_EQ(field->get_CharacterRule(), CharacterRule::WholeNumber);
    EXPECT_EQ(field->get_TextGraphic()->get_HorizontalMode(), 1); // single-line overflows
    field->set_KeyboardType(3);
    EXPECT_EQ(field->get_ContentKind(), ContentKind::Custom);
    EXPECT_EQ(field->get_EntryKind(), InputField::EntryKind::Masked);
    EXPECT_EQ(field->get_CharacterRule(), CharacterRule::WholeNumber);
    EXPECT_EQ(field->get_LineMode(), LineMode::SingleLine);
}

// ---- Keys ----

TEST_F(UIInputFieldTest, ArrowsMoveOrExtendAndWordsStopAfterSeparators)
{
    Ref<InputField> field = NewField();
    field->SetText(FieldText("hello big world"));
    Focus(field);
    struct Case
    {
        int32_t anchor, focus, key, modifiers;
        int32_t wantAnchor, wantFocus;
    };
    const Case cases[] = {
        {2, 5, 276, 0, 2, 2},     // left collapses to the start
        {2, 5, 276, 1, 2, 4},     // shift-left moves the focus only
        {2, 5, 275, 0, 5, 5},     // right collapses to the end
        {0, 0, 275, 2, 6, 6},     // control-right: after the next separator
        {15, 15, 276, 2, 10, 10}, // control-left: after the previous one
        {7, 7, 278, 1, 7, 0},     // shift-home
        {3, 3, 279, 0, 15, 15},   // end
    };
    for (const Case& c : cases)
    {
        field->caretAnchor = c.anchor;
        field->caretFocus = c.focus;
        EXPECT_EQ(field->ProcessKey(Key(c.key, 0, c.modifiers)), KeyOutcome::Continue);
        EXPECT_EQ(field->caretAnchor, c.wantAnchor) << c.key << " " << c.modifiers;
        EXPECT_EQ(field->caretFocus, c.wantFocus) << c.key << " " << c.modifiers;
    }
}

TEST_F(UIInputFieldTest, UpAndDownMoveByLinesInAMultiLineFieldAndToTheEndsInASingleLine)
{
    Ref<InputField> field = NewField(300.0f, 120.0f);
    field->set_LineMode(LineMode::MultiLineEnterBreaks);
    field->SetText(FieldText("abcd\nef\nghij"));
    Focus(field);
    struct Case
    {
        int32_t from, key, want;
    };
    const Case cases[] = {
        {10, 273, 7}, // up from "i": "ef" is shorter, the end of that line
        {7, 273, 2},  // up from the end of "ef": the same column of "abcd"
        {2, 274, 7},  // down from "c": past the end of "ef"
        {6, 274, 9},  // down from "f": the same column of "ghij"
        {1, 273, 0},  // up on the first line: its start
        {9, 274, 12}, // down on the last line: the end
    };
    for (const Case& c : cases)
    {
        field->caretAnchor = field->caretFocus = c.from;
        field->RefreshLabelNow();
        field->ProcessKey(Key(c.key));
        EXPECT_EQ(field->caretFocus, c.want) << c.from << " " << c.key;
        EXPECT_EQ(field->caretAnchor, c.want) << c.from << " " << c.key;
    }
    Ref<InputField> single = NewField();
    single->SetText(FieldText("abc"));
    Focus(single);
    single->caretAnchor = single->caretFocus = 1;
    single->ProcessKey(Key(274, 0, 1)); // shift-down: the focus to the end
    EXPECT_EQ(single->caretAnchor, 1);
    EXPECT_EQ(single->caretFocus, 3);
    single->ProcessKey(Key(273)); // up: to the start
    EXPECT_EQ(single->caretFocus, 0);
}

// A press on a focused field puts both carets at the nearest character
// boundary under it; a drag then moves the focus only.
TEST_F(UIInputFieldTest, APressPlacesTheCaretAndADragExtendsTheSelection)
{
    Ref<InputField> field = NewField(300.0f, 30.0f);
    field->SetText(FieldText("abcdef"));
    Focus(field);
    RunRebuilds(); // the label's own layout, which the press reads
    Ref<VeltoEngine::TextGenerator::UICharInfoList> characters =
        field->get_TextGraphic()->get_MeshGenerator()->CharacterList();
    ASSERT_GE(characters->Count(), 7);
    const float x3 = (*characters)[3].cursorPos.x;
    const float width = (*characters)[3].charWidth;
    Ref<VeltoEngine::UI::PointerEvent> press = New<VeltoEngine::UI::PointerEvent>(s_FieldSystem);
    struct Case
    {
        float x;
        int32_t index;
    };
    // Left of the glyph's middle: before it; right of it: after it.
    const Case cases[] = {{x3 + 0.25f * width, 3}, {x3 + 0.75f * width, 4}, {1000.0f, 6}};
    for (const Case& c : cases)
    {
        press->position = VeltoEngine::Vector2{c.x, 15.0f};
        field->OnPointerDown(press);
        EXPECT_EQ(field->caretAnchor, c.index) << c.x;
        EXPECT_EQ(field->caretFocus, c.index) << c.x;
    }
    press->position = VeltoEngine::Vector2{x3 + 0.25f * width, 15.0f};
    field->OnPointerDown(press);
    field->OnDragStart(press);
    press->position = VeltoEngine::Vector2{(*characters)[5].cursorPos.x + 0.1f * width, 15.0f};
    field->OnDrag(press);
    EXPECT_EQ(field->caretAnchor, 3);
    EXPECT_EQ(field->caretFocus, 5);
    EXPECT_EQ(U8(field->SelectedText()), "de");
    EXPECT_FALSE(field->dragOutside);
    field->OnDragEnd(press);
    EXPECT_FALSE(field->dragActive);
}

TEST_F(UIInputFieldTest, TypingErasingAndTheLimitFollowTheCarets)
{
    Ref<InputField> field = NewField();
    Focus(field);
    Record(field);
    // Backspace at the start with nothing selected changes nothing.
    field->ProcessKey(Key(8));
    EXPECT_TRUE(Raised().empty());
    for (char16_t c : std::u16string(u"abc"))
        field->ProcessKey(Key(0, c));
    EXPECT_EQ(U8(field->GetText()), "abc");
    field->ProcessKey(Key(8));
    EXPECT_EQ(U8(field->GetText()), "ab");

    // At the limit: typing over a selection replaces it, without one nothing.
    field->set_CharacterLimit(2);
    field->ProcessKey(Key(0, u'x'));
    EXPECT_EQ(U8(field->GetText()), "ab");
    field->caretAnchor = 0;
    field->caretFocus = 1;
    field->ProcessKey(Key(0, u'x'));
    EXPECT_EQ(U8(field->GetText()), "xb");
    field->set_CharacterLimit(0);

    // Single line: tab and line feed are dropped, character 3 is a line feed.
    field->caretAnchor = field->caretFocus = 2;
    field->ProcessKey(Key(0, u'\t'));
    field->ProcessKey(Key(0, u'\n'));
    EXPECT_EQ(U8(field->GetText()), "xb");
    field->ProcessKey(Key(0, 3));
    EXPECT_EQ(U8(field->GetText()), "xb\n");
    // Delete at the end raises nothing; before a unit it removes it.
    Raised().clear();
    field->ProcessKey(Key(127));
    EXPECT_TRUE(Raised().empty());
    field->caretAnchor = field->caretFocus = 0;
    field->ProcessKey(Key(127));
    EXPECT_EQ(U8(field->GetText()), "b\n");
}

TEST_F(UIInputFieldTest, ReturnFinishesOrBreaksByLineModeAndEscapeCancels)
{
    struct Case
    {
        LineMode line;
        int32_t key;
        KeyOutcome outcome;
        const char* text;
    };
    const Case cases[] = {
        {LineMode::SingleLine, 13, KeyOutcome::Finish, ""},
        {LineMode::SingleLine, 271, KeyOutcome::Finish, ""},
        {LineMode::MultiLineEnterSubmits, 13, KeyOutcome::Finish, ""},
        {LineMode::MultiLineEnterBreaks, 13, KeyOutcome::Continue, "\n"},
        {LineMode::MultiLineEnterBreaks, 271, KeyOutcome::Continue, "\n"},
    };
    for (const Case& c : cases)
    {
        Ref<InputField> field = NewField();
        field->set_LineMode(c.line);
        Focus(field);
        EXPECT_EQ(field->ProcessKey(Key(c.key, 13)), c.outcome) << c.key;
        EXPECT_EQ(U8(field->GetText()), c.text) << c.key;
    }
    // Escape through the event pump: the edit ends and the text comes back.
    Ref<InputField> field = NewField();
    field->SetText(FieldText("keep"));
    Focus(field);
    Record(field);
    QueueKey(0, u'z'); // replaces the selected text
    QueueKey(27, 0);
    field->OnSelectedTick(nullptr);
    EXPECT_FALSE(field->isFocused);
    EXPECT_TRUE(field->get_WasCanceled());
    EXPECT_EQ(U8(field->GetText()), "keep");
    EXPECT_EQ(Raised(), (std::vector<std::string>{"changed:z", "changed:keep", "ended:keep"}));
}

TEST_F(UIInputFieldTest, TheClipboardNeverGetsAMaskedTextAndCutInAReadOnlyFieldKeepsIt)
{
    Ref<InputField> field = NewField();
    field->SetText(FieldText("secret"));
    Focus(field); // everything selected
    field->ProcessKey(Key(99, 0, 2));
    EXPECT_EQ(U8(VeltoEngine::GUIUtility::get_systemCopyBuffer()), "secret");
    field->set_EntryKind(InputField::EntryKind::Masked);
    field->ProcessKey(Key(99, 0, 2));
    EXPECT_EQ(U8(VeltoEngine::GUIUtility::get_systemCopyBuffer()), "");
    // The label shows the mask, never the text.
    field->RefreshLabelNow();
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()), "******");

    Ref<InputField> readOnly = NewField();
    readOnly->SetText(FieldText("abc"));
    Focus(readOnly);
    readOnly->set_ReadOnly(true);
    Record(readOnly);
    readOnly->ProcessKey(Key(120, 0, 2));
    EXPECT_EQ(U8(VeltoEngine::GUIUtility::get_systemCopyBuffer()), "abc");
    EXPECT_EQ(U8(readOnly->GetText()), "abc");
    EXPECT_EQ(Raised(), (std::vector<std::string>{"changed:abc"}));

    // Paste inserts in place, and does nothing where the keyboard edits.
    VeltoEngine::GUIUtility::set_systemCopyBuffer(FieldText("xy"));
    readOnly->set_ReadOnly(false);
    readOnly->caretAnchor = readOnly->caretFocus = 3;
    readOnly->ProcessKey(Key(118, 0, 2));
    EXPECT_EQ(U8(readOnly->GetText()), "abcxy");
    SetRuntimePlatformForTesting(kDefaultRuntimePlatform);
    readOnly->ProcessKey(Key(118, 0, 2));
    EXPECT_EQ(U8(readOnly->GetText()), "abcxy");
}

// ---- Focus and the on-screen keyboard ----

TEST_F(UIInputFieldTest, ActivationNeedsAFontAndAnEventSystemAndHappensOnceNextFrame)
{
    Ref<InputField> field = NewField();
    field->get_TextGraphic()->SetFont(Ref<Font>());
    field->ActivateField();
    EXPECT_FALSE(field->activateNextUpdate);
    field->get_TextGraphic()->SetFont(NewDynamicFont());

    SetRuntimePlatformForTesting(kDefaultRuntimePlatform);
    FieldKeyboard::Install();
    field->ActivateField();
    field->ActivateField();
    EXPECT_FALSE(field->isFocused); // not before the next late update
    RunUIFrame();
    EXPECT_TRUE(field->isFocused);
    EXPECT_EQ(FieldKeyboard::Instance().opened, 1);
    field->DeactivateField();

    s_FieldSystem->set_enabled(false);
    EventSystem::set_Current(nullptr);
    field->ActivateField();
    RunUIFrame();
    EXPECT_FALSE(field->isFocused);
}

TEST_F(UIInputFieldTest, TheKeyboardsTextIsMirroredAndACancelRestoresTheOldText)
{
    SetRuntimePlatformForTesting(kDefaultRuntimePlatform);
    FieldKeyboard::Install();
    Ref<InputField> field = NewField();
    field->SetText(FieldText("old"));
    Record(field);
    Raised().clear();
    Focus(field);
    FieldKeyboard::Instance().text = "new";
    RunUIFrame();
    EXPECT_EQ(U8(field->GetText()), "new");
    FieldKeyboard::Instance().done = true;
    FieldKeyboard::Instance().canceled = true;
    RunUIFrame();
    EXPECT_FALSE(field->isFocused);
    EXPECT_EQ(U8(field->GetText()), "old");
    EXPECT_EQ(Raised(), (std::vector<std::string>{"changed:new", "changed:old", "ended:old"}));
}

TEST_F(UIInputFieldTest, ALineBreakSubmitsAndAReadOnlyFieldPushesItsTextBack)
{
    SetRuntimePlatformForTesting(kDefaultRuntimePlatform);
    FieldKeyboard::Install();
    Ref<InputField> field = NewField();
    field->set_LineMode(LineMode::MultiLineEnterSubmits);
    Focus(field);
    FieldKeyboard::Instance().text = "ab\ncd";
    RunUIFrame();
    EXPECT_EQ(U8(field->GetText()), "ab");
    EXPECT_FALSE(field->isFocused);

    Ref<InputField> readOnly = NewField();
    readOnly->SetText(FieldText("fixed"));
    readOnly->set_ReadOnly(true);
    Focus(readOnly);
    FieldKeyboard::Instance().text = "typed";
    RunUIFrame();
    EXPECT_EQ(FieldKeyboard::Instance().text, "fixed");
    EXPECT_EQ(U8(readOnly->GetText()), "fixed");
}

// The host's keyboard through the shell's own on-screen keyboard, as the
// player wires them: a tap opens the keyboard, typed text reaches the field,
// Return ends the edit.
TEST_F(UIInputFieldTest, TheHostKeyboardTypesIntoTheOpenKeyboardAndReturnEndsTheEdit)
{
    SetRuntimePlatformForTesting(kDefaultRuntimePlatform);
    ShellCallbacks shell;
    shell.keyboardShow = &KeyboardShow;
    shell.keyboardSetParams = &KeyboardSetParams;
    shell.keyboardHide = &KeyboardHide;
    shell.keyboardSetText = &KeyboardSetText;
    shell.keyboardGetText = &KeyboardGetText;
    shell.keyboardIsActive = &KeyboardIsActive;
    shell.keyboardIsDone = &KeyboardIsDone;
    shell.keyboardWasCanceled = &KeyboardWasCanceled;
    shell.keyboardSetInputHidden = &KeyboardSetInputHidden;
    shell.keyboardExists = &KeyboardExists;
    shell.keyboardGetSelection = &KeyboardGetSelection;
    SetShellCallbacks(shell);
    KeyboardTextResponder host;
    kit::KeyboardInput::Instance().SetTextResponder(&host);
    struct Release
    {
        ~Release()
        {
            kit::KeyboardInput::Instance().SetTextResponder(nullptr);
            KeyboardDelegate::DestroyForTests();
        }
    } release;

    Ref<InputField> field = NewField();
    Record(field);
    Ref<VeltoEngine::UI::PointerEvent> tap = New<VeltoEngine::UI::PointerEvent>(s_FieldSystem);
    VeltoEngine::UI::EventDispatch::Execute(field->get_gameObject(), tap,
                                            VeltoEngine::UI::EventDispatch::PointerClickCall());
    RunUIFrame();
    ShowPendingKeyboard(); // the shell's next repaint
    ASSERT_TRUE(field->isFocused);
    ASSERT_NE(KeyboardDelegate::Existing(), nullptr);
    EXPECT_TRUE(KeyboardIsActive());

    kit::KeyboardInput::Instance().TypeText("ab");
    RunUIFrame();
    EXPECT_EQ(U8(field->GetText()), "ab");
    EXPECT_TRUE(field->isFocused);
    kit::KeyboardInput::Instance().Key("return", true);
    kit::KeyboardInput::Instance().Key("return", false);
    RunUIFrame();
    EXPECT_FALSE(field->isFocused);
    EXPECT_EQ(U8(field->GetText()), "ab");
    EXPECT_EQ(Raised(), (std::vector<std::string>{"changed:ab", "ended:ab"}));
}

TEST_F(UIInputFieldTest, DisablingAFocusedFieldEndsTheEditAndReleasesTheCaretMesh)
{
    Ref<InputField> field = NewField();
    field->SetText(FieldText("ab"));
    Focus(field);
    RunRebuilds();
    ASSERT_NE(field->caretMesh.GetObject(), nullptr);
    Record(field);
    field->set_enabled(false);
    EXPECT_FALSE(field->isFocused);
    EXPECT_EQ(Raised(), (std::vector<std::string>{"ended:ab"}));
    EXPECT_EQ(field->caretMesh.GetObject(), nullptr);
}

// ---- Caret, selection and the shown slice ----

TEST_F(UIInputFieldTest, APlaceholderShowsWhileEmptyAndAnUnfocusedFieldDrawsNoCaret)
{
    Ref<InputField> field = NewField();
    GameObject* placeholderObject = NewGraphicObject(m_Canvas, 200.0f, 30.0f, "placeholder");
    Ref<Text> placeholder = Add<Text>(*placeholderObject);
    field->set_PlaceholderGraphic(placeholder);
    Focus(field);
    EXPECT_TRUE(placeholder->get_enabled());
    field->ProcessKey(Key(0, u'a'));
    field->RefreshLabelNow();
    EXPECT_FALSE(placeholder->get_enabled());
    RunRebuilds();
    ASSERT_NE(field->caretMesh.GetObject(), nullptr);
    EXPECT_EQ(field->caretMesh->get_vertices()->Count(), 4);
    field->DeactivateField();
    RunRebuilds();
    EXPECT_EQ(field->caretMesh->get_vertices()->Count(), 0);
}

// A text whose masks turn every material into one copy of it, standing for
// the stencil copy a mask above would give.
class UIMaskedCaretText : public Text
{
public:
    Ref<VeltoEngine::Material> AdjustMaterial(Ref<VeltoEngine::Material> base) override
    {
        if (copy.GetObject() == nullptr)
            copy = New<VeltoEngine::Material>(base);
        return copy;
    }
    Ref<VeltoEngine::Material> copy;
};
const bool s_MaskedCaretTextAdded = AddUITestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<UIMaskedCaretText>("UITests", "UIMaskedCaretText",
                                     [](ambrel::ClassBuilder<UIMaskedCaretText>& c) { c.Parent<Text>(); });
    });

// The caret object obeys the masks its text obeys and stays out of the
// layout of the parent it shares with the text.
TEST_F(UIInputFieldTest, TheCaretTakesTheTextsMaskedMaterialAndStaysOutOfLayout)
{
    GameObject* fieldObject = NewGraphicObject(m_Canvas, 200.0f, 30.0f, "field");
    GameObject* labelObject = NewGraphicObject(fieldObject, 200.0f, 30.0f, "label");
    Ref<UIMaskedCaretText> label = Add<UIMaskedCaretText>(*labelObject);
    label->SetFont(NewDynamicFont());
    Ref<InputField> field = Add<InputField>(*fieldObject);
    field->set_enabled(false);
    field->set_TextGraphic(label);
    field->set_enabled(true);
    field->SetText(FieldText("ab"));
    Focus(field);
    RunRebuilds();
    ASSERT_NE(field->caretRenderer.GetObject(), nullptr);
    ASSERT_NE(label->copy.GetObject(), nullptr);

    auto* caret = static_cast<UI::CanvasRenderer*>(NativeObjectOrNull(field->caretRenderer.Get()));
    ASSERT_NE(caret, nullptr);
    ASSERT_EQ(caret->GetMaterialCount(), 1);
    EXPECT_EQ(caret->m_Materials[0], label->copy->ReadInstanceId());

    Ref<VeltoEngine::UI::LayoutElement> exclusion =
        field->caretRect->get_gameObject()->GetComponent<VeltoEngine::UI::LayoutElement>();
    ASSERT_NE(exclusion.GetObject(), nullptr);
    EXPECT_TRUE(exclusion->get_excludeFromLayout());
}

TEST_F(UIInputFieldTest, TheCaretBlinksFromTheLastMoveOrStaysAtRateZero)
{
    Ref<InputField> field = NewField();
    field->SetText(FieldText("ab"));
    field->set_CaretBlinkRate(0.0f);
    Focus(field);
    for (int32_t i = 0; i < 90; ++i)
    {
        RunUIFrame();
        ASSERT_TRUE(field->caretVisible) << i;
    }
    field->DeactivateField();

    field->set_CaretBlinkRate(0.85f);
    Focus(field);
    const float start = field->blinkStart;
    std::vector<int32_t> toggles; // frames after the move at which it changed
    bool visible = field->caretVisible;
    for (int32_t i = 1; i <= 130; ++i)
    {
        RunUIFrame();
        if (field->caretVisible != visible)
        {
            visible = field->caretVisible;
            toggles.push_back(i);
        }
    }
    ASSERT_GE(toggles.size(), 3u);
    // Half a period is 1 / 1.7 s, 35.3 frames of 1/60 s.
    EXPECT_NEAR(toggles[0], 36, 1);
    EXPECT_NEAR(toggles[1], 71, 1);
    EXPECT_NEAR(toggles[2], 106, 1);
    EXPECT_EQ(field->blinkStart, start);
    // A caret move shows it again and restarts the count.
    field->ProcessKey(Key(278));
    EXPECT_TRUE(field->caretVisible);
    EXPECT_GT(field->blinkStart, start);
}

TEST_F(UIInputFieldTest, AnOverLongLineShowsTheSliceThatHoldsTheCaret)
{
    Ref<InputField> field = NewField(100.0f, 30.0f);
    field->SetText(FieldText("0123456789abcdefghijklmnopqrstuvwxyz"));
    Focus(field);
    field->ProcessKey(Key(279)); // end
    EXPECT_EQ(field->drawEnd, 36);
    EXPECT_GT(field->drawStart, 20);
    const std::string shown = U8(field->get_TextGraphic()->get_Content());
    EXPECT_EQ(shown, std::string("0123456789abcdefghijklmnopqrstuvwxyz").substr(field->drawStart));
    field->ProcessKey(Key(278)); // home
    EXPECT_EQ(field->drawStart, 0);
    EXPECT_LT(field->drawEnd, 20);
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()),
              std::string("0123456789abcdefghijklmnopqrstuvwxyz").substr(0, field->drawEnd));
}

TEST_F(UIInputFieldTest, ATallTextShowsTheWholeLinesThatHoldTheCaret)
{
    Ref<InputField> field = NewField(200.0f, 40.0f); // room for two lines
    field->set_LineMode(LineMode::MultiLineEnterBreaks);
    const std::string content = "l0\nl1\nl2\nl3\nl4";
    field->SetText(FieldText(content.c_str()));
    Focus(field);
    field->ProcessKey(Key(279)); // to the end
    EXPECT_EQ(field->drawEnd, 14);
    EXPECT_GT(field->drawStart, 0);
    EXPECT_EQ(content[static_cast<size_t>(field->drawStart) - 1], '\n') << "a whole line";
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()), content.substr(static_cast<size_t>(field->drawStart)));
    field->ProcessKey(Key(278)); // to the start
    EXPECT_EQ(field->drawStart, 0);
    EXPECT_LT(field->drawEnd, 14);
    EXPECT_EQ(content[static_cast<size_t>(field->drawEnd)], '\n') << "a whole line";
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()), content.substr(0, static_cast<size_t>(field->drawEnd)));
}

TEST_F(UIInputFieldTest, ASelectionOverThreeLinesDrawsThreeQuadsTheMiddleOneWhole)
{
    Ref<InputField> field = NewField(200.0f, 120.0f);
    field->set_LineMode(LineMode::MultiLineEnterBreaks);
    field->SetText(FieldText("aaaa\nbbbbbb\ncccc"));
    Focus(field);
    field->caretAnchor = 2;
    field->caretFocus = 14;
    field->RefreshLabelNow();
    RunRebuilds();
    ASSERT_NE(field->caretMesh.GetObject(), nullptr);
    Ref<Array<VeltoEngine::Vector3>> vertices = field->caretMesh->get_vertices();
    ASSERT_EQ(vertices->Count(), 12);
    Ref<VeltoEngine::TextGenerator> generator = field->get_TextGraphic()->get_MeshGenerator();
    Ref<VeltoEngine::TextGenerator::UICharInfoList> characters = generator->CharacterList();
    // The middle quad runs from the line's first character to the end of
    // its last one ("bbbbbb" is characters 5 to 10).
    const float left = (*characters)[5].cursorPos.x;
    const float right = (*characters)[10].cursorPos.x + (*characters)[10].charWidth;
    EXPECT_NEAR((*vertices)[4].x, left, 1e-3f);
    EXPECT_NEAR((*vertices)[5].x, right, 1e-3f);
    // The first starts at the anchor, the last ends before the focus.
    EXPECT_NEAR((*vertices)[0].x, (*characters)[2].cursorPos.x, 1e-3f);
    EXPECT_NEAR((*vertices)[9].x, (*characters)[13].cursorPos.x + (*characters)[13].charWidth, 1e-3f);
}

TEST_F(UIInputFieldTest, AnIdleFocusedFieldAllocatesNothingPerFrame)
{
    auto frames = []
    {
        const uint64_t before = AllocationCallsOnThisThread();
        for (int32_t i = 0; i < 100; ++i)
        {
            RunUIFrame();
            RunRebuilds();
        }
        return AllocationCallsOnThisThread() - before;
    };
    frames();
    const uint64_t worldAllocations = frames();
    Ref<InputField> field = NewField(2000.0f, 30.0f);
    field->set_CaretBlinkRate(0.0f);
    field->SetText(System::String::New(std::string(200, 'x').c_str()));
    Focus(field);
    field->caretAnchor = field->caretFocus = 100;
    field->RefreshLabelNow();
    for (int32_t i = 0; i < 3; ++i)
    {
        RunUIFrame();
        RunRebuilds();
    }
    const size_t scriptBytes = GC_get_total_bytes();
    EXPECT_EQ(frames(), worldAllocations);
    EXPECT_EQ(GC_get_total_bytes(), scriptBytes);
}

// ---- Pointer mapping, the drag outside, layout answers, former names ----

// The mapping is obsolete for scripts but still answers as it did.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST_F(UIInputFieldTest, AScreenPointMapsIntoTheTextByItsCanvas)
{
    Ref<InputField> field = NewField();
    Ref<VeltoEngine::Transform> label = field->get_TextGraphic()->get_transform();
    label->set_position(VeltoEngine::Vector3(100.0f, 50.0f, 0.0f));
    label->set_localScale(VeltoEngine::Vector3(2.0f, 2.0f, 1.0f));
    // An overlay canvas: through the graphic's own transform.
    VeltoEngine::Vector2 local = field->ScreenPointToTextLocal(VeltoEngine::Vector2{130.0f, 70.0f});
    EXPECT_FLOAT_EQ(local.x, 15.0f);
    EXPECT_FLOAT_EQ(local.y, 10.0f);

    // A world-space canvas without a camera: no place on the text.
    GameObject* cameraRoot = NewRectObject("world canvas", nullptr, 400.0f, 300.0f);
    auto* canvas = NewTestObject<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeWorld);
    cameraRoot->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    Ref<Text> cameraLabel = NewText(cameraRoot, NewDynamicFont(), 200.0f, 30.0f);
    field->set_enabled(false);
    field->set_TextGraphic(cameraLabel);
    local = field->ScreenPointToTextLocal(VeltoEngine::Vector2{130.0f, 70.0f});
    EXPECT_FLOAT_EQ(local.x, 0.0f);
    EXPECT_FLOAT_EQ(local.y, 0.0f);

    // With an orthographic camera 10 in front of the canvas's plane, looking
    // along +z: the camera's ray meets the graphic's plane straight ahead of
    // its origin, unless the plane is behind the camera or along the ray.
    GameObject* cameraObject = NewObject("canvas camera");
    auto* camera = NewTestObject<::Camera>();
    cameraObject->AddComponentInternal(camera);
    camera->SetOrthographic(true);
    Ref<VeltoEngine::Camera> scriptCamera = Ref<VeltoEngine::Camera>::FromObject(ScriptWrapperOf(camera));
    scriptCamera->get_transform()->set_position(VeltoEngine::Vector3(0.0f, 0.0f, -10.0f));
    canvas->SetCamera(camera);
    Ref<VeltoEngine::Transform> placed = cameraLabel->get_transform();
    placed->set_position(VeltoEngine::Vector3(1.0f, 2.0f, 0.0f));
    const VeltoEngine::Vector3 origin =
        scriptCamera->ScreenPointToRay(VeltoEngine::Vector3(130.0f, 70.0f, 0.0f)).GetOrigin();
    local = field->ScreenPointToTextLocal(VeltoEngine::Vector2{130.0f, 70.0f});
    EXPECT_NEAR(local.x, origin.x - 1.0f, 1e-4f);
    EXPECT_NEAR(local.y, origin.y - 2.0f, 1e-4f);
    placed->set_position(VeltoEngine::Vector3(1.0f, 2.0f, -20.0f));
    local = field->ScreenPointToTextLocal(VeltoEngine::Vector2{130.0f, 70.0f});
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);
    placed->set_position(VeltoEngine::Vector3(1.0f, 2.0f, 0.0f));
    placed->set_rotation(VeltoEngine::Quaternion::FromEulerDegrees(0.0f, 90.0f, 0.0f));
    local = field->ScreenPointToTextLocal(VeltoEngine::Vector2{130.0f, 70.0f});
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);

    // No canvas at all: the point itself.
    Ref<Text> loose = NewText(nullptr, NewDynamicFont(), 200.0f, 30.0f);
    field->set_TextGraphic(loose);
    local = field->ScreenPointToTextLocal(VeltoEngine::Vector2{130.0f, 70.0f});
    EXPECT_FLOAT_EQ(local.x, 130.0f);
    EXPECT_FLOAT_EQ(local.y, 70.0f);
}
#pragma GCC diagnostic pop

// While the pointer stays outside during a drag, each step of the drag's
// routine moves the caret one character (one line in a multi-line field)
// toward it, extending the selection; the routine ends with the drag.
TEST_F(UIInputFieldTest, ADragOutsideTheTextStepsTheCaretTowardThePointerUntilItEnds)
{
    using VeltoEngine::Vector2;
    struct Case
    {
        const char* what;
        bool multiline;
        Vector2 first, second; // outside on one side, then on the other
        int32_t start, afterFirst, afterSecond;
    };
    const Case cases[] = {
        {"single line", false, {-40.0f, 15.0f}, {1000.0f, 15.0f}, 3, 2, 3},
        // "abcd\nef\nghij": up from "i" ends after "ef", down goes on to "gh".
        {"multi-line", true, {20.0f, 1000.0f}, {20.0f, -1000.0f}, 10, 7, 10},
    };
    for (const Case& c : cases)
    {
        Ref<InputField> field = NewField(300.0f, c.multiline ? 120.0f : 30.0f);
        if (c.multiline)
            field->set_LineMode(LineMode::MultiLineEnterBreaks);
        field->SetText(FieldText(c.multiline ? "abcd\nef\nghij" : "abcdef"));
        Focus(field);
        RunRebuilds();
        Ref<VeltoEngine::UI::PointerEvent> pointer = New<VeltoEngine::UI::PointerEvent>(s_FieldSystem);
        pointer->position = Vector2{1.0f, 15.0f};
        field->OnDragStart(pointer);
        pointer->position = c.first;
        field->OnDrag(pointer);
        ASSERT_TRUE(field->dragOutside) << c.what;
        Ref<System::Collections::IEnumerator> routine = field->dragRoutine;
        ASSERT_NE(routine.GetObject(), nullptr) << c.what;

        field->caretAnchor = field->caretFocus = c.start;
        EXPECT_TRUE(routine->MoveNext()) << c.what;
        EXPECT_EQ(field->caretFocus, c.afterFirst) << c.what;
        EXPECT_EQ(field->caretAnchor, c.start) << c.what;
        EXPECT_TRUE(
            ambrel::IsInstanceOf(routine->get_Current().GetObject(), ambrel::ClassOf<VeltoEngine::RealtimeWait>()))
            << c.what;
        // Another drag outside keeps the one routine.
        pointer->position = c.second;
        field->caretFocus = c.afterFirst;
        field->OnDrag(pointer);
        EXPECT_EQ(field->dragRoutine.GetObject(), routine.GetObject()) << c.what;
        field->caretFocus = c.afterFirst;
        EXPECT_TRUE(routine->MoveNext()) << c.what;
        EXPECT_EQ(field->caretFocus, c.afterSecond) << c.what;

        field->OnDragEnd(pointer);
        EXPECT_FALSE(routine->MoveNext()) << c.what;
        EXPECT_EQ(field->dragRoutine.GetObject(), nullptr) << c.what;
        EXPECT_THROW(routine->Reset(), ambrel::ManagedExceptionThrow) << c.what;
    }
}

TEST_F(UIInputFieldTest, ItsPreferredSizeIsItsTextsAndNothingWithoutAGraphic)
{
    Ref<InputField> field = NewField(300.0f, 120.0f);
    field->set_LineMode(LineMode::MultiLineEnterBreaks);
    field->SetText(FieldText("abcdef"));
    RunRebuilds();
    // The label lays out at the same settings: one line of six monospace
    // glyphs, whatever the label itself shows.
    Ref<Text> label = field->get_TextGraphic();
    label->SetContent(FieldText("x"));
    const float oneLine = field->HeightPreferred();
    label->SetContent(FieldText("abcdef"));
    EXPECT_FLOAT_EQ(field->WidthPreferred(), label->WidthPreferred());
    EXPECT_FLOAT_EQ(oneLine, label->HeightPreferred());
    const float sixWide = field->WidthPreferred();
    EXPECT_GT(sixWide, 0.0f);
    // Three lines of two: three times as tall, a third as wide.
    field->SetText(FieldText("ab\ncd\nef"));
    EXPECT_GT(field->HeightPreferred(), 2.5f * oneLine);
    EXPECT_NEAR(field->WidthPreferred(), sixWide / 3.0f, 1.0f);

    field->set_enabled(false);
    field->set_TextGraphic(nullptr);
    EXPECT_EQ(field->WidthPreferred(), 0.0f);
    EXPECT_EQ(field->HeightPreferred(), 0.0f);
}

// A field as older scenes stored it: its graphic, content and events under
// their former names.
class UIOldFieldData : public System::Object
{
public:
    Ref<Text> text;
    Ref<System::String> mValue;
    Ref<InputField::EditEndedEvent> m_OnSubmit;
    Ref<InputField::TextChangedEvent> onValueChange;
};

namespace
{
const bool s_OldFieldDataAdded = AddUITestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<UIOldFieldData>("UITests", "UIOldFieldData",
                                  [](ambrel::ClassBuilder<UIOldFieldData>& c)
                                  {
                                      c.Flags(ambrel::kTypeAttrSerializable)
                                          .VELTO_FIELD(UIOldFieldData, text)
                                          .VELTO_FIELD(UIOldFieldData, mValue)
                                          .VELTO_FIELD(UIOldFieldData, m_OnSubmit)
                                          .VELTO_FIELD(UIOldFieldData, onValueChange);
                                  });
    });

Ref<VeltoEngine::Events::StoredListenerGroup> OneStoredListener(const char* method)
{
    Ref<VeltoEngine::Events::StoredListenerGroup> group = New<VeltoEngine::Events::StoredListenerGroup>();
    Ref<VeltoEngine::Events::StoredListener> listener = New<VeltoEngine::Events::StoredListener>();
    listener->m_Method = FieldText(method);
    group->m_Entries->Add(listener);
    return group;
}
} // namespace

// Data stored under the former names loads into the current fields; the
// other former names are known to the loader too.
TEST_F(UIInputFieldTest, AFieldStoredUnderItsFormerNamesLoads)
{
    ASSERT_TRUE(s_OldFieldDataAdded);
    Ref<UIOldFieldData> stored = New<UIOldFieldData>();
    stored->text = NewText(m_Canvas, NewDynamicFont());
    stored->mValue = FieldText("old text");
    stored->m_OnSubmit = New<InputField::EditEndedEvent>();
    stored->m_OnSubmit->m_StoredListeners = OneStoredListener("OnEnded");
    stored->onValueChange = New<InputField::TextChangedEvent>();
    stored->onValueChange->m_StoredListeners = OneStoredListener("OnChanged");
    Ref<InputField> field = Add<InputField>(*NewGraphicObject(m_Canvas, 200.0f, 30.0f, "old field"));
    ASSERT_TRUE(UIStoreAndRead(stored.GetObject(), field.GetObject(), "UIOldFieldData", "InputField"));
    EXPECT_EQ(field->textGraphic.Get(), stored->text.Get());
    EXPECT_EQ(U8(field->textValue), "old text");
    ASSERT_NE(field->onEditEnded.GetObject(), nullptr);
    ASSERT_EQ(field->onEditEnded->m_StoredListeners->m_Entries->Count(), 1);
    EXPECT_EQ(U8((*field->onEditEnded->m_StoredListeners->m_Entries)[0]->m_Method), "OnEnded");
    ASSERT_NE(field->onValueChanged.GetObject(), nullptr);
    ASSERT_EQ(field->onValueChanged->m_StoredListeners->m_Entries->Count(), 1);
    EXPECT_EQ(U8((*field->onValueChanged->m_StoredListeners->m_Entries)[0]->m_Method), "OnChanged");

    const std::pair<const char*, const char*> others[] = {
        {"m_OnEditEnded", "m_EndEdit"}, {"m_OnEditEnded", "onSubmit"}, {"m_OnValueChanged", "m_OnValueChange"}};
    for (const auto& [current, former] : others)
    {
        const FieldRenameSet* names = FindFieldRenames(GetFieldRenameTable(), "InputField", current);
        ASSERT_NE(names, nullptr) << current;
        EXPECT_EQ(names->count(former), 1u) << current << " " << former;
    }
}

// While the input method composes, the label shows the composition at the
// anchor (masked too in a masked field), the carets stay where they are and
// a key without a character only refreshes the label; editing turns the
// composition mode on and ending it turns it off.
TEST_F(UIInputFieldTest, ACompositionShowsAtTheAnchorAndHoldsTheCarets)
{
    ScopedInputManager input;
    Ref<InputField> field = NewField();
    field->SetText(FieldText("abcd"));
    Focus(field);
    EXPECT_EQ(input->m_IMECompositionMode, 1);
    field->caretAnchor = field->caretFocus = 2;
    input->m_CompositionString = "xy";
    field->RefreshLabelNow();
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()), "abxycd");
    field->set_CaretPosition(0);
    EXPECT_EQ(field->caretAnchor, 2);
    EXPECT_EQ(field->caretFocus, 2);
    EXPECT_EQ(field->ProcessKey(Key(0)), KeyOutcome::Continue);
    EXPECT_EQ(U8(field->GetText()), "abcd");
    field->set_EntryKind(InputField::EntryKind::Masked);
    field->RefreshLabelNow();
    EXPECT_EQ(U8(field->get_TextGraphic()->get_Content()), "******");

    input->m_CompositionString.clear();
    field->set_CaretPosition(0);
    EXPECT_EQ(field->caretFocus, 0);
    field->DeactivateField();
    EXPECT_EQ(input->m_IMECompositionMode, 0);
}
} // namespace UITests
