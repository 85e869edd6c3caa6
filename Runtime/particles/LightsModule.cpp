// The lights module: stored form, validation and the light bits of new
// particles.
#include "Runtime/particles/LightsModule.h"

#include <algorithm>

#include "Runtime/lighting/Light.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/serialize/BasicValueTransfers.h"

LightsModule::LightsModule()
{
    m_Random.Seed(0);
    ratioCarry = 0.0f;
    Reset();
}

void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    color = true;
    range = true;
    intensity = true;
    rangeCurve.Init(kMinMaxCurveConstant, 1.0f);
    intensityCurve.Init(kMinMaxCurveConstant, 1.0f);
    maxLights = 20;
}

void LightsModule::Validate()
{
    ratio = ClampParticleSetting(ratio, 0.0f, 1.0f);
    for (MinMaxCurve* curve : {&rangeCurve, &intensityCurve})
    {
        if (!(curve->scalar >= 0.0f))
            curve->scalar = 0.0f;
        curve->RefreshOptimized();
    }
    maxLights = std::max(maxLights, 0);
}

void LightsModule::SeedRandom(const ParticleSystemMainSettings& settings)
{
    m_Random.Seed(uint32_t(settings.randomSeed));
    ratioCarry = 0.0f;
}

template <typename TTransfer>
void LightsModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "ratio", ratio);
    TransferField(transfer, "light", light);
    // Four single bytes, no alignment between or after them.
    TransferField(transfer, "randomDistribution", randomDistribution);
    TransferField(transfer, "color", color);
    TransferField(transfer, "range", range);
    TransferField(transfer, "intensity", intensity);
    TransferField(transfer, "rangeCurve", rangeCurve);
    TransferField(transfer, "intensityCurve", intensityCurve);
    TransferField(transfer, "maxLights", maxLights);
}

template void LightsModule::Transfer(TypeTreeBuilder&);
template void LightsModule::Transfer(DirectBinaryRead&);
template void LightsModule::Transfer(SwappedBinaryRead&);
template void LightsModule::Transfer(DirectBinaryWrite&);
template void LightsModule::Transfer(TolerantBinaryRead&);
template void LightsModule::Transfer(IDRemapTransfer&);

void LightsModule::AssignLights(ParticleArrays& p, size_t first, size_t made)
{
    p.EnableLightBits();
    const size_t count = std::min(p.count(), p.lightBits.size());
    for (size_t i = first; i < count; ++i)
    {
        bool lit = false;
        if (!randomDistribution)
        {
            if (made > 0)
            {
                ratioCarry += ratio;
                --made;
                if (ratioCarry >= 1.0f)
                {
                    lit = true;
                    ratioCarry -= 1.0f;
                }
            }
        }
        else if (ratio != 0.0f)
        {
            lit = ratio >= float(m_Random.Next() & 0x7FFFFFu) * (1.0f / 8388608.0f);
        }
        p.lightBits.Set(i, lit);
    }
}
