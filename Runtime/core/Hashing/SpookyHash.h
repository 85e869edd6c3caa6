#pragma once
// 128-bit non-cryptographic hash of byte buffers (SpookyHash version 2). The two
// in-values are the seeds and the two out-values the hash, so several fields are
// hashed in a row by passing each result as the seeds of the next call. The
// result is the same on every little-endian machine; it is used for cache keys
// and identifiers, never for security. Thread-safe: no state.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Hashing/Hash128.h"

// Messages shorter than this take the short form; longer ones are consumed in
// 96-byte blocks of twelve 64-bit words.
constexpr size_t kSpookyHashShortLimit = 192;

void SpookyHashV2(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2);
// The short form on its own; valid for any length, but SpookyHashV2 uses it only
// below kSpookyHashShortLimit.
void SpookyHashShort(const void* data, size_t length, uint64_t& hash1, uint64_t& hash2);

// Hashes into a Hash128 whose current value serves as the seeds.
inline void SpookyHashV2(const void* data, size_t length, Hash128& hash)
{
    SpookyHashV2(data, length, hash.hash1, hash.hash2);
}
