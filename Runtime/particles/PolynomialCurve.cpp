/*
 * Evaluates animation curves, and their first and second integrals, as a few cubic pieces in
 * either a two-segment or a many-segment form. A form is first fitted or built from the curve's
 * keys and then, if integrals are wanted, converted in place by Integrate or DoubleIntegrate. The
 * conversion rescales the coefficients, so the evaluation method must match the state the form is
 * in, and only one conversion may be applied, once. The range functions take a converted form and
 * find how far its integral strays from zero, by root finding for the first integral and by
 * sampling for the second.
 */
#include "Runtime/particles/PolynomialCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFitTolerance = 1e-4f;

// A NaN value fails both comparisons and leaves the range as it was.
void Widen(std::pair<float, float>& range, float value)
{
    range.first = std::min(range.first, value);
    range.second = std::max(range.second, value);
}

// Extremes of u·P(u) on one piece come where the derivative, the curve's own
// cubic before integration, is zero.
void WidenByIntegratedPiece(const CubicSegment& integrated, float start, float end, float baseAtStart,
                            std::pair<float, float>& range)
{
    // The factors 4, 3 and 2 undo the scaling of Integrate, which gives back the original cubic.
    // For the curve 1 - 2t the integrated piece is 1 - t, the root is 0.5, and the value there is
    // 0.5 * 0.5 = 0.25.
    float roots[3];
    const int count =
        SolveCubic(4.0f * integrated.k3, 3.0f * integrated.k2, 2.0f * integrated.k1, integrated.k0, roots);
    for (int i = 0; i < count; ++i)
    {
        const float r = roots[i];
        // Roots are measured from the start of the piece, and those outside it are dropped.
        if (start <= start + r && start + r < end)
            Widen(range, baseAtStart + r * integrated.Evaluate(r));
    }
    // The end of the piece can be an extreme without a root, so it is tested too. The start needs
    // no test: it is either the zero the range began with or the end of the piece before.
    const float length = end - start;
    Widen(range, baseAtStart + length * integrated.Evaluate(length));
}

// Takes twenty samples from 0.05 to about 1, so an extreme between two samples is only
// approximated. The range starts at zero, the value of the double integral at t = 0.
template <typename Form>
std::pair<float, float> SampledDoubleIntegralRange(const Form& form)
{
    std::pair<float, float> range(0.0f, 0.0f);
    float t[4] = {0.05f, 0.10f, 0.15f, 0.20f};
    for (int step = 0; step < 5; ++step)
    {
        float values[4];
        for (int lane = 0; lane < 4; ++lane)
            values[lane] = form.EvaluateDoubleIntegral(t[lane]);
        range = WidenRange(range, values);
        // The four lanes cover 0.05 to 0.20, so a step of 0.2 moves them on to 0.25 to 0.40
        // without a gap.
        for (float& time : t)
            time += 0.2f;
    }
    return range;
}
} // namespace

void CubicSegment::Scale(float s)
{
    k3 *= s;
    k2 *= s;
    k1 *= s;
    k0 *= s;
}

void CubicSegment::ScaleEach(float s3, float s2, float s1, float s0)
{
    k3 *= s3;
    k2 *= s2;
    k1 *= s1;
    k0 *= s0;
}

// Exact area under the cubic from 0 to length. It expects the original coefficients, so it must
// run before they are rescaled for integration. With k1 = 2 and the others 0, a length of 3 gives
// 3 * (3 * 1) = 9.
float CubicSegment::IntegralTo(float length) const
{
    return length * (k0 + length * (k1 / 2.0f + length * (k2 / 3.0f + length * k3 / 4.0f)));
}

// Needs a key at left + 1. The coefficients come highest power first, and the evaluators here use
// them with time counted from the left key.
CubicSegment SegmentOfKeys(const AnimationCurve& curve, int left)
{
    AnimationCurve::Segment segment;
    curve.ComputeSegment(left, left + 1, 0.0f, segment);
    CubicSegment cubic;
    cubic.k3 = segment.coefficients[0];
    cubic.k2 = segment.coefficients[1];
    cubic.k1 = segment.coefficients[2];
    cubic.k0 = segment.coefficients[3];
    return cubic;
}

// ---- Two-segment form -------------------------------------------------------

float TwoSegmentCurve::Evaluate(float t) const
{
    // The second segment runs on time since the split, and the split itself belongs to the first.
    return t <= splitTime ? segment0.Evaluate(t) : segment1.Evaluate(t - splitTime);
}

float TwoSegmentCurve::EvaluateIntegral(float t) const
{
    // Clamping both parts avoids a branch: before the split u1 is 0, after it u0 stays at
    // splitTime and gives the whole first area. For a constant 2 split at 0.5, t = 0.75 gives 0.5
    // * 2 + 0.25 * 2 = 1.5.
    const float u0 = std::min(t, splitTime);
    const float u1 = std::max(t - splitTime, 0.0f);
    return u0 * segment0.Evaluate(u0) + u1 * segment1.Evaluate(u1);
}

float TwoSegmentCurve::EvaluateDoubleIntegral(float t) const
{
    // The middle term carries the first integral reached at the split over the time since then.
    // For a constant 2 split at 0.5, t = 1 gives 0.25 + 0.5 * 1 + 0.25 = 1.
    const float u0 = std::min(t, splitTime);
    const float u1 = std::max(t - splitTime, 0.0f);
    return u0 * u0 * segment0.Evaluate(u0) + u1 * integralAtSplit + u1 * u1 * segment1.Evaluate(u1);
}

// The four-lane forms evaluate every lane by the scalar formula, so a batch and
// a one-by-one run give the same bits.
void TwoSegmentCurve::Evaluate4(const float (&t)[4], float (&out)[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = Evaluate(t[i]);
}

void TwoSegmentCurve::EvaluateIntegral4(const float (&t)[4], float (&out)[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = EvaluateIntegral(t[i]);
}

void TwoSegmentCurve::EvaluateDoubleIntegral4(const float (&t)[4], float (&out)[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = EvaluateDoubleIntegral(t[i]);
}

// Integrating k3 * t^3 gives t * (k3 / 4) * t^3, so only the coefficients change and
// EvaluateIntegral supplies the missing factor t. Afterwards Evaluate no longer returns the
// curve's value.
void TwoSegmentCurve::Integrate()
{
    segment0.ScaleEach(1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
    segment1.ScaleEach(1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void TwoSegmentCurve::DoubleIntegrate()
{
    // Must come before the rescaling, since IntegralTo needs the original coefficients.
    integralAtSplit = segment0.IntegralTo(splitTime);
    // Two integrations divide the power n by (n + 1)(n + 2), which gives 20, 12, 6 and 2. The
    // factor t * t is left to EvaluateDoubleIntegral.
    segment0.ScaleEach(1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    segment1.ScaleEach(1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
}

// Accepts at most three keys, and with two or more the first and last must lie at 0 and 1 within
// the tolerance. On refusal form is left untouched, so the caller can turn to another form.
bool FitTwoSegment(const AnimationCurve& curve, float multiplier, TwoSegmentCurve& form)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count >= 2 && (std::fabs(curve.GetKey(0).time) > kFitTolerance ||
                       std::fabs(curve.GetKey(count - 1).time - 1.0f) > kFitTolerance))
        return false;
    // A NaN key time slips through the tolerance comparisons; refuse it so a
    // damaged curve never reaches the kernels.
    if (count >= 2 && (std::isnan(curve.GetKey(0).time) || std::isnan(curve.GetKey(count - 1).time)))
        return false;

    TwoSegmentCurve fitted;
    if (count == 1)
    {
        // The same constant in both segments makes the result independent of splitTime.
        fitted.segment0.k0 = fitted.segment1.k0 = curve.GetKey(0).value * multiplier;
    }
    else if (count >= 2)
    {
        fitted.segment0 = SegmentOfKeys(curve, 0);
        if (count == 3)
        {
            fitted.segment1 = SegmentOfKeys(curve, 1);
            fitted.splitTime = curve.GetKey(1).time;
        }
        else
        {
            fitted.segment1 = fitted.segment0;
        }
        fitted.segment0.Scale(multiplier);
        fitted.segment1.Scale(multiplier);
    }
    form = fitted;
    return true;
}

std::pair<float, float> IntegralRange(const TwoSegmentCurve& form)
{
    std::pair<float, float> range(0.0f, 0.0f);
    WidenByIntegratedPiece(form.segment0, 0.0f, form.splitTime, 0.0f, range);
    // The second piece starts from the area gathered up to the split. The form must already have
    // gone through Integrate.
    WidenByIntegratedPiece(form.segment1, form.splitTime, 1.0f, form.EvaluateIntegral(form.splitTime), range);
    return range;
}

std::pair<float, float> DoubleIntegralRange(const TwoSegmentCurve& form)
{
    return SampledDoubleIntegralRange(form);
}

// ---- Segmented form ---------------------------------------------------------

int PiecewiseCubicCurve::FindSegment(float t) const
{
    // The clamp keeps the index inside the arrays whatever segmentCount holds. A time equal to a
    // segment's end belongs to that segment, and a time past the last end falls to the last
    // segment.
    const int count = std::clamp(int(segmentCount), 1, kMaxSegments);
    for (int i = 0; i < count; ++i)
        if (segmentEnd[i] >= t)
            return i;
    return count - 1;
}

float PiecewiseCubicCurve::Evaluate(float t) const
{
    const int i = FindSegment(t);
    return segments[i].Evaluate(t - SegmentStart(i));
}

float PiecewiseCubicCurve::EvaluateIntegral(float t) const
{
    const int i = FindSegment(t);
    const float u = t - SegmentStart(i);
    // Adds the area of the earlier segments to the part of the current one, so the result is
    // continuous across segment borders.
    return integralAtStart[i] + u * segments[i].Evaluate(u);
}

float PiecewiseCubicCurve::EvaluateDoubleIntegral(float t) const
{
    const int i = FindSegment(t);
    const float u = t - SegmentStart(i);
    // The same three terms as in the two-segment form, with the starting values looked up for the
    // segment.
    return doubleIntegralAtStart[i] + integralAtStart[i] * u + u * u * segments[i].Evaluate(u);
}

void PiecewiseCubicCurve::Evaluate4(const float (&t)[4], float (&out)[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = Evaluate(t[i]);
}

void PiecewiseCubicCurve::EvaluateIntegrals4(const float (&t)[4], float (&integral)[4],
                                             float (&doubleIntegral)[4]) const
{
    for (int i = 0; i < 4; ++i)
    {
        integral[i] = EvaluateIntegral(t[i]);
        doubleIntegral[i] = EvaluateDoubleIntegral(t[i]);
    }
}

void PiecewiseCubicCurve::Integrate()
{
    // Running sums of the segment areas, taken before the coefficients are rescaled. For a
    // constant 2 with a first end at 0.5, integralAtStart[1] is 1.
    integralAtStart[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
        integralAtStart[i] =
            integralAtStart[i - 1] + segments[i - 1].IntegralTo(segmentEnd[i - 1] - SegmentStart(i - 1));
    for (int i = 0; i < segmentCount; ++i)
        segments[i].ScaleEach(1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void PiecewiseCubicCurve::DoubleIntegrate()
{
    integralAtStart[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
        integralAtStart[i] =
            integralAtStart[i - 1] + segments[i - 1].IntegralTo(segmentEnd[i - 1] - SegmentStart(i - 1));
    for (int i = 0; i < segmentCount; ++i)
        segments[i].ScaleEach(1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    // Unlike the areas above, these sums use Evaluate with the rescaled coefficients, so they must
    // come after the scaling. For a constant 2 with a first end at 0.5, doubleIntegralAtStart[1]
    // is 0.25 * 1 = 0.25.
    doubleIntegralAtStart[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        // Keys out of order would give a negative length, which counts as zero.
        const float length = std::max(segmentEnd[i] - SegmentStart(i), 0.0f);
        doubleIntegralAtStart[i + 1] =
            doubleIntegralAtStart[i] + integralAtStart[i] * length + length * length * segments[i].Evaluate(length);
    }
}

bool FitsSegmented(const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return true;
    // Keys at 0.2, 0.5 and 0.8 make two segments between them, one held before the first key and
    // one after the last, four in all.
    int segments = count - 1;
    if (curve.GetKey(0).time != 0.0f)
        ++segments;
    if (curve.GetKey(count - 1).time != 1.0f)
        ++segments;
    return segments <= PiecewiseCubicCurve::kMaxSegments;
}

// Scaling is done once at the end for curves of two or more keys, so held and cubic pieces get the
// multiplier alike. Callers should ask FitsSegmented first.
void BuildSegmented(const AnimationCurve& curve, float multiplier, PiecewiseCubicCurve& form)
{
    form = PiecewiseCubicCurve();
    form.segmentCount = 1;
    // The last end lies a little past 1, so a time of 1 with a small rounding error still falls
    // within a segment.
    form.segmentEnd[0] = 1.01f;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
    {
        // A curve without keys counts as a constant 1, scaled by the multiplier.
        form.segments[0].k0 = multiplier;
        return;
    }
    if (keys == 1)
    {
        form.segments[0].k0 = curve.GetKey(0).value * multiplier;
        return;
    }
    // A curve that needs more pieces than the form holds is a caller error;
    // keep to the first pieces rather than writing past the arrays.
    const int limit = PiecewiseCubicCurve::kMaxSegments;
    int count = keys - 1;
    int shift = 0;
    // A late first key gets a constant piece before it, and shift moves the other pieces up by
    // one. Keys at 0.2, 0.5 and 0.8 end with segmentEnd 0.2, 0.5, 0.8 and 1.01.
    if (curve.GetKey(0).time != 0.0f)
    {
        form.segments[0] = CubicSegment();
        form.segments[0].k0 = curve.GetKey(0).value;
        form.segmentEnd[0] = curve.GetKey(0).time;
        shift = 1;
    }
    for (int i = 0; i + 1 < keys && i + shift < limit; ++i)
    {
        form.segments[i + shift] = SegmentOfKeys(curve, i);
        form.segmentEnd[i + shift] = curve.GetKey(i + 1).time;
    }
    count = std::min(count + shift, limit);
    // The curve holds its last value after an early last key, provided a piece is still free.
    if (curve.GetKey(keys - 1).time != 1.0f && count < limit)
    {
        form.segments[count] = CubicSegment();
        form.segments[count].k0 = curve.GetKey(keys - 1).value;
        ++count;
    }
    // Replaces the last key's time, so whichever piece ends up last covers the rest of the range.
    form.segmentEnd[count - 1] = 1.01f;
    form.segmentCount = count;
    for (int i = 0; i < count; ++i)
        form.segments[i].Scale(multiplier);
}

// Needs the sums made by Integrate. The last piece is measured up to its end at 1.01, so the range
// can come out slightly wider than over 0 to 1.
std::pair<float, float> IntegralRange(const PiecewiseCubicCurve& form)
{
    std::pair<float, float> range(0.0f, 0.0f);
    for (int i = 0; i < form.segmentCount; ++i)
        WidenByIntegratedPiece(form.segments[i], form.SegmentStart(i), form.segmentEnd[i], form.integralAtStart[i],
                               range);
    return range;
}

std::pair<float, float> DoubleIntegralRange(const PiecewiseCubicCurve& form)
{
    return SampledDoubleIntegralRange(form);
}

// ---- Roots ------------------------------------------------------------------

int SolveCubic(float a, float b, float c, float d, float (&roots)[3])
{
    // Nearly vanishing leading terms drop the equation to a quadratic or a linear one, which
    // avoids dividing by a tiny number. Only as many roots as the returned count are written; they
    // are not sorted and may repeat.
    if (std::fabs(a) < 1e-4f)
    {
        if (std::fabs(b) < 1e-5f)
        {
            if (std::fabs(c) > 1e-5f)
            {
                roots[0] = -d / c;
                return 1;
            }
            // A constant has no isolated root, so the answer is 0 even when d is zero.
            return 0;
        }
        const float disc = c * c - 4.0f * b * d;
        if (disc < 0.0f)
            return 0;
        roots[0] = (std::sqrt(disc) - c) * 0.5f / b;
        roots[1] = (-std::sqrt(disc) - c) * 0.5f / b;
        return 2;
    }

    // Double precision limits cancellation in these differences. Substituting x = y - f removes
    // the square term and leaves y^3 + 3gy + 2q = 0, and the sign of D tells one real root from
    // three.
    const double A = a, B = b, C = c, Dd = d;
    const double f = B / (3.0 * A);
    const double g = C / (3.0 * A) - f * f;
    const double h = g * g * g;
    const double q = Dd / (2.0 * A) + f * f * f - (C / A) * f / 2.0;
    const double D = h + q * q;
    double x1;
    if (D > 0.0)
    {
        const double s = std::sqrt(D) - q;
        // pow gives NaN for a negative base with a fractional exponent, so the sign is taken out
        // first.
        const double r = s <= 0.0 ? -std::pow(-s, 1.0 / 3.0) : std::pow(s, 1.0 / 3.0);
        x1 = r - f - g / r;
    }
    else
    {
        // D can only be zero or less here if h is too, so the square root is real.
        const double k = std::sqrt(-h);
        // g = q = 0: a triple root at -f; the general form would divide 0 by 0.
        if (k < 1e-12)
            x1 = -f;
        else
        {
            // Rounding can push the ratio just past 1 in size, where acos would return NaN.
            const double phi = std::acos(std::clamp(-q / k, -1.0, 1.0));
            const double kRoot = std::pow(k, 1.0 / 3.0);
            const double R = kRoot - g / kRoot;
            const double r0 = R * std::cos(phi / 3.0) - f;
            const double r1 = R * std::cos((phi + 6.2831854820251465) / 3.0) - f;
            const double r2 = R * std::cos((phi + 12.566370964050293) / 3.0) - f;
            // One root is enough, as the others follow from the division below; the largest is
            // taken.
            x1 = std::max(r0, std::max(r1, r2));
        }
    }

    const float root = float(x1);
    roots[0] = root;
    // Dividing the cubic by (x - root) leaves this quadratic. For 1, -6, 11, -6 the first root is
    // 3, the quotient is 1, -3, 2, and its roots are 2 and 1.
    const float qa = a;
    const float qb = root * a + b;
    const float qc = root * b + c + root * (root * a);
    if (std::fabs(qa) < 1e-5f)
    {
        if (std::fabs(qb) > 1e-5f)
        {
            roots[1] = -qc / qb;
            return 2;
        }
        return 1;
    }
    const float disc = qb * qb - 4.0f * qa * qc;
    // The two remaining roots are complex, so only the first is reported.
    if (disc < 0.0f)
        return 1;
    roots[1] = (std::sqrt(disc) - qb) * 0.5f / qa;
    roots[2] = (-std::sqrt(disc) - qb) * 0.5f / qa;
    return 3;
}

std::pair<float, float> WidenRange(std::pair<float, float> range, const float (&values)[4])
{
    for (float v : values)
        Widen(range, v);
    return range;
}
