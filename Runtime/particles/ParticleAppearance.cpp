/*
 * Turns particle state into curve inputs and multiplies gradient colours into packed particle
 * colours. A pass first calls Prepare, which builds the lookup tables and notes their modes, then
 * AppearanceApplyGradient with the same gradient and an array of inputs. Gradient states read
 * those tables with 8-bit weights, while the remaining states go through the gradient's own
 * four-lane evaluation. Nothing is kept between calls except what the caller holds in its tables
 * and colour array.
 */
#include "Runtime/particles/ParticleAppearance.h"

#include <cmath>

#include "Runtime/particles/MinMaxCurve.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"

namespace
{
uint8_t AppearanceLerpChannel(uint8_t a, uint8_t b, int w)
{
    // Floor division: an arithmetic shift rounds towards minus infinity.
    return uint8_t(int(a) + (((int(b) - int(a)) * w + 128) >> 8));
}

// trunc(r × 255) kept within 0..255 (a NaN gives 0).
int AppearanceWeight(float r)
{
    const float scaled = r * 255.0f;
    // Written as a negated test so that a NaN also leaves here, before the conversion to int,
    // which is undefined for it.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : int(scaled);
}
} // namespace

float AppearanceSpeedParameter(float speed, const Vector2f& range)
{
    const float width = range.y - range.x;
    const float scale = 1.0f / width;
    // Catches a width of zero, and one so small that its inverse overflows.
    if (!std::isfinite(scale))
        return speed > range.x ? 1.0f : 0.0f;
    // For the range 2 to 6 a speed of 3 gives -0.5 + 0.75 = 0.25. A reversed range works as well:
    // 6 to 2 gives 0.75 for the same speed.
    const float t = -range.x * scale + scale * speed;
    if (!(t > 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

float AppearanceParticleSpeed(const ParticleArrays& particles, size_t i)
{
    // The animated part counts too, so velocity added by turbulence also moves the input of the
    // by-speed modules.
    const float x = particles.velocityX[i] + particles.animatedVelocityX[i];
    const float y = particles.velocityY[i] + particles.animatedVelocityY[i];
    const float z = particles.velocityZ[i] + particles.animatedVelocityZ[i];
    return std::sqrt(x * x + y * y + z * z);
}

float AppearanceAgeFraction(float startLifetime, float remainingLifetime)
{
    if (!(startLifetime != 0.0f))
        return 0.0f;
    // A start of 4 with 1 remaining gives 0.75. The result is not clamped: a remaining lifetime
    // below zero gives more than 1, which the table readers below accept.
    const float t = (startLifetime - remainingLifetime) / startLifetime;
    // Only a NaN differs from itself, so this maps it to 0.
    return t == t ? t : 0.0f;
}

ColorRGBA32 AppearanceLerp8(ColorRGBA32 a, ColorRGBA32 b, int w)
{
    return ColorRGBA32(AppearanceLerpChannel(a.r, b.r, w), AppearanceLerpChannel(a.g, b.g, w),
                       AppearanceLerpChannel(a.b, b.b, w), AppearanceLerpChannel(a.a, b.a, w));
}

ColorRGBA32 AppearanceTableBlend(const GradientLookupTable& table, float t)
{
    const int n = table.m_Count;
    if (n < 2)
        return table.m_Colors[0];
    // Starts at 1 so that key k - 1 exists. For times 0, 0.5 and 1 and t = 0.75 the walk stops at
    // k = 2; d is 0.25, the inverse delta 2, and w becomes int(127.5) = 127.
    int k = 1;
    while (k < n && !(table.m_Times[k] > t))
        ++k;
    // t is at or past the last key, or a NaN. The last segment is used, and the clamps below turn
    // a NaN into weight 0.
    if (k == n)
        k = n - 1;
    float d = t - table.m_Times[k - 1];
    d = d > 0.0f ? (d < 1.0f ? d : 1.0f) : 0.0f;
    const float scaled = (d * table.m_InverseDeltas[k]) * 255.0f;
    const int w = scaled > 0.0f ? (scaled < 255.0f ? int(scaled) : 255) : 0;
    return AppearanceLerp8(table.m_Colors[k - 1], table.m_Colors[k], w);
}

ColorRGBA32 AppearanceTableFixed(const GradientLookupTable& table, float t)
{
    const int n = table.m_Count;
    for (int k = 0; k < n; ++k)
        if (table.m_Times[k] > t)
            return table.m_Colors[k];
    return table.m_Colors[n > 0 ? n - 1 : 0];
}

void AppearanceGradientTables::Prepare(const MinMaxGradient& gradient)
{
    GradientLookupTable built[2];
    gradient.PrepareOptimized(built);
    // Only the tables that the state reads are copied; in the other states the members stay as
    // they were and AppearanceApplyGradient does not touch them.
    if (gradient.minMaxState == kMinMaxGradientGradient || gradient.minMaxState == kMinMaxGradientTwoGradients)
    {
        upper = built[0];
        const Gradient* max = gradient.MaxGradientIfPresent();
        upperFixed = max != nullptr && max->m_Mode != Gradient::kModeBlend;
    }
    if (gradient.minMaxState == kMinMaxGradientTwoGradients)
    {
        lower = built[1];
        const Gradient* min = gradient.MinGradientIfPresent();
        lowerFixed = min != nullptr && min->m_Mode != Gradient::kModeBlend;
    }
}

void AppearanceApplyGradient(const MinMaxGradient& gradient, const AppearanceGradientTables& tables,
                             const float* parameters, const uint32_t* seeds, size_t count, uint32_t randomOffset,
                             uint32_t* colors)
{
    switch (gradient.minMaxState)
    {
    case kMinMaxGradientGradient:
        // The evaluation mode is chosen once for the whole pass.
        if (tables.upperFixed)
            for (size_t i = 0; i < count; ++i)
                colors[i] = AppearanceMultiplyColor(colors[i], AppearanceTableFixed(tables.upper, parameters[i]));
        else
            for (size_t i = 0; i < count; ++i)
                colors[i] = AppearanceMultiplyColor(colors[i], AppearanceTableBlend(tables.upper, parameters[i]));
        return;
    case kMinMaxGradientTwoGradients:
    {
        // Each end keeps its own mode, so a stepped gradient can be mixed with a blended one.
        auto lowerAt = tables.lowerFixed ? AppearanceTableFixed : AppearanceTableBlend;
        auto upperAt = tables.upperFixed ? AppearanceTableFixed : AppearanceTableBlend;
        for (size_t i = 0; i < count; ++i)
        {
            const ColorRGBA32 a = lowerAt(tables.lower, parameters[i]);
            const ColorRGBA32 b = upperAt(tables.upper, parameters[i]);
            // The weight comes from the particle's seed and the purpose constant, not from its
            // index, so a particle keeps its mix when removal moves it to another slot.
            const int w = AppearanceWeight(ModuleRandom(seeds[i], randomOffset));
            colors[i] = AppearanceMultiplyColor(colors[i], AppearanceLerp8(a, b, w));
        }
        return;
    }
    default:
    {
        // Constant, two colours and random colour: four at a time through the
        // shared evaluation; the spare lanes of a short last group repeat the
        // last particle.
        for (size_t first = 0; first < count; first += 4)
        {
            float t[4], r[4];
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = first + lane < count ? first + lane : count - 1;
                t[lane] = parameters[i];
                r[lane] = ModuleRandom(seeds[i], randomOffset);
            }
            ColorRGBA32 m[4];
            gradient.Evaluate4(t, r, m);
            // Spare lanes are evaluated but not written back: their index would lie past count.
            for (size_t lane = 0; lane < 4 && first + lane < count; ++lane)
                colors[first + lane] = AppearanceMultiplyColor(colors[first + lane], m[lane]);
        }
        return;
    }
    }
}

ColorRGBA32 AppearanceEvaluateSingle(const MinMaxGradient& gradient, float t, float r)
{
    // Needs no prepared tables, so a single colour can be read without a call to Prepare.
    return gradient.EvaluateOne(t, r);
}
