/*
 * Fills new particles in groups of four and adds gravity to live ones. Start and StartBatch both
 * build one StartFrame from the emitter matrix, draw a group through DrawStartValues and write its
 * lanes with StoreParticle. They share the generator m_Random, so the order and number of draws
 * decide what every later particle looks like. Start applies the emit overrides, while StartBatch
 * ignores them but gives each particle the age it has already reached. Update works without the
 * generator: it takes its random numbers from the seed stored with each particle, so a particle
 * keeps the same number from one step to the next.
 */
#include "Runtime/particles/InitialModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"

namespace
{
// Shared by all modules in the process and atomic, because updates of several systems may reach
// GetGravity at the same time.
std::atomic<bool> s_WarnedMissingPhysics{false};

// Limits the scalar first and refreshes the curve's polynomial form afterwards, so that the
// refresh sees the clamped value. The rest of the curve is not limited here.
void ClampScalar(MinMaxCurve& curve, float low, float high)
{
    curve.scalar = ClampParticleSetting(curve.scalar, low, high);
    curve.RefreshPolynomialForm();
}

// Copies the four bytes with memcpy, which avoids the aliasing rules a pointer cast would break.
// The channel order inside the word follows memory order; MultiplyColors treats all four channels
// alike, so it only needs both operands packed the same way.
uint32_t PackColor(ColorRGBA32 color)
{
    uint32_t packed;
    std::memcpy(&packed, &color, 4);
    return packed;
}

// c × o / 255 rounded, per channel.
uint32_t MultiplyColors(uint32_t color, uint32_t tint)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Adding 128 and folding the high byte back in divides by 255 with rounding and no
        // division. For 128 × 255, x is 32640 + 128 = 32768, and (32768 + 128) >> 8 gives 128, so
        // a tint channel of 255 leaves the colour unchanged.
        const uint32_t x = ((color >> shift) & 0xFF) * ((tint >> shift) & 0xFF) + 128;
        result |= (((x + (x >> 8)) >> 8) & 0xFF) << shift;
    }
    return result;
}

// What a whole Start or StartBatch call has in common; it is computed once and read for each
// particle stored.
struct StartFrame
{
    float t;
    Vector3f position;
    Vector3f direction;
    Vector3f axis;
};

// Expects a nonzero lengthInSec, as t is the emission time as a fraction of it: 1.5 s into a 5 s
// system gives 0.3, the point where the start curves are evaluated.
StartFrame MakeStartFrame(const ParticleSystemMainSettings& settings, const Matrix4x4f& emitterMatrix,
                          float emissionTime, const Vector3f& overrideAxis)
{
    StartFrame frame;
    frame.t = emissionTime / settings.lengthInSec;
    frame.position = emitterMatrix.GetPosition();
    const Vector3f z = emitterMatrix.GetAxisZ();
    const float zLength2 = z.x * z.x + z.y * z.y + z.z * z.z;
    // The test is on the squared length, so an axis shorter than about 0.003 counts as none. Such
    // an emitter, for example one scaled to zero, gives a zero direction instead of a division by
    // zero. A longer axis loses its scale: (0, 0, 2) becomes (0, 0, 1).
    if (zLength2 > 1e-5f)
    {
        const float inverse = 1.0f / std::sqrt(zLength2);
        frame.direction = Vector3f(z.x * inverse, z.y * inverse, z.z * inverse);
    }
    else
    {
        frame.direction = Vector3f(0.0f, 0.0f, 0.0f);
    }
    const float axisLength2 =
        overrideAxis.x * overrideAxis.x + overrideAxis.y * overrideAxis.y + overrideAxis.z * overrideAxis.z;
    // A zero override axis means "not set" and selects z. An override that is set is used as
    // given, without normalising it.
    frame.axis = axisLength2 > 1e-5f ? overrideAxis : Vector3f(0.0f, 0.0f, 1.0f);
    return frame;
}

void Fill4(float (&out)[4], float value)
{
    for (float& v : out)
        v = value;
}

// The start values one group of four computes before any is stored.
struct StartGroup
{
    uint32_t seed[4];
    float sign[4];
    float lifetime[4];
    float size[3][4];
    float rotation[3][4];
    uint32_t color[4];
};

// Draws in the fixed order: lifetime, size x, [size y, size z], rotation z,
// [rotation x, rotation y], colour (the seed word is drawn by the caller).
// The batch path has drawn its lifetimes already, before the seed word, to
// find the dead groups; it passes drawLifetime false so the stream advances
// by the same draws as Start's and a group does not get a second lifetime.
void DrawStartValues(const InitialModule& module, RandomLanes& random, const ParticleArrays& particles, float t,
                     bool applyOverrides, bool drawLifetime, StartGroup& group)
{
    float times[4];
    Fill4(times, t);
    float draw[4];
    // The direction comes from the particle's seed and not from the stream, so group.seed must be
    // filled before the call and changing randomizeRotationDirection does not shift any later
    // draw. With a setting of 0.25, a random number of 0.6 gives +1 and one of 0.1 gives -1.
    for (int i = 0; i < 4; ++i)
        group.sign[i] =
            ModuleRandom(group.seed[i], kRandomRotationDirection) > module.randomizeRotationDirection ? 1.0f : -1.0f;
    if (drawLifetime)
    {
        random.NextFloat4(draw);
        module.startLifetime.Evaluate4(times, draw, group.lifetime);
        // The floor keeps 1 / lifetime in StoreParticle finite: a curve that returns 0 yields an
        // inverse of about 100000.
        for (float& lifetime : group.lifetime)
            lifetime = std::max(1e-5f, lifetime);
    }

    const Vector3f scale = applyOverrides ? module.overrideSizeScale : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f offset = applyOverrides ? module.overrideRotation : Vector3f(0.0f, 0.0f, 0.0f);
    random.NextFloat4(draw);
    module.startSize.Evaluate4(times, draw, group.size[0]);
    // Negative sizes are cut before the override scale is applied, so a drawn -2 with a scale of 3
    // ends as 0.
    for (float& v : group.size[0])
        v = std::max(0.0f, v);
    // Both the arrays and the module must use three sizes before the two extra draws are made.
    // Switching either flag therefore changes how far the stream advances, and with it the values
    // of all later particles under the same seed.
    if (particles.size3D && module.size3D)
    {
        random.NextFloat4(draw);
        module.startSizeY.Evaluate4(times, draw, group.size[1]);
        random.NextFloat4(draw);
        module.startSizeZ.Evaluate4(times, draw, group.size[2]);
        for (int axis = 1; axis < 3; ++axis)
            for (float& v : group.size[axis])
                v = std::max(0.0f, v);
    }
    else
    {
        // A uniform size still gets its own scale per axis below: a drawn 2 with an override scale
        // of (1, 2, 3) ends as (2, 4, 6).
        std::copy(group.size[0], group.size[0] + 4, group.size[1]);
        std::copy(group.size[0], group.size[0] + 4, group.size[2]);
    }
    for (int i = 0; i < 4; ++i)
    {
        group.size[0][i] *= scale.x;
        group.size[1][i] *= scale.y;
        group.size[2][i] *= scale.z;
    }

    random.NextFloat4(draw);
    module.startRotation.Evaluate4(times, draw, group.rotation[2]);
    // The sign is applied after the offset, so it flips both: offset 0.5 and a drawn 0.25 give
    // 0.75, or -0.75 for a lane with sign -1.
    for (int i = 0; i < 4; ++i)
        group.rotation[2][i] = group.sign[i] * (offset.z + group.rotation[2][i]);
    // Lanes must hold defined values even without 3D rotation, since StoreParticle copies x and y
    // whenever the arrays have them, whatever the module's own flag says.
    Fill4(group.rotation[0], 0.0f);
    Fill4(group.rotation[1], 0.0f);
    if (particles.rotation3D && module.rotation3D)
    {
        random.NextFloat4(draw);
        module.startRotationX.Evaluate4(times, draw, group.rotation[0]);
        random.NextFloat4(draw);
        module.startRotationY.Evaluate4(times, draw, group.rotation[1]);
        for (int i = 0; i < 4; ++i)
        {
            group.rotation[0][i] = group.sign[i] * (offset.x + group.rotation[0][i]);
            group.rotation[1][i] = group.sign[i] * (offset.y + group.rotation[1][i]);
        }
    }

    random.NextFloat4(draw);
    ColorRGBA32 colors[4];
    module.startColor.Evaluate4(times, draw, colors);
    for (int i = 0; i < 4; ++i)
        group.color[i] =
            applyOverrides ? MultiplyColors(PackColor(colors[i]), module.overrideColor) : PackColor(colors[i]);
}

// Stores lane `lane` of a group into particle index, with the channels every
// new particle starts with.
void StoreParticle(ParticleArrays& p, size_t index, const StartGroup& group, int lane, const StartFrame& frame,
                   const Vector3f& emitterVelocity)
{
    p.positionX[index] = frame.position.x;
    p.positionY[index] = frame.position.y;
    p.positionZ[index] = frame.position.z;
    // The velocity starts as the bare unit direction, or zero for a degenerate emitter axis;
    // startSpeed is not multiplied in here.
    p.velocityX[index] = frame.direction.x;
    p.velocityY[index] = frame.direction.y;
    p.velocityZ[index] = frame.direction.z;
    p.animatedVelocityX[index] = p.animatedVelocityY[index] = p.animatedVelocityZ[index] = 0.0f;
    // Start leaves this at 0; StartBatch overwrites it straight after the call.
    p.agePercent[index] = 0.0f;
    p.randomSeed[index] = group.seed[lane];
    p.inverseLifetime[index] = 1.0f / group.lifetime[lane];
    p.sizeX[index] = group.size[0][lane];
    if (p.size3D)
    {
        p.sizeY[index] = group.size[1][lane];
        p.sizeZ[index] = group.size[2][lane];
    }
    p.rotationZ[index] = group.rotation[2][lane];
    if (p.rotation3D)
    {
        p.rotationX[index] = group.rotation[0][lane];
        p.rotationY[index] = group.rotation[1][lane];
    }
    if (p.usesAngularVelocity)
    {
        p.angularVelocityZ[index] = 0.0f;
        if (p.rotation3D)
            p.angularVelocityX[index] = p.angularVelocityY[index] = 0.0f;
    }
    if (p.usesEmitterVelocity)
    {
        p.emitterVelocityX[index] = emitterVelocity.x;
        p.emitterVelocityY[index] = emitterVelocity.y;
        p.emitterVelocityZ[index] = emitterVelocity.z;
    }
    p.color[index] = group.color[lane];
    if (p.usesAxisOfRotation)
    {
        p.axisOfRotationX[index] = frame.axis.x;
        p.axisOfRotationY[index] = frame.axis.y;
        p.axisOfRotationZ[index] = frame.axis.z;
    }
    for (int i = 0; i < p.emitAccumulatorCount; ++i)
        p.emitAccumulator[i][index] = 0.0f;
    // The bit arrays, like the trail history below, have their own size, which is tested
    // separately from the particle count before the write.
    if (p.usesLightBits && index < p.lightBits.size())
        p.lightBits.Set(index, false);
    if (p.usesTriggerBits && index < p.triggerInsideBits.size())
        p.triggerInsideBits.Set(index, false);
    if (p.usesTrailHistory && index < p.trailHistory.pointCount.size())
    {
        p.trailHistory.writeIndex[index] = p.trailHistory.pointsPerParticle - 1;
        p.trailHistory.startIndex[index] = 0;
        p.trailHistory.pointCount[index] = 0;
    }
    if (p.usesCustomData1)
        p.customData1X[index] = p.customData1Y[index] = p.customData1Z[index] = p.customData1W[index] = 0.0f;
    if (p.usesCustomData2)
        p.customData2X[index] = p.customData2Y[index] = p.customData2Z[index] = p.customData2W[index] = 0.0f;
}
} // namespace

// Reset leaves the generator alone, so the lanes are seeded here to give them a defined state
// before SeedRandom is called.
InitialModule::InitialModule()
{
    RandomState::SeedLanes(m_Random, 0);
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.Init(kMinMaxCurveConstant, 5.0f);
    startSpeed.Init(kMinMaxCurveConstant, 5.0f);
    startColor.Reset(kMinMaxGradientColor);
    startSize.Init(kMinMaxCurveConstant, 1.0f);
    startSizeY.Init(kMinMaxCurveConstant, 1.0f);
    startSizeZ.Init(kMinMaxCurveConstant, 1.0f);
    startRotationX.Init(kMinMaxCurveConstant, 0.0f);
    startRotationY.Init(kMinMaxCurveConstant, 0.0f);
    startRotation.Init(kMinMaxCurveConstant, 0.0f);
    gravityModifier.Init(kMinMaxCurveConstant, 0.0f);
    randomizeRotationDirection = 0.0f;
    inheritVelocity = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    ClearEmitOverrides();
}

// These limits hold for the scalars only. An evaluated lifetime can still come out smaller than
// 0.05, which is why DrawStartValues and StartBatch apply their own floor of 1e-5.
void InitialModule::Validate()
{
    ClampScalar(startLifetime, 0.05f, 100000.0f);
    ClampScalar(startSpeed, -100000.0f, 100000.0f);
    ClampScalar(startSize, 0.0f, 100000.0f);
    ClampScalar(startSizeY, 0.0f, 100000.0f);
    ClampScalar(startSizeZ, 0.0f, 100000.0f);
    ClampScalar(gravityModifier, -100000.0f, 100000.0f);
    maxNumParticles = std::max(maxNumParticles, 0);
    randomizeRotationDirection = ClampParticleSetting(randomizeRotationDirection, 0.0f, 1.0f);
}

// The order of the calls is the order of the fields in the binary data, so moving a line breaks
// the reading of data already written.
template <typename TTransfer>
void InitialModule::Transfer(TTransfer& transfer)
{
    // Set before the flag is transferred, so a write stores true whatever the member held.
    enabled = true;
    TransferModuleEnabled(*this, transfer);
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "startLifetime", startLifetime);
    TransferField(transfer, "startSpeed", startSpeed);
    TransferField(transfer, "startColor", startColor);
    TransferField(transfer, "startSize", startSize);
    TransferField(transfer, "startSizeY", startSizeY);
    TransferField(transfer, "startSizeZ", startSizeZ);
    TransferField(transfer, "startRotationX", startRotationX);
    TransferField(transfer, "startRotationY", startRotationY);
    TransferField(transfer, "startRotation", startRotation);
    // The remap pass visits the curves and the gradient and leaves early, skipping the plain
    // numbers and flags.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        TransferField(transfer, "gravityModifier", gravityModifier);
        return;
    }
    TransferField(transfer, "randomizeRotationDirection", randomizeRotationDirection);
    TransferField(transfer, "maxNumParticles", maxNumParticles);
    TransferField(transfer, "size3D", size3D);
    TransferField(transfer, "rotation3D", rotation3D);
    TransferAlign(transfer);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Version 1 data holds inheritVelocity followed by a float modifier, version 2 the float
        // alone, and version 3 a full curve.
        if (transfer.IsVersionAtMost(1))
            TransferField(transfer, "inheritVelocity", inheritVelocity);
        // Up to version 2 the modifier was a plain number.
        if (transfer.IsVersionAtMost(2))
        {
            float modifier = 0.0f;
            TransferField(transfer, "gravityModifier", modifier);
            // The number becomes a constant curve, and a field that was not found counts as 0,
            // which means no gravity. Returning here keeps the same field from being read a second
            // time as a curve.
            gravityModifier.Init(kMinMaxCurveConstant, transfer.DidReadLastField() ? modifier : 0.0f);
            return;
        }
    }
    TransferField(transfer, "gravityModifier", gravityModifier);
}

// The template body lives in this source file, so each transfer type needs an instantiation here
// and a matching extern declaration in the header.
template void InitialModule::Transfer(TypeTreeBuilder&);
template void InitialModule::Transfer(DirectBinaryRead&);
template void InitialModule::Transfer(SwappedBinaryRead&);
template void InitialModule::Transfer(DirectBinaryWrite&);
template void InitialModule::Transfer(TolerantBinaryRead&);
template void InitialModule::Transfer(IDRemapTransfer&);

// Restarts all four lanes. The same seed followed by the same sequence of Start and StartBatch
// calls, with the same settings, draws the same values.
void InitialModule::SeedRandom(const ParticleSystemMainSettings& settings)
{
    RandomState::SeedLanes(m_Random, uint32_t(settings.randomSeed));
}

void InitialModule::SetEmitOverrides(uint32_t color, const Vector3f& sizeScale, const Vector3f& rotation,
                                     const Vector3f& axis)
{
    overrideColor = color;
    overrideSizeScale = sizeScale;
    overrideRotation = rotation;
    overrideAxis = axis;
}

// Each value is neutral where it is used: white leaves MultiplyColors without effect, scale 1 and
// rotation 0 change nothing, and the zero axis makes MakeStartFrame fall back to z.
void InitialModule::ClearEmitOverrides()
{
    SetEmitOverrides(0xFFFFFFFFu, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void InitialModule::ResetMissingPhysicsWarning()
{
    s_WarnedMissingPhysics.store(false);
}

// Returns the acceleration without the modifier, which Update multiplies in per particle.
Vector3f InitialModule::GetGravity(const ParticleSystemMainSettings&, const ParticleSystemRuntimeState&) const
{
    if (gravityModifier.scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (IPhysics* physics = ModuleRegistry::Physics())
        return physics->GetGravity();
    // The exchange sets the flag and returns its old value in one step, so of several threads
    // arriving together exactly one logs.
    if (!s_WarnedMissingPhysics.exchange(true))
        VELTO_LOG_WARNING("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                          "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix "
                          "this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::Start(const ParticleSystemMainSettings& settings, ParticleArrays& particles,
                          const Matrix4x4f& emitterMatrix, size_t begin, size_t end, float emissionTime)
{
    // A range that starts at or beyond the particle count becomes empty and draws nothing.
    end = std::min(end, particles.count());
    const StartFrame frame = MakeStartFrame(settings, emitterMatrix, emissionTime, overrideAxis);
    const Vector3f noVelocity(0.0f, 0.0f, 0.0f);
    for (size_t first = begin; first < end; first += 4)
    {
        StartGroup group;
        // The seed must come first, since DrawStartValues derives the rotation signs from it.
        // Draws are made per group of four: a range of 6 uses up two full groups, so emitting 2
        // and then 4 particles does not give the same values as emitting 6 at once.
        m_Random.Next4(group.seed);
        DrawStartValues(*this, m_Random, particles, frame.t, true, true, group);
        // The whole group is computed; only the lanes inside the range are
        // stored, so a range that does not end on a multiple of four never
        // writes past the arrays.
        for (int lane = 0; lane < 4 && first + lane < end; ++lane)
            StoreParticle(particles, first + lane, group, lane, frame, noVelocity);
    }
}

void InitialModule::StartBatch(const ParticleSystemMainSettings& settings, ParticleArrays& particles,
                               const Matrix4x4f& emitterMatrix, const Vector3f& emitterVelocity,
                               const ParticleEmissionBatch& batch, size_t& runningCount)
{
    const StartFrame frame = MakeStartFrame(settings, emitterMatrix, batch.emissionTime, Vector3f(0, 0, 0));
    float times[4];
    Fill4(times, frame.t);
    for (int32_t k0 = 0; k0 < batch.count; k0 += 4)
    {
        float draw[4];
        // Lifetimes are drawn before the seed here, so that a dead group can be dropped early;
        // Start draws the seed first. Changing this order changes what a fixed seed replays.
        m_Random.NextFloat4(draw);
        float lifetime[4], remaining[4];
        startLifetime.Evaluate4(times, draw, lifetime);
        bool anyAlive = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            lifetime[lane] = std::max(1e-5f, lifetime[lane]);
            const int32_t k = k0 + lane;
            // The first rateCount members are spaced rateInterval apart, with higher k being
            // older; the others share ageSinceEmission. With ageSinceEmission 0.2, rateInterval
            // 0.1, rateOffset 0.5 and k = 2 the age is 0.2 + 0.1 × 2.5 = 0.45.
            const float age = batch.ageSinceEmission +
                              (k < batch.rateCount ? batch.rateInterval * (batch.rateOffset + float(k)) : 0.0f);
            remaining[lane] = lifetime[lane] - age;
            anyAlive = anyAlive || remaining[lane] > 0.0f;
        }
        // A dropped group has used one lifetime draw but no seed or other values. runningCount
        // stays as it is, so the next group stored follows without a gap.
        if (!anyAlive)
            continue;
        StartGroup group;
        std::copy(lifetime, lifetime + 4, group.lifetime);
        m_Random.Next4(group.seed);
        DrawStartValues(*this, m_Random, particles, frame.t, false, false, group);
        const size_t stored = size_t(std::min(4, batch.count - k0));
        // Lengthens the arrays when the group would not fit: with runningCount 6 and 3 lanes to
        // store, the count must be at least 9.
        if (particles.count() < runningCount + stored)
            particles.Resize(runningCount + stored);
        StartFrame batchFrame = frame;
        batchFrame.axis = Vector3f(0.0f, 0.0f, 1.0f);
        for (size_t lane = 0; lane < stored; ++lane)
        {
            const size_t index = runningCount + lane;
            StoreParticle(particles, index, group, int(lane), batchFrame, emitterVelocity);
            // Must follow StoreParticle, which sets the age to 0. A lifetime of 1.8 with 1.35
            // remaining gives 25. A lane that is already dead but shares its group with a live one
            // is stored too, with 100 or more: lifetime 1 and age 1.5 give 150.
            particles.agePercent[index] = (1.0f - remaining[lane] / lifetime[lane]) * 100.0f;
        }
        runningCount += stored;
    }
}

// timeStep is indexed by lane, counted from begin, and the same four steps serve every group of
// the range. lengthInSec must not be 0.
void InitialModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                           ParticleArrays& p, size_t begin, size_t end, const float (&timeStep)[4],
                           bool rotationModules) const
{
    end = std::min(end, p.count());
    const float t = state.time / settings.lengthInSec;
    const Vector3f g = GetGravity(settings, state);
    SpaceConversion toEmitter = SpaceConversion::FromMatrix(state.worldToSimulation);
    // Gravity is given in world space, so it needs conversion unless the particles are simulated
    // there.
    const bool convert = settings.moveWithTransform != kParticleSimulationWorld;
    // In these two modes each particle needs a modifier of its own, so the cheaper shared value
    // cannot be used.
    const bool randomModes =
        gravityModifier.minMaxState == kMinMaxCurveTwoCurves || gravityModifier.minMaxState == kMinMaxCurveTwoConstants;
    const bool anyGravity = g.x * g.x + g.y * g.y + g.z * g.z > 1e-8f;
    if (randomModes || anyGravity)
    {
        // One modifier for every particle outside the random modes.
        const float shared = randomModes ? 0.0f : gravityModifier.Evaluate(t, 1.0f);
        float times[4];
        Fill4(times, t);
        for (size_t first = begin; first < end; first += 4)
        {
            float modifier[4];
            if (randomModes)
            {
                // Lanes beyond the range keep seed 0; their modifiers are computed but not
                // applied.
                uint32_t seeds[4] = {};
                for (size_t lane = 0; lane < 4 && first + lane < end; ++lane)
                    seeds[lane] = p.randomSeed[first + lane];
                float randoms[4];
                ModuleRandom4(seeds, kRandomGravityModifier, randoms);
                gravityModifier.Evaluate4(times, randoms, modifier);
            }
            else
            {
                Fill4(modifier, shared);
            }
            for (size_t lane = 0; lane < 4 && first + lane < end; ++lane)
            {
                float gx = g.x * timeStep[lane], gy = g.y * timeStep[lane], gz = g.z * timeStep[lane];
                if (convert)
                    toEmitter.Apply(gx, gy, gz);
                const size_t i = first + lane;
                // Velocity accumulates from step to step: a modifier of 2 with gravity -9.81 and a
                // step of 0.02 adds about -0.39 to y.
                p.velocityX[i] += modifier[lane] * gx;
                p.velocityY[i] += modifier[lane] * gy;
                p.velocityZ[i] += modifier[lane] * gz;
            }
        }
    }
    // Unlike velocity, the animated part starts from zero at each update, so last step's
    // contribution does not pile up. This runs with or without gravity.
    for (size_t i = begin; i < end; ++i)
        p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
    if (p.usesAngularVelocity && rotationModules)
    {
        for (size_t i = begin; i < end; ++i)
        {
            p.angularVelocityZ[i] = 0.0f;
            if (p.rotation3D)
                p.angularVelocityX[i] = p.angularVelocityY[i] = 0.0f;
        }
    }
}
