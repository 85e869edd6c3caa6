#include "Scripts/UI/Controls/InputField.h"

#include <algorithm>
#include <cmath>

#include "Platform/corlib/CharInfo.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/InputSource.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
namespace
{
bool FieldIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

std::u16string Units(System::String* text)
{
    return text != nullptr ? std::u16string(text->Chars(), static_cast<size_t>(text->Length())) : std::u16string();
}

Ref<System::String> MakeString(const std::u16string& units)
{
    return System::String::NewUtf16(units.data(), static_cast<int32_t>(units.size()));
}

int32_t LengthOf(System::String* text)
{
    return text != nullptr ? text->Length() : 0;
}

bool SameString(System::String* a, System::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->ContentEquals(b);
}

bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Case of the letters that have one in Basic Latin and Latin-1; every other
// letter counts as caseless.
bool IsLowerLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

bool IsUpperLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

char16_t ToUpperLetter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    return c;
}

char16_t ToLowerLetter(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c;
}

bool IsSeparator(char16_t c)
{
    return std::find(std::begin(InputField::kWordSeparators), std::end(InputField::kWordSeparators), c) !=
           std::end(InputField::kWordSeparators);
}

bool IsMailSpecial(char16_t c)
{
    for (const char16_t* p = InputField::kMailSpecials; *p != 0; ++p)
        if (*p == c)
            return true;
    return false;
}

template <typename T>
bool AssignIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool AssignColourIfChanged(Color& field, Color value)
{
    if (field.r == value.r && field.g == value.g && field.b == value.b && field.a == value.a)
        return false;
    field = value;
    return true;
}

template <typename T>
bool AssignRefIfChanged(Ref<T>& field, Ref<T> value)
{
    if (field.Get() == value.Get())
        return false;
    field = value;
    return true;
}
} // namespace

// The caret's blink: toggles the visible flag from the time since the last
// caret move, one check a frame, while the field is focused.
class CaretBlinkRoutine : public System::Object, public System::Collections::IEnumerator
{
public:
    void Ctor(Ref<InputField> owner) { field = owner; }
    bool MoveNext() override
    {
        if (state == 0)
        {
            field->caretVisible = true;
            state = 1;
            return true;
        }
        if (state != 1)
            return false;
        if (!field->isFocused || field->blinkRate <= 0.0f)
        {
            state = -1;
            if (field->blinkRoutine.GetObject() == static_cast<System::Object*>(this))
                field->blinkRoutine = nullptr;
            return false;
        }
        field->BlinkStep();
        return true;
    }
    Ref<System::Object> get_Current() override { return nullptr; }
    void Reset() override { Raise<System::NotSupportedException>("A caret blink cannot be reset."); }

    Ref<InputField> field;
    int32_t state = 0;

    static void DescribeClass(ambrel::ClassBuilder<CaretBlinkRoutine>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        c.Flags(ambrel::kTypeAttrSealed)
            .Implements<System::Collections::IEnumerator>()
            .Field("field", &CaretBlinkRoutine::field, ambrel::kFieldPrivate)
            .Field("state", &CaretBlinkRoutine::state, ambrel::kFieldPrivate)
            .Constructor<&CaretBlinkRoutine::Ctor>()
            .Method<&CaretBlinkRoutine::MoveNext>("MoveNext", kVirtual)
            .Method<&CaretBlinkRoutine::get_Current>("get_Current", kVirtual)
            .Method<&CaretBlinkRoutine::Reset>("Reset", kVirtual);
    }
};

// A drag that left the text's rectangle: moves the focus toward the pointer
// every short while until the drag ends or comes back.
class DragOutsideRoutine : public System::Object, public System::Collections::IEnumerator
{
public:
    void Ctor(Ref<InputField> owner, Ref<PointerEvent> pointer)
    {
        field = owner;
        record = pointer;
    }
    bool MoveNext() override
    {
        if (!field->DragStillOutside())
        {
            if (field->dragRoutine.GetObject() == static_cast<System::Object*>(this))
                field->dragRoutine = nullptr;
            current = nullptr;
            return false;
        }
        field->DragOutsideStep(record);
        current = New<RealtimeWait>(field->get_MultiLine() ? 0.1f : 0.05f);
        return true;
    }
    Ref<System::Object> get_Current() override { return current; }
    void Reset() override { Raise<System::NotSupportedException>("A caret drag cannot be reset."); }

    Ref<InputField> field;
    Ref<PointerEvent> record;
    Ref<System::Object> current;

    static void DescribeClass(ambrel::ClassBuilder<DragOutsideRoutine>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        c.Flags(ambrel::kTypeAttrSealed)
            .Implements<System::Collections::IEnumerator>()
            .Field("field", &DragOutsideRoutine::field, ambrel::kFieldPrivate)
            .Field("record", &DragOutsideRoutine::record, ambrel::kFieldPrivate)
            .Field("current", &DragOutsideRoutine::current, ambrel::kFieldPrivate)
            .Constructor<&DragOutsideRoutine::Ctor>()
            .Method<&DragOutsideRoutine::MoveNext>("MoveNext", kVirtual)
            .Method<&DragOutsideRoutine::get_Current>("get_Current", kVirtual)
            .Method<&DragOutsideRoutine::Reset>("Reset", kVirtual);
    }
};

void InputField::EditEndedEvent::DescribeClass(ambrel::ClassBuilder<EditEndedEvent>& c)
{
    c.Parent<Events::VeltoEvent<System::String>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&EditEndedEvent::Ctor>();
}

void InputField::TextChangedEvent::DescribeClass(ambrel::ClassBuilder<TextChangedEvent>& c)
{
    c.Parent<Events::VeltoEvent<System::String>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&TextChangedEvent::Ctor>();
}

// ---- Settings and the text model ----

void InputField::Ctor()
{
    textValue = System::String::New("");
    textBeforeEdit = System::String::New("");
    onEditEnded = New<EditEndedEvent>();
    onValueChanged = New<TextChangedEvent>();
    eventBuffer = New<Event>();
    Selectable::Ctor();
    ApplyOverflowRule();
}

bool InputField::get_MultiLine()
{
    return lineMode == static_cast<int32_t>(LineMode::MultiLineEnterSubmits) ||
           lineMode == static_cast<int32_t>(LineMode::MultiLineEnterBreaks);
}

void InputField::ApplyOverflowRule()
{
    if (FieldIsNull(textGraphic))
        return;
    textGraphic->set_HorizontalMode(get_MultiLine() ? 0 : 1);
}

void InputField::ApplyContentKind()
{
    struct Row
    {
        int32_t entry, keyboard, line, rule; // -1: unchanged
    };
    static constexpr Row kRows[10] = {
        {0, 0, -1, 0},    // Plain
        {1, 0, -1, 0},    // AutoCorrected
        {0, 4, 0, 1},     // WholeNumber
        {0, 2, 0, 2},     // DecimalFigure
        {0, 1, 0, 3},     // LettersAndDigits
        {0, 6, 0, 4},     // PersonName
        {0, 7, 0, 5},     // MailAddress
        {2, 0, 0, 0},     // Password
        {2, 4, 0, 1},     // PinCode
        {-1, -1, -1, -1}, // Custom
    };
    if (contentKind >= 0 && contentKind < 10)
    {
        const Row& row = kRows[contentKind];
        if (row.entry >= 0)
            inputType = row.entry;
        if (row.keyboard >= 0)
            keyboardType = row.keyboard;
        if (row.line >= 0)
            lineMode = row.line;
        if (row.rule >= 0)
            validation = row.rule;
    }
    ApplyOverflowRule();
}

void InputField::SwitchToCustomUnless(std::initializer_list<ContentKind> allowed)
{
    const ContentKind kind = get_ContentKind();
    if (kind == ContentKind::Custom)
        return;
    for (ContentKind each : allowed)
        if (each == kind)
            return;
    set_ContentKind(ContentKind::Custom);
}

void InputField::SetKindCustomIfNeeded()
{
    if (get_ContentKind() != ContentKind::Custom)
        set_ContentKind(ContentKind::Custom);
}

void InputField::set_TextGraphic(Ref<Text> value)
{
    if (AssignRefIfChanged(textGraphic, value))
        ApplyOverflowRule();
}

void InputField::set_PlaceholderGraphic(Ref<Graphic> value)
{
    AssignRefIfChanged(placeholderGraphic, value);
}

void InputField::set_CaretBlinkRate(float value)
{
    if (AssignIfChanged(blinkRate, value) && isFocused)
        StartBlinking();
}

void InputField::set_CaretWidth(int32_t value)
{
    if (AssignIfChanged(caretThickness, value))
        MarkCaretDirty();
}

Color InputField::get_CaretColor()
{
    if (useCaretTint || FieldIsNull(textGraphic))
        return useCaretTint ? caretTint : Color(1.0f, 1.0f, 1.0f, 1.0f);
    return textGraphic->get_Color();
}

void InputField::set_CaretColor(Color value)
{
    if (AssignColourIfChanged(caretTint, value))
        MarkCaretDirty();
}

void InputField::set_UseCaretTint(bool value)
{
    if (AssignIfChanged(useCaretTint, value))
        MarkCaretDirty();
}

void InputField::set_SelectionColor(Color value)
{
    if (AssignColourIfChanged(selectionColor, value))
        MarkCaretDirty();
}

void InputField::set_OnEditEnded(Ref<EditEndedEvent> value)
{
    AssignRefIfChanged(onEditEnded, value);
}

void InputField::set_OnValueChanged(Ref<TextChangedEvent> value)
{
    AssignRefIfChanged(onValueChanged, value);
}

void InputField::set_OnValidateInput(Ref<CharacterValidator> value)
{
    AssignRefIfChanged(onValidateInput, value);
}

void InputField::set_CharacterLimit(int32_t value)
{
    if (AssignIfChanged(characterLimit, std::max(0, value)))
        RefreshLabel();
}

void InputField::set_ContentKind(ContentKind value)
{
    if (AssignIfChanged(contentKind, static_cast<int32_t>(value)))
        ApplyContentKind();
}

void InputField::set_LineMode(LineMode value)
{
    if (!AssignIfChanged(lineMode, static_cast<int32_t>(value)))
        return;
    SwitchToCustomUnless({ContentKind::Plain, ContentKind::AutoCorrected});
    ApplyOverflowRule();
}

void InputField::set_EntryKind(EntryKind value)
{
    if (AssignIfChanged(inputType, static_cast<int32_t>(value)))
        SetKindCustomIfNeeded();
}

void InputField::set_KeyboardType(int32_t value)
{
    if (AssignIfChanged(keyboardType, value))
        SetKindCustomIfNeeded();
}

void InputField::set_CharacterRule(CharacterRule value)
{
    if (AssignIfChanged(validation, static_cast<int32_t>(value)))
        SetKindCustomIfNeeded();
}

void InputField::set_AsteriskChar(char16_t value)
{
    if (AssignIfChanged(asteriskChar, value))
        RefreshLabel();
}

Ref<InputSource> InputField::FieldInputSource()
{
    Ref<EventSystem> system = EventSystem::get_Current();
    if (FieldIsNull(system))
        return nullptr;
    Ref<InputModuleBase> module = system->get_ActiveModule();
    if (FieldIsNull(module))
        return nullptr;
    Ref<InputSource> source = module->get_Input();
    return FieldIsNull(source) ? Ref<InputSource>() : source;
}

int32_t InputField::CompositionLength()
{
    Ref<InputSource> source = FieldInputSource();
    Ref<System::String> composition =
        !FieldIsNull(source) ? source->get_CompositionString() : Input::get_compositionString();
    return LengthOf(composition.Get());
}

void InputField::set_CaretAnchorInternal(int32_t value)
{
    caretAnchor = std::clamp(value, 0, LengthOf(textValue.Get()));
}

void InputField::set_CaretFocusInternal(int32_t value)
{
    caretFocus = std::clamp(value, 0, LengthOf(textValue.Get()));
}

void InputField::set_SelectionAnchorPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    set_CaretAnchorInternal(value);
}

void InputField::set_SelectionFocusPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    set_CaretFocusInternal(value);
}

void InputField::set_CaretPosition(int32_t value)
{
    set_SelectionAnchorPosition(value);
    set_SelectionFocusPosition(value);
}

void InputField::SendValueChanged()
{
    if (onValueChanged.GetObject() != nullptr)
        onValueChanged->Raise(textValue);
}

void InputField::SendEditEnded()
{
    if (onEditEnded.GetObject() != nullptr)
        onEditEnded->Raise(textValue);
}

void InputField::StoreContent(const std::u16string& content)
{
    textValue = MakeString(content);
}

void InputField::SetText(Ref<System::String> value)
{
    if (SameString(value.Get(), textValue.Get()))
        return;
    std::u16string units = Units(value.Get());
    std::erase(units, kRemovedEverywhere);
    if (lineMode == static_cast<int32_t>(LineMode::SingleLine))
        for (char16_t removed : kRemovedSingleLine)
            std::erase(units, removed);
    const bool validator = onValidateInput.GetObject() != nullptr;
    const bool rule = validation != static_cast<int32_t>(CharacterRule::None);
    if (!validator && !rule)
    {
        if (characterLimit > 0 && static_cast<int32_t>(units.size()) > characterLimit)
            units.resize(static_cast<size_t>(characterLimit));
        StoreContent(units);
    }
    else
    {
        textValue = System::String::New("");
        caretAnchor = caretFocus = static_cast<int32_t>(units.size());
        const int32_t examined = characterLimit > 0 ? std::min(characterLimit, static_cast<int32_t>(units.size()))
                                                    : static_cast<int32_t>(units.size());
        std::u16string kept;
        for (int32_t i = 0; i < examined; ++i)
        {
            const char16_t c = units[static_cast<size_t>(i)];
            const char16_t result = FilterCharacter(textValue, static_cast<int32_t>(kept.size()), c);
            if (result != 0)
            {
                kept.push_back(result);
                StoreContent(kept);
            }
        }
    }
    if (screenKeyboard.GetObject() != nullptr)
        screenKeyboard->set_text(textValue);
    const int32_t length = LengthOf(textValue.Get());
    if (caretAnchor > length)
        caretAnchor = caretFocus = length;
    else if (caretFocus > length)
        caretFocus = length;
    SendValueChanged();
    RefreshLabel();
}

char16_t InputField::FilterCharacter(Ref<System::String> text, int32_t index, char16_t ch)
{
    if (onValidateInput.GetObject() != nullptr)
        return onValidateInput->Invoke(text, index, ch);
    if (validation != static_cast<int32_t>(CharacterRule::None))
        return ApplyCharacterRule(text, index, ch);
    return ch;
}

char16_t InputField::ApplyCharacterRule(Ref<System::String> text, int32_t index, char16_t ch)
{
    if (validation == static_cast<int32_t>(CharacterRule::None) || !get_enabled())
        return ch;
    if (validation < 1 || validation > 5)
        return 0;
    const std::u16string units = Units(text.Get());
    const int32_t length = static_cast<int32_t>(units.size());
    const auto at = [&](int32_t i) { return units[static_cast<size_t>(i)]; };
    const auto contains = [&](char16_t c) { return units.find(c) != std::u16string::npos; };
    const CharacterRule kind = static_cast<CharacterRule>(validation);
    if (kind == CharacterRule::WholeNumber || kind == CharacterRule::DecimalFigure)
    {
        const int32_t anchor = get_CaretAnchorInternal();
        const int32_t focus = get_CaretFocusInternal();
        const bool startsWithMinus = length > 0 && at(0) == u'-';
        const bool beforeLeadingMinus = index == 0 && startsWithMinus;
        const bool minusSelected = startsWithMinus && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
        const bool selectionAtStart = anchor == 0 || focus == 0;
        if (beforeLeadingMinus && !minusSelected)
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        if (ch == u'-' && (index == 0 || selectionAtStart))
            return ch;
        if (ch == u'.' && kind == CharacterRule::DecimalFigure && !contains(u'.'))
            return ch;
        return 0;
    }
    if (kind == CharacterRule::LettersAndDigits)
        return IsAsciiLetterOrDigit(ch) ? ch : 0;
    if (kind == CharacterRule::PersonName)
    {
        const bool hasPrevious = index > 0 && index - 1 < length;
        const char16_t previous = hasPrevious ? at(index - 1) : 0;
        const bool hasNext = index >= 0 && index < length;
        const char16_t next = hasNext ? at(index) : 0;
        if (corlib::IsLetter(ch))
        {
            if (IsLowerLetter(ch) && (index == 0 || previous == u' '))
                return ToUpperLetter(ch);
            if (index > 0 && IsUpperLetter(ch) && previous != u' ' && previous != u'\'')
                return ToLowerLetter(ch);
            return ch;
        }
        if (ch == u' ')
        {
            if (index > 0 && (previous == u' ' || previous == u'\''))
                return 0;
            if (index < length && (next == u' ' || next == u'\''))
                return 0;
            return ch;
        }
        if (ch == u'\'')
        {
            if (contains(u'\''))
                return 0;
            if (index > 0 && (previous == u' ' || previous == u'\''))
                return 0;
            if (index < length && (next == u' ' || next == u'\''))
                return 0;
            return ch;
        }
        return 0;
    }
    // MailAddress
    if (IsAsciiLetterOrDigit(ch))
        return ch;
    if (ch == u'@' && !contains(u'@'))
        return ch;
    if (IsMailSpecial(ch))
        return ch;
    if (ch == u'.')
    {
        if (length == 0)
            return ch;
        const char16_t here = at(std::clamp(index, 0, length - 1));
        const char16_t after = at(std::clamp(index + 1, 0, length - 1));
        return here != u'.' && after != u'.' ? ch : 0;
    }
    return 0;
}

// ---- Keys and edits ----

Ref<System::String> InputField::get_Clipboard()
{
    return GUIUtility::get_systemCopyBuffer();
}

void InputField::set_Clipboard(Ref<System::String> value)
{
    GUIUtility::set_systemCopyBuffer(value);
}

void InputField::CopySelection()
{
    // A masked field's content never leaves it.
    set_Clipboard(inputType == static_cast<int32_t>(EntryKind::Masked) ? System::String::New("") : SelectedText());
}

InputField::KeyOutcome InputField::ProcessKey(Ref<Event> record)
{
    const int32_t modifiers = record->get_modifiers();
    const int32_t shortcutFlag = SystemInfo::get_operatingSystemFamily() == 1 ? 8 : 2;
    const bool shortcut = (modifiers & shortcutFlag) != 0 && (modifiers & 1) == 0 && (modifiers & 4) == 0;
    const bool extend = (modifiers & 1) != 0;
    const bool byWord = (modifiers & shortcutFlag) != 0;
    switch (record->get_keyCode())
    {
    case 8:
        EraseBackward();
        return KeyOutcome::Continue;
    case 127:
        EraseForward();
        return KeyOutcome::Continue;
    case 273:
        CaretUp(extend, true);
        return KeyOutcome::Continue;
    case 274:
        CaretDown(extend, true);
        return KeyOutcome::Continue;
    case 275:
        CaretRight(extend, byWord);
        return KeyOutcome::Continue;
    case 276:
        CaretLeft(extend, byWord);
        return KeyOutcome::Continue;
    case 278:
        CaretToStart(extend);
        return KeyOutcome::Continue;
    case 279:
        CaretToEnd(extend);
        return KeyOutcome::Continue;
    case 97:
        if (shortcut)
        {
            SelectAllText();
            return KeyOutcome::Continue;
        }
        break;
    case 99:
        if (shortcut)
        {
            CopySelection();
            return KeyOutcome::Continue;
        }
        break;
    case 118:
        if (shortcut)
        {
            AppendText(get_Clipboard());
            return KeyOutcome::Continue;
        }
        break;
    case 120:
        if (shortcut)
        {
            CopySelection();
            EraseSelection();
            SendValueChanged();
            RefreshLabel();
            return KeyOutcome::Continue;
        }
        break;
    case 13:
    case 271:
        if (lineMode != static_cast<int32_t>(LineMode::MultiLineEnterBreaks))
            return KeyOutcome::Finish;
        break;
    case 27:
        editCanceled = true;
        return KeyOutcome::Finish;
    default:
        break;
    }
    char16_t c = record->get_character();
    if (get_MultiLine())
    {
        if (c == 13 || c == 3)
            c = 10;
    }
    else
    {
        if (c == 9 || c == 10 || c == 13)
            return KeyOutcome::Continue;
        if (c == 3)
            c = 10;
    }
    bool accepted = false;
    if (c == 127)
        accepted = false;
    else if (c == 9 || c == 10)
        accepted = true;
    else if (!FieldIsNull(textGraphic) && !FieldIsNull(textGraphic->get_Font()))
        accepted = textGraphic->get_Font()->HasCharacter(c);
    if (accepted)
        AppendCharacter(c);
    if (c == 0 && CompositionLength() > 0)
        RefreshLabel();
    return KeyOutcome::Continue;
}

void InputField::PumpEvents(Ref<UIEventData> record)
{
    if (!isFocused)
        return;
    bool consumed = false;
    while (Event::PopEvent(eventBuffer))
    {
        if (eventBuffer->get_rawType() == 4)
        {
            consumed = true;
            if (ProcessKey(eventBuffer) == KeyOutcome::Finish)
            {
                DeactivateField();
                break;
            }
        }
        const int32_t type = eventBuffer->get_type();
        if (type == 13 || type == 14)
        {
            Ref<System::String> command = eventBuffer->get_commandName();
            if (command.Get() != nullptr && command->ToUtf8() == kSelectAllCommand)
            {
                SelectAllText();
                consumed = true;
            }
        }
    }
    if (consumed)
        RefreshLabel();
    if (record.GetObject() != nullptr)
        record->Use();
}

void InputField::CaretLeft(bool extend, bool byWord)
{
    if (HasSelection() && !extend)
    {
        const int32_t p = std::min(get_CaretAnchorInternal(), get_CaretFocusInternal());
        set_CaretAnchorInternal(p);
        set_CaretFocusInternal(p);
        return;
    }
    const int32_t p = byWord ? PreviousWordStart() : get_CaretFocusInternal() - 1;
    if (!extend)
        set_CaretAnchorInternal(p);
    set_CaretFocusInternal(p);
}

void InputField::CaretRight(bool extend, bool byWord)
{
    if (HasSelection() && !extend)
    {
        const int32_t p = std::max(get_CaretAnchorInternal(), get_CaretFocusInternal());
        set_CaretAnchorInternal(p);
        set_CaretFocusInternal(p);
        return;
    }
    const int32_t p = byWord ? NextWordStart() : get_CaretFocusInternal() + 1;
    if (!extend)
        set_CaretAnchorInternal(p);
    set_CaretFocusInternal(p);
}

void InputField::CaretUp(bool extend, bool toFirst)
{
    if (HasSelection() && !extend)
    {
        const int32_t p = std::min(get_CaretAnchorInternal(), get_CaretFocusInternal());
        set_CaretAnchorInternal(p);
        set_CaretFocusInternal(p);
    }
    const int32_t p = get_MultiLine() ? CharacterAbove(get_CaretFocusInternal(), toFirst) : 0;
    if (!extend)
        set_CaretAnchorInternal(p);
    set_CaretFocusInternal(p);
}

void InputField::CaretDown(bool extend, bool toLast)
{
    if (HasSelection() && !extend)
    {
        const int32_t p = std::max(get_CaretAnchorInternal(), get_CaretFocusInternal());
        set_CaretAnchorInternal(p);
        set_CaretFocusInternal(p);
    }
    const int32_t p = get_MultiLine() ? CharacterBelow(get_CaretFocusInternal(), toLast) : LengthOf(textValue.Get());
    if (!extend)
        set_CaretAnchorInternal(p);
    set_CaretFocusInternal(p);
}

void InputField::CaretToStart(bool extend)
{
    if (extend)
        set_CaretFocusInternal(0);
    else
    {
        set_CaretAnchorInternal(0);
        set_CaretFocusInternal(get_CaretAnchorInternal());
    }
    RefreshLabel();
}

void InputField::CaretToEnd(bool extend)
{
    const int32_t p = LengthOf(textValue.Get());
    if (extend)
        set_CaretFocusInternal(p);
    else
    {
        set_CaretAnchorInternal(p);
        set_CaretFocusInternal(get_CaretAnchorInternal());
    }
    RefreshLabel();
}

void InputField::SelectAllText()
{
    set_CaretAnchorInternal(LengthOf(textValue.Get()));
    set_CaretFocusInternal(0);
}

int32_t InputField::NextWordStart()
{
    const std::u16string units = Units(textValue.Get());
    const int32_t length = static_cast<int32_t>(units.size());
    const int32_t focus = get_CaretFocusInternal();
    if (focus + 1 >= length)
        return length;
    for (int32_t i = focus + 1; i < length; ++i)
        if (IsSeparator(units[static_cast<size_t>(i)]))
            return i + 1;
    return length;
}

int32_t InputField::PreviousWordStart()
{
    const std::u16string units = Units(textValue.Get());
    const int32_t focus = get_CaretFocusInternal();
    if (focus - 2 < 0)
        return 0;
    for (int32_t i = std::min(focus - 2, static_cast<int32_t>(units.size()) - 1); i >= 0; --i)
        if (IsSeparator(units[static_cast<size_t>(i)]))
            return i + 1;
    return 0;
}

void InputField::EraseSelection()
{
    if (refuseEdits || !HasSelection())
        return;
    std::u16string units = Units(textValue.Get());
    const int32_t anchor = get_CaretAnchorInternal();
    const int32_t focus = get_CaretFocusInternal();
    const int32_t length = static_cast<int32_t>(units.size());
    const int32_t from = std::clamp(std::min(anchor, focus), 0, length);
    const int32_t to = std::clamp(std::max(anchor, focus), 0, length);
    units.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    StoreContent(units);
    if (anchor < focus)
        set_CaretFocusInternal(anchor);
    else
        set_CaretAnchorInternal(focus);
}

void InputField::EraseBackward()
{
    if (refuseEdits)
        return;
    if (HasSelection())
        EraseSelection();
    else
    {
        const int32_t anchor = get_CaretAnchorInternal();
        if (anchor <= 0)
            return;
        std::u16string units = Units(textValue.Get());
        if (anchor - 1 < static_cast<int32_t>(units.size()))
            units.erase(static_cast<size_t>(anchor - 1), 1);
        StoreContent(units);
        set_CaretAnchorInternal(anchor - 1);
        set_CaretFocusInternal(anchor - 1);
    }
    SendValueChanged();
    RefreshLabel();
}

void InputField::EraseForward()
{
    if (refuseEdits)
        return;
    if (HasSelection())
        EraseSelection();
    else
    {
        const int32_t anchor = get_CaretAnchorInternal();
        std::u16string units = Units(textValue.Get());
        if (anchor >= static_cast<int32_t>(units.size()))
            return;
        units.erase(static_cast<size_t>(anchor), 1);
        StoreContent(units);
    }
    SendValueChanged();
    RefreshLabel();
}

void InputField::InsertCharacter(char16_t c)
{
    if (refuseEdits)
        return;
    EraseSelection();
    if (characterLimit > 0 && LengthOf(textValue.Get()) >= characterLimit)
        return;
    std::u16string units = Units(textValue.Get());
    const size_t at = static_cast<size_t>(std::clamp(caretAnchor, 0, static_cast<int32_t>(units.size())));
    units.insert(at, 1, c);
    StoreContent(units);
    const int32_t next = get_CaretAnchorInternal() + 1;
    set_CaretAnchorInternal(next);
    set_CaretFocusInternal(next);
    SendValueChanged();
}

void InputField::AppendCharacter(char16_t c)
{
    if (refuseEdits || !InPlaceEditing())
        return;
    const int32_t index = std::min(get_CaretFocusInternal(), get_CaretAnchorInternal());
    const char16_t result = FilterCharacter(textValue, index, c);
    if (result == 0)
        return;
    InsertCharacter(result);
}

void InputField::AppendText(Ref<System::String> text)
{
    if (refuseEdits || !InPlaceEditing())
        return;
    const std::u16string units = Units(text.Get());
    for (char16_t c : units)
        if (c >= 32 || c == 9 || c == 10 || c == 13)
            AppendCharacter(c);
}

Ref<System::String> InputField::SelectedText()
{
    if (!HasSelection())
        return System::String::New("");
    const std::u16string units = Units(textValue.Get());
    const int32_t length = static_cast<int32_t>(units.size());
    const int32_t from = std::clamp(std::min(get_CaretAnchorInternal(), get_CaretFocusInternal()), 0, length);
    const int32_t to = std::clamp(std::max(get_CaretAnchorInternal(), get_CaretFocusInternal()), 0, length);
    return MakeString(units.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
}

int32_t InputField::LineOfCharacter(Ref<TextGenerator> generator, int32_t index)
{
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    const int32_t count = lines->Count();
    for (int32_t i = 0; i < count - 1; ++i)
        if ((*lines)[i + 1].startCharIdx > index)
            return i;
    return std::max(0, count - 1);
}

int32_t InputField::LineStartIndex(Ref<TextGenerator> generator, int32_t line)
{
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    if (lines->Count() == 0)
        return 0;
    return (*lines)[std::clamp(line, 0, lines->Count() - 1)].startCharIdx;
}

int32_t InputField::LineEndIndex(Ref<TextGenerator> generator, int32_t line)
{
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    line = std::max(line, 0);
    if (line + 1 < lines->Count())
        return (*lines)[line + 1].startCharIdx - 1;
    return generator->VisibleCharacterCount();
}

int32_t InputField::CharacterAbove(int32_t index, bool toFirst)
{
    Ref<TextGenerator> generator = get_InputGenerator();
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    if (index >= characters->Count())
        return 0;
    const int32_t line = LineOfCharacter(generator, index);
    if (line <= 0)
        return toFirst ? 0 : index;
    const int32_t lineStart = LineStartIndex(generator, line);
    const float x = (*characters)[index].cursorPos.x;
    for (int32_t i = LineStartIndex(generator, line - 1); i < lineStart - 1; ++i)
        if ((*characters)[i].cursorPos.x >= x)
            return i;
    return lineStart - 1;
}

int32_t InputField::CharacterBelow(int32_t index, bool toLast)
{
    Ref<TextGenerator> generator = get_InputGenerator();
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    const int32_t length = LengthOf(textValue.Get());
    if (index >= generator->VisibleCharacterCount())
        return length;
    const int32_t line = LineOfCharacter(generator, index);
    if (line + 1 >= generator->LineList()->Count())
        return toLast ? length : index;
    const int32_t lineEnd = LineEndIndex(generator, line + 1);
    const float x = (*characters)[index].cursorPos.x;
    for (int32_t i = LineStartIndex(generator, line + 1); i < lineEnd && i < characters->Count(); ++i)
        if ((*characters)[i].cursorPos.x >= x)
            return i;
    return lineEnd;
}

// ---- Focus, the on-screen keyboard and the pointer ----

bool InputField::HideMobileInputRule(int32_t platform, bool hideSetting)
{
    for (int32_t honoured : kHideInputPlatforms)
        if (platform == honoured)
            return hideSetting;
    return true;
}

bool InputField::InPlaceEditing()
{
    return !TouchScreenKeyboard::IsSupportedOnPlatform();
}

void InputField::ActivateField()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(textGraphic->get_Font()) || !IsActiveAndEnabled() ||
        !get_interactable())
        return;
    if (isFocused && screenKeyboard.GetObject() != nullptr && !screenKeyboard->get_active())
    {
        screenKeyboard->set_active(true);
        screenKeyboard->set_text(textValue);
    }
    activateNextUpdate = true;
}

void InputField::ActivateNow()
{
    Ref<EventSystem> system = EventSystem::get_Current();
    if (FieldIsNull(system))
        return;
    if (system->get_SelectedObject().Get() != get_gameObject().Get())
        system->SetSelected(get_gameObject(), system->cachedBaseEvent);
    if (TouchScreenKeyboard::IsSupportedOnPlatform())
    {
        Ref<InputSource> source = FieldInputSource();
        if (!FieldIsNull(source) && source->get_TouchSupported())
            TouchScreenKeyboard::set_hideInput(HideMobileInputRule(Application::get_platform(), hideMobileInput));
        const bool masked = inputType == static_cast<int32_t>(EntryKind::Masked);
        screenKeyboard =
            masked ? TouchScreenKeyboard::ShowKeyboard(textValue, keyboardType, false, get_MultiLine(), true)
                   : TouchScreenKeyboard::ShowKeyboard(textValue, keyboardType,
                                                       inputType == static_cast<int32_t>(EntryKind::AutoCorrect),
                                                       get_MultiLine());
        CaretToEnd(false);
    }
    else
    {
        Ref<InputSource> source = FieldInputSource();
        if (!FieldIsNull(source))
            source->set_ImeCompositionMode(1);
        else
            Input::set_imeCompositionMode(1);
        SelectAllText();
    }
    isFocused = true;
    textBeforeEdit = textValue;
    editCanceled = false;
    ShowCaret();
    RefreshLabel();
}

void InputField::DeactivateField()
{
    if (!isFocused)
        return;
    focusTransitionDone = false;
    isFocused = false;
    if (!FieldIsNull(placeholderGraphic))
        placeholderGraphic->set_enabled(LengthOf(textValue.Get()) == 0);
    if (!FieldIsNull(textGraphic) && get_interactable())
    {
        if (editCanceled)
            SetText(textBeforeEdit);
        if (screenKeyboard.GetObject() != nullptr)
        {
            screenKeyboard->set_active(false);
            screenKeyboard = nullptr;
        }
        caretAnchor = caretFocus = 0;
        SendEditEnded();
        Ref<InputSource> source = FieldInputSource();
        if (!FieldIsNull(source))
            source->set_ImeCompositionMode(0);
        else
            Input::set_imeCompositionMode(0);
    }
    MarkCaretDirty();
}

void InputField::TakeCaretFromKeyboard()
{
    const IntSpan selection = TouchScreenKeyboard::get_selectionRange();
    bool changed = false;
    if (caretAnchor != selection.m_Start)
    {
        set_CaretAnchorInternal(selection.m_Start);
        changed = true;
    }
    if (caretFocus != selection.m_Start + selection.m_Length)
    {
        set_CaretFocusInternal(selection.m_Start + selection.m_Length);
        changed = true;
    }
    if (changed)
    {
        blinkStart = Time::get_unscaledTime();
        RefreshLabel();
    }
}

void InputField::MirrorKeyboard()
{
    Ref<System::String> typed = screenKeyboard->get_text();
    if (SameString(typed.Get(), textValue.Get()))
    {
        if (TouchScreenKeyboard::get_canGetSelection())
            TakeCaretFromKeyboard();
        return;
    }
    if (refuseEdits)
    {
        screenKeyboard->set_text(textValue);
        return;
    }
    textValue = System::String::New("");
    std::u16string kept;
    for (char16_t c : Units(typed.Get()))
    {
        if (c == 13 || c == 3)
            c = 10;
        const char16_t result = FilterCharacter(textValue, static_cast<int32_t>(kept.size()), c);
        if (lineMode == static_cast<int32_t>(LineMode::MultiLineEnterSubmits) && result == 10)
        {
            screenKeyboard->set_text(textValue);
            OnDeselect(nullptr);
            return;
        }
        if (result != 0)
        {
            kept.push_back(result);
            StoreContent(kept);
        }
    }
    if (characterLimit > 0 && static_cast<int32_t>(kept.size()) > characterLimit)
    {
        kept.resize(static_cast<size_t>(characterLimit));
        StoreContent(kept);
    }
    if (TouchScreenKeyboard::get_canGetSelection())
        TakeCaretFromKeyboard();
    else
        caretAnchor = caretFocus = LengthOf(textValue.Get());
    if (!SameString(textValue.Get(), typed.Get()))
        screenKeyboard->set_text(textValue);
    SendValueChanged();
    RefreshLabel();
}

void InputField::LateUpdate()
{
    if (activateNextUpdate)
    {
        activateNextUpdate = false;
        if (!isFocused)
        {
            ActivateNow();
            return;
        }
    }
    if (InPlaceEditing() || !isFocused)
        return;
    AlignCaretTransform();
    if (screenKeyboard.GetObject() == nullptr)
    {
        OnDeselect(nullptr);
        return;
    }
    if (screenKeyboard->get_done())
    {
        if (!refuseEdits)
            SetText(screenKeyboard->get_text());
        if (screenKeyboard.GetObject() != nullptr && screenKeyboard->get_wasCanceled())
            editCanceled = true;
        OnDeselect(nullptr);
        return;
    }
    MirrorKeyboard();
    // The mirror may have ended the edit (a submitting line break).
    if (screenKeyboard.GetObject() != nullptr && screenKeyboard->get_done())
    {
        if (screenKeyboard->get_wasCanceled())
            editCanceled = true;
        OnDeselect(nullptr);
    }
}

void InputField::OnSelect(Ref<UIEventData> record)
{
    Selectable::OnSelect(record);
    if (Application::get_platform() != kNoActivateOnSelectPlatform)
        ActivateField();
}

void InputField::OnDeselect(Ref<UIEventData> record)
{
    DeactivateField();
    Selectable::OnDeselect(record);
}

void InputField::OnPointerClick(Ref<PointerEvent> record)
{
    if (record->button == PointerButton::Left)
        ActivateField();
}

void InputField::OnSubmit(Ref<UIEventData>)
{
    if (IsActiveAndEnabled() && get_interactable() && !isFocused)
        activateNextUpdate = true;
}

void InputField::ApplyStateVisuals(InteractionState state, bool instant)
{
    if (focusTransitionDone)
        state = InteractionState::Highlighted;
    else if (state == InteractionState::Pressed)
        focusTransitionDone = true;
    Selectable::ApplyStateVisuals(state, instant);
}

bool InputField::MayDrag(Ref<PointerEvent> record)
{
    return IsActiveAndEnabled() && get_interactable() && record->button == PointerButton::Left &&
           !FieldIsNull(textGraphic) && screenKeyboard.GetObject() == nullptr;
}

bool InputField::MapToText(Ref<PointerEvent> record, Vector2& local)
{
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(textGraphic->get_RectTransform(), record->position,
                                                                    record->PressCamera(), local);
}

Vector2 InputField::ScreenPointToTextLocal(Vector2 screenPoint)
{
    if (FieldIsNull(textGraphic))
        ambrel::RaiseNullReference();
    Ref<Canvas> canvas = textGraphic->get_Canvas();
    if (FieldIsNull(canvas))
        return screenPoint;
    Ref<Transform> transform = textGraphic->get_transform();
    if (canvas->get_renderMode() == 0)
    {
        const Vector3 local = transform->InverseTransformPoint(Vector3(screenPoint.x, screenPoint.y, 0.0f));
        return Vector2{local.x, local.y};
    }
    Ref<Camera> camera = canvas->get_worldCamera();
    if (FieldIsNull(camera))
        return Vector2{0.0f, 0.0f};
    const Ray ray = camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
    const Vector3 normal = transform->get_rotation() * Vector3(0.0f, 0.0f, 1.0f);
    const float along = Vector3::DotProduct(ray.GetDirection(), normal);
    // A ray along the plane, or one that meets it only behind the camera,
    // points at no place on the text.
    if (std::fabs(along) < 1e-6f)
        return Vector2{0.0f, 0.0f};
    const float distance = Vector3::DotProduct(transform->get_position() - ray.GetOrigin(), normal) / along;
    if (!(distance >= 0.0f))
        return Vector2{0.0f, 0.0f};
    const Vector3 local = transform->InverseTransformPoint(ray.PointAt(distance));
    return Vector2{local.x, local.y};
}

void InputField::OnDragStart(Ref<PointerEvent> record)
{
    if (MayDrag(record))
        dragActive = true;
}

void InputField::OnDragEnd(Ref<PointerEvent> record)
{
    if (MayDrag(record))
        dragActive = false;
}

void InputField::OnDrag(Ref<PointerEvent> record)
{
    if (!MayDrag(record))
        return;
    Vector2 local{};
    MapToText(record, local);
    set_CaretFocusInternal(CharacterIndexAt(local) + drawStart);
    MarkCaretDirty();
    dragOutside = !RectTransformUtility::RectangleContainsScreenPoint(textGraphic->get_RectTransform(),
                                                                      record->position, record->PressCamera());
    if (dragOutside && dragRoutine.GetObject() == nullptr)
    {
        Ref<DragOutsideRoutine> routine = New<DragOutsideRoutine>(Ref<InputField>(this), record);
        dragRoutine = routine;
        StartCoroutineFromEnumerator(routine);
    }
    record->Use();
}

void InputField::DragOutsideStep(Ref<PointerEvent> record)
{
    Vector2 local{};
    MapToText(record, local);
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    if (get_MultiLine())
    {
        if (local.y > rect.m_YMin + rect.m_Height)
            CaretUp(true, true);
        else if (local.y < rect.m_YMin)
            CaretDown(true, true);
    }
    else
    {
        if (local.x < rect.m_XMin)
            CaretLeft(true, false);
        else if (local.x > rect.m_XMin + rect.m_Width)
            CaretRight(true, false);
    }
    RefreshLabel();
}

void InputField::OnPointerDown(Ref<PointerEvent> record)
{
    if (!MayDrag(record))
        return;
    Ref<EventSystem> system = EventSystem::get_Current();
    if (!FieldIsNull(system))
        system->SetSelected(get_gameObject(), record);
    const bool wasFocused = isFocused;
    Selectable::OnPointerDown(record);
    if (!InPlaceEditing() && (screenKeyboard.GetObject() == nullptr || !screenKeyboard->get_active()))
    {
        OnSelect(record);
        return;
    }
    if (wasFocused)
    {
        Vector2 local{};
        MapToText(record, local);
        const int32_t index = CharacterIndexAt(local) + drawStart;
        set_CaretAnchorInternal(index);
        set_CaretFocusInternal(index);
    }
    RefreshLabel();
    record->Use();
}

void InputField::OnEnable()
{
    Selectable::OnEnable();
    if (textValue.GetObject() == nullptr)
        textValue = System::String::New("");
    drawStart = 0;
    drawEnd = LengthOf(textValue.Get());
    if (!FieldIsNull(caretRenderer))
        RefreshCaretMaterial();
    if (!FieldIsNull(textGraphic))
    {
        if (caretDirtyCallback.GetObject() == nullptr)
        {
            Ref<InputField> self(this);
            caretDirtyCallback = Graphic::DirtyCallback::FromLambda([self] { self->MarkCaretDirty(); });
            labelCallback = Graphic::DirtyCallback::FromLambda([self] { self->RefreshLabel(); });
            caretMaterialCallback = Graphic::DirtyCallback::FromLambda([self] { self->RefreshCaretMaterial(); });
        }
        textGraphic->AddVerticesDirtyCallback(caretDirtyCallback);
        textGraphic->AddVerticesDirtyCallback(labelCallback);
        textGraphic->AddMaterialDirtyCallback(caretMaterialCallback);
        RefreshLabel();
    }
}

void InputField::OnDisable()
{
    blinkRoutine = nullptr;
    DeactivateField();
    if (!FieldIsNull(textGraphic) && caretDirtyCallback.GetObject() != nullptr)
    {
        textGraphic->RemoveVerticesDirtyCallback(caretDirtyCallback);
        textGraphic->RemoveVerticesDirtyCallback(labelCallback);
        textGraphic->RemoveMaterialDirtyCallback(caretMaterialCallback);
    }
    CanvasRebuildQueue::Unregister(Ref<ICanvasRebuildable>(this));
    if (!FieldIsNull(caretRenderer))
        caretRenderer->Clear();
    if (!FieldIsNull(caretMesh))
        VeltoEngine::Object::DestroyImmediate(caretMesh, false);
    caretMesh = nullptr;
    Selectable::OnDisable();
}

void InputField::Rebuild(RebuildPhase phase)
{
    if (phase == RebuildPhase::LateBeforeRender)
        BuildCaretMesh();
}

float InputField::WidthPreferred()
{
    if (FieldIsNull(textGraphic))
        return 0.0f;
    const TextGenerationSettings settings = textGraphic->BuildLayoutSettings(Vector2{0.0f, 0.0f});
    return textGraphic->get_LayoutGenerator()->GetPreferredWidth(textValue, settings) /
           textGraphic->get_PixelsPerUnit();
}

float InputField::HeightPreferred()
{
    if (FieldIsNull(textGraphic))
        return 0.0f;
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    const TextGenerationSettings settings = textGraphic->BuildLayoutSettings(Vector2{rect.m_Width, 0.0f});
    return textGraphic->get_LayoutGenerator()->GetPreferredHeight(textValue, settings) /
           textGraphic->get_PixelsPerUnit();
}

// ---- Caret, selection and the shown slice ----

Ref<TextGenerator> InputField::get_InputGenerator()
{
    if (inputGenerator.GetObject() == nullptr)
        inputGenerator = New<TextGenerator>();
    return inputGenerator;
}

void InputField::MarkCaretDirty()
{
    CanvasRebuildQueue::RegisterForGraphicRebuild(Ref<ICanvasRebuildable>(this));
}

void InputField::RefreshLabel()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(textGraphic->get_Font()) || labelUpdateGuard)
        return;
    labelUpdateGuard = true;
    struct Release
    {
        InputField* field;
        ~Release() { field->labelUpdateGuard = false; }
    } release{this};

    const std::u16string content = Units(textValue.Get());
    std::u16string full = content;
    Ref<InputSource> source = FieldInputSource();
    Ref<System::String> composition =
        !FieldIsNull(source) ? source->get_CompositionString() : Input::get_compositionString();
    if (LengthOf(composition.Get()) > 0)
    {
        const size_t at = static_cast<size_t>(std::clamp(caretAnchor, 0, static_cast<int32_t>(content.size())));
        full = content.substr(0, at) + Units(composition.Get()) + content.substr(at);
    }
    std::u16string shown =
        inputType == static_cast<int32_t>(EntryKind::Masked) ? std::u16string(full.size(), asteriskChar) : full;
    const bool empty = full.empty();
    if (!FieldIsNull(placeholderGraphic))
        placeholderGraphic->set_enabled(empty);
    if (!isFocused)
    {
        drawStart = 0;
        drawEnd = static_cast<int32_t>(content.size());
    }
    if (!empty)
    {
        const Rect rect = textGraphic->get_RectTransform()->get_rect();
        TextGenerationSettings settings = textGraphic->BuildLayoutSettings(Vector2{rect.m_Width, rect.m_Height});
        settings.includeOutOfBounds = true;
        Ref<System::String> shownText = MakeString(shown);
        get_InputGenerator()->PopulateWithError(shownText, settings, Ref<VeltoEngine::Object>(get_gameObject().Get()));
        FitDrawRange(get_CaretFocusInternal());
        const int32_t end = std::min(drawEnd, static_cast<int32_t>(shown.size()));
        const int32_t start = std::clamp(drawStart, 0, end);
        shown = shown.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        ShowCaret();
    }
    textGraphic->SetContent(MakeString(shown));
    MarkCaretDirty();
}

void InputField::FitDrawRange(int32_t caret)
{
    Ref<TextGenerator> generator = get_InputGenerator();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    const int32_t lineCount = lines->Count();
    if (lineCount == 0)
        return;
    const Rect extents = generator->get_rectExtents();
    const float width = extents.m_Width;
    const float height = extents.m_Height;
    if (get_MultiLine())
    {
        const auto bottomOf = [&](int32_t i)
        {
            const UILineInfo& line = (*lines)[i];
            float bottom = line.topY - static_cast<float>(line.height);
            if (i == lineCount - 1)
                bottom += line.leading;
            return bottom;
        };
        const auto topOf = [&](int32_t i) { return (*lines)[i].topY; };
        if (caret > drawEnd)
        {
            const int32_t caretLine = LineOfCharacter(generator, caret);
            drawEnd = LineEndIndex(generator, caretLine);
            const float bottom = bottomOf(caretLine);
            int32_t s = caretLine;
            while (s > 0 && topOf(s - 1) - bottom <= height)
                --s;
            drawStart = LineStartIndex(generator, s);
            return;
        }
        if (caret < drawStart)
            drawStart = LineStartIndex(generator, LineOfCharacter(generator, caret));
        int32_t s = LineOfCharacter(generator, drawStart);
        int32_t e = s;
        float bottom = bottomOf(s);
        while (e < lineCount - 1)
        {
            bottom = bottomOf(e + 1);
            if (topOf(s) - bottom > height)
                break;
            ++e;
        }
        drawEnd = LineEndIndex(generator, e);
        while (s > 0 && topOf(s - 1) - bottom <= height)
            --s;
        drawStart = LineStartIndex(generator, s);
        return;
    }
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    const int32_t visible = std::min(generator->VisibleCharacterCount(), characters->Count());
    if (drawEnd > visible)
        drawEnd = visible;
    float sum = 0.0f;
    if (caret > drawEnd || (caret == drawEnd && drawStart > 0))
    {
        drawEnd = caret;
        int32_t first = caret;
        for (int32_t i = caret - 1; i >= 0 && i < characters->Count(); --i)
        {
            const float w = (*characters)[i].charWidth;
            if (sum + w > width)
                break;
            sum += w;
            first = i;
        }
        drawStart = first;
    }
    else
    {
        if (caret < drawStart)
            drawStart = caret;
        drawEnd = drawStart;
    }
    while (drawEnd < visible)
    {
        sum += (*characters)[drawEnd].charWidth;
        if (sum > width)
            break;
        ++drawEnd;
    }
}

int32_t InputField::LineAtPoint(Vector2 localPoint, Ref<TextGenerator> generator)
{
    if (!get_MultiLine())
        return 0;
    const float y = localPoint.y * textGraphic->get_PixelsPerUnit();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    float previousBottom = 0.0f;
    for (int32_t i = 0; i < lines->Count(); ++i)
    {
        const UILineInfo& line = (*lines)[i];
        const float top = line.topY;
        const float bottom = top - static_cast<float>(line.height);
        if (y > top)
            return y > top - 0.5f * (top - previousBottom) ? i - 1 : i;
        if (y > bottom)
            return i;
        previousBottom = bottom;
    }
    return lines->Count();
}

int32_t InputField::CharacterIndexAt(Vector2 localPoint)
{
    Ref<TextGenerator> generator = textGraphic->get_MeshGenerator();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    if (lines->Count() == 0)
        return 0;
    const int32_t line = LineAtPoint(localPoint, generator);
    if (line < 0)
        return 0;
    if (line >= lines->Count())
        return generator->VisibleCharacterCount();
    const float ppu = textGraphic->get_PixelsPerUnit();
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    const int32_t end = LineEndIndex(generator, line);
    const int32_t visible = generator->VisibleCharacterCount();
    for (int32_t i = LineStartIndex(generator, line); i < end && i < visible && i < characters->Count(); ++i)
    {
        const float x = (*characters)[i].cursorPos.x / ppu;
        if (localPoint.x - x < (x + (*characters)[i].charWidth / ppu) - localPoint.x)
            return i;
    }
    return end;
}

void InputField::ShowCaret()
{
    if (!isFocused)
        return;
    caretVisible = true;
    blinkStart = Time::get_unscaledTime();
    StartBlinking();
}

void InputField::StartBlinking()
{
    if (!isFocused)
        return;
    if (blinkRate > 0.0f)
    {
        if (blinkRoutine.GetObject() == nullptr)
        {
            Ref<CaretBlinkRoutine> routine = New<CaretBlinkRoutine>(Ref<InputField>(this));
            blinkRoutine = routine;
            StartCoroutineFromEnumerator(routine);
        }
    }
    else
        caretVisible = true;
}

void InputField::BlinkStep()
{
    const float period = 1.0f / blinkRate;
    const bool on = std::fmod(Time::get_unscaledTime() - blinkStart, period) < period * 0.5f;
    if (on != caretVisible)
    {
        caretVisible = on;
        if (!HasSelection())
            MarkCaretDirty();
    }
}

bool InputField::SelectionInView()
{
    const int32_t anchor = get_CaretAnchorInternal();
    const int32_t focus = get_CaretFocusInternal();
    return anchor >= drawStart && anchor <= drawEnd && focus >= drawStart && focus <= drawEnd;
}

void InputField::RefreshCaretMaterial()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(caretRenderer))
        return;
    caretRenderer->set_materialCount(1);
    caretRenderer->SetMaterial(Graphic::get_StandardUIMaterial(), 0);
    caretRenderer->SetTexture(Texture2D::get_whiteTexture());
}

void InputField::AlignCaretTransform()
{
    if (FieldIsNull(textGraphic) || FieldIsNull(caretRect))
        return;
    Ref<RectTransform> source = textGraphic->get_RectTransform();
    const auto sameV2 = [](Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; };
    const auto sameV3 = [](Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    const Quaternion r1 = caretRect->get_localRotation();
    const Quaternion r2 = source->get_localRotation();
    const bool same = sameV3(caretRect->get_localPosition(), source->get_localPosition()) && r1.x == r2.x &&
                      r1.y == r2.y && r1.z == r2.z && r1.w == r2.w &&
                      sameV3(caretRect->get_localScale(), source->get_localScale()) &&
                      sameV2(caretRect->get_anchorMin(), source->get_anchorMin()) &&
                      sameV2(caretRect->get_anchorMax(), source->get_anchorMax()) &&
                      sameV2(caretRect->get_anchoredPosition(), source->get_anchoredPosition()) &&
                      sameV2(caretRect->get_sizeDelta(), source->get_sizeDelta()) &&
                      sameV2(caretRect->get_pivot(), source->get_pivot());
    if (same)
        return;
    caretRect->set_localPosition(source->get_localPosition());
    caretRect->set_localRotation(source->get_localRotation());
    caretRect->set_localScale(source->get_localScale());
    caretRect->set_anchorMin(source->get_anchorMin());
    caretRect->set_anchorMax(source->get_anchorMax());
    caretRect->set_anchoredPosition(source->get_anchoredPosition());
    caretRect->set_sizeDelta(source->get_sizeDelta());
    caretRect->set_pivot(source->get_pivot());
}

void InputField::CreateCaretObject()
{
    Ref<GameObject> owner = get_gameObject();
    const std::string name = owner->get_name()->ToUtf8() + kCaretSuffix;
    Ref<GameObject> caret = New<GameObject>(System::String::New(name.c_str()));
    caret->set_hideFlags(52);
    Ref<RectTransform> rect = caret->AddComponent<RectTransform>();
    caret->get_transform()->SetParent(textGraphic->get_transform()->get_parent(), true);
    caret->get_transform()->SetAsFirstSibling();
    caret->set_layer(owner->get_layer());
    caretRect = FieldIsNull(rect) ? Cast<RectTransform>(caret->get_transform()) : rect;
    caretRenderer = caret->AddComponent<CanvasRenderer>();
    RefreshCaretMaterial();
    AlignCaretTransform();
}

void InputField::BuildCaretMesh()
{
    if (!HideMobileInputRule(Application::get_platform(), hideMobileInput))
        return;
    if (FieldIsNull(caretRenderer) && !FieldIsNull(textGraphic))
        CreateCaretObject();
    if (FieldIsNull(caretRenderer))
        return;
    if (FieldIsNull(caretMesh))
        caretMesh = New<Mesh>();
    Ref<VertexHelper> helper = New<VertexHelper>();
    struct Release
    {
        Ref<VertexHelper>& lists;
        ~Release() { lists->ReturnLists(); }
    } release{helper};
    if (isFocused)
    {
        const Vector2 snap = textGraphic->PixelSnappedPoint(Vector2{0.0f, 0.0f});
        if (!HasSelection())
            AddCaretQuad(helper, snap);
        else
            AddSelectionQuads(helper, snap);
    }
    helper->WriteToMesh(caretMesh);
    caretRenderer->SetMesh(caretMesh);
}

void InputField::AddCaretQuad(Ref<VertexHelper> helper, Vector2 snap)
{
    if (!caretVisible)
        return;
    Ref<TextGenerator> generator = textGraphic->get_MeshGenerator();
    if (FieldIsNull(textGraphic) || generator.GetObject() == nullptr || generator->LineList()->Count() == 0)
        return;
    if (caretVertices.GetObject() == nullptr)
    {
        caretVertices = Array<UIVertex>::New(4);
        for (UIVertex& vertex : *caretVertices)
        {
            vertex = UIVertex::SimpleVertex();
            vertex.uv0 = Vector2{0.0f, 0.0f};
        }
    }
    const float ppu = textGraphic->get_PixelsPerUnit();
    const float width = static_cast<float>(caretThickness);
    const int32_t i = std::max(0, get_CaretAnchorInternal() - drawStart);
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    float x = i < characters->Count() ? (*characters)[i].cursorPos.x : 0.0f;
    x /= ppu;
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    if (x > rect.m_XMin + rect.m_Width)
        x = rect.m_XMin + rect.m_Width;
    const UILineInfo line = (*generator->LineList())[LineOfCharacter(generator, i)];
    const float top = line.topY / ppu;
    const float height = static_cast<float>(line.height) / ppu;
    const Color32 colour = Color32::FromColor(get_CaretColor());
    const Vector2 corners[4] = {{x, top - height}, {x + width, top - height}, {x + width, top}, {x, top}};
    UIVertex* vertices = caretVertices->begin();
    for (int32_t k = 0; k < 4; ++k)
    {
        vertices[k].color = colour;
        vertices[k].position = Vector3(corners[k].x + snap.x, corners[k].y + snap.y, 0.0f);
    }
    helper->AddQuad(caretVertices);

    Ref<InputSource> source = FieldInputSource();
    if (!FieldIsNull(source))
    {
        float screenHeight = static_cast<float>(Screen::get_height());
        Ref<Canvas> canvas = textGraphic->get_Canvas();
        if (!FieldIsNull(canvas))
        {
            const int32_t display = canvas->get_targetDisplay();
            Ref<Array<Display>> displays = Display::get_displays();
            if (display > 0 && displays.GetObject() != nullptr && display < displays->Count())
                screenHeight = static_cast<float>((*displays)[display]->get_renderingHeight());
        }
        source->set_CompositionCursorPos(Vector2{x, screenHeight - top});
    }
}

void InputField::AddSelectionQuads(Ref<VertexHelper> helper, Vector2 snap)
{
    Ref<TextGenerator> generator = textGraphic->get_MeshGenerator();
    if (generator->LineList()->Count() == 0)
        return;
    const float ppu = textGraphic->get_PixelsPerUnit();
    const int32_t a = std::max(0, get_CaretAnchorInternal() - drawStart);
    const int32_t b = std::max(0, get_CaretFocusInternal() - drawStart);
    const int32_t start = std::min(a, b);
    const int32_t end = std::max(a, b) - 1;
    int32_t line = LineOfCharacter(generator, start);
    int32_t lineEnd = LineEndIndex(generator, line);
    UIVertex vertex = UIVertex::SimpleVertex();
    vertex.uv0 = Vector2{0.0f, 0.0f};
    vertex.color = Color32::FromColor(selectionColor);
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    Ref<TextGenerator::UILineInfoList> lines = generator->LineList();
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    const float rightEdge = rect.m_XMin + rect.m_Width;
    int32_t s = start;
    for (int32_t c = start; c <= end && c < characters->Count(); ++c)
    {
        if (c != lineEnd && c != end)
            continue;
        const UILineInfo info = (*lines)[std::clamp(line, 0, lines->Count() - 1)];
        const float left = (*characters)[s].cursorPos.x / ppu;
        const float top = info.topY / ppu;
        float right = ((*characters)[c].cursorPos.x + (*characters)[c].charWidth) / ppu;
        const float bottom = top - static_cast<float>(info.height) / ppu;
        if (right > rightEdge || right < rect.m_XMin)
            right = rightEdge;
        const int32_t n = helper->VertexCount();
        const Vector2 corners[4] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
        for (const Vector2& corner : corners)
        {
            vertex.position = Vector3(corner.x + snap.x, corner.y + snap.y, 0.0f);
            helper->AddVertex(vertex);
        }
        helper->AddTriangleIndices(n, n + 1, n + 2);
        helper->AddTriangleIndices(n + 2, n + 3, n);
        s = c + 1;
        ++line;
        lineEnd = LineEndIndex(generator, line);
    }
}

void InputField::DescribeClass(ambrel::ClassBuilder<InputField>& c)
{
    using Serialization::FormerlySerializedAs;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using UpOne = void (InputField::*)(bool);
    using UpTwo = void (InputField::*)(bool, bool);
    c.Parent<Selectable>()
        .Implements<IPointerClickReceiver>()
        .Implements<IDragStartReceiver>()
        .Implements<IDragReceiver>()
        .Implements<IDragEndReceiver>()
        .Implements<ISelectedTickReceiver>()
        .Implements<ISubmitReceiver>()
        .Implements<ICanvasRebuildable>()
        .Implements<ILayoutSizeSource>()
        .Field("m_TextGraphic", &InputField::textGraphic, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "text");
    c.Field("m_PlaceholderGraphic", &InputField::placeholderGraphic, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_ContentKind", &InputField::contentKind, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_EntryKind", &InputField::inputType, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_AsteriskChar", &InputField::asteriskChar, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_KeyboardType", &InputField::keyboardType, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_LineMode", &InputField::lineMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HideMobileInput", &InputField::hideMobileInput, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CharacterRule", &InputField::validation, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CharacterLimit", &InputField::characterLimit, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnEditEnded", &InputField::onEditEnded, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "m_EndEdit");
    FormerlySerializedAs(c, "m_OnSubmit");
    FormerlySerializedAs(c, "onSubmit");
    c.Field("m_OnValueChanged", &InputField::onValueChanged, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "m_OnValueChange");
    FormerlySerializedAs(c, "onValueChange");
    // A callable, so never stored.
    c.Field("m_OnValidateInput", &InputField::onValidateInput, ambrel::kFieldPrivate)
        .Field("m_CaretTint", &InputField::caretTint, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_UseCaretTint", &InputField::useCaretTint, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SelectionColor", &InputField::selectionColor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_TextValue", &InputField::textValue, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "mValue");
    c.Field("m_BlinkRate", &InputField::blinkRate, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CaretThickness", &InputField::caretThickness, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RefuseEdits", &InputField::refuseEdits, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScreenKeyboard", &InputField::screenKeyboard, ambrel::kFieldFamily)
        .Field("m_CaretAnchor", &InputField::caretAnchor, ambrel::kFieldFamily)
        .Field("m_CaretFocus", &InputField::caretFocus, ambrel::kFieldFamily)
        .Field("m_CaretRect", &InputField::caretRect, ambrel::kFieldPrivate)
        .Field("m_CaretVertices", &InputField::caretVertices, ambrel::kFieldPrivate)
        .Field("m_InputGenerator", &InputField::inputGenerator, ambrel::kFieldPrivate)
        .Field("m_CaretRenderer", &InputField::caretRenderer, ambrel::kFieldPrivate)
        .Field("m_CaretMesh", &InputField::caretMesh, ambrel::kFieldPrivate)
        .Field("m_LabelUpdateGuard", &InputField::labelUpdateGuard, ambrel::kFieldPrivate)
        .Field("m_IsFocused", &InputField::isFocused, ambrel::kFieldPrivate)
        .Field("m_ActivateNextUpdate", &InputField::activateNextUpdate, ambrel::kFieldPrivate)
        .Field("m_DragActive", &InputField::dragActive, ambrel::kFieldPrivate)
        .Field("m_DragOutside", &InputField::dragOutside, ambrel::kFieldPrivate)
        .Field("m_CaretVisible", &InputField::caretVisible, ambrel::kFieldFamily)
        .Field("m_BlinkRoutine", &InputField::blinkRoutine, ambrel::kFieldPrivate)
        .Field("m_DragRoutine", &InputField::dragRoutine, ambrel::kFieldPrivate)
        .Field("m_BlinkStart", &InputField::blinkStart, ambrel::kFieldPrivate)
        .Field("m_DrawStart", &InputField::drawStart, ambrel::kFieldFamily)
        .Field("m_DrawEnd", &InputField::drawEnd, ambrel::kFieldFamily)
        .Field("m_TextBeforeEdit", &InputField::textBeforeEdit, ambrel::kFieldPrivate)
        .Field("m_EditCanceled", &InputField::editCanceled, ambrel::kFieldPrivate)
        .Field("m_FocusTransitionDone", &InputField::focusTransitionDone, ambrel::kFieldPrivate)
        .Field("m_EventBuffer", &InputField::eventBuffer, ambrel::kFieldPrivate)
        .Field("m_CaretDirtyCallback", &InputField::caretDirtyCallback, ambrel::kFieldPrivate)
        .Field("m_LabelCallback", &InputField::labelCallback, ambrel::kFieldPrivate)
        .Field("m_CaretMaterialCallback", &InputField::caretMaterialCallback, ambrel::kFieldPrivate)
        .Constructor<&InputField::Ctor>()
        .Method<&InputField::GetText>("GetText")
        .Method<&InputField::SetText>("SetText")
        .Method<&InputField::get_text>("get_text")
        .Method<&InputField::set_text>("set_text")
        .Method<&InputField::ApplyCharacterRule>("ApplyCharacterRule", kVirtual)
        .Method<&InputField::SendValueChanged>("SendValueChanged")
        .Method<&InputField::SendEditEnded>("SendEditEnded")
        .Method<&InputField::get_IsFocused>("get_IsFocused")
        .Method<&InputField::get_WasCanceled>("get_WasCanceled")
        .Method<&InputField::get_CaretPosition>("get_CaretPosition")
        .Method<&InputField::set_CaretPosition>("set_CaretPosition")
        .Method<&InputField::ProcessKey>("ProcessKey")
        .Method<&InputField::HandleEvent>("HandleEvent")
        .Method<&InputField::OnSelectedTick>("OnSelectedTick", kVirtual)
        .Method<static_cast<UpTwo>(&InputField::CaretUp)>("CaretUp")
        .Method<static_cast<UpOne>(&InputField::CaretUp)>("CaretUp")
        .Method<&InputField::AppendText>("AppendText", kVirtual)
        .Method<&InputField::AppendCharacter>("AppendCharacter", kVirtual)
        .Method<&InputField::ActivateField>("ActivateField")
        .Method<&InputField::DeactivateField>("DeactivateField")
        .Method<&InputField::LateUpdate>("LateUpdate")
        .Method<&InputField::OnSelect>("OnSelect", kVirtual)
        .Method<&InputField::OnDeselect>("OnDeselect", kVirtual)
        .Method<&InputField::OnPointerClick>("OnPointerClick", kVirtual)
        .Method<&InputField::OnPointerDown>("OnPointerDown", kVirtual)
        .Method<&InputField::OnDragStart>("OnDragStart", kVirtual)
        .Method<&InputField::OnDrag>("OnDrag", kVirtual)
        .Method<&InputField::OnDragEnd>("OnDragEnd", kVirtual)
        .Method<&InputField::ScreenPointToTextLocal>("ScreenPointToTextLocal")
        .Method<&InputField::OnSubmit>("OnSubmit", kVirtual)
        .Method<&InputField::RefreshLabelNow>("RefreshLabelNow")
        .Method<&InputField::Rebuild>("Rebuild", kVirtual)
        .Method<&InputField::WidthPreferred>("WidthPreferred", kVirtual)
        .Method<&InputField::HeightPreferred>("HeightPreferred", kVirtual);
}

void DescribeInputFieldClasses(ambrel::ImageBuilder& image)
{
    image.Add<InputField::KeyOutcome>("VeltoEngine.UI", "InputField/KeyOutcome",
                                      [](ambrel::ClassBuilder<InputField::KeyOutcome>& c) {
                                          c.EnumValue("Continue", InputField::KeyOutcome::Continue)
                                              .EnumValue("Finish", InputField::KeyOutcome::Finish);
                                      });
    image.Add<InputField::EditEndedEvent>("VeltoEngine.UI", "InputField/EditEndedEvent");
    image.Add<InputField::TextChangedEvent>("VeltoEngine.UI", "InputField/TextChangedEvent");
    image.Add<CaretBlinkRoutine>("VeltoEngine.UI", "CaretBlinkRoutine");
    image.Add<DragOutsideRoutine>("VeltoEngine.UI", "DragOutsideRoutine");
    image.Add<InputField>("VeltoEngine.UI", "InputField");
}
} // namespace VeltoEngine::UI
