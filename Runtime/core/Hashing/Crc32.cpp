/*
 * Computes a CRC-32 one byte at a time through a 256-entry table, each entry holding the result of
 * eight single-bit steps.
 */
#include "Runtime/core/Hashing/Crc32.h"

#include <array>

namespace
{
constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) != 0 ? (value >> 1) ^ kCrc32Polynomial : value >> 1;
        table[i] = value;
    }
    return table;
}

// Built at compile time, so the checksum works during static initialisation.
constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
} // namespace

// Takes and returns the raw running value without the final inversion, so one piece's result feeds
// the next; length 0 returns crc unchanged.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kCrc32Table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
