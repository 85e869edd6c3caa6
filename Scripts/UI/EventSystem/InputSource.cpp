/*
 * Implements the two members of the input source that are not inline: the mouse position and the
 * registration of the class. StandaloneInputModule reads devices through virtual calls on such a
 * source, so a derived class changes what the module sees without a change to the module.
 */
#include "Scripts/UI/EventSystem/InputSource.h"

namespace VeltoEngine::UI
{
Vector2 InputSource::get_MousePosition()
{
    const Vector3 position = Input::get_mousePosition();
    return Vector2(position.x, position.y);
}

void InputSource::DescribeClass(ambrel::ClassBuilder<InputSource>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // Calling through a pointer to a virtual member picks the override of the object's real type,
    // so a call made through one of these entries can still land in a derived source.
    c.Parent<UIComponentBase>()
        .Method<&InputSource::get_CompositionString>("get_CompositionString", kVirtual)
        .Method<&InputSource::get_ImeCompositionMode>("get_ImeCompositionMode", kVirtual)
        .Method<&InputSource::set_ImeCompositionMode>("set_ImeCompositionMode", kVirtual)
        .Method<&InputSource::get_CompositionCursorPos>("get_CompositionCursorPos", kVirtual)
        .Method<&InputSource::set_CompositionCursorPos>("set_CompositionCursorPos", kVirtual)
        .Method<&InputSource::get_MousePresent>("get_MousePresent", kVirtual)
        .Method<&InputSource::GetMouseButtonDown>("GetMouseButtonDown", kVirtual)
        .Method<&InputSource::GetMouseButtonUp>("GetMouseButtonUp", kVirtual)
        .Method<&InputSource::GetMouseButton>("GetMouseButton", kVirtual)
        .Method<&InputSource::get_MousePosition>("get_MousePosition", kVirtual)
        .Method<&InputSource::get_MouseScrollDelta>("get_MouseScrollDelta", kVirtual)
        .Method<&InputSource::get_TouchSupported>("get_TouchSupported", kVirtual)
        .Method<&InputSource::get_TouchCount>("get_TouchCount", kVirtual)
        .Method<&InputSource::GetTouch>("GetTouch", kVirtual)
        .Method<&InputSource::GetAxisRaw>("GetAxisRaw", kVirtual)
        .Method<&InputSource::GetButtonDown>("GetButtonDown", kVirtual);
}
} // namespace VeltoEngine::UI
