#pragma once
// PackedBitVector: numbers stored back to back with a fixed bit size, least
// significant bit first. Three forms share the stored type name
// "PackedBitVector": floats quantised over [start, start + range], unsigned
// integers, and unit quaternions (32 bits each).
//
// Stored vectors are outside input: every unpack checks the item count, the
// bit size and the first item against the byte array and refuses (returns
// false, writes nothing) instead of reading past it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"

inline constexpr uint32_t kPackedFloatMaxBits = 24;
inline constexpr uint32_t kPackedIntMaxBits = 32;

struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemVertexData};
    uint8_t m_BitSize = 0;

    void PackFloats(const float* source, uint32_t valuesPerChunk, uint32_t chunkStride, uint32_t chunkCount,
                    uint32_t bitSize, bool adjustBitSize);
    // chunkCount -1 means m_NumItems / valuesPerChunk. False when the stored
    // fields cannot hold the items asked for.
    bool UnpackFloats(float* destination, uint32_t valuesPerChunk, uint32_t chunkStride, uint32_t firstItem,
                      int32_t chunkCount) const;
    // Bit size within limits and enough bytes for m_NumItems items.
    bool IsConsistent() const;
};

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};
    uint8_t m_BitSize = 0;

    void PackInts(const uint16_t* values, uint32_t count);
    void PackInts(const uint32_t* values, uint32_t count);
    bool UnpackInts(uint16_t* destination) const;
    bool UnpackInts(uint32_t* destination) const;
    bool IsConsistent() const;

private:
    template <typename T>
    void PackIntsImpl(const T* values, uint32_t count);
    template <typename T>
    bool UnpackIntsImpl(T* destination) const;
};

struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemVertexData};

    // Quaternions as (x, y, z, w).
    void PackQuats(const float* quaternions, uint32_t count);
    bool UnpackQuats(float* destination) const;
};

namespace CompressedAnimationCurve
{
// Key times as hundredths since min(0, first time), stored as differences.
void CompressTimes(const float* times, uint32_t count, PackedIntVector& out);
// False (output emptied) for an inconsistent vector.
bool DecompressTimes(const PackedIntVector& packed, std::vector<float>& out);
} // namespace CompressedAnimationCurve
