/*
 * Packs integer words, sign and scale into a Decimal, turns one into a double, and registers the
 * four fields with the script image.
 */
#include "Platform/corlib/Decimal.h"

#include <cmath>

#include "Platform/ambrel/ManagedException.h"

namespace System
{
Decimal Decimal::FromParts(int32_t low, int32_t middle, int32_t high, bool isNegative, uint8_t scale)
{
    if (scale > 28)
        ambrel::RaiseArgumentOutOfRange("scale");
    Decimal value;
    // The casts keep the bit pattern: a low word of -1 becomes 4294967295.
    value.lo = static_cast<uint32_t>(low);
    value.mid = static_cast<uint32_t>(middle);
    value.hi = static_cast<uint32_t>(high);
    // Built unsigned because the sign goes into bit 31. Scale 2 and negative give 0x80020000.
    value.flags = static_cast<int32_t>((static_cast<uint32_t>(scale) << 16) | (isNegative ? 0x80000000u : 0u));
    return value;
}

double Decimal::ToDouble() const
{
    // Each step shifts by 2^32: mid 1 and lo 0 give 4294967296. Integers beyond 53 significant
    // bits may be rounded.
    const double integer =
        (static_cast<double>(hi) * 4294967296.0 + static_cast<double>(mid)) * 4294967296.0 + static_cast<double>(lo);
    const double magnitude = integer / std::pow(10.0, Scale());
    // With lo 12345, scale 2 and the sign set this answers -123.45; a negative zero gives -0.0.
    return IsNegative() ? -magnitude : magnitude;
}
} // namespace System

namespace corlib
{
void DescribeDecimal(ambrel::ImageBuilder& image)
{
    image.Add<System::Decimal>("System", "Decimal",
                               [](ambrel::ClassBuilder<System::Decimal>& c)
                               {
                                   c.Field("flags", &System::Decimal::flags, ambrel::kFieldPrivate)
                                       .Field("hi", &System::Decimal::hi, ambrel::kFieldPrivate)
                                       .Field("lo", &System::Decimal::lo, ambrel::kFieldPrivate)
                                       .Field("mid", &System::Decimal::mid, ambrel::kFieldPrivate);
                               });
}
} // namespace corlib
