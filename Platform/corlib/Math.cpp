/*
 * Provides the natural logarithm and the logarithm to a given base, and registers both as
 * overloads of Log.
 */
#include "Platform/corlib/Math.h"

#include <cmath>
#include <limits>

namespace System
{
double Math::Log(double value)
{
    return std::log(value);
}

double Math::Log(double value, double newBase)
{
    if (std::isnan(value))
        return value;
    if (std::isnan(newBase))
        return newBase;
    // Log of 1 is 0, so the division below would give an infinity for a value such as 8.
    if (newBase == 1.0)
        return std::numeric_limits<double>::quiet_NaN();
    // Log of such a base is infinite, and the division would turn 8 into a zero.
    if (value != 1.0 && (newBase == 0.0 || std::isinf(newBase)))
        return std::numeric_limits<double>::quiet_NaN();
    return std::log(value) / std::log(newBase);
}
} // namespace System

namespace corlib
{
void DescribeMath(ambrel::ClassBuilder<System::Math>& c)
{
    constexpr uint32_t kMathStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .Method<static_cast<double (*)(double)>(&System::Math::Log)>("Log", kMathStatic)
        .Method<static_cast<double (*)(double, double)>(&System::Math::Log)>("Log", kMathStatic);
}
} // namespace corlib
