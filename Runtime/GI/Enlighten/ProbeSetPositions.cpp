/*
 * Creates and frees probe position sets in kit memory and moves them through a kit stream as a
 * count followed by the raw records.
 */
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"

#include <new>

#include "Platform/enlighten/GeoKit.h"

ProbeSetPositions* ProbeSetPositions::Create()
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(ProbeSetPositions), 16, "ProbeSetPositions");
    return memory != nullptr ? new (memory) ProbeSetPositions() : nullptr;
}

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    positions->positions.FreeStorage();
    positions->~ProbeSetPositions();
    GEO_FREE(positions, "ProbeSetPositions ptr");
}

bool ReadProbeSetPositions(Geo::IGeoStream& stream, ProbeSetPositions& positions)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    // The product is taken in 64 bits so a huge count cannot wrap past the test. A count of 3
    // needs 48 bytes left in the stream.
    if (uint64_t(count) * sizeof(Vector4f) > static_cast<uint64_t>(Geo::BytesLeft(stream)))
        return false;
    positions.positions.Resize(count, true);
    // A size that differs from the count means the array did not grow, so nothing is read into it.
    if (positions.positions.size() != count)
        return false;
    return count == 0 || stream.Read(positions.positions.data(), sizeof(Vector4f), count) == count;
}

bool WriteProbeSetPositions(Geo::IGeoStream& stream, const ProbeSetPositions& positions)
{
    const uint32_t count = static_cast<uint32_t>(positions.positions.size());
    return stream.Write(&count, 4, 1) == 1 &&
           (count == 0 || stream.Write(positions.positions.data(), sizeof(Vector4f), count) == count);
}
