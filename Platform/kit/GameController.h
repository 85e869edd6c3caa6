#pragma once
// Game controllers: the connected pads, each an extended gamepad (two sticks,
// d-pad, A B X Y, shoulders and triggers) or a standard one (d-pad, A B X Y,
// shoulders), and a pause button whose press calls the controller's paused
// handler. SDL game controllers connect as extended pads; the headless host
// connects pads of either kind and sets their state. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit
{
struct GamepadState
{
    float leftX = 0, leftY = 0, rightX = 0, rightY = 0; // y grows upwards
    float dpadX = 0, dpadY = 0;                         // -1, 0 or 1 each
    bool a = false, b = false, x = false, y = false;
    bool leftShoulder = false, rightShoulder = false;
    float leftTrigger = 0, rightTrigger = 0;
};

// A pad's motion sensors: gravity and the user's acceleration in g, the
// rotation rate in radians a second and the attitude as a quaternion.
struct GamepadMotion
{
    float gravity[3] = {0, 0, 0};
    float userAcceleration[3] = {0, 0, 0};
    float rotationRate[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
};

class GameController
{
public:
    explicit GameController(bool extended)
        : m_Extended(extended)
    {
    }
    bool IsExtended() const { return m_Extended; }
    GamepadState& State() { return m_State; }
    const GamepadState& State() const { return m_State; }
    // Null for a pad without motion sensors; a pad has them once any of its
    // motion controls was set.
    const GamepadMotion* Motion() const { return m_HasMotion ? &m_Motion : nullptr; }
    // The paused handler runs on each press of the pause button.
    void SetPausedHandler(std::function<void(GameController&)> handler) { m_Paused = std::move(handler); }
    bool HasPausedHandler() const { return static_cast<bool>(m_Paused); }
    void PressPause()
    {
        if (m_Paused)
            m_Paused(*this);
    }
    // Sets a control by name ("a", "b", "x", "y", "up", "down", "left", "right",
    // "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "leftx",
    // "lefty", "rightx", "righty", and the motion's "gravityx" to "gravityz",
    // "accelerationx" to "accelerationz", "rotationx" to "rotationz" and
    // "attitudex" to "attitudew"); false for an unknown name.
    bool SetControl(const std::string& name, float value);

private:
    bool SetMotionControl(const std::string& name, float value);

    bool m_Extended;
    GamepadState m_State;
    GamepadMotion m_Motion;
    bool m_HasMotion = false;
    std::function<void(GameController&)> m_Paused;
};

class GameControllers
{
public:
    static GameControllers& Instance();
    // In connection order.
    std::vector<GameController*> Controllers() const;
    GameController* Connect(bool extended);
    void Disconnect(GameController* controller);
    void DisconnectAll() { m_Controllers.clear(); }

private:
    std::vector<std::unique_ptr<GameController>> m_Controllers;
};
} // namespace kit
