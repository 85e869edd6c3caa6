#include "Platform/corlib/Dictionary.h"

namespace corlib
{
namespace
{
bool IsPrime(int32_t value)
{
    if (value < 2)
        return false;
    for (int32_t divisor = 2; static_cast<int64_t>(divisor) * divisor <= value; ++divisor)
    {
        if (value % divisor == 0)
            return false;
    }
    return true;
}
} // namespace

int32_t NextDictionaryCapacity(int32_t minimum)
{
    // Odd primes keep chains short for keys whose hashes share low bits.
    int32_t candidate = minimum < 3 ? 3 : minimum | 1;
    while (!IsPrime(candidate))
        candidate += 2;
    return candidate;
}
} // namespace corlib
