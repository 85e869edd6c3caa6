/*
 * Keeps an on/off state in step with three things: the mark's alpha, the listeners of the change
 * event and the other toggles of a group. Clicks, submits, scripts and animation all end in
 * SetOnWithOptionalNotify, which stores the state, lets the group react, fades the mark and then
 * raises the event. Group and toggle call each other: NotifyOn switches the other members off
 * through that same method, and each of them asks the group whether it may stay off. This works
 * because a toggle stores its new state before it calls the group, and because it joins the list
 * before it announces itself.
 */
#include "Scripts/UI/Controls/Toggle.h"

#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Asks the engine's own object equality instead of testing the bare reference, so group, mark and
// member checks follow the engine's idea of null.
bool ToggleIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

void Toggle::ChangedEvent::DescribeClass(ambrel::ClassBuilder<ChangedEvent>& c)
{
    c.Parent<Events::VeltoEvent<bool>>().Flags(ambrel::kTypeAttrSerializable).Constructor<&ChangedEvent::Ctor>();
}

void Toggle::Ctor()
{
    markTransition = 1;
    valueChanged = New<ChangedEvent>();
    Selectable::Ctor();
}

// Example with A on and B off in one group: setting B stores B as on and calls NotifyOn, which
// switches A off. A finds B on through AnyOn and stays off, so A's event with false comes before
// B's event with true.
void Toggle::SetOnWithOptionalNotify(bool value, bool notify)
{
    // An unchanged value has no effect and raises no event. This also ends the mutual calls
    // between toggle and group, since members that are already off return here.
    if (value == on)
        return;
    // Must be stored before the group is called: the members being switched off look for a toggle
    // that is on, and would turn themselves back on if this one did not count yet.
    on = value;
    if (!ToggleIsNull(group) && IsActiveAndEnabled())
    {
        if (on)
            group->NotifyOn(Ref<Toggle>(this));
        else if (!group->AnyOn() && !group->get_AllowAllOff())
        {
            // The last toggle that is on may not go off unless the group allows it, so the state
            // returns to on. The mark and the event below then use true, not the value passed in.
            on = true;
            group->NotifyOn(Ref<Toggle>(this));
        }
    }
    ShowMark(markTransition == 0);
    if (notify && valueChanged.GetObject() != nullptr)
        valueChanged->Raise(on);
}

void Toggle::set_Group(Ref<ToggleGroup> value)
{
    // JoinGroup stores the field itself, after leaving the group it held:
    // storing first would leave the toggle in the old group's list (still
    // counted by its AnyOn and switched off by its members) and would skip
    // the exclusivity check of the new group.
    JoinGroup(value, true);
    ShowMark(true);
}

// Leaves the current group and enters the new one. With store false the field keeps its value,
// which lets OnDisable leave the list and OnEnable find the same group again.
void Toggle::JoinGroup(Ref<ToggleGroup> newGroup, bool store)
{
    Ref<ToggleGroup> old = group;
    if (!ToggleIsNull(old))
        old->RemoveMember(Ref<Toggle>(this));
    if (store)
        group = newGroup;
    // Joining has to come before NotifyOn, which raises an error for a toggle that is not in the
    // list.
    if (!ToggleIsNull(newGroup) && IsActiveAndEnabled())
        newGroup->AddMember(Ref<Toggle>(this));
    // Applies only when the group really changes: OnEnable passes the group already held, so a
    // re-enabled toggle does not announce itself.
    if (!ToggleIsNull(newGroup) && VeltoEngine::Object::AreNotEqual(newGroup, old) && on && IsActiveAndEnabled())
        newGroup->NotifyOn(Ref<Toggle>(this));
}

// Fades to alpha 1 for on and 0 for off, taking no time when instant and 0.1 otherwise. It changes
// the look alone and can be called at any time to match the state.
void Toggle::ShowMark(bool instant)
{
    if (ToggleIsNull(markGraphic))
        return;
    markGraphic->FadeAlphaTo(on ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

// The way in for user input, hence the test for interactable. set_isOn does not pass through here,
// so a script can also switch a toggle that ignores the user.
void Toggle::Flip()
{
    if (!IsActiveAndEnabled() || !get_interactable())
        return;
    SetOnNotify(!on);
}

void Toggle::OnPointerClick(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left)
        return;
    Flip();
}

void Toggle::OnSubmit(Ref<UIEventData>)
{
    Flip();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    JoinGroup(group, false);
    ShowMark(true);
}

void Toggle::OnDisable()
{
    // Passing null takes the toggle off the list without storing null in the field. A disabled
    // toggle therefore no longer counts in AnyOn.
    JoinGroup(nullptr, false);
    Selectable::OnDisable();
}

// An animation writes the state field directly, bypassing group and event. The mark's alpha still
// tells the previous state, so a difference between the two reveals the change.
void Toggle::OnDidApplyAnimationProperties()
{
    if (!ToggleIsNull(markGraphic))
    {
        const bool shown = !Mathf::NearlyEqual(markGraphic->get_CanvasRenderer()->GetColor().a, 0.0f);
        if (on != shown)
        {
            // Goes back to the shown state first, since setting an equal value does nothing. If
            // animation wrote true while the alpha is 0, the state becomes false here and the next
            // call sets true with group, fade and event.
            on = shown;
            SetOnWithOptionalNotify(!shown, true);
        }
    }
    Selectable::OnDidApplyAnimationProperties();
}

void Toggle::DescribeClass(ambrel::ClassBuilder<Toggle>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<Selectable>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Toggle", 31>)
        .Implements<ICanvasRebuildable>()
        .Implements<IPointerClickReceiver>()
        .Implements<ISubmitReceiver>()
        .Field("m_MarkTransition", &Toggle::markTransition, ambrel::kFieldPublic)
        .Field("m_MarkGraphic", &Toggle::markGraphic, ambrel::kFieldPublic)
        .Field("m_Group", &Toggle::group, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ValueChanged", &Toggle::valueChanged, ambrel::kFieldPublic)
        .Field("m_On", &Toggle::on, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"Is the toggle currently on or off?">);
    // Belongs to m_On, the field described last, and must stay directly after it.
    FormerlySerializedAs(c, "m_IsActive");
    c.Constructor<&Toggle::Ctor>()
        .Method<&Toggle::GetOn>("GetOn")
        .Method<&Toggle::SetOnNotify>("SetOnNotify")
        .Method<&Toggle::get_isOn>("get_isOn")
        .Method<&Toggle::set_isOn>("set_isOn")
        .Method<&Toggle::SetOnWithOptionalNotify>("SetOnWithOptionalNotify")
        .Method<&Toggle::get_Group>("get_Group")
        .Method<&Toggle::set_Group>("set_Group")
        .Method<&Toggle::JoinGroup>("JoinGroup")
        .Method<&Toggle::ShowMark>("ShowMark")
        .Method<&Toggle::Flip>("Flip")
        .Method<&Toggle::OnPointerClick>("OnPointerClick", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Toggle::OnSubmit>("OnSubmit", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// Creates the list on first need, so callers that go through here once may then use the field
// directly.
Ref<ToggleGroup::ToggleList> ToggleGroup::Members()
{
    if (members.GetObject() == nullptr)
        members = New<ToggleList>();
    return members;
}

void ToggleGroup::AddMember(Ref<Toggle> toggle)
{
    if (!Members()->Contains(toggle))
        members->Add(toggle);
}

void ToggleGroup::RemoveMember(Ref<Toggle> toggle)
{
    if (Members()->Contains(toggle))
        members->Remove(toggle);
}

// The toggle passed in must already be on; otherwise a member switched off here could find no
// toggle on and turn itself back on.
void ToggleGroup::NotifyOn(Ref<Toggle> toggle)
{
    if (toggle.GetObject() == nullptr || !Members()->Contains(toggle))
    {
        const std::string message =
            "Toggle " + UIObjectText(toggle) + " is not part of ToggleGroup " + UIObjectText(Ref<System::Object>(this));
        Raise<System::ArgumentException>(message.c_str());
    }
    // Indexes, not a copy: a member switched off may leave or join groups.
    for (int32_t i = 0; i < members->Count(); ++i)
    {
        Ref<Toggle> other = (*members)[i];
        if (other.GetObject() == toggle.GetObject())
            continue;
        other->SetOnWithOptionalNotify(false, true);
    }
}

bool ToggleGroup::AnyOn()
{
    for (Ref<Toggle> toggle : *Members())
        if (!ToggleIsNull(toggle) && toggle->GetOn())
            return true;
    return false;
}

Ref<ToggleGroup::ToggleList> ToggleGroup::TogglesOn()
{
    Ref<ToggleList> result = New<ToggleList>();
    for (Ref<Toggle> toggle : *Members())
        if (toggle->GetOn())
            result->Add(toggle);
    return result;
}

// Switches each member off with its event. The permission is lent for the loop: without it, the
// last member that is on would refuse and return to on. The earlier setting is put back
// afterwards.
void ToggleGroup::SetAllOff()
{
    const bool kept = allowAllOff;
    allowAllOff = true;
    for (int32_t i = 0; i < Members()->Count(); ++i)
        (*members)[i]->SetOnWithOptionalNotify(false, true);
    allowAllOff = kept;
}

void ToggleGroup::DescribeClass(ambrel::ClassBuilder<ToggleGroup>& c)
{
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Toggle Group", 32>)
        .Field("m_AllowAllOff", &ToggleGroup::allowAllOff, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Members", &ToggleGroup::members, ambrel::kFieldPrivate)
        .Constructor<&ToggleGroup::Ctor>()
        .Method<&ToggleGroup::get_AllowAllOff>("get_AllowAllOff")
        .Method<&ToggleGroup::set_AllowAllOff>("set_AllowAllOff")
        .Method<&ToggleGroup::AddMember>("AddMember")
        .Method<&ToggleGroup::RemoveMember>("RemoveMember")
        .Method<&ToggleGroup::NotifyOn>("NotifyOn")
        .Method<&ToggleGroup::AnyOn>("AnyOn")
        .Method<&ToggleGroup::TogglesOn>("TogglesOn")
        .Method<&ToggleGroup::SetAllOff>("SetAllOff");
}

void DescribeToggleClasses(ambrel::ImageBuilder& image)
{
    image.Add<Toggle::ChangedEvent>("VeltoEngine.UI", "Toggle/ChangedEvent");
    image.Add<Toggle>("VeltoEngine.UI", "Toggle");
    image.Add<ToggleGroup>("VeltoEngine.UI", "ToggleGroup");
}
} // namespace VeltoEngine::UI
