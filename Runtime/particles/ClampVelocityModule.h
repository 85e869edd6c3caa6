#pragma once
// The speed limit of particles over their lifetime: the length of the total
// velocity, or each axis in module or world space, against curves over the
// normalised age. Speed above the limit is damped by a share of the excess
// per thirtieth of a second, and the persistent velocity is rewritten so the
// total (with the animated velocity) keeps the limit.
//
// Runs in the owning system's update job and writes only its velocities.
#include <cstdint>

#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    // The four limits start constant 1.
    ClampVelocityModule();
    // The switches and dampen to their defaults; the limits stay as set.
    void Reset();
    // dampen within [0, 1], the limits' scalars at least 0.
    void Validate();
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // Limits the total velocity of [first, end) with the lanes' steps.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleArrays& particles, size_t first, size_t end, const float (&step)[4]) const;

    MinMaxCurve x, y, z, magnitude;
    bool separateAxis, inWorldSpace;
    float dampen;
};

VELTO_STRUCT_SERIALIZE_TRAITS(ClampVelocityModule, "ClampVelocityModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ClampVelocityModule& module)
{
    module.Transfer(transfer);
}

extern template void ClampVelocityModule::Transfer(TypeTreeBuilder&);
extern template void ClampVelocityModule::Transfer(DirectBinaryRead&);
extern template void ClampVelocityModule::Transfer(SwappedBinaryRead&);
extern template void ClampVelocityModule::Transfer(DirectBinaryWrite&);
extern template void ClampVelocityModule::Transfer(TolerantBinaryRead&);
extern template void ClampVelocityModule::Transfer(IDRemapTransfer&);
