/*
 * Runs the field's focus cycle, its exchange of text with the on-screen keyboard, and pointer
 * selection. ActivateField only requests focus; LateUpdate later calls ActivateNow, which saves
 * the text and either opens the keyboard or prepares in-place typing. While a keyboard is in use,
 * LateUpdate copies its text and selection into the field through MirrorKeyboard. Edits end in
 * DeactivateField, which restores the saved text after a cancel and then reports the end of the
 * edit. OnEnable and OnDisable add and remove the label callbacks that keep caret and text drawn.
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

// ---- Focus, the on-screen keyboard and the pointer ----

bool InputField::HideMobileInputRule(int32_t platform, bool hideSetting)
{
    // The setting counts only on the listed platforms. On any other, the result is true even if
    // hideSetting is false.
    for (int32_t honoured : kHideInputPlatforms)
        if (platform == honoured)
            return hideSetting;
    return true;
}

bool InputField::InPlaceEditing()
{
    // The field handles typed characters itself exactly where no on-screen keyboard is supported.
    // AppendCharacter and AppendText do nothing otherwise.
    return !TouchScreenKeyboard::IsSupportedOnPlatform();
}

// Requests focus but doesn't take it, and ignores the request unless the field is active,
// interactable and has a label with a font. If the field is already focused and its keyboard was
// put away, the keyboard is shown again with the current text.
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
    // Skipped if this object is already selected, so activation doesn't select it a second time.
    if (system->get_SelectedObject().Get() != get_gameObject().Get())
        system->SetSelected(get_gameObject(), system->cachedBaseEvent);
    if (TouchScreenKeyboard::IsSupportedOnPlatform())
    {
        Ref<InputSource> source = FieldInputSource();
        if (!FieldIsNull(source) && source->get_TouchSupported())
            TouchScreenKeyboard::set_hideInput(HideMobileInputRule(Application::get_platform(), hideMobileInput));
        // The autocorrect argument is true only for the AutoCorrect type, so a masked field passes
        // false there and sets the extra last argument instead.
        const bool masked = inputType == static_cast<int32_t>(EntryKind::Masked);
        screenKeyboard =
            masked ? TouchScreenKeyboard::ShowKeyboard(textValue, keyboardType, false, get_MultiLine(), true)
                   : TouchScreenKeyboard::ShowKeyboard(textValue, keyboardType,
                                                       inputType == static_cast<int32_t>(EntryKind::AutoCorrect),
                                                       get_MultiLine());
        // Keyboard editing starts with the caret at the end, whereas in-place editing starts with
        // everything selected, so the first typed character replaces the old text.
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
    // Taken at the start of each edit so DeactivateField can restore it. Clearing the cancel flag
    // keeps an earlier cancel from undoing this edit.
    textBeforeEdit = textValue;
    editCanceled = false;
    ShowCaret();
    RefreshLabel();
}

// Ends the edit once; later calls return at the focus check. Focus is cleared before the text is
// restored and listeners are told, so a listener that calls back into this method does nothing.
void InputField::DeactivateField()
{
    if (!isFocused)
        return;
    // Lets ApplyStateVisuals show the real interaction state again.
    focusTransitionDone = false;
    isFocused = false;
    if (!FieldIsNull(placeholderGraphic))
        placeholderGraphic->set_enabled(LengthOf(textValue.Get()) == 0);
    if (!FieldIsNull(textGraphic) && get_interactable())
    {
        // Restoring comes before SendEditEnded, so listeners find the original text after a
        // cancel.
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

// Converts the keyboard's start and length into anchor and focus: start 2 and length 3 give 2 and
// 5. LateUpdate can lead here every frame, so the blink timer restarts and the label redraws only
// after a real change.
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

// Rebuilds the field's text from the keyboard's, character by character through FilterCharacter.
// If both texts already match, only the selection is taken over.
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
        // A field that refuses edits overrules the keyboard by writing its own text back.
        screenKeyboard->set_text(textValue);
        return;
    }
    // Emptied because the filter judges each character against the text accepted so far.
    // StoreContent in the loop keeps that text in step with kept.
    textValue = System::String::New("");
    std::u16string kept;
    for (char16_t c : Units(typed.Get()))
    {
        if (c == 13 || c == 3)
            c = 10;
        const char16_t result = FilterCharacter(textValue, static_cast<int32_t>(kept.size()), c);
        // In this mode a line break submits: for "ab", a line break and "cd", the keyboard is set
        // to "ab" and the edit ends before "cd" is read.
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
    // The limit applies after filtering, so rejected characters don't use up room. With a limit of
    // 3, accepted "abcde" is cut to "abc".
    if (characterLimit > 0 && static_cast<int32_t>(kept.size()) > characterLimit)
    {
        kept.resize(static_cast<size_t>(characterLimit));
        StoreContent(kept);
    }
    if (TouchScreenKeyboard::get_canGetSelection())
        TakeCaretFromKeyboard();
    else
        caretAnchor = caretFocus = LengthOf(textValue.Get());
    // The keyboard is written to only if filtering, line break conversion or trimming made the
    // texts differ.
    if (!SameString(textValue.Get(), typed.Get()))
        screenKeyboard->set_text(textValue);
    SendValueChanged();
    RefreshLabel();
}

void InputField::LateUpdate()
{
    if (activateNextUpdate)
    {
        // Cleared before acting, so one request activates once. A request that arrives while the
        // field is already focused is simply dropped.
        activateNextUpdate = false;
        if (!isFocused)
        {
            ActivateNow();
            return;
        }
    }
    if (InPlaceEditing() || !isFocused)
        return;
    // From here on the field is focused and an on-screen keyboard does the editing, so its state
    // is followed each frame.
    AlignCaretTransform();
    if (screenKeyboard.GetObject() == nullptr)
    {
        OnDeselect(nullptr);
        return;
    }
    if (screenKeyboard->get_done())
    {
        // The final text is taken before the edit ends. After a cancel, the flag set below makes
        // DeactivateField replace it with the saved text.
        if (!refuseEdits)
            SetText(screenKeyboard->get_text());
        // Tested again because DeactivateField clears the keyboard reference, should setting the
        // text lead there.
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

// Ends the edit before the base class handles the event. LateUpdate and MirrorKeyboard call it
// with a null event to finish keyboard editing.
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

// The first Pressed state is passed on as it is and sets the flag. After that, any state is drawn
// as Highlighted until DeactivateField clears the flag, so an edited field keeps its look when the
// pointer leaves.
void InputField::ApplyStateVisuals(InteractionState state, bool instant)
{
    if (focusTransitionDone)
        state = InteractionState::Highlighted;
    else if (state == InteractionState::Pressed)
        focusTransitionDone = true;
    Selectable::ApplyStateVisuals(state, instant);
}

// Shared gate for presses and drags. It fails while a keyboard object exists, so the pointer can't
// move the caret then.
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

// Maps a screen point into the label's local space. Without a canvas the point comes back
// unchanged. In render mode 0 screen coordinates serve directly as world coordinates; otherwise a
// camera ray is intersected with the label's plane.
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
    // Distance along the ray to the plane through the label's position. With a ray from z -10
    // towards +z and a label at z 0 facing along z, this is 10 / 1 = 10.
    const float distance = Vector3::DotProduct(transform->get_position() - ray.GetOrigin(), normal) / along;
    // Written as a negation so that a NaN distance is rejected too.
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
    // The index found is relative to the drawn part of the text, so drawStart turns it into an
    // index into the whole: hit 2 with drawStart 4 gives 6. Only the focus moves, so the selection
    // grows from the anchor.
    set_CaretFocusInternal(CharacterIndexAt(local) + drawStart);
    MarkCaretDirty();
    dragOutside = !RectTransformUtility::RectangleContainsScreenPoint(textGraphic->get_RectTransform(),
                                                                      record->position, record->PressCamera());
    // The null test prevents a second coroutine if the pointer leaves the label while one is still
    // recorded.
    if (dragOutside && dragRoutine.GetObject() == nullptr)
    {
        Ref<DragOutsideRoutine> routine = New<DragOutsideRoutine>(Ref<InputField>(this), record);
        dragRoutine = routine;
        StartCoroutineFromEnumerator(routine);
    }
    record->Use();
}

// Extends the selection by one step towards the pointer: a line up or down in a multi-line field,
// a character left or right otherwise. Inside the label's bounds on that axis nothing moves.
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
    // Read before the base class handles the press. Only a press on an already focused field
    // places the caret, so the press that gives focus leaves the selection made by ActivateNow
    // alone.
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
        // The callbacks are created once and kept, because OnDisable must pass the same objects to
        // remove them. They are made together, so testing the first covers all three.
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

// Ends the edit and undoes what OnEnable registered, before the base class is disabled.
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
    // Comes after DeactivateField because that marks the caret dirty, which could queue another
    // rebuild.
    CanvasRebuildQueue::Unregister(Ref<ICanvasRebuildable>(this));
    if (!FieldIsNull(caretRenderer))
        caretRenderer->Clear();
    if (!FieldIsNull(caretMesh))
        VeltoEngine::Object::DestroyImmediate(caretMesh, false);
    // OnDisable destroys the caret mesh, so the reference is dropped rather than left pointing at
    // it.
    caretMesh = nullptr;
    Selectable::OnDisable();
}

void InputField::Rebuild(RebuildPhase phase)
{
    if (phase == RebuildPhase::LateBeforeRender)
        BuildCaretMesh();
}

// Measures the whole text with zero extents, then divides by the label's pixels per unit to turn
// pixels into layout units: 240 pixels at 2 per unit give 120.
float InputField::WidthPreferred()
{
    if (FieldIsNull(textGraphic))
        return 0.0f;
    const TextGenerationSettings settings = textGraphic->BuildLayoutSettings(Vector2{0.0f, 0.0f});
    return textGraphic->get_LayoutGenerator()->GetPreferredWidth(textValue, settings) /
           textGraphic->get_PixelsPerUnit();
}

// Uses the label's current width as the wrapping width, so the result is right only once the width
// has been laid out.
float InputField::HeightPreferred()
{
    if (FieldIsNull(textGraphic))
        return 0.0f;
    const Rect rect = textGraphic->get_RectTransform()->get_rect();
    const TextGenerationSettings settings = textGraphic->BuildLayoutSettings(Vector2{rect.m_Width, 0.0f});
    return textGraphic->get_LayoutGenerator()->GetPreferredHeight(textValue, settings) /
           textGraphic->get_PixelsPerUnit();
}

} // namespace VeltoEngine::UI
