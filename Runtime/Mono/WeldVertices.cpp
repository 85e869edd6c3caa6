/*
 * Welds in one pass over the vertices, in place. After the checks, each vertex is hashed by
 * position to a bucket and compared with the kept vertices chained there; it then either maps to
 * its match or moves to the next free slot at the front. Bucket heads and chain links hold indices
 * of kept vertices, so comparisons read entries that already sit in their final place.
 */
#include "Runtime/Mono/WeldVertices.h"

#include <cmath>
#include <cstring>

#include "Runtime/core/EngineLog.h"

namespace
{
uint32_t WeldFloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t WeldBucketOf(const Vector3f& position, uint32_t bucketMask)
{
    // Unsigned arithmetic wraps, so large bit patterns cannot overflow. Round floats have zeros in
    // their low bits, hence the folding: (1, 0, 0) hashes to 0x3f800000, and only the shift by 22
    // (0xfe) gives a mask of 7 anything to keep, bucket 6.
    const uint32_t hash =
        (WeldFloatBits(position.x) + 11u * WeldFloatBits(position.y) - 17u * WeldFloatBits(position.z)) & 0x7fffffffu;
    return (hash ^ (hash >> 12) ^ (hash >> 22)) & bucketMask;
}

bool WeldAttributesMatch(const WeldVertexAttributes& a, const WeldVertexAttributes& b)
{
    for (int i = 0; i < 4; ++i)
    {
        // Written as a negated <= so that a NaN on either side counts as a mismatch.
        if (!(std::fabs(a.values[i] - b.values[i]) <= 0.000001f))
            return false;
        if (a.words[i] != b.words[i])
            return false;
    }
    return true;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldVertexAttributes>* attributes,
                  dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t count = positions.size();
    const bool withAttributes = attributes != nullptr && !attributes->empty();
    if (withAttributes && attributes->size() != count)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "WeldVertices: %zu attribute records for %zu vertices; nothing welded", attributes->size(),
                        count);
        return false;
    }
    // Indices come from mesh data: check them before anything changes, so a bad
    // list can neither index the remap table out of range nor leave half a weld.
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= count)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "WeldVertices: index %u at position %zu is past the vertex count %zu; nothing welded",
                            static_cast<unsigned>(indices[i]), i, count);
            return false;
        }
    }

    // A power of two, so that bucketCount - 1 works as a bit mask: 5 vertices get 8 buckets, none
    // get 1.
    uint32_t bucketCount = 1;
    while (bucketCount < count)
        bucketCount <<= 1;
    dynamic_array<int32_t> buckets(kMemTempAlloc);
    buckets.ResizeFill(bucketCount, -1);
    dynamic_array<int32_t> chain(kMemTempAlloc);
    chain.ResizeFill(count, -1);
    remap.Resize(count);

    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f position = positions[i];
        const uint32_t bucket = WeldBucketOf(position, bucketCount - 1);
        int32_t match = -1;
        for (int32_t candidate = buckets[bucket]; candidate != -1; candidate = chain[candidate])
        {
            const Vector3f& other = positions[candidate];
            if (other.x != position.x || other.y != position.y || other.z != position.z)
                continue;
            if (withAttributes && !WeldAttributesMatch((*attributes)[candidate], (*attributes)[i]))
                continue;
            match = candidate;
            break;
        }
        if (match != -1)
        {
            remap[i] = match;
            continue;
        }
        // kept never exceeds i, so this overwrites only slots the loop has already passed.
        positions[kept] = position;
        if (withAttributes)
            (*attributes)[kept] = (*attributes)[i];
        remap[i] = static_cast<int32_t>(kept);
        chain[kept] = buckets[bucket];
        buckets[bucket] = static_cast<int32_t>(kept);
        ++kept;
    }

    // Without a merge kept equalled i at each step, so every vertex was written onto itself and
    // remap is the identity.
    if (kept == count)
        return false;
    positions.Resize(kept);
    if (withAttributes)
        attributes->Resize(kept);
    // For vertices A, B, A, C remap is 0, 1, 0, 2, so index 3 becomes 2. An entry is never above
    // its own position, so it still fits 16 bits.
    for (uint16_t& index : indices)
        index = static_cast<uint16_t>(remap[index]);
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap)
{
    return WeldVertices(positions, nullptr, indices, remap);
}
