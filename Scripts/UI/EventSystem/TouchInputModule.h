#pragma once
// TouchInputModule: the older module that handles touches only or, on a
// device without touch support, the left mouse button as one touch. It
// sends no navigation, submit or cancel events, and its hover follows the
// emulated touch only while the button is held.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"

namespace VeltoEngine::UI
{
class [[deprecated(
    "TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.")]] TouchInputModule
    : public PointerInputModuleBase
{
public:
    void Tick() override;
    bool IsSupported() override;
    bool ShouldActivate() override;
    void Process() override;
    void Deactivate() override
    {
        DropAllPointers();
    }

    bool UsesMouseAsTouch();
    void EmulateTouchWithMouse();
    void ProcessTouches()
    {
        ProcessTouchList();
    }
    void ProcessTouchPressRelease(Ref<PointerEvent> pointer, bool pressed, bool released)
    {
        ProcessPressRelease(pointer, pressed, released, true);
    }
    bool get_forceModuleActive()
    {
        return forceModuleActive;
    }
    void set_forceModuleActive(bool value)
    {
        forceModuleActive = value;
    }
    [[deprecated("allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (VeltoUpgradable) -> "
                 "forceModuleActive")]] bool
    get_allowActivationOnStandalone()
    {
        return forceModuleActive;
    }
    [[deprecated("allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (VeltoUpgradable) -> "
                 "forceModuleActive")]] void
    set_allowActivationOnStandalone(bool value)
    {
        forceModuleActive = value;
    }
    Ref<System::String> ToString() override;

    Vector2 lastMousePosition{};
    Vector2 mousePosition{};
    bool forceModuleActive = false;

    static void DescribeClass(ambrel::ClassBuilder<TouchInputModule> & c);
};

void DescribeTouchModuleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
