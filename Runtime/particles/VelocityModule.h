#pragma once
// The two modules that give particles a velocity recomputed every step and
// added to their animated velocity, never to their momentum: velocity over
// lifetime (three curves over the normalised age, in module or world space,
// with a closed form for the procedural path and its bounds) and the
// inherited emitter velocity (the emitter's velocity at birth or now, scaled
// by a curve; world-space systems only).
//
// Both run in the owning system's update job and write only its particles;
// they hold settings and no per-frame state.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule();
    void Reset();
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // animatedVelocity += the curves' velocity, for [first, end).
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t first, size_t end) const;
    // For every live particle: position += the integral of the velocity over
    // its age, animatedVelocity += the velocity at its age.
    void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                          ParticleArrays& particles) const;
    // The box (minimum x, y, z; maximum x, y, z) of the displacement within
    // the longest lifetime.
    void GetProceduralBounds(float (&box)[6], const Matrix4x4f& matrix, float maximumLifetime) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace;
};

class InheritVelocityModule : public ParticleSystemModule
{
public:
    InheritVelocityModule();
    void Reset();
    // The multiplier's scalar within ±100000.
    void Validate();
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // animatedVelocity += the emitter velocity (now in mode 1, at birth in
    // mode 0 with a curve multiplier) × the multiplier at the particle's age;
    // world-space systems only. A constant multiplier in mode 0 was applied
    // once at emission.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t first, size_t end) const;

    int32_t m_Mode;
    MinMaxCurve m_Curve;
};

VELTO_STRUCT_SERIALIZE_TRAITS(VelocityModule, "VelocityModule")
VELTO_STRUCT_SERIALIZE_TRAITS(InheritVelocityModule, "InheritVelocityModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, VelocityModule& module)
{
    module.Transfer(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, InheritVelocityModule& module)
{
    module.Transfer(transfer);
}

extern template void VelocityModule::Transfer(TypeTreeBuilder&);
extern template void VelocityModule::Transfer(DirectBinaryRead&);
extern template void VelocityModule::Transfer(SwappedBinaryRead&);
extern template void VelocityModule::Transfer(DirectBinaryWrite&);
extern template void VelocityModule::Transfer(TolerantBinaryRead&);
extern template void VelocityModule::Transfer(IDRemapTransfer&);
extern template void InheritVelocityModule::Transfer(TypeTreeBuilder&);
extern template void InheritVelocityModule::Transfer(DirectBinaryRead&);
extern template void InheritVelocityModule::Transfer(SwappedBinaryRead&);
extern template void InheritVelocityModule::Transfer(DirectBinaryWrite&);
extern template void InheritVelocityModule::Transfer(TolerantBinaryRead&);
extern template void InheritVelocityModule::Transfer(IDRemapTransfer&);
