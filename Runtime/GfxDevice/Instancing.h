#pragma once
// GPU instancing: runs of renderers sharing a mesh, a material and a pass are
// drawn with one draw per run. Per-instance values (object-to-world matrices,
// their inverses, LOD fade, sprite colour and flip, user properties the shader
// declares in an instancing buffer) go into arrays of one instance sheet per
// chunk; the shader indexes them with its instance index plus
// "velto_BaseInstanceID". Runs on the thread that renders the pass.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

class GpuProgramParameters;

enum InstancingPropertyKind : int32_t
{
    kInstancingNotInstanced = 0,
    kInstancingFloat = 1,
    kInstancingVector = 2,
    kInstancingMatrix = 3,
};

struct InstancingNames
{
    FastPropertyName drawCallInfo, baseInstanceID, objectToWorldArray, worldToObjectArray, lodFadeArray,
        spriteColorArray, spriteFlipArray;
};
// Interned on first use (the property-name table is created if needed).
const InstancingNames& GetInstancingNames();

// What the instanced draw reads of a render node.
struct InstancingRenderNode
{
    Matrix4x4f objectToWorld;
    uint32_t flags = 0; // bit 2: odd negative scale
    ShaderPropertySheet* customSheet = nullptr;
    int32_t meshKey = 0;
    float lodFade = 0.0f;
    int32_t customLayoutHash = 0;
    float spriteColor[4] = {1, 1, 1, 1};
    bool flipX = false;
    bool flipY = false;
    void* drawData = nullptr;
    // Sprite nodes: the identity of the sprite's render data and its four
    // draw parameters (the uv transform); instances share a draw while both
    // match.
    uint64_t spriteDataKey = 0;
    float spriteDrawParameters[4] = {0, 0, 0, 0};
};

struct InstancingItem
{
    uint32_t nodeIndex = 0;
    int32_t subMeshIndex = 0;
};

// A prepared mesh draw: buffers, declaration and the range to draw.
struct InstancedMeshDraw
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStream streams[4];
    int32_t streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    DrawRange range;
};
using PrepareInstancedMeshDraw = bool (*)(const InstancingRenderNode& node, int32_t subMeshIndex, uint32_t channels,
                                          InstancedMeshDraw& out);

struct InstancingLayout
{
    struct Entry
    {
        int32_t name;
        int32_t kind;
    };

    uint32_t maxInstances = 0;
    bool hasObjectToWorld = false;
    bool hasWorldToObject = false;
    bool hasLODFade = false;
    bool hasSpriteFlip = false;
    bool hasSpriteColor = false;
    const ShaderPropertySheet* defaults = nullptr;
    std::vector<Entry> entries;
    uint32_t instancedCount = 0;
    uint32_t bytesPerInstance = 0;

    void Reset();
    void Build(const GpuProgramParameters* const parameterSets[6]);
    bool CanInstanceCustomProperties(const ShaderPropertySheet& sheet) const;
    // Reference count 1; the caller releases it.
    ShaderPropertySheet* CreateInstanceSheet(uint32_t instanceCount) const;
    void FillInstanceValues(ShaderPropertySheet& sheet, uint32_t firstElement, const InstancingItem* items,
                            uint32_t count, const InstancingRenderNode* nodes) const;
};

// The stored LOD fade of an instance: -v for v <= 0, else min(floor(16v), 15) / 16.
float InstancingLODFadeValue(float value);

void DrawInstancedMeshNodes(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                            const InstancingItem* items, uint32_t itemCount, uint32_t channels,
                            PrepareInstancedMeshDraw prepare);

// Sprite draws that are one draw apart: the squared distance of the four draw
// parameters above which two sprites no longer share an instanced draw.
inline constexpr float kInstancedSpriteParameterTolerance = 9.9999994e-11f;

// The sprite form of DrawInstancedMeshNodes: a draw range runs while the
// render data identity (its key shifted right by one) is the same and the draw parameters stay within the tolerance;
// every range prepares its draw.
void DrawInstancedSpriteNodes(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                              const InstancingItem* items, uint32_t itemCount, uint32_t channels,
                              PrepareInstancedMeshDraw prepare);

// Draws the mesh once per chunk of at most maxInstances instances; the count
// is the array size of "velto_ObjectToWorldArray" in sheet.
void DrawMeshInstancedWithProperties(GfxDevice& device, const InstancingLayout& layout,
                                     const ShaderPropertySheet& sheet, const InstancedMeshDraw& mesh,
                                     uint32_t channels);

// The process-wide instancing-support flag, cached from the caps when they
// are finalised.
void CacheInstancingSupport();
bool IsInstancingSupported();
void RegisterInstancingSupportCallback();
void UnregisterInstancingSupportCallback();
