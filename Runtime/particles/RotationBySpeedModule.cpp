// Angular velocity by speed: adds the curve's value at the mapped speed to
// every stepped particle's angular velocity, with the same spin sign as the
// lifetime module.
#include <algorithm>
#include <type_traits>

#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Maps a particle's speed into the module's range and passes the result, block by block, to
// AddAngularVelocity, the routine the lifetime module also uses. Since that routine adds to the
// stored value, both modules can act on one particle in a step. The constant gives this module its
// own random draw from the particle's seed.
constexpr uint32_t kRotationBySpeedRandom = 3737431713u;
} // namespace

void RotationBySpeedModule::Validate()
{
    // Raises the upper speed when it does not lie above the lower one: (2, 2) becomes (2, 2.001)
    // and (5, 1) becomes (5, 5.001).
    range.y = std::max(range.y, range.x + 0.001f);
}

void RotationBySpeedModule::Update(ParticleArrays& particles, float randomizeRotationDirection, size_t first,
                                   size_t end) const
{
    if (!particles.usesAngularVelocity)
        return;
    end = std::min(end, particles.count());
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    float t[kAppearanceBlock];
    for (size_t start = first; start < end; start += kAppearanceBlock)
    {
        // The last block may be shorter; n also keeps the writes inside t.
        const size_t n = std::min(end - start, kAppearanceBlock);
        for (size_t i = 0; i < n; ++i)
            t[i] = AppearanceSpeedParameter(AppearanceParticleSpeed(particles, start + i), range);
        AddAngularVelocity(curves, separateAxes, particles, kRotationBySpeedRandom, t, start, n,
                           randomizeRotationDirection);
    }
}

template <typename TTransfer>
void RotationBySpeedModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "x", x);
    TransferField(transfer, "y", y);
    TransferField(transfer, "curve", curve);
    // ID remapping stops here, as the flag and the speed range refer to no objects.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "separateAxes", separateAxes);
    TransferAlign(transfer);
    TransferField(transfer, "range", range);
}

template void RotationBySpeedModule::Transfer(TypeTreeBuilder&);
template void RotationBySpeedModule::Transfer(DirectBinaryRead&);
template void RotationBySpeedModule::Transfer(SwappedBinaryRead&);
template void RotationBySpeedModule::Transfer(DirectBinaryWrite&);
template void RotationBySpeedModule::Transfer(TolerantBinaryRead&);
template void RotationBySpeedModule::Transfer(IDRemapTransfer&);
