#pragma once
// The packed form of a quaternion rotation curve, as compressed clips store
// their rotation curves: key times as deltas in hundredths of a second, key
// values as 32-bit "smallest three" quaternions, slopes as 6-bit floats over
// their common range. Every vector is one little-endian bit stream (bit n is
// bit n mod 8 of byte n / 8), items packed from their low bits up.
//
// Stored data is outside input: Decompress checks the item counts against the
// key count (n values, 4n or 8n slope floats), the bit sizes and the byte
// counts, and loads a damaged record as an empty curve with one logged error.
#include <cstdint>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

// Integer layout: item i is bits [i × bitSize, (i + 1) × bitSize).
struct PackedIntegerVector
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data{kMemAnimation};

    void EncodeIntegers(const uint32_t* items, size_t count);
    // False (out untouched) when the stored sizes do not hold the items.
    bool DecodeIntegers(dynamic_array<uint32_t>& out) const;
};

// Quaternion layout: 32 bits per item.
struct PackedQuaternionVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemAnimation};

    void EncodeQuaternions(const Quaternionf* items, size_t count);
    bool DecodeQuaternions(dynamic_array<Quaternionf>& out) const;
};

// Float layout: item q stands for m_Start + q × m_Range / (2^bitSize − 1).
// Its own name: the mesh's packed float vector has another layout, and two
// classes of one name in one program share one constructor.
struct PackedCurveFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data{kMemAnimation};

    void EncodeFloats(const float* items, size_t count, int bitSize);
    bool DecodeFloats(dynamic_array<float>& out) const;
};

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedIntegerVector m_Times;
    PackedQuaternionVector m_Values;
    PackedCurveFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static void Compress(CompressedAnimationCurve& out, const QuaternionCurve& curve);
    // False for a damaged record: out then has no keys (path and infinities
    // are still set) and one error is logged.
    static bool Decompress(const CompressedAnimationCurve& in, QuaternionCurve& out);
};
