#pragma once
// tovanix::ui: the few retained-mode UI controls the game's tool panels are
// built from, as plain script components whose state lives in their fields
// (scene data sets them; nothing is drawn by them yet):
// - Text: a label's text;
// - InputField: an editable one-line text, cut to characterLimit when that
//   is above 0;
// - Toggle: an on/off switch with a value-changed event. Toggles that share a
//   ToggleGroup are exclusive: switching one on switches the others off
//   first (each notifying its own listeners), and unless the group allows it
//   the last toggle that is on cannot be switched off.
// Listeners may re-enter: a toggle reads its state again after every event.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix::ui
{
class Text : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> text;

    Ref<System::String> get_text() { return text; }
    void set_text(Ref<System::String> value) { text = value; }
    static void DescribeClass(ambrel::ClassBuilder<Text>& c);
};

class InputField : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> text;
    int32_t characterLimit = 0;

    // Never null: "" while nothing was typed.
    Ref<System::String> GetText();
    void SetText(Ref<System::String> value);
    static void DescribeClass(ambrel::ClassBuilder<InputField>& c);
};

class ToggleGroup;

class Toggle : public VeltoEngine::MonoBehaviour
{
public:
    bool isOn = false;
    Ref<ToggleGroup> group;
    IDEvent<bool> onValueChanged;

    bool GetOn() { return isOn; }
    // Sets the state (the group's rules apply) and, when it changed, raises
    // onValueChanged with the new state.
    void SetOnNotify(bool on);
    // Joins the group (null leaves the current one).
    void SetGroup(Ref<ToggleGroup> newGroup);
    static void DescribeClass(ambrel::ClassBuilder<Toggle>& c);
};

class ToggleGroup : public VeltoEngine::MonoBehaviour
{
public:
    using ToggleList = System::Collections::Generic::List<Toggle>;

    bool allowSwitchOff = false;
    Ref<ToggleList> toggles;

    void Register(Ref<Toggle> toggle);
    void Unregister(Ref<Toggle> toggle);
    // Whether a member other than the given one is on.
    bool AnyOtherOn(Ref<Toggle> toggle);
    // Switches every other member off, notifying each.
    void SwitchOthersOff(Ref<Toggle> toggle);
    static void DescribeClass(ambrel::ClassBuilder<ToggleGroup>& c);
};
} // namespace tovanix::ui
