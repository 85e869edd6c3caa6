/*
 * Answers one-off questions about the engine's current touch list and the device tilt, keeping no
 * state of its own. The queries that take an index go through TouchAt, which checks it against the
 * touch count before the touch is read. Input is read anew on each call, so an index should not be
 * kept from one frame to the next.
 */
#include "Scripts/Game/Flow/TouchQuery.h"

#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/Input.h"

namespace tovanix
{
namespace
{
constexpr int32_t kPhaseBegan = 0;
constexpr int32_t kPhaseMoved = 1;
constexpr int32_t kPhaseStationary = 2;
constexpr int32_t kPhaseEnded = 3;
constexpr int32_t kPhaseCancelled = 4;

// Checked here so that every query raises the same index error.
VeltoEngine::Touch TouchAt(int32_t index)
{
    const int32_t count = VeltoEngine::Input::get_touchCount();
    // With two touches, 0 and 1 pass while -1 and 2 raise; with no touches every index raises.
    if (index < 0 || index >= count)
        Raise<System::IndexOutOfRangeException>(
            ("TouchQuery: touch index " + std::to_string(index) + " outside " + std::to_string(count) + " touches")
                .c_str());
    return VeltoEngine::Input::GetTouch(index);
}
} // namespace

bool TouchQuery::TouchBegan(int32_t index)
{
    return TouchAt(index).GetPhase() == kPhaseBegan;
}

// Covers both phases of a finger that stays down. The first frame of a touch is in the began phase
// and gives false here.
bool TouchQuery::TouchHeld(int32_t index)
{
    const int32_t phase = TouchAt(index).GetPhase();
    return phase == kPhaseMoved || phase == kPhaseStationary;
}

bool TouchQuery::TouchEnded(int32_t index)
{
    const int32_t phase = TouchAt(index).GetPhase();
    return phase == kPhaseEnded || phase == kPhaseCancelled;
}

// Exact match, without the grouping of TouchHeld and TouchEnded: a cancelled touch does not match
// kPhaseEnded.
bool TouchQuery::TouchHasPhase(int32_t index, int32_t phase)
{
    return TouchAt(index).GetPhase() == phase;
}

VeltoEngine::Vector3 TouchQuery::TouchPosition(int32_t index)
{
    const VeltoEngine::Vector2 position = TouchAt(index).GetPosition();
    return VeltoEngine::Vector3(position.x, position.y, 0.0f);
}

int32_t TouchQuery::TouchFinger(int32_t index)
{
    return TouchAt(index).GetFingerId();
}

int32_t TouchQuery::IndexOfFinger(int32_t fingerId)
{
    // Reads GetTouch directly, since the loop bounds already keep the index valid.
    const int32_t count = VeltoEngine::Input::get_touchCount();
    for (int32_t index = 0; index < count; ++index)
        if (VeltoEngine::Input::GetTouch(index).GetFingerId() == fingerId)
            return index;
    // This 0 looks the same as a match on the first touch, so the result alone does not show that
    // the finger is down. TouchController::FindTouchIndex returns -1 instead.
    return 0;
}

// Computed from the present accelerometer reading on each call and not stored. Applied through
// RotateBy to that same reading, it yields the direction (0, 0, -1).
VeltoEngine::Quaternion TouchQuery::TiltRotation()
{
    return VeltoEngine::Quaternion::Inverse(VeltoEngine::Quaternion::FromToRotation(
        VeltoEngine::Vector3(0.0f, 0.0f, -1.0f), VeltoEngine::Input::get_acceleration()));
}

VeltoEngine::Vector3 TouchQuery::RotateBy(VeltoEngine::Quaternion rotation, VeltoEngine::Vector3 v)
{
    return rotation * v;
}

void TouchQuery::DescribeClass(ambrel::ClassBuilder<TouchQuery>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .VELTO_METHOD(TouchQuery, TouchBegan)
        .VELTO_METHOD(TouchQuery, TouchHeld)
        .VELTO_METHOD(TouchQuery, TouchEnded)
        .VELTO_METHOD(TouchQuery, TouchHasPhase)
        .VELTO_METHOD(TouchQuery, TouchPosition)
        .VELTO_METHOD(TouchQuery, TouchFinger)
        .VELTO_METHOD(TouchQuery, IndexOfFinger)
        .VELTO_METHOD(TouchQuery, TiltRotation)
        .VELTO_METHOD(TouchQuery, RotateBy);
}
} // namespace tovanix
