#pragma once
// VeltoEngine.UI.Toggle: an on/off selectable that flips on a left click or a
// submit and shows its state by fading a mark graphic in or out.
// VeltoEngine.UI.ToggleGroup makes the toggles that join it exclusive and
// decides whether all may be off. A toggle is in its group's list only while
// enabled and active; its group field outlives a disable.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/VeltoEngine/Events.h"

namespace VeltoEngine::UI
{
class ToggleGroup;

class Toggle : public Selectable, public ICanvasRebuildable, public IPointerClickReceiver, public ISubmitReceiver
{
public:
    class ChangedEvent : public Events::VeltoEvent<bool>
    {
    public:
        VELTO_OWN_EVENT_TYPE;
        void Ctor() { Events::VeltoEvent<bool>::Ctor(); }
        static void DescribeClass(ambrel::ClassBuilder<ChangedEvent>& c);
    };

    void Ctor();

    bool GetOn() { return on; }
    void SetOnNotify(bool value) { SetOnWithOptionalNotify(value, true); }
    bool get_isOn() { return on; }
    void set_isOn(bool value) { SetOnNotify(value); }
    void SetOnWithOptionalNotify(bool value, bool notify);
    Ref<ToggleGroup> get_Group() { return group; }
    void set_Group(Ref<ToggleGroup> value);
    void JoinGroup(Ref<ToggleGroup> newGroup, bool store);
    void ShowMark(bool instant);
    void Flip();

    void Rebuild(RebuildPhase) override {}
    Ref<Transform> GetTransform() override { return get_transform(); }
    void OnLayoutRebuildDone() override {}
    void OnGraphicRebuildDone() override {}
    bool IsDestroyed() override { return UIComponentBase::IsDestroyed(); }

    void OnPointerClick(Ref<PointerEvent> record) override;
    void OnSubmit(Ref<UIEventData> record) override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override { ShowMark(true); }
    void OnDidApplyAnimationProperties() override;

    int32_t markTransition = 1;
    Ref<Graphic> markGraphic;
    Ref<ToggleGroup> group;
    Ref<ChangedEvent> valueChanged;
    bool on = false;

    static void DescribeClass(ambrel::ClassBuilder<Toggle>& c);
};

class ToggleGroup : public UIComponentBase
{
public:
    using ToggleList = System::Collections::Generic::List<Toggle>;

    void Ctor() { members = New<ToggleList>(); }

    bool get_AllowAllOff() { return allowAllOff; }
    void set_AllowAllOff(bool value) { allowAllOff = value; }
    void AddMember(Ref<Toggle> toggle);
    void RemoveMember(Ref<Toggle> toggle);
    // Every other member goes off with its own event; a toggle that is no
    // member raises an argument error and changes nothing.
    void NotifyOn(Ref<Toggle> toggle);
    bool AnyOn();
    // The members that are on, in list order, in a new list.
    Ref<ToggleList> TogglesOn();
    void SetAllOff();

    bool allowAllOff = false;
    Ref<ToggleList> members;

    static void DescribeClass(ambrel::ClassBuilder<ToggleGroup>& c);

private:
    Ref<ToggleList> Members();
};

void DescribeToggleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
