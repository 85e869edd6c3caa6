/*
 * Builds, loads, saves and frees a set of precomputed lighting objects, and turns sampled material
 * textures into per-point albedo and emission values. Heap objects come from a Create or Read call
 * and end in the matching Release call, which frees their arrays too. The buffers and the dynamic
 * workspace instead live in memory the caller supplies, sized by the matching Calc function.
 * Material data flows in two steps: an Initialise call samples a texture into the workspace, then
 * an Update call moves the workspace values into the buffer. Emission colours set by hand replace
 * the sampled ones for points first marked dynamic.
 */
#include "Platform/enlighten/EnlightenData.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace Enlighten
{
namespace
{
// Allocates raw 16-byte aligned storage and constructs the object in it with placement new, so it
// must be ended by DeleteKitObject and not by plain delete. Returns null when the allocation
// fails, without running a constructor.
template <typename T>
T* NewKitObject(const char* tag)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(T), 16, tag);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Runs the destructor by hand, as placement new requires, before giving back the storage. The
// object must not be null; the Release functions check that first.
template <typename T>
void DeleteKitObject(T* object, const char* tag)
{
    object->~T();
    GEO_FREE(object, tag);
}

// A zeroed block of count elements of elementSize bytes; null for count 0
// (nothing to hold) and when the size does not fit.
void* NewBlock(uint64_t count, size_t elementSize, const char* tag, bool& ok)
{
    // The flag tells apart the two null results: a null block with ok true means there was nothing
    // to hold, with ok false that the block could not be made.
    ok = true;
    if (count == 0)
        return nullptr;
    // Dividing the limit avoids the overflow that multiplying first could hide. With a 32-bit
    // size_t and 4-byte elements, the largest count let through is 1073741823.
    if (count > std::numeric_limits<size_t>::max() / elementSize)
    {
        ok = false;
        return nullptr;
    }
    const size_t bytes = static_cast<size_t>(count) * elementSize;
    void* block = GEO_ALIGNED_MALLOC(bytes, 16, tag);
    if (block == nullptr)
        ok = false;
    else
        std::memset(block, 0, bytes);
    return block;
}

// Both words must match exactly, so data of any other version is refused rather than converted.
// The 8 bytes are consumed even when the check fails.
bool ReadHeader(Geo::IGeoStream& stream, uint32_t version)
{
    uint32_t header[2] = {};
    return stream.Read(header, 4, 2) == 2 && header[0] == kSerializedMagic && header[1] == version;
}

bool WriteHeader(Geo::IGeoStream& stream, uint32_t version)
{
    const uint32_t header[2] = {kSerializedMagic, version};
    return stream.Write(header, 4, 2) == 2;
}

bool ReadId(Geo::IGeoStream& stream, GeoGuid& id)
{
    return stream.Read(id.bytes, 1, 16) == 16;
}

// Reads a count whose elements take bytesPerElement bytes in what follows;
// false when it is missing or the stream cannot hold that many.
bool ReadBoundedCount(Geo::IGeoStream& stream, uint64_t bytesPerElement, uint32_t& count)
{
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    // The product is taken in 64 bits so that a large count cannot wrap to a small size. Checking
    // it here keeps a corrupt count from causing a huge allocation: 1000 elements of 24 bytes pass
    // only if 24000 bytes remain.
    return static_cast<uint64_t>(count) * bytesPerElement <= static_cast<uint64_t>(Geo::BytesLeft(stream));
}

// A count of 0 succeeds without touching the stream, which suits the null block that NewBlock
// gives for an empty array. A short read counts as failure.
bool ReadArray(Geo::IGeoStream& stream, void* block, size_t elementSize, uint64_t count)
{
    return count == 0 || stream.Read(block, elementSize, static_cast<size_t>(count)) == count;
}

// An object that claims elements but has no block fails here instead of passing null to the
// stream.
bool WriteArray(Geo::IGeoStream& stream, const void* block, size_t elementSize, uint64_t count)
{
    return count == 0 || (block != nullptr && stream.Write(block, elementSize, static_cast<size_t>(count)) == count);
}
} // namespace

// Makes a workspace with zeroed positions and normals, three floats each per point, owned by the
// returned object. A point count of 0 is valid and leaves both arrays null.
InputWorkspace* CreateInputWorkspace(const GeoGuid& id, uint32_t pointCount)
{
    InputWorkspace* object = NewKitObject<InputWorkspace>("InputWorkspace");
    if (object == nullptr)
        return nullptr;
    object->systemId = id;
    object->pointCount = pointCount;
    // Each block needs its own flag, since NewBlock overwrites the flag it is given and a second
    // success would mask a first failure.
    bool positionsOk = false;
    bool normalsOk = false;
    object->positions =
        static_cast<float*>(NewBlock(uint64_t(pointCount) * 3, 4, "InputWorkspace positions", positionsOk));
    object->normals = static_cast<float*>(NewBlock(uint64_t(pointCount) * 3, 4, "InputWorkspace normals", normalsOk));
    if (!positionsOk || !normalsOk)
    {
        ReleaseInputWorkspace(object);
        return nullptr;
    }
    return object;
}

// Makes one texel index per point and, only when there are materials, the id list and one material
// index per point. With a materialCount of 0 the two material arrays are not allocated, and code
// that uses them must check for that.
ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData(const GeoGuid& id, uint32_t pointCount,
                                                                             uint32_t materialCount)
{
    auto* object = NewKitObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
    if (object == nullptr)
        return nullptr;
    object->systemId = id;
    object->pointCount = pointCount;
    bool ok = false;
    object->albedoTexel =
        static_cast<uint32_t*>(NewBlock(pointCount, 4, "ClusterAlbedoWorkspaceMaterialData texels", ok));
    // These start out true so that skipping the material arrays does not count as a failed
    // allocation below.
    bool idsOk = true;
    bool pointsOk = true;
    if (ok && materialCount > 0)
    {
        object->materialCount = materialCount;
        object->materialIds = static_cast<GeoGuid*>(
            NewBlock(materialCount, sizeof(GeoGuid), "ClusterAlbedoWorkspaceMaterialData materials", idsOk));
        object->pointMaterial = static_cast<uint32_t*>(
            NewBlock(pointCount, 4, "ClusterAlbedoWorkspaceMaterialData point materials", pointsOk));
        // The block arrives zeroed, and 0 would be a real index into materialIds, so each point is
        // set explicitly to having no material.
        for (uint32_t p = 0; pointsOk && p < pointCount; ++p)
            object->pointMaterial[p] = kNoMaterial;
    }
    if (!ok || !idsOk || !pointsOk)
    {
        ReleaseClusterAlbedoWorkspaceMaterialData(object);
        return nullptr;
    }
    return object;
}

RadSystemCore* CreateRadSystemCore(const GeoGuid& id, int32_t width, int32_t height)
{
    // Negative sizes must be turned away before the casts below, where they would become enormous
    // unsigned values.
    if (width < 0 || height < 0)
        return nullptr;
    RadSystemCore* object = NewKitObject<RadSystemCore>("RadSystemCore");
    if (object == nullptr)
        return nullptr;
    object->systemId = id;
    object->outputWidth = width;
    object->outputHeight = height;
    bool ok = false;
    // Multiplying as 64-bit values keeps the texel count exact for any two non-negative int32
    // sizes; NewBlock then checks the size in bytes.
    object->texelPoint =
        static_cast<uint32_t*>(NewBlock(uint64_t(width) * uint64_t(height), 4, "RadSystemCore texels", ok));
    if (!ok)
    {
        ReleaseRadSystemCore(object);
        return nullptr;
    }
    return object;
}

// Holds one float per probe, zeroed until the caller or ReadRadProbeSetCore fills it.
RadProbeSetCore* CreateRadProbeSetCore(const GeoGuid& id, uint32_t probeCount)
{
    RadProbeSetCore* object = NewKitObject<RadProbeSetCore>("RadProbeSetCore");
    if (object == nullptr)
        return nullptr;
    object->probeSetId = id;
    object->probeCount = probeCount;
    bool ok = false;
    object->skyVisibility = static_cast<float*>(NewBlock(probeCount, 4, "RadProbeSetCore visibility", ok));
    if (!ok)
    {
        ReleaseRadProbeSetCore(object);
        return nullptr;
    }
    return object;
}

// The length is signed, so it is checked before the cast to uint32_t. Length 0 gives a valid
// object whose bytes pointer is null.
PrecomputedVisibilityData* CreatePrecomputedVisibilityData(int32_t length)
{
    if (length < 0)
        return nullptr;
    auto* object = NewKitObject<PrecomputedVisibilityData>("PrecomputedVisibilityData");
    if (object == nullptr)
        return nullptr;
    object->length = length;
    bool ok = false;
    object->bytes = static_cast<uint8_t*>(NewBlock(uint32_t(length), 1, "PrecomputedVisibilityData bytes", ok));
    if (!ok)
    {
        ReleasePrecomputedVisibilityData(object);
        return nullptr;
    }
    return object;
}

// Reads header, id, point count, then all positions followed by all normals. On failure it returns
// null and frees what it built, but the stream stays wherever reading stopped.
InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream)
{
    GeoGuid id;
    uint32_t count = 0;
    // The 24 bytes a point are three position floats and three normal floats of 4 bytes each. The
    // order of the conditions is the order of the data, as each one advances the stream.
    if (!ReadHeader(stream, kInputWorkspaceVersion) || !ReadId(stream, id) || !ReadBoundedCount(stream, 24, count))
        return nullptr;
    InputWorkspace* object = CreateInputWorkspace(id, count);
    if (object == nullptr)
        return nullptr;
    if (!ReadArray(stream, object->positions, 4, uint64_t(count) * 3) ||
        !ReadArray(stream, object->normals, 4, uint64_t(count) * 3))
    {
        ReleaseInputWorkspace(object);
        return nullptr;
    }
    return object;
}

ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream)
{
    GeoGuid id;
    uint32_t count = 0;
    if (!ReadHeader(stream, kClusterAlbedoWorkspaceVersion) || !ReadId(stream, id) ||
        !ReadBoundedCount(stream, 4, count))
        return nullptr;
    // The material count is stored after the texels, but the object needs both counts at creation,
    // so the texels wait in a temporary array. Its size is already bounded by the bytes left in
    // the stream.
    std::vector<uint32_t> texels(count);
    if (!ReadArray(stream, texels.data(), 4, count))
        return nullptr;
    uint32_t materials = 0;
    // ReadBoundedCount covers only the 16-byte ids, so the second test adds the 4-byte material
    // index that follows for each point. With 10 points and 2 materials, 40 + 32 = 72 bytes must
    // remain.
    if (!ReadBoundedCount(stream, 16, materials) ||
        (materials > 0 && uint64_t(count) * 4 + uint64_t(materials) * 16 > uint64_t(Geo::BytesLeft(stream))))
        return nullptr;
    auto* object = CreateClusterAlbedoWorkspaceMaterialData(id, count, materials);
    if (object == nullptr)
        return nullptr;
    if (count > 0)
        std::memcpy(object->albedoTexel, texels.data(), size_t(count) * 4);
    // The per-point indexes are present in the stream only when there is at least one material;
    // without this test the read would consume data belonging to whatever comes next.
    if (!ReadArray(stream, object->materialIds, sizeof(GeoGuid), materials) ||
        (materials > 0 && !ReadArray(stream, object->pointMaterial, 4, count)))
    {
        ReleaseClusterAlbedoWorkspaceMaterialData(object);
        return nullptr;
    }
    return object;
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream)
{
    GeoGuid id;
    int32_t size[2] = {};
    if (!ReadHeader(stream, kRadSystemCoreVersion) || !ReadId(stream, id) || stream.Read(size, 4, 2) != 2 ||
        size[0] < 0 || size[1] < 0)
        return nullptr;
    const uint64_t texels = uint64_t(size[0]) * uint64_t(size[1]);
    // Two non-negative int32 sizes multiply to less than 2^62, so the count times 4 still fits in
    // 64 bits and the comparison cannot wrap.
    if (texels * 4 > static_cast<uint64_t>(Geo::BytesLeft(stream)))
        return nullptr;
    RadSystemCore* object = CreateRadSystemCore(id, size[0], size[1]);
    if (object == nullptr)
        return nullptr;
    if (!ReadArray(stream, object->texelPoint, 4, texels))
    {
        ReleaseRadSystemCore(object);
        return nullptr;
    }
    return object;
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream)
{
    GeoGuid id;
    uint32_t count = 0;
    if (!ReadHeader(stream, kRadProbeSetCoreVersion) || !ReadId(stream, id) || !ReadBoundedCount(stream, 4, count))
        return nullptr;
    RadProbeSetCore* object = CreateRadProbeSetCore(id, count);
    if (object == nullptr)
        return nullptr;
    if (!ReadArray(stream, object->skyVisibility, 4, count))
    {
        ReleaseRadProbeSetCore(object);
        return nullptr;
    }
    return object;
}

// This format has no header and no id, only the length and then that many bytes, so nothing here
// can detect a wrong kind of data beyond an impossible length.
PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoStream& stream)
{
    int32_t length = 0;
    if (stream.Read(&length, 4, 1) != 1 || length < 0 || length > Geo::BytesLeft(stream))
        return nullptr;
    PrecomputedVisibilityData* object = CreatePrecomputedVisibilityData(length);
    if (object == nullptr)
        return nullptr;
    if (!ReadArray(stream, object->bytes, 1, uint32_t(length)))
    {
        ReleasePrecomputedVisibilityData(object);
        return nullptr;
    }
    return object;
}

// Writes the fields in the order ReadInputWorkspace expects; the two must change together, along
// with the version. The chain stops at the first failed write, leaving the part already written in
// the stream.
bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& object)
{
    return WriteHeader(stream, kInputWorkspaceVersion) && stream.Write(object.systemId.bytes, 1, 16) == 16 &&
           stream.Write(&object.pointCount, 4, 1) == 1 &&
           WriteArray(stream, object.positions, 4, uint64_t(object.pointCount) * 3) &&
           WriteArray(stream, object.normals, 4, uint64_t(object.pointCount) * 3);
}

bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& object)
{
    // Without per-point indexes the material count is written as 0, and the ids are left out as
    // well. The reader relies on this, as it expects both arrays whenever the count is above 0.
    const uint32_t materials = object.pointMaterial != nullptr ? object.materialCount : 0;
    return WriteHeader(stream, kClusterAlbedoWorkspaceVersion) && stream.Write(object.systemId.bytes, 1, 16) == 16 &&
           stream.Write(&object.pointCount, 4, 1) == 1 &&
           WriteArray(stream, object.albedoTexel, 4, object.pointCount) && stream.Write(&materials, 4, 1) == 1 &&
           WriteArray(stream, object.materialIds, sizeof(GeoGuid), materials) &&
           (materials == 0 || WriteArray(stream, object.pointMaterial, 4, object.pointCount));
}

// Stores width and height rather than a texel count; the reader multiplies them again to learn how
// many texels follow.
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& object)
{
    const int32_t size[2] = {object.outputWidth, object.outputHeight};
    return WriteHeader(stream, kRadSystemCoreVersion) && stream.Write(object.systemId.bytes, 1, 16) == 16 &&
           stream.Write(size, 4, 2) == 2 &&
           WriteArray(stream, object.texelPoint, 4, uint64_t(object.outputWidth) * uint64_t(object.outputHeight));
}

bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& object)
{
    return WriteHeader(stream, kRadProbeSetCoreVersion) && stream.Write(object.probeSetId.bytes, 1, 16) == 16 &&
           stream.Write(&object.probeCount, 4, 1) == 1 &&
           WriteArray(stream, object.skyVisibility, 4, object.probeCount);
}

// Mirrors ReadPrecomputedVisibilityData: the length comes first, with no header before it.
bool WritePrecomputedVisibilityData(Geo::IGeoStream& stream, const PrecomputedVisibilityData& object)
{
    return stream.Write(&object.length, 4, 1) == 1 && WriteArray(stream, object.bytes, 1, uint32_t(object.length));
}

// Accepts null. The arrays go first because their pointers are stored in the object, which is gone
// after DeleteKitObject. The Create functions also use their Release function to undo a partly
// built object.
void ReleaseInputWorkspace(InputWorkspace* object)
{
    if (object == nullptr)
        return;
    GEO_FREE(object->positions, "InputWorkspace positions");
    GEO_FREE(object->normals, "InputWorkspace normals");
    DeleteKitObject(object, "InputWorkspace");
}

void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object)
{
    if (object == nullptr)
        return;
    GEO_FREE(object->albedoTexel, "ClusterAlbedoWorkspaceMaterialData texels");
    GEO_FREE(object->materialIds, "ClusterAlbedoWorkspaceMaterialData materials");
    GEO_FREE(object->pointMaterial, "ClusterAlbedoWorkspaceMaterialData point materials");
    DeleteKitObject(object, "ClusterAlbedoWorkspaceMaterialData");
}

void ReleaseRadSystemCore(RadSystemCore* object)
{
    if (object == nullptr)
        return;
    GEO_FREE(object->texelPoint, "RadSystemCore texels");
    DeleteKitObject(object, "RadSystemCore");
}

void ReleaseRadProbeSetCore(RadProbeSetCore* object)
{
    if (object == nullptr)
        return;
    GEO_FREE(object->skyVisibility, "RadProbeSetCore visibility");
    DeleteKitObject(object, "RadProbeSetCore");
}

void ReleasePrecomputedVisibilityData(PrecomputedVisibilityData* object)
{
    if (object == nullptr)
        return;
    GEO_FREE(object->bytes, "PrecomputedVisibilityData bytes");
    DeleteKitObject(object, "PrecomputedVisibilityData");
}

// When there is no core it returns false and leaves width and height untouched.
bool GetTextureSize(const RadSystemCore* core, int32_t& width, int32_t& height)
{
    if (core == nullptr)
        return false;
    width = core->outputWidth;
    height = core->outputHeight;
    return true;
}
namespace
{
// Header of 16 bytes (keeps the values aligned), then four floats a point.
constexpr uint32_t kBufferHeaderBytes = 16;

// Sixteen header bytes plus 16 per point, so 100 points take 1616 bytes. A result of 0 can only
// mean that the size does not fit 32 bits, since even 0 points need 16 bytes.
uint32_t BufferSize(uint32_t pointCount)
{
    const uint64_t bytes = kBufferHeaderBytes + uint64_t(pointCount) * 16;
    return bytes <= 0xFFFFFFFFu ? static_cast<uint32_t>(bytes) : 0;
}

// Lays a buffer out in the caller's memory, which must hold at least BufferSize(pointCount) bytes
// and outlive the buffer. Nothing is allocated; the returned pointer is the given address, and the
// values start as zero.
template <typename T>
T* CreateBuffer(uint32_t pointCount, void* memory)
{
    if (memory == nullptr || BufferSize(pointCount) == 0)
        return nullptr;
    // Clearing must come before the point count is stored, or it would wipe the count.
    std::memset(memory, 0, BufferSize(pointCount));
    T* buffer = static_cast<T*>(memory);
    buffer->pointCount = pointCount;
    return buffer;
}

// The dynamic material workspace: a 16-byte header (the point count, then
// the emission's fixed-point maximum), then per point four floats each of
// the rendered albedo, the rendered emission and a dynamic point's emission
// colour, then one uint32 a point (1: the point's material is dynamic).
constexpr uint32_t kWorkspaceValueBlocks = 3;

// Each point takes 52 bytes: three blocks of four floats (48) and a 4-byte flag. Ten points need
// 16 + 520 = 536 bytes. As with BufferSize, 0 means too large.
uint32_t DynamicWorkspaceSize(uint32_t pointCount)
{
    const uint64_t bytes = uint64_t(kBufferHeaderBytes) + uint64_t(pointCount) * (16 * kWorkspaceValueBlocks + 4);
    return BufferSize(pointCount) != 0 && bytes <= 0xFFFFFFFFu ? static_cast<uint32_t>(bytes) : 0;
}

// Block 0 albedo, 1 emission, 2 dynamic emission colours.
float* WorkspaceValues(DynamicMaterialWorkspace* workspace, uint32_t block)
{
    // The block offset is counted in floats and depends on the stored point count, so that must be
    // set first. With 10 points, block 2 starts at float 80, which is byte 16 + 320 = 336 of the
    // workspace.
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(workspace) + kBufferHeaderBytes) +
           size_t(block) * size_t(workspace->pointCount) * 4;
}

const float* WorkspaceValues(const DynamicMaterialWorkspace* workspace, uint32_t block)
{
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(workspace) + kBufferHeaderBytes) +
           size_t(block) * size_t(workspace->pointCount) * 4;
}

// The float sits right after the 4-byte point count, in the header. It is 0 in a new workspace
// until InitialiseEmissiveBufferFromTexture stores a value.
float& EmissiveMaximum(DynamicMaterialWorkspace* workspace)
{
    return *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(workspace) + 4);
}

float EmissiveMaximum(const DynamicMaterialWorkspace* workspace)
{
    return *reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(workspace) + 4);
}

// Asking for the block one past the last value block gives the address where the flags begin. With
// 10 points that is byte 496, and the 40 bytes of flags end at 536, the full workspace size.
uint32_t* DynamicFlags(DynamicMaterialWorkspace* workspace)
{
    return reinterpret_cast<uint32_t*>(WorkspaceValues(workspace, kWorkspaceValueBlocks));
}

const uint32_t* DynamicFlags(const DynamicMaterialWorkspace* workspace)
{
    return reinterpret_cast<const uint32_t*>(WorkspaceValues(workspace, kWorkspaceValueBlocks));
}

const float* DynamicColours(const DynamicMaterialWorkspace* workspace)
{
    return WorkspaceValues(workspace, 2);
}
} // namespace

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materials)
{
    return materials != nullptr ? DynamicWorkspaceSize(materials->pointCount) : 0;
}

// The memory must hold the size CalcDynamicMaterialWorkspaceSize gives for the same materials, and
// stays the caller's. Zeroing it makes every point non-dynamic, with black values and an emission
// maximum of 0.
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materials,
                                                         void* memory)
{
    if (materials == nullptr || memory == nullptr || DynamicWorkspaceSize(materials->pointCount) == 0)
        return nullptr;
    std::memset(memory, 0, DynamicWorkspaceSize(materials->pointCount));
    auto* workspace = static_cast<DynamicMaterialWorkspace*>(memory);
    workspace->pointCount = materials->pointCount;
    return workspace;
}

namespace
{
// An id with all sixteen bytes set to 0xFF stands for any instance or any mesh.
bool IsAnyGuid(const GeoGuid& guid)
{
    for (uint8_t byte : guid.bytes)
        if (byte != 0xFF)
            return false;
    return true;
}

// The points of the material into the lookup; their count, 0 when the call
// cannot be made or no point has the material.
uint32_t FindMaterialPoints(const DynamicMaterialWorkspace* workspace,
                            const ClusterAlbedoWorkspaceMaterialData* materials, const GeoGuid& material,
                            const GeoGuid& instance, const GeoGuid& mesh, void* lookup)
{
    // Points are linked to materials only, not to instances or meshes, so a call naming a specific
    // instance or mesh is refused rather than applied too widely. The equal point counts keep the
    // indexes found here valid for the workspace arrays.
    if (workspace == nullptr || materials == nullptr || lookup == nullptr || materials->pointMaterial == nullptr ||
        materials->materialIds == nullptr || workspace->pointCount != materials->pointCount || !IsAnyGuid(instance) ||
        !IsAnyGuid(mesh))
        return 0;
    // A linear search that stops at the first equal id; reaching materialCount means the material
    // is not present.
    uint32_t index = 0;
    while (index < materials->materialCount &&
           std::memcmp(materials->materialIds[index].bytes, material.bytes, 16) != 0)
        ++index;
    if (index == materials->materialCount)
        return 0;
    auto* points = static_cast<uint32_t*>(lookup);
    uint32_t found = 0;
    // Packs the matching point numbers at the front of the lookup in ascending order. For
    // pointMaterial 1, 0, 1 and index 1 it stores 0 and 2 and returns 2.
    for (uint32_t p = 0; p < materials->pointCount; ++p)
        if (materials->pointMaterial[p] == index)
            points[found++] = p;
    return found;
}
} // namespace

// Sized for the worst case, in which every point has the material: 4 bytes for each point. It is 0
// when there are no per-point materials to look up.
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materials)
{
    if (materials == nullptr || materials->pointMaterial == nullptr || materials->pointCount == 0)
        return 0;
    const uint64_t bytes = uint64_t(materials->pointCount) * 4;
    return bytes <= 0xFFFFFFFFu ? static_cast<uint32_t>(bytes) : 0;
}

// Marks the material's points so that UpdateEmissiveBuffer takes their colour from the dynamic
// block instead of the sampled one. Until SetMaterialEmissiveColour supplies a colour, those
// points come out black. The lookup is scratch space, overwritten by each successful search.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materials, const GeoGuid& material,
                                         const GeoGuid& instance, const GeoGuid& mesh, void* lookup)
{
    const uint32_t found = FindMaterialPoints(workspace, materials, material, instance, mesh, lookup);
    const auto* points = static_cast<const uint32_t*>(lookup);
    // The flags are located only after a match, because the workspace may be null when nothing was
    // found.
    uint32_t* flags = found > 0 ? DynamicFlags(workspace) : nullptr;
    for (uint32_t i = 0; i < found; ++i)
        flags[points[i]] = 1;
    return found > 0;
}

// Requires an earlier InitialiseMaterialEmissiveAsDynamic for the same material. The colour is
// stored as given; limiting it to the emission maximum is left to UpdateEmissiveBuffer, which must
// run afterwards for the change to reach a buffer.
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                               const GeoGuid& material, const GeoGuid& instance, const GeoGuid& mesh, void* lookup,
                               const float colour[3])
{
    const uint32_t found =
        colour != nullptr ? FindMaterialPoints(workspace, materials, material, instance, mesh, lookup) : 0;
    if (found == 0)
        return false;
    const auto* points = static_cast<const uint32_t*>(lookup);
    const uint32_t* flags = DynamicFlags(workspace);
    // All points are checked before any is written, so a refused call leaves the stored colours as
    // they were.
    for (uint32_t i = 0; i < found; ++i)
        if (flags[points[i]] == 0)
            return false;
    float* colours = WorkspaceValues(workspace, 2);
    for (uint32_t i = 0; i < found; ++i)
    {
        float* out = colours + size_t(points[i]) * 4;
        std::memcpy(out, colour, sizeof(float) * 3);
        out[3] = 1.0f;
    }
    return true;
}

uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    return workspace != nullptr ? BufferSize(workspace->pointCount) : 0;
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    return workspace != nullptr ? CreateBuffer<AlbedoBuffer>(workspace->pointCount, memory) : nullptr;
}

uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    return workspace != nullptr ? BufferSize(workspace->pointCount) : 0;
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    return workspace != nullptr ? CreateBuffer<EmissiveBuffer>(workspace->pointCount, memory) : nullptr;
}

uint32_t CalcInputLightingBufferSize(uint32_t pointCount)
{
    return BufferSize(pointCount);
}

// Unlike the albedo and emissive buffers, this one takes its point count directly rather than from
// an input workspace.
InputLightingBuffer* CreateInputLightingBuffer(uint32_t pointCount, void* memory)
{
    return CreateBuffer<InputLightingBuffer>(pointCount, memory);
}

uint32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
{
    return workspace != nullptr ? workspace->pointCount : 0;
}

// Copies one point's position and normal out, with flags set to 0. On failure the output is not
// changed.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, uint32_t index, InputWorkspaceDebugPoint& point)
{
    if (workspace == nullptr || index >= workspace->pointCount || workspace->positions == nullptr ||
        workspace->normals == nullptr)
        return false;
    std::memcpy(point.position, workspace->positions + size_t(index) * 3, sizeof(point.position));
    std::memcpy(point.normal, workspace->normals + size_t(index) * 3, sizeof(point.normal));
    point.flags = 0;
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, uint32_t index,
                                    const InputLightingBuffer* lighting, float colour[3])
{
    // The lighting buffer has its own point count, which may differ from the workspace's, so the
    // index must lie within both.
    if (workspace == nullptr || lighting == nullptr || colour == nullptr || index >= workspace->pointCount ||
        index >= lighting->pointCount)
        return false;
    const float* values =
        reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(lighting) + kBufferHeaderBytes) +
        size_t(index) * 4;
    std::memcpy(colour, values, sizeof(float) * 3);
    return true;
}

// Steps over the 16-byte header to the first of four floats per point. It takes an untyped
// pointer, so it must be given one of the buffers with this layout, not some other object.
float* GetBufferValues(void* buffer)
{
    return buffer != nullptr ? reinterpret_cast<float*>(static_cast<uint8_t*>(buffer) + kBufferHeaderBytes) : nullptr;
}

namespace
{
// Samples the image into one value block of the workspace: each point takes
// the texel its material data names (0 to 1 a channel, at most maximum); a
// point whose texel lies outside the image is black.
bool SampleTextureIntoWorkspace(DynamicMaterialWorkspace* workspace,
                                const ClusterAlbedoWorkspaceMaterialData* materials, const InputTextureView& texture,
                                uint32_t bufferPoints, uint32_t block, float maximum)
{
    // A row may be longer than its pixels, as with padded rows, but not shorter than 4 bytes a
    // pixel. The three point counts must agree because one loop indexes them all.
    if (workspace == nullptr || materials == nullptr || texture.pixels == nullptr || texture.width <= 0 ||
        texture.height <= 0 || texture.rowPitch < texture.width * 4 || materials->pointCount != bufferPoints ||
        workspace->pointCount != materials->pointCount)
        return false;
    float* values = WorkspaceValues(workspace, block);
    const uint64_t texels = uint64_t(texture.width) * uint64_t(texture.height);
    for (uint32_t i = 0; i < materials->pointCount; ++i)
    {
        float* out = values + size_t(i) * 4;
        // Without a texel table every point gets the largest index, which normally lies past the
        // end of the image and so yields black.
        const uint32_t texel = materials->albedoTexel != nullptr ? materials->albedoTexel[i] : 0xFFFFFFFFu;
        if (texel >= texels)
        {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            continue;
        }
        // The texel number counts pixels without row padding, so it is split into row and column
        // before the pitch applies. With width 4 and pitch 20, texel 6 is row 1, column 2, at byte
        // 20 + 8 = 28.
        const uint8_t* pixel = texture.pixels + size_t(texel / uint32_t(texture.width)) * size_t(texture.rowPitch) +
                               size_t(texel % uint32_t(texture.width)) * 4;
        // Maps a byte to 0 to 1 and then cuts it: with a maximum of 0.5, a byte of 204 gives 0.8
        // and is stored as 0.5. The fourth channel is treated the same way.
        for (int c = 0; c < 4; ++c)
            out[c] = std::min(float(pixel[c]) / 255.0f, maximum);
    }
    return true;
}

bool BufferMatches(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                   uint32_t bufferPoints)
{
    return workspace != nullptr && materials != nullptr && workspace->pointCount == materials->pointCount &&
           materials->pointCount == bufferPoints;
}
} // namespace

// The buffer serves only to check the point count and is not written; the samples go into block 0
// of the workspace, and UpdateAlbedoBuffer copies them on.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                       const ClusterAlbedoWorkspaceMaterialData* materials,
                                       const InputTextureView& texture, const AlbedoBuffer* buffer)
{
    return buffer != nullptr && SampleTextureIntoWorkspace(workspace, materials, texture, buffer->pointCount, 0, 1.0f);
}

bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materials,
                                         const InputTextureView& texture, const EmissiveBuffer* buffer, float maximum)
{
    if (buffer == nullptr || !SampleTextureIntoWorkspace(workspace, materials, texture, buffer->pointCount, 1, maximum))
        return false;
    // Stored only after sampling succeeds, so a refused call keeps the earlier maximum together
    // with the earlier samples it belongs to.
    EmissiveMaximum(workspace) = maximum;
    return true;
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                        AlbedoBuffer* buffer)
{
    if (buffer == nullptr || !BufferMatches(workspace, materials, buffer->pointCount))
        return false;
    // Workspace block and buffer share the layout of four floats a point, so 16 bytes a point can
    // be copied in one go.
    std::memcpy(GetBufferValues(buffer), WorkspaceValues(workspace, 0), size_t(buffer->pointCount) * 16);
    return true;
}

bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace,
                          const ClusterAlbedoWorkspaceMaterialData* materials, EmissiveBuffer* buffer)
{
    if (buffer == nullptr || !BufferMatches(workspace, materials, buffer->pointCount))
        return false;
    // The one stored maximum limits sampled and dynamic points alike. If no emission texture has
    // been sampled yet it is still 0, and the whole buffer becomes black.
    const float maximum = EmissiveMaximum(workspace);
    const float* rendered = WorkspaceValues(workspace, 1);
    const float* colours = DynamicColours(workspace);
    const uint32_t* dynamic = DynamicFlags(workspace);
    float* values = GetBufferValues(buffer);
    for (uint32_t i = 0; i < buffer->pointCount; ++i)
    {
        // The flag picks the source separately for each point, so dynamic and sampled materials
        // can mix in one buffer.
        const float* from = (dynamic[i] != 0 ? colours : rendered) + size_t(i) * 4;
        // Dynamic colours arrive unlimited, so this is where they are cut: 2.0 under a maximum of
        // 1.0 becomes 1.0. std::clamp needs a maximum that is not below 0.
        for (int c = 0; c < 4; ++c)
            values[size_t(i) * 4 + c] = std::clamp(from[c], 0.0f, maximum);
    }
    return true;
}
} // namespace Enlighten
