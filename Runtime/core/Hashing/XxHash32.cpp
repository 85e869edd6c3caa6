/*
 * Hashes a byte block by running four 32-bit lanes over 16-byte stripes and joining them into one
 * word, then adding the length, the leftover words and bytes, and a final mix. Input below 16
 * bytes skips the lanes and starts from the seed alone. The arithmetic relies on unsigned wrapping
 * modulo 2^32.
 */
#include "Runtime/core/Hashing/XxHash32.h"

#include <cstring>

namespace
{
constexpr uint32_t kXxPrime1 = 2654435761u;
constexpr uint32_t kXxPrime2 = 2246822519u;
constexpr uint32_t kXxPrime3 = 3266489917u;
constexpr uint32_t kXxPrime4 = 668265263u;
constexpr uint32_t kXxPrime5 = 374761393u;

uint32_t XxRotateLeft(uint32_t value, int count)
{
    // count must be 1 to 31, since a shift by 32 is undefined.
    return (value << count) | (value >> (32 - count));
}

uint32_t XxReadLE32(const unsigned char* bytes)
{
    // Little-endian whatever the host: the hash of a block is the same everywhere.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint32_t XxRound(uint32_t accumulator, uint32_t input)
{
    accumulator += input * kXxPrime2;
    accumulator = XxRotateLeft(accumulator, 13);
    return accumulator * kXxPrime1;
}
} // namespace

uint32_t ComputeXxHash32(const void* data, size_t length, uint32_t seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const unsigned char* end = bytes + length;
    uint32_t hash;
    if (length >= 16)
    {
        // Last position where a whole stripe fits. For 39 bytes it is offset 23, so stripes start
        // at 0 and 16 and the loop ends at 32.
        const unsigned char* limit = end - 16;
        uint32_t v1 = seed + kXxPrime1 + kXxPrime2;
        uint32_t v2 = seed + kXxPrime2;
        uint32_t v3 = seed;
        uint32_t v4 = seed - kXxPrime1;
        do
        {
            v1 = XxRound(v1, XxReadLE32(bytes));
            v2 = XxRound(v2, XxReadLE32(bytes + 4));
            v3 = XxRound(v3, XxReadLE32(bytes + 8));
            v4 = XxRound(v4, XxReadLE32(bytes + 12));
            bytes += 16;
        } while (bytes <= limit);
        hash = XxRotateLeft(v1, 1) + XxRotateLeft(v2, 7) + XxRotateLeft(v3, 12) + XxRotateLeft(v4, 18);
    }
    else
    {
        hash = seed + kXxPrime5;
    }
    hash += static_cast<uint32_t>(length);
    // At most 15 bytes are left here, so this runs up to three times and the byte loop up to three
    // more.
    while (bytes + 4 <= end)
    {
        hash += XxReadLE32(bytes) * kXxPrime3;
        hash = XxRotateLeft(hash, 17) * kXxPrime4;
        bytes += 4;
    }
    while (bytes < end)
    {
        hash += static_cast<uint32_t>(*bytes) * kXxPrime5;
        hash = XxRotateLeft(hash, 11) * kXxPrime1;
        ++bytes;
    }
    // Multiplication carries changes only towards higher bits; the right shifts bring them back
    // down.
    hash ^= hash >> 15;
    hash *= kXxPrime2;
    hash ^= hash >> 13;
    hash *= kXxPrime3;
    hash ^= hash >> 16;
    return hash;
}
