// Size over lifetime: the drawn size is the particle's size times the curve at
// its normalized age, never below 0; the stored size stays the start size.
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
// Scales drawn sizes in place by a curve read at each particle's normalized age. Update converts
// ages to fractions block by block and leaves the multiplication to ScaleParticleSizes, which the
// size-by-speed module calls as well with its own parameters and random constant. UpdateSingle
// does the same for one record. Because the results are multiplied in, the arrays must be filled
// with the unscaled sizes before either module runs.
constexpr uint32_t kSizeModuleRandom = 2368504881u;
} // namespace

// Works on particles [first, first + n). The parameters are local to the block: with first = 8,
// parameters[0] belongs to particle 8, whose size is target[8].
void ScaleParticleSizes(const MinMaxCurve* const (&curves)[3], const ParticleArrays& particles, uint32_t randomOffset,
                        const float* parameters, size_t first, size_t n, float* x, float* y, float* z)
{
    // Without 3D sizes only x is scaled, so y and z keep what the caller put there, even if
    // separate curves are set.
    const int axes = particles.size3D ? 3 : 1;
    float* targets[3] = {x, y, z};
    for (int axis = 0; axis < axes; ++axis)
    {
        const MinMaxCurve& curve = *curves[axis];
        float* target = targets[axis];
        if (target == nullptr)
            continue;
        // Only the two random states read the particle's value.
        const bool random = curve.minMaxState == kMinMaxCurveTwoCurves || curve.minMaxState == kMinMaxCurveTwoConstants;
        for (size_t i = 0; i < n; ++i)
        {
            const float r = random ? ModuleRandom(particles.randomSeed[first + i], randomOffset) : 0.0f;
            // A size of 2 with a curve value of 1.5 becomes 3; a value of -0.25 is raised to 0 and
            // hides the particle instead of mirroring it.
            target[first + i] *= std::max(0.0f, curve.Evaluate(parameters[i], r));
        }
    }
}

void SizeModule::Update(const ParticleArrays& particles, float* sizeX, float* sizeY, float* sizeZ) const
{
    const size_t count = particles.count();
    const MinMaxCurve* const curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    float t[kAppearanceBlock];
    for (size_t first = 0; first < count; first += kAppearanceBlock)
    {
        const size_t n = std::min(count - first, kAppearanceBlock);
        // agePercent runs in percent, the curve in fractions: 25 is read at 0.25.
        for (size_t i = 0; i < n; ++i)
            t[i] = particles.agePercent[first + i] * 0.01f;
        ScaleParticleSizes(curves, particles, kSizeModuleRandom, t, first, n, sizeX, sizeY, sizeZ);
    }
}

void SizeModule::UpdateSingle(const ParticleRecord& particle, bool perAxis, Vector3f& sizes) const
{
    const float t = AppearanceAgeFraction(particle.startLifetime, particle.remainingLifetime);
    // One draw serves all three axes, so a particle sits at the same place between the two curves
    // on each of them.
    const float r = ModuleRandom(particle.randomSeed, kSizeModuleRandom);
    sizes.x *= std::max(0.0f, curve.Evaluate(t, r));
    if (!perAxis)
        return;
    sizes.y *= std::max(0.0f, (separateAxes ? y : curve).Evaluate(t, r));
    sizes.z *= std::max(0.0f, (separateAxes ? z : curve).Evaluate(t, r));
}

template <typename TTransfer>
void SizeModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "curve", curve);
    TransferField(transfer, "y", y);
    TransferField(transfer, "z", z);
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "separateAxes", separateAxes);
    TransferAlign(transfer);
}

// The template's body is in this source file only, so another transfer type needs its own
// instantiation here.
template void SizeModule::Transfer(TypeTreeBuilder&);
template void SizeModule::Transfer(DirectBinaryRead&);
template void SizeModule::Transfer(SwappedBinaryRead&);
template void SizeModule::Transfer(DirectBinaryWrite&);
template void SizeModule::Transfer(TolerantBinaryRead&);
template void SizeModule::Transfer(IDRemapTransfer&);
