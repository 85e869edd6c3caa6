#pragma once
// Cubic-polynomial forms of particle curves. Hermite-key curves are slow to
// sample per particle and cannot be integrated as they stand, so the particle
// code converts them into cubic pieces:
// - the two-segment form (at most three keys from time 0 to time 1), kept with
//   every curve of a MinMaxCurve so kernels evaluate four particles at once with
//   one comparison per lane;
// - the segmented form (up to eight pieces), built on demand into temporary
//   storage for closed-form integration over the normalized age.
// Plain data; no allocation; any thread.
#include <cstdint>
#include <utility>

#include "Runtime/math/AnimationCurve.h"

// k3·u³ + k2·u² + k1·u + k0, with u measured from the segment's start.
struct CubicSegment
{
    float k3 = 0.0f;
    float k2 = 0.0f;
    float k1 = 0.0f;
    float k0 = 0.0f;

    float Evaluate(float u) const { return ((k3 * u + k2) * u + k1) * u + k0; }
    void Scale(float s);
    void ScaleEach(float s3, float s2, float s1, float s0);
    // Integral of the cubic from 0 to length.
    float IntegralTo(float length) const;
};

// The cubic between keys left and left + 1 (constant at the left value when a
// slope is stepped), by the curve's own segment computation.
CubicSegment SegmentOfKeys(const AnimationCurve& curve, int left);

struct TwoSegmentCurve
{
    CubicSegment segment0;
    CubicSegment segment1;
    float splitTime = 1.0f;
    // Integral of segment0 over [0, splitTime], stored by DoubleIntegrate.
    float integralAtSplit = 0.0f;

    float Evaluate(float t) const;
    // Valid after Integrate.
    float EvaluateIntegral(float t) const;
    // Valid after DoubleIntegrate.
    float EvaluateDoubleIntegral(float t) const;
    void Evaluate4(const float (&t)[4], float (&out)[4]) const;
    void EvaluateIntegral4(const float (&t)[4], float (&out)[4]) const;
    void EvaluateDoubleIntegral4(const float (&t)[4], float (&out)[4]) const;

    void Integrate();
    void DoubleIntegrate();
};

struct PiecewiseCubicCurve
{
    static constexpr int kMaxSegments = 8;

    CubicSegment segments[kMaxSegments];
    float integralAtStart[kMaxSegments] = {};
    float doubleIntegralAtStart[kMaxSegments] = {};
    float segmentEnd[kMaxSegments] = {};
    int32_t segmentCount = 1;

    float SegmentStart(int i) const { return i == 0 ? 0.0f : segmentEnd[i - 1]; }
    // The first segment whose end is at least t; a time past every end keeps
    // the last segment (extrapolation), so ages a hair above 1 stay finite.
    int FindSegment(float t) const;

    float Evaluate(float t) const;
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void Evaluate4(const float (&t)[4], float (&out)[4]) const;
    // Both integrals at four times at once (after DoubleIntegrate).
    void EvaluateIntegrals4(const float (&t)[4], float (&integral)[4], float (&doubleIntegral)[4]) const;

    void Integrate();
    void DoubleIntegrate();
};

// Fills form when the curve has at most three keys spanning [0, 1] (within
// 1e-4); false leaves form untouched.
bool FitTwoSegment(const AnimationCurve& curve, float multiplier, TwoSegmentCurve& form);
bool FitsSegmented(const AnimationCurve& curve);
// Expects FitsSegmented(curve).
void BuildSegmented(const AnimationCurve& curve, float multiplier, PiecewiseCubicCurve& form);

// (min, max) over t in [0, 1] of the integral; the form must be integrated.
std::pair<float, float> IntegralRange(const TwoSegmentCurve& form);
std::pair<float, float> IntegralRange(const PiecewiseCubicCurve& form);
// (min, max) of the double integral, sampled at 20 times; the form must be
// double-integrated.
std::pair<float, float> DoubleIntegralRange(const TwoSegmentCurve& form);
std::pair<float, float> DoubleIntegralRange(const PiecewiseCubicCurve& form);

// Real roots of a·x³ + b·x² + c·x + d = 0 into roots; returns how many (0-3).
// With three coefficients of a true cubic the largest root comes first.
int SolveCubic(float a, float b, float c, float d, float (&roots)[3]);

std::pair<float, float> WidenRange(std::pair<float, float> range, const float (&values)[4]);
