#pragma once
// StandaloneInputModule: mouse, touch, keyboard and controller input at once.
// Each processed frame it sends the selected object its tick, turns the move
// axes and the submit and cancel buttons into navigation events, processes
// every touch and, in frames without touches, the three mouse buttons,
// hover, drags and the wheel. A held move repeats after RepeatDelay, then
// ActionsPerSecond times a second.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"

namespace VeltoEngine::UI
{
class StandaloneInputModule : public PointerInputModuleBase
{
public:
    void Ctor();

    void Tick() override;
    bool IsSupported() override;
    bool ShouldActivate() override;
    void Activate() override;
    void Deactivate() override;
    void Process() override;

    bool SendSelectedTick();
    bool SendMove();
    bool SendSubmitCancel();
    bool ProcessTouches();
    void ProcessTouchPressRelease(Ref<PointerEvent> pointer, bool pressed, bool released);
    Vector2 ReadMoveAxes();
    void ProcessMouse() { ProcessMouse(0); }
    void ProcessMouse(int32_t id);
    void ProcessMouseButton(Ref<MouseButtonFrame> frame);

    bool get_forceModuleActive() { return forceModuleActive; }
    void set_forceModuleActive(bool value) { forceModuleActive = value; }
    [[deprecated("allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (VeltoUpgradable) "
                 "-> forceModuleActive")]] bool
    get_allowActivationOnMobileDevice()
    {
        return forceModuleActive;
    }
    [[deprecated("allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (VeltoUpgradable) "
                 "-> forceModuleActive")]] void
    set_allowActivationOnMobileDevice(bool value)
    {
        forceModuleActive = value;
    }
    float get_ActionsPerSecond() { return actionsPerSecond; }
    void set_ActionsPerSecond(float value) { actionsPerSecond = value; }
    float get_RepeatDelay() { return repeatDelay; }
    void set_RepeatDelay(float value) { repeatDelay = value; }
    Ref<System::String> get_HorizontalAxis() { return horizontalAxis; }
    void set_HorizontalAxis(Ref<System::String> value) { horizontalAxis = value; }
    Ref<System::String> get_VerticalAxis() { return verticalAxis; }
    void set_VerticalAxis(Ref<System::String> value) { verticalAxis = value; }
    Ref<System::String> get_SubmitButton() { return submitButton; }
    void set_SubmitButton(Ref<System::String> value) { submitButton = value; }
    Ref<System::String> get_CancelButton() { return cancelButton; }
    void set_CancelButton(Ref<System::String> value) { cancelButton = value; }
    Ref<GameObject> get_FocusedObject() { return focusedObject; }
    [[deprecated(
        "Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.")]] int32_t
    get_Mode()
    {
        return 0;
    }
    [[deprecated("This method is no longer checked, overriding it with return true does nothing!")]] virtual bool
    AutoSelectRequested()
    {
        return false;
    }

    float previousActionTime = 0.0f;
    Vector2 lastMoveVector{};
    int32_t consecutiveMoves = 0;
    Vector2 lastMousePosition{};
    Vector2 mousePosition{};
    Ref<GameObject> focusedObject;
    Ref<System::String> horizontalAxis;
    Ref<System::String> verticalAxis;
    Ref<System::String> submitButton;
    Ref<System::String> cancelButton;
    float actionsPerSecond = 10.0f;
    float repeatDelay = 0.5f;
    bool forceModuleActive = false;

    static void DescribeClass(ambrel::ClassBuilder<StandaloneInputModule>& c);

private:
    // Focus lost on a platform whose family ignores input then.
    bool IgnoringInput();
};

void DescribeStandaloneModuleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
