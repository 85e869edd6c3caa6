#pragma once
// The positions of one GI probe set's probes, 16 bytes each, as the
// precomputed "pos" data gives them. The object is allocated through the GI
// kit's allocator, its array under label DynamicArray. Main thread only.
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Vector4.h"

namespace Geo
{
class IGeoStream;
}

struct ProbeSetPositions
{
    dynamic_array<Vector4f> positions{kMemDynamicArray};

    // An empty set, or null when the kit allocator refuses.
    static ProbeSetPositions* Create();
    // Frees the array's storage, then the object; null is ignored.
    static void Destroy(ProbeSetPositions* positions);
};
static_assert(sizeof(Vector4f) == 16, "probe positions are stored as 16-byte records");

// Reads a uint32 count and that many 16-byte positions. False when the count
// is missing, when the stream cannot hold that many positions (checked
// before the array grows), or when fewer were read.
bool ReadProbeSetPositions(Geo::IGeoStream& stream, ProbeSetPositions& positions);
// The stored form, for the fixture and seed writers.
bool WriteProbeSetPositions(Geo::IGeoStream& stream, const ProbeSetPositions& positions);
