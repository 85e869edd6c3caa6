#pragma once
// Real-time lights carried by a share of the particles: the decision at
// emission which new particles carry one (evenly spread or drawn), with a
// template Light whose settings the lights copy.
#include <cstddef>
#include <cstdint>

#include "Runtime/math/Random.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

class Light;
class ParticleArrays;
struct ParticleSystemMainSettings;

class LightsModule : public ParticleSystemModule
{
public:
    LightsModule();
    void Reset();
    // ratio within [0, 1], the curves' constants at least 0, maxLights at
    // least 0.
    void Validate();
    // The generator from the seed and the carry to 0.
    void SeedRandom(const ParticleSystemMainSettings& settings);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // The light bits of the particles [first, count), of which the emission
    // made `made`.
    void AssignLights(ParticleArrays& particles, size_t first, size_t made);

    float ratio;
    bool randomDistribution;
    PPtr<Light> light;
    bool color, range, intensity;
    MinMaxCurve rangeCurve, intensityCurve;
    int32_t maxLights;
    RandomState m_Random;
    float ratioCarry;
};

VELTO_STRUCT_SERIALIZE_TRAITS(LightsModule, "LightsModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightsModule& module)
{
    module.Transfer(transfer);
}

extern template void LightsModule::Transfer(TypeTreeBuilder&);
extern template void LightsModule::Transfer(DirectBinaryRead&);
extern template void LightsModule::Transfer(SwappedBinaryRead&);
extern template void LightsModule::Transfer(DirectBinaryWrite&);
extern template void LightsModule::Transfer(TolerantBinaryRead&);
extern template void LightsModule::Transfer(IDRemapTransfer&);
