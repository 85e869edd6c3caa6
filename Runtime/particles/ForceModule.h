#pragma once
// The two modules that accelerate particles, both changing their persistent
// velocity: force over lifetime (three curves over the normalised age, in
// module or world space, with a fixed or a per-step random blend; a closed
// form for the procedural path and its bounds) and the external forces (the
// wind sources of the scene, scaled by a multiplier). Also the closed-form
// integrals of a curve over the normalised age that the procedural paths of
// the motion modules share.
//
// The update kernels run in the owning system's update job and write only
// that system's particles and the force module's per-step generator; the
// force fields are gathered on the thread that prepares the update (the main
// thread) and only read by the job.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Random.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"
#include "Runtime/particles/PolynomialCurve.h"
#include "Runtime/shaders/WindZoneList.h"

class ParticleArrays;
class ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;
struct ParticleSystemUpdateContext;

// The integral and double integral over normalised age of one curve of a
// motion module, prepared once per call. The variant follows the mode given
// (the x curve's, which decides for all three axes) and whether all three
// curves have their two-segment form.
struct MotionCurveIntegrals
{
    enum Variant
    {
        kConstant,
        kTwoConstants,
        kTwoSegment,
        kSegmented,
        kNone,
    };

    void Prepare(const MinMaxCurve& curve, uint16_t decidingMode, bool allTwoSegment);
    // Lane i: the integral and the double integral from 0 to t[i] with the
    // blend r[i] between the lower and the upper form.
    void Evaluate4(const float (&t)[4], const float (&r)[4], float (&integral)[4], float (&doubleIntegral)[4]) const;

    Variant variant = kNone;
    float lowerValue = 0.0f, upperValue = 0.0f;
    TwoSegmentCurve upper, lower, upperTwice, lowerTwice;
    PiecewiseCubicCurve upperSegments, lowerSegments, upperSegmentsTwice, lowerSegmentsTwice;
};

// The three per-particle random values of a motion module: the first three
// words of a generator seeded with the particle's seed plus offset.
void MotionRandom3(uint32_t seed, uint32_t offset, float& rx, float& ry, float& rz);
// True when the curve's value depends on the random blend (two constants or
// two curves); otherwise the draws can be skipped.
inline bool MotionCurveBlends(const MinMaxCurve& curve)
{
    return curve.minMaxState == kMinMaxCurveTwoConstants || curve.minMaxState == kMinMaxCurveTwoCurves;
}

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule();
    // The curves to constant 0 and both switches off; enabled and the
    // per-step generator are left as they are.
    void Reset();
    void SeedRandom(const ParticleSystemMainSettings& settings);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // velocity += force × step of the lane, for [first, end).
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t first, size_t end, const float (&step)[4]);
    // The closed form for every live particle: position += lifetime² × the
    // double integral, velocity += lifetime × the integral of the force.
    void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                          ParticleArrays& particles) const;
    // The box (minimum x, y, z; maximum x, y, z) of the displacement the force
    // can cause within the longest lifetime.
    void GetProceduralBounds(float (&box)[6], const Matrix4x4f& matrix, float maximumLifetime) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace, randomizePerFrame;
    RandomLanes frameRandom;
};

// One wind source as the particle wind reads it: the node that links it into
// the process's wind-zone list comes first, so a node of that list is the
// record. Nothing in the engine adds a source yet.
struct WindSource
{
    WindZoneListNode node;
    Matrix4x4f localToWorld;
    int32_t mode = 0; // 0 directional, 1 spherical
    float radius = 20.0f;
    float windMain = 1.0f;
    float windPulseMagnitude = 0.0f;
    float windPulseFrequency = 0.0f;
};

// One wind source for one update of one system.
struct ForceField
{
    float position[3];
    float direction[3];
    int32_t mode;
    float radius;
    float strength;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() { Reset(); }
    void Reset();
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // Counts the active wind sources into the context, allocates their
    // records and takes the field time. Main thread.
    static void AllocateForceFields(ParticleSystemUpdateContext& context);
    // One record per source, with its pulsed strength at the field time.
    static void FillForceFields(ParticleSystemUpdateContext& context);
    static void ReleaseForceFields(ParticleSystemUpdateContext& context);
    // velocity += every field's force × step, for [first, end).
    void Update(const ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first, size_t end,
                const float (&step)[4]) const;
    // velocity += direction × scaledStrength[lane] for [first, end); lane is
    // the particle's place in its group of four.
    static void ApplyDirectionalField(ParticleArrays& particles, size_t first, size_t end, const Vector3f& direction,
                                      const float (&scaledStrength)[4]);
    // The pull towards centre of a sphere of the given radius, for [first,
    // end); particles at the centre are left alone.
    static void ApplySphereField(ParticleArrays& particles, size_t first, size_t end, const Vector3f& centre,
                                 const float (&scaledStrength)[4], float radius);

    float multiplier;
};

VELTO_STRUCT_SERIALIZE_TRAITS(ForceModule, "ForceModule")
VELTO_STRUCT_SERIALIZE_TRAITS(ExternalForcesModule, "ExternalForcesModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ForceModule& module)
{
    module.Transfer(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ExternalForcesModule& module)
{
    module.Transfer(transfer);
}

extern template void ForceModule::Transfer(TypeTreeBuilder&);
extern template void ForceModule::Transfer(DirectBinaryRead&);
extern template void ForceModule::Transfer(SwappedBinaryRead&);
extern template void ForceModule::Transfer(DirectBinaryWrite&);
extern template void ForceModule::Transfer(TolerantBinaryRead&);
extern template void ForceModule::Transfer(IDRemapTransfer&);
extern template void ExternalForcesModule::Transfer(TypeTreeBuilder&);
extern template void ExternalForcesModule::Transfer(DirectBinaryRead&);
extern template void ExternalForcesModule::Transfer(SwappedBinaryRead&);
extern template void ExternalForcesModule::Transfer(DirectBinaryWrite&);
extern template void ExternalForcesModule::Transfer(TolerantBinaryRead&);
extern template void ExternalForcesModule::Transfer(IDRemapTransfer&);
