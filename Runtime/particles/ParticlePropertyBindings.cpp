// The particle property tables and the binding that serves them.
#include "Runtime/particles/ParticlePropertyBindings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/particles/ParticleSystem.h"

namespace
{
// The kind of a row decides which type RegisterTable reports, how GetFromTable turns the field
// into a float and how SetFromTable turns a float back. A new kind needs a case in both of those
// functions, and a place in the bool test of RegisterTable if it is to be reported as a bool.
enum ParticlePropertyKind : uint8_t
{
    // Written through BoolFromFloat, so values within 0.001 of zero count as false.
    kBool,
    // A bool reported as a float.
    kBoolAsFloat,
    // A bool set by any value other than exactly 0.
    kBoolAnyNonZero,
    // Read and written as it stands, with no clamping.
    kFloat,
    // The scalar of a MinMaxCurve; a write refreshes the polynomial form.
    kCurve,
    // Burst counts: unsigned on the outside, stored in int32 fields.
    kCount,
    // Signed, so negative values survive a write; fractions are cut off toward zero.
    kInt,
    // The number of burst slots in use, 0 to 8.
    kBurstCount,
    // This kind and the two after it go through accessors of the ParticleSystem instead of a field
    // address, so their rows carry a null field.
    kLooping,
    kSimulationSpeed,
    kStartDelay,
};

// One animatable property. Its position within its own table is the propertyIndex that
// RegisterTable stores and that GetValue and SetValue receive later.
struct ParticleProperty
{
    // The full attribute path. Its CRC-32 is the key a binding carries, so changing the text gives
    // the property a new key, while moving the row within its table does not.
    const char* name;
    // Must match the real type of the field: the address arrives as a void pointer and is cast by
    // this value alone, so the compiler reports no mismatch.
    ParticlePropertyKind kind;
    // Returns the address of the value inside the given system. It is null for the kinds served by
    // accessors, which must be dealt with before this is called.
    void* (*field)(ParticleSystem& system);
};

// Reads a float as a switch with a small dead band around zero: 0.0005 is false, while 0.5 and
// -0.5 are true. NaN is false, because both comparisons fail.
bool BoolFromFloat(float value)
{
    return value < -0.001f || value > 0.001f;
}

// Truncated toward zero into [low, high]; NaN gives 0.
int64_t TruncateInto(float value, int64_t low, int64_t high)
{
    // Tested first because NaN would fail both range comparisons and reach the integer conversion,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Double holds each int32 limit exactly, which float does not: INT32_MAX as a float rounds up
    // to 2147483648. 2.9 becomes 2 and -2.9 becomes -2.
    const double truncated = std::trunc(double(value));
    // Limiting comes before the conversion, since converting a floating value that does not fit
    // the integer type is undefined. The infinities end at the limits through these same two
    // tests.
    if (truncated < double(low))
        return low;
    if (truncated > double(high))
        return high;
    return int64_t(truncated);
}

// Rows of kind kCurve return the address of the whole MinMaxCurve, even where the name ends in
// scalar, because a write has to reach the curve's refresh method as well as its scalar. The
// magnitude row is such a curve too, although its name has no scalar ending.
const ParticleProperty kClampVelocityModuleProperties[] = {
    {"ClampVelocityModule.enabled", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().clampVelocity.enabled; }},
    {"ClampVelocityModule.x.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().clampVelocity.x; }},
    {"ClampVelocityModule.y.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().clampVelocity.y; }},
    {"ClampVelocityModule.z.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().clampVelocity.z; }},
    {"ClampVelocityModule.magnitude", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().clampVelocity.magnitude; }},
    {"ClampVelocityModule.dampen", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().clampVelocity.dampen; }},
};

// The fields collidesWithDynamic and interiorCollisions are both read and written as bools with
// the same dead band. They differ in the reported type: the first is announced as a float, the
// second as a bool.
const ParticleProperty kCollisionModuleProperties[] = {
    {"CollisionModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().collision.enabled; }},
    {"CollisionModule.m_Dampen.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.m_Dampen; }},
    {"CollisionModule.m_Bounce.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.m_Bounce; }},
    {"CollisionModule.m_EnergyLossOnCollision.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.m_EnergyLossOnCollision; }},
    {"CollisionModule.minKillSpeed", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.minKillSpeed; }},
    {"CollisionModule.maxKillSpeed", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.maxKillSpeed; }},
    {"CollisionModule.collidesWithDynamic", kBoolAsFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.collidesWithDynamic; }},
    {"CollisionModule.interiorCollisions", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.interiorCollisions; }},
    {"CollisionModule.radiusScale", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().collision.radiusScale; }},
};

// The gradient is reached one channel at a time, so one binding moves one component of minColor or
// maxColor and leaves the other seven alone. The two range bounds are also independent rows, and
// nothing here keeps x below y while they are being written.
const ParticleProperty kColorBySpeedModuleProperties[] = {
    {"ColorBySpeedModule.enabled", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.enabled; }},
    {"ColorBySpeedModule.gradient.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.minColor.r; }},
    {"ColorBySpeedModule.gradient.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.minColor.g; }},
    {"ColorBySpeedModule.gradient.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.minColor.b; }},
    {"ColorBySpeedModule.gradient.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.minColor.a; }},
    {"ColorBySpeedModule.gradient.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.maxColor.r; }},
    {"ColorBySpeedModule.gradient.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.maxColor.g; }},
    {"ColorBySpeedModule.gradient.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.maxColor.b; }},
    {"ColorBySpeedModule.gradient.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.gradient.maxColor.a; }},
    {"ColorBySpeedModule.range.x", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.range.x; }},
    {"ColorBySpeedModule.range.y", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().colorBySpeed.range.y; }},
};

// Index 0 is the switch, 1 to 4 are the channels of minColor and 5 to 8 those of maxColor. The
// channels are plain floats, so a value above 1 is stored as given.
const ParticleProperty kColorModuleProperties[] = {
    {"ColorModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().color.enabled; }},
    {"ColorModule.gradient.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.minColor.r; }},
    {"ColorModule.gradient.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.minColor.g; }},
    {"ColorModule.gradient.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.minColor.b; }},
    {"ColorModule.gradient.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.minColor.a; }},
    {"ColorModule.gradient.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.maxColor.r; }},
    {"ColorModule.gradient.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.maxColor.g; }},
    {"ColorModule.gradient.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.maxColor.b; }},
    {"ColorModule.gradient.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().color.gradient.maxColor.a; }},
};

// Array elements are spelled with an underscore here, so vector0_2 is vector0[2], unlike the
// bracketed form of the burst rows. The eight curves take indices 1 to 8, color0 starts at 9 and
// color1 at 17.
const ParticleProperty kCustomDataModuleProperties[] = {
    {"CustomDataModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().customData.enabled; }},
    {"CustomDataModule.vector0_0.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector0[0]; }},
    {"CustomDataModule.vector0_1.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector0[1]; }},
    {"CustomDataModule.vector0_2.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector0[2]; }},
    {"CustomDataModule.vector0_3.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector0[3]; }},
    {"CustomDataModule.vector1_0.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector1[0]; }},
    {"CustomDataModule.vector1_1.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector1[1]; }},
    {"CustomDataModule.vector1_2.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector1[2]; }},
    {"CustomDataModule.vector1_3.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.vector1[3]; }},
    {"CustomDataModule.color0.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.minColor.r; }},
    {"CustomDataModule.color0.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.minColor.g; }},
    {"CustomDataModule.color0.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.minColor.b; }},
    {"CustomDataModule.color0.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.minColor.a; }},
    {"CustomDataModule.color0.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.maxColor.r; }},
    {"CustomDataModule.color0.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.maxColor.g; }},
    {"CustomDataModule.color0.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.maxColor.b; }},
    {"CustomDataModule.color0.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color0.maxColor.a; }},
    {"CustomDataModule.color1.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.minColor.r; }},
    {"CustomDataModule.color1.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.minColor.g; }},
    {"CustomDataModule.color1.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.minColor.b; }},
    {"CustomDataModule.color1.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.minColor.a; }},
    {"CustomDataModule.color1.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.maxColor.r; }},
    {"CustomDataModule.color1.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.maxColor.g; }},
    {"CustomDataModule.color1.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.maxColor.b; }},
    {"CustomDataModule.color1.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().customData.color1.maxColor.a; }},
};

// The multiplier is a plain float rather than a curve, so writing it triggers no refresh.
const ParticleProperty kExternalForcesModuleProperties[] = {
    {"ExternalForcesModule.enabled", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().externalForces.enabled; }},
    {"ExternalForcesModule.multiplier", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().externalForces.multiplier; }},
};

// The burst rows are grouped by field, then by slot: minCount takes indices 3 to 10, maxCount 11
// to 18, time 19 to 26, cycleCount 27 to 34 and repeatInterval 35 to 42. Each of the eight slots
// has its rows whatever m_BurstCount holds, so a slot can be written before the count is raised to
// include it. The count itself is the last row, index 43.
const ParticleProperty kEmissionModuleProperties[] = {
    {"EmissionModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().emission.enabled; }},
    {"EmissionModule.rateOverTime.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.rateOverTime; }},
    {"EmissionModule.rateOverDistance.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.rateOverDistance; }},
    {"EmissionModule.m_Bursts.Array.data[0].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[0].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[1].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[1].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[2].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[2].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[3].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[3].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[4].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[4].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[5].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[5].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[6].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[6].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[7].minCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[7].minCount; }},
    {"EmissionModule.m_Bursts.Array.data[0].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[0].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[1].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[1].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[2].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[2].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[3].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[3].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[4].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[4].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[5].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[5].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[6].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[6].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[7].maxCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[7].maxCount; }},
    {"EmissionModule.m_Bursts.Array.data[0].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[0].time; }},
    {"EmissionModule.m_Bursts.Array.data[1].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[1].time; }},
    {"EmissionModule.m_Bursts.Array.data[2].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[2].time; }},
    {"EmissionModule.m_Bursts.Array.data[3].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[3].time; }},
    {"EmissionModule.m_Bursts.Array.data[4].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[4].time; }},
    {"EmissionModule.m_Bursts.Array.data[5].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[5].time; }},
    {"EmissionModule.m_Bursts.Array.data[6].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[6].time; }},
    {"EmissionModule.m_Bursts.Array.data[7].time", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[7].time; }},
    {"EmissionModule.m_Bursts.Array.data[0].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[0].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[1].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[1].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[2].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[2].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[3].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[3].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[4].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[4].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[5].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[5].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[6].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[6].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[7].cycleCount", kCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[7].cycleCount; }},
    {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[0].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[1].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[2].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[3].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[4].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[5].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[6].repeatInterval; }},
    {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_Bursts[7].repeatInterval; }},
    {"EmissionModule.m_BurstCount", kBurstCount,
     [](ParticleSystem& s) -> void* { return &s.GetModules().emission.m_BurstCount; }},
};

// The three axes are separate curves, and writing one refreshes that curve alone. The
// randomizePerFrame switch has the usual dead band around zero.
const ParticleProperty kForceModuleProperties[] = {
    {"ForceModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().force.enabled; }},
    {"ForceModule.x.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().force.x; }},
    {"ForceModule.y.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().force.y; }},
    {"ForceModule.z.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().force.z; }},
    {"ForceModule.randomizePerFrame", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().force.randomizePerFrame; }},
};

// The curve's path keeps the m_ prefix of the field. The prefix is part of the hashed text, so
// m_Curve and Curve would be different properties.
const ParticleProperty kInheritVelocityModuleProperties[] = {
    {"InheritVelocityModule.enabled", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().inheritVelocity.enabled; }},
    {"InheritVelocityModule.m_Curve.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().inheritVelocity.m_Curve; }},
};

// The first three rows have no module prefix and a null field: they are settings of the system
// itself, read and written through its accessors. There is no enabled row here, unlike in the
// other tables. The randomizeRotationDirection row is a float, so fractions are kept and no dead
// band applies.
const ParticleProperty kInitialModuleProperties[] = {
    {"looping", kLooping, nullptr},
    {"simulationSpeed", kSimulationSpeed, nullptr},
    {"startDelay", kStartDelay, nullptr},
    {"InitialModule.startLifetime.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startLifetime; }},
    {"InitialModule.startSpeed.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startSpeed; }},
    {"InitialModule.startSize.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startSize; }},
    {"InitialModule.startSizeY.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startSizeY; }},
    {"InitialModule.startSizeZ.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startSizeZ; }},
    {"InitialModule.startRotationX.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startRotationX; }},
    {"InitialModule.startRotationY.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startRotationY; }},
    {"InitialModule.startRotation.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startRotation; }},
    {"InitialModule.startColor.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.minColor.r; }},
    {"InitialModule.startColor.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.minColor.g; }},
    {"InitialModule.startColor.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.minColor.b; }},
    {"InitialModule.startColor.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.minColor.a; }},
    {"InitialModule.startColor.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.maxColor.r; }},
    {"InitialModule.startColor.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.maxColor.g; }},
    {"InitialModule.startColor.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.maxColor.b; }},
    {"InitialModule.startColor.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.startColor.maxColor.a; }},
    {"InitialModule.randomizeRotationDirection", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.randomizeRotationDirection; }},
    {"InitialModule.gravityModifier.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().initial.gravityModifier; }},
};

// Three paths differ from the fields behind them: useParticleColor is stored in color,
// sizeAffectsRange in range and alphaAffectsIntensity in intensity. Those fields are bools; the
// values that go with them are the separate rangeCurve and intensityCurve.
const ParticleProperty kLightsModuleProperties[] = {
    {"LightsModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().lights.enabled; }},
    {"LightsModule.ratio", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().lights.ratio; }},
    {"LightsModule.randomDistribution", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().lights.randomDistribution; }},
    {"LightsModule.useParticleColor", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().lights.color; }},
    {"LightsModule.sizeAffectsRange", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().lights.range; }},
    {"LightsModule.alphaAffectsIntensity", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().lights.intensity; }},
    {"LightsModule.rangeCurve.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().lights.rangeCurve; }},
    {"LightsModule.intensityCurve.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().lights.intensityCurve; }},
};

// The damping row accepts any value other than exactly 0 as true, so 0.0005 turns it on here but
// would leave a kBool switch off. NaN also counts as true, because it compares unequal to 0. The
// first axis of strength and remap has no suffix; Y and Z name the other two.
const ParticleProperty kNoiseModuleProperties[] = {
    {"NoiseModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.enabled; }},
    {"NoiseModule.strength.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.strength; }},
    {"NoiseModule.strengthY.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().noise.strengthY; }},
    {"NoiseModule.strengthZ.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().noise.strengthZ; }},
    {"NoiseModule.frequency", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.frequency; }},
    {"NoiseModule.damping", kBoolAnyNonZero, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.damping; }},
    {"NoiseModule.octaveMultiplier", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().noise.octaveMultiplier; }},
    {"NoiseModule.octaveScale", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.octaveScale; }},
    {"NoiseModule.scrollSpeed.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().noise.scrollSpeed; }},
    {"NoiseModule.remap.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.remap; }},
    {"NoiseModule.remapY.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.remapY; }},
    {"NoiseModule.remapZ.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().noise.remapZ; }},
};

// The curves are x, y and one called curve, which has no axis letter in its path. The bounds of
// range are plain floats and are stored without being compared with each other.
const ParticleProperty kRotationBySpeedModuleProperties[] = {
    {"RotationBySpeedModule.enabled", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().rotationBySpeed.enabled; }},
    {"RotationBySpeedModule.x.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().rotationBySpeed.x; }},
    {"RotationBySpeedModule.y.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().rotationBySpeed.y; }},
    {"RotationBySpeedModule.curve.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().rotationBySpeed.curve; }},
    {"RotationBySpeedModule.range.x", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().rotationBySpeed.range.x; }},
    {"RotationBySpeedModule.range.y", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().rotationBySpeed.range.y; }},
};

// Uses the same three curve names as the by-speed table above, but the different prefix gives them
// different hashes, so the two sets can be driven separately.
const ParticleProperty kRotationModuleProperties[] = {
    {"RotationModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().rotation.enabled; }},
    {"RotationModule.x.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().rotation.x; }},
    {"RotationModule.y.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().rotation.y; }},
    {"RotationModule.curve.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().rotation.curve; }},
};

// The radius and arc settings are nested: value and spread are plain floats, while speed is a
// curve and is refreshed on a write. The m_MeshMaterialIndex row is a signed integer, so an
// animated 2.9 selects index 2, and a curve blending from 1 to 2 stays at 1 until it reaches 2.
const ParticleProperty kShapeModuleProperties[] = {
    {"ShapeModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.enabled; }},
    {"ShapeModule.radius.value", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.radius.value; }},
    {"ShapeModule.radius.spread", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.radius.spread; }},
    {"ShapeModule.radius.speed.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.radius.speed; }},
    {"ShapeModule.angle", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.angle; }},
    {"ShapeModule.length", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.length; }},
    {"ShapeModule.boxX", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.boxX; }},
    {"ShapeModule.boxY", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.boxY; }},
    {"ShapeModule.boxZ", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.boxZ; }},
    {"ShapeModule.arc.value", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.arc.value; }},
    {"ShapeModule.arc.spread", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.arc.spread; }},
    {"ShapeModule.arc.speed.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.arc.speed; }},
    {"ShapeModule.m_MeshMaterialIndex", kInt,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.m_MeshMaterialIndex; }},
    {"ShapeModule.m_MeshNormalOffset", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.m_MeshNormalOffset; }},
    {"ShapeModule.m_MeshScale", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().shape.m_MeshScale; }},
    {"ShapeModule.alignToDirection", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.alignToDirection; }},
    {"ShapeModule.randomDirectionAmount", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.randomDirectionAmount; }},
    {"ShapeModule.sphericalDirectionAmount", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.sphericalDirectionAmount; }},
    {"ShapeModule.m_UseMeshMaterialIndex", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.m_UseMeshMaterialIndex; }},
    {"ShapeModule.m_UseMeshColors", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().shape.m_UseMeshColors; }},
};

// The curve without an axis letter stands beside y and z here, whereas the rotation tables set it
// beside x and y.
const ParticleProperty kSizeBySpeedModuleProperties[] = {
    {"SizeBySpeedModule.enabled", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().sizeBySpeed.enabled; }},
    {"SizeBySpeedModule.curve.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().sizeBySpeed.curve; }},
    {"SizeBySpeedModule.y.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().sizeBySpeed.y; }},
    {"SizeBySpeedModule.z.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().sizeBySpeed.z; }},
    {"SizeBySpeedModule.range.x", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().sizeBySpeed.range.x; }},
    {"SizeBySpeedModule.range.y", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().sizeBySpeed.range.y; }},
};

// Each row with a scalar ending exposes just that one number of its curve; the other contents of a
// MinMaxCurve cannot be reached through these tables.
const ParticleProperty kSizeModuleProperties[] = {
    {"SizeModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().size.enabled; }},
    {"SizeModule.curve.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().size.curve; }},
    {"SizeModule.y.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().size.y; }},
    {"SizeModule.z.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().size.z; }},
};

// Two gradients are exposed, colorOverLifetime and colorOverTrail, each as eight float channels,
// next to the lifetime and widthOverTrail curves. Their paths differ in the middle part alone, so
// a copied row needs both its text and its lambda adjusted: a row that names one gradient and
// returns the other still compiles.
const ParticleProperty kTrailModuleProperties[] = {
    {"TrailModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().trail.enabled; }},
    {"TrailModule.ratio", kFloat, [](ParticleSystem& s) -> void* { return &s.GetModules().trail.ratio; }},
    {"TrailModule.lifetime.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().trail.lifetime; }},
    {"TrailModule.minVertexDistance", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.minVertexDistance; }},
    {"TrailModule.dieWithParticles", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.dieWithParticles; }},
    {"TrailModule.sizeAffectsWidth", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.sizeAffectsWidth; }},
    {"TrailModule.sizeAffectsLifetime", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.sizeAffectsLifetime; }},
    {"TrailModule.inheritParticleColor", kBool,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.inheritParticleColor; }},
    {"TrailModule.colorOverLifetime.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.minColor.r; }},
    {"TrailModule.colorOverLifetime.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.minColor.g; }},
    {"TrailModule.colorOverLifetime.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.minColor.b; }},
    {"TrailModule.colorOverLifetime.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.minColor.a; }},
    {"TrailModule.colorOverLifetime.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.maxColor.r; }},
    {"TrailModule.colorOverLifetime.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.maxColor.g; }},
    {"TrailModule.colorOverLifetime.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.maxColor.b; }},
    {"TrailModule.colorOverLifetime.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverLifetime.maxColor.a; }},
    {"TrailModule.widthOverTrail.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.widthOverTrail; }},
    {"TrailModule.colorOverTrail.minColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.minColor.r; }},
    {"TrailModule.colorOverTrail.minColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.minColor.g; }},
    {"TrailModule.colorOverTrail.minColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.minColor.b; }},
    {"TrailModule.colorOverTrail.minColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.minColor.a; }},
    {"TrailModule.colorOverTrail.maxColor.r", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.maxColor.r; }},
    {"TrailModule.colorOverTrail.maxColor.g", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.maxColor.g; }},
    {"TrailModule.colorOverTrail.maxColor.b", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.maxColor.b; }},
    {"TrailModule.colorOverTrail.maxColor.a", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trail.colorOverTrail.maxColor.a; }},
};

// A kBool row writes one byte-sized flag and a kFloat row a whole float, so swapping the kinds of
// these two rows would write past the flag.
const ParticleProperty kTriggerModuleProperties[] = {
    {"TriggerModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().trigger.enabled; }},
    {"TriggerModule.radiusScale", kFloat,
     [](ParticleSystem& s) -> void* { return &s.GetModules().trigger.radiusScale; }},
};

// The prefix is spelled UVModule although the field is uv. The lookup is by hash of the exact
// bytes, so the case of the letters matters.
const ParticleProperty kUVModuleProperties[] = {
    {"UVModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().uv.enabled; }},
    {"UVModule.frameOverTime.scalar", kCurve,
     [](ParticleSystem& s) -> void* { return &s.GetModules().uv.frameOverTime; }},
    {"UVModule.startFrame.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().uv.startFrame; }},
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// ParticleProperty. The system arrives as an argument, so one table serves every particle system.
const ParticleProperty kVelocityModuleProperties[] = {
    {"VelocityModule.enabled", kBool, [](ParticleSystem& s) -> void* { return &s.GetModules().velocity.enabled; }},
    {"VelocityModule.x.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().velocity.x; }},
    {"VelocityModule.y.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().velocity.y; }},
    {"VelocityModule.z.scalar", kCurve, [](ParticleSystem& s) -> void* { return &s.GetModules().velocity.z; }},
};

// The modules that have a table. Each name M must have an array called kMProperties above and a
// class called MPropertyBindings, because the macro below pastes both names together. A new module
// also has to be added to the array in the ParticleSystemPropertyBinding constructor, or its
// methods exist but its properties are never registered.
#define VELTO_PARTICLE_BINDING_CLASSES(X)                                                                              \
    X(ClampVelocityModule)                                                                                             \
    X(CollisionModule)                                                                                                 \
    X(ColorBySpeedModule)                                                                                              \
    X(ColorModule)                                                                                                     \
    X(CustomDataModule)                                                                                                \
    X(ExternalForcesModule)                                                                                            \
    X(EmissionModule)                                                                                                  \
    X(ForceModule)                                                                                                     \
    X(InheritVelocityModule)                                                                                           \
    X(InitialModule)                                                                                                   \
    X(LightsModule)                                                                                                    \
    X(NoiseModule)                                                                                                     \
    X(RotationBySpeedModule)                                                                                           \
    X(RotationModule)                                                                                                  \
    X(ShapeModule)                                                                                                     \
    X(SizeBySpeedModule)                                                                                               \
    X(SizeModule)                                                                                                      \
    X(TrailModule)                                                                                                     \
    X(TriggerModule)                                                                                                   \
    X(UVModule)                                                                                                        \
    X(VelocityModule)

// Appends one entry for each row of a module's table. An entry ties the hash of the name to the
// binding object and to the row index within that module, so the shared table can be reordered
// freely afterwards. The result is not sorted here; the constructor does that once after the last
// module.
void RegisterTable(const ParticleProperty* properties, size_t count,
                   const IParticleSystemModulePropertyBindings* bindings, std::vector<ParticlePropertyEntry>& table)
{
    // Both classes are looked up once per table and stored in the entries as valueType.
    // GenerateBinding tests that pointer for null before it accepts a property.
    const RuntimeClassInfo* boolType = GetMessageParameterClass(kMessageParameterBool);
    const RuntimeClassInfo* floatType = GetMessageParameterClass(kMessageParameterFloat);
    for (size_t i = 0; i < count; ++i)
    {
        const char* name = properties[i].name;
        // Covers the characters of the name without the terminating zero. GenerateBinding hashes
        // the attribute's characters in the same way, and the two must stay identical or no name
        // is found.
        const uint32_t hash = Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));
        // kBoolAsFloat is left out on purpose of its kind: it is announced as a float even though
        // its field is a bool. Counts and integers are announced as floats as well, since values
        // pass through this interface as floats.
        const bool isBool =
            properties[i].kind == kBool || properties[i].kind == kBoolAnyNonZero || properties[i].kind == kLooping;
        // The index is the row within this module's table, not the place in the shared table,
        // which changes when the entries are sorted.
        table.push_back({hash, bindings, isBool ? boolType : floatType, uint32_t(i)});
    }
}

// Reads one property as a float. The kind picks the cast, so the switch has to name the same field
// type as SetFromTable does for each kind.
float GetFromTable(const ParticleProperty* properties, size_t count, ParticleSystem& system, uint32_t index)
{
    // An index past the end of the table reads as 0 and never touches the system.
    if (index >= count)
        return 0.0f;
    const ParticleProperty& p = properties[index];
    switch (p.kind)
    {
    case kLooping:
        // The three accessor kinds return before any use of p.field, which is null in their rows.
        return system.GetLooping() ? 1.0f : 0.0f;
    case kSimulationSpeed:
        return system.GetSimulationSpeed();
    case kStartDelay:
        return system.GetStartDelay();
    case kBool:
    case kBoolAsFloat:
    case kBoolAnyNonZero:
        // Whatever rule applies when a switch is written, it reads back as exactly 1 or 0: a write
        // of 0.5 to an enabled row is read as 1.
        return *static_cast<bool*>(p.field(system)) ? 1.0f : 0.0f;
    case kFloat:
        return *static_cast<float*>(p.field(system));
    case kCurve:
        // Reads the stored scalar directly; the polynomial form kept beside it plays no part.
        return static_cast<MinMaxCurve*>(p.field(system))->scalar;
    case kCount:
        // The cast to unsigned comes before the one to float, so a negative field reads as a large
        // positive number: a stored -1 gives about 4.29 billion.
        return float(uint32_t(*static_cast<int32_t*>(p.field(system))));
    case kInt:
    case kBurstCount:
        // Converted as signed, so a negative material index is read back with its sign. Beyond
        // 2^24 a float can no longer hold each integer exactly.
        return float(*static_cast<int32_t*>(p.field(system)));
    }
    // Every kind in the enum returns inside the switch, so this line serves a value outside it.
    return 0.0f;
}

// Writes one property after ending a running update. It has two switches because the accessor
// kinds have no field address: they finish in the first, and the rest fetch the address once and
// finish in the second.
void SetFromTable(const ParticleProperty* properties, size_t count, ParticleSystem& system, uint32_t index, float value)
{
    // Checked before the sync, so an index out of range costs no wait and changes nothing.
    if (index >= count)
        return;
    const ParticleProperty& p = properties[index];
    // A running update reads the module and main settings: it ends first.
    system.SyncJobs(true);
    switch (p.kind)
    {
    case kLooping:
        // Looping has its own kind but shares the dead band of kBool: 0.0005 turns it off.
        system.SetLooping(BoolFromFloat(value));
        return;
    case kSimulationSpeed:
        // Passed on unchanged; this function puts no limit on the speed or on the delay below.
        system.SetSimulationSpeed(value);
        return;
    case kStartDelay:
        system.SetStartDelay(value);
        return;
    // The remaining kinds leave this switch and go on to the field write.
    default:
        break;
    }
    // Reached only by kinds with a field function. An accessor kind without a returning case above
    // would call a null pointer here.
    void* field = p.field(system);
    switch (p.kind)
    {
    case kBool:
    case kBoolAsFloat:
        *static_cast<bool*>(field) = BoolFromFloat(value);
        break;
    // Kept apart from the dead band: a value of 0.0005 sets this flag.
    case kBoolAnyNonZero:
        *static_cast<bool*>(field) = value != 0.0f;
        break;
    // Stored as given, including values that a module might limit when it uses them.
    case kFloat:
        *static_cast<float*>(field) = value;
        break;
    case kCurve:
    {
        auto* curve = static_cast<MinMaxCurve*>(field);
        curve->scalar = value;
        // Comes after the store so that the refresh works from the new scalar. Without it the
        // polynomial form would still describe the previous value.
        curve->RefreshPolynomialForm();
        break;
    }
    // A write of -3 stores 0 and a write of 7.8 stores 7. The result fits int32, so the narrowing
    // cast loses nothing.
    case kCount:
        // The landed counts are int32: the unsigned range stops at INT32_MAX.
        *static_cast<int32_t*>(field) = int32_t(TruncateInto(value, 0, INT32_MAX));
        break;
    // Uses the full signed range: -2.9 stores -2, and a value such as 1e12 stops at INT32_MAX.
    case kInt:
        *static_cast<int32_t*>(field) = int32_t(TruncateInto(value, INT32_MIN, INT32_MAX));
        break;
    // Negative values and NaN store 0, so no slot is in use; 3.9 stores 3.
    case kBurstCount:
        // Eight burst slots: a count beyond them would read past the last.
        *static_cast<int32_t*>(field) = int32_t(TruncateInto(value, 0, EmissionModule::kMaxBursts));
        break;
    default:
        break;
    }
}

// Gets back the property hash that BindValue put into the address field. For these targets the
// field holds a number rather than a location, so it must never be dereferenced.
uint32_t BoundHash(const CurveTarget& target)
{
    // The hash was widened to pointer size when it was stored, so narrowing it to 32 bits gives
    // the same number again.
    return uint32_t(reinterpret_cast<uintptr_t>(target.address));
}
} // namespace

// Writes the three methods of one module's binding class, each passing that module's table to the
// shared function. The count comes from std::size, so adding or removing a row needs no other
// edit. RegisterProperties also passes this, which is how an entry later finds its way back to the
// right table.
#define VELTO_DEFINE_PARTICLE_BINDINGS(Module)                                                                         \
    void Module##PropertyBindings::RegisterProperties(std::vector<ParticlePropertyEntry>& table) const                 \
    {                                                                                                                  \
        RegisterTable(k##Module##Properties, std::size(k##Module##Properties), this, table);                           \
    }                                                                                                                  \
    float Module##PropertyBindings::GetValue(ParticleSystem& system, uint32_t index) const                             \
    {                                                                                                                  \
        return GetFromTable(k##Module##Properties, std::size(k##Module##Properties), system, index);                   \
    }                                                                                                                  \
    void Module##PropertyBindings::SetValue(ParticleSystem& system, uint32_t index, float value) const                 \
    {                                                                                                                  \
        SetFromTable(k##Module##Properties, std::size(k##Module##Properties), system, index, value);                   \
    }
// Expands to 63 method definitions, three for each of the 21 modules. No semicolon follows,
// because the expansion is made of function bodies.
VELTO_PARTICLE_BINDING_CLASSES(VELTO_DEFINE_PARTICLE_BINDINGS)
#undef VELTO_DEFINE_PARTICLE_BINDINGS

ParticleSystemPropertyBinding::ParticleSystemPropertyBinding()
{
    // Holds one binding object for each of the 21 names in the macro list. The entries store these
    // addresses, so the objects must live as long as the table, and a copied table would still
    // point at the originals.
    const IParticleSystemModulePropertyBindings* classes[] = {
        &m_ClampVelocity,   &m_Collision, &m_ColorBySpeed,    &m_Color,       &m_CustomData, &m_ExternalForces,
        &m_Emission,        &m_Force,     &m_InheritVelocity, &m_Initial,     &m_Lights,     &m_Noise,
        &m_RotationBySpeed, &m_Rotation,  &m_Shape,           &m_SizeBySpeed, &m_Size,       &m_Trail,
        &m_Trigger,         &m_UV,        &m_Velocity};
    // The order of the modules has no effect on lookups, since the sort below rearranges the
    // entries by hash.
    for (const IParticleSystemModulePropertyBindings* bindings : classes)
        bindings->RegisterProperties(m_Table);
    // Sorted by the hash taken as a signed number, so 0x80000000 and above come first: 0xFFFFFFFF
    // counts as -1 and stands before 0. FindEntry must compare in the same way, or its binary
    // search would miss entries. Sorting waits until every module has registered.
    std::sort(m_Table.begin(), m_Table.end(),
              [](const ParticlePropertyEntry& a, const ParticlePropertyEntry& b)
              { return int32_t(a.nameHash) < int32_t(b.nameHash); });
}

// Binary search over the sorted table; returns null when no property has this hash. Hashes have to
// be distinct across all modules, because just one entry is returned for each. The pointer refers
// into m_Table, so it stays good as long as the table is not changed.
const ParticlePropertyEntry* ParticleSystemPropertyBinding::FindEntry(uint32_t hash) const
{
    // The key is cast to signed to match the order set up by the constructor's sort.
    const auto it =
        std::lower_bound(m_Table.begin(), m_Table.end(), int32_t(hash),
                         [](const ParticlePropertyEntry& entry, int32_t key) { return int32_t(entry.nameHash) < key; });
    // lower_bound returns the first entry not less than the key, which for an unknown hash is some
    // other property or the end. Both tests are needed, and the end must be ruled out before the
    // entry is read.
    return it != m_Table.end() && it->nameHash == hash ? &*it : nullptr;
}

// Finds the property from the hash in the target, then lets the owning module's binding read it
// from the system. The lookup is repeated on each call, because the target carries the hash and
// not the entry.
float ParticleSystemPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    const ParticlePropertyEntry* entry = FindEntry(BoundHash(target));
    auto* system = ObjectCast<ParticleSystem>(target.target);
    // An unknown hash or a failed cast reads as 0, which a caller cannot tell from a property
    // whose value is 0.
    if (entry == nullptr || system == nullptr)
        return 0.0f;
    return entry->bindings->GetValue(*system, entry->propertyIndex);
}

// Same path as GetFloatValue, ending in SetFromTable, which syncs running jobs before it writes.
// An unknown hash or a failed cast leaves everything unchanged and reports nothing.
void ParticleSystemPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    const ParticlePropertyEntry* entry = FindEntry(BoundHash(target));
    auto* system = ObjectCast<ParticleSystem>(target.target);
    if (entry != nullptr && system != nullptr)
        entry->bindings->SetValue(*system, entry->propertyIndex, value);
}

// Does nothing: no row in the tables holds an object reference, and BindValue refuses such curves.
void ParticleSystemPropertyBinding::SetPPtrValue(const CurveTarget&, int32_t) const {}

// The counterpart of the empty setter, so it always gives 0.
int32_t ParticleSystemPropertyBinding::GetPPtrValue(const CurveTarget&) const
{
    return 0;
}

// Turns an attribute name into its hash and reports whether a particle property has that name. The
// attribute field of out is written even when the answer is false, so callers should go by the
// return value. The unnamed bool plays no part.
bool ParticleSystemPropertyBinding::GenerateBinding(const core::string& attribute, bool, GenericBinding& out) const
{
    // Hashes size() characters, without the terminating zero, just as RegisterTable does. For
    // example, ForceModule.enabled must give the same number in both places to be found.
    out.attribute = Crc32End(Crc32Update(Crc32Begin(), attribute.c_str(), attribute.size()));
    const ParticlePropertyEntry* entry = FindEntry(out.attribute);
    // A found entry whose class lookup gave null at registration is turned down as well.
    return entry != nullptr && entry->valueType != nullptr;
}

// Prepares a target for GetFloatValue and SetFloatValue by storing the hash in it, and returns the
// type to animate, or null if there is none. It leaves inOut.target alone, so that field must be
// filled elsewhere before the target is used. The Object argument is not used, because the
// property is identified by the hash alone.
const RuntimeClassInfo* ParticleSystemPropertyBinding::BindValue(Object&, const GenericBinding& binding,
                                                                 CurveTarget& inOut) const
{
    // Object reference curves are refused before inOut is touched.
    if (binding.isPPtrCurve != 0)
        return nullptr;
    // Stores the hash in place of a real address; BoundHash reads it back. It is set even if the
    // lookup below fails, so the target counts as bound only when the result is not null.
    inOut.address = reinterpret_cast<void*>(uintptr_t(binding.attribute));
    const ParticlePropertyEntry* entry = FindEntry(binding.attribute);
    // The class comes from the row's kind: bool for the plain switches, damping and looping, and
    // float for the rest.
    return entry != nullptr ? entry->valueType : nullptr;
}

// Gives the single shared binding. Its tables describe properties and not particular systems, so
// one instance serves them all.
const ParticleSystemPropertyBinding& GetParticleSystemPropertyBinding()
{
    // Built on the first call, which is when the names are hashed and the table is sorted. The
    // language makes this initialization run once even if several threads arrive together, and the
    // object is const afterwards.
    static const ParticleSystemPropertyBinding s_Binding;
    return s_Binding;
}
