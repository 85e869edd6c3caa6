#pragma once
// VeltoEngine.UI.InputSource: the one place the UI library reads device
// input. Every query forwards to the engine's Input and is overridable, so a
// derived source set as a module's InputOverride can feed the UI from
// anything else (a replay, a virtual cursor).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine::UI
{
class InputSource : public UIComponentBase
{
public:
    virtual Ref<System::String> get_CompositionString() { return Input::get_compositionString(); }
    virtual int32_t get_ImeCompositionMode() { return Input::get_imeCompositionMode(); }
    virtual void set_ImeCompositionMode(int32_t mode) { Input::set_imeCompositionMode(mode); }
    virtual Vector2 get_CompositionCursorPos() { return Input::get_compositionCursorPos(); }
    virtual void set_CompositionCursorPos(Vector2 position) { Input::set_compositionCursorPos(position); }
    virtual bool get_MousePresent() { return Input::get_mousePresent(); }
    virtual bool GetMouseButtonDown(int32_t button) { return Input::GetMouseButtonDown(button); }
    virtual bool GetMouseButtonUp(int32_t button) { return Input::GetMouseButtonUp(button); }
    virtual bool GetMouseButton(int32_t button) { return Input::GetMouseButton(button); }
    // The engine's position without its z.
    virtual Vector2 get_MousePosition();
    virtual Vector2 get_MouseScrollDelta() { return Input::get_mouseScrollDelta(); }
    virtual bool get_TouchSupported() { return Input::get_touchSupported(); }
    virtual int32_t get_TouchCount() { return Input::get_touchCount(); }
    virtual Touch GetTouch(int32_t index) { return Input::GetTouch(index); }
    virtual float GetAxisRaw(Ref<System::String> axis) { return Input::GetAxisRaw(axis); }
    virtual bool GetButtonDown(Ref<System::String> button) { return Input::GetButtonDown(button); }

    static void DescribeClass(ambrel::ClassBuilder<InputSource>& c);
};
} // namespace VeltoEngine::UI
