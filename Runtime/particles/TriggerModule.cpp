// The trigger module: stored form, the collider lookup, the any-hit batches
// and the four actions.
#include "Runtime/particles/TriggerModule.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// The physics module's abstract collider class.
constexpr int32_t kColliderClassID = 56;

// The first collider on the game object of the component a reference names.
Velto::Component* FirstCollider(InstanceID reference)
{
    // Zero names no object, so an unset slot ends here before any lookup.
    if (reference == 0)
        return nullptr;
    const RuntimeClassInfo* colliderClass = FindClassByID(kColliderClassID);
    // Only an object that already exists is looked up. A result that is not a component leaves
    // gameObject null and is rejected below.
    auto* component = ObjectCast<Velto::Component>(ResolveInstanceIDThreadSafe(reference, 1));
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    if (colliderClass == nullptr || gameObject == nullptr)
        return nullptr;
    // The referenced component need not be a collider itself: it only leads to its game object,
    // and the lowest component index that derives from the collider class wins. Two slots naming
    // components of one object therefore give the same collider twice.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Velto::Component* candidate = gameObject->GetComponentAtIndex(i);
        if (candidate != nullptr && IsDerivedFrom(candidate->GetTypeIndex(), colliderClass))
            return candidate;
    }
    return nullptr;
}
} // namespace

// By default only particles inside a collider are affected: they are killed. The collider
// references are left as they are.
void TriggerModule::Reset()
{
    enabled = false;
    inside = kParticleTriggerKill;
    outside = kParticleTriggerIgnore;
    enter = kParticleTriggerIgnore;
    exit = kParticleTriggerIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::Validate()
{
    // The negated comparison also catches NaN, which a plain "less than" test would let through.
    if (!(radiusScale >= 0.01f))
        radiusScale = 0.01f;
}

template <typename TTransfer>
void TriggerModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    // The six references are stored as separately named fields, not as an array, so these names
    // and their order are part of the stored form.
    static const char* const kNames[6] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                          "collisionShape3", "collisionShape4", "collisionShape5"};
    for (int i = 0; i < 6; ++i)
        TransferField(transfer, kNames[i], collisionShapes[i]);
    TransferField(transfer, "inside", inside);
    TransferField(transfer, "outside", outside);
    TransferField(transfer, "enter", enter);
    TransferField(transfer, "exit", exit);
    TransferField(transfer, "radiusScale", radiusScale);
}

// The template body is visible only in this file and the header declares these instantiations
// extern, so each transfer type the module is used with needs a line here and there.
template void TriggerModule::Transfer(TypeTreeBuilder&);
template void TriggerModule::Transfer(DirectBinaryRead&);
template void TriggerModule::Transfer(SwappedBinaryRead&);
template void TriggerModule::Transfer(DirectBinaryWrite&);
template void TriggerModule::Transfer(TolerantBinaryRead&);
template void TriggerModule::Transfer(IDRemapTransfer&);

// Gathers the colliders, sweeps each particle over its last step in batches of four, then turns
// the hits into lists and kills. Enter and exit come from comparing this step's hits with the bits
// stored by the previous one.
void TriggerModule::Update(const ParticleSystemUpdateContext& context, ParticleArrays& p, size_t first,
                           const float (&dt)[4]) const
{
    // Emptied ahead of the early returns, so a step that stops there leaves no stale inside or
    // outside entries.
    p.triggerInside.Clear();
    p.triggerOutside.Clear();
    const size_t count = p.count();
    if (first >= count)
        return;
    if (inside == 0 && outside == 0 && enter == 0 && exit == 0)
        return;
    // Only these actions need to know where a particle was in the previous step. Killing on enter
    // is missing on purpose of the logic below: it hits every particle found inside, whatever its
    // history.
    const bool tracking =
        enter == kParticleTriggerCallback || exit == kParticleTriggerKill || exit == kParticleTriggerCallback;
    p.SetTriggerBits(tracking);

    Velto::Component* colliders[6];
    int32_t colliderCount = 0;
    // Slots without a collider are skipped and the rest packed to the front, so colliderCount runs
    // from 0 to 6 and the array cannot overflow.
    for (const PPtr<Velto::Component>& reference : collisionShapes)
        if (Velto::Component* collider = FirstCollider(reference.GetInstanceID()))
            colliders[colliderCount++] = collider;
    // No two-dimensional particle-collision service is registered, so the
    // three-dimensional colliders are all there is.
    IRaycast* raycast = ModuleRegistry::Raycast();
    // With nothing to test against, every particle still marked as inside counts as having left,
    // so the exit action is applied to it here.
    if (colliderCount == 0 || raycast == nullptr)
    {
        for (size_t i = 0; i < count && p.usesTriggerBits && i < p.triggerInsideBits.size(); ++i)
        {
            if (!p.triggerInsideBits.Test(i))
                continue;
            // Killing means setting the age to 100 percent; the particle stays in the arrays
            // during this pass, so indices remain valid.
            if (exit == kParticleTriggerCallback)
                p.triggerExit.PushBack(uint32_t(i));
            else if (exit == kParticleTriggerKill)
                p.agePercent[i] = 100.0f;
        }
        if (p.usesTriggerBits)
        {
            // Shrinking to zero and growing back with false keeps the number of bits but clears
            // them, so the same exits are not found again in the next step.
            const size_t bits = p.triggerInsideBits.size();
            p.triggerInsideBits.Resize(0, false);
            p.triggerInsideBits.Resize(bits, false);
        }
        return;
    }

    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    const Matrix4x4f& toWorld = context.state->simulationToWorld;
    // Particle size is a diameter, hence the half. With radiusScale 0.5 the factor is 0.25, and a
    // particle of size 2 is swept with radius 0.5.
    const float factor = radiusScale * 0.5f;
    // Rounded up to whole batches: 10 particles give (10 + 3) / 4 = 3 batches, the last with two
    // spare lanes.
    std::vector<TriggerQueryBatch> batches((count - first + 3) / 4);
    for (size_t b = 0; b < batches.size(); ++b)
    {
        TriggerQueryBatch& entry = batches[b];
        CollisionQueryBatch& batch = entry.sweep;
        for (int lane = 0; lane < 4; ++lane)
        {
            entry.results[lane] = 0;
            const size_t i = first + b * 4 + size_t(lane);
            if (i >= count)
            {
                // A spare lane must not read the particle arrays, as its index lies at or past
                // count.
                FillSpareSweepLane(batch, lane, int32_t(count));
                continue;
            }
            // Since i - first is b * 4 + lane, this picks dt[lane]: the same four steps serve
            // every batch.
            const float step = dt[(i - first) & 3];
            Vector3f end(p.positionX[i], p.positionY[i], p.positionZ[i]);
            // The particle has already moved, so the start of the sweep is found by stepping back
            // along both velocities. At x = 5 with velocity 2, animated velocity 1 and a step of
            // 0.1, it starts at 4.7.
            Vector3f start(end.x - (p.velocityX[i] + p.animatedVelocityX[i]) * step,
                           end.y - (p.velocityY[i] + p.animatedVelocityY[i]) * step,
                           end.z - (p.velocityZ[i] + p.animatedVelocityZ[i]) * step);
            // The sweep is done in world space, so positions simulated in another space are
            // converted first.
            if (!world)
            {
                start = toWorld.MultiplyPoint3(start);
                end = toWorld.MultiplyPoint3(end);
            }
            // The sweep uses one radius, so a particle sized per axis is represented by its
            // largest axis.
            float size = p.sizeX[i];
            if (p.size3D)
                size = std::max(size, std::max(p.sizeY[i], p.sizeZ[i]));
            batch.indices[lane] = int32_t(i);
            batch.startX[lane] = start.x;
            batch.startY[lane] = start.y;
            batch.startZ[lane] = start.z;
            batch.endX[lane] = end.x;
            batch.endY[lane] = end.y;
            batch.endZ[lane] = end.z;
            batch.radius[lane] = size * factor;
        }
    }
    raycast->TestParticles(batches.data(), batches.size(), colliders, colliderCount);

    // Entries: index × 2, plus 1 when inside.
    std::vector<uint32_t> entries;
    entries.reserve(count - first);
    for (size_t i = first; i < count; ++i)
    {
        const size_t k = i - first;
        // Batch k / 4 and lane k % 4 undo the layout used when filling. Particle 7 with a hit
        // becomes 15: 15 >> 1 gives 7 back and 15 & 1 says inside.
        entries.push_back(uint32_t(i) * 2u + (batches[k / 4].results[k % 4] != 0 ? 1u : 0u));
    }
    // Answers for the previous step as long as the bits have not been rewritten below; without
    // stored bits nothing counts as having been inside.
    const auto tracked = [&p](uint32_t index)
    { return p.usesTriggerBits && index < p.triggerInsideBits.size() && p.triggerInsideBits.Test(index); };
    for (uint32_t e : entries)
        if (inside == kParticleTriggerCallback && (e & 1u))
            p.triggerInside.PushBack(e >> 1);
    for (uint32_t e : entries)
        if (outside == kParticleTriggerCallback && !(e & 1u))
            p.triggerOutside.PushBack(e >> 1);
    // Entering is inside now but not before; leaving, below, is the reverse. A particle that stays
    // inside is listed as entering only once.
    for (uint32_t e : entries)
        if (enter == kParticleTriggerCallback && (e & 1u) && !tracked(e >> 1))
            p.triggerEnter.PushBack(e >> 1);
    for (uint32_t e : entries)
        if (exit == kParticleTriggerCallback && !(e & 1u) && tracked(e >> 1))
            p.triggerExit.PushBack(e >> 1);
    for (uint32_t e : entries)
        if (exit == kParticleTriggerKill && !(e & 1u) && tracked(e >> 1))
            p.agePercent[e >> 1] = 100.0f;
    // This must follow the enter and exit passes: stored earlier, the new state would be compared
    // with itself and no change would ever be found.
    if (tracking)
        for (uint32_t e : entries)
            if ((e >> 1) < p.triggerInsideBits.size())
                p.triggerInsideBits.Set(e >> 1, (e & 1u) != 0);
    // Kills come after the lists are built, so a particle can be listed for the callback and
    // killed in the same step.
    for (uint32_t e : entries)
    {
        const bool in = (e & 1u) != 0;
        if ((in && (inside == kParticleTriggerKill || enter == kParticleTriggerKill)) ||
            (!in && outside == kParticleTriggerKill))
            p.agePercent[e >> 1] = 100.0f;
    }
}
