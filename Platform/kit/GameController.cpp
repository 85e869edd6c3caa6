/*
 * Sets pad controls by name and keeps the list of connected pads. SetControl handles the buttons,
 * sticks and triggers itself and passes other names to SetMotionControl, whose answer decides
 * whether the name is known. GameControllers owns the pads and hands out plain pointers, which are
 * valid until the pad is disconnected.
 */
#include "Platform/kit/GameController.h"

#include <algorithm>
#include <cstring>

namespace kit
{
bool GameController::SetControl(const std::string& name, float value)
{
    GamepadState& s = m_State;
    // Buttons and d-pad directions count any nonzero value as a press; sticks and triggers store
    // the value as given, without clamping.
    const bool pressed = value != 0.0f;
    if (name == "a")
        s.a = pressed;
    else if (name == "b")
        s.b = pressed;
    else if (name == "x")
        s.x = pressed;
    else if (name == "y")
        s.y = pressed;
    else if (name == "up")
        s.dpadY = pressed ? 1.0f : 0.0f;
    else if (name == "down")
        s.dpadY = pressed ? -1.0f : 0.0f;
    else if (name == "left")
        s.dpadX = pressed ? -1.0f : 0.0f;
    else if (name == "right")
        s.dpadX = pressed ? 1.0f : 0.0f;
    else if (name == "leftshoulder")
        s.leftShoulder = pressed;
    else if (name == "rightshoulder")
        s.rightShoulder = pressed;
    else if (name == "lefttrigger")
        s.leftTrigger = value;
    else if (name == "righttrigger")
        s.rightTrigger = value;
    else if (name == "leftx")
        s.leftX = value;
    else if (name == "lefty")
        s.leftY = value;
    else if (name == "rightx")
        s.rightX = value;
    else if (name == "righty")
        s.rightY = value;
    else if (name == "pause")
    {
        // Nothing is stored for pause: every nonzero value runs the handler before SetControl
        // returns, and zero does nothing but is still a known control.
        if (pressed)
            PressPause();
    }
    else
        return SetMotionControl(name, value);
    return true;
}

bool GameController::SetMotionControl(const std::string& name, float value)
{
    struct MotionControl
    {
        const char* prefix;
        float* values;
        size_t count;
    };
    const MotionControl controls[] = {
        {"gravity", m_Motion.gravity, 3},
        {"acceleration", m_Motion.userAcceleration, 3},
        {"rotation", m_Motion.rotationRate, 3},
        {"attitude", m_Motion.attitude, 4},
    };
    for (const MotionControl& control : controls)
    {
        const size_t length = std::strlen(control.prefix);
        // The name must be the prefix plus exactly one letter: "gravityx" has 7 + 1 characters.
        if (name.size() != length + 1 || name.compare(0, length, control.prefix) != 0)
            continue;
        const char component = name[length];
        // x, y, z give 0, 1, 2 and w gives 3, so "attitudew" fits the count of 4 while "gravityw"
        // is refused. Letters before w wrap to a huge index and are refused too.
        const size_t index = component == 'w' ? 3 : static_cast<size_t>(component - 'x');
        if (index >= control.count)
            return false;
        control.values[index] = value;
        m_HasMotion = true;
        return true;
    }
    return false;
}

GameControllers& GameControllers::Instance()
{
    static GameControllers s_Controllers;
    return s_Controllers;
}

std::vector<GameController*> GameControllers::Controllers() const
{
    std::vector<GameController*> list;
    for (const auto& controller : m_Controllers)
        list.push_back(controller.get());
    return list;
}

GameController* GameControllers::Connect(bool extended)
{
    // Held by pointer, so a pad keeps its address when the vector grows.
    m_Controllers.push_back(std::make_unique<GameController>(extended));
    return m_Controllers.back().get();
}

void GameControllers::Disconnect(GameController* controller)
{
    // Compares addresses only; a pointer that is not in the list removes nothing.
    m_Controllers.erase(std::remove_if(m_Controllers.begin(), m_Controllers.end(),
                                       [controller](const auto& c) { return c.get() == controller; }),
                        m_Controllers.end());
}
} // namespace kit
