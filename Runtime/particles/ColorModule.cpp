// Colour over lifetime: the particle's normalized age picks a colour that is
// multiplied into the colour drawn; the stored colour stays the start colour.
#include <type_traits>

#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Both update paths combine this offset with the particle's seed, which keeps a particle's random
// pick the same from pass to pass.
constexpr uint32_t kColorModuleRandom = 1494990940u;
} // namespace

void ColorModule::Update(const ParticleArrays& particles, uint32_t* colors) const
{
    const size_t count = particles.count();
    if (colors == nullptr || count == 0)
        return;
    AppearanceGradientTables tables;
    tables.Prepare(gradient);
    float t[kAppearanceBlock];
    for (size_t first = 0; first < count; first += kAppearanceBlock)
    {
        // A full block, or the remainder in the last round; t holds no more than kAppearanceBlock
        // values.
        const size_t n = count - first < kAppearanceBlock ? count - first : kAppearanceBlock;
        // agePercent counts to 100 and the gradient is read over 0..1: an age of 25 gives 0.25.
        for (size_t i = 0; i < n; ++i)
            t[i] = particles.agePercent[first + i] * 0.01f;
        AppearanceApplyGradient(gradient, tables, t, particles.randomSeed.data() + first, n, kColorModuleRandom,
                                colors + first);
    }
}

ColorRGBA32 ColorModule::UpdateSingle(const ParticleRecord& particle, uint32_t& color) const
{
    // A single record has no age percentage, so the fraction comes from its start and remaining
    // lifetimes.
    const float t = AppearanceAgeFraction(particle.startLifetime, particle.remainingLifetime);
    const ColorRGBA32 m = AppearanceEvaluateSingle(gradient, t, ModuleRandom(particle.randomSeed, kColorModuleRandom));
    // The factor is multiplied into the colour passed in, so effects applied earlier are kept; the
    // factor itself is returned separately.
    color = AppearanceMultiplyColorSingle(color, m);
    return m;
}

template <typename TTransfer>
void ColorModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    // The gradient goes through every transfer type, the ID remap included, so there is no early
    // return here.
    TransferField(transfer, "gradient", gradient);
}

template void ColorModule::Transfer(TypeTreeBuilder&);
template void ColorModule::Transfer(DirectBinaryRead&);
template void ColorModule::Transfer(SwappedBinaryRead&);
template void ColorModule::Transfer(DirectBinaryWrite&);
template void ColorModule::Transfer(TolerantBinaryRead&);
template void ColorModule::Transfer(IDRemapTransfer&);
