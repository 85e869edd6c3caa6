#pragma once
// xxHash32: a fast non-cryptographic 32-bit hash of a byte block with a seed.
// Thread-safe, no state.
#include <cstddef>
#include <cstdint>

uint32_t ComputeXxHash32(const void* data, size_t length, uint32_t seed);
