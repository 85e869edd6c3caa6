#pragma once
// A stand-in for the accelerometer on a host without one: the device's tilt is
// set from the host's input, and each change is delivered as an accelerometer
// sample to the running accelerometer updates.
//   keys   the keypad's "[6]" and "[4]" tilt the right or left edge of the
//          screen down, "[8]" and "[2]" its top or bottom edge, half way each;
//   mouse  a drag with the right button tilts by the drag's offset over half
//          the view's size;
//   pad    the first pad's right stick.
// The parts add up, each axis within -1 to 1 and the whole within the unit
// circle. A tilt (x to the screen's right, y to its top) gives the gravity
// reading (x, y, -sqrt(1 - x² - y²)): flat on a table (0, 0, -1). The reading
// is turned from the screen's frame into the device's for the orientation the
// content is shown in (the status bar's unless the shell names a source of
// its own), as the device's sensor would report it. Main thread only.
#include <string>

#include "Platform/kit/Geometry.h"
#include "Platform/kit/MotionManager.h"

namespace kit
{
class GameController;

class SimulatedTilt : public MotionSensors
{
public:
    static SimulatedTilt& Instance();

    // Becomes the motion source (before the sensors start); Uninstall puts
    // the sensorless one back.
    void Install();
    void Uninstall();
    bool IsInstalled() const;
    bool AccelerometerAvailable() const override { return true; }
    // The content's orientation code (1 to 4); null: the status bar's.
    void SetOrientationSource(int (*source)()) { m_OrientationSource = source; }

    // Answers whether the key is one of the tilt keys.
    bool KeyChanged(const std::string& name, bool down, double timestamp);
    // The right button's drag: pressed at the start, then moves, then released.
    void MouseDrag(bool pressed, Point location, Size viewSize, double timestamp);
    void SetStickTilt(double x, double y, double timestamp);
    // After a pad's controls changed: the first connected pad's right stick.
    void PadChanged(const GameController& pad, double timestamp);

    // The reading in the screen's frame, and as the device reports it.
    MotionVector ScreenAcceleration() const;
    MotionVector DeviceAcceleration() const;
    // Forgets every part without delivering a sample (tests).
    void Reset();

private:
    void Deliver(double timestamp) const;

    bool m_Right = false, m_Left = false, m_Up = false, m_Down = false;
    bool m_Dragging = false;
    Point m_DragStart;
    double m_MouseX = 0.0, m_MouseY = 0.0;
    double m_StickX = 0.0, m_StickY = 0.0;
    int (*m_OrientationSource)() = nullptr;
};
} // namespace kit
