// Size by speed: the drawn size is the particle's size times the curve at its
// mapped speed, never below 0.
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
// Scales drawn sizes in place by a curve read at each particle's speed, mapped through the range.
// Update fills a small block of curve parameters on the stack and hands it to ScaleParticleSizes,
// which the lifetime size module defines, so the size arrays must already hold the sizes to be
// scaled. UpdateSingle repeats the calculation for one particle record. Both paths pass the same
// constant with the particle's seed to ModuleRandom, so batch and single sizes rest on the same
// draw.
constexpr uint32_t kSizeBySpeedRandom = 4085612399u;
} // namespace

void SizeBySpeedModule::Validate()
{
    // Only the lower end moves: a range of (2, 1) becomes (0.999, 1), while (0, 1) stays as it is.
    range.x = std::min(range.x, range.y - 0.001f);
}

void SizeBySpeedModule::Update(const ParticleArrays& particles, float* sizeX, float* sizeY, float* sizeZ) const
{
    const size_t count = particles.count();
    // Without separateAxes the y and z curves are ignored and the one curve scales every axis
    // alike.
    const MinMaxCurve* const curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    float t[kAppearanceBlock];
    for (size_t first = 0; first < count; first += kAppearanceBlock)
    {
        const size_t n = std::min(count - first, kAppearanceBlock);
        for (size_t i = 0; i < n; ++i)
            t[i] = AppearanceSpeedParameter(AppearanceParticleSpeed(particles, first + i), range);
        ScaleParticleSizes(curves, particles, kSizeBySpeedRandom, t, first, n, sizeX, sizeY, sizeZ);
    }
}

void SizeBySpeedModule::UpdateSingle(const ParticleRecord& particle, bool perAxis, Vector3f& sizes) const
{
    // The animated velocity counts too: (3, 0, 0) with an animated (0, 4, 0) is a speed of 5.
    const float t = AppearanceSpeedParameter(Magnitude(particle.velocity + particle.animatedVelocity), range);
    const float r = ModuleRandom(particle.randomSeed, kSizeBySpeedRandom);
    sizes.x *= std::max(0.0f, curve.Evaluate(t, r));
    if (!perAxis)
        return;
    sizes.y *= std::max(0.0f, (separateAxes ? y : curve).Evaluate(t, r));
    sizes.z *= std::max(0.0f, (separateAxes ? z : curve).Evaluate(t, r));
}

template <typename TTransfer>
void SizeBySpeedModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "curve", curve);
    TransferField(transfer, "y", y);
    TransferField(transfer, "z", z);
    // An ID remap visits the curves only; the range and the flag are plain values without object
    // references.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "range", range);
    TransferField(transfer, "separateAxes", separateAxes);
    TransferAlign(transfer);
}

template void SizeBySpeedModule::Transfer(TypeTreeBuilder&);
template void SizeBySpeedModule::Transfer(DirectBinaryRead&);
template void SizeBySpeedModule::Transfer(SwappedBinaryRead&);
template void SizeBySpeedModule::Transfer(DirectBinaryWrite&);
template void SizeBySpeedModule::Transfer(TolerantBinaryRead&);
template void SizeBySpeedModule::Transfer(IDRemapTransfer&);
