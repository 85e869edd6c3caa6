/*
 * Evaluates particle settings that are a constant, a curve or gradient over time, or a random pick
 * between two of these. A curve keeps its keyframes in records made on demand, next to a
 * polynomial fitted from them with the scalar multiplied in; a flag tells Evaluate and the range
 * queries whether that fit may be used instead of the keys. Any change of mode, scalar or keys
 * must therefore be followed by RefreshPolynomialForm, as Init and the reading transfers do
 * themselves. Gradients keep no such derived form: they are sampled four at a time and packed to
 * bytes, and blending between two results is done on the bytes.
 */
#include "Runtime/particles/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/CurveTransfers.h"

namespace
{
// Keys are multiplied by the scalar when sampled, so a flat 1 reproduces the constant: scalar 5
// gives 1 × 5. A scalar within 1e-6 of zero gets flat 0 instead.
void SetFlatShape(AnimationCurve& curve, float owningScalar)
{
    const float value = std::fabs(owningScalar) > 1e-6f ? 1.0f : 0.0f;
    const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
    curve.SetKeys(keys, keys + 2);
    // The cache may still hold a segment computed from the keys just replaced.
    curve.ResetSegmentCache();
}

void SetDefaultRamp(AnimationCurve& curve)
{
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    // Slopes of 1 at both ends make the cubic between (0, 0) and (1, 1) a straight line, so time
    // 0.25 gives 0.25.
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = 1.0f;
    curve.SetKeys(keys, keys + 2);
    curve.ResetSegmentCache();
}

void WidenCurveRange(std::pair<float, float>& range, float value)
{
    range.first = std::min(range.first, value);
    range.second = std::max(range.second, value);
}

// The first value, then every pair's interior extremes and its end value.
void WidenByKeysAndExtremes(const AnimationCurve& curve, std::pair<float, float>& range)
{
    // A cubic can rise above or fall below both of its keys, so the keys alone do not bound the
    // curve. A curve without keys leaves the range untouched.
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    WidenCurveRange(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < count; ++i)
    {
        const CubicSegment s = SegmentOfKeys(curve, i);
        const float span = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        // Coefficients of the segment's derivative, with time counted from its first key. For 4t −
        // 4t² they are a = 0, b = −8, c = 4: the root is 0.5 and the value there 1, although both
        // keys are 0.
        const float a = 3.0f * s.k3, b = 2.0f * s.k2, c = s.k1;
        float roots[2];
        int rootCount = 0;
        // With almost no cubic term the quadratic formula would divide by nearly zero, so the
        // derivative is solved as a line. If b is tiny too, the segment is nearly straight and its
        // ends are its extremes.
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
                roots[rootCount++] = -c / b;
        }
        else
        {
            const float disc = b * b - 4.0f * a * c;
            if (disc >= 0.0f)
            {
                roots[rootCount++] = (std::sqrt(disc) - b) * 0.5f / a;
                roots[rootCount++] = (-std::sqrt(disc) - b) * 0.5f / a;
            }
        }
        // Roots outside the segment belong to the cubic's continuation, which the curve does not
        // follow there.
        for (int r = 0; r < rootCount; ++r)
            if (roots[r] >= 0.0f && roots[r] < span)
                WidenCurveRange(range, s.Evaluate(roots[r]));
        WidenCurveRange(range, s.Evaluate(span));
    }
}

// The range includes 0: 3 gives (0, 3) and −2 gives (−2, 0). For the integral queries this is
// exact, as the integral of a constant starts at 0 and runs to the end value.
std::pair<float, float> ConstantRange(float value)
{
    return {std::min(0.0f, value), std::max(0.0f, value)};
}

std::pair<float, float> Combine(std::pair<float, float> a, std::pair<float, float> b)
{
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

// The white default gradient, for a random-colour mode read from data that
// never created its gradient.
const Gradient& DefaultGradient()
{
    static const Gradient gradient;
    return gradient;
}

// Fixed mode steps between keys while the other mode interpolates; both results go through the
// same packing.
void EvaluateGradient4(const Gradient& gradient, const float (&t)[4], ColorRGBA32 (&out)[4])
{
    GradientColors4 colors;
    if (gradient.m_Mode == Gradient::kModeFixed)
        gradient.EvaluateFixed4(t, colors);
    else
        gradient.EvaluateBlend4(t, colors);
    for (int i = 0; i < 4; ++i)
        out[i] = PackParticleColor(colors.r[i], colors.g[i], colors.b[i], colors.a[i]);
}

uint8_t PackChannel(float value)
{
    // NaN compares false everywhere and packs as 0.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Adding a half rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(clamped * 255.0f + 0.5f);
}

uint8_t BlendChannel(uint8_t a, uint8_t b, int weight)
{
    // Moves weight/256 of the way from a to b, the 128 being half a unit for rounding. From 200 to
    // 100 at weight 127: −12700 + 128 = −12572, shifted down to −50, which gives 150.
    const int delta = (int(b) - int(a)) * weight + 128;
    // Floor division: an arithmetic shift rounds towards minus infinity.
    return uint8_t(int(a) + (delta >> 8));
}

constexpr bool UsesMaxCurve(uint16_t mode)
{
    return mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves;
}

// Random colour uses the upper gradient too, but looks it up by the random value instead of the
// age.
constexpr bool UsesMaxGradient(uint16_t mode)
{
    return mode == kMinMaxGradientGradient || mode == kMinMaxGradientTwoGradients || mode == kMinMaxGradientRandomColor;
}

// Reading must create the records it fills, while writing and type-tree building leave the object
// as it is; Transfer branches on this at compile time.
template <typename TTransfer>
constexpr bool kIsReading =
    std::is_same_v<TTransfer, DirectBinaryRead> || std::is_same_v<TTransfer, SwappedBinaryRead> ||
    std::is_same_v<TTransfer, TolerantBinaryRead>;
} // namespace

ColorRGBA32 PackParticleColor(float r, float g, float b, float a)
{
    return ColorRGBA32(PackChannel(r), PackChannel(g), PackChannel(b), PackChannel(a));
}

ColorRGBA32 BlendColor8Bit(ColorRGBA32 a, ColorRGBA32 b, float r)
{
    // Truncates, so 0.5 gives 127; values of r outside 0 to 1 are clamped to the nearer end.
    const int weight = std::clamp(int(r * 255.0f), 0, 255);
    return ColorRGBA32(BlendChannel(a.r, b.r, weight), BlendChannel(a.g, b.g, weight), BlendChannel(a.b, b.b, weight),
                       BlendChannel(a.a, b.a, weight));
}

// ---- MinMaxCurve --------------------------------------------------------------

MinMaxCurve::MinMaxCurve()
{
    // Init tests both record pointers, so they must be null by this point.
    Init(kMinMaxCurveConstant, 1.0f);
}

MinMaxCurve::~MinMaxCurve()
{
    // Each object owns its two records alone, under the same label they were created with.
    VELTO_DELETE(minCurve, kMemParticles);
    VELTO_DELETE(maxCurve, kMemParticles);
    minCurve = maxCurve = nullptr;
}

MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
{
    *this = other;
}

MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    // The optimized flag travels with the other flags. It stays valid because the polynomials are
    // copied below as well, so no new fit is needed.
    minMaxState = other.minMaxState;
    flags = other.flags;
    minScalar = other.minScalar;
    scalar = other.scalar;
    // Copies the contents into records of this object's own; sharing the pointers would delete
    // them twice. A record already present is reused, and its segment cache is reset because its
    // keys change.
    for (auto [mine, theirs] : {std::pair(&minCurve, other.minCurve), std::pair(&maxCurve, other.maxCurve)})
    {
        if (theirs == nullptr)
            continue;
        if (*mine == nullptr)
            *mine = VELTO_NEW(MinMaxCurveRecord, kMemParticles);
        (*mine)->curve.m_Curve = theirs->curve.m_Curve;
        (*mine)->curve.m_PreInfinity = theirs->curve.m_PreInfinity;
        (*mine)->curve.m_PostInfinity = theirs->curve.m_PostInfinity;
        (*mine)->curve.m_RotationOrder = theirs->curve.m_RotationOrder;
        (*mine)->curve.ResetSegmentCache();
        (*mine)->polynomial = theirs->polynomial;
    }
    return *this;
}

// Creates the record on first request, flat at a level matching the scalar; an existing one is
// returned with its keys unchanged. A new record has no fitted polynomial yet, which is up to
// RefreshPolynomialForm.
MinMaxCurveRecord* MinMaxCurve::EnsureRecord(MinMaxCurveRecord*& record, float owningScalar)
{
    if (record == nullptr)
    {
        record = VELTO_NEW(MinMaxCurveRecord, kMemParticles);
        SetFlatShape(record->curve, owningScalar);
    }
    return record;
}

// Hands out the live record. A caller that edits its keys must refresh the polynomial form
// afterwards, or an optimized curve keeps evaluating the old shape.
MinMaxCurveRecord& MinMaxCurve::GetMaxCurve()
{
    return *EnsureRecord(maxCurve, scalar);
}

MinMaxCurveRecord& MinMaxCurve::GetMinCurve()
{
    return *EnsureRecord(minCurve, minScalar);
}

void MinMaxCurve::SetOptimized(bool optimized)
{
    flags = uint8_t(optimized ? (flags | kFlagOptimized) : (flags & ~kFlagOptimized));
}

// Existing records are first flattened to the new value, then those the mode uses get the ramp
// from 0 to 1. Curve mode with value 3 thus runs from 0 to 3. In two-curve mode both ramps are
// equal, so r makes no difference until the keys are edited.
void MinMaxCurve::Init(uint16_t mode, float value)
{
    minMaxState = mode;
    SetOptimized(false);
    minScalar = scalar = value;
    if (minCurve != nullptr)
        SetFlatShape(minCurve->curve, minScalar);
    if (maxCurve != nullptr)
        SetFlatShape(maxCurve->curve, scalar);
    if (UsesMaxCurve(mode))
        SetDefaultRamp(GetMaxCurve().curve);
    if (mode == kMinMaxCurveTwoCurves)
        SetDefaultRamp(GetMinCurve().curve);
    // Has to come last, since the fit reads the mode, the scalar and the keys set above.
    RefreshPolynomialForm();
}

// Returns whether Evaluate may use the polynomials. In two-curve mode both curves must fit,
// because one flag covers both; if the second fails, the polynomial already built for the first is
// simply not read.
bool MinMaxCurve::BuildOptimized()
{
    if (minMaxState == kMinMaxCurveConstant || minMaxState == kMinMaxCurveTwoConstants)
        return false;
    MinMaxCurveRecord& upper = GetMaxCurve();
    if (!FitTwoSegment(upper.curve, scalar, upper.polynomial))
        return false;
    if (minMaxState != kMinMaxCurveTwoCurves)
        return true;
    MinMaxCurveRecord& lower = GetMinCurve();
    // The lower curve is scaled by scalar as well, matching the sampling path; minScalar belongs
    // to the two-constants mode and to the initial shape of a new lower record.
    return FitTwoSegment(lower.curve, scalar, lower.polynomial);
}

// Also clears the flag when the mode is constant or the keys no longer fit, so Evaluate goes back
// to sampling.
void MinMaxCurve::RefreshPolynomialForm()
{
    SetOptimized(BuildOptimized());
}

// Tests the keys without building anything. A missing record passes, since BuildSegmentedPair puts
// an empty curve in its place.
bool MinMaxCurve::FitsSegmentedForm() const
{
    if (minMaxState == kMinMaxCurveConstant || minMaxState == kMinMaxCurveTwoConstants)
        return true;
    if (maxCurve != nullptr && !FitsSegmented(maxCurve->curve))
        return false;
    return minMaxState != kMinMaxCurveTwoCurves || minCurve == nullptr || FitsSegmented(minCurve->curve);
}

std::pair<float, float> MinMaxCurve::GetValueRange() const
{
    if (minMaxState == kMinMaxCurveConstant)
        return ConstantRange(scalar);
    if (minMaxState == kMinMaxCurveTwoConstants)
        return {std::min(minScalar, scalar), std::max(minScalar, scalar)};
    // Starts inverted, so the first value widened into it sets both ends.
    std::pair<float, float> range(INFINITY, -INFINITY);
    if (maxCurve != nullptr)
        WidenByKeysAndExtremes(maxCurve->curve, range);
    if (minMaxState == kMinMaxCurveTwoCurves && minCurve != nullptr)
        WidenByKeysAndExtremes(minCurve->curve, range);
    range.first *= scalar;
    range.second *= scalar;
    // A negative scalar turns the range round: keys in (0, 1) with scalar −2 give (0, −2), swapped
    // to (−2, 0).
    if (scalar < 0.0f)
        std::swap(range.first, range.second);
    return range;
}

std::pair<float, float> MinMaxCurve::GetIntegralRange() const
{
    if (minMaxState == kMinMaxCurveConstant)
        return ConstantRange(scalar);
    if (minMaxState == kMinMaxCurveTwoConstants)
        return {std::min(minScalar, scalar), std::max(minScalar, scalar)};
    if (IsOptimized())
    {
        // Works on copies because Integrate rewrites the polynomial in place, while Evaluate still
        // needs the stored one.
        TwoSegmentCurve upper, lower;
        CopyOptimizedPair(upper, lower);
        upper.Integrate();
        lower.Integrate();
        return Combine(IntegralRange(upper), IntegralRange(lower));
    }
    // Curves too complex for two segments are rebuilt from their keys on each call, so this path
    // costs more than the optimized one.
    PiecewiseCubicCurve upper, lower;
    BuildSegmentedPair(upper, lower);
    upper.Integrate();
    lower.Integrate();
    return Combine(IntegralRange(upper), IntegralRange(lower));
}

std::pair<float, float> MinMaxCurve::GetDoubleIntegralRange() const
{
    // A constant v integrated twice is v·t²/2, which reaches v/2 at time 1: 4 gives 2.
    if (minMaxState == kMinMaxCurveConstant)
        return ConstantRange(scalar * 0.5f);
    if (minMaxState == kMinMaxCurveTwoConstants)
        return {std::min(minScalar * 0.5f, scalar * 0.5f), std::max(minScalar * 0.5f, scalar * 0.5f)};
    if (IsOptimized())
    {
        TwoSegmentCurve upper, lower;
        CopyOptimizedPair(upper, lower);
        upper.DoubleIntegrate();
        lower.DoubleIntegrate();
        return Combine(DoubleIntegralRange(upper), DoubleIntegralRange(lower));
    }
    PiecewiseCubicCurve upper, lower;
    BuildSegmentedPair(upper, lower);
    upper.DoubleIntegrate();
    lower.DoubleIntegrate();
    return Combine(DoubleIntegralRange(upper), DoubleIntegralRange(lower));
}

void MinMaxCurve::CopyOptimizedPair(TwoSegmentCurve& upper, TwoSegmentCurve& lower) const
{
    // The scalar is already part of these polynomials. With a single curve the lower is a copy of
    // the upper, so combining the two ranges changes nothing.
    upper = maxCurve != nullptr ? maxCurve->polynomial : TwoSegmentCurve();
    lower = (minMaxState == kMinMaxCurveTwoCurves && minCurve != nullptr) ? minCurve->polynomial : upper;
}

void MinMaxCurve::BuildSegmentedPair(PiecewiseCubicCurve& upper, PiecewiseCubicCurve& lower) const
{
    static const AnimationCurve kEmpty;
    // Here the scalar is passed in, because the keys are stored unscaled. A missing record is
    // treated as a curve without keys.
    BuildSegmented(maxCurve != nullptr ? maxCurve->curve : kEmpty, scalar, upper);
    if (minMaxState == kMinMaxCurveTwoCurves)
        BuildSegmented(minCurve != nullptr ? minCurve->curve : kEmpty, scalar, lower);
    else
        lower = upper;
}

// The fallback for curves that did not fit the polynomial form. A missing record evaluates to 0.
float MinMaxCurve::EvaluateUnoptimizedCurve(const MinMaxCurveRecord* record, float t) const
{
    if (record == nullptr)
        return 0.0f;
    // A cache of our own: the curve's shared cache is not safe across workers.
    AnimationCurve::Segment cache;
    return record->curve.Sample(t, &cache) * scalar;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    if (minMaxState == kMinMaxCurveConstant)
        return scalar;
    // r = 0 gives minScalar and r = 1 gives scalar: 2 and 6 with r = 0.25 give 3.
    if (minMaxState == kMinMaxCurveTwoConstants)
        return minScalar + r * (scalar - minScalar);
    float upper, lower;
    // No null checks are needed in this branch: the flag is set only after BuildOptimized has
    // created and fitted the records the mode uses. Both polynomials already contain the scalar.
    if (IsOptimized())
    {
        upper = maxCurve->polynomial.Evaluate(t);
        if (minMaxState != kMinMaxCurveTwoCurves)
            return upper;
        lower = minCurve->polynomial.Evaluate(t);
    }
    else
    {
        upper = EvaluateUnoptimizedCurve(maxCurve, t);
        if (minMaxState != kMinMaxCurveTwoCurves)
            return upper;
        lower = EvaluateUnoptimizedCurve(minCurve, t);
    }
    // Blends the two curves' values at the same time t. A caller that wants a particle to stay on
    // one path between them must pass the same r each time.
    return lower + r * (upper - lower);
}

// Gives lane by lane the same results as Evaluate.
void MinMaxCurve::Evaluate4(const float (&t)[4], const float (&r)[4], float (&out)[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = Evaluate(t[i], r[i]);
}

// The mode goes first because it decides where the curves that follow are stored. The polynomial
// itself is not transferred but derived again after reading.
template <typename TTransfer>
void MinMaxCurve::Transfer(TTransfer& transfer)
{
    TransferSetVersion(transfer, 2);
    // A curve holds no object references to remap; this pass just makes sure the records its mode
    // needs exist.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        if (UsesMaxCurve(minMaxState))
            GetMaxCurve();
        if (minMaxState == kMinMaxCurveTwoCurves)
            GetMinCurve();
        return;
    }
    TransferField(transfer, "minMaxState", minMaxState);
    // The mode is a 16-bit value, so padding follows before the floats.
    TransferAlign(transfer);
    TransferField(transfer, "scalar", scalar);
    TransferField(transfer, "minScalar", minScalar);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Old data kept the two constants as the first keys of two curves.
        if (transfer.IsVersionAtMost(1) && minMaxState == kMinMaxCurveTwoConstants)
        {
            // Both first keys are multiplied by the scalar as it was stored, before scalar takes
            // on its new meaning as the upper constant. Stored scalar 2 with first keys 0.5 and
            // 1.5 becomes the constants 1 and 3; a curve without keys gives 0.
            const float storedScalar = scalar;
            AnimationCurve lowerKeys, upperKeys;
            TransferField(transfer, "minCurve", lowerKeys);
            minScalar = lowerKeys.GetKeyCount() > 0 ? lowerKeys.GetKey(0).value * storedScalar : 0.0f;
            TransferField(transfer, "maxCurve", upperKeys);
            scalar = upperKeys.GetKeyCount() > 0 ? upperKeys.GetKey(0).value * storedScalar : 0.0f;
            RefreshPolynomialForm();
            return;
        }
    }
    const bool usesMax = UsesMaxCurve(minMaxState);
    const bool usesMin = minMaxState == kMinMaxCurveTwoCurves;
    AnimationCurve unusedMax, unusedMin;
    if constexpr (kIsReading<TTransfer>)
    {
        TransferField(transfer, "maxCurve", usesMax ? GetMaxCurve().curve : unusedMax);
        TransferField(transfer, "minCurve", usesMin ? GetMinCurve().curve : unusedMin);
        // Needs the mode, scalar and keys just read, so it follows the last field.
        RefreshPolynomialForm();
    }
    else
    {
        // Unlike reading, this creates no record: a missing one is written as an empty curve.
        TransferField(transfer, "maxCurve", usesMax && maxCurve != nullptr ? maxCurve->curve : unusedMax);
        TransferField(transfer, "minCurve", usesMin && minCurve != nullptr ? minCurve->curve : unusedMin);
    }
}

// ---- MinMaxGradient -----------------------------------------------------------

MinMaxGradient::MinMaxGradient()
{
    Reset(kMinMaxGradientColor);
}

MinMaxGradient::~MinMaxGradient()
{
    VELTO_DELETE(minGradient, kMemParticles);
    VELTO_DELETE(maxGradient, kMemParticles);
    minGradient = maxGradient = nullptr;
}

MinMaxGradient::MinMaxGradient(const MinMaxGradient& other)
{
    *this = other;
}

MinMaxGradient& MinMaxGradient::operator=(const MinMaxGradient& other)
{
    if (this == &other)
        return *this;
    // Plain fields are copied directly; each gradient is copied into one of this object's own,
    // created if needed, so no two objects delete the same one.
    minColor = other.minColor;
    maxColor = other.maxColor;
    minMaxState = other.minMaxState;
    if (other.minGradient != nullptr)
        GetMinGradient() = *other.minGradient;
    if (other.maxGradient != nullptr)
        GetMaxGradient() = *other.maxGradient;
    return *this;
}

// Gradients that exist are reset in place rather than freed, and SetMode then adds those the new
// mode needs.
void MinMaxGradient::Reset(uint16_t mode)
{
    minColor = maxColor = ColorRGBAf(1, 1, 1, 1);
    if (minGradient != nullptr)
        *minGradient = Gradient();
    if (maxGradient != nullptr)
        *maxGradient = Gradient();
    SetMode(mode);
}

// Creates what the mode needs but removes nothing, so gradients keep their keys through a switch
// to a colour mode and back.
void MinMaxGradient::SetMode(uint16_t mode)
{
    minMaxState = mode;
    if (UsesMaxGradient(mode))
        GetMaxGradient();
    if (mode == kMinMaxGradientTwoGradients)
        GetMinGradient();
}

Gradient& MinMaxGradient::GetMaxGradient()
{
    if (maxGradient == nullptr)
        maxGradient = VELTO_NEW(Gradient, kMemParticles);
    return *maxGradient;
}

Gradient& MinMaxGradient::GetMinGradient()
{
    if (minGradient == nullptr)
        minGradient = VELTO_NEW(Gradient, kMemParticles);
    return *minGradient;
}

// The first table is the upper gradient, the second the lower one, filled just for two gradients.
// In the two colour modes neither is written, so a caller must check the mode before reading them.
void MinMaxGradient::PrepareOptimized(GradientLookupTable (&out)[2]) const
{
    const Gradient& upper = maxGradient != nullptr ? *maxGradient : DefaultGradient();
    const Gradient& lower = minGradient != nullptr ? *minGradient : DefaultGradient();
    if (minMaxState == kMinMaxGradientGradient || minMaxState == kMinMaxGradientRandomColor)
        upper.BuildLookupTable(out[0]);
    else if (minMaxState == kMinMaxGradientTwoGradients)
    {
        upper.BuildLookupTable(out[0]);
        lower.BuildLookupTable(out[1]);
    }
}

// t is the age and r the random value, one per lane. In the two-way modes r = 0 gives the lower
// colour and a rising r moves towards the upper one.
void MinMaxGradient::Evaluate4(const float (&t)[4], const float (&r)[4], ColorRGBA32 (&out)[4]) const
{
    const Gradient& upper = maxGradient != nullptr ? *maxGradient : DefaultGradient();
    switch (minMaxState)
    {
    case kMinMaxGradientColor:
    {
        const ColorRGBA32 color = PackParticleColor(maxColor.r, maxColor.g, maxColor.b, maxColor.a);
        for (ColorRGBA32& c : out)
            c = color;
        return;
    }
    case kMinMaxGradientGradient:
        EvaluateGradient4(upper, t, out);
        return;
    case kMinMaxGradientTwoColors:
    {
        // Packs both ends once and blends the bytes, as the two-gradient case does.
        const ColorRGBA32 a = PackParticleColor(minColor.r, minColor.g, minColor.b, minColor.a);
        const ColorRGBA32 b = PackParticleColor(maxColor.r, maxColor.g, maxColor.b, maxColor.a);
        for (int i = 0; i < 4; ++i)
            out[i] = BlendColor8Bit(a, b, r[i]);
        return;
    }
    case kMinMaxGradientTwoGradients:
    {
        // Both gradients are sampled at the same ages before r picks a point between them.
        ColorRGBA32 lowerColors[4], upperColors[4];
        EvaluateGradient4(minGradient != nullptr ? *minGradient : DefaultGradient(), t, lowerColors);
        EvaluateGradient4(upper, t, upperColors);
        for (int i = 0; i < 4; ++i)
            out[i] = BlendColor8Bit(lowerColors[i], upperColors[i], r[i]);
        return;
    }
    default:
        // Random colour, and any later state: the age plays no part.
        EvaluateGradient4(upper, r, out);
        return;
    }
}

// Runs the four-lane version with equal lanes, so a single particle gets exactly the colour it
// would get in a batch.
ColorRGBA32 MinMaxGradient::EvaluateOne(float t, float r) const
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    Evaluate4(times, randoms, out);
    return out[0];
}

template <typename TTransfer>
void MinMaxGradient::Transfer(TTransfer& transfer)
{
    TransferSetVersion(transfer, 2);
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        // Setting the mode to itself changes no value; it creates the gradients the mode needs.
        SetMode(minMaxState);
        return;
    }
    TransferField(transfer, "minMaxState", minMaxState);
    TransferAlign(transfer);
    bool colorsRead = false;
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Old data stored the colours as bytes; a missing one reads as white.
        if (transfer.IsVersionAtMost(1))
        {
            for (auto [name, color] : {std::pair("minColor", &minColor), std::pair("maxColor", &maxColor)})
            {
                // Preset to white so that a field absent from the data leaves white behind. A
                // stored byte of 128 becomes about 0.502.
                ColorRGBA32 packed(255, 255, 255, 255);
                TransferField(transfer, name, packed);
                *color = ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
            }
            colorsRead = true;
        }
    }
    if (!colorsRead)
    {
        TransferField(transfer, "minColor", minColor);
        TransferField(transfer, "maxColor", maxColor);
    }
    // As with the curves, both gradients have a place in the stored form and unused ones go
    // through a default gradient. Reading creates the gradients the mode uses; the other passes do
    // not.
    const bool usesMax = UsesMaxGradient(minMaxState);
    const bool usesMin = minMaxState == kMinMaxGradientTwoGradients;
    Gradient unusedMax, unusedMin;
    if constexpr (kIsReading<TTransfer>)
    {
        TransferField(transfer, "maxGradient", usesMax ? GetMaxGradient() : unusedMax);
        TransferField(transfer, "minGradient", usesMin ? GetMinGradient() : unusedMin);
    }
    else
    {
        TransferField(transfer, "maxGradient", usesMax && maxGradient != nullptr ? *maxGradient : unusedMax);
        TransferField(transfer, "minGradient", usesMin && minGradient != nullptr ? *minGradient : unusedMin);
    }
}

// The Transfer bodies are visible in this source file alone, so each type must be instantiated
// here for every kind of transfer other code links against.
#define VELTO_INSTANTIATE_MINMAX_TRANSFERS(Type)                                                                       \
    template void Type::Transfer(TypeTreeBuilder&);                                                                    \
    template void Type::Transfer(DirectBinaryRead&);                                                                   \
    template void Type::Transfer(SwappedBinaryRead&);                                                                  \
    template void Type::Transfer(DirectBinaryWrite&);                                                                  \
    template void Type::Transfer(TolerantBinaryRead&);                                                                 \
    template void Type::Transfer(IDRemapTransfer&);
VELTO_INSTANTIATE_MINMAX_TRANSFERS(MinMaxCurve)
VELTO_INSTANTIATE_MINMAX_TRANSFERS(MinMaxGradient)
