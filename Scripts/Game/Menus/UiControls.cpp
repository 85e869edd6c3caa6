#include "Scripts/Game/Menus/UiControls.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix::ui
{
void Text::DescribeClass(ambrel::ClassBuilder<Text>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Text, text)
        .VELTO_METHOD(Text, get_text)
        .VELTO_METHOD(Text, set_text);
}

Ref<System::String> InputField::GetText()
{
    return text.GetObject() != nullptr ? text : tovanix::Text("");
}

void InputField::SetText(Ref<System::String> value)
{
    if (value.GetObject() == nullptr)
    {
        text = tovanix::Text("");
        return;
    }
    if (characterLimit > 0 && value->Length() > characterLimit)
        value = System::String::NewUtf16(value->Chars(), characterLimit);
    text = value;
}

void InputField::DescribeClass(ambrel::ClassBuilder<InputField>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(InputField, text)
        .VELTO_FIELD(InputField, characterLimit)
        .VELTO_METHOD(InputField, GetText)
        .VELTO_METHOD(InputField, SetText);
}

void Toggle::SetOnNotify(bool on)
{
    Ref<Toggle> self(this);
    if (isOn == on)
        return;
    if (!on && group.GetObject() != nullptr && !group->allowSwitchOff && !group->AnyOtherOn(self))
        return; // the group keeps one toggle on
    isOn = on;
    if (on && group.GetObject() != nullptr)
        group->SwitchOthersOff(self);
    onValueChanged.Raise(self->isOn);
}

void Toggle::SetGroup(Ref<ToggleGroup> newGroup)
{
    Ref<Toggle> self(this);
    if (group.GetObject() != nullptr)
        group->Unregister(self);
    group = newGroup;
    if (newGroup.GetObject() != nullptr)
        newGroup->Register(self);
}

void Toggle::DescribeClass(ambrel::ClassBuilder<Toggle>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Toggle, isOn)
        .VELTO_FIELD(Toggle, group)
        .VELTO_METHOD(Toggle, GetOn)
        .VELTO_METHOD(Toggle, SetOnNotify)
        .VELTO_METHOD(Toggle, SetGroup);
}

void ToggleGroup::Register(Ref<Toggle> toggle)
{
    if (toggles.GetObject() == nullptr)
        toggles = New<ToggleList>();
    if (toggle.GetObject() != nullptr && !toggles->Contains(toggle))
        toggles->Add(toggle);
}

void ToggleGroup::Unregister(Ref<Toggle> toggle)
{
    if (toggles.GetObject() != nullptr)
        toggles->Remove(toggle);
}

bool ToggleGroup::AnyOtherOn(Ref<Toggle> toggle)
{
    if (toggles.GetObject() == nullptr)
        return false;
    for (int32_t index = 0; index < toggles->Count(); ++index)
    {
        Ref<Toggle> other = (*toggles)[index];
        if (other.Get() != toggle.Get() && other.GetObject() != nullptr && other->isOn)
            return true;
    }
    return false;
}

void ToggleGroup::SwitchOthersOff(Ref<Toggle> toggle)
{
    if (toggles.GetObject() == nullptr)
        return;
    // A listener may change the membership: take the members first.
    Ref<ToggleList> members = New<ToggleList>();
    for (int32_t index = 0; index < toggles->Count(); ++index)
        members->Add((*toggles)[index]);
    for (int32_t index = 0; index < members->Count(); ++index)
    {
        Ref<Toggle> other = (*members)[index];
        if (other.Get() != toggle.Get() && other.GetObject() != nullptr && other->isOn)
        {
            other->isOn = false;
            other->onValueChanged.Raise(false);
        }
    }
}

void ToggleGroup::DescribeClass(ambrel::ClassBuilder<ToggleGroup>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ToggleGroup, allowSwitchOff)
        .VELTO_FIELD(ToggleGroup, toggles, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(ToggleGroup, Register)
        .VELTO_METHOD(ToggleGroup, Unregister)
        .VELTO_METHOD(ToggleGroup, SwitchOthersOff);
}
} // namespace tovanix::ui
