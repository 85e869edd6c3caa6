#pragma once
// VeltoEngine.IntSpan: a start and a length of 32-bit integers (8 bytes).
#include <cstdint>

namespace VeltoEngine
{
struct IntSpan
{
    int32_t m_Start, m_Length;

    // start + length, wrapping at 32 bits.
    int32_t GetEnd() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(m_Start) + static_cast<uint32_t>(m_Length));
    }
};
static_assert(sizeof(IntSpan) == 8);
} // namespace VeltoEngine
