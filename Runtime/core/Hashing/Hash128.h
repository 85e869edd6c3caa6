#pragma once
// A 128-bit hash value: 16 bytes that the hash fills as two 64-bit words. The
// default value is all zero. As text it is the 32 lower-case hexadecimal digits
// of its bytes in memory order (little-endian words, hash1 first).
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

struct Hash128
{
    uint64_t hash1 = 0;
    uint64_t hash2 = 0;

    friend bool operator==(const Hash128& a, const Hash128& b) { return a.hash1 == b.hash1 && a.hash2 == b.hash2; }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// The order of every sorted set and map of hashes: the first word, then the
// second, both unsigned.
inline bool Hash128Less(const Hash128& a, const Hash128& b)
{
    return a.hash1 != b.hash1 ? a.hash1 < b.hash1 : a.hash2 < b.hash2;
}

core::string Hash128ToString(const Hash128& hash);
