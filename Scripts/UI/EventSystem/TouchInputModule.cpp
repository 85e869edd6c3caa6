#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "Scripts/UI/EventSystem/TouchInputModule.h"

#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
void TouchInputModule::Tick()
{
    // Must come before the new read; in the other order both fields would be equal and
    // ShouldActivate would see no movement.
    lastMousePosition = mousePosition;
    mousePosition = get_Input()->get_MousePosition();
}

bool TouchInputModule::IsSupported()
{
    return forceModuleActive || get_Input()->get_TouchSupported();
}

bool TouchInputModule::UsesMouseAsTouch()
{
    return !get_Input()->get_TouchSupported();
}

bool TouchInputModule::ShouldActivate()
{
    // The base check comes first, so forceModuleActive cannot override its refusal.
    if (!InputModuleBase::ShouldActivate())
        return false;
    if (forceModuleActive)
        return true;
    Ref<InputSource> input = get_Input();
    if (UsesMouseAsTouch())
    {
        // There is no threshold: a move from (10, 10) to (13, 14) gives 9 + 16 = 25, which is
        // above zero and activates the module.
        const Vector2 moved = mousePosition - lastMousePosition;
        return input->GetMouseButtonDown(0) || moved.x * moved.x + moved.y * moved.y > 0.0f;
    }
    return input->get_TouchCount() > 0;
}

void TouchInputModule::Process()
{
    if (UsesMouseAsTouch())
        EmulateTouchWithMouse();
    else
        ProcessTouches();
}

void TouchInputModule::EmulateTouchWithMouse()
{
    Ref<MouseSnapshot> snapshot = ReadMouse(0);
    Ref<MouseButtonFrame> frame = snapshot->FrameOf(PointerButton::Left);
    Ref<PointerEvent> pointer = frame->pointer;
    // Clears the movement that led up to the press, so IsMoving is false when the press is
    // processed.
    if (frame->PressedThisFrame())
        pointer->delta = Vector2(0.0f, 0.0f);
    ProcessTouchPressRelease(pointer, frame->PressedThisFrame(), frame->ReleasedThisFrame());
    // Follows the press handling, so hover and drag see the record as the press left it. Once the
    // button is up, both are skipped.
    if (get_Input()->GetMouseButton(0))
    {
        UpdateHover(pointer);
        UpdateDrag(pointer);
    }
}

Ref<System::String> TouchInputModule::ToString()
{
    std::string text = UsesMouseAsTouch() ? "Input: the mouse as one touch\n" : "Input: touches\n";
    if (UsesMouseAsTouch())
    {
        // Without a record for the left button, the text stays at its heading.
        Ref<PointerEvent> left = LastPointer(MouseLeftId);
        if (left.GetObject() != nullptr)
            text += UIObjectText(left);
    }
    else
    {
        for (auto entry : *Pointers())
            text += UIObjectText(Ref<PointerEvent>(entry.value)) + "\n";
    }
    return UIText(text);
}

void TouchInputModule::DescribeClass(ambrel::ClassBuilder<TouchInputModule>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<PointerInputModuleBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Touch Input Module">)
        .Field("m_LastMousePosition", &TouchInputModule::lastMousePosition, ambrel::kFieldPrivate)
        .Field("m_MousePosition", &TouchInputModule::mousePosition, ambrel::kFieldPrivate)
        .Field("m_ForceModuleActive", &TouchInputModule::forceModuleActive, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // Names no field, so it has to stay directly behind the description of m_ForceModuleActive,
    // the field it belongs to.
    FormerlySerializedAs(c, "m_AllowActivationOnStandalone");
    c.Method<&TouchInputModule::get_forceModuleActive>("get_forceModuleActive")
        .Method<&TouchInputModule::set_forceModuleActive>("set_forceModuleActive")
        .Method<&TouchInputModule::get_allowActivationOnStandalone>("get_allowActivationOnStandalone")
        .Method<&TouchInputModule::set_allowActivationOnStandalone>("set_allowActivationOnStandalone")
        .Method<&TouchInputModule::UsesMouseAsTouch>("UsesMouseAsTouch", ambrel::kMethodFamily)
        .Method<&TouchInputModule::EmulateTouchWithMouse>("EmulateTouchWithMouse", ambrel::kMethodFamily)
        .Method<&TouchInputModule::ProcessTouches>("ProcessTouches", ambrel::kMethodFamily)
        .Method<&TouchInputModule::ProcessTouchPressRelease>("ProcessTouchPressRelease", ambrel::kMethodFamily)
        .Method<&TouchInputModule::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void DescribeTouchModuleClasses(ambrel::ImageBuilder& image)
{
    image.Add<TouchInputModule>("VeltoEngine.UI", "TouchInputModule");
}
} // namespace VeltoEngine::UI
#pragma GCC diagnostic pop
