#pragma once
// Table-driven float-to-half conversion that truncates: the mantissa is cut,
// not rounded, so 65520 stays at the largest finite half (0x7BFF); values above
// the half range become infinity, values below 2^-24 become 0, and a NaN keeps
// the top 10 bits of its payload. Indexed by the float's 8-bit exponent.
#include <bit>
#include <cstdint>

struct FloatToHalfTables
{
    uint16_t m_Base[256];
    uint8_t m_Shift[256];

    constexpr FloatToHalfTables()
        : m_Base()
        , m_Shift()
    {
        for (int e = 0; e < 256; ++e)
        {
            const int exponent = e - 127;
            if (e == 255)
            {
                m_Base[e] = 0x7C00;
                m_Shift[e] = 13;
            }
            else if (exponent <= -25)
            {
                m_Base[e] = 0;
                m_Shift[e] = 24;
            }
            else if (exponent <= -15)
            {
                m_Base[e] = uint16_t(0x400 >> (-exponent - 14));
                m_Shift[e] = uint8_t(-exponent - 1);
            }
            else if (exponent <= 15)
            {
                m_Base[e] = uint16_t((exponent + 15) << 10);
                m_Shift[e] = 13;
            }
            else
            {
                m_Base[e] = 0x7C00;
                m_Shift[e] = 24;
            }
        }
    }

    uint16_t Convert(float value) const
    {
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        const uint32_t exponent = (bits >> 23) & 0xFF;
        return uint16_t(((bits >> 16) & 0x8000) | m_Base[exponent] | ((bits & 0x7FFFFF) >> m_Shift[exponent]));
    }
};

// Built at compile time, so it is ready before any static initialiser runs.
extern const FloatToHalfTables kFloatToHalfTables;

inline uint16_t FloatToHalfTruncating(float value)
{
    return kFloatToHalfTables.Convert(value);
}
