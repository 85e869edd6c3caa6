/*
 * Turns queued input events into caret moves, selections and text edits for a focused field.
 * PumpEvents drains the event buffer and hands key events to ProcessKey, which calls a caret,
 * erase or clipboard method or lets the character go on to AppendCharacter and InsertCharacter.
 * Anchor and focus are the two ends of the selection: extending moves the focus alone, while a
 * plain move sets both. Edits work on a UTF-16 copy of the text, store it with StoreContent, then
 * place the caret. EraseSelection sends no change notice itself, so its callers do that once their
 * whole edit is finished.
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
bool IsSeparator(char16_t c)
{
    return std::find(std::begin(InputField::kWordSeparators), std::end(InputField::kWordSeparators), c) !=
           std::end(InputField::kWordSeparators);
}
} // namespace

// ---- Keys and edits ----

Ref<System::String> InputField::get_Clipboard()
{
    return GUIUtility::get_systemCopyBuffer();
}

void InputField::set_Clipboard(Ref<System::String> value)
{
    GUIUtility::set_systemCopyBuffer(value);
}

// Copying with nothing selected still replaces the clipboard, because SelectedText then returns an
// empty string. A masked field likewise overwrites the clipboard with empty text.
void InputField::CopySelection()
{
    // A masked field's content never leaves it.
    set_Clipboard(inputType == static_cast<int32_t>(EntryKind::Masked) ? System::String::New("") : SelectedText());
}

InputField::KeyOutcome InputField::ProcessKey(Ref<Event> record)
{
    const int32_t modifiers = record->get_modifiers();
    const int32_t shortcutFlag = SystemInfo::get_operatingSystemFamily() == 1 ? 8 : 2;
    // A shortcut needs the platform's flag with bits 1 and 4 both clear. With flag 2, modifiers of
    // 3 are therefore no shortcut, but they do set both extend and byWord for the arrow keys.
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
    // The letter cases break out of the switch when no shortcut is held, so the key goes on to the
    // character path below and types normally.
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
            // The copy has to come before the erase, which removes the selected text.
            // EraseSelection neither notifies nor redraws, so both happen here.
            CopySelection();
            EraseSelection();
            SendValueChanged();
            RefreshLabel();
            return KeyOutcome::Continue;
        }
        break;
    case 13:
    case 271:
        // With MultiLineEnterBreaks the key falls through to the character path, where 13 becomes
        // 10 and is inserted as a line break. In the other modes it ends the edit.
        if (lineMode != static_cast<int32_t>(LineMode::MultiLineEnterBreaks))
            return KeyOutcome::Finish;
        break;
    case 27:
        // DeactivateField reads this flag and puts back the text saved when editing began.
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
    // Tab and line feed skip the font lookup because a font need not have glyphs for them. Any
    // other character except 127 is accepted only if the label's font has it, so text that can't
    // be drawn isn't typed.
    bool accepted = false;
    if (c == 127)
        accepted = false;
    else if (c == 9 || c == 10)
        accepted = true;
    else if (!FieldIsNull(textGraphic) && !FieldIsNull(textGraphic->get_Font()))
        accepted = textGraphic->get_Font()->HasCharacter(c);
    if (accepted)
        AppendCharacter(c);
    // A key event can carry no character while a composition is in progress. Nothing is inserted
    // then, but the label is redrawn so it can follow the composition.
    if (c == 0 && CompositionLength() > 0)
        RefreshLabel();
    return KeyOutcome::Continue;
}

// Handles all waiting events in one call and redraws the label once at the end, which is why
// InsertCharacter doesn't redraw. The event passed in is marked as used even if nothing in the
// buffer was consumed.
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
                // Finishing leaves the loop at once, so events still queued behind this key are
                // not applied to a field that has lost focus.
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

// Without extend, an existing selection collapses to its lower end and the caret moves no further:
// anchor 2 and focus 5 both become 2. Otherwise the focus steps one unit or one word, and the
// anchor follows unless extending.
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

// Mirror of CaretLeft: a selection collapses to its higher end, so anchor 2 and focus 5 both
// become 5.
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

// Unlike CaretLeft, this collapses the selection and then still moves. The collapse must come
// first, because the line search starts from the focus it sets. In a single-line field the target
// is the start of the text.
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

// Collapses to the higher end before moving, so the search starts from the bottom of the old
// selection. In a single-line field the target is the end of the text.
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
        // The focus is copied from the anchor as read back through its getter, so both ends agree
        // on whatever value the setter kept.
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

// The anchor goes to the end and the focus to 0, so the moving end of the selection is at the
// start. On empty text both are 0 and nothing is selected.
void InputField::SelectAllText()
{
    set_CaretAnchorInternal(LengthOf(textValue.Get()));
    set_CaretFocusInternal(0);
}

// Finds the position just after the next separator, or the text length if there is none. The scan
// starts one past the focus: in a 5-unit text with a separator at index 2, focus 0 gives 3 and
// focus 3 gives 5.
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

// Scans back from two before the focus, so a separator directly before the caret is skipped and
// repeated calls make progress. With a separator at index 2, focus 5 gives 3, and focus 3 gives 0.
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

// Removes the selected units and collapses the caret to the lower end without notifying or
// redrawing. For anchor 4 and focus 1 it erases three units from index 1, then sets the anchor to
// 1. Both ends are clamped to the text, since erase throws for a start past the end.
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

// With no selection, removes the unit before the caret and steps back one: anchor 3 erases index 2
// and leaves the caret at 2. At the start of the text it returns without a change notice.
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
        // The caret can lie beyond the stored text, where erase would throw, so the unit is
        // removed only if it exists.
        if (anchor - 1 < static_cast<int32_t>(units.size()))
            units.erase(static_cast<size_t>(anchor - 1), 1);
        StoreContent(units);
        set_CaretAnchorInternal(anchor - 1);
        set_CaretFocusInternal(anchor - 1);
    }
    SendValueChanged();
    RefreshLabel();
}

// With no selection, removes the unit at the caret. The caret stays put because the following text
// shifts into its place. At the end of the text it returns without a notice.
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
    // The selection goes before the limit check, so typing over selected text works in a full
    // field: with a limit of 5, five units and two selected, the check sees 3.
    EraseSelection();
    if (characterLimit > 0 && LengthOf(textValue.Get()) >= characterLimit)
        return;
    std::u16string units = Units(textValue.Get());
    // Clamped because insert throws for a position past the end of the string.
    const size_t at = static_cast<size_t>(std::clamp(caretAnchor, 0, static_cast<int32_t>(units.size())));
    units.insert(at, 1, c);
    StoreContent(units);
    const int32_t next = get_CaretAnchorInternal() + 1;
    set_CaretAnchorInternal(next);
    set_CaretFocusInternal(next);
    SendValueChanged();
}

// Filters one typed character before inserting it; the filter may return a different character,
// and 0 means rejected. Nothing happens where the on-screen keyboard does the editing, since
// MirrorKeyboard brings in text there.
void InputField::AppendCharacter(char16_t c)
{
    if (refuseEdits || !InPlaceEditing())
        return;
    // The lower end is where the character will land once InsertCharacter has erased the
    // selection, so the filter judges it at that index.
    const int32_t index = std::min(get_CaretFocusInternal(), get_CaretAnchorInternal());
    const char16_t result = FilterCharacter(textValue, index, c);
    if (result == 0)
        return;
    InsertCharacter(result);
}

// Pasted text takes the same path as typing, so the filter and the limit apply to each character,
// and each insertion sends its own change notice. Units below 32 are dropped, apart from tab, line
// feed and carriage return.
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

// Looks along the line above for the first character whose cursor x is at or past the current one,
// which keeps the caret in roughly the same column. If that line is too short, the result is its
// last position. On the first line toFirst chooses between 0 and staying put.
int32_t InputField::CharacterAbove(int32_t index, bool toFirst)
{
    Ref<TextGenerator> generator = get_InputGenerator();
    Ref<TextGenerator::UICharInfoList> characters = generator->CharacterList();
    // Guards the lookup of this index's cursor position further down.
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

// Counterpart of CharacterAbove for the next line, falling back to that line's end. On the last
// line toLast chooses between the text length and staying put.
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
    // The end of the last line is the visible character count, so the loop also checks the
    // character list before indexing it.
    for (int32_t i = LineStartIndex(generator, line + 1); i < lineEnd && i < characters->Count(); ++i)
        if ((*characters)[i].cursorPos.x >= x)
            return i;
    return lineEnd;
}

} // namespace VeltoEngine::UI
