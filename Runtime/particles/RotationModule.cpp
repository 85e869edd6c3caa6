// Angular velocity over lifetime: adds the curve's value at the normalized age
// to every stepped particle's angular velocity (which the initial module
// clears at the start of each step), with a spin sign per particle; newborns
// are turned by the angle the curve gives since their birth.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/particles/InitialModule.h"
#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Evaluates angular-velocity curves by age and applies them in two ways. Update works on stepped
// particles and adds the value to their angular velocity through AddAngularVelocity, which the
// by-speed module shares; IntegrateNewParticles instead adds a finished angle to the rotation of
// newborns. Both paths use the same random offset and RotationSpinSign, so a newborn's first angle
// agrees with the curve value and the direction it gets in later steps.
constexpr uint32_t kRotationModuleRandom = 1793934638u;

// ∫₀ᵗ of the curve's value at fixed random value r.
float RotationCurveIntegral(const MinMaxCurve& curve, float t, float r)
{
    // NaN fails t == t and becomes 0, so the integral is then taken over nothing.
    const float lo = std::clamp(t == t ? t : 0.0f, 0.0f, 1.0f);
    switch (curve.minMaxState)
    {
    case kMinMaxCurveConstant:
        return lo * curve.scalar;
    case kMinMaxCurveTwoConstants:
        // With limits 10 and 30, r = 0.5 and t = 0.25 this gives 0.25 · 20 = 5.
        return lo * (curve.minScalar + r * (curve.scalar - curve.minScalar));
    default:
        break;
    }
    const bool two = curve.minMaxState == kMinMaxCurveTwoCurves;
    if (curve.IsOptimized())
    {
        // Integrate rewrites the segments, so it runs on local copies and the curve keeps its own.
        TwoSegmentCurve upper, lower;
        curve.CopyOptimizedPair(upper, lower);
        upper.Integrate();
        lower.Integrate();
        const float a = upper.EvaluateIntegral(lo);
        // r stays fixed over the life, so blending the two integrals equals integrating the
        // blended curve.
        return two ? lower.EvaluateIntegral(lo) + r * (a - lower.EvaluateIntegral(lo)) : a;
    }
    if (curve.FitsSegmentedForm())
    {
        PiecewiseCubicCurve upper, lower;
        curve.BuildSegmentedPair(upper, lower);
        const float a = upper.EvaluateIntegral(lo);
        return two ? lower.EvaluateIntegral(lo) + r * (a - lower.EvaluateIntegral(lo)) : a;
    }
    // A curve beyond the segmented form's eight pieces: Simpson's rule over
    // the sampled curve, close enough for an angle turned within one step.
    constexpr int kIntervals = 32;
    // Simpson's rule weighs the end points 1 and the inner ones 4 and 2 in turn, which needs an
    // even interval count. For t = 0.5, h is 1/64; for t = 0 it is 0 and so is the result.
    const float h = lo / float(kIntervals);
    float sum = curve.Evaluate(0.0f, r) + curve.Evaluate(lo, r);
    for (int i = 1; i < kIntervals; ++i)
        sum += curve.Evaluate(h * float(i), r) * (i % 2 != 0 ? 4.0f : 2.0f);
    return sum * h / 3.0f;
}
} // namespace

float RotationSpinSign(uint32_t seed, float randomizeRotationDirection)
{
    // The sign depends on the seed and the setting alone, so a particle keeps it from step to
    // step. With a setting of 0.25, draws up to 0.25 spin backwards and larger ones forwards.
    return ModuleRandom(seed, kRandomRotationDirection) > randomizeRotationDirection ? 1.0f : -1.0f;
}

void AddAngularVelocity(const MinMaxCurve* const (&curves)[3], bool separateAxes, ParticleArrays& particles,
                        uint32_t randomOffset, const float* parameters, size_t first, size_t n,
                        float randomizeRotationDirection)
{
    ParticleFloatArray* targets[3] = {&particles.angularVelocityX, &particles.angularVelocityY,
                                      &particles.angularVelocityZ};
    // Without separate axes the loop starts at 2, so just the Z target is turned, by the third
    // curve.
    for (int axis = separateAxes ? 0 : 2; axis < 3; ++axis)
    {
        ParticleFloatArray& target = *targets[axis];
        // Three-axis storage may be off although the module asks for it.
        if (target.size() < first + n)
            continue;
        const uint16_t state = curves[axis]->minMaxState;
        // One-valued curves skip the random draw, as r has no effect on them.
        const bool random = state == kMinMaxCurveTwoCurves || state == kMinMaxCurveTwoConstants;
        for (size_t i = 0; i < n; ++i)
        {
            const uint32_t seed = particles.randomSeed[first + i];
            const float v = curves[axis]->Evaluate(parameters[i], random ? ModuleRandom(seed, randomOffset) : 0.0f);
            // parameters counts from the block's start, the particle arrays from 0, hence the two
            // indices.
            target[first + i] += RotationSpinSign(seed, randomizeRotationDirection) * v;
        }
    }
}

void RotationModule::Update(ParticleArrays& particles, float randomizeRotationDirection, size_t first, size_t end) const
{
    if (!particles.usesAngularVelocity)
        return;
    end = std::min(end, particles.count());
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    float t[kAppearanceBlock];
    for (size_t start = first; start < end; start += kAppearanceBlock)
    {
        const size_t n = std::min(end - start, kAppearanceBlock);
        for (size_t i = 0; i < n; ++i)
            t[i] = particles.agePercent[start + i] * 0.01f;
        AddAngularVelocity(curves, separateAxes, particles, kRotationModuleRandom, t, start, n,
                           randomizeRotationDirection);
    }
}

// The angle is the lifetime times the curve's integral over the normalized age. A constant 90 with
// lifetime 2 and age 25 percent gives 2 · 90 · 0.25 = 45.
void RotationModule::IntegrateNewParticles(ParticleArrays& particles, size_t first, size_t end,
                                           float randomizeRotationDirection) const
{
    end = std::min(end, particles.count());
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    ParticleFloatArray* targets[3] = {&particles.rotationX, &particles.rotationY, &particles.rotationZ};
    for (int axis = separateAxes ? 0 : 2; axis < 3; ++axis)
    {
        ParticleFloatArray& target = *targets[axis];
        if (target.size() < end)
            continue;
        for (size_t i = first; i < end; ++i)
        {
            const uint32_t seed = particles.randomSeed[i];
            const float lifetime = 1.0f / particles.inverseLifetime[i];
            const float integral = RotationCurveIntegral(*curves[axis], particles.agePercent[i] * 0.01f,
                                                         ModuleRandom(seed, kRotationModuleRandom));
            const float angle = lifetime * RotationSpinSign(seed, randomizeRotationDirection) * integral;
            // A start lifetime of 0 (an infinite lifetime) gives no angle.
            if (std::isfinite(angle))
                target[i] += angle;
        }
    }
}

template <typename TTransfer>
void RotationModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "x", x);
    TransferField(transfer, "y", y);
    TransferField(transfer, "curve", curve);
    // The flag below holds no object reference, so ID remapping ends here.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "separateAxes", separateAxes);
    TransferAlign(transfer);
}

template void RotationModule::Transfer(TypeTreeBuilder&);
template void RotationModule::Transfer(DirectBinaryRead&);
template void RotationModule::Transfer(SwappedBinaryRead&);
template void RotationModule::Transfer(DirectBinaryWrite&);
template void RotationModule::Transfer(TolerantBinaryRead&);
template void RotationModule::Transfer(IDRemapTransfer&);
