#pragma once
// How many particles a system emits: a rate over time, a rate over the
// distance the emitter travels and up to eight bursts per loop. Counting
// carries the fractional particle from call to call in an EmissionState, so
// low rates still emit at the right average, and draws from that state's own
// generator, so a reseeded state replays the same counts. Counting runs on the
// system's update job; the settings change only through transfers, the reset
// and property bindings.
#include <cstdint>

#include "Runtime/math/Random.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

struct ParticleSystemEmissionBurst
{
    float time = 0.0f;
    int32_t minCount = 30;
    int32_t maxCount = 30;
    int32_t cycleCount = 1; // 0 repeats to the end of the loop
    float repeatInterval = 0.01f;
};

struct EmissionState
{
    EmissionState() { Reset(0); }
    // Spacing and carry 0, the generator seeded from seed.
    void Reset(uint32_t seed)
    {
        spacing = 0.0f;
        carry = 0.0f;
        generator.Seed(seed);
    }

    // 1 / the rate-driven particles of the last counted step (1 below 1e-4).
    float spacing;
    // The fractional particle left over, in [0, 1).
    float carry;
    RandomState generator;
};

class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 8;

    EmissionModule();
    void Reset();
    // Rates at least 0, burst times inside [0, lengthInSec], count ranges
    // ordered, intervals at least 0.01; the polynomial flags rebuilt.
    void Validate(float lengthInSec);
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // The total (rate-driven plus bursts) for the system-time interval [t0, t1)
    // of one sub-step (t1 < t0 when the loop wrapped); rateCount gets the
    // rate-driven part. Draws once on every call.
    static int EmitOverTime(EmissionState& state, int& rateCount, const EmissionModule& module, float t0, float t1,
                            float duration);
    // Burst particles firing in [t0, t1); with repeats, the later cycles too.
    static int CountBursts(EmissionState& state, const EmissionModule& module, bool repeats, float t0, float t1);
    // The distance-driven count of one update of length dt.
    static int EmitOverDistance(EmissionState& state, const EmissionModule& module, const Vector3f& emitterVelocity,
                                float t, float dt, float duration);

    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];
    int32_t m_BurstCount;
};

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ParticleSystemEmissionBurst, "ParticleSystemEmissionBurst", 20)
VELTO_STRUCT_SERIALIZE_TRAITS(EmissionModule, "EmissionModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ParticleSystemEmissionBurst& burst)
{
    // The counts are stored unsigned and kept signed: validation reads them
    // as signed values.
    TransferField(transfer, "time", burst.time);
    TransferField(transfer, "minCount", reinterpret_cast<uint32_t&>(burst.minCount));
    TransferField(transfer, "maxCount", reinterpret_cast<uint32_t&>(burst.maxCount));
    TransferField(transfer, "cycleCount", reinterpret_cast<uint32_t&>(burst.cycleCount));
    TransferField(transfer, "repeatInterval", burst.repeatInterval);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, EmissionModule& module)
{
    module.Transfer(transfer);
}

extern template void EmissionModule::Transfer(TypeTreeBuilder&);
extern template void EmissionModule::Transfer(DirectBinaryRead&);
extern template void EmissionModule::Transfer(SwappedBinaryRead&);
extern template void EmissionModule::Transfer(DirectBinaryWrite&);
extern template void EmissionModule::Transfer(TolerantBinaryRead&);
extern template void EmissionModule::Transfer(IDRemapTransfer&);
