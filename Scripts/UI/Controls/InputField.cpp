/*
 * Holds the settings of a text input control and the model of its text, and describes both to the
 * class registry. Setters store a value just when it differs and then refresh what depends on it:
 * the label, the caret, the blinking or the content kind. A content kind is a preset for several
 * single settings; changing one of those by hand turns the kind to custom. New text passes through
 * one path that strips characters, applies the validator or the character rule and the length
 * limit, corrects the caret, and then tells the listeners.
 */
#include "Scripts/UI/Controls/InputField.h"

#include <algorithm>
#include <cmath>

#include "Platform/corlib/CharInfo.h"
#include "Scripts/UI/Controls/InputFieldInternal.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/InputSource.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
using namespace InputFieldText;

namespace
{
// Plain ASCII on purpose of the rules that use it: accented letters do not pass the
// letters-and-digits rule.
bool IsAsciiLetterOrDigit(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Case of the letters that have one in Basic Latin and Latin-1; every other
// letter counts as caseless.
bool IsLowerLetter(char16_t c)
{
    // 0xF7 is the division sign, which sits among the lower-case letters of Latin-1 and has to be
    // left out.
    return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

bool IsUpperLetter(char16_t c)
{
    // 0xD7 is the multiplication sign, the matching gap among the capitals.
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

// Pairs lie 32 apart, so 0xE9 becomes 0xC9. The range is narrower than that of IsLowerLetter: 0xDF
// and 0xFF count as lower case but have no capital 32 below them, so they come back unchanged.
char16_t ToUpperLetter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 32);
    return c;
}

// The reverse step, 0xC9 to 0xE9. Anything that is not a capital known here is returned as it is.
char16_t ToLowerLetter(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 32);
    return c;
}

// The table ends with a zero unit, which stops the scan, so a zero character is not found in it.
bool IsMailSpecial(char16_t c)
{
    for (const char16_t* p = InputField::kMailSpecials; *p != 0; ++p)
        if (*p == c)
            return true;
    return false;
}

// The result tells the setter whether follow-up work is due, so setting the same value again costs
// no redraw. A float that is NaN differs even from itself and counts as a change each time.
template <typename T>
bool AssignIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Compares the four channels exactly, without a tolerance, so the smallest difference counts as a
// change.
bool AssignColourIfChanged(Color& field, Color value)
{
    if (field.r == value.r && field.g == value.g && field.b == value.b && field.a == value.a)
        return false;
    field = value;
    return true;
}

// Compares which object is referenced, not what it contains: an equal but separate object replaces
// the old one.
template <typename T>
bool AssignRefIfChanged(Ref<T>& field, Ref<T> value)
{
    if (field.Get() == value.Get())
        return false;
    field = value;
    return true;
}
} // namespace

// The event gets a serializable class of its own on top of the string event.
// InputField::DescribeClass marks the field that holds it for storage.
void InputField::EditEndedEvent::DescribeClass(ambrel::ClassBuilder<EditEndedEvent>& c)
{
    c.Parent<Events::VeltoEvent<System::String>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&EditEndedEvent::Ctor>();
}

// Same base and payload as the edit-ended event, but a separate class, so the two fields have
// distinct types.
void InputField::TextChangedEvent::DescribeClass(ambrel::ClassBuilder<TextChangedEvent>& c)
{
    c.Parent<Events::VeltoEvent<System::String>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&TextChangedEvent::Ctor>();
}

// ---- Settings and the text model ----

void InputField::Ctor()
{
    // The text starts as an empty string rather than null, and both events exist from the start,
    // so listeners can be added to a new field at once.
    textValue = System::String::New("");
    textBeforeEdit = System::String::New("");
    onEditEnded = New<EditEndedEvent>();
    onValueChanged = New<TextChangedEvent>();
    eventBuffer = New<Event>();
    Selectable::Ctor();
    ApplyOverflowRule();
}

// Both multi-line modes count, whether Enter submits or breaks the line.
bool InputField::get_MultiLine()
{
    return lineMode == static_cast<int32_t>(LineMode::MultiLineEnterSubmits) ||
           lineMode == static_cast<int32_t>(LineMode::MultiLineEnterBreaks);
}

// Passes the line mode on to the text graphic: horizontal mode 0 for multi-line, 1 for
// single-line. It must run again whenever the line mode or the graphic changes, which is why
// several setters end with it.
void InputField::ApplyOverflowRule()
{
    // A field may have no text graphic yet. set_TextGraphic calls this again once one is assigned.
    if (FieldIsNull(textGraphic))
        return;
    textGraphic->set_HorizontalMode(get_MultiLine() ? 0 : 1);
}

// Copies the preset of the current content kind into the single settings. It writes the fields
// directly, because the public setters would see a change and switch the kind to custom.
void InputField::ApplyContentKind()
{
    struct Row
    {
        int32_t entry, keyboard, line, rule; // -1: unchanged
    };
    // The row number is the value of the content kind, so the order must follow that enum.
    // PinCode, row 8, sets entry 2, keyboard 4, line mode 0 and rule 1.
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
    // A number outside the table, which stored data could hold, leaves the settings as they are
    // instead of reading past the rows.
    if (contentKind >= 0 && contentKind < 10)
    {
        const Row& row = kRows[contentKind];
        if (row.entry >= 0)
            inputType = row.entry;
        if (row.keyboard >= 0)
            keyboardType = row.keyboard;
        // Plain and AutoCorrected hold -1 here, so a field that was multi-line stays multi-line
        // when it takes one of these kinds.
        if (row.line >= 0)
            lineMode = row.line;
        if (row.rule >= 0)
            validation = row.rule;
    }
    ApplyOverflowRule();
}

// Called after a single setting was changed by hand. Kinds whose preset leaves that setting open
// are passed as allowed and stay; any other kind no longer describes the field and gives way to
// custom.
void InputField::SwitchToCustomUnless(std::initializer_list<ContentKind> allowed)
{
    const ContentKind kind = get_ContentKind();
    if (kind == ContentKind::Custom)
        return;
    for (ContentKind each : allowed)
        if (each == kind)
            return;
    // The custom row is -1 throughout, so this keeps every setting, including the one just
    // changed.
    set_ContentKind(ContentKind::Custom);
}

// The stricter form for settings that each preset fixes, where no kind but custom may stay.
void InputField::SetKindCustomIfNeeded()
{
    if (get_ContentKind() != ContentKind::Custom)
        set_ContentKind(ContentKind::Custom);
}

// The new graphic needs the overflow mode of the current line mode. The graphic it replaces is not
// touched.
void InputField::set_TextGraphic(Ref<Text> value)
{
    if (AssignRefIfChanged(textGraphic, value))
        ApplyOverflowRule();
}

void InputField::set_PlaceholderGraphic(Ref<Graphic> value)
{
    AssignRefIfChanged(placeholderGraphic, value);
}

// Blinking is restarted just for a focused field; otherwise the rate is stored for later use.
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

// The caret's own tint comes first, then the colour of the text graphic, and white when there is
// neither.
Color InputField::get_CaretColor()
{
    // The tint is returned here even when a text graphic is missing, so the colour is read from
    // the graphic below just when one is there.
    if (useCaretTint || FieldIsNull(textGraphic))
        return useCaretTint ? caretTint : Color(1.0f, 1.0f, 1.0f, 1.0f);
    return textGraphic->get_Color();
}

// The tint is stored whether or not it is in use, so it can be set before set_UseCaretTint turns
// it on.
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

// Stores the validator without running it: text already in the field is not filtered again.
// FilterCharacter asks it for the characters that come later.
void InputField::set_OnValidateInput(Ref<CharacterValidator> value)
{
    AssignRefIfChanged(onValidateInput, value);
}

// A negative limit becomes 0, and SetText reads 0 as no limit. The setter itself does not shorten
// the stored text; it just refreshes the label.
void InputField::set_CharacterLimit(int32_t value)
{
    if (AssignIfChanged(characterLimit, std::max(0, value)))
        RefreshLabel();
}

// Setting the kind it already has does nothing, so the preset is applied just on a real change.
void InputField::set_ContentKind(ContentKind value)
{
    if (AssignIfChanged(contentKind, static_cast<int32_t>(value)))
        ApplyContentKind();
}

// The value is stored first, so the switch to custom, which keeps all settings, keeps the new line
// mode too.
void InputField::set_LineMode(LineMode value)
{
    if (!AssignIfChanged(lineMode, static_cast<int32_t>(value)))
        return;
    // These two presets leave the line mode open, so they remain true with any mode. A kind such
    // as Password fixes a single line and must become custom.
    SwitchToCustomUnless({ContentKind::Plain, ContentKind::AutoCorrected});
    // Needed for the case where the kind stays: no preset is applied then, and the text graphic
    // would keep the old horizontal mode.
    ApplyOverflowRule();
}

void InputField::set_EntryKind(EntryKind value)
{
    if (AssignIfChanged(inputType, static_cast<int32_t>(value)))
        SetKindCustomIfNeeded();
}

// As with the entry kind and the character rule, the new value is stored before the kind turns
// custom, and the custom preset does not overwrite it.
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

// Walks from the current event system to its active input module and on to that module's source.
// Any missing link gives an empty reference, and the caller must have its own fallback.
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

// The length of the text an input method is still composing, 0 when there is none. Without an
// input source from the event system, the platform input is asked directly.
int32_t InputField::CompositionLength()
{
    Ref<InputSource> source = FieldInputSource();
    Ref<System::String> composition =
        !FieldIsNull(source) ? source->get_CompositionString() : Input::get_compositionString();
    return LengthOf(composition.Get());
}

// The upper bound is the length itself, since the caret may stand behind the last character: in
// "abc" the positions 0 to 3 are valid. The text must be stored before the caret is set, or the
// clamp uses the old length.
void InputField::set_CaretAnchorInternal(int32_t value)
{
    caretAnchor = std::clamp(value, 0, LengthOf(textValue.Get()));
}

void InputField::set_CaretFocusInternal(int32_t value)
{
    caretFocus = std::clamp(value, 0, LengthOf(textValue.Get()));
}

// Ignored while a composition is open, so outside callers cannot move the caret under the
// unfinished text. The internal setter has no such check.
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

// Putting both ends on the same position leaves an empty selection. During a composition neither
// call has an effect.
void InputField::set_CaretPosition(int32_t value)
{
    set_SelectionAnchorPosition(value);
    set_SelectionFocusPosition(value);
}

// Passes the text as stored now, so it must be called after the new content is in place. The event
// can be null, because set_OnValueChanged accepts any reference.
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

// Makes a new string object each time instead of changing the old one, so a string handed out
// earlier keeps its content.
void InputField::StoreContent(const std::u16string& content)
{
    textValue = MakeString(content);
}

// The path for setting the whole text: strip, filter, limit, pass on to the screen keyboard,
// correct the caret, raise the event, refresh the label. The order matters, as each step works on
// the result of the one before.
void InputField::SetText(Ref<System::String> value)
{
    // The same text ends here with no event. A listener that sets the text it was just given
    // therefore does not start a loop.
    if (SameString(value.Get(), textValue.Get()))
        return;
    std::u16string units = Units(value.Get());
    std::erase(units, kRemovedEverywhere);
    // A single-line field also loses the units of a second list; multi-line fields keep them.
    if (lineMode == static_cast<int32_t>(LineMode::SingleLine))
        for (char16_t removed : kRemovedSingleLine)
            std::erase(units, removed);
    const bool validator = onValidateInput.GetObject() != nullptr;
    const bool rule = validation != static_cast<int32_t>(CharacterRule::None);
    // With no validator and no rule the text can be cut in one step: a limit of 5 turns "abcdefg"
    // into "abcde". The limit counts UTF-16 units.
    if (!validator && !rule)
    {
        if (characterLimit > 0 && static_cast<int32_t>(units.size()) > characterLimit)
            units.resize(static_cast<size_t>(characterLimit));
        StoreContent(units);
    }
    else
    {
        // The stored text is emptied first, because validator and rule are shown the text accepted
        // so far, not the old content.
        textValue = System::String::New("");
        // The number rules look at the caret: an end at 0 would let a minus in at any index. With
        // the caret behind the new text, "5-3" under the whole-number rule becomes "53".
        caretAnchor = caretFocus = static_cast<int32_t>(units.size());
        // The limit counts characters examined, not kept: with a limit of 3 and a digits rule,
        // "a1b2" is read up to "b" and leaves "1".
        const int32_t examined = characterLimit > 0 ? std::min(characterLimit, static_cast<int32_t>(units.size()))
                                                    : static_cast<int32_t>(units.size());
        std::u16string kept;
        for (int32_t i = 0; i < examined; ++i)
        {
            const char16_t c = units[static_cast<size_t>(i)];
            // The index is the length kept so far, so each character is judged as if typed at the
            // end of the accepted text.
            const char16_t result = FilterCharacter(textValue, static_cast<int32_t>(kept.size()), c);
            // Zero means refused. Any other result is kept as returned and may differ from the
            // input, as when the name rule raises a letter.
            if (result != 0)
            {
                kept.push_back(result);
                // Stored after every kept character, since the next call has to see it; a second
                // "@", for example, is recognised by the first.
                StoreContent(kept);
            }
        }
    }
    // The screen keyboard gets the filtered text, so it shows what the field really holds.
    if (screenKeyboard.GetObject() != nullptr)
        screenKeyboard->set_text(textValue);
    // An anchor beyond the end pulls both ends there and drops the selection. If just the focus is
    // beyond it, the anchor stays and the selection is shortened.
    const int32_t length = LengthOf(textValue.Get());
    if (caretAnchor > length)
        caretAnchor = caretFocus = length;
    else if (caretFocus > length)
        caretFocus = length;
    SendValueChanged();
    RefreshLabel();
}

// A validator replaces the built-in rule completely; the two are not combined. Without either, the
// character passes unchanged. Zero stands for a refused character.
char16_t InputField::FilterCharacter(Ref<System::String> text, int32_t index, char16_t ch)
{
    if (onValidateInput.GetObject() != nullptr)
        return onValidateInput->Invoke(text, index, ch);
    if (validation != static_cast<int32_t>(CharacterRule::None))
        return ApplyCharacterRule(text, index, ch);
    return ch;
}

// Judges one character for insertion at index into text: returns it, perhaps in another case, or 0
// to refuse it. It changes neither the text nor the caret, so the caller does the inserting.
char16_t InputField::ApplyCharacterRule(Ref<System::String> text, int32_t index, char16_t ch)
{
    // A disabled component lets every character through unfiltered.
    if (validation == static_cast<int32_t>(CharacterRule::None) || !get_enabled())
        return ch;
    // A rule number outside the known range refuses every character.
    if (validation < 1 || validation > 5)
        return 0;
    const std::u16string units = Units(text.Get());
    const int32_t length = static_cast<int32_t>(units.size());
    // No bounds check here: each use below must first make sure that the index lies inside the
    // text.
    const auto at = [&](int32_t i) { return units[static_cast<size_t>(i)]; };
    const auto contains = [&](char16_t c) { return units.find(c) != std::u16string::npos; };
    const CharacterRule kind = static_cast<CharacterRule>(validation);
    if (kind == CharacterRule::WholeNumber || kind == CharacterRule::DecimalFigure)
    {
        const int32_t anchor = get_CaretAnchorInternal();
        const int32_t focus = get_CaretFocusInternal();
        const bool startsWithMinus = length > 0 && at(0) == u'-';
        // Nothing may go in front of a leading minus, digits included: in "-12" a 5 typed at index
        // 0 is refused, as "5-12" is no number.
        const bool beforeLeadingMinus = index == 0 && startsWithMinus;
        // The exception is a selection that starts at 0 and is not empty. It covers the minus,
        // which typing would replace, so the character is judged as usual.
        const bool minusSelected = startsWithMinus && ((anchor == 0 && focus > 0) || (focus == 0 && anchor > 0));
        const bool selectionAtStart = anchor == 0 || focus == 0;
        if (beforeLeadingMinus && !minusSelected)
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        // A minus is taken at the very start, or when one end of the selection is there, as the
        // typed character then lands at the start.
        if (ch == u'-' && (index == 0 || selectionAtStart))
            return ch;
        // One decimal point for the whole text: in "3.1" a second one is refused, and under the
        // whole-number rule the first is too.
        if (ch == u'.' && kind == CharacterRule::DecimalFigure && !contains(u'.'))
            return ch;
        return 0;
    }
    if (kind == CharacterRule::LettersAndDigits)
        return IsAsciiLetterOrDigit(ch) ? ch : 0;
    if (kind == CharacterRule::PersonName)
    {
        // The bounds are checked because an index may lie at or past the end of the text. A
        // missing neighbour reads as 0, which matches neither a space nor an apostrophe.
        const bool hasPrevious = index > 0 && index - 1 < length;
        const char16_t previous = hasPrevious ? at(index - 1) : 0;
        // The character now standing at index is the one that will follow the new character after
        // insertion.
        const bool hasNext = index >= 0 && index < length;
        const char16_t next = hasNext ? at(index) : 0;
        if (corlib::IsLetter(ch))
        {
            // The first letter of each word is raised: "mary ann" becomes "Mary Ann".
            if (IsLowerLetter(ch) && (index == 0 || previous == u' '))
                return ToUpperLetter(ch);
            // Capitals inside a word are lowered, so "mARY" becomes "Mary". After an apostrophe
            // the case is left as typed: "o'Brien" gives "O'Brien", while "o'brien" gives
            // "O'brien".
            if (index > 0 && IsUpperLetter(ch) && previous != u' ' && previous != u'\'')
                return ToLowerLetter(ch);
            return ch;
        }
        if (ch == u' ')
        {
            // No space next to another space or to an apostrophe; this test looks at the left
            // neighbour and the next one at the right.
            if (index > 0 && (previous == u' ' || previous == u'\''))
                return 0;
            if (index < length && (next == u' ' || next == u'\''))
                return 0;
            return ch;
        }
        if (ch == u'\'')
        {
            // One apostrophe for the whole text, not one per word.
            if (contains(u'\''))
                return 0;
            if (index > 0 && (previous == u' ' || previous == u'\''))
                return 0;
            if (index < length && (next == u' ' || next == u'\''))
                return 0;
            return ch;
        }
        // Digits, hyphens and other signs are refused. Set as a whole, "Mary-Ann" loses its
        // hyphen, and the A, now following a y, is lowered: "Maryann".
        return 0;
    }
    // MailAddress
    if (IsAsciiLetterOrDigit(ch))
        return ch;
    // The second "@" finds the first in the text and falls through to the tests below.
    if (ch == u'@' && !contains(u'@'))
        return ch;
    if (IsMailSpecial(ch))
        return ch;
    if (ch == u'.')
    {
        // An empty text has no neighbours to compare, and the clamp below needs a length of at
        // least 1.
        if (length == 0)
            return ch;
        // At the end of the text both positions clamp to the last character, so appending compares
        // with that one: after "a." another dot is refused, after "a" it is taken.
        const char16_t here = at(std::clamp(index, 0, length - 1));
        const char16_t after = at(std::clamp(index + 1, 0, length - 1));
        return here != u'.' && after != u'.' ? ch : 0;
    }
    return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Registers the parent, the interfaces, the fields and the methods under fixed names. The field
// names are the keys of saved data, so a renamed field needs its old name added as a former one,
// or stored values no longer find it.
void InputField::DescribeClass(ambrel::ClassBuilder<InputField>& c)
{
    using Serialization::FormerlySerializedAs;
    // Flags for methods that can be called through an interface or overridden. The aliases below
    // pick one overload each, since the address of CaretUp or CaretDown alone would be ambiguous.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using UpOne = void (InputField::*)(bool);
    using DownTwo = void (InputField::*)(bool, bool);
    using DownOne = void (InputField::*)(bool);
    using UpTwo = void (InputField::*)(bool, bool);
    c.Parent<Selectable>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Input Field", 31>)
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
    // The call names no field, so it belongs to the one described just before. That is why the
    // chain is broken off here; moving the line would tie the old name to another field.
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
    // One field can have several former names: data saved under any of these three is read into
    // the edit-ended event.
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
    // Follows the text value directly, as the former name applies to that field.
    FormerlySerializedAs(c, "mValue");
    // From the screen keyboard on, the fields carry no SerializeField mark: they hold the state of
    // a running edit, such as caret, focus, drag and blinking, rather than settings.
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
        .Method<&InputField::get_TextGraphic>("get_TextGraphic")
        .Method<&InputField::set_TextGraphic>("set_TextGraphic")
        .Method<&InputField::get_PlaceholderGraphic>("get_PlaceholderGraphic")
        .Method<&InputField::set_PlaceholderGraphic>("set_PlaceholderGraphic")
        .Method<&InputField::get_CaretBlinkRate>("get_CaretBlinkRate")
        .Method<&InputField::set_CaretBlinkRate>("set_CaretBlinkRate")
        .Method<&InputField::get_CaretWidth>("get_CaretWidth")
        .Method<&InputField::set_CaretWidth>("set_CaretWidth")
        .Method<&InputField::get_CaretColor>("get_CaretColor")
        .Method<&InputField::set_CaretColor>("set_CaretColor")
        .Method<&InputField::get_UseCaretTint>("get_UseCaretTint")
        .Method<&InputField::set_UseCaretTint>("set_UseCaretTint")
        .Method<&InputField::get_SelectionColor>("get_SelectionColor")
        .Method<&InputField::set_SelectionColor>("set_SelectionColor")
        .Method<&InputField::get_OnEditEnded>("get_OnEditEnded")
        .Method<&InputField::set_OnEditEnded>("set_OnEditEnded")
        .Method<&InputField::get_OnValueChanged>("get_OnValueChanged")
        .Method<&InputField::set_OnValueChanged>("set_OnValueChanged")
        .Method<&InputField::get_OnValidateInput>("get_OnValidateInput")
        .Method<&InputField::set_OnValidateInput>("set_OnValidateInput")
        .Method<&InputField::get_CharacterLimit>("get_CharacterLimit")
        .Method<&InputField::set_CharacterLimit>("set_CharacterLimit")
        .Method<&InputField::get_ContentKind>("get_ContentKind")
        .Method<&InputField::set_ContentKind>("set_ContentKind")
        .Method<&InputField::get_LineMode>("get_LineMode")
        .Method<&InputField::set_LineMode>("set_LineMode")
        .Method<&InputField::get_EntryKind>("get_EntryKind")
        .Method<&InputField::set_EntryKind>("set_EntryKind")
        .Method<&InputField::get_KeyboardType>("get_KeyboardType")
        .Method<&InputField::set_KeyboardType>("set_KeyboardType")
        .Method<&InputField::get_CharacterRule>("get_CharacterRule")
        .Method<&InputField::set_CharacterRule>("set_CharacterRule")
        .Method<&InputField::get_AsteriskChar>("get_AsteriskChar")
        .Method<&InputField::set_AsteriskChar>("set_AsteriskChar")
        .Method<&InputField::get_ReadOnly>("get_ReadOnly")
        .Method<&InputField::set_ReadOnly>("set_ReadOnly")
        .Method<&InputField::get_HideMobileInput>("get_HideMobileInput")
        .Method<&InputField::set_HideMobileInput>("set_HideMobileInput")
        .Method<&InputField::get_SelectionAnchorPosition>("get_SelectionAnchorPosition")
        .Method<&InputField::set_SelectionAnchorPosition>("set_SelectionAnchorPosition")
        .Method<&InputField::get_SelectionFocusPosition>("get_SelectionFocusPosition")
        .Method<&InputField::set_SelectionFocusPosition>("set_SelectionFocusPosition")
        .Method<&InputField::get_onValueChange>("get_onValueChange")
        .Method<&InputField::set_onValueChange>("set_onValueChange")
        .Method<&InputField::get_MultiLine>("get_MultiLine")
        .Method<&InputField::get_CaretPosition>("get_CaretPosition")
        .Method<&InputField::set_CaretPosition>("set_CaretPosition")
        .Method<&InputField::ProcessKey>("ProcessKey")
        .Method<&InputField::HandleEvent>("HandleEvent")
        .Method<&InputField::OnSelectedTick>("OnSelectedTick", kVirtual)
        .Method<static_cast<UpTwo>(&InputField::CaretUp)>("CaretUp")
        .Method<static_cast<UpOne>(&InputField::CaretUp)>("CaretUp")
        .Method<static_cast<DownTwo>(&InputField::CaretDown)>("CaretDown")
        .Method<static_cast<DownOne>(&InputField::CaretDown)>("CaretDown")
        .Method<&InputField::CaretLeft>("CaretLeft")
        .Method<&InputField::CaretRight>("CaretRight")
        .Method<&InputField::CaretToStart>("CaretToStart")
        .Method<&InputField::CaretToEnd>("CaretToEnd")
        .Method<&InputField::SelectAllText>("SelectAllText")
        .Method<&InputField::PumpEvents>("PumpEvents")
        .Method<&InputField::EraseSelection>("EraseSelection")
        .Method<&InputField::EraseBackward>("EraseBackward")
        .Method<&InputField::EraseForward>("EraseForward")
        .Method<&InputField::InsertCharacter>("InsertCharacter")
        .Method<&InputField::SelectedText>("SelectedText")
        .Method<&InputField::get_Clipboard>("get_Clipboard", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&InputField::set_Clipboard>("set_Clipboard", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&InputField::LineOfCharacter>("LineOfCharacter", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&InputField::LineStartIndex>("LineStartIndex", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&InputField::LineEndIndex>("LineEndIndex", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&InputField::CharacterAbove>("CharacterAbove")
        .Method<&InputField::CharacterBelow>("CharacterBelow")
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
#pragma GCC diagnostic pop

// Enters the control's nested types, its two helper routines and the control itself in the image.
// A nested type is named with its owner and a slash, and each name must stay as it is for lookups
// by name.
void DescribeInputFieldClasses(ambrel::ImageBuilder& image)
{
    // An enum has no DescribeClass of its own, so its names and values are supplied by a lambda
    // here.
    image.Add<InputField::KeyOutcome>("VeltoEngine.UI", "InputField/KeyOutcome",
                                      [](ambrel::ClassBuilder<InputField::KeyOutcome>& c) {
                                          c.EnumValue("Continue", InputField::KeyOutcome::Continue)
                                              .EnumValue("Finish", InputField::KeyOutcome::Finish);
                                      });
    using Kind = InputField::ContentKind;
    // The values are the numbers kept in the contentKind field and the row numbers of the preset
    // table in ApplyContentKind, so a new kind needs an entry in both places.
    image.Add<Kind>("VeltoEngine.UI", "InputField/ContentKind",
                    [](ambrel::ClassBuilder<Kind>& c)
                    {
                        c.EnumValue("Plain", Kind::Plain)
                            .EnumValue("AutoCorrected", Kind::AutoCorrected)
                            .EnumValue("WholeNumber", Kind::WholeNumber)
                            .EnumValue("DecimalFigure", Kind::DecimalFigure)
                            .EnumValue("LettersAndDigits", Kind::LettersAndDigits)
                            .EnumValue("PersonName", Kind::PersonName)
                            .EnumValue("MailAddress", Kind::MailAddress)
                            .EnumValue("Password", Kind::Password)
                            .EnumValue("PinCode", Kind::PinCode)
                            .EnumValue("Custom", Kind::Custom);
                    });
    using Entry = InputField::EntryKind;
    // The field stores this choice as a plain integer, and set_EntryKind does the conversion; the
    // names here are for the typed accessors.
    image.Add<Entry>("VeltoEngine.UI", "InputField/EntryKind",
                     [](ambrel::ClassBuilder<Entry>& c)
                     {
                         c.EnumValue("Normal", Entry::Normal)
                             .EnumValue("AutoCorrect", Entry::AutoCorrect)
                             .EnumValue("Masked", Entry::Masked);
                     });
    using Lines = InputField::LineMode;
    // get_MultiLine names both multi-line values one by one, so a further mode added here would
    // count as single-line until it is listed there as well.
    image.Add<Lines>("VeltoEngine.UI", "InputField/LineMode",
                     [](ambrel::ClassBuilder<Lines>& c)
                     {
                         c.EnumValue("SingleLine", Lines::SingleLine)
                             .EnumValue("MultiLineEnterSubmits", Lines::MultiLineEnterSubmits)
                             .EnumValue("MultiLineEnterBreaks", Lines::MultiLineEnterBreaks);
                     });
    using Rule = InputField::CharacterRule;
    // ApplyCharacterRule accepts the numbers 1 to 5 besides None; a rule added here with a higher
    // number would refuse every character until that range and the branches are extended.
    image.Add<Rule>("VeltoEngine.UI", "InputField/CharacterRule",
                    [](ambrel::ClassBuilder<Rule>& c)
                    {
                        c.EnumValue("None", Rule::None)
                            .EnumValue("WholeNumber", Rule::WholeNumber)
                            .EnumValue("DecimalFigure", Rule::DecimalFigure)
                            .EnumValue("LettersAndDigits", Rule::LettersAndDigits)
                            .EnumValue("PersonName", Rule::PersonName)
                            .EnumValue("MailAddress", Rule::MailAddress);
                    });
    // From here on no lambda is passed: these are classes that carry their own description, as the
    // two events do above.
    image.Add<InputField::EditEndedEvent>("VeltoEngine.UI", "InputField/EditEndedEvent");
    image.Add<InputField::TextChangedEvent>("VeltoEngine.UI", "InputField/TextChangedEvent");
    image.Add<CaretBlinkRoutine>("VeltoEngine.UI", "CaretBlinkRoutine");
    image.Add<DragOutsideRoutine>("VeltoEngine.UI", "DragOutsideRoutine");
    image.Add<InputField>("VeltoEngine.UI", "InputField");
}
} // namespace VeltoEngine::UI
