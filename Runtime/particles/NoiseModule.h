#pragma once
// Turbulence: each step adds to the animated velocity of the updated
// particles the curl of a three-component potential of fractal gradient noise
// (1D, 2D or 3D), scaled per axis by strength curves over the lifetime,
// optionally remapped and divided by the frequency. The field is fixed in
// world space for a given randomSeed and slides along one input axis by a
// scroll offset that grows at the scroll speed.
//
// Ranges of more than kNoiseJobSize particles are split into jobs that run on
// the job workers while the caller waits and helps; results do not depend on
// the split or the number of workers.
#include <cstddef>
#include <cstdint>

#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleSystemModule.h"

class ParticleArrays;
class ParticleSystemMainSettings;

constexpr uint32_t kNoiseJobSize = 500;

// One job of one update: the particles [first, end) of one range.
struct NoiseJobRecord
{
    const class NoiseModule* module;
    ParticleArrays* particles;
    uint64_t first;
    uint64_t end;
    float offsets[3];
};

// The split of [from, to) into jobs of at most kNoiseJobSize particles, each
// but the last a multiple of four: fills first/end of up to maxJobs records
// and returns the job count.
uint32_t SplitNoiseJobs(uint64_t from, uint64_t to, NoiseJobRecord* records, uint32_t maxJobs);
// The three per-system offset draws of a random seed, each in [0, 1].
void NoiseSeedOffsets(uint32_t randomSeed, float (&offsets)[3]);

class NoiseModule : public ParticleSystemModule
{
public:
    NoiseModule();
    // Every setting to its default and the scroll to 0.
    void Reset();
    void Validate();
    void ResetScroll() { scrollOffset = 0.0f; }
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // Adds the field's velocity to the animated velocity of [from, to).
    // advanceScroll is set for the system's main step; playbackTime is the
    // system's time within its cycle. Returns after every job has ended.
    void Update(const ParticleSystemMainSettings& settings, ParticleArrays& particles, uint64_t from, uint64_t to,
                const float* stepTime, bool advanceScroll, float playbackTime);

    MinMaxCurve strength, strengthY, strengthZ;
    float frequency;
    bool separateAxes;
    bool damping;
    int32_t octaves;
    float octaveMultiplier, octaveScale;
    int32_t quality;
    MinMaxCurve scrollSpeed;
    // Run time only.
    float scrollOffset;
    MinMaxCurve remap, remapY, remapZ;
    bool remapEnabled;
};

VELTO_STRUCT_SERIALIZE_TRAITS(NoiseModule, "NoiseModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, NoiseModule& module)
{
    module.Transfer(transfer);
}

extern template void NoiseModule::Transfer(TypeTreeBuilder&);
extern template void NoiseModule::Transfer(DirectBinaryRead&);
extern template void NoiseModule::Transfer(SwappedBinaryRead&);
extern template void NoiseModule::Transfer(DirectBinaryWrite&);
extern template void NoiseModule::Transfer(TolerantBinaryRead&);
extern template void NoiseModule::Transfer(IDRemapTransfer&);
