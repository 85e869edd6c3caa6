// Colour by speed: the particle's speed, mapped through range onto 0..1, picks
// a colour that is multiplied into the colour drawn.
#include <algorithm>
#include <type_traits>

#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Update and UpdateSingle pass this same offset with the particle's seed, so the array path and
// the single path pick with the same random value.
constexpr uint32_t kColorBySpeedRandom = 1089181156u;
} // namespace

void ColorBySpeedModule::Validate()
{
    // An empty or reversed range is repaired by moving x and keeping y: (5, 5) becomes (4.999, 5)
    // and (8, 2) becomes (1.999, 2).
    range.x = std::min(range.x, range.y - 0.001f);
}

void ColorBySpeedModule::Update(const ParticleArrays& particles, uint32_t* colors) const
{
    const size_t count = particles.count();
    // Leaving here also spares the cost of preparing the tables.
    if (colors == nullptr || count == 0)
        return;
    AppearanceGradientTables tables;
    tables.Prepare(gradient);
    float t[kAppearanceBlock];
    for (size_t first = 0; first < count; first += kAppearanceBlock)
    {
        // The last block takes what is left, so t is never filled past its end.
        const size_t n = count - first < kAppearanceBlock ? count - first : kAppearanceBlock;
        for (size_t i = 0; i < n; ++i)
            t[i] = AppearanceSpeedParameter(AppearanceParticleSpeed(particles, first + i), range);
        // t is indexed from the start of the block, while the seeds and colours are indexed from
        // the start of the arrays; only the latter two are shifted by first.
        AppearanceApplyGradient(gradient, tables, t, particles.randomSeed.data() + first, n, kColorBySpeedRandom,
                                colors + first);
    }
}

ColorRGBA32 ColorBySpeedModule::UpdateSingle(const ParticleRecord& particle, uint32_t& color) const
{
    // The record keeps its own and its animated velocity apart; the speed is the length of their
    // sum.
    const float t = AppearanceSpeedParameter(Magnitude(particle.velocity + particle.animatedVelocity), range);
    const ColorRGBA32 m = AppearanceEvaluateSingle(gradient, t, ModuleRandom(particle.randomSeed, kColorBySpeedRandom));
    // The caller's colour receives the product, while the return value is this module's factor
    // alone.
    color = AppearanceMultiplyColorSingle(color, m);
    return m;
}

template <typename TTransfer>
void ColorBySpeedModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "gradient", gradient);
    // The range is two plain numbers with no object ID in it, so the remap pass ends here.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "range", range);
}

template void ColorBySpeedModule::Transfer(TypeTreeBuilder&);
template void ColorBySpeedModule::Transfer(DirectBinaryRead&);
template void ColorBySpeedModule::Transfer(SwappedBinaryRead&);
template void ColorBySpeedModule::Transfer(DirectBinaryWrite&);
template void ColorBySpeedModule::Transfer(TolerantBinaryRead&);
template void ColorBySpeedModule::Transfer(IDRemapTransfer&);
