#pragma once
// System.Decimal: a 96-bit unsigned integer with a sign and a power-of-ten
// scale 0 to 28, the value being (-1)^sign x integer / 10^scale. The words sit
// in the class library's order: flags (scale in bits 16-23, sign in bit 31),
// then the high, low and middle 32 bits of the integer. Only what script code
// here needs: construction from the parts and conversion to double.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"

namespace System
{
struct Decimal
{
    int32_t flags = 0;
    uint32_t hi = 0;
    uint32_t lo = 0;
    uint32_t mid = 0;

    // A scale above 28 raises ArgumentOutOfRangeException.
    static Decimal FromParts(int32_t lo, int32_t mid, int32_t hi, bool isNegative, uint8_t scale);
    int32_t Scale() const { return (flags >> 16) & 0xFF; }
    bool IsNegative() const { return flags < 0; }
    // The nearest double to the value (the integer's three words summed in
    // double, then divided by the power of ten).
    double ToDouble() const;
};
static_assert(sizeof(Decimal) == 16);
} // namespace System

namespace corlib
{
void DescribeDecimal(ambrel::ImageBuilder& image);
} // namespace corlib
