#pragma once
// A 32-bit mask stored as its own serialized type ("BitField", version 2):
// layer masks and other bit sets that scripts see as a value.
#include <cstdint>

struct BitField
{
    uint32_t m_Bits = 0;

    constexpr BitField() = default;
    constexpr explicit BitField(uint32_t bits)
        : m_Bits(bits)
    {
    }
};

inline constexpr bool operator==(const BitField& a, const BitField& b)
{
    return a.m_Bits == b.m_Bits;
}
