// Custom data: two per-particle streams of four floats for the vertex
// streams, each a vector of curves or a colour over the normalized age,
// recomputed from the settings at every pass.
#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "Runtime/math/Gradient.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Vector curves add 4 * stream + component to their base and colours subtract the stream from
// theirs. The colour offsets therefore lie just below the vector ones, and no two channels share
// an offset.
constexpr uint32_t kCustomVectorRandom = 0x73A7F7BBu;
constexpr uint32_t kCustomColorRandom = 0x73A7F7BAu;

// The gradient at four times by its own evaluation mode, as floats.
void Evaluate4ByMode(const Gradient* gradient, const float (&t)[4], GradientColors4& out)
{
    // Takes the place of a null gradient, so the evaluation below needs no null test. It is built
    // once and only read afterwards.
    static const Gradient kWhite;
    const Gradient& g = gradient != nullptr ? *gradient : kWhite;
    // Every mode other than blend is evaluated as fixed.
    if (g.m_Mode != Gradient::kModeBlend)
        g.EvaluateFixed4(t, out);
    else
        g.EvaluateBlend4(t, out);
}

// The vector kernels, one per curve mode, so the particle loop has no mode
// branch; each gives exactly MinMaxCurve::Evaluate's value.
void UpdateVectorTwoConstants(const MinMaxCurve& curve, const ParticleArrays& p, uint32_t randomOffset,
                              ParticleFloatArray& out, size_t first, size_t end)
{
    // Age plays no part here, so a particle keeps its value for life: between 2 and 6, a random
    // value of 0.25 gives 3.
    const float lo = curve.minScalar;
    const float hi = curve.scalar;
    for (size_t i = first; i < end; ++i)
        out[i] = lo + ModuleRandom(p.randomSeed[i], randomOffset) * (hi - lo);
}

// Two curves in their polynomial form, blended by the particle's value.
void UpdateVectorTwoCurvesFast(const MinMaxCurve& curve, const ParticleArrays& p, uint32_t randomOffset,
                               ParticleFloatArray& out, size_t first, size_t end)
{
    // Both curves are dereferenced without a test. The caller must have checked that the mode is
    // two curves and that IsOptimized holds.
    const TwoSegmentCurve& upper = curve.MaxCurveIfPresent()->polynomial;
    const TwoSegmentCurve& lower = curve.MinCurveIfPresent()->polynomial;
    for (size_t i = first; i < end; ++i)
    {
        const float t = p.agePercent[i] * 0.01f;
        const float hi = upper.Evaluate(t);
        const float lo = lower.Evaluate(t);
        // The random value depends on the seed and not on the age, so each particle stays at the
        // same proportion between the two curves as it grows older.
        out[i] = lo + ModuleRandom(p.randomSeed[i], randomOffset) * (hi - lo);
    }
}

// One or two curves sampled key by key (no polynomial form).
void UpdateVectorSampled(const MinMaxCurve& curve, const ParticleArrays& p, uint32_t randomOffset,
                         ParticleFloatArray& out, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
        out[i] = curve.Evaluate(p.agePercent[i] * 0.01f, ModuleRandom(p.randomSeed[i], randomOffset));
}

// Works in groups of four lanes because the gradients are evaluated four times at once. The result
// goes to the four component arrays in the order red, green, blue, alpha.
void UpdateColor(const MinMaxGradient& color, const ParticleArrays& p, uint32_t randomOffset,
                 ParticleFloatArray* const (&stream)[4])
{
    const size_t count = p.count();
    for (size_t first = 0; first < count; first += 4)
    {
        float t[4], u[4];
        for (size_t lane = 0; lane < 4; ++lane)
        {
            // Lanes past the last particle repeat it, so nothing is read beyond the arrays. With 6
            // particles the second group reads indices 4, 5, 5, 5. The count - 1 cannot wrap,
            // since the loop does not run for a count of zero.
            const size_t i = std::min(first + lane, count - 1);
            t[lane] = p.agePercent[i] * 0.01f;
            u[lane] = ModuleRandom(p.randomSeed[i], randomOffset);
        }
        GradientColors4 c;
        switch (color.minMaxState)
        {
        case kMinMaxGradientColor:
        case kMinMaxGradientTwoColors:
        {
            const ColorRGBAf& hi = color.maxColor;
            // A single colour is blended with itself, which lets both states share the loop below.
            const ColorRGBAf lo = color.minMaxState == kMinMaxGradientColor ? hi : color.minColor;
            for (int lane = 0; lane < 4; ++lane)
            {
                c.r[lane] = lo.r + u[lane] * (hi.r - lo.r);
                c.g[lane] = lo.g + u[lane] * (hi.g - lo.g);
                c.b[lane] = lo.b + u[lane] * (hi.b - lo.b);
                c.a[lane] = lo.a + u[lane] * (hi.a - lo.a);
            }
            break;
        }
        case kMinMaxGradientGradient:
            Evaluate4ByMode(color.MaxGradientIfPresent(), t, c);
            break;
        case kMinMaxGradientTwoGradients:
        {
            GradientColors4 lo;
            // c first receives the upper gradient and is then overwritten by the blend, so lo
            // needs a buffer of its own.
            Evaluate4ByMode(color.MinGradientIfPresent(), t, lo);
            Evaluate4ByMode(color.MaxGradientIfPresent(), t, c);
            for (int lane = 0; lane < 4; ++lane)
            {
                c.r[lane] = lo.r[lane] + u[lane] * (c.r[lane] - lo.r[lane]);
                c.g[lane] = lo.g[lane] + u[lane] * (c.g[lane] - lo.g[lane]);
                c.b[lane] = lo.b[lane] + u[lane] * (c.b[lane] - lo.b[lane]);
                c.a[lane] = lo.a[lane] + u[lane] * (c.a[lane] - lo.a[lane]);
            }
            break;
        }
        default:
            // Random colour and any later state: the gradient at the
            // particle's own value, the same over its life.
            Evaluate4ByMode(color.MaxGradientIfPresent(), u, c);
            break;
        }
        // The repeated lanes are dropped here: with 6 particles the second group stores only two
        // results.
        for (size_t lane = 0; lane < 4 && first + lane < count; ++lane)
        {
            (*stream[0])[first + lane] = c.r[lane];
            (*stream[1])[first + lane] = c.g[lane];
            (*stream[2])[first + lane] = c.b[lane];
            (*stream[3])[first + lane] = c.a[lane];
        }
    }
}
} // namespace

void CustomDataModule::Validate()
{
    // A stream has four component arrays and four curves, so a count outside 1..4 has no meaning.
    // Update clamps again before it indexes them.
    vectorComponentCount0 = std::clamp(vectorComponentCount0, 1, 4);
    vectorComponentCount1 = std::clamp(vectorComponentCount1, 1, 4);
}

// Vectors are recomputed for [first, end) only, colours for all particles. A stream whose mode is
// neither 1 nor 2 is left as it was.
void CustomDataModule::Update(ParticleArrays& particles, size_t first, size_t end) const
{
    // An end past the live particles is cut back; if first is then not below end, the vector loops
    // do nothing.
    end = std::min(end, particles.count());
    for (int s = 0; s < 2; ++s)
    {
        // A stream is computed only when the particle arrays say they carry it.
        const bool present = s == 0 ? particles.usesCustomData1 : particles.usesCustomData2;
        if (!present)
            continue;
        // Choosing the arrays here lets the kernels work on either stream without knowing which
        // one it is.
        ParticleFloatArray* const stream[4] = {
            s == 0 ? &particles.customData1X : &particles.customData2X,
            s == 0 ? &particles.customData1Y : &particles.customData2Y,
            s == 0 ? &particles.customData1Z : &particles.customData2Z,
            s == 0 ? &particles.customData1W : &particles.customData2W,
        };
        const int32_t mode = s == 0 ? mode0 : mode1;
        if (mode == 1)
        {
            // Components past the count are not written: a count of 2 fills X and Y and leaves Z
            // and W alone.
            const int32_t components = std::clamp(s == 0 ? vectorComponentCount0 : vectorComponentCount1, 1, 4);
            const MinMaxCurve* curves = s == 0 ? vector0 : vector1;
            for (int32_t c = 0; c < components; ++c)
            {
                // Each component draws its own value, so X and Y do not vary together. Stream 1,
                // component 2 uses the base plus 6.
                const uint32_t randomOffset = kCustomVectorRandom + uint32_t(4 * s + c);
                const MinMaxCurve& curve = curves[c];
                ParticleFloatArray& out = *stream[c];
                // The order of these tests matters. The constant modes come first because they
                // need no curve, and IsOptimized must be ruled on before the last two branches,
                // which read the polynomials directly.
                if (curve.minMaxState == kMinMaxCurveConstant)
                {
                    for (size_t i = first; i < end; ++i)
                        out[i] = curve.scalar;
                }
                else if (curve.minMaxState == kMinMaxCurveTwoConstants)
                {
                    UpdateVectorTwoConstants(curve, particles, randomOffset, out, first, end);
                }
                else if (!curve.IsOptimized())
                {
                    UpdateVectorSampled(curve, particles, randomOffset, out, first, end);
                }
                else if (curve.minMaxState == kMinMaxCurveTwoCurves)
                {
                    UpdateVectorTwoCurvesFast(curve, particles, randomOffset, out, first, end);
                }
                else
                {
                    // One curve in its polynomial form: no random value needed.
                    const TwoSegmentCurve& upper = curve.MaxCurveIfPresent()->polynomial;
                    // Calls the polynomial directly and skips the seed lookup that the sampled
                    // kernel makes for every particle.
                    for (size_t i = first; i < end; ++i)
                        out[i] = upper.Evaluate(particles.agePercent[i] * 0.01f);
                }
            }
        }
        else if (mode == 2 && particles.count() > 0)
        {
            // A colour covers every particle, whatever range the pass is for.
            UpdateColor(s == 0 ? color0 : color1, particles, kCustomColorRandom - uint32_t(s), stream);
        }
    }
}

template <typename TTransfer>
void CustomDataModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    for (int s = 0; s < 2; ++s)
    {
        char name[32];
        // Modes and counts are plain integers, so the ID remap skips them and visits only the
        // colours and curves.
        if constexpr (!std::is_same_v<TTransfer, IDRemapTransfer>)
        {
            // The longest name built here, vectorComponentCount0, takes 22 bytes with its
            // terminator, so 32 are enough for all of them.
            std::snprintf(name, sizeof(name), "mode%d", s);
            TransferField(transfer, name, s == 0 ? mode0 : mode1);
            std::snprintf(name, sizeof(name), "vectorComponentCount%d", s);
            TransferField(transfer, name, s == 0 ? vectorComponentCount0 : vectorComponentCount1);
        }
        std::snprintf(name, sizeof(name), "color%d", s);
        TransferField(transfer, name, s == 0 ? color0 : color1);
        for (int c = 0; c < 4; ++c)
        {
            // Stream first, then component: the last curve of the second stream is vector1_3.
            // These strings are the serialized field names, so changing a format changes the
            // stored layout.
            std::snprintf(name, sizeof(name), "vector%d_%d", s, c);
            TransferField(transfer, name, (s == 0 ? vector0 : vector1)[c]);
        }
    }
}

template void CustomDataModule::Transfer(TypeTreeBuilder&);
template void CustomDataModule::Transfer(DirectBinaryRead&);
template void CustomDataModule::Transfer(SwappedBinaryRead&);
template void CustomDataModule::Transfer(DirectBinaryWrite&);
template void CustomDataModule::Transfer(TolerantBinaryRead&);
template void CustomDataModule::Transfer(IDRemapTransfer&);
