#pragma once
// Colour gradients: up to 8 colour keys and 8 alpha keys over time 0-1, stored
// as 16-bit fixed-point times (0 = time 0, 65535 = time 1), evaluated four
// times at once, and bakeable into a small lookup table for particle code.
#include <cstdint>

#include "Runtime/math/Color.h"

struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

// Up to 16 times in ascending order with the gradient's colour at each.
struct GradientLookupTable
{
    ColorRGBA32 m_Colors[16];
    float m_Times[16];
    // Entry i holds 1 / (time i - time i-1); entry 0 is not written.
    float m_InverseDeltas[16];
    int32_t m_Count;
};

// Four colours channel by channel: lane i of each channel belongs to the i-th
// parameter.
struct GradientColors4
{
    float r[4];
    float g[4];
    float b[4];
    float a[4];
};

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;

    enum Mode : int32_t
    {
        kModeBlend = 0, // linear between keys
        kModeFixed = 1, // each key's value covers the stretch that ends at its time
    };

    // White from time 0 to 1: two colour keys and two alpha keys. The implicit
    // destructor does nothing, so gradients copy as plain bytes.
    Gradient();

    // At most 8 keys are taken; times are clamped to [0, 1] and the keys sorted
    // by time, keeping the given order of keys with equal times. Fewer than two
    // keys give two keys of the first key's value at times 0 and 1.
    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);

    // After loading: a count below 2 becomes 2 keys of the first key's value at
    // times 0 and 1.
    void EnsureTwoColorKeys();
    void EnsureTwoAlphaKeys();

    // Colours at four times in [0, 1], each channel rounded to a byte.
    void Evaluate4(const float (&times)[4], ColorRGBA32 (&out)[4]) const;

    // Four parameters at once in blend (piecewise linear) or fixed (step)
    // mode, whatever m_Mode says. Times outside the keys take the end keys; a
    // part (colour or alpha) with fewer than two keys evaluates to 1. Counts
    // above 8 in loaded data are read as 8. No allocation.
    void EvaluateBlend4(const float (&times)[4], GradientColors4& out) const;
    void EvaluateFixed4(const float (&times)[4], GradientColors4& out) const;
    // One parameter, each channel clamped to [0, 1] and rounded to a byte.
    ColorRGBA32 EvaluateBlendColor32(float time) const;
    ColorRGBA32 EvaluateFixedColor32(float time) const;
    // By m_Mode: fixed when it is kModeFixed, else blend.
    ColorRGBA32 EvaluateColor32(float time) const;
    void BuildLookupTable(GradientLookupTable& table) const;

    // r, g, b come from the colour keys, a from the alpha keys.
    ColorRGBAf key[kMaxKeys];
    uint16_t ctime[kMaxKeys];
    uint16_t atime[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};
