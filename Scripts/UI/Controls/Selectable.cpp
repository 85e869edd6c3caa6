/*
 * Keeps the interaction state of a UI control and shows it as a colour fade, a sprite swap or an
 * animation trigger. Event handlers change the flags for pointer, press and selection, then
 * ReactToInputChange derives one state from them and passes it on to ApplyStateVisuals. Enabled
 * controls stand in a shared static list, which FindNeighbour searches when a move event should
 * carry the selection to another control. The list must therefore be created before the first
 * OnEnable, and OnEnable and OnDisable must stay paired. Canvas groups further up the hierarchy
 * can block input, which OnCanvasGroupChanged works out.
 */
#include "Scripts/UI/Controls/Selectable.h"

#include <cmath>
#include <limits>

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
bool SelectableIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Treats a missing string like an empty one, so FireTrigger needs a single test for "no trigger".
bool SelectableNameEmpty(Ref<System::String> name)
{
    return name.GetObject() == nullptr || name->Length() == 0;
}

Vector3 SelectableRotate(Quaternion q, Vector3 v)
{
    return q * v;
}

// Negating the vector part gives the inverse only for a quaternion of unit length, which holds for
// a rotation.
Quaternion SelectableInverse(Quaternion q)
{
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

// The point on the rectangle's edge in the direction; its centre for a zero
// direction.
Vector3 SelectableEdgePoint(Ref<RectTransform> rect, Vector2 direction)
{
    if (SelectableIsNull(rect))
        return Vector3(0.0f, 0.0f, 0.0f);
    const Rect r = rect->get_rect();
    Vector2 d = direction;
    if (!Vector2::Equal(d, Vector2(0.0f, 0.0f)))
    {
        // Dividing by the larger component makes it exactly 1 or -1, which pushes the point out to
        // the edge. On a rectangle 100 by 40 around the origin, the direction (0.6, 0.3) becomes
        // (1, 0.5) and the point (50, 10). The zero test above keeps this from dividing by zero.
        const float scale = std::fmax(std::fabs(d.x), std::fabs(d.y));
        d = Vector2(d.x / scale, d.y / scale);
    }
    const float cx = r.m_XMin + r.m_Width * 0.5f;
    const float cy = r.m_YMin + r.m_Height * 0.5f;
    return Vector3(cx + r.m_Width * d.x * 0.5f, cy + r.m_Height * d.y * 0.5f, 0.0f);
}
} // namespace

// Compares the four targets as references through the engine's equality, so two records are equal
// when they name the same controls, whatever state those are in.
bool Navigation::Equals(const Navigation& other) const
{
    using VeltoEngine::Object;
    return m_Mode == other.m_Mode && Object::AreEqual(m_SelectOnUp, other.m_SelectOnUp) &&
           Object::AreEqual(m_SelectOnDown, other.m_SelectOnDown) &&
           Object::AreEqual(m_SelectOnLeft, other.m_SelectOnLeft) &&
           Object::AreEqual(m_SelectOnRight, other.m_SelectOnRight);
}

void Navigation::DescribeClass(ambrel::ClassBuilder<Navigation>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Mode", &Navigation::m_Mode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // The call names no field: it applies to the one declared last on the builder, so it has to
    // follow its Field call directly. Data saved under the old name then still loads.
    FormerlySerializedAs(c, "mode");
    c.Field("m_SelectOnUp", &Navigation::m_SelectOnUp, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "selectOnUp");
    c.Field("m_SelectOnDown", &Navigation::m_SelectOnDown, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "selectOnDown");
    c.Field("m_SelectOnLeft", &Navigation::m_SelectOnLeft, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "selectOnLeft");
    c.Field("m_SelectOnRight", &Navigation::m_SelectOnRight, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "selectOnRight");
    c.Method<&Navigation::get_standardNavigation>("get_standardNavigation",
                                                  ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Navigation::get_mode>("get_mode")
        .Method<&Navigation::set_mode>("set_mode")
        .Method<&Navigation::get_selectOnUp>("get_selectOnUp")
        .Method<&Navigation::set_selectOnUp>("set_selectOnUp")
        .Method<&Navigation::get_selectOnDown>("get_selectOnDown")
        .Method<&Navigation::set_selectOnDown>("set_selectOnDown")
        .Method<&Navigation::get_selectOnLeft>("get_selectOnLeft")
        .Method<&Navigation::set_selectOnLeft>("set_selectOnLeft")
        .Method<&Navigation::get_selectOnRight>("get_selectOnRight")
        .Method<&Navigation::set_selectOnRight>("set_selectOnRight")
        .Method<&Navigation::EqualsRecord>("Equals");
}

bool SpriteState::Equals(const SpriteState& other) const
{
    using VeltoEngine::Object;
    return Object::AreEqual(m_HighlightedSprite, other.m_HighlightedSprite) &&
           Object::AreEqual(m_PressedSprite, other.m_PressedSprite) &&
           Object::AreEqual(m_DisabledSprite, other.m_DisabledSprite);
}

bool SpriteState::EqualsObject(Ref<System::Object> other) const
{
    System::Object* object = other.GetObject();
    // The type test must come before the unboxing, which reads the object's memory as a
    // SpriteState. Null and other types are simply unequal.
    if (object == nullptr || !ambrel::IsInstanceOf(object, ambrel::ClassOf<SpriteState>()))
        return false;
    return Equals(*static_cast<const SpriteState*>(RuntimeApiObjectUnbox(object)));
}

void SpriteState::DescribeClass(ambrel::ClassBuilder<SpriteState>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_HighlightedSprite", &SpriteState::m_HighlightedSprite, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "highlightedSprite");
    // A second old name for the same field; data saved under either one ends up in the highlighted
    // sprite.
    FormerlySerializedAs(c, "m_SelectedSprite");
    c.Field("m_PressedSprite", &SpriteState::m_PressedSprite, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "pressedSprite");
    c.Field("m_DisabledSprite", &SpriteState::m_DisabledSprite, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "disabledSprite");
    c.Method<&SpriteState::get_HighlightedSprite>("get_HighlightedSprite")
        .Method<&SpriteState::get_PressedSprite>("get_PressedSprite")
        .Method<&SpriteState::get_DisabledSprite>("get_DisabledSprite")
        .Method<&SpriteState::EqualsRecord>("Equals")
        .Method<&SpriteState::EqualsObject>("Equals", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void Selectable::StaticConstructor()
{
    // Shared by all controls. OnEnable, OnDisable and FindNeighbour use the list without a null
    // test, so it has to exist before the first control is enabled.
    s_Statics.enabledSelectables = New<SelectableList>();
}

void Selectable::Ctor()
{
    colors = TransitionColors::Defaults();
    stateTriggers = New<TransitionTriggers>();
    groupScratch = New<GroupList>();
}

// Like the setters after it, this reports a change only when the value differs, so assigning the
// same settings again causes no refresh.
void Selectable::set_navigation(Navigation value)
{
    if (PropertySetter::SetStruct(navigationSettings, value))
        PropertyChanged();
}

void Selectable::set_transition(TransitionKind value)
{
    if (PropertySetter::SetStruct(transitionKind, value))
        PropertyChanged();
}

void Selectable::set_colors(TransitionColors value)
{
    if (PropertySetter::SetStruct(colors, value))
        PropertyChanged();
}

void Selectable::set_spriteState(SpriteState value)
{
    if (PropertySetter::SetStruct(stateSprites, value))
        PropertyChanged();
}

void Selectable::set_animationTriggers(Ref<TransitionTriggers> value)
{
    if (PropertySetter::SetClass(stateTriggers, value))
        PropertyChanged();
}

void Selectable::set_targetVisual(Ref<Graphic> value)
{
    if (PropertySetter::SetClass(targetVisual, value))
        PropertyChanged();
}

void Selectable::set_interactable(bool value)
{
    if (!PropertySetter::SetStruct(interactable, value))
        return;
    if (!value)
    {
        // A control that stops being interactable must not keep the selection, or moves and key
        // input would still go to it. The selection is cleared only if it is this object, so
        // another control's selection survives.
        Ref<EventSystem> current = EventSystem::get_Current();
        if (!SelectableIsNull(current) &&
            VeltoEngine::Object::AreEqual(current->get_SelectedObject(), get_gameObject()))
            current->SetSelected(nullptr);
    }
    else
        DeriveSelectionState(nullptr);
    PropertyChanged();
}

bool Selectable::IsPressed()
{
    // Both flags are needed: dragging off the control while holding the button ends the pressed
    // look, and coming back restores it.
    return IsActiveAndEnabled() && pointerOver && pointerHeld;
}

// Pressed outranks highlighted, so a pressed control answers false. Selection alone is enough for
// a highlight; the pointer adds to it according to the record.
bool Selectable::ShowsHighlight(Ref<UIEventData> record)
{
    if (!IsActiveAndEnabled() || IsPressed())
        return false;
    bool highlight = holdsSelection;
    Ref<PointerEvent> pointer = As<PointerEvent>(record);
    if (pointer.GetObject() != nullptr)
    {
        Ref<GameObject> pressObject = pointer->pressedObject;
        Ref<GameObject> self = get_gameObject();
        // For pointer events the object that took the press decides. A control pressed and then
        // left stays highlighted, and so does one hovered with no press going on, but hovering
        // while some other object is pressed adds nothing.
        highlight |= pointerHeld && !pointerOver && VeltoEngine::Object::AreEqual(pressObject, self);
        highlight |= !pointerHeld && pointerOver && VeltoEngine::Object::AreEqual(pressObject, self);
        highlight |= !pointerHeld && pointerOver && SelectableIsNull(pressObject);
        return highlight;
    }
    // Without a pointer record there is no press object to compare, so hovering counts by itself.
    // DeriveSelectionState(nullptr) takes this way.
    return highlight || pointerOver;
}

// Yields Pressed, Highlighted or Normal but never Disabled; ShowCurrentState puts that on top when
// it displays the state.
void Selectable::DeriveSelectionState(Ref<UIEventData> record)
{
    if (IsPressed())
        derivedState = InteractionState::Pressed;
    else if (ShowsHighlight(record))
        derivedState = InteractionState::Highlighted;
    else
        derivedState = InteractionState::Normal;
}

void Selectable::ReactToInputChange(Ref<UIEventData> record)
{
    // The flag has already been changed by the caller and stays changed; only the derived state
    // and the visuals are held back while the control is blocked.
    if (!IsActiveAndEnabled() || !CanInteract())
        return;
    DeriveSelectionState(record);
    ShowCurrentState(false);
}

void Selectable::ShowCurrentState(bool instant)
{
    // Works on a copy, so derivedState keeps what the input says and can be shown again once the
    // control is interactable.
    InteractionState state = derivedState;
    if (IsActiveAndEnabled() && !CanInteract())
        state = InteractionState::Disabled;
    ApplyStateVisuals(state, instant);
}

// Collects colour, sprite and trigger for the state first, then uses just the one that the
// transition kind asks for.
void Selectable::ApplyStateVisuals(InteractionState state, bool instant)
{
    Color colour(0.0f, 0.0f, 0.0f, 1.0f);
    Ref<Sprite> sprite;
    Ref<System::String> trigger; // none fires nothing, like an empty name
    Ref<TransitionTriggers> triggers = stateTriggers;
    switch (state)
    {
    case InteractionState::Normal:
        // Normal sets no sprite, so the swap below receives null and takes away the sprite of the
        // state before.
        colour = colors.normalColor;
        // The trigger set may be null; the trigger then stays null as well, and FireTrigger
        // ignores it.
        trigger = triggers.GetObject() != nullptr ? triggers->normalTrigger : trigger;
        break;
    case InteractionState::Highlighted:
        colour = colors.highlightedColor;
        sprite = stateSprites.m_HighlightedSprite;
        trigger = triggers.GetObject() != nullptr ? triggers->highlightedTrigger : trigger;
        break;
    case InteractionState::Pressed:
        colour = colors.pressedColor;
        sprite = stateSprites.m_PressedSprite;
        trigger = triggers.GetObject() != nullptr ? triggers->pressedTrigger : trigger;
        break;
    case InteractionState::Disabled:
        colour = colors.disabledColor;
        sprite = stateSprites.m_DisabledSprite;
        trigger = triggers.GetObject() != nullptr ? triggers->disabledTrigger : trigger;
        break;
    }
    // An object that is inactive in the hierarchy gets no visual change; OnEnable shows the state
    // at once when it comes back.
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    switch (transitionKind)
    {
    case TransitionKind::TintColour:
    {
        const float s = colors.tintScale;
        // The scale applies to all four channels, alpha included: an alpha of 0.5 with a scale of
        // 2 gives 1.
        FadeTo(Color(colour.r * s, colour.g * s, colour.b * s, colour.a * s), instant);
        break;
    }
    case TransitionKind::ChangeSprite:
        SwapTo(sprite);
        break;
    case TransitionKind::Animation:
        FireTrigger(trigger);
        break;
    case TransitionKind::None:
        break;
    }
}

Ref<Image> Selectable::get_image()
{
    // Null when the target is some other kind of graphic, in which case SwapTo does nothing.
    return As<Image>(targetVisual);
}

void Selectable::set_image(Ref<Image> value)
{
    // Writes the same field as set_targetVisual, but without PropertyChanged; the new image takes
    // on a state's look the next time one is applied.
    targetVisual = value;
}

void Selectable::SwapTo(Ref<Sprite> sprite)
{
    Ref<Image> image = get_image();
    if (!SelectableIsNull(image))
        image->set_SwapSprite(sprite);
}

void Selectable::FadeTo(Color target, bool instant)
{
    if (SelectableIsNull(targetVisual))
        return;
    // Instant means a fade of zero duration, so both cases go down the same path.
    targetVisual->FadeColorTo(target, instant ? 0.0f : colors.fadeDuration, true, true);
}

void Selectable::FireTrigger(Ref<System::String> name)
{
    if (transitionKind != TransitionKind::Animation)
        return;
    // Leaves quietly unless the animator exists, is active and has something bound, and the
    // trigger has a name. The resets below are skipped too in that case.
    Ref<Animator> animator = get_animator();
    if (SelectableIsNull(animator) || !animator->get_isActiveAndEnabled() || SelectableNameEmpty(name))
        return;
    if (!animator->get_hasBoundPlayables())
        return;
    Ref<TransitionTriggers> triggers = stateTriggers;
    if (triggers.GetObject() != nullptr)
    {
        // A trigger stays set until a transition consumes it, so an older one could fire after the
        // new one. All four are reset first, and the reset has to precede the set, because the new
        // name is normally among them.
        animator->ResetTriggerByName(triggers->normalTrigger);
        animator->ResetTriggerByName(triggers->pressedTrigger);
        animator->ResetTriggerByName(triggers->highlightedTrigger);
        animator->ResetTriggerByName(triggers->disabledTrigger);
    }
    animator->SetTriggerByName(name);
}

void Selectable::ResetVisualsNow()
{
    // Read before anything else and used only by the animation case; null triggers lead to a null
    // name, which fires nothing.
    Ref<System::String> normal = stateTriggers.GetObject() != nullptr ? stateTriggers->normalTrigger : nullptr;
    // With the three flags cleared, a control disabled while hovered, pressed or selected does not
    // come back in that look.
    pointerOver = false;
    pointerHeld = false;
    holdsSelection = false;
    switch (transitionKind)
    {
    case TransitionKind::TintColour:
        // Fades to plain white instead of normalColor, which takes the tint off altogether rather
        // than showing the normal state.
        FadeTo(Color(1.0f, 1.0f, 1.0f, 1.0f), true);
        break;
    case TransitionKind::ChangeSprite:
        SwapTo(nullptr);
        break;
    case TransitionKind::Animation:
        FireTrigger(normal);
        break;
    case TransitionKind::None:
        break;
    }
}

Ref<Selectable> Selectable::NeighbourOnLeft()
{
    // In Explicit mode the assigned target is the whole answer: an empty one means no neighbour,
    // and no search follows.
    if (navigationSettings.m_Mode == NavigationMode::Explicit)
        return navigationSettings.m_SelectOnLeft;
    // The low bit of the mode turns on the search to the left and right, and the next bit, tested
    // further down, the one up and down. A mode with both bits set searches in all four
    // directions.
    if ((static_cast<int32_t>(navigationSettings.m_Mode) & 1) != 0)
        return FindNeighbour(SelectableRotate(get_transform()->get_rotation(), Vector3(-1.0f, 0.0f, 0.0f)));
    return nullptr;
}

Ref<Selectable> Selectable::NeighbourOnRight()
{
    if (navigationSettings.m_Mode == NavigationMode::Explicit)
        return navigationSettings.m_SelectOnRight;
    // The direction is turned by the control's own rotation, so "right" on a control rotated by 90
    // degrees points along its turned side.
    if ((static_cast<int32_t>(navigationSettings.m_Mode) & 1) != 0)
        return FindNeighbour(SelectableRotate(get_transform()->get_rotation(), Vector3(1.0f, 0.0f, 0.0f)));
    return nullptr;
}

Ref<Selectable> Selectable::NeighbourAbove()
{
    if (navigationSettings.m_Mode == NavigationMode::Explicit)
        return navigationSettings.m_SelectOnUp;
    if ((static_cast<int32_t>(navigationSettings.m_Mode) & 2) != 0)
        return FindNeighbour(SelectableRotate(get_transform()->get_rotation(), Vector3(0.0f, 1.0f, 0.0f)));
    return nullptr;
}

Ref<Selectable> Selectable::NeighbourBelow()
{
    if (navigationSettings.m_Mode == NavigationMode::Explicit)
        return navigationSettings.m_SelectOnDown;
    if ((static_cast<int32_t>(navigationSettings.m_Mode) & 2) != 0)
        return FindNeighbour(SelectableRotate(get_transform()->get_rotation(), Vector3(0.0f, -1.0f, 0.0f)));
    return nullptr;
}

// Searches the enabled controls for the best one lying in a world direction, measured from this
// control's edge to the centre of each candidate. Returns null when none lies ahead.
Ref<Selectable> Selectable::FindNeighbour(Vector3 direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A zero direction stays zero; each dot product below is then 0 and nothing is found.
    const Vector3 dir = length > 0.0f ? Vector3(direction.x / length, direction.y / length, direction.z / length)
                                      : Vector3(0.0f, 0.0f, 0.0f);
    Ref<Transform> own = get_transform();
    // The edge point is worked out in the control's own space, so the world direction is rotated
    // back first and the resulting point is transformed to world space.
    const Vector3 localDir = SelectableRotate(SelectableInverse(own->get_rotation()), dir);
    const Vector3 pos =
        own->TransformPoint(SelectableEdgePoint(As<RectTransform>(own), Vector2(localDir.x, localDir.y)));
    float bestScore = -std::numeric_limits<float>::infinity();
    Ref<Selectable> best;
    Ref<SelectableList> all = get_enabledSelectables();
    for (int32_t i = 0; i < all->Count(); ++i)
    {
        Ref<Selectable> candidate = (*all)[i];
        // The list holds this control too, and it must not become its own neighbour.
        if (candidate.GetObject() == this || SelectableIsNull(candidate))
            continue;
        // Skips controls that could not act on being selected, and those whose mode None takes
        // them out of navigation.
        if (!candidate->CanInteract() || candidate->navigationSettings.m_Mode == NavigationMode::None)
            continue;
        Ref<Transform> t = candidate->get_transform();
        Ref<RectTransform> rect = As<RectTransform>(t);
        // A candidate without a RectTransform is measured from its local origin.
        Vector3 centre(0.0f, 0.0f, 0.0f);
        if (!SelectableIsNull(rect))
        {
            const Rect r = rect->get_rect();
            centre = Vector3(r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f);
        }
        const Vector3 world = t->TransformPoint(centre);
        const Vector3 v(world.x - pos.x, world.y - pos.y, world.z - pos.z);
        const float dot = dir.x * v.x + dir.y * v.y + dir.z * v.z;
        // Drops candidates behind the edge or exactly sideways. It also catches one lying on the
        // start point itself, whose distance of zero would be the divisor in the score.
        if (dot <= 0.0f)
            continue;
        // Dividing by the squared distance gives the cosine of the angle over the distance, so
        // near and straight ahead both count. Facing right, a centre at (100, 0) scores 100 /
        // 10000 = 0.01, while (40, 30) scores 40 / 2500 = 0.016 and wins although it lies off the
        // line.
        const float score = dot / (v.x * v.x + v.y * v.y + v.z * v.z);
        // A strict comparison, so of two equal scores the control earlier in the list is kept.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

void Selectable::Navigate(Ref<AxisMoveEvent> record, Ref<Selectable> target)
{
    // Without an active target the record is left alone and the selection stays where it is.
    if (!SelectableIsNull(target) && target->IsActiveAndEnabled())
        record->set_SelectedObject(target->get_gameObject());
}

void Selectable::OnMove(Ref<AxisMoveEvent> record)
{
    // The neighbour lookups are virtual, so a subclass that hides or replaces a neighbour changes
    // where this move goes. Scrollbar relies on that.
    switch (record->direction)
    {
    case AxisDirection::Right:
        Navigate(record, NeighbourOnRight());
        break;
    case AxisDirection::Up:
        Navigate(record, NeighbourAbove());
        break;
    case AxisDirection::Left:
        Navigate(record, NeighbourOnLeft());
        break;
    case AxisDirection::Down:
        Navigate(record, NeighbourBelow());
        break;
    case AxisDirection::None:
        break;
    }
}

void Selectable::OnPointerDown(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left)
        return;
    Ref<EventSystem> current = EventSystem::get_Current();
    // A press also moves the selection here, unless navigation is None or input is blocked. The
    // record goes along, so that the selection change can be traced to the pointer event.
    if (CanInteract() && navigationSettings.m_Mode != NavigationMode::None && !SelectableIsNull(current))
        current->SetSelected(get_gameObject(), record);
    // Set even when the control cannot interact. ReactToInputChange then shows nothing, but the
    // flag is right if the control is enabled for input during the press.
    pointerHeld = true;
    ReactToInputChange(record);
}

void Selectable::OnPointerUp(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left)
        return;
    // Has to come before ReactToInputChange, which derives the state from the flags; the enter,
    // exit, select and deselect handlers keep the same order.
    pointerHeld = false;
    ReactToInputChange(record);
}

void Selectable::OnPointerEnter(Ref<PointerEvent> record)
{
    pointerOver = true;
    ReactToInputChange(record);
}

void Selectable::OnPointerExit(Ref<PointerEvent> record)
{
    pointerOver = false;
    ReactToInputChange(record);
}

void Selectable::OnSelect(Ref<UIEventData> record)
{
    holdsSelection = true;
    ReactToInputChange(record);
}

void Selectable::OnDeselect(Ref<UIEventData> record)
{
    holdsSelection = false;
    ReactToInputChange(record);
}

void Selectable::Select()
{
    Ref<EventSystem> current = EventSystem::get_Current();
    // Does nothing without an event system or while a selection change is already running, so a
    // call from within a selection handler does not start a second one.
    if (SelectableIsNull(current) || current->get_IsSelecting())
        return;
    current->SetSelected(get_gameObject());
}

void Selectable::Awake()
{
    // Only a fallback: a graphic assigned beforehand wins, and without any Graphic on the object
    // the target stays null and fades are skipped.
    if (SelectableIsNull(targetVisual))
        targetVisual = GetComponent<Graphic>();
}

void Selectable::OnEnable()
{
    UIComponentBase::OnEnable();
    // From here on FindNeighbour can return this control, until OnDisable removes it again.
    get_enabledSelectables()->Add(Ref<Selectable>(this));
    // Only the selection flag counts here. A pointer already resting on the control shows with the
    // next pointer event.
    derivedState = holdsSelection ? InteractionState::Highlighted : InteractionState::Normal;
    // Instant, so a control that appears does not fade in from an outdated colour.
    ShowCurrentState(true);
}

void Selectable::OnDisable()
{
    // Leaves the list first, so a control being shut down can no longer be picked as a neighbour.
    get_enabledSelectables()->Remove(Ref<Selectable>(this));
    ResetVisualsNow();
    UIComponentBase::OnDisable();
}

// Walks from this object up to the root and finds out whether the canvas groups on the way allow
// input. One group that is not interactable is enough to forbid it.
void Selectable::OnCanvasGroupChanged()
{
    // The scratch list is kept between calls to spare allocations, and made here if it is missing.
    if (groupScratch.GetObject() == nullptr)
        groupScratch = New<GroupList>();
    bool permits = true;
    for (Ref<Transform> t = get_transform(); !SelectableIsNull(t); t = t->get_parent())
    {
        t->GetComponentsIntoList(TypeOf<CanvasGroup>(), groupScratch);
        bool endWalk = false;
        for (int32_t i = 0; i < groupScratch->Count(); ++i)
        {
            Ref<CanvasGroup> group = Cast<CanvasGroup>((*groupScratch)[i]);
            // The remaining groups on the same object are still looked at after endWalk is set;
            // only the step up to the parent is dropped.
            if (!group->get_interactable())
            {
                permits = false;
                endWalk = true;
            }
            // A group that ignores its parents shields what is below it. If it is interactable, a
            // blocking group two levels higher is never reached and input stays permitted.
            if (group->get_ignoreParentGroups())
                endWalk = true;
        }
        if (endWalk)
            break;
    }
    // Emptied so that the list does not hold on to the groups until the next call.
    groupScratch->Clear();
    // The notice comes for many reasons, and only a real change of the result is worth a refresh.
    if (permits != groupsPermitInput)
    {
        groupsPermitInput = permits;
        PropertyChanged();
    }
}

void Selectable::OnDidApplyAnimationProperties()
{
    // Animation writes the fields directly and bypasses the setters with their comparison, so the
    // refresh is made without checking what changed.
    PropertyChanged();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Ties the C++ members to the names used by serialized data and reflection. Changing a string
// breaks stored data unless the earlier name is added as another former name.
void Selectable::DescribeClass(ambrel::ClassBuilder<Selectable>& c)
{
    using Serialization::FormerlySerializedAs;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using PressedPlain = bool (Selectable::*)();
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Selectable">)
        .Implements<IPointerDownReceiver>()
        .Implements<IPointerUpReceiver>()
        .Implements<IPointerEnterReceiver>()
        .Implements<IPointerExitReceiver>()
        .Implements<ISelectReceiver>()
        .Implements<IDeselectReceiver>()
        .Implements<IMoveReceiver>()
        .StaticField("s_EnabledSelectables", &s_Statics.enabledSelectables, ambrel::kFieldPrivate)
        .StaticConstructor<&Selectable::StaticConstructor>()
        .Field("m_NavigationSettings", &Selectable::navigationSettings, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "navigation");
    c.Field("m_TransitionKind", &Selectable::transitionKind, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "transition");
    c.Field("m_Colors", &Selectable::colors, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "colors");
    c.Field("m_StateSprites", &Selectable::stateSprites, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "spriteState");
    c.Field("m_StateTriggers", &Selectable::stateTriggers, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "animationTriggers");
    c.Field("m_Interactable", &Selectable::interactable, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"Can the Selectable be interacted with?">);
    c.Field("m_TargetVisual", &Selectable::targetVisual, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    // Both old names lead to m_TargetVisual, so data saved under either one still finds its
    // graphic.
    FormerlySerializedAs(c, "highlightGraphic");
    FormerlySerializedAs(c, "m_HighlightGraphic");
    // From here on the fields carry no SerializeField. They hold run-time state that the event
    // handlers, OnEnable and OnCanvasGroupChanged fill in.
    c.Field("m_GroupsPermitInput", &Selectable::groupsPermitInput, ambrel::kFieldPrivate)
        .Field("m_DerivedState", &Selectable::derivedState, ambrel::kFieldPrivate)
        .Field("m_PointerOver", &Selectable::pointerOver, ambrel::kFieldPrivate)
        .Field("m_PointerHeld", &Selectable::pointerHeld, ambrel::kFieldPrivate)
        .Field("m_HoldsSelection", &Selectable::holdsSelection, ambrel::kFieldPrivate)
        .Field("m_GroupScratch", &Selectable::groupScratch, ambrel::kFieldPrivate)
        .Constructor<&Selectable::Ctor>()
        .Method<&Selectable::get_enabledSelectables>("get_enabledSelectables", ambrel::kMethodStatic)
        .Method<&Selectable::get_navigation>("get_navigation")
        .Method<&Selectable::set_navigation>("set_navigation")
        .Method<&Selectable::get_transition>("get_transition")
        .Method<&Selectable::set_transition>("set_transition")
        .Method<&Selectable::get_colors>("get_colors")
        .Method<&Selectable::set_colors>("set_colors")
        .Method<&Selectable::get_spriteState>("get_spriteState")
        .Method<&Selectable::set_spriteState>("set_spriteState")
        .Method<&Selectable::get_animationTriggers>("get_animationTriggers")
        .Method<&Selectable::set_animationTriggers>("set_animationTriggers")
        .Method<&Selectable::get_targetVisual>("get_targetVisual")
        .Method<&Selectable::get_image>("get_image")
        .Method<&Selectable::set_image>("set_image")
        .Method<&Selectable::set_targetVisual>("set_targetVisual")
        .Method<&Selectable::get_derivedState>("get_derivedState", ambrel::kMethodFamily)
        .Method<&Selectable::get_interactable>("get_interactable")
        .Method<&Selectable::set_interactable>("set_interactable")
        .Method<&Selectable::get_animator>("get_animator")
        .Method<&Selectable::CanInteract>("CanInteract", kVirtual)
        .Method<static_cast<PressedPlain>(&Selectable::IsPressed)>("IsPressed", ambrel::kMethodFamily)
        .Method<&Selectable::ResetVisualsNow>("ResetVisualsNow", kVirtual)
        .Method<&Selectable::ApplyStateVisuals>("ApplyStateVisuals", kVirtual)
        .Method<&Selectable::NeighbourOnLeft>("NeighbourOnLeft", kVirtual)
        .Method<&Selectable::NeighbourOnRight>("NeighbourOnRight", kVirtual)
        .Method<&Selectable::NeighbourAbove>("NeighbourAbove", kVirtual)
        .Method<&Selectable::NeighbourBelow>("NeighbourBelow", kVirtual)
        .Method<&Selectable::FindNeighbour>("FindNeighbour")
        .Method<&Selectable::OnPointerDown>("OnPointerDown", kVirtual)
        .Method<&Selectable::OnPointerUp>("OnPointerUp", kVirtual)
        .Method<&Selectable::OnPointerEnter>("OnPointerEnter", kVirtual)
        .Method<&Selectable::OnPointerExit>("OnPointerExit", kVirtual)
        .Method<&Selectable::OnSelect>("OnSelect", kVirtual)
        .Method<&Selectable::OnDeselect>("OnDeselect", kVirtual)
        .Method<&Selectable::OnMove>("OnMove", kVirtual)
        .Method<&Selectable::Select>("Select", kVirtual);
}
#pragma GCC diagnostic pop

void DescribeSelectableClasses(ambrel::ImageBuilder& image)
{
    // Enumerations cannot have a DescribeClass of their own, so their values are listed in a
    // lambda here, while the structs and the control bring theirs along.
    image.Add<InteractionState>("VeltoEngine.UI", "InteractionState",
                                [](ambrel::ClassBuilder<InteractionState>& c)
                                {
                                    c.EnumValue("Normal", InteractionState::Normal)
                                        .EnumValue("Highlighted", InteractionState::Highlighted)
                                        .EnumValue("Pressed", InteractionState::Pressed)
                                        .EnumValue("Disabled", InteractionState::Disabled);
                                });
    image.Add<TransitionKind>("VeltoEngine.UI", "TransitionKind",
                              [](ambrel::ClassBuilder<TransitionKind>& c)
                              {
                                  c.EnumValue("None", TransitionKind::None)
                                      .EnumValue("TintColour", TransitionKind::TintColour)
                                      .EnumValue("ChangeSprite", TransitionKind::ChangeSprite)
                                      .EnumValue("Animation", TransitionKind::Animation);
                              });
    image.Add<NavigationMode>("VeltoEngine.UI", "NavigationMode",
                              [](ambrel::ClassBuilder<NavigationMode>& c)
                              {
                                  c.EnumValue("None", NavigationMode::None)
                                      .EnumValue("Horizontal", NavigationMode::Horizontal)
                                      .EnumValue("Vertical", NavigationMode::Vertical)
                                      .EnumValue("Automatic", NavigationMode::Automatic)
                                      .EnumValue("Explicit", NavigationMode::Explicit);
                              });
    image.Add<SpriteState>("VeltoEngine.UI", "SpriteState");
    image.Add<Navigation>("VeltoEngine.UI", "Navigation");
    image.Add<Selectable>("VeltoEngine.UI", "Selectable");
}
} // namespace VeltoEngine::UI
