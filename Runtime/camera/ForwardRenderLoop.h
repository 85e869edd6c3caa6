#pragma once
// The forward render loop: one call draws a list of render-object records
// with the forward passes of their shaders. It picks a subshader per object
// (the vertex-lit ones on rendering path 0 or when the shader has no forward
// subshader), builds each object's light block, expands objects into one draw
// item per usable pass, sorts the items and draws them in device jobs through
// the DrawBatcher, setting passes and per-draw state only on change. Callback
// nodes of the queue run between the items by render queue.
// Main thread; the draw jobs run through the device, on the calling thread.
#include <cstdint>
#include <vector>

#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/camera/RenderLoop.h"

class Camera;
class SharedLightmapSettingsData;
struct ForwardShadows;
class SharedMaterialData;
struct RenderNode;
namespace ShaderLab
{
class RuntimePass;
}

// Draw item flags: 0-7 pass index, 8-15 light mode, 24 first usable pass of
// its object, 25 the object has several usable passes, 26 the pass grabs the
// screen, 27 the object is lightmapped or probe-lit.
enum ForwardItemFlags : uint32_t
{
    kForwardItemFirstPass = 1u << 24,
    kForwardItemSeveralPasses = 1u << 25,
    kForwardItemGrab = 1u << 26,
    kForwardItemLightmappedOrProbeLit = 1u << 27,
};

// Object flags: 0 lightmapped, 1 vertex-lit mode, 2 probe-lit, 3 the
// subshader has no FORWARDADD pass, 4 it takes no additional lights.
enum ForwardObjectFlags : uint32_t
{
    kForwardObjectLightmapped = 1u << 0,
    kForwardObjectVertexLit = 1u << 1,
    kForwardObjectProbeLit = 1u << 2,
    kForwardObjectNoForwardAdd = 1u << 3,
    kForwardObjectNoAdditionalLights = 1u << 4,
};

struct ForwardDrawItem
{
    ShaderLab::RuntimePass* pass = nullptr;
    uint32_t object = 0;
    uint32_t flags = 0;
};

struct ForwardShaderRenderLoop
{
    RenderLoopContext* context = nullptr;
    std::vector<RenderObjectRecord> objects;
    std::vector<uint32_t> objectFlags;
    std::vector<ForwardLightBlock> lightBlocks;
    std::vector<ForwardDrawItem> items;
    LightProbeSnapshot snapshot;
    // The frame's light-probe proxy volumes; a node's lightProbeProxyIndex
    // indexes them.
    std::vector<ProbeVolumeData> proxyVolumes;
    // The light maps the draw jobs bind from (a held reference; null: none).
    const SharedLightmapSettingsData* lightmaps = nullptr;
    // Bit 1 dynamic batching, 2 instancing wanted, 4 some pass grabs the screen.
    uint8_t flags = 0;
    // The opaque call's shadow records (null: no receiver samples shadows).
    const ForwardShadows* shadows = nullptr;
};

bool ForwardPassFilter(bool softVegetation, int32_t passFlags, int32_t lightMode, bool lightmapped, bool rgbmLightmaps,
                       bool vertexLit, bool hasAdditionalLights, const SharedMaterialData* material,
                       const ShaderLab::RuntimePass* pass);
bool CompareForwardOpaque(const ForwardDrawItem& a, const ForwardDrawItem& b, const ForwardShaderRenderLoop& loop,
                          bool distanceSort);
bool CompareForwardTransparent(const ForwardDrawItem& a, const ForwardDrawItem& b, const ForwardShaderRenderLoop& loop);
// Items per draw job: at least 128, else n / jobs + 1.
uint32_t ForwardItemsPerJob(uint32_t items, uint32_t jobs);
// Whether opaque items sort front to back: camera opaque sort mode 1 yes, 2
// no, 0 unless the GPU removes hidden surfaces itself.
bool ForwardOpaqueDistanceSort(int32_t opaqueSortMode);
// The device capability behind mode 0: both back ends of this system remove
// hidden surfaces (the default); tests and other devices may say otherwise.
void SetGpuRemovesHiddenSurfaces(bool removes);
bool GetGpuRemovesHiddenSurfaces();

// Prepares the loop (objects, light blocks, sorted draw items) without drawing.
void PrepareForwardLoop(ForwardShaderRenderLoop& loop, RenderLoopContext& context,
                        const dynamic_array<RenderObjectRecord>& list, int32_t renderingPath, bool opaque);
// The entry the driver uses: prepares and draws the list.
void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& list,
                          int32_t renderingPath, bool opaque, bool dynamicBatchingOff, bool clear);
