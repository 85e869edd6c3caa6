#pragma once
// The GI kit's precomputed data objects and their stored forms. Each stored
// object begins with the 32-bit magic kSerializedMagic and a 32-bit version
// of its own; the readers accept only that version and answer null for
// another magic, another version, a stream that ran short, or a count that
// the bytes left in the stream cannot hold (checked before anything is
// allocated, so damaged data never asks for more memory than the file has).
// Numbers are little-endian.
//
// Bodies after magic and version (our own formats):
//   InputWorkspace (16): id[16], uint32 n, n × 3 floats positions,
//                        n × 3 floats normals.
//   ClusterAlbedoWorkspaceMaterialData (12): id[16], uint32 n, n × uint32
//                        albedo texel of each input point (kNoTexel none),
//                        uint32 m, m × 16-byte material GUIDs, and when m > 0
//                        n × uint32 material of each point (an index into the
//                        GUIDs; kNoMaterial or beyond: none).
//   RadSystemCore (37):  id[16], int32 width, int32 height, width × height ×
//                        uint32 input point of each output texel (kNoPoint none).
//   RadProbeSetCore (40): id[16], uint32 n, n × float sky visibility.
//   PrecomputedVisibilityData (no header): int32 length, length bytes.
//
// Every object and block is allocated through the installed Geo allocator
// and released with the matching Release function. No shared state.
#include <cstdint>

#include "Platform/enlighten/GeoKit.h"

namespace Enlighten
{
constexpr uint32_t kSerializedMagic = 0xAD105174u;
constexpr uint32_t kInputWorkspaceVersion = 16;
constexpr uint32_t kClusterAlbedoWorkspaceVersion = 12;
constexpr uint32_t kRadSystemCoreVersion = 37;
constexpr uint32_t kRadProbeSetCoreVersion = 40;
constexpr uint32_t kNoTexel = 0xFFFFFFFFu;
constexpr uint32_t kNoPoint = 0xFFFFFFFFu;
constexpr uint32_t kNoMaterial = 0xFFFFFFFFu;

struct GeoGuid
{
    uint8_t bytes[16] = {};
};

struct InputWorkspace
{
    GeoGuid systemId;
    uint32_t pointCount = 0;
    float* positions = nullptr; // pointCount × 3
    float* normals = nullptr;   // pointCount × 3
};

struct ClusterAlbedoWorkspaceMaterialData
{
    GeoGuid systemId;
    uint32_t pointCount = 0;
    uint32_t* albedoTexel = nullptr; // pointCount
    uint32_t materialCount = 0;
    GeoGuid* materialIds = nullptr;    // materialCount
    uint32_t* pointMaterial = nullptr; // pointCount when materialCount > 0
};

struct RadSystemCore
{
    GeoGuid systemId;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    uint32_t* texelPoint = nullptr; // outputWidth × outputHeight
};

struct RadProbeSetCore
{
    GeoGuid probeSetId;
    uint32_t probeCount = 0;
    float* skyVisibility = nullptr; // probeCount
};

struct PrecomputedVisibilityData
{
    int32_t length = 0;
    uint8_t* bytes = nullptr; // 16-byte aligned
};

// Zero-filled objects of the given sizes, for writers and tests; null when a
// size is negative or an allocation fails.
InputWorkspace* CreateInputWorkspace(const GeoGuid& id, uint32_t pointCount);
// With materialCount > 0 every point starts with kNoMaterial.
ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData(const GeoGuid& id, uint32_t pointCount,
                                                                             uint32_t materialCount = 0);
RadSystemCore* CreateRadSystemCore(const GeoGuid& id, int32_t width, int32_t height);
RadProbeSetCore* CreateRadProbeSetCore(const GeoGuid& id, uint32_t probeCount);
PrecomputedVisibilityData* CreatePrecomputedVisibilityData(int32_t length);

InputWorkspace* ReadInputWorkspace(Geo::IGeoStream& stream);
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream);
RadSystemCore* ReadRadSystemCore(Geo::IGeoStream& stream);
RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoStream& stream);
PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoStream& stream);

bool WriteInputWorkspace(Geo::IGeoStream& stream, const InputWorkspace& object);
bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& stream, const ClusterAlbedoWorkspaceMaterialData& object);
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& object);
bool WriteRadProbeSetCore(Geo::IGeoStream& stream, const RadProbeSetCore& object);
bool WritePrecomputedVisibilityData(Geo::IGeoStream& stream, const PrecomputedVisibilityData& object);

// Free the data blocks and then the object; null is ignored.
void ReleaseInputWorkspace(InputWorkspace* object);
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object);
void ReleaseRadSystemCore(RadSystemCore* object);
void ReleaseRadProbeSetCore(RadProbeSetCore* object);
void ReleasePrecomputedVisibilityData(PrecomputedVisibilityData* object);

// Per-point material inputs the engine fills before an albedo update. The
// dynamic material workspace is the system's material state: per input
// point the albedo and emission sampled from the images the engine rendered
// and the emission colour of a point whose material was made dynamic. The
// albedo and emissive buffers hold the values the solver reads (four floats
// a point); they are filled from the workspace by UpdateAlbedoBuffer and
// UpdateEmissiveBuffer only, so what reaches the solver is what the
// workspace held when the buffers were last updated. Sizes come from the
// Calc functions; the Create functions build the object in memory of that
// size that the caller allocated (through the kit allocator) and answer null
// for a null source or null memory.
struct DynamicMaterialWorkspace
{
    uint32_t pointCount;
};
struct AlbedoBuffer
{
    uint32_t pointCount;
};
struct EmissiveBuffer
{
    uint32_t pointCount;
};
uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materials);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materials,
                                                         void* memory);
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
// The four floats of each point, after the object's header.
float* GetBufferValues(void* buffer);

// The lit input points: what each input point of a system received of the
// lights in the kit's last solve of it (the direct light, before the
// environment and the bounce; zero before the first solve), four floats a
// point after the buffer's header like the material buffers. The update
// manager copies a system's into a buffer it allocates through the kit
// allocator with the tag kInputLightingBufferTag; the caller frees it with
// GEO_FREE and that tag.
struct InputLightingBuffer
{
    uint32_t pointCount;
};
constexpr const char* kInputLightingBufferTag = "inputBuffer";
uint32_t CalcInputLightingBufferSize(uint32_t pointCount);
InputLightingBuffer* CreateInputLightingBuffer(uint32_t pointCount, void* memory);

// 0 for a null workspace.
uint32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
// One input point for debugging. The kit keeps no per-point flags: 0.
struct InputWorkspaceDebugPoint
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
};
// False for a null workspace or an index past its points.
bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, uint32_t index, InputWorkspaceDebugPoint& point);
// The point's lit colour from a copied input lighting buffer; false for a
// null argument or an index past the workspace's or the buffer's points.
bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, uint32_t index,
                                    const InputLightingBuffer* lighting, float colour[3]);

// The fast emissive path: the points of one material take an emission
// colour of their own, kept in the dynamic material workspace, in place of
// the rendered emission texture. The lookup memory (of
// CalcMaterialGuidsLookupWorkspaceSize bytes, 0 when the material data names
// no materials) is scratch for one call. Our data names materials only, so
// the instance and mesh GUIDs must be all ones (any). Both calls are false
// for a null argument, material data that does not name the material or
// has no point of it, or buffers of another point count; setting a colour
// is also false before the material was made dynamic.
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materials);
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materials, const GeoGuid& material,
                                         const GeoGuid& instance, const GeoGuid& mesh, void* lookup);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                               const GeoGuid& material, const GeoGuid& instance, const GeoGuid& mesh, void* lookup,
                               const float colour[3]);

// An RGBA32 image the engine rendered a system's materials into.
struct InputTextureView
{
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowPitch = 0;
};
// Each point of the workspace takes the texel of the image its material
// data names (0 to 1 a channel) as its albedo; a point whose texel lies
// outside the image is black. The buffer is the one the values are for:
// false for a null argument, an empty image, or a workspace, material data
// or buffer of another point count. The buffer itself is not written.
bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                       const ClusterAlbedoWorkspaceMaterialData* materials,
                                       const InputTextureView& texture, const AlbedoBuffer* buffer);
// The same for the points' emission, each channel held at the fixed-point
// maximum, which the workspace keeps for the emissive buffer.
bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                         const ClusterAlbedoWorkspaceMaterialData* materials,
                                         const InputTextureView& texture, const EmissiveBuffer* buffer, float maximum);
// Fill the buffers the solver reads from the workspace: the albedo as
// sampled; the emission as sampled, or the colour of a point whose material
// was made dynamic, each channel within 0 and the maximum. False for a null
// argument or counts that differ.
bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materials,
                        AlbedoBuffer* buffer);
bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* workspace,
                          const ClusterAlbedoWorkspaceMaterialData* materials, EmissiveBuffer* buffer);

// The size of the albedo texture the system's materials are rendered into:
// the core's output size. False for a null core.
bool GetTextureSize(const RadSystemCore* core, int32_t& width, int32_t& height);
} // namespace Enlighten
