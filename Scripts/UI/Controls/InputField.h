#pragma once
// VeltoEngine.UI.InputField: the text entry control. It shows its content
// through a Text it does not own and draws the caret and the selection in a
// mesh of its own, on a child object beside the text.
//
// Settings: a content kind presets the entry kind, keyboard kind, line mode
// and character rule; changing one of those by hand makes the kind Custom.
// The content passes the character rule (or the caller's validator) and the
// character limit on every way in.
//
// Editing: where the platform has an on-screen keyboard, the keyboard owns
// the editing and the field mirrors its text every frame (with cancel and
// restore); elsewhere the field edits in place from the queued key events
// (caret and selection moves, clipboard, word and line moves). A masked
// field never copies its content out.
//
// Main thread only. Listeners of the two events may re-enter: the field
// reads its state again after each raise.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/Input.h"

namespace VeltoEngine::UI
{
class InputSource;

class InputField : public Selectable,
                   public IPointerClickReceiver,
                   public IDragStartReceiver,
                   public IDragReceiver,
                   public IDragEndReceiver,
                   public ISelectedTickReceiver,
                   public ISubmitReceiver,
                   public ICanvasRebuildable,
                   public ILayoutSizeSource
{
public:
    enum class ContentKind : int32_t
    {
        Plain = 0,
        AutoCorrected = 1,
        WholeNumber = 2,
        DecimalFigure = 3,
        LettersAndDigits = 4,
        PersonName = 5,
        MailAddress = 6,
        Password = 7,
        PinCode = 8,
        Custom = 9,
    };
    enum class EntryKind : int32_t
    {
        Normal = 0,
        AutoCorrect = 1,
        Masked = 2,
    };
    enum class LineMode : int32_t
    {
        SingleLine = 0,
        MultiLineEnterSubmits = 1,
        MultiLineEnterBreaks = 2,
    };
    enum class CharacterRule : int32_t
    {
        None = 0,
        WholeNumber = 1,
        DecimalFigure = 2,
        LettersAndDigits = 3,
        PersonName = 4,
        MailAddress = 5,
    };
    enum class KeyOutcome : int32_t
    {
        Continue = 0,
        Finish = 1,
    };

    // (content, insertion index, candidate) -> the unit to insert, 0 for none.
    using CharacterValidator = System::Func<char16_t, Ref<System::String>, int32_t, char16_t>;

    class EditEndedEvent : public Events::VeltoEvent<System::String>
    {
    public:
        VELTO_OWN_EVENT_TYPE;
        void Ctor() { Events::VeltoEvent<System::String>::Ctor(); }
        static void DescribeClass(ambrel::ClassBuilder<EditEndedEvent>& c);
    };
    class TextChangedEvent : public Events::VeltoEvent<System::String>
    {
    public:
        VELTO_OWN_EVENT_TYPE;
        void Ctor() { Events::VeltoEvent<System::String>::Ctor(); }
        static void DescribeClass(ambrel::ClassBuilder<TextChangedEvent>& c);
    };

    // The choices the class makes once: the strings the text setter removes
    // (the null character in every mode; line feed and carriage return in a
    // single-line field), the e-mail local-part punctuation the mail rule
    // accepts, the word separators of word moves, the select-all command and
    // the caret object's name suffix.
    static constexpr char16_t kRemovedEverywhere = u'\0';
    static constexpr char16_t kRemovedSingleLine[2] = {u'\n', u'\r'};
    static constexpr const char16_t* kMailSpecials = u"!#$%&'*+-/=?^_`{|}~";
    static constexpr char16_t kWordSeparators[6] = {u' ', u'.', u',', u'\t', u'\n', u'\r'};
    static constexpr const char* kSelectAllCommand = "SelectAll";
    static constexpr const char* kCaretSuffix = " Caret";
    // Platforms whose hide-input setting is honoured; the last one never
    // activates on select.
    static constexpr int32_t kHideInputPlatforms[4] = {8, 11, 23, 31};
    static constexpr int32_t kNoActivateOnSelectPlatform = 31;

    void Ctor();

    // Content.
    Ref<System::String> GetText() { return textValue; }
    void SetText(Ref<System::String> value);
    Ref<System::String> get_text() { return GetText(); }
    void set_text(Ref<System::String> value) { SetText(value); }
    char16_t ApplyCharacterRule(Ref<System::String> text, int32_t index, char16_t ch);
    // The caller's validator when set, else the character rule when there is
    // one, else the unit itself; 0 refuses it.
    char16_t FilterCharacter(Ref<System::String> text, int32_t index, char16_t ch);
    void SendValueChanged();
    void SendEditEnded();

    // Settings.
    Ref<Text> get_TextGraphic() { return textGraphic; }
    void set_TextGraphic(Ref<Text> value);
    Ref<Graphic> get_PlaceholderGraphic() { return placeholderGraphic; }
    void set_PlaceholderGraphic(Ref<Graphic> value);
    float get_CaretBlinkRate() { return blinkRate; }
    void set_CaretBlinkRate(float value);
    int32_t get_CaretWidth() { return caretThickness; }
    void set_CaretWidth(int32_t value);
    Color get_CaretColor();
    void set_CaretColor(Color value);
    bool get_UseCaretTint() { return useCaretTint; }
    void set_UseCaretTint(bool value);
    Color get_SelectionColor() { return selectionColor; }
    void set_SelectionColor(Color value);
    Ref<EditEndedEvent> get_OnEditEnded() { return onEditEnded; }
    void set_OnEditEnded(Ref<EditEndedEvent> value);
    Ref<TextChangedEvent> get_OnValueChanged() { return onValueChanged; }
    void set_OnValueChanged(Ref<TextChangedEvent> value);
    [[deprecated("onValueChange has been renamed to onValueChanged")]] Ref<TextChangedEvent> get_onValueChange()
    {
        return onValueChanged;
    }
    [[deprecated("onValueChange has been renamed to onValueChanged")]] void
    set_onValueChange(Ref<TextChangedEvent> value)
    {
        set_OnValueChanged(value);
    }
    Ref<CharacterValidator> get_OnValidateInput() { return onValidateInput; }
    void set_OnValidateInput(Ref<CharacterValidator> value);
    int32_t get_CharacterLimit() { return characterLimit; }
    void set_CharacterLimit(int32_t value);
    ContentKind get_ContentKind() { return static_cast<ContentKind>(contentKind); }
    void set_ContentKind(ContentKind value);
    LineMode get_LineMode() { return static_cast<LineMode>(lineMode); }
    void set_LineMode(LineMode value);
    EntryKind get_EntryKind() { return static_cast<EntryKind>(inputType); }
    void set_EntryKind(EntryKind value);
    int32_t get_KeyboardType() { return keyboardType; }
    void set_KeyboardType(int32_t value);
    CharacterRule get_CharacterRule() { return static_cast<CharacterRule>(validation); }
    void set_CharacterRule(CharacterRule value);
    char16_t get_AsteriskChar() { return asteriskChar; }
    void set_AsteriskChar(char16_t value);
    bool get_ReadOnly() { return refuseEdits; }
    void set_ReadOnly(bool value) { refuseEdits = value; }
    bool get_HideMobileInput() { return hideMobileInput; }
    void set_HideMobileInput(bool value) { hideMobileInput = value; }
    bool get_MultiLine();
    bool get_IsFocused() { return isFocused; }
    bool get_WasCanceled() { return editCanceled; }

    // Carets (composition length included).
    int32_t CompositionLength();
    int32_t get_CaretAnchorInternal() { return caretAnchor + CompositionLength(); }
    void set_CaretAnchorInternal(int32_t value);
    int32_t get_CaretFocusInternal() { return caretFocus + CompositionLength(); }
    void set_CaretFocusInternal(int32_t value);
    int32_t get_SelectionAnchorPosition() { return get_CaretAnchorInternal(); }
    void set_SelectionAnchorPosition(int32_t value);
    int32_t get_SelectionFocusPosition() { return get_CaretFocusInternal(); }
    void set_SelectionFocusPosition(int32_t value);
    int32_t get_CaretPosition() { return get_CaretFocusInternal(); }
    void set_CaretPosition(int32_t value);
    bool HasSelection() { return get_CaretAnchorInternal() != get_CaretFocusInternal(); }

    // Keys and edits.
    KeyOutcome ProcessKey(Ref<Event> record);
    KeyOutcome HandleEvent(Ref<Event> record) { return ProcessKey(record); }
    void PumpEvents(Ref<UIEventData> record);
    void OnSelectedTick(Ref<UIEventData> record) override { PumpEvents(record); }
    void CaretLeft(bool extend, bool byWord);
    void CaretRight(bool extend, bool byWord);
    void CaretUp(bool extend, bool toFirst);
    void CaretUp(bool extend) { CaretUp(extend, true); }
    void CaretDown(bool extend, bool toLast);
    void CaretDown(bool extend) { CaretDown(extend, true); }
    void CaretToStart(bool extend);
    void CaretToEnd(bool extend);
    void SelectAllText();
    void CopySelection();
    int32_t NextWordStart();
    int32_t PreviousWordStart();
    void EraseSelection();
    void EraseBackward();
    void EraseForward();
    void InsertCharacter(char16_t c);
    virtual void AppendText(Ref<System::String> text);
    virtual void AppendCharacter(char16_t c);
    Ref<System::String> SelectedText();
    static Ref<System::String> get_Clipboard();
    static void set_Clipboard(Ref<System::String> value);
    static int32_t LineOfCharacter(Ref<TextGenerator> generator, int32_t index);
    static int32_t LineStartIndex(Ref<TextGenerator> generator, int32_t line);
    static int32_t LineEndIndex(Ref<TextGenerator> generator, int32_t line);
    int32_t CharacterAbove(int32_t index, bool toFirst);
    int32_t CharacterBelow(int32_t index, bool toLast);

    // Focus, keyboard and pointer.
    static bool HideMobileInputRule(int32_t platform, bool hideSetting);
    bool InPlaceEditing();
    void ActivateField();
    void ActivateNow();
    void DeactivateField();
    void LateUpdate();
    void OnSelect(Ref<UIEventData> record) override;
    void OnDeselect(Ref<UIEventData> record) override;
    void OnPointerClick(Ref<PointerEvent> record) override;
    void OnPointerDown(Ref<PointerEvent> record) override;
    void OnDragStart(Ref<PointerEvent> record) override;
    void OnDrag(Ref<PointerEvent> record) override;
    void OnDragEnd(Ref<PointerEvent> record) override;
    void OnSubmit(Ref<UIEventData> record) override;
    void ApplyStateVisuals(InteractionState state, bool instant) override;
    void OnEnable() override;
    void OnDisable() override;
    void RefreshLabelNow() { RefreshLabel(); }
    // Outside the rectangle during a drag: one step toward the pointer.
    void DragOutsideStep(Ref<PointerEvent> record);
    bool DragStillOutside() { return dragActive && dragOutside; }
    // A screen point in the text graphic's local space: the point itself
    // without a canvas, through the graphic's transform on an overlay canvas,
    // (0, 0) on another canvas without a camera, and otherwise where the
    // camera's ray meets the graphic's plane ((0, 0) when it does not).
    [[deprecated("This function is no longer used. Please use "
                 "RectTransformUtility.ScreenPointToLocalPointInRectangle() instead.")]] Vector2
    ScreenPointToTextLocal(Vector2 screenPoint);

    // The canvas rebuild queue's element: the caret mesh in the late phase.
    void Rebuild(RebuildPhase phase) override;
    Ref<Transform> GetTransform() override { return get_transform(); }
    void OnLayoutRebuildDone() override {}
    void OnGraphicRebuildDone() override {}
    bool IsDestroyed() override { return UIComponentBase::IsDestroyed(); }

    void MeasureHorizontal() override {}
    void MeasureVertical() override {}
    float WidthMinimum() override { return 0.0f; }
    float WidthPreferred() override;
    float WidthFlexible() override { return -1.0f; }
    float HeightMinimum() override { return 0.0f; }
    float HeightPreferred() override;
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return 1; }

    // Caret, selection and the shown slice.
    void RefreshLabel();
    void FitDrawRange(int32_t caret);
    int32_t CharacterIndexAt(Vector2 localPoint);
    int32_t LineAtPoint(Vector2 localPoint, Ref<TextGenerator> generator);
    void BuildCaretMesh();
    void ShowCaret();
    void StartBlinking();
    // One step of the blink: the on phase from the time since the last move.
    void BlinkStep();
    void RefreshCaretMaterial();
    void AlignCaretTransform();
    bool SelectionInView();
    void MarkCaretDirty();

    Ref<TextGenerator> get_InputGenerator();

    Ref<Text> textGraphic;
    Ref<Graphic> placeholderGraphic;
    int32_t contentKind = 0;
    int32_t inputType = 0;
    char16_t asteriskChar = u'*';
    int32_t keyboardType = 0;
    int32_t lineMode = 0;
    bool hideMobileInput = false;
    int32_t validation = 0;
    int32_t characterLimit = 0;
    Ref<EditEndedEvent> onEditEnded;
    Ref<TextChangedEvent> onValueChanged;
    Ref<CharacterValidator> onValidateInput;
    Color caretTint{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
    bool useCaretTint = false;
    Color selectionColor{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
    Ref<System::String> textValue;
    float blinkRate = 0.85f;
    int32_t caretThickness = 1;
    bool refuseEdits = false;

    Ref<TouchScreenKeyboard> screenKeyboard;
    int32_t caretAnchor = 0;
    int32_t caretFocus = 0;
    Ref<RectTransform> caretRect;
    Ref<Array<UIVertex>> caretVertices;
    Ref<TextGenerator> inputGenerator;
    Ref<CanvasRenderer> caretRenderer;
    Ref<Mesh> caretMesh;
    bool labelUpdateGuard = false;
    bool isFocused = false;
    bool activateNextUpdate = false;
    bool dragActive = false;
    bool dragOutside = false;
    bool caretVisible = false;
    Ref<System::Collections::IEnumerator> blinkRoutine;
    Ref<System::Collections::IEnumerator> dragRoutine;
    float blinkStart = 0.0f;
    int32_t drawStart = 0;
    int32_t drawEnd = 0;
    Ref<System::String> textBeforeEdit;
    bool editCanceled = false;
    bool focusTransitionDone = false;
    Ref<Event> eventBuffer;
    Ref<Graphic::DirtyCallback> caretDirtyCallback;
    Ref<Graphic::DirtyCallback> labelCallback;
    Ref<Graphic::DirtyCallback> caretMaterialCallback;

    static void DescribeClass(ambrel::ClassBuilder<InputField>& c);

private:
    void ApplyContentKind();
    void ApplyOverflowRule();
    void SwitchToCustomUnless(std::initializer_list<ContentKind> allowed);
    void SetKindCustomIfNeeded();
    Ref<InputSource> FieldInputSource();
    void TakeCaretFromKeyboard();
    void MirrorKeyboard();
    void StoreContent(const std::u16string& content);
    void AddCaretQuad(Ref<VertexHelper> helper, Vector2 snap);
    void AddSelectionQuads(Ref<VertexHelper> helper, Vector2 snap);
    void CreateCaretObject();
    bool MayDrag(Ref<PointerEvent> record);
    bool MapToText(Ref<PointerEvent> record, Vector2& local);
};

void DescribeInputFieldClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
