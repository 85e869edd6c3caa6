#include "Runtime/core/Hashing/Half.h"

#include <array>

namespace
{
constexpr uint32_t HalfBitsToFloatBits(uint32_t half)
{
    const uint32_t sign = (half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;

    if (exponent == 0x1F)
        return sign | 0x7F800000u | (mantissa << 13); // infinity or NaN
    if (exponent != 0)
        return sign | ((exponent + 112) << 23) | (mantissa << 13);
    if (mantissa == 0)
        return sign; // signed zero

    // A denormal: shift the mantissa up until its leading 1 becomes the implied
    // bit, lowering the exponent once per shift.
    uint32_t floatExponent = 113;
    while ((mantissa & 0x400u) == 0)
    {
        mantissa <<= 1;
        --floatExponent;
    }
    return sign | (floatExponent << 23) | ((mantissa & 0x3FFu) << 13);
}

void RaiseFloatOverflow()
{
    // The squares overflow single precision, which sets the overflow flag the
    // way a hardware conversion would.
    volatile float value = 1e10f;
    for (int i = 0; i < 10; ++i)
        value = value * value;
}

constexpr std::array<uint32_t, 65536> MakeHalfToFloatTable()
{
    std::array<uint32_t, 65536> table{};
    for (uint32_t half = 0; half < 65536; ++half)
        table[half] = HalfBitsToFloatBits(half);
    return table;
}

constexpr std::array<uint16_t, 512> MakeHalfExponentTable()
{
    std::array<uint16_t, 512> table{};
    for (uint32_t index = 0; index < 512; ++index)
    {
        const uint32_t exponent = index & 0xFFu;
        const uint32_t sign = (index & 0x100u) != 0 ? 0x8000u : 0u;
        table[index] = exponent >= 113 && exponent <= 141 ? static_cast<uint16_t>(sign | ((exponent - 112) << 10)) : 0;
    }
    return table;
}
} // namespace

// Built by the compiler: the program's start-up neither computes nor writes
// them.
constinit const std::array<uint32_t, 65536> HalfToFloatTable = MakeHalfToFloatTable();
constinit const std::array<uint16_t, 512> HalfExponentTable = MakeHalfExponentTable();
constinit const bool HalfConversionReady = true;

int16_t FloatToHalfSlow(uint32_t floatBits)
{
    const uint32_t sign = (floatBits >> 16) & 0x8000u;
    const int32_t floatExponent = static_cast<int32_t>((floatBits >> 23) & 0xFFu);
    uint32_t mantissa = floatBits & 0x007FFFFFu;
    int32_t exponent = floatExponent - 112;

    if (exponent <= 0)
    {
        // Below the smallest half denormal by more than a rounding step: zero,
        // without the sign.
        if (exponent < -10)
            return 0;
        mantissa = (mantissa | 0x00800000u) >> (113 - floatExponent);
        if ((mantissa & 0x1000u) != 0)
            mantissa += 0x2000u;
        return static_cast<int16_t>(sign | (mantissa >> 13));
    }

    if (floatExponent == 0xFF)
    {
        if (mantissa == 0)
            return static_cast<int16_t>(sign | 0x7C00u);
        return static_cast<int16_t>(sign | 0x7C00u | (mantissa >> 13));
    }

    if ((floatBits & 0x1000u) != 0)
    {
        mantissa += 0x2000u;
        if ((mantissa & 0x00800000u) != 0)
        {
            mantissa = 0;
            exponent += 1;
        }
    }
    if (exponent >= 31)
    {
        RaiseFloatOverflow();
        return static_cast<int16_t>(sign | 0x7C00u);
    }
    return static_cast<int16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}
