/*
 * Raises a button's click listeners on a left click or a submit, and runs the short flash that
 * follows a submit. Both input handlers go through FireClick, which does nothing while the button
 * is inactive or cannot interact. OnSubmit then shows the pressed look and starts a
 * ButtonSubmitFlash as a coroutine, which is stepped until its MoveNext returns false and the
 * button's current state shows again.
 */
#include "Scripts/UI/Controls/Button.h"

#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
void ButtonClickEvent::DescribeClass(ambrel::ClassBuilder<ButtonClickEvent>& c)
{
    c.Parent<Events::VeltoEvent<>>().Flags(ambrel::kTypeAttrSerializable).Constructor<&ButtonClickEvent::Ctor>();
}

// Returning true asks for another step. With a fade time of 0.1 and frames of 0.04, three calls
// bring the elapsed time to 0.12 and the fourth ends the flash.
bool ButtonSubmitFlash::MoveNext()
{
    if (state == 0)
    {
        // Copied at the first step, so a later change to the button's colors does not alter a
        // flash already running.
        fadeTime = button->colors.fadeDuration;
        elapsed = 0.0f;
        state = 1;
    }
    if (state != 1)
        return false;
    // Tested before the time is added: a fade time of 0 ends at once.
    if (elapsed < fadeTime)
    {
        elapsed += Time::get_unscaledDeltaTime();
        return true;
    }
    // Marked finished first, so any further call returns false. The state is read from the button
    // only now, which shows what it has become during the flash, not what it was at the submit.
    state = -1;
    button->ApplyStateVisuals(button->derivedState, false);
    return false;
}

void ButtonSubmitFlash::Reset()
{
    ambrel::RaiseCorlibException("System", "NotSupportedException", "The submit flash cannot be reset.");
}

void ButtonSubmitFlash::DescribeClass(ambrel::ClassBuilder<ButtonSubmitFlash>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Flags(ambrel::kTypeAttrSealed)
        .Implements<System::Collections::IEnumerator>()
        .Implements<System::IDisposable>()
        .Field("m_FadeTime", &ButtonSubmitFlash::fadeTime, ambrel::kFieldPrivate)
        .Field("m_Elapsed", &ButtonSubmitFlash::elapsed, ambrel::kFieldPrivate)
        .Field("m_Button", &ButtonSubmitFlash::button, ambrel::kFieldPrivate)
        .Field("m_Current", &ButtonSubmitFlash::current, ambrel::kFieldPrivate)
        .Field("m_Disposing", &ButtonSubmitFlash::disposing, ambrel::kFieldPrivate)
        .Field("m_State", &ButtonSubmitFlash::state, ambrel::kFieldPrivate)
        .Method<&ButtonSubmitFlash::MoveNext>("MoveNext", kVirtual)
        .Method<&ButtonSubmitFlash::get_Current>("get_Current", kVirtual)
        .Method<&ButtonSubmitFlash::Reset>("Reset", kVirtual)
        .Method<&ButtonSubmitFlash::Dispose>("Dispose", kVirtual);
}

void Button::Ctor()
{
    // Created with the button, so FireClick has an event to raise even when no listener was ever
    // added.
    onClick = New<ButtonClickEvent>();
    Selectable::Ctor();
}

void Button::FireClick()
{
    if (!IsActiveAndEnabled() || !CanInteract())
        return;
    onClick->Raise();
}

void Button::OnPointerClick(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left)
        return;
    FireClick();
}

void Button::OnSubmit(Ref<UIEventData>)
{
    FireClick();
    // A listener may have disabled the button or its object.
    if (!IsActiveAndEnabled() || !CanInteract())
        return;
    // Only the look changes here. OnSubmit does not assign derivedState, which the flash later
    // goes back to.
    ApplyStateVisuals(InteractionState::Pressed, false);
    Ref<ButtonSubmitFlash> flash = New<ButtonSubmitFlash>();
    // Must be set before the coroutine starts, since the first MoveNext reads the button's colors.
    flash->button = Ref<Button>(this);
    StartCoroutineFromEnumerator(flash);
}

void Button::DescribeClass(ambrel::ClassBuilder<Button>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<Selectable>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Button">)
        .Implements<IPointerClickReceiver>()
        .Implements<ISubmitReceiver>()
        .Field("m_OnClick", &Button::onClick, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // Lets data saved under the name onClick load into m_OnClick.
    FormerlySerializedAs(c, "onClick");
    c.Constructor<&Button::Ctor>()
        .Method<&Button::get_onClick>("get_onClick")
        .Method<&Button::set_onClick>("set_onClick")
        .Method<&Button::OnPointerClick>("OnPointerClick", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Button::OnSubmit>("OnSubmit", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void DescribeButtonClasses(ambrel::ImageBuilder& image)
{
    image.Add<ButtonClickEvent>("VeltoEngine.UI", "ButtonClickEvent");
    image.Add<ButtonSubmitFlash>("VeltoEngine.UI", "ButtonSubmitFlash");
    image.Add<Button>("VeltoEngine.UI", "Button");
}
} // namespace VeltoEngine::UI
