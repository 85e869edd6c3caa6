// The speed limit: damping of the excess over the magnitude or per-axis
// limits, validation and stored form.
#include "Runtime/particles/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/particles/ForceModule.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Handed to MotionRandom3 together with the particle's own seed, so the draw takes no running
// generator as input.
constexpr uint32_t kClampRandomOffset = 322376503u;

// Removes the share damping of the excess over the limit. A speed of 10 against a limit of 4 with
// damping 0.5 gives 10 + 0.5 * (4 - 10) = 7; damping 1 lands on the limit and 0 changes nothing.
// Speeds at or below the limit are never raised.
float ClampSpeed(float speed, float limit, float damping)
{
    return speed > limit ? speed + damping * (limit - speed) : speed;
}
} // namespace

ClampVelocityModule::ClampVelocityModule()
{
    for (MinMaxCurve* c : {&x, &y, &z, &magnitude})
        c->Init(kMinMaxCurveConstant, 1.0f);
    // The switches and dampen have no initialisers in the class, so they get their first values
    // here.
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = false;
    separateAxis = false;
    inWorldSpace = false;
    dampen = 1.0f;
}

void ClampVelocityModule::Validate()
{
    dampen = ClampParticleSetting(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* c : {&x, &y, &z, &magnitude})
    {
        // Written as a negated comparison so that NaN, which fails every comparison, also becomes
        // 0.
        if (!(c->scalar >= 0.0f))
            c->scalar = 0.0f;
        // Comes after the scalar is corrected, so the refresh sees the final value.
        c->RefreshPolynomialForm();
    }
}

template <typename TTransfer>
void ClampVelocityModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "x", x);
    TransferField(transfer, "y", y);
    TransferField(transfer, "z", z);
    TransferField(transfer, "magnitude", magnitude);
    // ID remapping stops after the curves; the remaining fields are plain switches and a number,
    // with no instance IDs in them.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "separateAxis", separateAxis);
    TransferField(transfer, "inWorldSpace", inWorldSpace);
    // Pads after the two switches so that dampen starts aligned; the order of these calls is the
    // stored layout.
    TransferAlign(transfer);
    TransferField(transfer, "dampen", dampen);
}

template void ClampVelocityModule::Transfer(TypeTreeBuilder&);
template void ClampVelocityModule::Transfer(DirectBinaryRead&);
template void ClampVelocityModule::Transfer(SwappedBinaryRead&);
template void ClampVelocityModule::Transfer(DirectBinaryWrite&);
template void ClampVelocityModule::Transfer(TolerantBinaryRead&);
template void ClampVelocityModule::Transfer(IDRemapTransfer&);

void ClampVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                 ParticleArrays& particles, size_t first, size_t end, const float (&step)[4]) const
{
    // The share of the excess removed over each lane's step: dampen per
    // thirtieth of a second.
    float damping[4];
    // The power makes the result independent of the step length. With dampen 0.5 a step of 1/30
    // removes 0.5 of the excess, and a step of 1/60 removes about 0.293, which applied twice again
    // leaves half. The base must not be negative, which Validate ensures by keeping dampen at most
    // 1.
    for (int lane = 0; lane < 4; ++lane)
        damping[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * step[lane]);
    SpaceConversion toSimulation, toModule;
    // Only the per-axis limits depend on a space; a length needs no axes. When convert is false
    // the two conversions are not used.
    const bool convert = separateAxis && GetModuleSpaceMatrices(settings.moveWithTransform == kParticleSimulationWorld,
                                                                inWorldSpace, state.simulationToWorld,
                                                                state.worldToSimulation, toSimulation, toModule);
    const bool blends = separateAxis ? MotionCurveBlends(x) || MotionCurveBlends(y) || MotionCurveBlends(z)
                                     : MotionCurveBlends(magnitude);
    ParticleArrays& p = particles;
    for (size_t group = first; group < end; group += 4)
    {
        const size_t stop = std::min(group + 4, end);
        // Zeroed so that the unused lanes of a short last group are evaluated with defined input.
        // Their limits are not read.
        float t[4] = {}, r[3][4] = {};
        for (size_t i = group; i < stop; ++i)
        {
            t[i - group] = p.agePercent[i] * 0.01f;
            if (blends)
                MotionRandom3(p.randomSeed[i], kClampRandomOffset, r[0][i - group], r[1][i - group], r[2][i - group]);
        }
        float limits[3][4];
        if (separateAxis)
        {
            x.Evaluate4(t, r[0], limits[0]);
            y.Evaluate4(t, r[1], limits[1]);
            z.Evaluate4(t, r[2], limits[2]);
        }
        else
        {
            // Only the first row of limits is filled on this path, and only that row is read
            // below.
            magnitude.Evaluate4(t, r[0], limits[0]);
        }
        for (size_t i = group; i < stop; ++i)
        {
            const int lane = int(i - group);
            const float d = damping[(i - first) & 3];
            // The limit holds for the total velocity, but only the persistent part is stored, so
            // the animated part is added here and subtracted at the end. On one axis, persistent 6
            // plus animated 2 with limit 5 and full damping becomes 5 - 2 = 3.
            const float ax = p.animatedVelocityX[i], ay = p.animatedVelocityY[i], az = p.animatedVelocityZ[i];
            float vx = p.velocityX[i] + ax, vy = p.velocityY[i] + ay, vz = p.velocityZ[i] + az;
            if (separateAxis)
            {
                if (convert)
                    toModule.Apply(vx, vy, vz);
                float* components[3] = {&vx, &vy, &vz};
                for (int axis = 0; axis < 3; ++axis)
                {
                    float& v = *components[axis];
                    // The sign is split off because the limit applies to the size of the component
                    // in both directions. Zero gets sign 0 and stays zero.
                    const float sign = v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
                    v = sign * ClampSpeed(std::fabs(v), limits[axis][lane], d);
                }
                if (convert)
                    toSimulation.Apply(vx, vy, vz);
            }
            else
            {
                const float lengthSquared = vx * vx + vy * vy + vz * vz;
                const float speed = std::sqrt(lengthSquared);
                const float limited = ClampSpeed(speed, limits[0][lane], d);
                // Too short to have a direction: the total stops.
                const float scale = lengthSquared > 0.00001f ? limited / speed : 0.0f;
                vx *= scale;
                vy *= scale;
                vz *= scale;
            }
            p.velocityX[i] = vx - ax;
            p.velocityY[i] = vy - ay;
            p.velocityZ[i] = vz - az;
        }
    }
}
