// Force over lifetime, the external forces of the wind sources, and the
// closed-form curve integrals of the motion modules' procedural paths.
#include "Runtime/particles/ForceModule.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Update and UpdateProcedural add this same offset to a particle's seed, so both paths draw the
// same three blends for a given particle. Changing it in one place only would make them disagree.
constexpr uint32_t kForceRandomOffset = 306581307u;

// Lane i of the group that starts at first, for [first, end).
template <typename F>
void ForceForEachLane(size_t first, size_t end, F&& f)
{
    // Lanes count from first, not from index 0: with first = 6, particle 11 gets (11 - 6) & 3 =
    // lane 1. Per-lane steps passed along with a range must be laid out the same way.
    for (size_t i = first; i < end; ++i)
        f(i, int((i - first) & 3));
}
} // namespace

// The generator is built afresh on every call, so the result depends on seed and offset alone and
// a particle keeps its three values from step to step. The sum wraps on overflow, which is
// harmless for a seed. The draw order fixes which axis gets which word.
void MotionRandom3(uint32_t seed, uint32_t offset, float& rx, float& ry, float& rz)
{
    RandomState random;
    random.Seed(seed + offset);
    rx = RandomBitsToFloat(random.Next());
    ry = RandomBitsToFloat(random.Next());
    rz = RandomBitsToFloat(random.Next());
}

// The tests run from the simplest form to the most general and the first match wins. For example,
// with x on two curves and y on two constants, y is prepared as kTwoConstants, while x goes on to
// the segment forms.
void MotionCurveIntegrals::Prepare(const MinMaxCurve& curve, uint16_t decidingMode, bool allTwoSegment)
{
    lowerValue = curve.minScalar;
    upperValue = curve.scalar;
    // The constant forms need no curve; an axis whose own curve is constant
    // is integrated as such even when another axis decides on curves.
    const uint16_t own = curve.minMaxState;
    if (decidingMode == kMinMaxCurveConstant || own == kMinMaxCurveConstant)
    {
        variant = kConstant;
        return;
    }
    if (decidingMode == kMinMaxCurveTwoConstants || own == kMinMaxCurveTwoConstants)
    {
        variant = kTwoConstants;
        return;
    }
    // One axis without the two-segment form sends all three past this branch, because the flag is
    // shared. Those that fit are then prepared as segmented curves.
    if (allTwoSegment && curve.MaxCurveIfPresent() != nullptr)
    {
        variant = kTwoSegment;
        curve.CopyOptimizedPair(upper, lower);
        // The copies must be taken before Integrate, which works in place: DoubleIntegrate has to
        // start from the original curve, not from one already integrated.
        upperTwice = upper;
        lowerTwice = lower;
        upper.Integrate();
        lower.Integrate();
        upperTwice.DoubleIntegrate();
        lowerTwice.DoubleIntegrate();
        return;
    }
    // Reached by curves that lack the shared two-segment form. The order of copying and
    // integrating matters here as it does above.
    if (curve.FitsSegmentedForm())
    {
        variant = kSegmented;
        curve.BuildSegmentedPair(upperSegments, lowerSegments);
        upperSegmentsTwice = upperSegments;
        lowerSegmentsTwice = lowerSegments;
        upperSegments.Integrate();
        lowerSegments.Integrate();
        upperSegmentsTwice.DoubleIntegrate();
        lowerSegmentsTwice.DoubleIntegrate();
        return;
    }
    // Not integrable in closed form: such a system is not on the procedural
    // path, and the curve adds nothing here.
    variant = kNone;
}

// Integrates over normalised age, so callers must scale by the lifetime. The blend is applied
// after integrating, which is valid because r stays fixed for a particle and integration is
// linear. With constants 2 and 6, t = 0.5 and r = 0.25, the integrals are 1 and 3, giving 1.5, and
// the double integrals are 0.25 and 0.75, giving 0.375.
void MotionCurveIntegrals::Evaluate4(const float (&t)[4], const float (&r)[4], float (&integral)[4],
                                     float (&doubleIntegral)[4]) const
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const float a = t[lane];
        float i0 = 0.0f, i1 = 0.0f, d0 = 0.0f, d1 = 0.0f;
        switch (variant)
        {
        // Both ends get the same value, so the blend below has no effect whatever r holds.
        case kConstant:
            i0 = i1 = a * upperValue;
            d0 = d1 = upperValue * a * a * 0.5f;
            break;
        case kTwoConstants:
            i0 = a * lowerValue;
            i1 = a * upperValue;
            d0 = lowerValue * a * a * 0.5f;
            d1 = upperValue * a * a * 0.5f;
            break;
        case kTwoSegment:
            i0 = lower.EvaluateIntegral(a);
            i1 = upper.EvaluateIntegral(a);
            d0 = lowerTwice.EvaluateDoubleIntegral(a);
            d1 = upperTwice.EvaluateDoubleIntegral(a);
            break;
        case kSegmented:
            i0 = lowerSegments.EvaluateIntegral(a);
            i1 = upperSegments.EvaluateIntegral(a);
            d0 = lowerSegmentsTwice.EvaluateDoubleIntegral(a);
            d1 = upperSegmentsTwice.EvaluateDoubleIntegral(a);
            break;
        // The zeros set above stand, so the axis contributes no velocity and no displacement.
        case kNone:
            break;
        }
        integral[lane] = i0 + r[lane] * (i1 - i0);
        doubleIntegral[lane] = d0 + r[lane] * (d1 - d0);
    }
}

ForceModule::ForceModule()
{
    // Reset leaves the enabled flag and the generator alone, so the constructor has to give both
    // their first values.
    enabled = false;
    RandomState::SeedLanes(frameRandom, 0);
    Reset();
}

void ForceModule::Reset()
{
    for (MinMaxCurve* c : {&x, &y, &z})
        c->Init(kMinMaxCurveConstant, 0.0f);
    inWorldSpace = false;
    randomizePerFrame = false;
}

// Restarts the one stream that all particles of the module share when randomizePerFrame is on. The
// same seed followed by the same sequence of update ranges replays the same forces.
void ForceModule::SeedRandom(const ParticleSystemMainSettings& settings)
{
    RandomState::SeedLanes(frameRandom, uint32_t(settings.randomSeed));
}

template <typename TTransfer>
void ForceModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "x", x);
    TransferField(transfer, "y", y);
    TransferField(transfer, "z", z);
    // Remapping visits the module base and the curves but none of the plain switches. The lines
    // below are still compiled for this transfer type, since they are not in an else branch.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "inWorldSpace", inWorldSpace);
    TransferField(transfer, "randomizePerFrame", randomizePerFrame);
    // Follows the two bools so that whatever is transferred next starts on an aligned position.
    // New small fields belong before it.
    TransferAlign(transfer);
}

// The template body is visible only in this source file, so each transfer type needs an
// instantiation here to match the extern declaration in the header. Without it, users of that type
// fail to link.
template void ForceModule::Transfer(TypeTreeBuilder&);
template void ForceModule::Transfer(DirectBinaryRead&);
template void ForceModule::Transfer(SwappedBinaryRead&);
template void ForceModule::Transfer(DirectBinaryWrite&);
template void ForceModule::Transfer(TolerantBinaryRead&);
template void ForceModule::Transfer(IDRemapTransfer&);

// Not const, because the per-step random mode advances frameRandom. Velocity is accumulated, so
// each range must be passed once per step.
void ForceModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                         ParticleArrays& particles, size_t first, size_t end, const float (&step)[4])
{
    SpaceConversion toSimulation;
    const bool convert =
        GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld, inWorldSpace,
                                    state.simulationToWorld, state.worldToSimulation, toSimulation);
    // The mode of x selects the branch for all three axes. When x is constant, y and z are read
    // through their scalar too, whatever their own mode.
    const uint16_t mode = x.minMaxState;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // Checks all three curves, since one blending axis is enough to need the draws. Otherwise r
    // stays 0 and the seeding of a generator per particle is saved.
    const bool blends = MotionCurveBlends(x) || MotionCurveBlends(y) || MotionCurveBlends(z);
    ParticleArrays& p = particles;
    for (size_t group = first; group < end; group += 4)
    {
        const size_t stop = std::min(group + 4, end);
        float r[3][4] = {};
        if (randomizePerFrame)
        {
            // Three steps of every lane per group, whatever the variant uses,
            // so the stream does not depend on the curves' modes.
            for (auto& axis : r)
            {
                uint32_t words[4];
                // Always advances four lanes, even for a partly filled last group: 10 particles
                // make 3 groups and therefore 9 calls.
                frameRandom.Next4(words);
                for (int lane = 0; lane < 4; ++lane)
                    axis[lane] = RandomBitsToFloat(words[lane]);
            }
        }
        else if (blends)
        {
            // Seeded from the particle, so its blend stays the same through its life and does not
            // depend on its place in the arrays.
            for (size_t i = group; i < stop; ++i)
                MotionRandom3(p.randomSeed[i], kForceRandomOffset, r[0][i - group], r[1][i - group], r[2][i - group]);
        }
        // Starts at 0 because the evaluation below covers all four lanes, including those past
        // stop in the last group. Ages are stored as 0 to 100 and the curves take 0 to 1.
        float t[4] = {};
        for (size_t i = group; i < stop; ++i)
            t[i - group] = p.agePercent[i] * 0.01f;
        float force[3][4];
        for (int axis = 0; axis < 3; ++axis)
        {
            const MinMaxCurve& c = *curves[axis];
            for (int lane = 0; lane < 4; ++lane)
            {
                if (mode == kMinMaxCurveConstant)
                    force[axis][lane] = c.scalar;
                else if (mode == kMinMaxCurveTwoConstants)
                    force[axis][lane] = c.minScalar + r[axis][lane] * (c.scalar - c.minScalar);
            }
            // The curve modes are evaluated once per axis for the whole group. The constant modes
            // have already filled their lanes above.
            if (mode != kMinMaxCurveConstant && mode != kMinMaxCurveTwoConstants)
                c.Evaluate4(t, r[axis], force[axis]);
        }
        for (size_t i = group; i < stop; ++i)
        {
            const int lane = int(i - group);
            float fx = force[0][lane], fy = force[1][lane], fz = force[2][lane];
            // Conversion comes after all three axes are known, since a rotation mixes them.
            if (convert)
                toSimulation.Apply(fx, fy, fz);
            // Groups begin at first plus a multiple of four, so this index equals lane and picks
            // the step meant for this particle.
            const float dt = step[(i - first) & 3];
            p.velocityX[i] += fx * dt;
            p.velocityY[i] += fy * dt;
            p.velocityZ[i] += fz * dt;
        }
    }
}

// Adds the whole effect from birth to the current age, so position and velocity must hold values
// without this force beforehand, and a second call would add it twice. One blend has to hold for
// the whole life, so it always comes from the particle's seed.
void ForceModule::UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                   ParticleArrays& particles) const
{
    SpaceConversion toSimulation;
    const bool convert =
        GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld, inWorldSpace,
                                    state.simulationToWorld, state.worldToSimulation, toSimulation);
    const bool allTwoSegment = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    // Three prepared curves of a few kilobytes: kept off the job's stack.
    struct ForceIntegrals
    {
        MotionCurveIntegrals axes[3];
    };
    // Must reach the matching delete at the end with the same label, so an early return added in
    // between would leak it.
    auto* prepared = VELTO_NEW(ForceIntegrals, kMemTempAlloc);
    MotionCurveIntegrals* integrals = prepared->axes;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
        integrals[axis].Prepare(*curves[axis], x.minMaxState, allTwoSegment);
    ParticleArrays& p = particles;
    const size_t count = p.count();
    for (size_t group = 0; group < count; group += 4)
    {
        const size_t stop = std::min(group + 4, count);
        float t[4] = {}, r[3][4] = {};
        for (size_t i = group; i < stop; ++i)
        {
            t[i - group] = p.agePercent[i] * 0.01f;
            MotionRandom3(p.randomSeed[i], kForceRandomOffset, r[0][i - group], r[1][i - group], r[2][i - group]);
        }
        float once[3][4], twice[3][4];
        for (int axis = 0; axis < 3; ++axis)
            integrals[axis].Evaluate4(t, r[axis], once[axis], twice[axis]);
        for (size_t i = group; i < stop; ++i)
        {
            const int lane = int(i - group);
            // With s = age / lifetime, each integration over time brings one factor of lifetime:
            // one for velocity, two for position. A constant force of 4, lifetime 2 and age 1 give
            // t = 0.5, once = 2 and twice = 0.5, so velocity gains 4 and position gains 2,
            // matching 4 × 1 and ½ × 4 × 1². The stored inverse must not be 0.
            const float lifetime = 1.0f / p.inverseLifetime[i];
            float dx = lifetime * lifetime * twice[0][lane], dy = lifetime * lifetime * twice[1][lane],
                  dz = lifetime * lifetime * twice[2][lane];
            float vx = lifetime * once[0][lane], vy = lifetime * once[1][lane], vz = lifetime * once[2][lane];
            // The finished integrals are converted, not the force at each moment, so the current
            // conversion is applied to the particle's whole life so far.
            if (convert)
            {
                toSimulation.Apply(dx, dy, dz);
                toSimulation.Apply(vx, vy, vz);
            }
            p.positionX[i] += dx;
            p.positionY[i] += dy;
            p.positionZ[i] += dz;
            p.velocityX[i] += vx;
            p.velocityY[i] += vy;
            p.velocityZ[i] += vz;
        }
    }
    VELTO_DELETE(prepared, kMemTempAlloc);
}

// Overwrites box rather than growing it, so the caller must combine it with other ranges. The
// longest lifetime stands for all particles because displacement grows with its square: a double
// integral range of -0.5 to 2 with lifetime 3 gives -4.5 to 18.
void ForceModule::GetProceduralBounds(float (&box)[6], const Matrix4x4f& matrix, float maximumLifetime) const
{
    const float square = maximumLifetime * maximumLifetime;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::pair<float, float> range = curves[axis]->GetDoubleIntegralRange();
        box[axis] = square * range.first;
        box[axis + 3] = square * range.second;
    }
    if (!inWorldSpace)
        return;
    // The corners turned into the system's space; the translation does not
    // move a displacement.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    // Each bit of corner picks the minimum or maximum of one axis: corner 5 takes maximum x,
    // minimum y and maximum z. A linear map puts the extremes of a box at its corners, so these
    // eight are enough.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f v(box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1], box[(corner & 4) ? 5 : 2]);
        const Vector3f w = matrix.MultiplyVector3(v);
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = std::min(lo[axis], w[axis]);
            hi[axis] = std::max(hi[axis], w[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        box[axis] = lo[axis];
        box[axis + 3] = hi[axis];
    }
}

// Unlike the reset of the force module, this one also switches the module off.
void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
}

template <typename TTransfer>
void ExternalForcesModule::Transfer(TTransfer& transfer)
{
    // Nothing here refers to another object, so a remap has nothing to visit, not even the enabled
    // flag.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "multiplier", multiplier);
}

template void ExternalForcesModule::Transfer(TypeTreeBuilder&);
template void ExternalForcesModule::Transfer(DirectBinaryRead&);
template void ExternalForcesModule::Transfer(SwappedBinaryRead&);
template void ExternalForcesModule::Transfer(DirectBinaryWrite&);
template void ExternalForcesModule::Transfer(TolerantBinaryRead&);
template void ExternalForcesModule::Transfer(IDRemapTransfer&);

// First of four steps: allocate, fill, update, release. Records from an earlier preparation are
// freed first, so the pointer must be null or valid on entry. With no sources it stays null and
// the count 0, which makes Update return at once.
void ExternalForcesModule::AllocateForceFields(ParticleSystemUpdateContext& context)
{
    ReleaseForceFields(context);
    WindZoneListNode* head = GetWindZoneList();
    uint64_t count = 0;
    // The list is a ring whose head is only a marker and not a source, so the walk starts after it
    // and ends on returning to it.
    if (head != nullptr)
        for (WindZoneListNode* node = head->next; node != nullptr && node != head; node = node->next)
            ++count;
    context.forceFieldCount = count;
    // The memory is uninitialised, although the count is already set. FillForceFields must run
    // before any Update reads it.
    if (count != 0)
        context.forceFields =
            static_cast<ForceField*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ForceField) * count, 16));
    const TimeManager* time = TimeManagerInstance();
    context.forceFieldTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
}

void ExternalForcesModule::FillForceFields(ParticleSystemUpdateContext& context)
{
    WindZoneListNode* head = GetWindZoneList();
    if (head == nullptr || context.forceFields == nullptr)
        return;
    // k is bounded by the count taken at allocation, so sources added since then are left out
    // instead of being written past the array.
    uint64_t k = 0;
    for (WindZoneListNode* node = head->next; node != nullptr && node != head && k < context.forceFieldCount;
         node = node->next, ++k)
    {
        // The cast relies on the node being the first member, so every node linked into this list
        // must be part of a WindSource.
        const WindSource& source = *reinterpret_cast<const WindSource*>(node);
        ForceField& field = context.forceFields[k];
        const Vector3f position = source.localToWorld.GetPosition();
        const Vector3f direction = source.localToWorld.GetAxisZ();
        for (int axis = 0; axis < 3; ++axis)
        {
            field.position[axis] = position[axis];
            field.direction[axis] = direction[axis];
        }
        field.mode = source.mode;
        field.radius = source.radius;
        const float a = context.forceFieldTime * 3.1415927f * source.windPulseFrequency;
        // The three cosines run at different speeds, and 0.333 averages them, so strength swings
        // between about windMain × (1 - magnitude) and windMain × (1 + magnitude). At time 0 all
        // are 1: main 2 and magnitude 0.5 give about 3. A frequency of 0 holds it at that peak,
        // and a magnitude of 0 leaves windMain unchanged.
        field.strength =
            source.windMain *
            (1.0f + source.windPulseMagnitude * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f);
    }
    // A list that changed between the count and the fill leaves no record
    // unwritten.
    context.forceFieldCount = k;
}

// Clearing the pointer and the count lets this run repeatedly, and before the first allocation if
// the pointer started as null. The label must match the one used to allocate.
void ExternalForcesModule::ReleaseForceFields(ParticleSystemUpdateContext& context)
{
    if (context.forceFields != nullptr)
        VELTO_FREE(kMemTempJobAlloc, context.forceFields);
    context.forceFields = nullptr;
    context.forceFieldCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first,
                                  size_t end, const float (&step)[4]) const
{
    if (context.forceFieldCount == 0 || context.forceFields == nullptr)
        return;
    const ParticleSystemRuntimeState& state = *context.state;
    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    // The sphere test below relies on this box containing the particles and being in the same
    // space as the converted field position. A box that is too small would drop forces that should
    // apply.
    const Vector3f centre = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f extent = (state.boundsMax - state.boundsMin) * 0.5f;
    for (uint64_t k = 0; k < context.forceFieldCount; ++k)
    {
        const ForceField& field = context.forceFields[k];
        Vector3f position(field.position[0], field.position[1], field.position[2]);
        Vector3f direction(field.direction[0], field.direction[1], field.direction[2]);
        if (!world)
        {
            // Position takes the translation, while direction must not.
            position = state.worldToSimulation.MultiplyPoint3(position);
            direction = state.worldToSimulation.MultiplyVector3(direction);
        }
        const float strength = field.strength * multiplier;
        float scaledStrength[4];
        // The step is multiplied in here, so the kernels need no further time factor.
        for (int lane = 0; lane < 4; ++lane)
            scaledStrength[lane] = step[lane] * strength;
        if (field.mode == 0)
        {
            ApplyDirectionalField(particles, first, end, direction, scaledStrength);
            continue;
        }
        // Modes other than 0 and 1 have no effect.
        if (field.mode != 1)
            continue;
        // A sphere that cannot reach the system's box touches no particle.
        float distanceSquared = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            // Distance from the field to the box along one axis, 0 when inside its span. With
            // centre 0, extent 2 and the field at 5 it is 3, adding 9 to the sum.
            const float outside = std::max(std::fabs(position[axis] - centre[axis]) - extent[axis], 0.0f);
            distanceSquared += outside * outside;
        }
        // Touching exactly is skipped as well, since the pull is 0 at the radius. A radius of 0
        // never passes, which keeps it out of the division in ApplySphereField. The negated form
        // also skips NaN.
        if (!(distanceSquared < field.radius * field.radius))
            continue;
        ApplySphereField(particles, first, end, position, scaledStrength, field.radius);
    }
}

// The push has no falloff and ignores positions, so particles sharing a lane gain the same
// velocity.
void ExternalForcesModule::ApplyDirectionalField(ParticleArrays& p, size_t first, size_t end, const Vector3f& direction,
                                                 const float (&scaledStrength)[4])
{
    ForceForEachLane(first, end,
                     [&](size_t i, int)
                     {
                         const float g = scaledStrength[(i - first) & 3];
                         p.velocityX[i] += direction.x * g;
                         p.velocityY[i] += direction.y * g;
                         p.velocityZ[i] += direction.z * g;
                     });
}

void ExternalForcesModule::ApplySphereField(ParticleArrays& p, size_t first, size_t end, const Vector3f& centre,
                                            const float (&scaledStrength)[4], float radius)
{
    ForceForEachLane(first, end,
                     [&](size_t i, int)
                     {
                         const float dx = centre.x - p.positionX[i];
                         const float dy = centre.y - p.positionY[i];
                         const float dz = centre.z - p.positionZ[i];
                         const float q = dx * dx + dy * dy + dz * dz;
                         // Closer than about 0.003 the direction to the centre is ill-defined and
                         // the division by distance would blow up.
                         if (!(q > 0.00001f))
                             return;
                         const float distance = std::sqrt(q);
                         // 0 at the centre and 1 from the radius outwards, where the clamp makes
                         // the factor below 0.
                         const float f = std::min(1.0f, std::max(0.0f, distance / radius));
                         // Dividing by distance turns dx, dy and dz into a unit direction. With
                         // radius 10, distance 5 along x and scaled strength 2, f is 0.5 and the
                         // factor 2 × 0.75 / 5 = 0.3, so velocity gains 1.5 towards the centre. A
                         // negative strength pushes outwards.
                         const float factor = scaledStrength[(i - first) & 3] * (1.0f - f * f) / distance;
                         p.velocityX[i] += dx * factor;
                         p.velocityY[i] += dy * factor;
                         p.velocityZ[i] += dz * factor;
                     });
}
