// One update of one particle system (time sub-steps, module order, ageing,
// kills), the emission of new particles spread over the step, the bounds and
// the export record. Runs on the system's update job or, for Simulate and
// Emit, on the main thread; it writes only its own system and, through the
// sub-emitter entries, the sub-emitters whose jobs wait for it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/TimeManager.h"

namespace
{
// A fresh generator is seeded on every call, so the same seed gives the same value however often
// or in whatever order this runs. UpdateParticleSystem relies on that for a repeatable start
// delay.
float FirstFloat(uint32_t seed)
{
    RandomState random;
    random.Seed(seed);
    return random.NextFloat();
}

// The project's fixed timestep counts only while play is active and a time manager exists.
// Otherwise the step is 0.02 seconds, so the result is usable without a manager.
float ParticleFixedStep()
{
    const TimeManager* time = TimeManagerInstance();
    return PlayStateActive() && time != nullptr ? time->GetFixedTimestep() : 0.02f;
}

float ParticleMaximumStep()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetMaximumParticleTimestep() : TimeManager::kDefaultMaximumParticleTimestep;
}

// UpdateModules passes this answer to the InitialModule, and EnsureParticleArrays uses it to
// decide whether to enable angular velocity. Both must ask the same question, or the step and the
// arrays would disagree about the spin.
bool RotationModulesOn(const ParticleSystemModules& modules)
{
    return modules.rotation.enabled || modules.rotationBySpeed.enabled;
}

// Copies of the last particle into the slots up to the next multiple of four,
// so four-wide passes read whole blocks.
void PadLastBlock(ParticleArrays& p)
{
    // The early return for an empty set matters because count - 1 would wrap around for an
    // unsigned zero.
    const size_t count = p.count();
    if (count == 0)
        return;
    const size_t last = count - 1;
    // The end is rounded up to a multiple of four but never past the capacity, so no write leaves
    // the allocation. With 5 particles slots 5 to 7 are filled; with 8 nothing is copied. The
    // particle count itself does not change.
    const size_t end = std::min((count + 3) & ~size_t(3), p.capacity());
    ParticleFloatArray* arrays[] = {&p.positionX,         &p.positionY, &p.positionZ,         &p.velocityX,
                                    &p.velocityY,         &p.velocityZ, &p.animatedVelocityX, &p.animatedVelocityY,
                                    &p.animatedVelocityZ, &p.sizeX,     &p.rotationZ,         &p.agePercent};
    for (ParticleFloatArray* array : arrays)
    {
        float* data = array->data();
        for (size_t i = count; i < end; ++i)
            data[i] = data[last];
    }
}

// Works on the particles from index from to the end: first everything ages and moves, then the
// expired ones are removed. killCounter may be null; when given, it drops by one for each kill and
// stops at zero.
void AgeAndIntegrate(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t from, float dt,
                     size_t* killCounter)
{
    const ParticleSystemModules& modules = context.system->GetModules();
    const bool trailsOutlive = modules.trail.enabled && !modules.trail.dieWithParticles;
    size_t count = p.count();
    bool anyExpired = false;
    for (size_t i = from; i < count; ++i)
    {
        // Age is kept as a percentage of the lifetime. With a lifetime of 2 seconds the inverse is
        // 0.5, so a step of 0.1 adds 5. The cap lies just above 100, so an expired particle still
        // passes the > 100 test while its age cannot grow without end.
        p.agePercent[i] = std::min(p.agePercent[i] + dt * 100.0f * p.inverseLifetime[i], 100.00001f);
        anyExpired = anyExpired || p.agePercent[i] > 100.0f;
        // An expired particle whose trail may outlive it is stopped before its position is
        // integrated, so it rests where it expired instead of dragging the trail further.
        if (trailsOutlive && p.agePercent[i] > 100.0f)
        {
            p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
        }
        p.positionX[i] += (p.velocityX[i] + p.animatedVelocityX[i]) * dt;
        p.positionY[i] += (p.velocityY[i] + p.animatedVelocityY[i]) * dt;
        p.positionZ[i] += (p.velocityZ[i] + p.animatedVelocityZ[i]) * dt;
        if (p.usesAngularVelocity)
        {
            p.rotationZ[i] += p.angularVelocityZ[i] * dt;
            if (p.rotation3D)
            {
                p.rotationX[i] += p.angularVelocityX[i] * dt;
                p.rotationY[i] += p.angularVelocityY[i] * dt;
            }
        }
    }
    // Kill pass: a particle moved into a freed slot is examined again.
    for (size_t i = anyExpired ? from : count; i < count;)
    {
        // An expired particle stays while its trail still has points. The size check comes before
        // the read of pointCount because the history may cover fewer particles than the arrays do.
        // Once the point count is zero, a later pass removes the particle.
        const bool keepForTrail = trailsOutlive && p.usesTrailHistory && i < p.trailHistory.pointCount.size() &&
                                  p.trailHistory.pointCount[i] != 0;
        if (p.agePercent[i] > 100.0f && !keepForTrail)
        {
            KillParticle(context, p, i, count);
            if (killCounter != nullptr && *killCounter > 0)
                --*killCounter;
        }
        else
        {
            ++i;
        }
    }
    // The kills lowered only the local count; the arrays take the new length here, before
    // PostStepModules reads p.count().
    p.Resize(count);
}

// Runs the modules that set velocity and spin for the particles in [from, to), without moving
// them; the caller integrates afterwards. The four entries of dt are one step per lane of a block.
// They are equal in an ordinary update and differ for newborns, which have lived for different
// parts of the step. firstPass is true for the ordinary update and false for newborns.
void UpdateModules(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t from, size_t to,
                   const float (&dt)[4], bool firstPass)
{
    if (from >= to)
        return;
    // The InitialModule's step always runs; the other motion modules join
    // with their code and are skipped until then.
    ParticleSystem& system = *context.system;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.Update(*context.mainSettings, *context.state, p, from, to, dt, RotationModulesOn(modules));
    if (modules.velocity.enabled)
        modules.velocity.Update(*context.mainSettings, *context.state, p, from, to);
    if (modules.noise.enabled)
        modules.noise.Update(*context.mainSettings, p, from, to, dt, firstPass, context.state->time);
    if (modules.inheritVelocity.enabled)
        modules.inheritVelocity.Update(*context.mainSettings, *context.state, p, from, to);
    if (modules.force.enabled)
        modules.force.Update(*context.mainSettings, *context.state, p, from, to, dt);
    if (modules.externalForces.enabled)
        modules.externalForces.Update(context, p, from, to, dt);
    if (modules.clampVelocity.enabled)
        modules.clampVelocity.Update(*context.mainSettings, *context.state, p, from, to, dt);
    // The appearance modules of the step read only what the motion modules
    // leave (the speed after them) and write what no motion module reads, so
    // they run last. Newborns take the lifetime spin from
    // RotationModule::IntegrateNewParticles instead, which turns them once by
    // the exact angle since birth.
    const float randomize = modules.initial.randomizeRotationDirection;
    if (modules.rotation.enabled && firstPass)
        modules.rotation.Update(p, randomize, from, to);
    if (modules.rotationBySpeed.enabled)
        modules.rotationBySpeed.Update(p, randomize, from, to);
    if (modules.customData.enabled)
        modules.customData.Update(p, from, to);
}

// Runs after movement and kills, so births, collisions, triggers and trails see the new positions
// and the survivors only. The end of the range is read from p.count() again because
// AgeAndIntegrate may have shortened the arrays.
void PostStepModules(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t from, float dt)
{
    ParticleSystemModules& modules = context.system->GetModules();
    if (modules.sub.enabled)
    {
        const float steps[4] = {dt, dt, dt, dt};
        SubModule::UpdateBirth(context, p, from, p.count(), steps);
    }
    if (modules.collision.enabled)
    {
        const float steps[4] = {dt, dt, dt, dt};
        modules.collision.Update(context, p, from, steps);
    }
    if (modules.trigger.enabled)
    {
        const float steps[4] = {dt, dt, dt, dt};
        modules.trigger.Update(context, p, from, steps);
    }
    if (modules.lights.enabled)
        modules.lights.Update(context, p, modules);
    // With the module off, a history left from earlier is switched off here. AgeAndIntegrate and
    // ComputeBounds both test usesTrailHistory before they read trail data.
    if (modules.trail.enabled)
        modules.trail.Update(context, p, from, dt);
    else if (p.usesTrailHistory)
        p.SetTrailHistory(false, -1);
}

// The order is fixed: the modules decide the velocities, the integration uses them, and the later
// modules react to where the particles ended up. Every lane gets the same dt because these
// particles live through the whole step.
void UpdateParticles(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t from, size_t* killCounter,
                     float dt)
{
    const float steps[4] = {dt, dt, dt, dt};
    UpdateModules(context, p, from, p.count(), steps, true);
    AgeAndIntegrate(context, p, from, dt, killCounter);
    PostStepModules(context, p, from, dt);
}

// In procedural mode a step creates no particles. It records a batch with the emission timing of
// that moment, and EmitPendingProcedural later computes the particles from it.
void QueuePendingEmission(ParticleSystem& system, uint32_t rateCount, uint32_t total, float time, float d)
{
    ParticleSystemRuntimeState& state = system.GetState();
    int64_t sum = 0;
    for (const ParticleEmissionBatch& entry : state.pendingEmissions)
        sum += entry.count;
    // The queued batches together may not exceed the particle limit. With a limit of 100, 90
    // already queued and 20 requested, limit becomes 100 and the new batch holds 10. The sums are
    // 64-bit so that adding the counts does not overflow.
    const int64_t limit = std::min<int64_t>(int64_t(system.GetParticleLimit()), sum + int64_t(total));
    if (limit <= sum)
        return;
    ParticleEmissionBatch entry;
    entry.emissionTime = time;
    entry.ageSinceEmission = 0.0f;
    // Carry and spacing are copied because later emission changes the shared state. Spacing is a
    // fraction of the step, so multiplying by d turns it into seconds.
    entry.rateOffset = state.emission.carry;
    entry.rateInterval = state.emission.spacing * d;
    entry.count = int32_t(limit - sum);
    entry.rateCount = int32_t(std::min<uint32_t>(rateCount, uint32_t(INT32_MAX)));
    state.pendingEmissions.PushBack(entry);
}

// Builds the particles directly from the queued batches with closed-form motion instead of
// stepping them: the batches give ages, the shape gives places and directions, and then speed,
// gravity, spin, velocity and force are applied for each age.
void EmitPendingProcedural(ParticleSystemUpdateContext& context, ParticleArrays& p)
{
    ParticleSystem& system = *context.system;
    ParticleSystemRuntimeState& state = *context.state;
    const ParticleSystemMainSettings& settings = *context.mainSettings;
    ParticleSystemModules& modules = system.GetModules();
    if (state.pendingEmissions.empty())
        return;
    // Gravity is turned into simulation space unless the simulation runs in world space, because
    // the positions and velocities below are stored in simulation space.
    Vector3f g = modules.initial.GetGravity(settings, state);
    if (settings.moveWithTransform != kParticleSimulationWorld)
        g = state.worldToSimulation.MultiplyVector3(g);
    size_t sum = 0;
    for (const ParticleEmissionBatch& entry : state.pendingEmissions)
        sum += size_t(std::max(entry.count, 0));
    // The capacity is a multiple of 32 with at least three spare slots, enough to finish a block
    // of four. A sum of 29 reserves 32, while 30 reserves 64. The resize to zero then drops the
    // current particles, as the batches fill the arrays from slot 0.
    p.Reserve((sum + 3 + 31) & ~size_t(31));
    p.Resize(0);
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    size_t running = 0;
    const Vector3f noVelocity(0.0f, 0.0f, 0.0f);
    // The ages of each created particle follow its entry's rule: rate
    // particles spread by the entry's spacing, the others at its age.
    dynamic_array<float> ages(kMemTempAlloc);
    dynamic_array<float> times(kMemTempAlloc);
    for (const ParticleEmissionBatch& entry : state.pendingEmissions)
    {
        const size_t before = running;
        modules.initial.StartBatch(settings, p, matrix, noVelocity, entry, running);
        // StartBatch skips whole groups of four that are dead already; the
        // particles it stored are the first ones of the surviving groups.
        for (size_t k = before; k < running; ++k)
        {
            // The age percentage is turned back into seconds for the motion formulas: 25 percent
            // of a 4 second lifetime is an age of 1 second.
            const float lifetime = 1.0f / p.inverseLifetime[k];
            ages.PushBack(p.agePercent[k] * 0.01f * lifetime);
            times.PushBack(entry.emissionTime);
        }
    }
    p.Resize(running);
    if (modules.shape.enabled)
        modules.shape.PlaceParticles(settings, state, p, EmissionTiming{}, SpaceConversion::Identity(), 0, 1u, running);
    if (modules.lights.enabled)
        modules.lights.AssignLights(p, 0, running);
    while (!state.pendingEmissions.empty() && state.pendingEmissions.back().count == 0)
        state.pendingEmissions.PopBack();
    for (size_t i = 0; i < running; ++i)
    {
        const float age = ages[i];
        // The velocity still holds the unscaled direction here. The start speed is looked up at
        // the time the batch was emitted, and the particle's own seed picks its place in a random
        // range, so the same particle gets the same speed each time.
        const float speed = modules.initial.startSpeed.Evaluate(times[i] / settings.lengthInSec,
                                                                ModuleRandom(p.randomSeed[i], kRandomStartSpeed));
        const Vector3f v(p.velocityX[i] * speed, p.velocityY[i] * speed, p.velocityZ[i] * speed);
        // Constant acceleration in closed form: half g times age squared, plus v times age. With
        // g.y = -10, v.y = 5 and an age of 2, the particle moves by -20 + 10 = -10 and its
        // velocity becomes -20 + 5 = -15. v was copied beforehand, so overwriting the stored
        // velocity is harmless.
        p.positionX[i] += g.x * age * (0.5f * age) + v.x * age;
        p.positionY[i] += g.y * age * (0.5f * age) + v.y * age;
        p.positionZ[i] += g.z * age * (0.5f * age) + v.z * age;
        p.velocityX[i] = g.x * age + v.x;
        p.velocityY[i] = g.y * age + v.y;
        p.velocityZ[i] = g.z * age + v.z;
    }
    // The closed-form turn of a spin over the lifetime is the newborns' one:
    // each particle turns by the angle of the age it was given.
    if (modules.rotation.enabled)
        modules.rotation.IntegrateNewParticles(p, 0, p.count(), modules.initial.randomizeRotationDirection);
    if (modules.velocity.enabled)
        modules.velocity.UpdateProcedural(settings, state, p);
    if (modules.force.enabled)
        modules.force.UpdateProcedural(settings, state, p);
    size_t count = p.count();
    // Kills come last because moving particles between slots would break the match with ages and
    // times. The index stays put after a kill so that the particle moved into the slot is tested
    // too.
    for (size_t i = 0; i < count;)
    {
        if (p.agePercent[i] > 100.0f)
            KillParticle(context, p, i, count);
        else
            ++i;
    }
    p.Resize(count);
    state.pendingEmissions.Clear();
}

// Spends state.pendingTime in sub-steps. Time that does not fill a whole step stays pending for
// the next update, so a fixed step neither loses nor invents time.
void StepTime(ParticleSystemUpdateContext& context, ParticleArrays& p, uint32_t flags, float step)
{
    ParticleSystem& system = *context.system;
    ParticleSystemRuntimeState& state = *context.state;
    const ParticleSystemMainSettings& settings = *context.mainSettings;
    const ParticleSystemModules& modules = system.GetModules();
    if (state.pendingTime < step)
        return;
    // Remembers the system time before the first sub-step. The start delay below is consumed only
    // in a call that began at time zero.
    const float t0 = state.time;
    float s = step;
    while (state.pendingTime >= s)
    {
        // A large backlog is worked off in coarser steps so that catching up takes fewer passes.
        // With 12 seconds pending, a step of 0.02 and a long enough duration, the step becomes 1.
        // It keeps that size until 5 seconds are left, after seven passes, and then falls back to
        // 0.02.
        const float a = state.pendingTime;
        if (a > 10.0f)
        {
            if (!(s > 1.0f))
                s = std::min(settings.lengthInSec, 1.0f);
        }
        else if (a > 5.0f)
        {
            if (!(s > 0.2f))
                s = std::min(settings.lengthInSec, 0.2f);
        }
        else
        {
            s = step;
        }
        // A raised step may no longer fit what is pending.
        if (state.pendingTime < s)
            break;
        // The time before advancing is kept because EmitOverTime needs both ends of the interval.
        const float tBefore = state.time;
        // The clock stands still while any start delay remains, though existing particles are
        // still updated below.
        if (state.startDelayRemaining == 0.0f)
            state.AdvanceTime(settings, s);
        // A system that does not loop stops emitting at the end of its duration. The loop is not
        // left, so living particles keep moving through the remaining pending time.
        if (state.time >= settings.lengthInSec && !settings.looping)
            system.Stop(kParticleStopEmitting);
        if (modules.shape.enabled)
            system.GetModules().shape.AdvanceLoopPositions(settings, state, s);
        if ((flags & kParticleUpdateProcedural) != 0)
        {
            // Procedural batches only grow older here; their particles are not touched until the
            // whole backlog has been spent.
            for (ParticleEmissionBatch& entry : state.pendingEmissions)
                entry.ageSinceEmission += s;
        }
        else
        {
            // Existing particles move before new ones are emitted. The newborns therefore skip
            // this full step and get their own fraction of it in InitializeNewParticles.
            UpdateParticles(context, p, 0, nullptr, s);
            // Spherical winds are culled against the box the particles have
            // moved to.
            if (modules.externalForces.enabled && state.pendingTime - s >= s)
                ComputeBounds(system);
        }
        if (!state.stopEmitting)
        {
            // Emission works on its own copy of the step length, because the delay may change it
            // while state.pendingTime must still drop by the full s. If d is not above zero after
            // the delay, this sub-step emits nothing.
            float d = s;
            if (t0 == 0.0f)
                ConsumeStartDelay(state.startDelayRemaining, d);
            if (d > 0.0f && modules.emission.enabled)
            {
                int rateCount = 0;
                const int total = EmissionModule::EmitOverTime(state.emission, rateCount, modules.emission, tBefore,
                                                               state.time, settings.lengthInSec);
                // Either way the same counts are used, queued or emitted at once. For immediate
                // emission the last argument tells how many steps are still pending after this
                // one: with 0.06 pending and a step of 0.02 it is 2. InitializeNewParticles uses
                // it to place the particles where the emitter was back then.
                if ((flags & kParticleUpdateProcedural) != 0)
                    QueuePendingEmission(system, uint32_t(rateCount), uint32_t(total), state.time, d);
                else
                    EmitParticles(context, uint32_t(rateCount), uint32_t(total), state.time, d,
                                  std::max(a / s - 1.0f, 0.0f));
            }
        }
        state.pendingTime -= s;
    }
}

// Expects the velocities from first on to hold directions already. It scales them by the start
// speed and then handles the velocity inherited from the emitter, which applies in world space
// alone.
void InitializeParticleVelocity(ParticleSystem& system, ParticleArrays& p, size_t first,
                                const Vector3f& emitterVelocity, float t, bool applySpeed, bool world)
{
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    const ParticleSystemModules& modules = system.GetModules();
    const float normalized = t / settings.lengthInSec;
    const size_t count = p.count();
    if (applySpeed)
    {
        for (size_t i = first; i < count; ++i)
        {
            // The curve is read at the emission time as a fraction of the duration, with a random
            // value derived from the particle's seed rather than from a shared generator. The
            // result does not depend on the order of the particles.
            const float speed =
                modules.initial.startSpeed.Evaluate(normalized, ModuleRandom(p.randomSeed[i], kRandomStartSpeed));
            p.velocityX[i] *= speed;
            p.velocityY[i] *= speed;
            p.velocityZ[i] *= speed;
        }
    }
    if (world && modules.inheritVelocity.enabled && modules.inheritVelocity.m_Mode == 0)
    {
        const uint16_t mode = modules.inheritVelocity.m_Curve.minMaxState;
        for (size_t i = first; i < count; ++i)
        {
            // A constant factor can be added to the velocity once, at birth. A curve changes over
            // time, so in that case the emitter velocity is stored with the particle instead, in
            // the arrays that EnsureParticleArrays enables for the curve modes.
            if (mode == kMinMaxCurveConstant || mode == kMinMaxCurveTwoConstants)
            {
                const float k = modules.inheritVelocity.m_Curve.Evaluate(
                    normalized, ModuleRandom(p.randomSeed[i], kRandomInheritVelocity));
                p.velocityX[i] += emitterVelocity.x * k;
                p.velocityY[i] += emitterVelocity.y * k;
                p.velocityZ[i] += emitterVelocity.z * k;
            }
            else if (p.usesEmitterVelocity)
            {
                p.emitterVelocityX[i] = emitterVelocity.x;
                p.emitterVelocityY[i] = emitterVelocity.y;
                p.emitterVelocityZ[i] = emitterVelocity.z;
            }
        }
    }
}
} // namespace

// total is both request and result: on return it holds how many particles were really added. n
// receives the count before the addition, which CompactNewParticles needs later. The returned
// index may lie beyond n.
size_t AllocateNewParticles(ParticleSystem& system, ParticleArrays& p, uint32_t& total, size_t& n)
{
    n = p.count();
    const size_t limit = system.GetParticleLimit();
    // A full system is handled first, since limit - n would wrap around if the count were above
    // the limit.
    if (n >= limit)
    {
        total = 0;
        return n;
    }
    // With a limit of 100 and 95 particles alive, a request for 10 is cut to 5. The block may
    // still add fewer, so total is set again from added.
    total = uint32_t(std::min<size_t>(total, limit - n));
    size_t added = 0;
    const size_t first = p.AddParticleBlock(total, limit, added);
    total = uint32_t(added);
    return first;
}

// Moves the new block down to n, the old count, so that the particles lie without a gap. The
// system's arrays are not contiguous between AllocateNewParticles and this call.
void CompactNewParticles(ParticleArrays& p, size_t first, size_t n)
{
    p.CloseGap(n, first);
}

// Brings new particles from their start values to the end of the step in which they were born. The
// order matters: start values, place and direction from the shape, speed, then a partial step for
// each particle, and finally the removal of those that have already expired.
void InitializeNewParticles(ParticleSystemUpdateContext& context, const EmissionState& emission, bool world,
                            const Vector3f& emitterVelocity, const Matrix4x4f& matrix, ParticleArrays& p, size_t first,
                            uint32_t rateCount, float d, float t, float extra, size_t& killCounter)
{
    ParticleSystem& system = *context.system;
    ParticleSystemModules& modules = system.GetModules();
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    modules.initial.Start(settings, p, matrix, first, p.count(), t);
    if (modules.lights.enabled)
        modules.lights.AssignLights(p, first, p.count() - first);
    if (modules.shape.enabled)
    {
        // An inherited axis of rotation (a sub-emitter's) is kept.
        const Vector3f& axis = modules.initial.overrideAxis;
        const uint32_t axisFlag = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z < 1e-5f ? 1u : 0u;
        // In world space the shape needs the emitter's matrix to place particles; in the other
        // modes it works with the identity conversion.
        const SpaceConversion basis = world ? SpaceConversion::FromMatrix(matrix) : SpaceConversion::Identity();
        modules.shape.PlaceParticles(settings, *context.state, p, EmissionTiming{emission.spacing, emission.carry},
                                     basis, first, axisFlag, p.count() - first);
    }
    // Comes after the shape, because the start speed multiplies the direction that the shape has
    // written.
    InitializeParticleVelocity(system, p, first, emitterVelocity, t, true, world);
    const size_t count = p.count();
    for (size_t block = first; block < count; block += 4)
    {
        float dF[4];
        float F[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t k = block - first + size_t(lane);
            // F is the part of the step a particle has already lived. With spacing 0.25 and carry
            // 0.5, the first three rate particles get 0.125, 0.375 and 0.625; for a step of 0.02
            // the first has lived 0.0025 seconds. Particles from rateCount on get 0 and are born
            // at the end of the step.
            F[lane] = k < rateCount ? std::clamp(emission.spacing * (emission.carry + float(k)), 0.0f, 1.0f) : 0.0f;
            dF[lane] = d * F[lane];
        }
        // The last block may be partly filled, so the modules and the loop stop at count even
        // though all four lanes of dF were set.
        const size_t end = std::min(block + 4, count);
        UpdateModules(context, p, block, end, dF, false);
        for (size_t i = block; i < end; ++i)
        {
            const int lane = int(i - block);
            // The emitter is taken back to where it was at the birth: by the particle's own
            // fraction and by the steps still pending. With d = 0.02, extra = 2 and F = 0.5 that
            // is 0.05 seconds, so an emitter moving at 10 shifts the particle by -0.5. The
            // particle's own velocity acts only for its fraction.
            const float back = d * (extra + F[lane]);
            p.positionX[i] += -emitterVelocity.x * back + (p.velocityX[i] + p.animatedVelocityX[i]) * dF[lane];
            p.positionY[i] += -emitterVelocity.y * back + (p.velocityY[i] + p.animatedVelocityY[i]) * dF[lane];
            p.positionZ[i] += -emitterVelocity.z * back + (p.velocityZ[i] + p.animatedVelocityZ[i]) * dF[lane];
            p.agePercent[i] += dF[lane] * 100.0f * p.inverseLifetime[i];
            if (p.usesAngularVelocity)
            {
                p.rotationZ[i] += p.angularVelocityZ[i] * dF[lane];
                if (p.rotation3D)
                {
                    p.rotationX[i] += p.angularVelocityX[i] * dF[lane];
                    p.rotationY[i] += p.angularVelocityY[i] * dF[lane];
                }
            }
        }
        // Must follow the ageing above, since the angle is derived from the age each newborn has
        // just been given.
        if (modules.rotation.enabled)
            modules.rotation.IntegrateNewParticles(p, block, end, modules.initial.randomizeRotationDirection);
        if (modules.sub.enabled)
            SubModule::UpdateBirth(context, p, block, end, dF);
    }
    size_t live = p.count();
    // A particle whose lifetime is shorter than its share of the step is removed at once. No
    // exception for trails is made here, unlike in AgeAndIntegrate.
    for (size_t i = first; i < live;)
    {
        if (p.agePercent[i] > 100.0f)
        {
            KillParticle(context, p, i, live);
            if (killCounter > 0)
                --killCounter;
        }
        else
        {
            ++i;
        }
    }
    p.Resize(live);
}

// Allocates, initializes and compacts one group of new particles. t is the system time of the
// emission, d the length of the interval it covers and extra the number of such intervals that
// still lie ahead.
void EmitParticles(ParticleSystemUpdateContext& context, uint32_t rateCount, uint32_t total, float t, float d,
                   float extra)
{
    if (total == 0)
        return;
    ParticleSystem& system = *context.system;
    ParticleArrays& p = system.GetParticles();
    size_t n = 0;
    const size_t first = AllocateNewParticles(system, p, total, n);
    // Tested again because the particle limit may have reduced the request to nothing, and then
    // there is no block to initialize.
    if (total == 0)
        return;
    const ParticleSystemRuntimeState& state = *context.state;
    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    Matrix4x4f matrix;
    // In local simulation particles are stored relative to the emitter, so no transform is needed.
    // All other modes take the emitter's transform into simulation space.
    if (context.mainSettings->moveWithTransform == kParticleSimulationLocal)
        matrix.MakeIdentity();
    else
        matrix = state.emitterToSimulation;
    size_t killCounter = total;
    InitializeNewParticles(context, state.emission, world, state.emitterVelocity, matrix, p, first, rateCount, d, t,
                           extra, killCounter);
    // Particles killed at once have left the block; what stays lies from
    // first on.
    CompactNewParticles(p, first, n);
}

// Prepares the per-update state, picks a step length, spends the time, and then refreshes the
// bounds. The shape data, force fields and sub-emitter lists are released at the end on every
// path, including an update too short to simulate.
void UpdateParticleSystem(ParticleSystemUpdateContext& context, uint32_t flags, uint32_t raycastBudget, float dt)
{
    ParticleSystem& system = *context.system;
    ParticleSystemRuntimeState& state = *context.state;
    const ParticleSystemMainSettings& settings = *context.mainSettings;
    ParticleSystemModules& modules = system.GetModules();
    ParticleArrays& p = system.GetParticles();

    // At most two birth accumulators are kept, however many birth sub-emitters there are.
    // ExportParticles copies the same two.
    if (modules.sub.enabled && context.birthCount != 0)
        p.SetEmitAccumulatorCount(int(std::min<uint64_t>(context.birthCount, 2)));
    // The budget is rounded up to a multiple of four, so 10 becomes 12. Widening to 64 bits first
    // keeps a value near the 32-bit maximum from wrapping to zero.
    state.collisionRaycastBudget = (uint64_t(raycastBudget) + 3) & ~uint64_t(3);
    if (state.firstUpdateAfterPlay)
    {
        // Without this, the first world-space step would treat the distance from an old position
        // as movement and give an emitter without a rigidbody a false velocity.
        state.previousPosition = state.simulationToWorld.GetPosition();
        // The delay is drawn only when the system starts at time zero, so resuming later does not
        // wait again. It depends on the system's seed and is therefore repeatable.
        if (state.time == 0.0f)
            state.startDelayRemaining = settings.startDelay.Evaluate(0.0f, FirstFloat(uint32_t(settings.randomSeed)));
        state.firstUpdateAfterPlay = false;
    }
    // A tiny dt would blow up the divisions below. In that case, or when the system is not
    // playing, the emitter velocity keeps its last value.
    if (dt > 0.0001f && state.playState == kParticleSystemPlaying)
    {
        if (settings.moveWithTransform == kParticleSimulationWorld)
        {
            const Vector3f position = state.simulationToWorld.GetPosition();
            // With a rigidbody the velocity is that of the body plus the emitter's movement
            // relative to it. If the emitter moved 0.3 and the body 0.2 in 0.1 seconds, and the
            // body's velocity is 2.5, the result is 1 + 2.5 = 3.5.
            if (state.rigidbodyTracked)
                state.emitterVelocity = ((state.rigidbodyPreviousPosition - state.previousPosition) -
                                         (state.rigidbodyPosition - position)) /
                                            dt +
                                        state.rigidbodyVelocity;
            else
                state.emitterVelocity = (position - state.previousPosition) / dt;
        }
        else
        {
            // Outside world space the velocity is zero, which also cancels the shift back along
            // the emitter's path in InitializeNewParticles.
            state.emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        }
    }
    // The events of the previous update are dropped even if this one turns out too short to
    // simulate.
    p.collisionEvents.Clear();
    if (modules.collision.enabled)
        modules.collision.PlanesToLocal(context);
    // Must run before any step or emission, because a module that has been switched on may need
    // optional arrays that do not exist yet.
    EnsureParticleArrays(system);
    // A negative simulation speed counts as zero, so time never runs backwards.
    const float scaled = std::max(settings.simulationSpeed, 0.0f) * dt;
    float step;
    if ((flags & kParticleUpdateFixedStep) != 0)
    {
        step = ParticleFixedStep();
    }
    else
    {
        const float m = ParticleMaximumStep();
        // A long update is split into equal steps no longer than the maximum. With 0.1 seconds and
        // a maximum of 0.03, the quotient rounds up to 4 and each step is 0.025.
        step = scaled > m ? scaled / std::ceil(scaled / m) : scaled;
    }
    // This also protects StepTime: with a step of zero its loop would never use up the pending
    // time.
    if (step >= 0.00001f)
    {
        if (state.playState == kParticleSystemPlaying)
        {
            state.pendingTime += scaled;
            if (!state.stopEmitting && modules.emission.enabled && modules.emission.rateOverDistance.scalar > 0.0f)
            {
                // The emission time is where the clock will stand once all pending time is spent.
                // With a duration of 5, a time of 4.9 and 0.2 pending, a looping system gets 0.1
                // and any other gets 5.
                const float t1 = settings.looping ? std::fmod(state.pendingTime + state.time, settings.lengthInSec)
                                                  : std::min(settings.lengthInSec, state.pendingTime + state.time);
                const int n = EmissionModule::EmitOverDistance(state.emission, modules.emission, state.emitterVelocity,
                                                               t1, scaled, settings.lengthInSec);
                // The count is passed as rateCount too, so every one of these particles is spread
                // along the interval and none is treated as born at its end.
                EmitParticles(context, uint32_t(n), uint32_t(n), t1, scaled, 0.0f);
            }
            StepTime(context, p, flags, step);
            if ((flags & kParticleUpdateProcedural) != 0)
                EmitPendingProcedural(context, p);
        }
        // Runs for a system that is not playing as well, so its bounds still follow changed
        // settings.
        ComputeBounds(system);
        // The vertex count belongs to the geometry of a real step: a step too
        // short to simulate keeps the count the last one made.
        if (modules.trail.enabled)
            modules.trail.CountVertices(p);
    }
    modules.shape.ReleaseMeshData();
    ExternalForcesModule::ReleaseForceFields(context);
    context.ReleaseSubEmitterLists();
}

// Switches on the optional arrays that the enabled modules need. It never switches one off, so
// repeated calls are harmless, and arrays stay when a module is disabled later.
void EnsureParticleArrays(ParticleSystem& system)
{
    const ParticleSystemModules& m = system.GetModules();
    ParticleArrays& p = system.GetParticles();
    if ((m.initial.enabled && m.initial.rotation3D) || (m.shape.enabled && m.shape.alignToDirection) ||
        (m.rotation.enabled && m.rotation.separateAxes) ||
        (m.rotationBySpeed.enabled && m.rotationBySpeed.separateAxes))
        p.SetRotation3D(true);
    if (RotationModulesOn(m))
        p.EnableAngularVelocity();
    if ((m.initial.enabled && m.initial.size3D) || (m.size.enabled && m.size.separateAxes) ||
        (m.sizeBySpeed.enabled && m.sizeBySpeed.separateAxes))
        p.SetSize3D(true);
    // Needed only when the inherited velocity follows a curve; InitializeParticleVelocity adds the
    // constant modes directly and stores nothing.
    if (m.inheritVelocity.enabled && m.inheritVelocity.m_Mode == 0 &&
        (m.inheritVelocity.m_Curve.minMaxState == kMinMaxCurveCurve ||
         m.inheritVelocity.m_Curve.minMaxState == kMinMaxCurveTwoCurves))
        p.EnableEmitterVelocity();
    if (m.trail.enabled)
        p.SetTrailHistory(true, -1);
    if (m.lights.enabled)
        p.EnableLightBits();
    if (m.customData.enabled && m.customData.mode0 != 0)
        p.EnableCustomData(0);
    if (m.customData.enabled && m.customData.mode1 != 0)
        p.EnableCustomData(1);
}

// Computes the box in simulation space, then widens it by the largest drawn size. Stepped systems
// measure their real particles. Procedural ones that are not suspended get a box estimated from
// the settings, which has to hold for any particle they could show.
void ComputeBounds(ParticleSystem& system)
{
    ParticleArrays& p = system.GetParticles();
    ParticleSystemRuntimeState& state = system.GetState();
    const ParticleSystemMainSettings& settings = system.GetMainSettings();
    const ParticleSystemModules& modules = system.GetModules();
    PadLastBlock(p);
    // The box starts inside out, so the first point sets both corners without a special case.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf);
    Vector3f hi(-inf, -inf, -inf);
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    if (!state.proceduralMode || state.proceduralSuspended)
    {
        const size_t count = p.count();
        const ParticleSystemRuntimeState::BoundsRenderer& renderer = state.boundsRenderer;
        const bool stretched = renderer.present && renderer.renderMode == kParticleRenderStretched;
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
            for (int axis = 0; axis < 3; ++axis)
            {
                lo[axis] = std::min(lo[axis], position[axis]);
                hi[axis] = std::max(hi[axis], position[axis]);
            }
            if (!stretched)
                continue;
            // A stretched billboard reaches back along its velocity.
            const Vector3f v(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                             p.velocityZ[i] + p.animatedVelocityZ[i]);
            const float speed2 = v.x * v.x + v.y * v.y + v.z * v.z;
            // The inverse speed is zero for a particle that hardly moves, which avoids a division
            // by zero. For a speed of 4, velocityScale 0.1, size 0.5 and lengthScale 2, the tail
            // lies 4 * (0.1 + 0.25) = 1.4 behind; the length part does not depend on the speed.
            const float inverseSpeed = speed2 > 0.00001f ? 1.0f / std::sqrt(speed2) : 0.0f;
            const Vector3f tail =
                position - v * (renderer.velocityScale + p.sizeX[i] * renderer.lengthScale * inverseSpeed);
            for (int axis = 0; axis < 3; ++axis)
            {
                lo[axis] = std::min(lo[axis], tail[axis]);
                hi[axis] = std::max(hi[axis], tail[axis]);
            }
        }
        // A trail reaches back to its oldest point, stored in world space
        // for world-space trails of a local system.
        if (modules.trail.enabled && p.usesTrailHistory)
        {
            const ParticleTrails& trails = p.trailHistory;
            const bool trailsInWorld = modules.trail.worldSpace && !world;
            // The history may cover fewer particles than there are, so the loop stops at the
            // shorter of the two.
            const size_t trailed = std::min<size_t>(count, trails.pointCount.size());
            for (size_t i = 0; i < trailed; ++i)
            {
                if (trails.pointCount[i] == 0)
                    continue;
                // Each particle owns a run of pointsPerParticle entries, and startIndex gives the
                // place of its oldest point within that run.
                const Vector4f& oldest = trails.points[i * trails.pointsPerParticle + trails.startIndex[i]];
                Vector3f point(oldest.x, oldest.y, oldest.z);
                if (trailsInWorld)
                    point = state.worldToSimulation.MultiplyPoint3(point);
                for (int axis = 0; axis < 3; ++axis)
                {
                    lo[axis] = std::min(lo[axis], point[axis]);
                    hi[axis] = std::max(hi[axis], point[axis]);
                }
            }
        }
        // Without particles the box would still be infinite and inverted, so it shrinks to the
        // emitter's position in world space, or to the origin otherwise.
        if (count == 0)
            lo = hi = world ? state.simulationToWorld.GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    }
    else
    {
        const float lifetime = modules.initial.startLifetime.GetValueRange().second;
        const std::pair<float, float> speed = modules.initial.startSpeed.GetValueRange();
        // Both ends of the speed range are multiplied by the longest lifetime, and zero is
        // included for the point of birth. Speeds from -1 to 3 over 2 seconds give -2 to 6, so
        // negative speeds are covered as well.
        const float z0 = std::min({0.0f, speed.first * lifetime, speed.second * lifetime});
        const float z1 = std::max({0.0f, speed.first * lifetime, speed.second * lifetime});
        lo = Vector3f(0.0f, 0.0f, z0);
        hi = Vector3f(0.0f, 0.0f, z1);
        if (modules.shape.enabled)
        {
            // The box goes to the shape as six numbers, minimum first, and is read back afterwards
            // because ExtendBounds changes it in place.
            float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
            const float scale[3] = {state.shapeScale.x, state.shapeScale.y, state.shapeScale.z};
            float travel[2] = {speed.first * lifetime, speed.second * lifetime};
            modules.shape.ExtendBounds(box, scale, travel);
            lo = Vector3f(box[0], box[1], box[2]);
            hi = Vector3f(box[3], box[4], box[5]);
        }
        Vector3f g = modules.initial.GetGravity(settings, state);
        if (!world)
            g = state.worldToSimulation.MultiplyVector3(g);
        // The particles fall by the modified gravity, not the plain one.
        const Vector3f displacement = g * (0.5f * lifetime * lifetime * modules.initial.gravityModifier.scalar);
        // Each axis grows only on the side the particles fall towards. The opposite side stays,
        // because particles just born have not fallen yet.
        for (int axis = 0; axis < 3; ++axis)
        {
            if (displacement[axis] > 0.0f)
                hi[axis] += displacement[axis];
            else
                lo[axis] += displacement[axis];
        }
        if (modules.velocity.enabled || modules.force.enabled)
        {
            // Starts at zero so that the last loop changes nothing when only the velocity module
            // is on.
            float box[6] = {};
            if (modules.velocity.enabled)
            {
                float moved[6];
                modules.velocity.GetProceduralBounds(moved, state.worldToSimulation, lifetime);
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Taking the minimum and maximum with the old value lets the box grow but
                    // never shrink, even if the movement points inwards.
                    lo[axis] = std::min(lo[axis], lo[axis] + moved[axis]);
                    hi[axis] = std::max(hi[axis], hi[axis] + moved[axis + 3]);
                }
            }
            if (modules.force.enabled)
                modules.force.GetProceduralBounds(box, state.worldToSimulation, lifetime);
            for (int axis = 0; axis < 3; ++axis)
            {
                lo[axis] = std::min(lo[axis], lo[axis] + box[axis]);
                hi[axis] = std::max(hi[axis], hi[axis] + box[axis + 3]);
            }
        }
        const ParticleSystemRuntimeState::BoundsRenderer& renderer = state.boundsRenderer;
        if (renderer.present && renderer.renderMode == kParticleRenderStretched)
        {
            const float maxSpeed = speed.second;
            float maxSize = modules.initial.startSize.GetValueRange().second;
            if (modules.initial.size3D)
                maxSize = modules.initial.startSizeY.GetValueRange().second;
            // The same tail length as for real particles, taken at the highest speed and size. The
            // direction is not known here, so the box grows by it on all sides.
            const float stretch = maxSpeed * (renderer.velocityScale +
                                              (maxSpeed > 0.00001f ? renderer.lengthScale * maxSize / maxSpeed : 0.0f));
            lo -= Vector3f(stretch, stretch, stretch);
            hi += Vector3f(stretch, stretch, stretch);
        }
    }
    // From here on margin is a single radius for all axes. It begins with the largest possible
    // start size, and the other two axes count only when the particles have separate sizes.
    float margin = modules.initial.startSize.GetValueRange().second;
    if (p.size3D)
        margin = std::max({margin, modules.initial.startSizeY.GetValueRange().second,
                           modules.initial.startSizeZ.GetValueRange().second});
    margin *= 0.71f;
    // The size modules scale the drawn size, so their factors multiply. The highest value of the
    // whole curve is used, because particles of every age may be alive at once.
    if (modules.size.enabled)
    {
        float largest = modules.size.curve.GetValueRange().second;
        if (modules.size.separateAxes)
            largest = std::max({largest, modules.size.y.GetValueRange().second, modules.size.z.GetValueRange().second});
        margin *= largest;
    }
    if (modules.sizeBySpeed.enabled)
    {
        float largest = modules.sizeBySpeed.curve.GetValueRange().second;
        if (modules.sizeBySpeed.separateAxes)
            largest = std::max(
                {largest, modules.sizeBySpeed.y.GetValueRange().second, modules.sizeBySpeed.z.GetValueRange().second});
        margin *= largest;
    }
    // A curve with negative values must not turn the margin negative, since that would pull the
    // box inside the particle positions.
    margin = std::max(margin, 0.0f);
    // The light range can enlarge the margin but never reduce it, as the factor is at least 1.
    if (modules.lights.enabled)
        margin *= std::max(modules.lights.rangeCurve.scalar, 1.0f);
    if (world)
        margin *= std::max({state.particleScale.x, state.particleScale.y, state.particleScale.z});
    // A pivot moves the drawn particle away from its position.
    if (state.boundsRenderer.present)
    {
        const Vector3f& pivot = state.boundsRenderer.pivot;
        // Added after the scaling, using the largest component without its sign. A margin of 0.5
        // with a pivot of (0, -2, 1) becomes 2.5 on every side.
        margin += std::max({std::fabs(pivot.x), std::fabs(pivot.y), std::fabs(pivot.z)});
    }
    const Vector3f m(margin, margin, margin);
    state.boundsMin = lo - m;
    state.boundsMax = hi + m;
}

// Copies count particles, starting at index first, into out. Nothing is checked here: the caller
// must provide room for count records and keep first + count within the particles that exist.
void ExportParticles(const ParticleArrays& p, ParticleRecord* out, size_t count, size_t first)
{
    for (size_t i = 0; i < count; ++i)
    {
        const size_t k = first + i;
        ParticleRecord& r = out[i];
        r.position = Vector3f(p.positionX[k], p.positionY[k], p.positionZ[k]);
        r.velocity = Vector3f(p.velocityX[k], p.velocityY[k], p.velocityZ[k]);
        r.animatedVelocity = Vector3f(p.animatedVelocityX[k], p.animatedVelocityY[k], p.animatedVelocityZ[k]);
        // Optional arrays are read only if they are in use. Otherwise the record gets a neutral
        // value: no emitter velocity, an upright axis and rotation about z alone.
        r.emitterVelocity = p.usesEmitterVelocity
                                ? Vector3f(p.emitterVelocityX[k], p.emitterVelocityY[k], p.emitterVelocityZ[k])
                                : Vector3f(0.0f, 0.0f, 0.0f);
        r.axisOfRotation = p.usesAxisOfRotation
                               ? Vector3f(p.axisOfRotationX[k], p.axisOfRotationY[k], p.axisOfRotationZ[k])
                               : Vector3f(0.0f, 1.0f, 0.0f);
        r.rotation = p.rotation3D ? Vector3f(p.rotationX[k], p.rotationY[k], p.rotationZ[k])
                                  : Vector3f(0.0f, 0.0f, p.rotationZ[k]);
        if (p.usesAngularVelocity)
            r.angularVelocity = p.rotation3D
                                    ? Vector3f(p.angularVelocityX[k], p.angularVelocityY[k], p.angularVelocityZ[k])
                                    : Vector3f(0.0f, 0.0f, p.angularVelocityZ[k]);
        // With uniform size only sizeX holds the value, so it is repeated for all three axes.
        r.size = p.size3D ? Vector3f(p.sizeX[k], p.sizeY[k], p.sizeZ[k]) : Vector3f(p.sizeX[k], p.sizeX[k], p.sizeX[k]);
        r.color = p.color[k];
        r.randomSeed = p.randomSeed[k];
        // Dividing by the inverse lifetime gives seconds. An age of 25 percent with a lifetime of
        // 4 seconds leaves 0.75 / 0.25 = 3 seconds.
        r.remainingLifetime = (1.0f - p.agePercent[k] * 0.01f) / p.inverseLifetime[k];
        r.startLifetime = 1.0f / p.inverseLifetime[k];
        // The record always has two accumulator slots; those the system does not keep are written
        // as zero.
        for (int a = 0; a < 2; ++a)
            r.emitAccumulator[a] = a < p.emitAccumulatorCount ? p.emitAccumulator[a][k] : 0.0f;
    }
}

// Gives sub-emitter code the same update as an ordinary step, but only the particles from index
// from on are moved and aged. That way newly added ones can be advanced without stepping the older
// ones again.
void ParticleUpdateParticlesForSubEmitter(ParticleSystemUpdateContext& context, ParticleArrays& p, size_t from,
                                          size_t* killCounter, float dt)
{
    UpdateParticles(context, p, from, killCounter, dt);
}
