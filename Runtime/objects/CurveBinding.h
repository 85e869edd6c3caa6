#pragma once
// The records through which an animation curve names and reaches its target,
// shared by the animation system and every IAnimationBinding. GenericBinding is
// what a curve stores (hashes of the target path and of the property); a
// CurveTarget is the direct target made from it once, when the curve is bound.
#include <cstdint>

class IAnimationBinding;
class Object;

struct GenericBinding
{
    // CRC-32 of the target transform's path below the animated root.
    uint32_t path = 0;
    // CRC-32 of the property's dotted field path, or a transform channel code.
    uint32_t attribute = 0;
    // Instance ID of the script asset for script component targets, else 0.
    int32_t script = 0;
    // Class ID of the target component class.
    int32_t typeID = 0;
    // 0 direct, 8 animator curves, 20-30 a registered custom binding.
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
};

// What a curve target writes. The target keeps it as a plain int32: kinds 20
// to 30 are the custom type number of the serving binding.
enum CurveTargetKind : int32_t
{
    kCurveTargetNone = 0,
    kCurveTargetPosition = 1,
    kCurveTargetRotation = 2,
    kCurveTargetScale = 3,
    kCurveTargetEulerAngles = 4,
    kCurveTargetFloat = 5,
    kCurveTargetBool = 6,
    kCurveTargetActive = 7,
    kCurveTargetObjectReference = 9,
};

struct CurveTarget
{
    // The address of the bound value, or a payload the custom binding stores.
    void* address = nullptr;
    // A CurveTargetKind, or 20-30: the custom type of the serving binding.
    int32_t kind = kCurveTargetNone;
    const IAnimationBinding* binding = nullptr;
    Object* target = nullptr;
};
