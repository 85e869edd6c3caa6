/*
 * Keeps one tilt part each for keys, mouse drag and stick, and sums them into a gravity reading.
 * The input methods change only their own part and then call Deliver, which builds the sample
 * through DeviceAcceleration and ScreenAcceleration. While another motion source is installed the
 * parts still change, but no sample goes out.
 */
#include "Platform/kit/SimulatedTilt.h"

#include <algorithm>
#include <cmath>

#include "Platform/kit/Application.h"
#include "Platform/kit/GameController.h"

namespace kit
{
namespace
{
constexpr double kKeyTilt = 0.5;

double ClampUnit(double value)
{
    // Infinities and NaN become 0; std::clamp alone would let a NaN through into the reading.
    return std::isfinite(value) ? std::clamp(value, -1.0, 1.0) : 0.0;
}
} // namespace

SimulatedTilt& SimulatedTilt::Instance()
{
    static SimulatedTilt s_Instance;
    return s_Instance;
}

void SimulatedTilt::Install()
{
    SetMotionSensors(this);
}

void SimulatedTilt::Uninstall()
{
    // Checked first so that a source installed by someone else in the meantime is not displaced.
    if (IsInstalled())
        SetMotionSensors(nullptr);
}

bool SimulatedTilt::IsInstalled() const
{
    return &CurrentMotionSensors() == this;
}

bool SimulatedTilt::KeyChanged(const std::string& name, bool down, double timestamp)
{
    bool* key = name == "[6]"   ? &m_Right
                : name == "[4]" ? &m_Left
                : name == "[8]" ? &m_Up
                : name == "[2]" ? &m_Down
                                : nullptr;
    if (key == nullptr)
        return false;
    // A repeated press of a held key changes nothing and delivers no sample, yet is still answered
    // as a tilt key.
    if (*key != down)
    {
        *key = down;
        Deliver(timestamp);
    }
    return true;
}

void SimulatedTilt::MouseDrag(bool pressed, Point location, Size viewSize, double timestamp)
{
    if (!pressed)
    {
        if (!m_Dragging)
            return;
        m_Dragging = false;
        // Releasing the button levels only the mouse's part; held keys and the stick keep theirs.
        m_MouseX = m_MouseY = 0.0;
        Deliver(timestamp);
        return;
    }
    if (!m_Dragging)
    {
        // The first pressed call only fixes the starting point. Tilt begins with the next move.
        m_Dragging = true;
        m_DragStart = location;
        return;
    }
    // View points grow downwards; the tilt's y grows towards the screen's top.
    const double halfWidth = viewSize.width / 2.0, halfHeight = viewSize.height / 2.0;
    // In a view 800 wide, a drag from x = 100 to x = 300 gives 200 / 400 = 0.5. A view without
    // area gives 0 instead of a division by zero.
    m_MouseX = halfWidth > 0.0 ? ClampUnit((location.x - m_DragStart.x) / halfWidth) : 0.0;
    m_MouseY = halfHeight > 0.0 ? ClampUnit((m_DragStart.y - location.y) / halfHeight) : 0.0;
    Deliver(timestamp);
}

void SimulatedTilt::SetStickTilt(double x, double y, double timestamp)
{
    m_StickX = ClampUnit(x);
    m_StickY = ClampUnit(y);
    Deliver(timestamp);
}

void SimulatedTilt::PadChanged(const GameController& pad, double timestamp)
{
    const std::vector<GameController*> pads = GameControllers::Instance().Controllers();
    if (pads.empty() || pads.front() != &pad)
        return;
    const GamepadState& state = pad.State();
    // Changes to the pad's other controls leave the stick values equal and deliver nothing.
    if (state.rightX != m_StickX || state.rightY != m_StickY)
        SetStickTilt(state.rightX, state.rightY, timestamp);
}

MotionVector SimulatedTilt::ScreenAcceleration() const
{
    // Opposite keys held together cancel out.
    const double keysX = (m_Right ? kKeyTilt : 0.0) - (m_Left ? kKeyTilt : 0.0);
    const double keysY = (m_Up ? kKeyTilt : 0.0) - (m_Down ? kKeyTilt : 0.0);
    double x = ClampUnit(keysX + m_MouseX + m_StickX);
    double y = ClampUnit(keysY + m_MouseY + m_StickY);
    // Clamping each axis still allows the corners of the square: (1, 1) has length 1.414 and is
    // scaled to about (0.707, 0.707). The "[6]" key alone stays at (0.5, 0) and gets z = -0.866.
    const double length = std::sqrt(x * x + y * y);
    if (length > 1.0)
    {
        x /= length;
        y /= length;
    }
    MotionVector reading;
    reading.x = x;
    reading.y = y;
    // After scaling, rounding can leave the difference slightly below zero, and the square root
    // would then be NaN.
    reading.z = -std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
    return reading;
}

MotionVector SimulatedTilt::DeviceAcceleration() const
{
    // The inverse of the shell's turn of sensor vectors into the content's
    // orientation: 2 upside down, 3 and 4 the two landscapes.
    const MotionVector screen = ScreenAcceleration();
    const Application* application = Application::Shared();
    // The installed source wins over the status bar; with neither, 1 leaves the reading unturned.
    const int orientation = m_OrientationSource != nullptr ? m_OrientationSource()
                            : application != nullptr       ? application->StatusBarOrientation()
                                                           : 1;
    MotionVector device = screen;
    // A screen tilt of (0.5, 0) becomes (-0.5, 0) for 2, (0, -0.5) for 3 and (0, 0.5) for 4. z is
    // the same in all, as the turn is about the screen's normal.
    switch (orientation)
    {
    case 2:
        device.x = -screen.x;
        device.y = -screen.y;
        break;
    case 3:
        device.x = screen.y;
        device.y = -screen.x;
        break;
    case 4:
        device.x = -screen.y;
        device.y = screen.x;
        break;
    default:
        break;
    }
    return device;
}

void SimulatedTilt::Reset()
{
    // The orientation source and the installation are left as they are.
    m_Right = m_Left = m_Up = m_Down = false;
    m_Dragging = false;
    m_MouseX = m_MouseY = m_StickX = m_StickY = 0.0;
}

void SimulatedTilt::Deliver(double timestamp) const
{
    if (!IsInstalled())
        return;
    AccelerometerData sample;
    sample.acceleration = DeviceAcceleration();
    sample.timestamp = timestamp;
    MotionManager::DeliverAccelerometerSample(sample);
}
} // namespace kit
