#pragma once
// tovanix.TouchQuery: static questions about the current touches, by index
// into this frame's touches, and the tilt of the device. An index outside the
// current touches raises IndexOutOfRangeException. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class TouchQuery : public System::Object
{
public:
    static bool TouchBegan(int32_t index);
    static bool TouchHeld(int32_t index);
    static bool TouchEnded(int32_t index);
    static bool TouchHasPhase(int32_t index, int32_t phase);
    // The screen position, z 0.
    static VeltoEngine::Vector3 TouchPosition(int32_t index);
    static int32_t TouchFinger(int32_t index);
    // The first touch with the finger, 0 when no touch has it.
    static int32_t IndexOfFinger(int32_t fingerId);
    // The inverse of the rotation turning (0, 0, -1) into the accelerometer vector.
    static VeltoEngine::Quaternion TiltRotation();
    static VeltoEngine::Vector3 RotateBy(VeltoEngine::Quaternion rotation, VeltoEngine::Vector3 v);

    static void DescribeClass(ambrel::ClassBuilder<TouchQuery>& c);
};
} // namespace tovanix
