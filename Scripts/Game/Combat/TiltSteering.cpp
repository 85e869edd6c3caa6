/*
 * Turns device tilt and touch into field positions through static helpers that keep nothing
 * themselves: calibration, orientation, tilt and target belong to the caller and are passed back
 * in on each step. Calibrate has to run before the first Steer, and Follow then moves the
 * transform towards the target Steer has left.
 */
#include "Scripts/Game/Combat/TiltSteering.h"

#include <algorithm>

#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"

namespace tovanix
{
using VeltoEngine::Vector3;

// Without a live level both corners keep the values the caller passed in.
void TiltSteering::ReadCorners(Vector3& topLeft, Vector3& bottomRight)
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return;
    topLeft = level->GetScreenTopLeft();
    bottomRight = level->GetScreenBottomRight();
}

void TiltSteering::Calibrate(VeltoEngine::Quaternion& calibration, int32_t& orientation)
{
    orientation = VeltoEngine::Screen::get_orientation();
    calibration = HelperClass::GetTiltRotation();
}

void TiltSteering::Steer(VeltoEngine::Quaternion& calibration, int32_t& orientation, Vector3& tilt, Vector3& target,
                         float tiltSpeed, float dt, Vector3 topLeft, Vector3 bottomRight)
{
    if (VeltoEngine::Screen::get_orientation() != orientation)
        Calibrate(calibration, orientation);
    const Vector3 a = HelperClass::RotateVector(calibration, VeltoEngine::Input::get_acceleration());
    // Device y drives both y and z; the y part never reaches the transform, since Follow takes its
    // height separately.
    tilt = Vector3(a.x, a.y, a.y);
    target = target + tilt * (tiltSpeed * dt);
    // The corners may come in either order, and std::clamp needs its lower bound first: z corners
    // 5 and -5 give the bounds -5 and 5.
    target.x = std::clamp(target.x, std::min(topLeft.x, bottomRight.x), std::max(topLeft.x, bottomRight.x));
    target.z = std::clamp(target.z, std::min(bottomRight.z, topLeft.z), std::max(bottomRight.z, topLeft.z));
}

Vector3 TiltSteering::Follow(Ref<VeltoEngine::Transform> transform, Vector3 target, float y)
{
    Vector3 position = transform->get_position();
    // The tenth is taken per call and not scaled by time: 10 units away becomes 9, then 8.1.
    position.x += (target.x - position.x) * 0.1f;
    position.z += (target.z - position.z) * 0.1f;
    position.y = y;
    transform->set_position(position);
    return position;
}

Vector3 TiltSteering::AimPoint()
{
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!VeltoEngine::Object::Exists(camera))
        return Vector3(0.0f, 0.0f, 0.0f);
    Vector3 point = camera->ScreenToWorldPoint(VeltoEngine::Input::get_mousePosition());
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
        helper->ApplyDepthHeight(point);
    return point;
}
} // namespace tovanix
