/*
 * Sums light into nine coefficients per colour channel and repacks the totals into the seven
 * vectors that the shaders read. The coefficient array has no initialiser, so a
 * default-initialised object needs Clear before the first call that adds to it. After that, the
 * adding methods only accumulate and may run in whatever order suits the caller, while
 * GetShaderConstants leaves the totals unchanged.
 */
#include "Runtime/math/SphericalHarmonicsL2.h"

void SphericalHarmonicsL2::Clear()
{
    for (float& value : m_Coefficients)
        value = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < 3 * kCoefficientCount; ++i)
        m_Coefficients[i] += other.m_Coefficients[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < 3 * kCoefficientCount; ++i)
        m_Coefficients[i] += other.m_Coefficients[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    // Each basis value times its cosine-lobe convolution factor.
    const float basis[kCoefficientCount] = {
        0.2820948f * 0.2820948f,
        -0.48860252f * y * (-0.32573497f),
        0.48860252f * z * 0.32573497f,
        -0.48860252f * x * (-0.32573497f),
        1.0925485f * x * y * 0.2731371f,
        -1.0925485f * y * z * (-0.2731371f),
        0.9461747f * (z * z - 1.0f / 3.0f) * 0.07884789f,
        -1.0925485f * x * z * (-0.2731371f),
        0.54627424f * (x * x - y * y) * 0.13656855f,
    };
    // A white light along (0, 0, 1) adds about 0.2353 to c0, 0.4706 to c2 and 0.1471 to c6, so c0
    // - c6 + c2 + 3·c6 comes to about 1.
    const float scale = 2.956793f;
    const float channels[3] = {color.r * scale, color.g * scale, color.b * scale};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < kCoefficientCount; ++i)
            Get(channel, i) += channels[channel] * basis[i];
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f (&out)[7]) const
{
    for (int channel = 0; channel < 3; ++channel)
    {
        // The c6 basis varies as 3z² - 1. Its constant part is folded into c0 here, and 3·c6 below
        // is left to multiply z² alone.
        out[channel] = Vector4f(Get(channel, 3), Get(channel, 1), Get(channel, 2), Get(channel, 0) - Get(channel, 6));
        out[3 + channel] = Vector4f(Get(channel, 4), Get(channel, 5), 3.0f * Get(channel, 6), Get(channel, 7));
    }
    out[6] = Vector4f(Get(0, 8), Get(1, 8), Get(2, 8), 1.0f);
}
