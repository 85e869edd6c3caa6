#pragma once
// Second-order spherical harmonics for light probes: 9 coefficients for red,
// then 9 for green, then 9 for blue (27 floats).
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"

struct SphericalHarmonicsL2
{
    static constexpr int kCoefficientCount = 9;
    float m_Coefficients[3 * kCoefficientCount];

    float& Get(int channel, int coefficient) { return m_Coefficients[channel * kCoefficientCount + coefficient]; }
    float Get(int channel, int coefficient) const { return m_Coefficients[channel * kCoefficientCount + coefficient]; }

    void Clear();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds r, g, b to the constant coefficient of each channel.
    void AddAmbient(const ColorRGBAf& color);
    // Expects a unit direction. Adds the light convolved with the cosine lobe.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    // The seven vectors the probe shaders read: (c3, c1, c2, c0 - c6) for r, g, b,
    // then (c4, c5, 3·c6, c7) for r, g, b, then (r8, g8, b8, 1).
    void GetShaderConstants(Vector4f (&out)[7]) const;
};

static_assert(sizeof(SphericalHarmonicsL2) == 108, "27 packed floats");
