#pragma once
// Conversion between 32-bit floats and 16-bit half floats (1 sign, 5 exponent,
// 10 mantissa bits). Half to float is exact. Float to half rounds to nearest
// with ties away from zero (the first dropped bit decides); values beyond the
// half range become infinity and raise the floating-point overflow flag; values
// below half the smallest denormal become +0 whatever their sign; a NaN keeps
// its sign and upper ten mantissa bits, so a NaN whose upper ten bits are zero
// becomes infinity.
//
// The tables are built at compile time, so conversion works from the first
// static initialiser on and is thread-safe.
#include <array>
#include <cstdint>
#include <cstring>

// The float bit pattern of every half value.
extern const std::array<uint32_t, 65536> HalfToFloatTable;
// Indexed by the top 9 bits of a float (sign and exponent): the half sign and
// exponent bits for float exponents 113 to 141, whose rounded mantissa can
// never overflow the half range; 0 for every other exponent.
extern const std::array<uint16_t, 512> HalfExponentTable;
extern const bool HalfConversionReady;

// Every float the table cannot take: half denormals and underflow, the top half
// exponent (which may round to infinity), infinities and NaNs. The result is the
// half bit pattern, sign-extended.
int16_t FloatToHalfSlow(uint32_t floatBits);

inline uint16_t FloatToHalfRounded(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7FFFFFFFu) == 0)
        return 0;
    const uint32_t signAndExponent = HalfExponentTable[bits >> 23];
    if (signAndExponent != 0)
    {
        // A mantissa rounded up past 10 bits carries into the exponent, which
        // is exactly the next half.
        return static_cast<uint16_t>(signAndExponent + (((bits & 0x007FFFFFu) + 0x1000u) >> 13));
    }
    return static_cast<uint16_t>(FloatToHalfSlow(bits));
}

inline float HalfToFloat(uint16_t half)
{
    float value;
    std::memcpy(&value, &HalfToFloatTable[half], sizeof(value));
    return value;
}
