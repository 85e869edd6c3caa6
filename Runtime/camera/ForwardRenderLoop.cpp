#include "Runtime/camera/ForwardRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ForwardShadows.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Containers/ThreadScratch.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"

namespace
{
bool s_GpuRemovesHiddenSurfaces = true;

constexpr uint32_t kForwardMinItemsPerJob = 128;
// Whether a light's shadow mask mixes with its real-time shadows
// (LIGHTMAP_SHADOW_MIXING for shadow-mask lights): the light-map settings
// here keep no mixed lighting mode, so it never does.
constexpr bool kForwardShadowMaskMixing = false;

uint32_t ItemPassIndex(const ForwardDrawItem& item)
{
    return item.flags & 0xFFu;
}
int32_t ItemLightMode(const ForwardDrawItem& item)
{
    return static_cast<int32_t>((item.flags >> 8) & 0xFFu);
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

bool NodeIsLightmapped(const RenderNode& node)
{
    return node.settings.lightmapIndex < 0xFFFE || node.settings.realtimeLightmapIndex < 0xFFFE;
}

uint32_t LightmapPair(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.settings.realtimeLightmapIndex) << 16) | node.settings.lightmapIndex;
}

int32_t ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

// Step 4-5 of the opaque order (and the transparent tail): 0 when equal.
// Answers -1 when a goes first, 1 when b does.
int32_t CompareForwardBatchingKeys(const ForwardDrawItem& a, const ForwardDrawItem& b,
                                   const ForwardShaderRenderLoop& loop, bool distanceSort, bool transparent)
{
    const RenderObjectRecord& ra = loop.objects[a.object];
    const RenderObjectRecord& rb = loop.objects[b.object];
    const RenderNode& na = loop.context->nodes->GetNode(ra.nodeIndex);
    const RenderNode& nb = loop.context->nodes->GetNode(rb.nodeIndex);
    const bool batchedA = na.settings.staticBatchSubMeshCount != 0;
    const bool batchedB = nb.settings.staticBatchSubMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA ? -1 : 1;
    const auto order = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    int32_t c = 0;
    if (batchedA)
    {
        if ((c = order(ra.materialKey, rb.materialKey)) != 0)
            return c;
        if ((c = order(static_cast<uint32_t>(na.staticBatchKey), static_cast<uint32_t>(nb.staticBatchKey))) != 0)
            return c;
        return order(na.settings.staticBatchFirstSubMesh, nb.settings.staticBatchFirstSubMesh);
    }
    if (distanceSort && (c = order(FloatBits(ra.sortKey) >> 24, FloatBits(rb.sortKey) >> 24)) != 0)
        return c;
    if ((c = order(LightmapPair(na), LightmapPair(nb))) != 0)
        return c;
    if ((c = order(ShaderID(ra.shader), ShaderID(rb.shader))) != 0)
        return c;
    if ((c = order(ra.materialKey, rb.materialKey)) != 0)
        return c;
    if ((c = order(ItemPassIndex(a), ItemPassIndex(b))) != 0)
        return c;
    if (transparent)
        return order(a.object, b.object);
    if ((c = order(rb.staticBatchKey, ra.staticBatchKey)) != 0)
        return c;
    if ((c = order(rb.sortKey, ra.sortKey)) != 0)
        return c;
    if ((c = order(nb.canvasOrder, na.canvasOrder)) != 0)
        return c;
    return order(a.object, b.object);
}

// ---- Draw jobs ----

struct ForwardShaderRenderLoopScratch : ArgScratch
{
    PassApplyContext passContext;
    ForwardShaderRenderLoop* loop = nullptr;
    uint32_t firstItem = 0;
    uint32_t endItem = 0;
    uint32_t firstCallback = 0;
    int32_t currentQueue = 0;
    int32_t startQueue = 0;
    int32_t endQueue = 0;
    bool lastJob = false;
    bool dynamicBatching = false;
};

void RunCallbackNode(RenderNodeQueue& nodes, uint32_t index, PassApplyContext& context)
{
    static const int32_t s_InstancingOn = ShaderKeywordRegistry::Intern("INSTANCING_ON");
    if (s_InstancingOn >= 0 && s_InstancingOn < 256)
        context.keywords.Reset(s_InstancingOn);
    const RenderNode& node = nodes.GetNode(index);
    if (node.customRender != nullptr)
        node.customRender(nodes, index, 0, 0);
}

void ForwardDrawJob(ArgScratch* record, void*)
{
    auto& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(record);
    ForwardShaderRenderLoop& loop = *scratch.loop;
    RenderLoopContext& context = *loop.context;
    RenderNodeQueue& nodes = *context.nodes;
    PassApplyContext& pass = scratch.passContext;
    const bool suppress = context.suppressRenderCallbacks;
    ILightsService& lights = LightsServiceSlot().Get();
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();

    DrawBatcher batcher(&scratch, nodes, scratch.dynamicBatching, (loop.flags & 4u) != 0, pass.graphicsJobs != 0);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    LightmapSTState lightmapST;
    lightmapST.Init(batcher);
    SHState sh;
    sh.Init(batcher);
    ReflectionProbeState reflections;
    reflections.Init(batcher);
    ProbeVolumeState probeVolume;
    probeVolume.Init(batcher, pass.keywords);
    SetDefaultPerDrawValues(batcher, lightmapST);

    const uint32_t nodeCount = nodes.GetNodeCount();
    uint32_t callback = std::max(scratch.firstCallback, nodes.GetOrdinaryNodeCount());
    int32_t currentQueue = scratch.currentQueue;
    while (callback < nodeCount && nodes.GetNode(callback).callbackQueue < currentQueue)
        ++callback;

    DrawState previous;
    bool havePrevious = false;
    int32_t previousLightMode = -1;
    bool shadowStateActive = false;
    const float zeroSH[kProbeSHFloats] = {};
    for (uint32_t i = scratch.firstItem; i < scratch.endItem; ++i)
    {
        const ForwardDrawItem& item = loop.items[i];
        const RenderObjectRecord& object = loop.objects[item.object];
        const RenderNode& node = nodes.GetNode(object.nodeIndex);
        if (object.renderQueue > currentQueue)
        {
            batcher.Flush(0);
            if (!suppress)
            {
                while (callback < nodeCount && nodes.GetNode(callback).callbackQueue <= object.renderQueue)
                {
                    RunCallbackNode(nodes, callback++, pass);
                    havePrevious = false;
                }
            }
            currentQueue = object.renderQueue;
        }
        const SharedMaterialData* material = node.materials[object.materialIndex].shared;
        const int32_t lightMode = ItemLightMode(item);
        const bool odd = (node.transformType & 4) != 0;
        const int32_t fadeKind = node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? 3 : 0;
        DrawState state;
        state.material = material;
        state.shader = object.shader;
        state.pass = item.pass;
        state.perObject = (object.subShader & kDrawStateSubShaderMask) | (odd ? kDrawStateOddNegativeScale : 0) |
                          (fadeKind << kDrawStateLODFadeShift);
        state.lightmapIndices = LightmapPair(node);
        state.lightBlock = &loop.lightBlocks[item.object];
        uint32_t nodeFlags = static_cast<uint32_t>(node.batchingKey[0]) & 0xFFu;
        if ((item.flags & kForwardItemLightmappedOrProbeLit) != 0)
            nodeFlags &= ~2u;

        const bool forwardAdd = lightMode == ShaderLab::kLightModeForwardAdd;
        // The base pass samples the main light's shadows.
        const ForwardShadowRecord* mainShadow = loop.shadows != nullptr &&
                                                        lightMode == ShaderLab::kLightModeForwardBase &&
                                                        (node.settings.flags & kRendererReceiveShadows) != 0
                                                    ? loop.shadows->Find(loop.lightBlocks[item.object].mainLight)
                                                    : nullptr;
        if (mainShadow != nullptr)
            state.perObject |= kDrawStateReceiveShadows;
        // A new volume changes the keyword, so the pass's variant: the pass
        // is set again.
        const bool volumeChanged =
            !loop.proxyVolumes.empty() &&
            probeVolume.SetIfChanged(node.lightProbeProxyIndex, loop.proxyVolumes, pass.keywords);
        bool newDraw = forwardAdd || previousLightMode == ShaderLab::kLightModeForwardAdd || !havePrevious ||
                       volumeChanged || CompareDrawStates(state, previous) != 0 ||
                       CanAppendToBatch(batcher, node, nodeFlags) != 0;
        if (newDraw)
        {
            batcher.Flush(0);
            previous = state;
            havePrevious = true;
            SetLODFadeKeywords(pass, fadeKind == 3 ? -1 : fadeKind);
            SetOddNegativeScale(batcher.PerDrawProperties(), odd);
            // Light-map keywords select the variant and the textures are
            // built-in slots: both before the pass applies.
            if (GfxDevice* device = batcher.GetDevice())
                ambientLighting.SetupLightmaps(loop.lightmaps, node, pass.keywords, *device);
        }
        lightmapST.Apply(node);
        lodFade.Set(node.lodFade);
        const ForwardLightBlock& block = loop.lightBlocks[item.object];
        sh.SetIfChanged(lightMode == ShaderLab::kLightModeForwardBase ? block.sh : zeroSH);
        ReflectionProbeData probes = reflections.current;
        ambientLighting.NodeReflectionProbes(node, probes);
        reflections.SetIfChanged(probes);
        if (!forwardAdd)
        {
            if (newDraw)
            {
                if (mainShadow != nullptr)
                {
                    ApplyShadowReceiver(*loop.shadows, *context.camera, state, mainShadow, true,
                                        batcher.PerDrawProperties(), pass);
                    shadowStateActive = true;
                }
                else if (shadowStateActive)
                {
                    ShadowsServiceSlot().Get().ClearShadowKeywords(pass.keywords);
                    shadowStateActive = false;
                }
                // Light keywords select the pass's variant: set before it applies.
                if (lightMode == ShaderLab::kLightModeForwardBase)
                {
                    lights.SetForwardBaseLights(block, batcher.PerDrawProperties(), pass.keywords);
                    if (GfxDevice* device = batcher.GetDevice())
                        ambientLighting.SetupLightShadowMask(loop.lightmaps, node, block.mainLight,
                                                             kForwardShadowMaskMixing, pass.keywords, *device);
                }
                else if (lightMode >= ShaderLab::kLightModeVertex && lightMode <= ShaderLab::kLightModeVertexLMRGBM)
                    lights.SetVertexLitLights(block, context.worldToCamera, batcher.PerDrawProperties(), pass.keywords);
                batcher.SetPass(pass, material, object.shader, item.pass, object.subShader, nodeFlags,
                                (item.flags & kForwardItemSeveralPasses) != 0);
            }
            batcher.Add(object.nodeIndex, object.subMesh);
        }
        else
        {
            // One additive draw per additional per-pixel light of the block.
            for (int32_t light = 0; light < block.perPixelLightCount; ++light)
            {
                batcher.Flush(0);
                lights.SetupForwardAdditionalLight(block, light, batcher.PerDrawProperties(), pass.keywords);
                const void* lightRecord = block.lights[static_cast<size_t>(light)];
                if (GfxDevice* device = batcher.GetDevice())
                    ambientLighting.SetupLightShadowMask(loop.lightmaps, node, lightRecord, kForwardShadowMaskMixing,
                                                         pass.keywords, *device);
                const ForwardShadowRecord* shadow =
                    loop.shadows != nullptr && (node.settings.flags & kRendererReceiveShadows) != 0
                        ? loop.shadows->Find(lightRecord)
                        : nullptr;
                if (shadow != nullptr)
                {
                    ApplyShadowReceiver(*loop.shadows, *context.camera, state, shadow,
                                        shadow->info.type == kShadowLightDirectional, batcher.PerDrawProperties(),
                                        pass);
                    shadowStateActive = true;
                }
                else if (shadowStateActive)
                {
                    ShadowsServiceSlot().Get().ClearShadowKeywords(pass.keywords);
                    shadowStateActive = false;
                }
                batcher.SetPass(pass, material, object.shader, item.pass, object.subShader, nodeFlags, true);
                // A local light's draw is cut to its screen extent; the
                // scissor state the camera had is given back after it.
                GfxDevice* device = batcher.GetDevice();
                const bool hadScissor = device != nullptr && device->IsScissorEnabled();
                const GfxRect previousScissor = hadScissor ? device->GetScissorRect() : GfxRect();
                const bool scissored =
                    device != nullptr && lights.SetForwardAddLightScissor(block, light, context.pixelRect,
                                                                          context.stackTargetType != 2, *device);
                batcher.Add(object.nodeIndex, object.subMesh);
                batcher.Flush(0);
                if (scissored)
                    lights.ApplyScissor(hadScissor, previousScissor, *device);
            }
        }
        previousLightMode = lightMode;
    }
    batcher.End();
    if (shadowStateActive)
        ShadowsServiceSlot().Get().ClearShadowKeywords(pass.keywords);
    // Back to no volume: the keyword is off again.
    probeVolume.Init(batcher, pass.keywords);
    static const int32_t s_InstancingOn = ShaderKeywordRegistry::Intern("INSTANCING_ON");
    if (s_InstancingOn >= 0 && s_InstancingOn < 256)
        pass.keywords.Reset(s_InstancingOn);
    if (scratch.lastJob && !suppress)
    {
        while (callback < nodeCount && nodes.GetNode(callback).callbackQueue < scratch.endQueue)
            RunCallbackNode(nodes, callback++, pass);
    }
}

// Later jobs start where the callbacks before their first item end: walks
// the sorted items and, at each job's first item, stores the callback cursor
// and the queue reached so far.
void AssignCallbackNodesJob(const ForwardShaderRenderLoop& loop, const RenderNodeQueue& nodes,
                            std::vector<ForwardShaderRenderLoopScratch>& scratches)
{
    const uint32_t n = static_cast<uint32_t>(loop.items.size());
    uint32_t cursor = nodes.GetOrdinaryNodeCount();
    int32_t queue = scratches[0].startQueue;
    size_t job = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (job < scratches.size() && i == scratches[job].firstItem)
        {
            scratches[job].firstCallback = cursor;
            scratches[job].currentQueue = queue;
            ++job;
        }
        const int32_t itemQueue = loop.objects[loop.items[i].object].renderQueue;
        if (itemQueue > queue)
        {
            while (cursor < nodes.GetNodeCount() && nodes.GetNode(cursor).callbackQueue <= itemQueue)
                ++cursor;
            queue = itemQueue;
        }
    }
}
} // namespace

void SetGpuRemovesHiddenSurfaces(bool removes)
{
    s_GpuRemovesHiddenSurfaces = removes;
}
bool GetGpuRemovesHiddenSurfaces()
{
    return s_GpuRemovesHiddenSurfaces;
}

bool ForwardPassFilter(bool softVegetation, int32_t passFlags, int32_t lightMode, bool lightmapped, bool rgbmLightmaps,
                       bool vertexLit, bool hasAdditionalLights, const SharedMaterialData* material,
                       const ShaderLab::RuntimePass* pass)
{
    using namespace ShaderLab;
    if ((passFlags & 1) != 0 && !softVegetation)
        return false;
    if (vertexLit)
    {
        if (lightMode > kLightModeVertexLMRGBM)
            return false;
        if (lightMode == kLightModeVertex && lightmapped)
            return false;
        if ((lightMode == kLightModeVertexLM || lightMode == kLightModeVertexLMRGBM) && !lightmapped)
            return false;
        if (lightMode == kLightModeVertexLM && rgbmLightmaps)
            return false;
        if (lightMode == kLightModeVertexLMRGBM && !rgbmLightmaps)
            return false;
    }
    else
    {
        if (lightMode != kLightModeAlways && lightMode != kLightModeForwardBase && lightMode != kLightModeForwardAdd)
            return false;
        if (lightMode == kLightModeForwardAdd && !hasAdditionalLights)
            return false;
    }
    if (material != nullptr && pass != nullptr && !material->disabledPasses.empty())
    {
        const int32_t tag = pass->FindTag(ShaderTagRegistry::FixedIDs().lightMode);
        for (int32_t disabled : material->disabledPasses)
            if (tag != 0 && disabled == tag)
                return false;
    }
    return true;
}

bool CompareForwardOpaque(const ForwardDrawItem& a, const ForwardDrawItem& b, const ForwardShaderRenderLoop& loop,
                          bool distanceSort)
{
    const RenderObjectRecord& ra = loop.objects[a.object];
    const RenderObjectRecord& rb = loop.objects[b.object];
    if (ra.sortingValue != rb.sortingValue)
        return ra.sortingValue < rb.sortingValue;
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    const bool firstA = (a.flags & kForwardItemFirstPass) != 0;
    const bool firstB = (b.flags & kForwardItemFirstPass) != 0;
    if (firstA != firstB)
        return firstA;
    return CompareForwardBatchingKeys(a, b, loop, distanceSort, false) < 0;
}

bool CompareForwardTransparent(const ForwardDrawItem& a, const ForwardDrawItem& b, const ForwardShaderRenderLoop& loop)
{
    const RenderObjectRecord& ra = loop.objects[a.object];
    const RenderObjectRecord& rb = loop.objects[b.object];
    if (ra.sortingValue != rb.sortingValue)
        return ra.sortingValue < rb.sortingValue;
    if (ra.renderQueue != rb.renderQueue)
        return ra.renderQueue < rb.renderQueue;
    if (ra.sortKey != rb.sortKey)
        return ra.sortKey < rb.sortKey;
    const bool ungroupedA = ra.sortingGroupKey >= 0xFFFFF000u;
    const bool ungroupedB = rb.sortingGroupKey >= 0xFFFFF000u;
    if (!(ungroupedA && ungroupedB) && ra.sortingGroupKey != rb.sortingGroupKey)
        return ra.sortingGroupKey < rb.sortingGroupKey;
    const RenderNode& na = loop.context->nodes->GetNode(ra.nodeIndex);
    const RenderNode& nb = loop.context->nodes->GetNode(rb.nodeIndex);
    if (na.canvasOrder != nb.canvasOrder)
        return na.canvasOrder < nb.canvasOrder;
    if (ra.nodeIndex == rb.nodeIndex && ra.materialKey != rb.materialKey)
        return ra.materialIndex < rb.materialIndex;
    const bool firstA = (a.flags & kForwardItemFirstPass) != 0;
    const bool firstB = (b.flags & kForwardItemFirstPass) != 0;
    if (firstA != firstB)
        return firstA;
    return CompareForwardBatchingKeys(a, b, loop, false, true) < 0;
}

uint32_t ForwardItemsPerJob(uint32_t items, uint32_t jobs)
{
    return std::max(kForwardMinItemsPerJob, items / std::max(jobs, 1u) + 1);
}

bool ForwardOpaqueDistanceSort(int32_t opaqueSortMode)
{
    if (opaqueSortMode == 1)
        return true;
    if (opaqueSortMode == 2)
        return false;
    return !s_GpuRemovesHiddenSurfaces;
}

void PrepareForwardLoop(ForwardShaderRenderLoop& loop, RenderLoopContext& context,
                        const dynamic_array<RenderObjectRecord>& list, int32_t renderingPath, bool opaque)
{
    using namespace ShaderLab;
    ILightsService& lights = LightsServiceSlot().Get();
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();
    loop.context = &context;
    loop.flags = 4;
    loop.objects.assign(list.begin(), list.end());
    loop.objectFlags.assign(loop.objects.size(), 0);
    loop.lightBlocks.assign(loop.objects.size(), ForwardLightBlock());
    loop.items.clear();
    float ambient[kProbeSHFloats] = {};
    ambientLighting.AmbientProbe(ambient);
    CaptureLightProbeSnapshot(loop.snapshot, ambientLighting.LightProbes(), ambient, 1.0f);
    ambientLighting.CopyProbeVolumeList(loop.proxyVolumes);
    const bool vertexLit = renderingPath == 0;
    ICameraQualityService& quality = CameraQualityServiceSlot().Get();
    const int32_t pixelLightCount = vertexLit ? 0 : quality.PixelLightCount();
    const bool softVegetation = quality.SoftVegetation();
    // No device here reports a capability for RGBM-encoded light maps.
    const bool rgbm = false;
    RenderNodeQueue& nodes = *context.nodes;
    // The passes each object draws with, in a list kept from call to call.
    ThreadScratch<std::vector<uint32_t>> borrowedUsable;
    // The objects' light candidates are computed in jobs before the blocks.
    for (uint32_t index = 0; index < loop.objects.size(); ++index)
        if (NodeIsLightmapped(nodes.GetNode(loop.objects[index].nodeIndex)))
            loop.objectFlags[index] = kForwardObjectLightmapped;
    lights.PrepareForwardLightCandidates(context, loop.objects.data(), loop.objectFlags.data(),
                                         static_cast<uint32_t>(loop.objects.size()));
    for (uint32_t index = 0; index < loop.objects.size(); ++index)
    {
        RenderObjectRecord& object = loop.objects[index];
        loop.objectFlags[index] = 0;
        // The volume that lights the node, looked up once on the main thread
        // before the draw jobs read it.
        nodes.GetNode(object.nodeIndex).lightProbeProxyIndex = static_cast<int16_t>(
            loop.proxyVolumes.empty() ? -1
                                      : ambientLighting.GetRendererProbeVolumeIndex(nodes.GetNode(object.nodeIndex)));
        const RenderNode& node = nodes.GetNode(object.nodeIndex);
        const ShaderLab::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntime() : nullptr;
        if (runtime == nullptr || runtime->m_SubShaders.empty())
            continue;
        uint32_t flags = 0;
        const bool lightmapped = NodeIsLightmapped(node);
        if (lightmapped)
            flags |= kForwardObjectLightmapped;
        if (!lightmapped && ambientLighting.ProbeLit(node, loop.snapshot))
            flags |= kForwardObjectProbeLit;
        int32_t sub = object.subShader;
        if (sub < 0)
        {
            const int32_t forward = runtime->m_PathTable[2];
            if (vertexLit || forward == -1)
            {
                sub = runtime->m_PathTable[lightmapped ? 1 : 0];
                flags |= kForwardObjectVertexLit;
            }
            else
            {
                sub = forward;
            }
        }
        if (sub < 0 || static_cast<size_t>(sub) >= runtime->m_SubShaders.size())
            continue;
        object.subShader = static_cast<int16_t>(sub);
        const RuntimeSubShader& subShader = *runtime->m_SubShaders[static_cast<size_t>(sub)];
        const bool objectVertexLit = (flags & kForwardObjectVertexLit) != 0;
        if (!objectVertexLit)
        {
            if (!subShader.m_HasForwardAdd)
                flags |= kForwardObjectNoForwardAdd;
            if (subShader.m_OnlyDirectional)
                flags |= kForwardObjectNoAdditionalLights;
        }
        ForwardLightBlock& block = loop.lightBlocks[index];
        lights.BuildForwardLightBlock(context, index, node, flags, pixelLightCount, loop.snapshot, block);
        loop.objectFlags[index] = flags;

        const SharedMaterialData* material =
            node.materials != nullptr ? node.materials[object.materialIndex].shared : nullptr;
        const bool additionalLights = block.perPixelLightCount > 0;
        std::vector<uint32_t>& usable = *borrowedUsable;
        usable.clear();
        for (uint32_t p = 0; p < subShader.m_Passes.size() && usable.size() < subShader.m_Passes.size(); ++p)
        {
            const RuntimePass* pass = subShader.m_Passes[p];
            if (ForwardPassFilter(softVegetation, pass->m_PassFlags, pass->m_LightMode, lightmapped, rgbm,
                                  objectVertexLit, additionalLights, material, pass))
                usable.push_back(p);
        }
        for (size_t u = 0; u < usable.size(); ++u)
        {
            RuntimePass* pass = subShader.m_Passes[usable[u]];
            uint32_t itemFlags = (usable[u] & 0xFFu) | ((static_cast<uint32_t>(pass->m_LightMode) & 0xFFu) << 8);
            if (pass->m_Kind == kPassGrab)
            {
                loop.flags |= 16;
                itemFlags |= kForwardItemGrab;
            }
            if (u == 0)
                itemFlags |= kForwardItemFirstPass;
            if (usable.size() >= 2)
                itemFlags |= kForwardItemSeveralPasses;
            if ((flags & (kForwardObjectLightmapped | kForwardObjectProbeLit)) != 0)
                itemFlags |= kForwardItemLightmappedOrProbeLit;
            loop.items.push_back({pass, index, itemFlags});
        }
    }
    if (opaque)
    {
        const bool distanceSort =
            ForwardOpaqueDistanceSort(context.camera != nullptr ? context.camera->GetOpaqueSortMode() : 0);
        std::sort(loop.items.begin(), loop.items.end(),
                  [&](const ForwardDrawItem& a, const ForwardDrawItem& b)
                  { return CompareForwardOpaque(a, b, loop, distanceSort); });
    }
    else
    {
        std::sort(loop.items.begin(), loop.items.end(),
                  [&](const ForwardDrawItem& a, const ForwardDrawItem& b)
                  { return CompareForwardTransparent(a, b, loop); });
    }
}

void RenderForwardObjects(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& list,
                          int32_t renderingPath, bool opaque, bool dynamicBatchingOff, bool clear)
{
    if (context.nodes == nullptr)
        return;
    // The loop's lists and the job records keep their capacity from frame to
    // frame; everything else in them is set afresh here and by the preparation.
    ThreadScratch<ForwardShaderRenderLoop> borrowedLoop;
    ForwardShaderRenderLoop& loop = *borrowedLoop;
    loop.lightmaps = nullptr;
    loop.shadows = nullptr;
    PrepareForwardLoop(loop, context, list, renderingPath, opaque);

    GfxDevice* device = CurrentGfxDevice();
    Camera* camera = context.camera;
    PassApplyContext* global = GetGlobalPassApplyContext();
    // Opaque receivers get the shadows of the lights that reach them; the
    // maps render before the camera's target is cleared.
    ForwardShadows shadows;
    const bool withShadows = opaque && camera != nullptr && context.cullingOutput != nullptr && global != nullptr &&
                             ShadowsServiceSlot().Get().ShadowsActive();
    if (withShadows)
    {
        auto& output = const_cast<CameraCullingOutput&>(*context.cullingOutput);
        CollectShadowReceivers(shadows, loop, output);
        PrepareForwardShadowMaps(shadows, *camera, output);
        RenderForwardShadowMaps(shadows, *camera, output, *global);
        loop.shadows = &shadows;
    }
    if (device != nullptr)
    {
        device->StoreViewTransform(context.worldToCamera);
        AmbientLightingServiceSlot().Get().SetupDeviceAmbient(*device);
    }
    if (clear && camera != nullptr)
        camera->Clear(false);
    ICameraEventsService& cameraEvents = CameraEventsServiceSlot().Get();
    if (camera != nullptr)
    {
        camera->InvokeRenderEventCallbacks(opaque ? kCameraRenderEventBeforeOpaque
                                                  : kCameraRenderEventBeforeTransparent);
        cameraEvents.Execute(*camera, opaque ? 10 : 16, context.commandBufferNodes);
    }

    PassApplyContext passContext;
    if (global != nullptr)
        passContext.CopyFrom(*global);
    const bool dynamicBatching = !dynamicBatchingOff && passContext.graphicsJobs == 0 &&
                                 CameraBuildSettingsServiceSlot().Get().DynamicBatchingEnabled();
    if (dynamicBatching)
        loop.flags |= 2;

    const uint32_t n = static_cast<uint32_t>(loop.items.size());
    // Grab passes grab in item order: one job. Without graphics jobs the
    // device renders in one job too.
    const uint32_t jobCount = 1;
    const uint32_t perJob = ForwardItemsPerJob(n, jobCount);
    ThreadScratch<std::vector<ForwardShaderRenderLoopScratch>> borrowedScratches;
    std::vector<ForwardShaderRenderLoopScratch>& scratches = *borrowedScratches;
    scratches.clear();
    for (uint32_t first = 0; first < n || scratches.empty(); first += perJob)
    {
        ForwardShaderRenderLoopScratch scratch;
        scratch.passContext.CopyFrom(passContext);
        scratch.loop = &loop;
        scratch.firstItem = std::min(first, n);
        scratch.endItem = std::min(first + perJob, n);
        scratch.startQueue = scratch.currentQueue = opaque ? 0 : 2501;
        scratch.endQueue = opaque ? 2501 : 5000;
        scratch.firstCallback = context.nodes->GetOrdinaryNodeCount();
        scratch.dynamicBatching = dynamicBatching;
        scratches.push_back(scratch);
        if (n == 0)
            break;
    }
    scratches.back().lastJob = true;
    if (scratches.size() > 1 && !context.suppressRenderCallbacks)
        AssignCallbackNodesJob(loop, *context.nodes, scratches);
    ThreadScratch<std::vector<ArgScratch*>> borrowedRecords;
    std::vector<ArgScratch*>& records = *borrowedRecords;
    records.clear();
    for (ForwardShaderRenderLoopScratch& scratch : scratches)
        records.push_back(&scratch);
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();
    loop.lightmaps = ambientLighting.AcquireLightmaps();
    if (device != nullptr)
        device->RunJobsWithDevice(static_cast<int32_t>(records.size()), &ForwardDrawJob, records.data(), &loop,
                                  nullptr);
    // The jobs have finished with the record.
    ambientLighting.ReleaseLightmaps(loop.lightmaps);
    loop.lightmaps = nullptr;
    if (withShadows)
        ReleaseForwardShadowMaps(shadows);

    if (device != nullptr)
        device->StoreViewTransform(context.worldToCamera);
    if (camera != nullptr)
    {
        if (!opaque)
            camera->InvokeRenderEventCallbacks(kCameraRenderEventAfterTransparent);
        cameraEvents.Execute(*camera, opaque ? 11 : 17, context.commandBufferNodes);
    }
}
