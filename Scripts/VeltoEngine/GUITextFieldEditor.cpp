/*
 * The caret, selection, editing, scrolling and drawing of an immediate-mode text field. The
 * selection is the text between caret and anchor, and no text is selected when the two are equal.
 * A key goes to ApplyKeyEvent, which looks it up in a table built on first use and hands the bound
 * command to ExecuteCommand, which runs the matching movement, selection or editing method.
 * Indexes count UTF-16 units of the content's text; SetCaret and SetAnchor hold them within 0 to
 * the length, so an edit stores its new text before it moves them. Rows and mouse points go
 * through the style's index and pixel conversions, lines and words through scans of the text.
 * UpdateScroll brings the caret into view when revealCaret asks for it, and DrawWithCaret draws
 * with the resulting scroll.
 */
#include "Scripts/VeltoEngine/GUITextFieldEditor.h"

#include <algorithm>
#include <string>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/CharInfo.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/RectOffset.h"

namespace VeltoEngine
{
namespace
{
// The two event types for which UpdateScrollForEvent leaves the scroll as it is.
constexpr int32_t kEditorRepaintEvent = 7;
constexpr int32_t kEditorLayoutEvent = 8;
// How far right of a row's last character a row-end search looks.
constexpr float kEditorRowEndReach = 5000.0f;
// Added to the line height for a move down, so the point lands in the next row.
constexpr float kEditorDownStep = 5.0f;

Ref<System::String> EditorString(std::u16string_view units)
{
    return Ref<System::String>(System::String::NewUtf16(units.data(), static_cast<int32_t>(units.size())));
}

// A view of the string's units, valid while the string is referenced.
std::u16string_view EditorUnits(const Ref<System::String>& text)
{
    // A null string reads as empty text, so the scans below need no null test of their own.
    if (text.GetObject() == nullptr)
        return std::u16string_view();
    return std::u16string_view(text->Chars(), static_cast<size_t>(text->Length()));
}

// The index of the last line feed at or before `from`, or -1. A start past
// the end searches from the last character.
int32_t EditorLastLineFeed(std::u16string_view text, int32_t from)
{
    if (text.empty())
        return -1;
    // A negative start skips the loop and gives -1. Callers add 1 to the result to get a line's
    // first index, so "not found" turns into 0, the start of the text.
    for (int32_t i = std::min(from, static_cast<int32_t>(text.size()) - 1); i >= 0; --i)
        if (text[static_cast<size_t>(i)] == u'\n')
            return i;
    return -1;
}
} // namespace

// Starts with the shared none style and an empty content object, so the accessors below, which
// raise on a null style or content, work from the start.
void TextFieldEditor::Ctor()
{
    style = GUIStyle::get_none();
    content = New<GUIContent>();
}

// The view points into the content's current string. Once SetUnits or SetText replaces that string
// the view must not be used again; editing methods therefore work on a std::u16string copy.
std::u16string_view TextFieldEditor::Units()
{
    if (content.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return EditorUnits(content->m_Text);
}

// Replaces the text but leaves caret and anchor alone, unlike SetText. A caller that shortens or
// lengthens the text has to place both afterwards.
void TextFieldEditor::SetUnits(std::u16string_view text)
{
    if (content.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    content->m_Text = EditorString(text);
}

// Counts UTF-16 units, so a character outside the basic plane counts as two. A null text counts as
// 0.
int32_t TextFieldEditor::Length()
{
    if (content.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return content->m_Text.GetObject() != nullptr ? content->m_Text->Length() : 0;
}

Ref<GUIStyle> TextFieldEditor::Style()
{
    if (style.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return style;
}

Ref<System::String> TextFieldEditor::GetText()
{
    if (content.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return content->m_Text;
}

// Both ends are pulled back into the new text: with the caret at 8, a new text of 5 units puts it
// at 5. The clamp writes the fields directly, so revealCaret is not set.
void TextFieldEditor::SetText(Ref<System::String> text)
{
    if (content.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    content->m_Text = text;
    const int32_t length = Length();
    caret = std::clamp(caret, 0, length);
    anchor = std::clamp(anchor, 0, length);
}

void TextFieldEditor::SetFieldRect(Rect rect)
{
    // An unchanged rectangle returns early, which saves measuring the content again in
    // UpdateScroll.
    if (Rect::Equal(rect, fieldRect))
        return;
    fieldRect = rect;
    UpdateScroll();
}

// Out-of-range indexes are clamped, so callers may pass caret - 1 or caret + 1 without a bounds
// test. Only a real change asks for a reveal; a call that leaves the caret where it was does not
// disturb the scroll.
void TextFieldEditor::SetCaret(int32_t index)
{
    const int32_t clamped = std::clamp(index, 0, Length());
    if (clamped != caret)
        revealCaret = true;
    caret = clamped;
}

// Clamped like the caret, but moving the anchor does not ask UpdateScroll to reveal anything.
void TextFieldEditor::SetAnchor(int32_t index)
{
    anchor = std::clamp(index, 0, Length());
}

// ---- character classes and index functions ----

int32_t TextFieldEditor::ClassifyCharacter(char16_t c)
{
    if (corlib::IsWhiteSpace(c))
        return 3;
    if (IsWordCharacter(c))
        return 0;
    return 1;
}

// The apostrophe counts as part of a word, so "don't" is one word and not three runs.
bool TextFieldEditor::IsWordCharacter(char16_t c)
{
    return corlib::IsLetter(c) || corlib::IsDecimalDigit(c) || c == u'\'';
}

// Each line break becomes one space, and a carriage return followed by a line feed counts as a
// single break: "a\r\nb" gives "a b", while "a\n\nb" gives "a", two spaces and "b".
Ref<System::String> TextFieldEditor::FlattenLineBreaks(Ref<System::String> text)
{
    const std::u16string_view units = EditorUnits(text);
    std::u16string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i)
    {
        if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
        {
            out.push_back(u' ');
            ++i;
        }
        else if (units[i] == u'\n' || units[i] == u'\r')
        {
            out.push_back(u' ');
        }
        else
        {
            out.push_back(units[i]);
        }
    }
    return EditorString(out);
}

// Steps back over spaces, then to the start of the run before them. In "foo bar" index 4 skips the
// space at 3, lands on the last "o" and returns 0. A tab or line feed is not skipped as a space
// is: it ends the search at its own index.
int32_t TextFieldEditor::PreviousRunStart(int32_t p)
{
    if (p <= 0)
        return 0;
    const std::u16string_view text = Units();
    int32_t i = std::min(p, static_cast<int32_t>(text.size())) - 1;
    if (i < 0)
        return 0;
    while (i > 0 && text[static_cast<size_t>(i)] == u' ')
        --i;
    const int32_t kind = ClassifyCharacter(text[static_cast<size_t>(i)]);
    if (kind != 3)
        while (i > 0 && ClassifyCharacter(text[static_cast<size_t>(i - 1)]) == kind)
            --i;
    return i;
}

// Leaves the run at p and then the white space after it, if that begins with a space. In "foo bar"
// index 0 passes "foo" to 3 and returns 4. A run followed directly by punctuation stops there:
// "foo,bar" from 0 gives 3.
int32_t TextFieldEditor::NextRunStart(int32_t p)
{
    const std::u16string_view text = Units();
    const int32_t length = static_cast<int32_t>(text.size());
    if (p >= length)
        return p;
    if (p < 0)
        p = 0;
    const char16_t c = text[static_cast<size_t>(p)];
    const int32_t kind = ClassifyCharacter(c);
    if (kind == 3)
    {
        // A tab or line feed is a stop of its own, so the move goes one unit past it and not over
        // the white space that follows.
        if (c == u'\t' || c == u'\n')
            return p + 1;
    }
    else
    {
        while (p < length && ClassifyCharacter(text[static_cast<size_t>(p)]) == kind)
            ++p;
    }
    if (p == length)
        return length;
    if (text[static_cast<size_t>(p)] != u' ')
        return p;
    while (p < length && corlib::IsWhiteSpace(text[static_cast<size_t>(p)]))
        ++p;
    return p;
}

// For a positive direction gives the index just past the run that holds p, otherwise the run's
// first index. In "one two" index 5 gives 7 or 4. An index outside the text comes back unchanged,
// so callers at the text's end first step back onto the last character.
int32_t TextFieldEditor::RunBoundary(int32_t p, int32_t direction)
{
    const std::u16string_view text = Units();
    const int32_t length = static_cast<int32_t>(text.size());
    if (p < 0 || p >= length)
        return p;
    const int32_t kind = ClassifyCharacter(text[static_cast<size_t>(p)]);
    if (direction > 0)
    {
        while (p < length && ClassifyCharacter(text[static_cast<size_t>(p)]) == kind)
            ++p;
        return p;
    }
    while (p >= 0 && ClassifyCharacter(text[static_cast<size_t>(p)]) == kind)
        --p;
    return p + 1;
}

// Skips what is not a word first and then the word itself, so the result lies after the next word
// and not before it: in "a, b" index 1 gives 4. NextRunStart differs in that it stops at
// punctuation.
int32_t TextFieldEditor::WordEndAfter(int32_t p)
{
    const std::u16string_view text = Units();
    const int32_t length = static_cast<int32_t>(text.size());
    p = std::clamp(p, 0, length);
    while (p < length && !IsWordCharacter(text[static_cast<size_t>(p)]))
        ++p;
    while (p < length && IsWordCharacter(text[static_cast<size_t>(p)]))
        ++p;
    return p;
}

// The mirror of WordEndAfter: from the end of "one two" it gives 4, and from 4 it passes the space
// and gives 0.
int32_t TextFieldEditor::WordStartBefore(int32_t p)
{
    const std::u16string_view text = Units();
    p = std::min(p, static_cast<int32_t>(text.size()));
    if (p <= 0)
        return 0;
    int32_t i = p - 1;
    while (i > 0 && !IsWordCharacter(text[static_cast<size_t>(i)]))
        --i;
    while (i >= 0 && IsWordCharacter(text[static_cast<size_t>(i)]))
        --i;
    return i + 1;
}

// The result is the index of the line feed itself, not the one after it, or the length for a last
// line without one.
int32_t TextFieldEditor::LineEndIndex(int32_t start)
{
    const std::u16string_view text = Units();
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = std::max(start, 0); i < length; ++i)
        if (text[static_cast<size_t>(i)] == u'\n')
            return i;
    return length;
}

// A row is what the style lays out, which word wrap may make shorter than a line between line
// feeds. The index is turned into a pixel, and the style is asked which index lies at the left
// edge at that height.
int32_t TextFieldEditor::RowStartIndex(int32_t index)
{
    const Vector2 at = Style()->GetCursorPixelPosition(fieldRect, content, index);
    return Style()->GetCursorStringIndex(fieldRect, content, Vector2(0.0f, at.y));
}

// Looks far to the right of the index at the same height and relies on the style to answer with
// the row's last position.
int32_t TextFieldEditor::RowEndIndex(int32_t index)
{
    const Vector2 at = Style()->GetCursorPixelPosition(fieldRect, content, index);
    return Style()->GetCursorStringIndex(fieldRect, content, Vector2(at.x + kEditorRowEndReach, at.y));
}

int32_t TextFieldEditor::IndexUnder(Vector2 point)
{
    return Style()->GetCursorStringIndex(fieldRect, content, point);
}

void TextFieldEditor::RefreshPixelPositions()
{
    caretPixel = Style()->GetCursorPixelPosition(fieldRect, content, caret);
}

// ---- movement ----

void TextFieldEditor::CaretLeft()
{
    if (caret == anchor)
    {
        const int32_t to = caret - 1;
        SetCaret(to);
        SetAnchor(to);
    }
    else if (anchor < caret)
    {
        SetCaret(anchor);
    }
    else
    {
        SetAnchor(caret);
    }
}

void TextFieldEditor::CaretRight()
{
    if (caret == anchor)
    {
        // SyncFocus may run OnFocusGained, which moves caret and anchor. The anchor is therefore
        // taken from the caret after the sync, not from a value worked out before it.
        SetCaret(caret + 1);
        SyncFocus();
        SetAnchor(caret);
    }
    else if (anchor > caret)
    {
        SetCaret(anchor);
    }
    else
    {
        SetAnchor(caret);
    }
}

// A selection first collapses to its later end. The point one pixel above the caret then falls in
// the row before, and the style finds the index nearest the same x there.
void TextFieldEditor::CaretUp()
{
    if (anchor < caret)
        SetAnchor(caret);
    else
        SetCaret(anchor);
    RefreshPixelPositions();
    caretPixel.y -= 1.0f;
    const int32_t to = IndexUnder(caretPixel);
    SetCaret(to);
    SetAnchor(to);
}

// A selection first collapses to its earlier end, the opposite of CaretUp. The point moves down by
// the line height and a little more, since the line height alone could land on the border between
// two rows.
void TextFieldEditor::CaretDown()
{
    if (caret < anchor)
        SetAnchor(caret);
    else
        SetCaret(anchor);
    RefreshPixelPositions();
    caretPixel.y += Style()->get_lineHeight() + kEditorDownStep;
    const int32_t to = IndexUnder(caretPixel);
    SetCaret(to);
    SetAnchor(to);
}

void TextFieldEditor::CaretLineStart()
{
    const std::u16string_view text = Units();
    // Searching from one before the earlier end leaves out a line feed at the caret itself, which
    // ends this line and does not start it.
    const int32_t found = EditorLastLineFeed(text, std::min(caret, anchor) - 1);
    const int32_t to = found + 1;
    SetCaret(to);
    SetAnchor(to);
}

void TextFieldEditor::CaretLineEnd()
{
    const int32_t to = LineEndIndex(std::max(caret, anchor));
    SetCaret(to);
    SetAnchor(to);
}

void TextFieldEditor::CaretTextStart()
{
    SetCaret(0);
    SetAnchor(0);
}

void TextFieldEditor::CaretTextEnd()
{
    const int32_t length = Length();
    SetCaret(length);
    SetAnchor(length);
}

void TextFieldEditor::CaretRowStart()
{
    const int32_t to = RowStartIndex(std::min(caret, anchor));
    SetCaret(to);
    SetAnchor(to);
}

void TextFieldEditor::CaretRowEnd()
{
    const int32_t to = RowEndIndex(std::max(caret, anchor));
    SetCaret(to);
    SetAnchor(to);
}

// A selection is first reduced to its earlier end. ExtendWordLeft relies on this order: it sets
// both ends equal beforehand so the search starts at its own caret.
void TextFieldEditor::CaretWordLeft()
{
    SetCaret(std::min(caret, anchor));
    SetCaret(WordStartBefore(caret));
    SetAnchor(caret);
}

void TextFieldEditor::CaretWordRight()
{
    SetCaret(std::max(caret, anchor));
    const int32_t to = WordEndAfter(caret);
    SetCaret(to);
    SetAnchor(to);
}

void TextFieldEditor::CaretParagraphForward()
{
    SetCaret(std::max(caret, anchor));
    if (caret < Length())
    {
        // Starting at caret + 1 passes a line feed the caret already stands on; otherwise repeated
        // calls would not advance. In "a\nb\nc" a caret at 1 goes to 3.
        const int32_t to = LineEndIndex(caret + 1);
        SetCaret(to);
        SetAnchor(to);
    }
}

void TextFieldEditor::CaretParagraphBackward()
{
    SetCaret(std::min(caret, anchor));
    // Starting two back passes the line feed just before a paragraph's start, so a caret already
    // there goes to the previous paragraph: in "a\nb\nc" a caret at 4 goes to 2. At 0 or 1 the
    // start of the text is the sole answer.
    const int32_t to = caret > 1 ? EditorLastLineFeed(Units(), caret - 2) + 1 : 0;
    SetCaret(to);
    SetAnchor(to);
}

// With a selection this only collapses it to its later end, as CaretRight does; the run search is
// for a lone caret.
void TextFieldEditor::CaretNextRunStart()
{
    if (HasSelection())
    {
        CaretRight();
        return;
    }
    const int32_t to = NextRunStart(caret);
    SetCaret(to);
    SetAnchor(to);
}

void TextFieldEditor::CaretPreviousRunStart()
{
    if (HasSelection())
    {
        CaretLeft();
        return;
    }
    const int32_t to = PreviousRunStart(caret);
    SetCaret(to);
    SetAnchor(to);
}

// ---- selection ----

void TextFieldEditor::ExtendLeft()
{
    // After SelectWordAtCaret the caret is at the word's end, so a plain step left would shrink
    // the selection. Swapping the ends first makes it grow: in "one two" with "two" selected,
    // caret 7 and anchor 4 become 4 and 7, and the caret then goes to 3. This happens for the
    // first extension only, as the flag is cleared next.
    if (freshWordSelection && anchor < caret)
    {
        const int32_t old = caret;
        SetCaret(anchor);
        SetAnchor(old);
    }
    freshWordSelection = false;
    SetCaret(caret - 1);
}

void TextFieldEditor::ExtendRight()
{
    if (freshWordSelection && caret < anchor)
    {
        const int32_t old = caret;
        SetCaret(anchor);
        SetAnchor(old);
    }
    freshWordSelection = false;
    SetCaret(caret + 1);
}

// Moves the caret alone and leaves the anchor, unlike CaretUp, which collapses the selection
// before it measures.
void TextFieldEditor::ExtendUp()
{
    RefreshPixelPositions();
    caretPixel.y -= 1.0f;
    SetCaret(IndexUnder(caretPixel));
}

void TextFieldEditor::ExtendDown()
{
    RefreshPixelPositions();
    caretPixel.y += Style()->get_lineHeight() + kEditorDownStep;
    SetCaret(IndexUnder(caretPixel));
}

void TextFieldEditor::ExtendTextStart()
{
    SetCaret(0);
}

void TextFieldEditor::ExtendTextEnd()
{
    SetCaret(Length());
}

// Grows the selection to the start of the row of its earlier end, whichever end the caret is at,
// and leaves the caret there. ExtendRowStart differs: it keeps the anchor fixed, so the selection
// may shrink or flip.
void TextFieldEditor::ExpandToRowStart()
{
    if (caret >= anchor)
    {
        const int32_t old = caret;
        SetCaret(RowStartIndex(anchor));
        SetAnchor(old);
    }
    else
    {
        SetCaret(RowStartIndex(caret));
    }
}

// The mirror case: the later end grows to the end of its row and becomes the caret, while the
// earlier end becomes the anchor.
void TextFieldEditor::ExpandToRowEnd()
{
    if (anchor >= caret)
    {
        const int32_t old = caret;
        SetCaret(RowEndIndex(anchor));
        SetAnchor(old);
    }
    else
    {
        SetCaret(RowEndIndex(caret));
    }
}

void TextFieldEditor::ExtendRowStart()
{
    SetCaret(RowStartIndex(caret));
}

void TextFieldEditor::ExtendRowEnd()
{
    SetCaret(RowEndIndex(caret));
}

// Borrows CaretWordLeft by collapsing both ends onto the caret, moving them, and then restoring
// the anchor.
void TextFieldEditor::ExtendWordLeft()
{
    const int32_t a = anchor;
    const int32_t c = caret;
    SetAnchor(c);
    CaretWordLeft();
    SetAnchor(a);
    // A caret that started after the anchor stops at it and does not jump across. With anchor 5
    // and caret 7 in "one two" the word start is 4, so the caret is put at 5 and the selection
    // becomes empty.
    if (a < c)
        SetCaret(std::max(caret, anchor));
}

void TextFieldEditor::ExtendWordRight()
{
    const int32_t a = anchor;
    const int32_t c = caret;
    SetAnchor(c);
    CaretWordRight();
    SetAnchor(a);
    // The same stop in the other direction: in "one two" caret 0 and anchor 2 give word end 3,
    // which is cut to 2.
    if (c < a)
        SetCaret(std::min(caret, anchor));
}

void TextFieldEditor::ExtendPreviousRunStart()
{
    SetCaret(PreviousRunStart(caret));
}

void TextFieldEditor::ExtendNextRunStart()
{
    SetCaret(NextRunStart(caret));
}

void TextFieldEditor::ExtendParagraphBackward()
{
    if (caret > 1)
    {
        const bool wasAfter = caret > anchor;
        SetCaret(EditorLastLineFeed(Units(), caret - 2) + 1);
        // A caret coming back from after the anchor stops there once, so the selection empties
        // before it starts to grow on the other side.
        if (wasAfter && caret < anchor)
            SetCaret(anchor);
    }
    else
    {
        SetCaret(0);
        SetAnchor(0);
    }
}

void TextFieldEditor::ExtendParagraphForward()
{
    if (caret < Length())
    {
        const bool wasBefore = caret < anchor;
        SetCaret(LineEndIndex(caret + 1));
        if (wasBefore && caret > anchor)
            SetCaret(anchor);
    }
}

// The caret goes to the start and the anchor to the end, so a reveal shows the beginning of a long
// text.
void TextFieldEditor::SelectEverything()
{
    SetCaret(0);
    SetAnchor(Length());
}

void TextFieldEditor::CollapseSelection()
{
    SetAnchor(caret);
}

// ---- editing ----

void TextFieldEditor::RemoveRange(int32_t from, int32_t to)
{
    std::u16string text(Units());
    from = std::clamp(from, 0, static_cast<int32_t>(text.size()));
    to = std::clamp(to, from, static_cast<int32_t>(text.size()));
    text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    SetUnits(text);
}

// Returns whether text was removed. Both ends finish on the lower index, which is the one index of
// the two that the removal does not shift.
bool TextFieldEditor::DeleteSelected()
{
    if (caret == anchor)
        return false;
    if (caret < anchor)
    {
        RemoveRange(caret, anchor);
        SetAnchor(caret);
    }
    else
    {
        RemoveRange(anchor, caret);
        SetCaret(anchor);
    }
    return true;
}

bool TextFieldEditor::DeleteForward()
{
    if (HasSelection())
        return DeleteSelected();
    if (caret >= Length())
        return false;
    // The caret stays put, since the following text moves up to it.
    RemoveRange(caret, caret + 1);
    return true;
}

bool TextFieldEditor::DeleteBackward()
{
    if (HasSelection())
        return DeleteSelected();
    if (caret <= 0)
        return false;
    const int32_t to = caret - 1;
    RemoveRange(to, caret);
    SetCaret(to);
    SetAnchor(to);
    return true;
}

bool TextFieldEditor::DeleteWordBackward()
{
    if (HasSelection())
        return DeleteSelected();
    // The previous run start equals the caret only at the start of the text, where there is
    // nothing to remove.
    const int32_t p = PreviousRunStart(caret);
    if (p == caret)
        return false;
    RemoveRange(p, caret);
    SetCaret(p);
    SetAnchor(p);
    return true;
}

bool TextFieldEditor::DeleteWordForward()
{
    if (HasSelection())
        return DeleteSelected();
    const int32_t p = NextRunStart(caret);
    // A caret on a carriage return has no run after it: nothing is removed,
    // so nothing is reported as changed.
    if (caret >= Length() || p <= caret)
        return false;
    RemoveRange(caret, p);
    return true;
}

bool TextFieldEditor::DeleteToLineStart()
{
    if (HasSelection())
        return DeleteSelected();
    // At the start of a line the search finds the line feed just before the caret, so p equals the
    // caret: the line feed is kept and no change is reported.
    const int32_t p = EditorLastLineFeed(Units(), caret - 1) + 1;
    if (p == caret)
        return false;
    RemoveRange(p, caret);
    SetCaret(p);
    SetAnchor(p);
    return true;
}

// The copy has to come first, as the deletion removes the text it reads. With nothing selected the
// clipboard keeps its contents and the result is false.
bool TextFieldEditor::CutSelection()
{
    CopySelection();
    return DeleteSelected();
}

void TextFieldEditor::CopySelection()
{
    if (caret == anchor)
        return;
    const std::u16string_view text = Units();
    const int32_t from = std::min(caret, anchor);
    const int32_t to = std::max(caret, anchor);
    GUIUtility::set_systemCopyBuffer(EditorString(text.substr(static_cast<size_t>(from), size_t(to - from))));
}

bool TextFieldEditor::PasteClipboard()
{
    Ref<System::String> text = GUIUtility::get_systemCopyBuffer();
    if (text.GetObject() == nullptr || text->Length() == 0)
        return false;
    // A single-line field may not hold line breaks, so they are turned into spaces before the text
    // goes in.
    if (!multiline)
        text = FlattenLineBreaks(text);
    ReplaceSelectionWith(text);
    return true;
}

void TextFieldEditor::InsertCharacter(char16_t character)
{
    ReplaceSelectionWith(EditorString(std::u16string(1, character)));
}

// Inserts at the caret once the selection is gone and leaves the caret after the new text.
// Replacing 1 to 3 of "abcd" with "X" gives "ad", then "aXd", with the caret at 2. A null text
// raises before the selection is deleted, so the field is unchanged in that case.
void TextFieldEditor::ReplaceSelectionWith(Ref<System::String> text)
{
    if (text.GetObject() == nullptr)
        Raise<System::ArgumentNullException>("value");
    DeleteSelected();
    std::u16string units(Units());
    const size_t at = static_cast<size_t>(std::clamp(caret, 0, static_cast<int32_t>(units.size())));
    units.insert(at, text->Chars(), static_cast<size_t>(text->Length()));
    // The longer text must be stored before the caret moves, because SetCaret clamps to the
    // current length.
    SetUnits(units);
    const int32_t to = caret + text->Length();
    SetCaret(to);
    SetAnchor(to);
}

// ---- focus and mouse ----

void TextFieldEditor::OnFocusLost()
{
    focused = false;
    scroll = Vector2(0.0f, 0.0f);
}

// A multi-line field puts the caret at the start with nothing selected; a single-line field
// selects all its text, so typing replaces it.
void TextFieldEditor::OnFocusGained()
{
    if (multiline)
    {
        SetAnchor(0);
        SetCaret(0);
    }
    else
    {
        SelectEverything();
    }
}

// Compares the engine's keyboard control with this field's ID and calls the gained or lost handler
// only when the state changes. While focus stays as it was, caret and selection are left alone, so
// it can be called often.
void TextFieldEditor::SyncFocus()
{
    const int32_t keyboard = GUIUtility::get_keyboardControl();
    if (focused)
    {
        if (controlId != keyboard)
            OnFocusLost();
        else
            return;
    }
    if (controlId == keyboard)
    {
        OnFocusGained();
        focused = true;
    }
}

void TextFieldEditor::PlaceCaretAt(Vector2 point)
{
    // The point is in the visible field while the style measures unscrolled text, so the scroll is
    // added before the lookup.
    SetAnchor(IndexUnder(Vector2(point.x + scroll.x, point.y + scroll.y)));
    Ref<Event> current = Event::get_current();
    if (current.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    // With shift held the caret keeps its place and the text between it and the clicked index
    // becomes the selection; without shift both ends meet there.
    if (!current->get_shift())
        SetCaret(anchor);
    SyncFocus();
}

// Plain dragging moves just the caret. In whole-unit mode both ends snap outwards to words or
// paragraphs around dragOrigin, the caret index saved by SetWholeUnitDrag. For words in "one two
// three" with the origin at 3, dragging to 5 puts the caret at 7 and the anchor at 0.
void TextFieldEditor::DragSelectTo(Vector2 point)
{
    int32_t p = IndexUnder(Vector2(point.x + scroll.x, point.y + scroll.y));
    if (!wholeUnitDrag)
    {
        SetCaret(p);
        return;
    }
    const int32_t length = Length();
    if (dragUnit == TextDragUnit::Words)
    {
        if (p >= dragOrigin)
        {
            // Past the last character RunBoundary would return the index as it is, so the search
            // starts on the last character.
            if (p >= length)
                p = length - 1;
            SetCaret(RunBoundary(p, 1));
            // An origin after a selected word lies just past its end, so the character before it
            // is the one inside the word. An origin of 0 gives -1, which SetAnchor clamps to 0.
            SetAnchor(RunBoundary(dragOrigin - 1, -1));
        }
        else
        {
            SetCaret(RunBoundary(p, -1));
            SetAnchor(RunBoundary(dragOrigin, 1));
        }
        return;
    }
    const std::u16string_view text = Units();
    if (p >= dragOrigin)
    {
        SetCaret(p < length ? LineEndIndex(p) : length);
        // SelectParagraphAtCaret leaves the caret past the paragraph's line feed, so going two
        // back steps over that feed and finds the one before the paragraph. In "ab\ncd\nef" an
        // origin of 6 searches from 4, finds 2 and gives anchor 3.
        SetAnchor(EditorLastLineFeed(text, std::max(0, dragOrigin - 2)) + 1);
    }
    else
    {
        SetCaret(p >= 1 ? EditorLastLineFeed(text, std::max(0, p - 2)) + 1 : 0);
        // From the text's end (a triple click on the last paragraph) the
        // search starts at the last character.
        SetAnchor(EditorLastLineFeed(text, dragOrigin));
    }
}

void TextFieldEditor::SelectWordAtCaret()
{
    SetAnchor(caret);
    const int32_t length = Length();
    if (length == 0)
        return;
    // At the end of the text there is no character under the caret, so both ends step back onto
    // the last one; a double click after the last word then still selects it. In "one two" index 7
    // becomes 6, and the run gives 4 to 7.
    if (caret >= length)
        SetCaret(length - 1);
    if (anchor >= length)
        SetAnchor(anchor - 1);
    SetCaret(RunBoundary(caret, 1));
    SetAnchor(RunBoundary(anchor, -1));
    // Tells ExtendLeft and ExtendRight that neither end has been chosen as the fixed one yet, so
    // they may swap them.
    freshWordSelection = true;
}

// The selection takes in the line feed that ends the paragraph: in "ab\ncd\nef" with both ends at
// 4 it runs from 3 to 6. In a last paragraph without a line feed, SetCaret clamps the extra step
// to the length.
void TextFieldEditor::SelectParagraphAtCaret()
{
    if (caret < Length())
        SetCaret(LineEndIndex(caret) + 1);
    if (anchor != 0)
        SetAnchor(EditorLastLineFeed(Units(), anchor - 1) + 1);
}

// The caret is recorded on every call, and DragSelectTo measures the drag from it, so the caret
// must be in place before the mode is turned on.
void TextFieldEditor::SetWholeUnitDrag(bool on)
{
    wholeUnitDrag = on;
    dragOrigin = caret;
}

// ---- scrolling and drawing ----

void TextFieldEditor::UpdateScroll()
{
    Ref<GUIStyle> s = Style();
    // Measured in a rectangle at the origin, so the caret's pixel does not depend on where the
    // field lies and can be compared with the scroll directly.
    caretPixel = s->GetCursorPixelPosition(Rect(0.0f, 0.0f, fieldRect.m_Width, fieldRect.m_Height), content, caret);
    Ref<RectOffset> padding = s->get_padding();
    const Rect view = padding->Remove(fieldRect);
    const float padLeft = static_cast<float>(padding->get_left());
    const float padTop = static_cast<float>(padding->get_top());
    const float padBottom = static_cast<float>(padding->get_bottom());
    const float contentWidth = s->CalcSize(content).x;
    const float contentHeight = s->CalcHeight(content, fieldRect.m_Width);
    const float lineHeight = s->get_lineHeight();

    // Content narrower than the field needs no horizontal scroll. Wider content is moved only when
    // a reveal is pending, and then just far enough: with a view 100 wide and left padding 3, a
    // caret at x 150 changes a scroll of 0 to 50, and a scroll of 200 to 147.
    if (contentWidth < fieldRect.m_Width)
    {
        scroll.x = 0.0f;
    }
    else if (revealCaret)
    {
        if (caretPixel.x + 1.0f > scroll.x + view.m_Width)
            scroll.x = caretPixel.x - view.m_Width;
        if (caretPixel.x < scroll.x + padLeft)
            scroll.x = caretPixel.x - padLeft;
    }

    if (contentHeight < view.m_Height)
    {
        scroll.y = 0.0f;
    }
    else if (revealCaret)
    {
        // The caret's whole row has to fit, so its line height is included. With a view 40 high,
        // top padding 2, line height 10 and the caret at y 72, a scroll of 0 becomes 40, which
        // puts the row's bottom on the view's lower edge.
        if (caretPixel.y + lineHeight > scroll.y + view.m_Height + padTop)
            scroll.y = caretPixel.y - view.m_Height - padTop + lineHeight;
        if (caretPixel.y < scroll.y + padTop)
            scroll.y = caretPixel.y - padTop;
    }
    // When text was deleted the scroll may lie past the new end, so it is pulled back until the
    // end of the content meets the bottom of the field. This applies without a pending reveal too.
    if (scroll.y > 0.0f && contentHeight - scroll.y < view.m_Height)
        scroll.y = contentHeight - view.m_Height - padTop - padBottom;
    // Content a little taller than the view but shorter than view and padding together makes the
    // line above negative: 42 - 40 - 2 - 2 is -2, which becomes 0.
    scroll.y = std::max(scroll.y, 0.0f);
    // The request is used up, so later calls leave the scroll where it is until the caret moves or
    // a command runs.
    revealCaret = false;
}

void TextFieldEditor::UpdateScrollForEvent(Ref<Event> event)
{
    if (event.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    const int32_t type = event->get_type();
    if (type != kEditorRepaintEvent && type != kEditorLayoutEvent)
        UpdateScroll();
}

// Shows the text given, with any input-method composition placed over the selection, by swapping
// it into the content for the duration of the draw. The content's text, the style's content offset
// and its clip offset are put back at the end; the style may be shared, so a change left in it
// would show in other controls.
void TextFieldEditor::DrawWithCaret(Ref<System::String> newText)
{
    Ref<GUIStyle> s = Style();
    Ref<System::String> kept = GetText();
    Ref<System::String> compositionText = Input::get_compositionString();
    const std::u16string_view composition = EditorUnits(compositionText);
    const std::u16string_view shown = EditorUnits(newText);
    const int32_t length = static_cast<int32_t>(shown.size());
    // The composition replaces the selection, whichever end the caret is at.
    const int32_t from = std::clamp(std::min(caret, anchor), 0, length);
    // Clamped to the text being drawn, which may be shorter than the content's own text that caret
    // and anchor belong to.
    const int32_t to = std::clamp(std::max(caret, anchor), 0, length);
    int32_t pos = caret;
    if (!composition.empty())
    {
        std::u16string composed(shown.substr(0, size_t(from)));
        composed.append(composition);
        composed.append(shown.substr(size_t(to)));
        content->m_Text = EditorString(composed);
        // The caret is drawn after the composition. With "hello", 1 to 3 selected and a
        // composition "XY", the content shows "hXYlo" and the position is 3.
        pos = from + static_cast<int32_t>(composition.size());
    }
    else
    {
        content->m_Text = newText;
    }
    caretPixel = s->GetCursorPixelPosition(Rect(0.0f, 0.0f, fieldRect.m_Width, fieldRect.m_Height), content, pos);
    const Vector2 keptOffset = s->get_contentOffset();
    // Scrolling is done by shifting the content against the scroll while the field's rectangle
    // stays where it is.
    s->set_contentOffset(Vector2(keptOffset.x - scroll.x, keptOffset.y - scroll.y));
    s->set_Internal_clipOffset(scroll);
    // The input method is given a point at the bottom of the caret's row, in the field's own
    // coordinates: the caret pixel is relative to the origin, so the field's position is added and
    // the scroll taken off.
    Input::set_compositionCursorPos(Vector2(caretPixel.x + fieldRect.m_XMin - scroll.x,
                                            caretPixel.y + fieldRect.m_YMin + s->get_lineHeight() - scroll.y));
    if (!composition.empty())
        s->DrawWithTextSelection(fieldRect, content, controlId, from, pos, true);
    else
        s->DrawWithTextSelection(fieldRect, content, controlId, caret, anchor);
    s->set_contentOffset(keptOffset);
    s->set_Internal_clipOffset(Vector2(0.0f, 0.0f));
    content->m_Text = kept;
}

// ---- keys and commands ----

void TextFieldEditor::BindKey(int32_t slot, const char* description, TextEditCommand command)
{
    StaticFields& statics = Statics<TextFieldEditor>();
    Ref<Event> event = Event::FromKeyDescription(Ref<System::String>(System::String::New(description)));
    // A later binding of an equal event replaces the earlier command.
    for (int32_t i = 0; i < slot; ++i)
        if ((*statics.keyEvents)[i]->Equals(Ref<System::Object>(event.Get())))
        {
            (*statics.keyCommands)[i] = static_cast<int32_t>(command);
            return;
        }
    (*statics.keyEvents)[slot] = event;
    (*statics.keyCommands)[slot] = static_cast<int32_t>(command);
}

// Builds the two parallel arrays once for all editors; index i in one belongs to index i in the
// other. They must exist before BindKey runs, since it writes into them.
void TextFieldEditor::EnsureKeyTable()
{
    StaticFields& statics = Statics<TextFieldEditor>();
    if (statics.keyEvents.GetObject() != nullptr)
        return;
    statics.keyEvents = Array<Event>::New(kBindingCount);
    statics.keyCommands = Array<int32_t>::New(kBindingCount);
    using C = TextEditCommand;
    struct Binding
    {
        const char* description;
        C command;
    };
    static const Binding kBindings[kBindingCount] = {
        {"left", C::CaretLeft},
        {"right", C::CaretRight},
        {"up", C::CaretUp},
        {"down", C::CaretDown},
        {"#left", C::ExtendLeft},
        {"#right", C::ExtendRight},
        {"#up", C::ExtendUp},
        {"#down", C::ExtendDown},
        {"delete", C::DeleteForward},
        {"backspace", C::DeleteBackward},
        {"#backspace", C::DeleteBackward},
        {"home", C::CaretRowStart},
        {"end", C::CaretRowEnd},
        {"^left", C::CaretWordLeft},
        {"^right", C::CaretWordRight},
        {"^up", C::CaretParagraphBackward},
        {"^down", C::CaretParagraphForward},
        {"&left", C::CaretPreviousRunStart},
        {"&right", C::CaretNextRunStart},
        {"&up", C::CaretParagraphBackward},
        {"&down", C::CaretParagraphForward},
        {"#&left", C::ExtendPreviousRunStart},
        {"#&right", C::ExtendNextRunStart},
        {"#^up", C::ExtendParagraphBackward},
        {"#^down", C::ExtendParagraphForward},
        {"#home", C::ExtendRowStart},
        {"#end", C::ExtendRowEnd},
        {"^delete", C::DeleteWordForward},
        {"^backspace", C::DeleteWordBackward},
        {"%backspace", C::DeleteToLineStart},
        {"^a", C::SelectEverything},
        {"^x", C::CutSelection},
        {"^c", C::CopySelection},
        {"^v", C::PasteClipboard},
        {"#delete", C::CutSelection},
        {"^insert", C::CopySelection},
        {"#insert", C::PasteClipboard},
    };
    for (int32_t i = 0; i < kBindingCount; ++i)
        BindKey(i, kBindings[i].description, kBindings[i].command);
}

// Returns whether a command is bound to the event, not whether the text changed: the result of
// ExecuteCommand is not passed on. A caller that needs to know about a change has to compare the
// text.
bool TextFieldEditor::ApplyKeyEvent(Ref<Event> event)
{
    EnsureKeyTable();
    if (event.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    const int32_t modifiers = event->get_modifiers();
    // Modifiers in the ignored mask would make the event differ from its bound form, so they are
    // cleared for the lookup. Both ways out below restore them, and the caller sees its event
    // unchanged.
    event->set_modifiers(modifiers & ~kEventModifierIgnored);
    StaticFields& statics = Statics<TextFieldEditor>();
    int32_t command = -1;
    for (int32_t i = 0; i < kBindingCount; ++i)
    {
        Ref<Event> bound = (*statics.keyEvents)[i];
        // A slot stays null when BindKey gave its command to an earlier equal event.
        if (bound.GetObject() != nullptr && bound->Equals(Ref<System::Object>(event.Get())))
        {
            command = (*statics.keyCommands)[i];
            break;
        }
    }
    if (command < 0)
    {
        event->set_modifiers(modifiers);
        return false;
    }
    ExecuteCommand(static_cast<TextEditCommand>(command));
    event->set_modifiers(modifiers);
    return true;
}

// Returns true when the command may have changed the text. Movement, selection and copying give
// false, and the editing commands pass on their own result.
bool TextFieldEditor::ExecuteCommand(TextEditCommand command)
{
    // Set for each command, even one that leaves the caret in place, so a key press brings back a
    // caret that was scrolled out of view at the next UpdateScroll.
    revealCaret = true;
    using C = TextEditCommand;
    switch (command)
    {
    case C::CaretLeft:
        CaretLeft();
        return false;
    case C::CaretRight:
        CaretRight();
        return false;
    case C::CaretUp:
        CaretUp();
        return false;
    case C::CaretDown:
        CaretDown();
        return false;
    case C::CaretLineStart:
        CaretLineStart();
        return false;
    case C::CaretLineEnd:
        CaretLineEnd();
        return false;
    case C::CaretTextStart:
        CaretTextStart();
        return false;
    case C::CaretTextEnd:
        CaretTextEnd();
        return false;
    case C::CaretRowStart:
        CaretRowStart();
        return false;
    case C::CaretRowEnd:
        CaretRowEnd();
        return false;
    case C::CaretWordLeft:
        CaretWordLeft();
        return false;
    case C::CaretWordRight:
        CaretWordRight();
        return false;
    case C::CaretParagraphForward:
        CaretParagraphForward();
        return false;
    case C::CaretParagraphBackward:
        CaretParagraphBackward();
        return false;
    case C::CaretNextRunStart:
        CaretNextRunStart();
        return false;
    case C::CaretPreviousRunStart:
        CaretPreviousRunStart();
        return false;
    case C::ExtendLeft:
        ExtendLeft();
        return false;
    case C::ExtendRight:
        ExtendRight();
        return false;
    case C::ExtendUp:
        ExtendUp();
        return false;
    case C::ExtendDown:
        ExtendDown();
        return false;
    case C::ExtendTextStart:
        ExtendTextStart();
        return false;
    case C::ExtendTextEnd:
        ExtendTextEnd();
        return false;
    case C::ExpandToRowStart:
        ExpandToRowStart();
        return false;
    case C::ExpandToRowEnd:
        ExpandToRowEnd();
        return false;
    case C::ExtendRowStart:
        ExtendRowStart();
        return false;
    case C::ExtendRowEnd:
        ExtendRowEnd();
        return false;
    case C::ExtendWordLeft:
        ExtendWordLeft();
        return false;
    case C::ExtendWordRight:
        ExtendWordRight();
        return false;
    case C::ExtendPreviousRunStart:
        ExtendPreviousRunStart();
        return false;
    case C::ExtendNextRunStart:
        ExtendNextRunStart();
        return false;
    case C::ExtendParagraphBackward:
        ExtendParagraphBackward();
        return false;
    case C::ExtendParagraphForward:
        ExtendParagraphForward();
        return false;
    case C::DeleteForward:
        return DeleteForward();
    case C::DeleteBackward:
        return DeleteBackward();
    case C::DeleteWordBackward:
        return DeleteWordBackward();
    case C::DeleteWordForward:
        return DeleteWordForward();
    case C::DeleteToLineStart:
        return DeleteToLineStart();
    case C::CutSelection:
        return CutSelection();
    case C::CopySelection:
        CopySelection();
        return false;
    case C::PasteClipboard:
        return PasteClipboard();
    case C::SelectEverything:
        SelectEverything();
        return false;
    case C::CollapseSelection:
        CollapseSelection();
        return false;
    }
    // Reached for a value that no case handles, such as an integer cast to the enum. It is logged
    // and reported as no change, and the text stays as it was.
    const std::string text =
        "TextFieldEditor: no editing command has the value " + std::to_string(static_cast<int32_t>(command));
    Debug::LogAsMessage(Ref<System::Object>(System::String::New(text.c_str())));
    return false;
}

void TextFieldEditor::DescribeClass(ambrel::ClassBuilder<TextFieldEditor>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .VELTO_FIELD(TextFieldEditor, touchKeyboard)
        .VELTO_FIELD(TextFieldEditor, controlId)
        .VELTO_FIELD(TextFieldEditor, style)
        .VELTO_FIELD(TextFieldEditor, multiline)
        .VELTO_FIELD(TextFieldEditor, focused)
        .VELTO_FIELD(TextFieldEditor, scroll)
        .VELTO_FIELD(TextFieldEditor, content)
        .VELTO_FIELD(TextFieldEditor, fieldRect)
        .VELTO_FIELD(TextFieldEditor, caret)
        .VELTO_FIELD(TextFieldEditor, anchor)
        .VELTO_FIELD(TextFieldEditor, revealCaret)
        .VELTO_FIELD(TextFieldEditor, caretPixel)
        .VELTO_FIELD(TextFieldEditor, wholeUnitDrag)
        .VELTO_FIELD(TextFieldEditor, dragOrigin)
        .VELTO_FIELD(TextFieldEditor, freshWordSelection)
        .StaticField("keyEvents", &s_Statics.keyEvents, ambrel::kFieldPrivate)
        .StaticField("keyCommands", &s_Statics.keyCommands, ambrel::kFieldPrivate)
        .Constructor<&TextFieldEditor::Ctor>();
}

void DescribeGUITextFieldClasses(ambrel::ImageBuilder& image)
{
    image.Add<TextFieldEditor>("VeltoEngine", "TextFieldEditor");
}
} // namespace VeltoEngine
