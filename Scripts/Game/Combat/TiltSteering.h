#pragma once
// The steering shared by the tilt-steered power-up objects: the device's
// attitude when the object starts (or the screen turns) counts as level, its
// tilt from there pushes a target point around the field, and the object
// closes a tenth of the distance to the target per step. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class TiltSteering
{
public:
    // The field's corners from the level (zero without one).
    static void ReadCorners(VeltoEngine::Vector3& topLeft, VeltoEngine::Vector3& bottomRight);
    // Stores the screen orientation and the current attitude as level.
    static void Calibrate(VeltoEngine::Quaternion& calibration, int32_t& orientation);
    // Re-calibrates after a screen turn, then moves the target by the tilt and
    // keeps it inside the field.
    static void Steer(VeltoEngine::Quaternion& calibration, int32_t& orientation, VeltoEngine::Vector3& tilt,
                      VeltoEngine::Vector3& target, float tiltSpeed, float dt, VeltoEngine::Vector3 topLeft,
                      VeltoEngine::Vector3 bottomRight);
    // The transform closes a tenth of the distance to the target in x and z,
    // at the height given.
    static VeltoEngine::Vector3 Follow(Ref<VeltoEngine::Transform> transform, VeltoEngine::Vector3 target, float y);
    // The last touch point on the field surface.
    static VeltoEngine::Vector3 AimPoint();
};
} // namespace tovanix
