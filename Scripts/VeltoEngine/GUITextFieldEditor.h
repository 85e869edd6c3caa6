#pragma once
// VeltoEngine.TextFieldEditor: the editing state behind one immediate-mode
// text field (one per control ID in GUIStateStore): the text, the caret and
// the selection anchor, the text's scroll offset inside the field, the mouse
// selection modes and the keyboard command table. Indices are positions
// between UTF-16 units, 0 to the text length; every index passes through the
// clamping setters. All measuring is the field style's.
//
// Main thread only, inside a GUI pass.
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
// The editing commands, dispatched by number (8, 9, 24 and 25 are unused).
enum class TextEditCommand : int32_t
{
    CaretLeft = 0,
    CaretRight = 1,
    CaretUp = 2,
    CaretDown = 3,
    CaretLineStart = 4,
    CaretLineEnd = 5,
    CaretTextStart = 6,
    CaretTextEnd = 7,
    CaretRowStart = 10,
    CaretRowEnd = 11,
    CaretWordLeft = 12,
    CaretWordRight = 13,
    CaretParagraphForward = 14,
    CaretParagraphBackward = 15,
    CaretNextRunStart = 16,
    CaretPreviousRunStart = 17,
    ExtendLeft = 18,
    ExtendRight = 19,
    ExtendUp = 20,
    ExtendDown = 21,
    ExtendTextStart = 22,
    ExtendTextEnd = 23,
    ExpandToRowStart = 26,
    ExpandToRowEnd = 27,
    ExtendRowStart = 28,
    ExtendRowEnd = 29,
    ExtendWordLeft = 30,
    ExtendWordRight = 31,
    ExtendPreviousRunStart = 32,
    ExtendNextRunStart = 33,
    ExtendParagraphBackward = 34,
    ExtendParagraphForward = 35,
    DeleteForward = 36,
    DeleteBackward = 37,
    DeleteWordBackward = 38,
    DeleteWordForward = 39,
    DeleteToLineStart = 40,
    CutSelection = 41,
    CopySelection = 42,
    PasteClipboard = 43,
    SelectEverything = 44,
    CollapseSelection = 45,
};

enum class TextDragUnit : uint8_t
{
    Words = 0,
    Paragraphs = 1,
};

class TextFieldEditor : public System::Object
{
public:
    static constexpr int32_t kBindingCount = 37;

    Ref<TouchScreenKeyboard> touchKeyboard;
    int32_t controlId = 0;
    Ref<GUIStyle> style;
    bool multiline = false;
    bool focused = false;
    Vector2 scroll{0.0f, 0.0f};
    Ref<GUIContent> content;
    Rect fieldRect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t caret = 0;
    int32_t anchor = 0;
    bool revealCaret = false;
    Vector2 caretPixel{0.0f, 0.0f};
    bool wholeUnitDrag = false;
    int32_t dragOrigin = 0;
    TextDragUnit dragUnit = TextDragUnit::Words;
    bool freshWordSelection = false;

    struct StaticFields
    {
        // The bound key events, and their commands in the same order; built
        // on the first key event and never changed.
        Ref<Array<Event>> keyEvents;
        Ref<Array<int32_t>> keyCommands;
    };
    static inline StaticFields s_Statics;

    void Ctor();

    Ref<System::String> GetText();
    void SetText(Ref<System::String> text);
    Rect GetFieldRect() { return fieldRect; }
    void SetFieldRect(Rect rect);
    int32_t GetCaret() { return caret; }
    void SetCaret(int32_t index);
    int32_t GetAnchor() { return anchor; }
    void SetAnchor(int32_t index);
    bool HasSelection() { return caret != anchor; }

    bool ApplyKeyEvent(Ref<Event> event);
    bool ExecuteCommand(TextEditCommand command);
    void InsertCharacter(char16_t character);
    void ReplaceSelectionWith(Ref<System::String> text);
    bool DeleteSelected();

    void PlaceCaretAt(Vector2 point);
    void DragSelectTo(Vector2 point);
    void SelectWordAtCaret();
    void SelectParagraphAtCaret();
    void SetWholeUnitDrag(bool on);
    void SetDragUnit(TextDragUnit unit) { dragUnit = unit; }
    void SyncFocus();
    void UpdateScroll();
    void UpdateScrollForEvent(Ref<Event> event);
    void DrawWithCaret(Ref<System::String> newText);

    // Movement.
    void CaretLeft();
    void CaretRight();
    void CaretUp();
    void CaretDown();
    void CaretLineStart();
    void CaretLineEnd();
    void CaretTextStart();
    void CaretTextEnd();
    void CaretRowStart();
    void CaretRowEnd();
    void CaretWordLeft();
    void CaretWordRight();
    void CaretParagraphForward();
    void CaretParagraphBackward();
    void CaretNextRunStart();
    void CaretPreviousRunStart();
    // Selection.
    void ExtendLeft();
    void ExtendRight();
    void ExtendUp();
    void ExtendDown();
    void ExtendTextStart();
    void ExtendTextEnd();
    void ExpandToRowStart();
    void ExpandToRowEnd();
    void ExtendRowStart();
    void ExtendRowEnd();
    void ExtendWordLeft();
    void ExtendWordRight();
    void ExtendPreviousRunStart();
    void ExtendNextRunStart();
    void ExtendParagraphBackward();
    void ExtendParagraphForward();
    void SelectEverything();
    void CollapseSelection();
    // Editing: true when the text changed.
    bool DeleteForward();
    bool DeleteBackward();
    bool DeleteWordBackward();
    bool DeleteWordForward();
    bool DeleteToLineStart();
    bool CutSelection();
    void CopySelection();
    bool PasteClipboard();

    // 3 white space, 0 word (letters, decimal digits, the apostrophe), 1 other.
    static int32_t ClassifyCharacter(char16_t c);
    static bool IsWordCharacter(char16_t c);
    // A Windows line break, then every line feed and carriage return, each
    // becomes one space.
    static Ref<System::String> FlattenLineBreaks(Ref<System::String> text);

    int32_t PreviousRunStart(int32_t p);
    int32_t NextRunStart(int32_t p);
    int32_t RunBoundary(int32_t p, int32_t direction);
    int32_t WordEndAfter(int32_t p);
    int32_t WordStartBefore(int32_t p);
    int32_t LineEndIndex(int32_t start);
    int32_t RowStartIndex(int32_t index);
    int32_t RowEndIndex(int32_t index);
    void RefreshPixelPositions();

    static void EnsureKeyTable();

    static void DescribeClass(ambrel::ClassBuilder<TextFieldEditor>& c);

private:
    // A view of the text being edited, valid until the text is replaced.
    std::u16string_view Units();
    void SetUnits(std::u16string_view text);
    int32_t Length();
    Ref<GUIStyle> Style();
    int32_t IndexUnder(Vector2 point);
    void OnFocusLost();
    void OnFocusGained();
    void RemoveRange(int32_t from, int32_t to);
    static void BindKey(int32_t slot, const char* description, TextEditCommand command);
};

void DescribeGUITextFieldClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
