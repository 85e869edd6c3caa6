// Sub-emitters: the SubModule's list of child systems and its stored form,
// the per-update entries built from it, and the emission into a child for one
// birth, collision or death of a parent particle. The emission runs inside the
// parent's update job and writes the child's storage; the child's job depends
// on the parent's, so nothing else touches the child meanwhile.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <type_traits>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/ArrayTransfers.h"

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubEmitterData, "SubEmitterData", 20)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SubEmitterData& data)
{
    TransferField(transfer, "emitter", data.emitter);
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "type", data.type);
    TransferField(transfer, "properties", data.properties);
}

template <typename TTransfer>
void SubModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "subEmitters", subEmitters);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Version 1 data holds no list, so its references are turned into entries. A set
        // subEmitterBirth1 and subEmitterDeath, for example, become two entries of types 0 and 2
        // with no inherited properties.
        if (transfer.IsVersionAtMost(1))
        {
            // Six single references, two per trigger type.
            static const char* const kOldFields[] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                                     "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
            static const int32_t kOldTypes[] = {0, 0, 1, 1, 2, 2};
            subEmitters.Clear();
            for (int i = 0; i < 6; ++i)
            {
                PPtr<ParticleSystem> emitter;
                TransferField(transfer, kOldFields[i], emitter);
                if (!emitter.IsNull())
                    subEmitters.PushBack(SubEmitterData{emitter, kOldTypes[i], 0});
            }
            // The converted list keeps at least one entry; a lone entry that resolves to nothing
            // is what CountSubEmitters reports as 0.
            if (subEmitters.empty())
                subEmitters.PushBack(SubEmitterData{});
        }
    }
}

template void SubModule::Transfer(TypeTreeBuilder&);
template void SubModule::Transfer(DirectBinaryRead&);
template void SubModule::Transfer(SwappedBinaryRead&);
template void SubModule::Transfer(DirectBinaryWrite&);
template void SubModule::Transfer(TolerantBinaryRead&);
template void SubModule::Transfer(IDRemapTransfer&);

ParticleSystem* SubModule::ResolveEmitter(const SubEmitterData& entry)
{
    return entry.emitter.IsNull() ? nullptr : entry.emitter.ResolveChecked();
}

// An upper bound for sizing the arrays GatherSubEmitters fills, not a count of usable children:
// three entries that resolve to nothing still count as 3, while a single one counts as 0.
size_t SubModule::CountSubEmitters() const
{
    if (subEmitters.size() == 1 && ResolveEmitter(subEmitters[0]) == nullptr)
        return 0;
    return subEmitters.size();
}

// Writes the usable children packed by type, birth then collision then death, and returns their
// total. systems, and properties when not null, need room for CountSubEmitters elements. With
// birth entries A and A, collision B and death C it writes A, B, C and sets the three counts to 1
// each.
size_t SubModule::GatherSubEmitters(ParticleSystem** systems, int32_t* properties, size_t& birthCount,
                                    size_t& collisionCount, size_t& deathCount) const
{
    birthCount = collisionCount = deathCount = 0;
    if (!enabled)
        return 0;
    struct Candidate
    {
        ParticleSystem* system;
        InstanceID id;
        int32_t type;
        int32_t properties;
    };
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* system = ResolveEmitter(entry);
        GameObject* gameObject = system != nullptr ? system->GetGameObject() : nullptr;
        if (gameObject != nullptr && gameObject->IsSelfActive())
            candidates.PushBack({system, system->GetInstanceID(), entry.type, entry.properties});
    }
    // Sorting by type makes each group contiguous, and by instance ID puts repeats of one child
    // side by side, as the duplicate test below needs. Stability keeps repeats in list order, so
    // the first one's properties are used.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b)
                     { return a.type != b.type ? a.type < b.type : int32_t(a.id) < int32_t(b.id); });
    size_t written = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const Candidate& c = candidates[i];
        if (i > 0)
        {
            const Candidate& previous = candidates[i - 1];
            if (previous.system == c.system && previous.type == c.type)
                continue;
            if (previous.type != c.type)
            {
                if (previous.type == 0)
                    birthCount = written;
                else if (previous.type == 1)
                    collisionCount = written - birthCount;
            }
        }
        systems[written] = c.system;
        if (properties != nullptr)
            properties[written] = c.properties;
        ++written;
    }
    // The loop closes a group when the next one begins, so the last group is closed here.
    if (!candidates.empty())
    {
        const int32_t lastType = candidates.back().type;
        if (lastType == 0)
            birthCount = written;
        else if (lastType == 1)
            collisionCount = written - birthCount;
        else
            deathCount = written - birthCount - collisionCount;
    }
    return written;
}

// Turns the module's list into the entry block the update reads: it gathers the children, drops
// the system itself, sets up the three group views and prepares each child. It has to run before
// UpdateBirth or KillParticle can emit, since both walk these groups.
void ParticleSystemUpdateContext::BuildSubEmitterLists()
{
    ReleaseSubEmitterLists();
    const SubModule& sub = system->GetModules().sub;
    const size_t capacity = sub.CountSubEmitters();
    if (capacity == 0)
        return;
    ParticleSystem** systems = new ParticleSystem*[capacity];
    int32_t* properties = new int32_t[capacity];
    size_t birth = 0, collision = 0, death = 0;
    size_t count = sub.GatherSubEmitters(systems, properties, birth, collision, death);
    // A system cannot emit into itself: its update would grow the storage it
    // walks. Such entries are dropped from their group.
    size_t kept = 0;
    // Exclusive group ends before and after self entries are dropped. With birth {self, A},
    // collision {B} and death {C}, groupEnds is {2, 3, 4} and keptEnds becomes {1, 2, 3}, leaving
    // one entry per group.
    size_t groupEnds[3] = {birth, birth + collision, count};
    size_t keptEnds[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i)
    {
        if (systems[i] != system)
        {
            systems[kept] = systems[i];
            properties[kept] = properties[i];
            ++kept;
        }
        // Runs for dropped entries too, because the dropped one may be the last of its group.
        for (int g = 0; g < 3; ++g)
            if (i + 1 == groupEnds[g])
                keptEnds[g] = kept;
    }
    if (count != 0)
    {
        for (int g = 1; g < 3; ++g)
            keptEnds[g] = std::max(keptEnds[g], keptEnds[g - 1]);
        birth = keptEnds[0];
        collision = keptEnds[1] - keptEnds[0];
        count = kept;
    }
    if (count != 0)
    {
        // One block for all entries (SubEmitterEntry is trivially destructible).
        subEmitters = static_cast<SubEmitterEntry*>(VELTO_MALLOC(kMemTempJobAlloc, count * sizeof(SubEmitterEntry)));
        for (size_t i = 0; i < count; ++i)
            new (subEmitters + i) SubEmitterEntry();
        subEmitterCount = count;
        birthSubEmitters = subEmitters;
        birthCount = birth;
        collisionSubEmitters = subEmitters + birth;
        collisionCount = collision;
        deathSubEmitters = subEmitters + birth + collision;
        deathCount = count - birth - collision;
        for (size_t i = 0; i < count; ++i)
        {
            ParticleSystem& child = *systems[i];
            SubEmitterEntry& entry = subEmitters[i];
            // A child whose job was submitted before this parent (a rule the
            // scheduler reports) must finish before its storage is touched.
            if (child.jobScheduled)
                WaitJobSyncPointKeep(child.updateFence);
            // Birth entries are followed over the parent particle's life, so they carry the delay
            // and duration that UpdateBirth tests against.
            if (i < birth)
            {
                const ParticleSystemMainSettings& settings = child.GetMainSettings();
                RandomState random;
                // Seeding from the child's stored seed gives the same delay on each build while
                // that seed stands, and the same first draw that Play uses for its own start
                // delay.
                random.Seed(uint32_t(settings.randomSeed));
                entry.startLifetime = child.GetModules().initial.startLifetime.scalar;
                entry.startDelay = settings.startDelay.Evaluate(0.0f, random.NextFloat());
                entry.duration = SubEmitterDurationLimit(settings);
            }
            PrepareSubEmitter(entry, child, uint32_t(properties[i]));
        }
    }
    delete[] systems;
    delete[] properties;
}

// Makes the child ready to be written by its parent's job: storage first, then the flags that mark
// its own emission as stopped and send Play down its sub-emitter path. The record holds a plain
// pointer and does not own the child.
void ParticleSystemUpdateContext::PrepareSubEmitter(SubEmitterEntry& record, ParticleSystem& child, uint32_t properties)
{
    EnsureParticleArrays(child);
    ParticleSystemRuntimeState& childState = child.GetState();
    childState.stopEmitting = true;
    childState.proceduralSuspended = true;
    childState.isSubEmitterThisFrame = true;
    record.properties = properties;
    record.system = &child;
}

static_assert(std::is_trivially_destructible_v<SubEmitterEntry>, "entries are freed without destruction");

// Resets the pointers and counts even when there was no block, so a second call changes nothing
// and loops over the groups see zero entries. The three group pointers are views into the one
// block and are not freed separately.
void ParticleSystemUpdateContext::ReleaseSubEmitterLists()
{
    if (subEmitters != nullptr)
        VELTO_FREE(kMemTempJobAlloc, subEmitters);
    subEmitters = birthSubEmitters = collisionSubEmitters = deathSubEmitters = nullptr;
    subEmitterCount = birthCount = collisionCount = deathCount = 0;
}

namespace
{
// A generator seeded as the sub-emitter passes seed their states: s, then each
// word the previous · 1812433253 + 1.
void SeedChain(RandomState& random, uint32_t s)
{
    // Unsigned arithmetic wraps at 32 bits. A seed of 0 gives 0, 1, 1812433254 and so on, so the
    // state is not all zero even then.
    random.x = s;
    random.y = random.x * 1812433253u + 1u;
    random.z = random.y * 1812433253u + 1u;
    random.w = random.z * 1812433253u + 1u;
}

// Returns world-space values, since parent and child may simulate in different spaces;
// EmitFromSubEmitterCommand converts them to the child's.
void CaptureParticle(const ParticleSystemUpdateContext& context, const ParticleArrays& p, size_t index,
                     Vector3f& position, Vector3f& velocity)
{
    position = Vector3f(p.positionX[index], p.positionY[index], p.positionZ[index]);
    velocity =
        Vector3f(p.velocityX[index] + p.animatedVelocityX[index], p.velocityY[index] + p.animatedVelocityY[index],
                 p.velocityZ[index] + p.animatedVelocityZ[index]);
    if (context.mainSettings->moveWithTransform != kParticleSimulationWorld)
    {
        position = context.state->simulationToWorld.MultiplyPoint3(position);
        velocity = context.state->simulationToWorld.MultiplyVector3(velocity);
    }
}

// Draws a count from the first burst, so m_BurstCount must be above 0. It consumes one random
// number. With minCount 2 and maxCount 5 the span is 4, and a draw of 10 gives 2 + 10 % 4 = 4.
uint64_t DeathBurstCount(const EmissionModule& emission, RandomState& random)
{
    const uint32_t r = random.Next();
    const uint32_t lo = uint32_t(emission.m_Bursts[0].minCount);
    const uint32_t hi = uint32_t(emission.m_Bursts[0].maxCount);
    if (hi >= lo)
    {
        const uint32_t span = hi - lo + 1u; // 0 when the range covers every value
        return span == 0u ? uint64_t(lo + r) : uint64_t(lo + r % span);
    }
    if (lo > hi + 1u)
        return lo - r % (lo - hi - 1u);
    return lo;
}
} // namespace

// Captures one parent particle as a command and emits it into sub. kind is 0 for birth, 1 for
// collision and 2 for death, and subEmitterIndex counts within that kind's group. Birth follows
// the child's rates over the step; the other two take their count from a burst.
void MakeAndSubmitSubEmitterCommand(EmissionState& emissionState, ParticleSystem& sub,
                                    ParticleSystemUpdateContext& context, ParticleArrays& p, int kind,
                                    int32_t subEmitterIndex, size_t index, float time, float stepLength, float age)
{
    SubEmitterEmitCommand command;
    command.emissionState = &emissionState;
    CaptureParticle(context, p, index, command.position, command.velocity);
    // Shifts the group index to a block index: with 2 birth and 1 collision entries, death entry 0
    // is block entry 3. An index past the block inherits nothing.
    size_t entryIndex = size_t(subEmitterIndex);
    if (kind == 1)
        entryIndex += context.birthCount;
    else if (kind == 2)
        entryIndex += context.birthCount + context.collisionCount;
    const uint32_t inherit = entryIndex < context.subEmitterCount ? context.subEmitters[entryIndex].properties : 0u;
    // properties is a bit set: 1 passes on colour, 2 size and 4 rotation, so 5 means colour and
    // rotation.
    if ((inherit & 1u) != 0)
        command.color = p.color[index];
    // Without separate axes the size is read from X alone, and the rotation below from Z alone,
    // and that value is repeated for the three components.
    if ((inherit & 2u) != 0)
        command.size = p.size3D ? Vector3f(p.sizeX[index], p.sizeY[index], p.sizeZ[index])
                                : Vector3f(p.sizeX[index], p.sizeX[index], p.sizeX[index]);
    if ((inherit & 4u) != 0)
    {
        command.rotation = p.rotation3D ? Vector3f(p.rotationX[index], p.rotationY[index], p.rotationZ[index])
                                        : Vector3f(p.rotationZ[index], p.rotationZ[index], p.rotationZ[index]);
        if (p.usesAxisOfRotation)
            command.axisOfRotation =
                Vector3f(p.axisOfRotationX[index], p.axisOfRotationY[index], p.axisOfRotationZ[index]);
    }
    command.subEmitterIndex = subEmitterIndex;
    command.stepLength = stepLength;
    command.time = time;
    command.parentPendingTime = context.state->pendingTime;
    command.age = age;
    const EmissionModule& emission = sub.GetModules().emission;
    if (kind != 0)
    {
        if (emission.m_BurstCount <= 0)
            return;
        command.count = DeathBurstCount(emission, emissionState.generator);
        command.continuousCount = 0;
        EmitFromSubEmitterCommand(sub, command);
        return;
    }
    const float lifetime = entryIndex < context.subEmitterCount ? context.subEmitters[entryIndex].duration : FLT_MAX;
    const float speed = Magnitude(command.velocity);
    const int distance = EmissionModule::EmitOverDistance(emissionState, emission, Vector3f(speed, 0.0f, 0.0f), time,
                                                          stepLength, lifetime);
    // Distance and time emission go out as two commands. They share emissionState, so the second
    // continues from the state the first left.
    command.count = command.continuousCount = uint64_t(std::max(distance, 0));
    EmitFromSubEmitterCommand(sub, command);
    int rateCount = 0;
    // The window ends at time and is cut at 0, so it cannot begin before the child's start: at
    // time 0.01 with a step of 0.02 it covers 0 to 0.01.
    const int total = EmissionModule::EmitOverTime(emissionState, rateCount, emission,
                                                   std::max(time - stepLength, 0.0f), time, lifetime);
    command.count = uint64_t(std::max(total, 0));
    command.continuousCount = uint64_t(std::max(rateCount, 0));
    EmitFromSubEmitterCommand(sub, command);
}

// Builds a matrix that faces the parent's motion, creates the particles there and then simulates
// them forward by command.age.
void EmitFromSubEmitterCommand(ParticleSystem& sub, const SubEmitterEmitCommand& command)
{
    ParticleSystemModules& modules = sub.GetModules();
    // Particles as old as their lifetime would be dead on arrival. The negated test also turns
    // away an age that is not a number.
    if (command.count == 0 || !(command.age < modules.initial.startLifetime.scalar))
        return;
    const ParticleSystemMainSettings& settings = sub.GetMainSettings();
    ParticleSystemRuntimeState& state = sub.GetState();
    ParticleSystemUpdateContext context;
    context.system = &sub;
    context.mainSettings = &settings;
    context.state = &state;

    Vector3f dir(0.0f, 0.0f, 0.0f);
    const float length = Magnitude(command.velocity);
    if (length > 0.00001f)
        dir = command.velocity / length;
    // The up vector leans to Y as the direction nears the Z axis and to Z as it leaves it:
    // direction (0, 0, 1) uses Y and (0, 1, 0) uses Z.
    const float u = std::fabs(dir.z);
    const Vector3f up = Vector3f(0.0f, 1.0f, 0.0f) * u + Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - u);
    Matrix3x3f look;
    if (!LookRotationToMatrix(dir, up, look))
        look.MakeIdentity();
    look.MultiplyInPlace(state.emitterRotation);
    Matrix4x4f matrix;
    matrix.FromMatrix3x3(look);
    matrix.m_Data[12] = command.position.x;
    matrix.m_Data[13] = command.position.y;
    matrix.m_Data[14] = command.position.z;
    Vector3f velocity = command.velocity;
    if (settings.moveWithTransform != kParticleSimulationWorld)
    {
        MultiplyAffine4x4(state.worldToSimulation, matrix, matrix);
        velocity = state.worldToSimulation.MultiplyVector3(velocity);
    }
    matrix.ScaleBy(state.particleScale);

    float step = 0.02f;
    if (PlayStateActive())
        if (const TimeManager* time = TimeManagerInstance())
            step = time->GetFixedTimestep();
    // Older particles catch up in bigger steps, which bounds the work: at age 12, with a length of
    // 5 seconds, a step of 0.02 grows to 1, about 12 steps instead of 600.
    if (command.age > 10.0f)
        step = step > 1.0f ? step : std::min(settings.lengthInSec, 1.0f);
    else if (command.age > 5.0f)
        step = step > 0.2f ? step : std::min(settings.lengthInSec, 0.2f);
    const float t = settings.looping ? std::fmod(command.time, settings.lengthInSec) : command.time;

    // The overrides sit in the child's module, so both branches below clear them; left in place
    // they would reach its next emission.
    modules.initial.SetEmitOverrides(command.color, command.size, command.rotation, command.axisOfRotation);
    ParticleArrays& p = sub.GetParticles();
    uint32_t total = uint32_t(std::min<uint64_t>(command.count, UINT32_MAX));
    size_t n = 0;
    const size_t first = AllocateNewParticles(sub, p, total, n);
    if (total != 0)
    {
        size_t killCounter = total;
        const uint32_t rateCount = uint32_t(std::min<uint64_t>(command.continuousCount, total));
        InitializeNewParticles(context, *command.emissionState, true, velocity, matrix, p, first, rateCount,
                               command.stepLength, t, 0.0f, killCounter);
        modules.initial.ClearEmitOverrides();
        // A step near zero would keep age from shrinking and the loop from ending.
        if (step > 0.0001f)
        {
            float age = command.age;
            // Whole steps only: an age of 0.05 with a step of 0.02 runs two and leaves the rest.
            // The loop also ends once the new particles are all gone.
            while (age >= step && p.count() > first)
            {
                age -= step;
                ParticleUpdateParticlesForSubEmitter(context, p, first, &killCounter, step);
            }
        }
        CompactNewParticles(p, first, n);
    }
    else
    {
        modules.initial.ClearEmitOverrides();
        CompactNewParticles(p, first, n);
    }
}

// Emits the death sub-emitters, then removes the particle by moving the last one into its slot.
// With count 5 and index 1, particle 4 lands at 1 and count becomes 4, so a caller walking forward
// must look at index again.
void KillParticle(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t index, size_t& count)
{
    // The emission reads the particle at index, so it has to come before the copy below overwrites
    // it.
    for (uint64_t i = 0; i < context.deathCount; ++i)
    {
        ParticleSystem* sub = context.deathSubEmitters[i].system;
        if (sub == nullptr)
            continue;
        EmissionState state;
        state.spacing = 0.0f;
        state.carry = 0.0f;
        SeedChain(state.generator, context.state->emission.generator.x);
        MakeAndSubmitSubEmitterCommand(state, *sub, context, p, 2, int32_t(i), index, 0.0001f, 0.0001f, 0.0f);
    }
    // count - 1 would wrap round at zero.
    if (count == 0)
        return;
    p.CopyParticle(index, count - 1);
    --count;
}

// Lets each birth sub-emitter emit for the parent particles from first up to end. timeStep holds
// one step per lane of a group of four, counted from first.
void SubModule::UpdateBirth(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t first, size_t end,
                            const float (&timeStep)[4])
{
    if (first >= end || context.birthCount == 0)
        return;
    const uint32_t s = context.state->emission.generator.x;
    for (uint64_t i = 0; i < context.birthCount; ++i)
    {
        const SubEmitterEntry& record = context.birthSubEmitters[i];
        if (record.system == nullptr)
            continue;
        const EmissionModule& childEmission = record.system->GetModules().emission;
        const float rate = childEmission.rateOverTime.scalar + childEmission.rateOverDistance.scalar;
        for (size_t index = first; index < end && index < p.count(); ++index)
        {
            // Seconds since the child's delay ran out: 25 percent of a 4 second life (inverse
            // 0.25) is 1 second, less the delay.
            const float t = p.agePercent[index] * 0.01f / p.inverseLifetime[index] - record.startDelay;
            if (!(t >= 0.0f && t < record.duration))
                continue;
            // The fraction of a particle already due, rebuilt from the scalar rates: t 1.25 at
            // rate 10 gives 12.5, so 0.5. It is used where no accumulator is stored, as for the
            // third birth sub-emitter and later.
            const float tr = t * rate;
            const float f = tr - std::floor(tr);
            EmissionState state;
            state.spacing = 0.0f;
            state.carry = i < 2 && int(i) < p.emitAccumulatorCount ? p.emitAccumulator[i][index] : f;
            SeedChain(state.generator, s);
            const float dt = timeStep[(index - first) & 3u];
            MakeAndSubmitSubEmitterCommand(state, *record.system, context, p, 0, int32_t(i), index, t, dt, 0.0f);
            if (i < 2 && int(i) < p.emitAccumulatorCount)
                p.emitAccumulator[i][index] = state.carry;
        }
    }
}

// Longest time from the parent particle's start until a descendant's particle can end, taking the
// upper end of each lifetime range. A lifetime of 2 with a child of 3 and a grandchild of 1 gives
// 6. Without children the result is 0, not lifetime.
float GetLongestSubEmitterLifetime(const ParticleSystem& system, float lifetime)
{
    // Depth-bounded: references meant as a tree may form a cycle in data.
    struct Walk
    {
        static float Run(const ParticleSystem& system, float l, int depth)
        {
            float result = 0.0f;
            if (depth > 32)
                return result;
            for (const SubEmitterData& entry : system.GetModules().sub.subEmitters)
            {
                const ParticleSystem* child = SubModule::ResolveEmitter(entry);
                if (child == nullptr || child == &system)
                    continue;
                const float h = l + child->GetModules().initial.startLifetime.GetValueRange().second;
                result = std::max({result, h, Run(*child, h, depth + 1)});
            }
            return result;
        }
    };
    return Walk::Run(system, lifetime, 0);
}
