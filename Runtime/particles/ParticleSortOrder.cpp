/*
 * Gives each particle a float key, either a clamped distance along the view axis or an age, and
 * sorts the index and key pairs by the key's raw bits, largest first. Equal keys end up in no
 * particular order.
 */
#include "Runtime/particles/ParticleSortOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/particles/ParticleArrays.h"

namespace
{
uint32_t ParticleSortKeyBits(float key)
{
    uint32_t bits;
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer.
    std::memcpy(&bits, &key, sizeof(bits));
    return bits;
}
} // namespace

void BuildSortedOrder(const Matrix4x4f& simulationToView, const Matrix4x4f& viewToSimulation,
                      const ParticleArrays& particles, int32_t mode, ParticleSortEntry* entries)
{
    const size_t count = particles.count();
    if (count == 0 || entries == nullptr)
        return;
    if (mode == kParticleSortByDepth)
    {
        // The view axis in simulation space and the camera position there
        // give each particle's signed distance along the axis.
        Vector3f n(simulationToView.Get(2, 0), simulationToView.Get(2, 1), simulationToView.Get(2, 2));
        const float length = Magnitude(n);
        n = length > 0.0f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        const Vector3f cameraPosition = viewToSimulation.GetPosition();
        const float d = -Dot(n, cameraPosition);
        for (size_t i = 0; i < count; ++i)
        {
            // A depth of -5 has larger bits than one of -2, so the farther particle is drawn
            // first.
            const float depth =
                n.x * particles.positionX[i] + n.y * particles.positionY[i] + n.z * particles.positionZ[i] + d;
            // Keeps every key negative, so the unsigned order is the depth order.
            entries[i] = {uint32_t(i), std::min(depth, -1.1920929e-7f)};
        }
    }
    else
    {
        const bool youngestFirst = mode == kParticleSortYoungestFirst;
        for (size_t i = 0; i < count; ++i)
        {
            const float age = particles.agePercent[i];
            // Ages 10 and 80 become keys 90 and 20, youngest first. The floor of 0 matters because
            // a negative key's sign bit would sort it ahead of the positive ones.
            entries[i] = {uint32_t(i), youngestFirst ? std::max(100.0f - age, 0.0f) : age};
        }
    }
    std::sort(entries, entries + count,
              [](const ParticleSortEntry& a, const ParticleSortEntry& b)
              { return ParticleSortKeyBits(a.key) > ParticleSortKeyBits(b.key); });
    for (size_t i = count; (i & 3) != 0; ++i)
        entries[i] = entries[count - 1];
}
