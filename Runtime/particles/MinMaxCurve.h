#pragma once
// Particle settings that are a number or a colour chosen by mode: a constant,
// a curve (gradient) over an input such as the normalized age, or a random pick
// between two of them by the particle's random value r in [0, 1].
//
// Both types own their curves and gradients; a curve or gradient is created
// only when a mode or an accessor needs it (memory label Particles, 16-byte
// aligned) and lives until the owner is destroyed. Copies are deep. A curve
// edited through GetMaxCurve/GetMinCurve needs BuildOptimized afterwards.
// Evaluation is const and allocation-free, safe on worker threads while no
// thread changes the setting.
#include <cstdint>
#include <utility>

#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/particles/PolynomialCurve.h"
#include "Runtime/serialize/TransferField.h"

enum MinMaxCurveState : uint16_t
{
    kMinMaxCurveConstant = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveTwoCurves = 2,
    kMinMaxCurveTwoConstants = 3,
};

enum MinMaxGradientState : uint16_t
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientTwoColors = 2,
    kMinMaxGradientTwoGradients = 3,
    kMinMaxGradientRandomColor = 4,
};

// An AnimationCurve and its two-segment form (scaled by the owner's scalar).
struct alignas(16) MinMaxCurveRecord
{
    AnimationCurve curve;
    TwoSegmentCurve polynomial;
};

class MinMaxCurve
{
public:
    static constexpr uint8_t kFlagOptimized = 1;

    MinMaxCurve();
    ~MinMaxCurve();
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);

    void Init(uint16_t mode, float value);

    MinMaxCurveRecord& GetMaxCurve();
    MinMaxCurveRecord& GetMinCurve();
    const MinMaxCurveRecord* MaxCurveIfPresent() const { return maxCurve; }
    const MinMaxCurveRecord* MinCurveIfPresent() const { return minCurve; }

    bool BuildOptimized();
    // Rebuilds the two-segment forms and stores the result in isOptimized.
    void RefreshPolynomialForm();
    bool IsOptimized() const { return (flags & kFlagOptimized) != 0; }
    bool FitsSegmentedForm() const;

    // (min, max) over inputs in [0, 1] of the value, of its integral from 0 and
    // of its double integral.
    std::pair<float, float> GetValueRange() const;
    std::pair<float, float> GetIntegralRange() const;
    std::pair<float, float> GetDoubleIntegralRange() const;

    // Upper and lower two-segment forms (the lower a copy of the upper outside
    // mode 2). Expects the mode's curves to exist.
    void CopyOptimizedPair(TwoSegmentCurve& upper, TwoSegmentCurve& lower) const;
    // Expects FitsSegmentedForm.
    void BuildSegmentedPair(PiecewiseCubicCurve& upper, PiecewiseCubicCurve& lower) const;

    float Evaluate(float t, float r) const;
    void Evaluate4(const float (&t)[4], const float (&r)[4], float (&out)[4]) const;

    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    uint16_t minMaxState = kMinMaxCurveConstant;
    // Bit 0: isOptimized; the other bits are kept as they are.
    uint8_t flags = 0;
    float minScalar = 0.0f;
    float scalar = 1.0f;

private:
    void SetOptimized(bool optimized);
    MinMaxCurveRecord* EnsureRecord(MinMaxCurveRecord*& record, float owningScalar);
    float EvaluateUnoptimizedCurve(const MinMaxCurveRecord* record, float t) const;

    MinMaxCurveRecord* minCurve = nullptr;
    MinMaxCurveRecord* maxCurve = nullptr;
};

class MinMaxGradient
{
public:
    MinMaxGradient();
    ~MinMaxGradient();
    MinMaxGradient(const MinMaxGradient& other);
    MinMaxGradient& operator=(const MinMaxGradient& other);

    void Reset(uint16_t mode);
    void SetMode(uint16_t mode);
    Gradient& GetMaxGradient();
    Gradient& GetMinGradient();
    const Gradient* MaxGradientIfPresent() const { return maxGradient; }
    const Gradient* MinGradientIfPresent() const { return minGradient; }

    // Lookup tables of the gradients the mode uses: modes 1 and 4 fill out[0]
    // from maxGradient, mode 3 also out[1] from minGradient; others write none.
    void PrepareOptimized(GradientLookupTable (&out)[2]) const;

    ColorRGBA32 EvaluateOne(float t, float r) const;
    void Evaluate4(const float (&t)[4], const float (&r)[4], ColorRGBA32 (&out)[4]) const;

    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    ColorRGBAf minColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf maxColor = ColorRGBAf(1, 1, 1, 1);
    uint16_t minMaxState = kMinMaxGradientColor;

private:
    Gradient* minGradient = nullptr;
    Gradient* maxGradient = nullptr;
};

// a blended towards b in 8-bit steps: w = trunc(r × 255), each channel
// a + floor(((b - a) × w + 128) / 256); never quite reaches b.
ColorRGBA32 BlendColor8Bit(ColorRGBA32 a, ColorRGBA32 b, float r);
// Clamp to [0, 1], × 255, + 0.5, truncate.
ColorRGBA32 PackParticleColor(float r, float g, float b, float a);

VELTO_STRUCT_SERIALIZE_TRAITS(MinMaxCurve, "MinMaxCurve")
VELTO_STRUCT_SERIALIZE_TRAITS(MinMaxGradient, "MinMaxGradient")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MinMaxCurve& value)
{
    value.Transfer(transfer);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, MinMaxGradient& value)
{
    value.Transfer(transfer);
}

#define VELTO_DECLARE_MINMAX_TRANSFERS(Type)                                                                           \
    extern template void Type::Transfer(TypeTreeBuilder&);                                                             \
    extern template void Type::Transfer(DirectBinaryRead&);                                                            \
    extern template void Type::Transfer(SwappedBinaryRead&);                                                           \
    extern template void Type::Transfer(DirectBinaryWrite&);                                                           \
    extern template void Type::Transfer(TolerantBinaryRead&);                                                          \
    extern template void Type::Transfer(IDRemapTransfer&);
VELTO_DECLARE_MINMAX_TRANSFERS(MinMaxCurve)
VELTO_DECLARE_MINMAX_TRANSFERS(MinMaxGradient)
#undef VELTO_DECLARE_MINMAX_TRANSFERS
