// Velocity over lifetime and the inherited emitter velocity.
#include "Runtime/particles/VelocityModule.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/particles/ForceModule.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Used by both update paths, so a particle gets the same random blend whichever of them runs.
constexpr uint32_t kVelocityRandomOffset = 3774601268u;
constexpr uint32_t kInheritVelocityRandomOffset = 3401255u;
constexpr float kInheritVelocityLimit = 100000.0f;

// The three axes' values at the four lanes' ages; the mode of x decides
// whether they are constants for every axis.
void VelocityAxes4(const MinMaxCurve* const (&curves)[3], const float (&t)[4], const float (&r)[3][4],
                   float (&out)[3][4])
{
    // A y or z curve set to another mode is still read in the mode of x, so the three must be kept
    // in the same mode.
    const uint16_t mode = curves[0]->minMaxState;
    for (int axis = 0; axis < 3; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        if (mode == kMinMaxCurveConstant)
        {
            for (float& v : out[axis])
                v = c.scalar;
        }
        else if (mode == kMinMaxCurveTwoConstants)
        {
            // The draw blends from minScalar to scalar: 1 and 3 with a draw of 0.25 give 1.5. Age
            // plays no part.
            for (int lane = 0; lane < 4; ++lane)
                out[axis][lane] = c.minScalar + r[axis][lane] * (c.scalar - c.minScalar);
        }
        else
        {
            c.Evaluate4(t, r[axis], out[axis]);
        }
    }
}

// Replaces a box by the axis-aligned box around its transformed corners. All eight are needed
// because a rotation can make any of them the extreme. The box holds displacements, so the corners
// are transformed as vectors, not as points.
void VelocityBoxThrough(float (&box)[6], const Matrix4x4f& matrix)
{
    // Inverted infinities let the first corner replace both limits on each axis.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of the corner number choose between minimum and maximum per axis: corner
        // 5 takes maximum x, minimum y and maximum z.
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
        // Written back only now, since every corner reads from the same array.
        box[axis] = lo[axis];
        box[axis + 3] = hi[axis];
    }
}
} // namespace

VelocityModule::VelocityModule()
{
    Reset();
}

void VelocityModule::Reset()
{
    enabled = false;
    for (MinMaxCurve* c : {&x, &y, &z})
        c->Init(kMinMaxCurveConstant, 0.0f);
    inWorldSpace = false;
}

template <typename TTransfer>
void VelocityModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "x", x);
    TransferField(transfer, "y", y);
    TransferField(transfer, "z", z);
    // inWorldSpace holds no reference, so remapping IDs ends after the curves.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "inWorldSpace", inWorldSpace);
    // Realigns the stream after the single flag, so that what follows starts on an aligned
    // position.
    TransferAlign(transfer);
}

template void VelocityModule::Transfer(TypeTreeBuilder&);
template void VelocityModule::Transfer(DirectBinaryRead&);
template void VelocityModule::Transfer(SwappedBinaryRead&);
template void VelocityModule::Transfer(DirectBinaryWrite&);
template void VelocityModule::Transfer(TolerantBinaryRead&);
template void VelocityModule::Transfer(IDRemapTransfer&);

// Evaluates the curves four particles at a time and adds the result to the animated velocity.
// Because it adds, running it twice over the same range in one step would count the velocity
// twice.
void VelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                            ParticleArrays& particles, size_t first, size_t end) const
{
    SpaceConversion toSimulation;
    // When convert is false, the curve values already are in simulation space and toSimulation
    // must not be applied.
    const bool convert =
        GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld, inWorldSpace,
                                    state.simulationToWorld, state.worldToSimulation, toSimulation);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    // Random numbers are drawn only if some axis blends between two values; otherwise r stays
    // zero.
    const bool blends = MotionCurveBlends(x) || MotionCurveBlends(y) || MotionCurveBlends(z);
    ParticleArrays& p = particles;
    for (size_t group = first; group < end; group += 4)
    {
        // The last group may hold fewer than four particles. Its unused lanes keep the zeros set
        // below, so they are evaluated on defined values and never written back.
        const size_t stop = std::min(group + 4, end);
        float t[4] = {}, r[3][4] = {};
        for (size_t i = group; i < stop; ++i)
        {
            t[i - group] = p.agePercent[i] * 0.01f;
            if (blends)
                MotionRandom3(p.randomSeed[i], kVelocityRandomOffset, r[0][i - group], r[1][i - group],
                              r[2][i - group]);
        }
        float v[3][4];
        VelocityAxes4(curves, t, r, v);
        for (size_t i = group; i < stop; ++i)
        {
            const int lane = int(i - group);
            float vx = v[0][lane], vy = v[1][lane], vz = v[2][lane];
            if (convert)
                toSimulation.Apply(vx, vy, vz);
            p.animatedVelocityX[i] += vx;
            p.animatedVelocityY[i] += vy;
            p.animatedVelocityZ[i] += vz;
        }
    }
}

// Computes the displacement from birth to the current age in closed form instead of step by step.
// It adds that whole displacement to the position, so the position must hold the starting point,
// not last step's result.
void VelocityModule::UpdateProcedural(const ParticleSystemMainSettings& settings,
                                      const ParticleSystemRuntimeState& state, ParticleArrays& particles) const
{
    SpaceConversion toSimulation;
    const bool convert =
        GetModuleToSimulationMatrix(settings.moveWithTransform == kParticleSimulationWorld, inWorldSpace,
                                    state.simulationToWorld, state.worldToSimulation, toSimulation);
    // One flag for all axes: a single curve that is not optimized switches it off for the other
    // two as well.
    const bool allTwoSegment = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    // Three prepared curves of a few kilobytes: kept off the job's stack.
    struct VelocityIntegrals
    {
        MotionCurveIntegrals axes[3];
    };
    // Must reach the VELTO_DELETE at the end, so no early return may be added in between.
    auto* prepared = VELTO_NEW(VelocityIntegrals, kMemTempAlloc);
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    // The curves are prepared once, ahead of the particle loop. Each axis is given the mode of x,
    // matching VelocityAxes4, so the displacement and the velocity follow the same rule.
    for (int axis = 0; axis < 3; ++axis)
        prepared->axes[axis].Prepare(*curves[axis], x.minMaxState, allTwoSegment);
    ParticleArrays& p = particles;
    const size_t count = p.count();
    for (size_t group = 0; group < count; group += 4)
    {
        const size_t stop = std::min(group + 4, count);
        float t[4] = {}, r[3][4] = {};
        for (size_t i = group; i < stop; ++i)
        {
            t[i - group] = p.agePercent[i] * 0.01f;
            // The same draws feed the integral and the value below, so a particle's position and
            // its velocity belong to the same blended curve.
            MotionRandom3(p.randomSeed[i], kVelocityRandomOffset, r[0][i - group], r[1][i - group], r[2][i - group]);
        }
        float integral[3][4], unused[4], value[3][4];
        for (int axis = 0; axis < 3; ++axis)
            prepared->axes[axis].Evaluate4(t, r[axis], integral[axis], unused);
        VelocityAxes4(curves, t, r, value);
        for (size_t i = group; i < stop; ++i)
        {
            const int lane = int(i - group);
            // The integral runs over normalised age and needs scaling to seconds. A constant
            // velocity of 2 at half of a 4 second life has integral 1, giving a displacement of 4,
            // the same as 2 units a second for 2 seconds.
            const float lifetime = 1.0f / p.inverseLifetime[i];
            float dx = integral[0][lane] * lifetime, dy = integral[1][lane] * lifetime,
                  dz = integral[2][lane] * lifetime;
            float vx = value[0][lane], vy = value[1][lane], vz = value[2][lane];
            // Displacement and velocity are both directions with a length, so the same conversion
            // serves both.
            if (convert)
            {
                toSimulation.Apply(dx, dy, dz);
                toSimulation.Apply(vx, vy, vz);
            }
            p.positionX[i] += dx;
            p.positionY[i] += dy;
            p.positionZ[i] += dz;
            p.animatedVelocityX[i] += vx;
            p.animatedVelocityY[i] += vy;
            p.animatedVelocityZ[i] += vz;
        }
    }
    VELTO_DELETE(prepared, kMemTempAlloc);
}

// Scales each axis's integral range by the longest lifetime: a range of -0.5 to 2 over 5 seconds
// gives -2.5 to 10.
void VelocityModule::GetProceduralBounds(float (&box)[6], const Matrix4x4f& matrix, float maximumLifetime) const
{
    const MinMaxCurve* const curves[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::pair<float, float> range = curves[axis]->GetIntegralRange();
        box[axis] = maximumLifetime * range.first;
        box[axis + 3] = maximumLifetime * range.second;
    }
    // The matrix matters only for curves given in world space; otherwise the box is returned as
    // computed.
    if (inWorldSpace)
        VelocityBoxThrough(box, matrix);
}

InheritVelocityModule::InheritVelocityModule()
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = 0;
    m_Curve.Init(kMinMaxCurveConstant, 0.0f);
}

// Limits just the scalar, then rebuilds the polynomial form that depends on it.
void InheritVelocityModule::Validate()
{
    m_Curve.scalar = ClampParticleSetting(m_Curve.scalar, -kInheritVelocityLimit, kInheritVelocityLimit);
    m_Curve.RefreshPolynomialForm();
}

template <typename TTransfer>
void InheritVelocityModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    // The mode is a plain number, so ID remapping skips it and visits the curve alone. For the
    // other transfers it comes before the curve in the stored order.
    if constexpr (!std::is_same_v<TTransfer, IDRemapTransfer>)
        TransferField(transfer, "m_Mode", m_Mode);
    TransferField(transfer, "m_Curve", m_Curve);
}

template void InheritVelocityModule::Transfer(TypeTreeBuilder&);
template void InheritVelocityModule::Transfer(DirectBinaryRead&);
template void InheritVelocityModule::Transfer(SwappedBinaryRead&);
template void InheritVelocityModule::Transfer(DirectBinaryWrite&);
template void InheritVelocityModule::Transfer(TolerantBinaryRead&);
template void InheritVelocityModule::Transfer(IDRemapTransfer&);

// Adds a multiple of the emitter's velocity to each particle's animated velocity, with several
// early exits for settings that contribute nothing here.
void InheritVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                   ParticleArrays& particles, size_t first, size_t end) const
{
    if (settings.moveWithTransform != kParticleSimulationWorld)
        return;
    const uint16_t mode = m_Curve.minMaxState;
    // Every mode but 0 follows the emitter now, as emission treats it.
    const bool current = m_Mode != 0;
    // These multipliers do not change with age and were already applied at emission; adding them
    // here would count them again.
    if (!current && (mode == kMinMaxCurveConstant || mode == kMinMaxCurveTwoConstants))
        return;
    ParticleArrays& p = particles;
    // The velocity at birth is kept only for a curve multiplier.
    if (!current && !p.usesEmitterVelocity)
        return;
    for (size_t i = first; i < end; ++i)
    {
        // The multiplier follows the particle's own age and seed, so particles born together can
        // still inherit different amounts. With an emitter velocity of 3 and a multiplier of 0.5,
        // 1.5 is added.
        const float k =
            m_Curve.Evaluate(p.agePercent[i] * 0.01f, ModuleRandom(p.randomSeed[i], kInheritVelocityRandomOffset));
        // The per-particle birth velocities are read only when not following the current one,
        // which is why only that case needs the usesEmitterVelocity check above.
        const Vector3f e = current ? state.emitterVelocity
                                   : Vector3f(p.emitterVelocityX[i], p.emitterVelocityY[i], p.emitterVelocityZ[i]);
        p.animatedVelocityX[i] += e.x * k;
        p.animatedVelocityY[i] += e.y * k;
        p.animatedVelocityZ[i] += e.z * k;
    }
}
