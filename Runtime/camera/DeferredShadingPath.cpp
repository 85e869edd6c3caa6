// The deferred shading path's frame: G-buffer targets, the geometry pass
// drawn through the draw batcher with each object's stencil code, the
// published textures and the LDR final pass; and the draw job the light
// pre-pass loop shares for its base and final passes.
#include <algorithm>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/DeferredLightShadows.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredPaths.h"
#include "Runtime/camera/DeferredReflections.h"
#include "Runtime/camera/DeferredRenderLoop.h"
#include "Runtime/camera/DepthPass.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/RenderTargetUtilities.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/culling/ShadowCullingData.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"

namespace
{
// These materials are owned here through raw pointers. A null slot means the material has not been
// made yet or was destroyed, and the next use makes it again.
Material* s_DeferredMaterial = nullptr;
Material* s_CombineMaterial = nullptr;
// Built-in materials are neither saved nor shown.
constexpr uint32_t kDeferredMaterialHideFlags = 61;
Material* s_PrePassMaterial = nullptr;

// The material of a built-in shader setting of two passes, made once.
Material* PathMaterial(BuiltinShaderSettings GraphicsSettings::*setting, Material*& slot)
{
    // The setting is passed as a pointer to member, so the deferred and the pre-pass material
    // share this one route. Without graphics settings the answer is null and the slot stays as it
    // was.
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    return settings != nullptr ? GetBuiltinShaderMaterial(settings->*setting, slot, 2) : nullptr;
}

// Nulling the slot makes a second call harmless, which matters because the pre-pass material is
// destroyed from two Forget functions.
void DestroyPathMaterial(Material*& slot)
{
    if (slot != nullptr)
        DestroyObject(slot);
    slot = nullptr;
}

// One job's working data. It has a pass context of its own, so keywords set while drawing one
// chunk do not reach the global context or another chunk. The list is borrowed and must outlive
// the job.
struct DeferredRenderLoopScratch : ArgScratch
{
    PassApplyContext passContext;
    const DeferredDrawList* list = nullptr;
    // The job's chunk of the sorted indices.
    size_t first = 0;
    size_t count = 0;
};

// This device renders on one thread; a chunk is worth a job of its own from
// this many objects on.
constexpr uint32_t kDeferredDrawJobs = 1;
constexpr uint32_t kDeferredMinObjectsPerJob = 64;

} // namespace

// Through the immediate path: its triangles, which the built-in volume
// meshes keep few.
void DrawDeferredProxyMesh(GfxDevice& device, const Mesh& mesh)
{
    // Sized to the vertex count before the mesh fills it. A mesh without vertices returns before
    // the immediate batch is opened.
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    if (positions.empty())
        return;
    mesh.ExtractPositions(positions.data());
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles);
    device.ImmediateBegin(kPrimitiveTriangles, -1);
    for (uint32_t index : triangles)
        if (index < positions.size())
            device.ImmediateVertex(positions[index].x, positions[index].y, positions[index].z);
    device.ImmediateEnd();
}

// Compares the pass's LightMode tag with the tags the material has switched off. A tag of 0 never
// matches, so such a pass cannot be disabled this way. The empty-list exit comes first because
// this runs for every matching pass of every object.
bool PassDisabledByMaterial(const SharedMaterialData* material, const ShaderLab::RuntimePass* pass)
{
    if (material == nullptr || material->disabledPasses.empty())
        return false;
    const int32_t tag = pass->FindTag(ShaderTagRegistry::FixedIDs().lightMode);
    for (int32_t disabled : material->disabledPasses)
        if (tag != 0 && disabled == tag)
            return true;
    return false;
}

namespace
{

// The shader's forward subshader in its path table (forward base and add
// passes).
constexpr int32_t kForwardPathTableEntry = 2;

// Packs both indices the way the G-buffer sort does, so objects the sort placed together by light
// map carry equal values in their draw states.
uint32_t DeferredNodeLightmaps(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.settings.realtimeLightmapIndex) << 16) | node.settings.lightmapIndex;
}

// Draws one chunk of the sorted list. It remembers the state of the last draw and starts a new one
// only when the pass state, stencil code, probe volume or batch rules demand it. Values that
// belong to one object, such as its light-map transform, fade and probes, are set just before that
// object is added. The list's arrays must already hold classification results for every index in
// the chunk.
void DeferredGBufferJob(ArgScratch* record, void*)
{
    auto& scratch = *static_cast<DeferredRenderLoopScratch*>(record);
    const DeferredDrawList& list = *scratch.list;
    RenderNodeQueue& nodes = *list.context->nodes;
    PassApplyContext& pass = scratch.passContext;
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();

    DrawBatcher batcher(&scratch, nodes, list.dynamicBatching, false, pass.graphicsJobs != 0);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    LightmapSTState lightmapST;
    lightmapST.Init(batcher);
    SetDefaultPerDrawValues(batcher, lightmapST);
    // The shading G-buffer writes each object's ambient and baked shadows:
    // its SH (probes or the ambient probe), its probes' occlusion and its
    // reflections start from zero, no occlusion and the default reflection.
    // The light pre-pass splits them: its base pass writes the reflections,
    // its final pass the ambient SH and proxy volume.
    const bool shading = list.lightMode == ShaderLab::kLightModeDeferred;
    const bool ambientSH = shading || list.lightMode == ShaderLab::kLightModePrepassFinal;
    const bool ownReflections =
        (shading && !list.blackReflections) || list.lightMode == ShaderLab::kLightModePrepassBase;
    SHState sh;
    sh.Init(batcher);
    ProbeOcclusionState occlusion;
    occlusion.Init(batcher);
    ReflectionProbeState reflections;
    reflections.Init(batcher);
    ProbeVolumeState probeVolume;
    if (ambientSH)
    {
        probeVolume.Init(batcher, pass.keywords);
        const float zeroSH[kProbeSHFloats] = {};
        sh.Apply(zeroSH);
    }
    // With deferred reflections the objects carry none of their own.
    if (shading && list.blackReflections)
    {
        // Every probe slot gets the black cube, so an object's own pass adds no reflection.
        // ownReflections is false in this case, so nothing replaces these probes later in the job.
        ReflectionProbeData black;
        for (ReflectionProbeData::Probe& probe : black.probes)
            probe.textureID = list.blackCubeTexture;
        reflections.Apply(black);
    }
    GfxDevice* device = batcher.GetDevice();
    // Stays null when the list writes no stencil codes, and each pass then keeps the stencil state
    // it brought itself.
    const DeviceStencilState* stencil =
        device != nullptr && list.writeStencil ? device->CreateStencilState(DeferredGBufferStencilState()) : nullptr;

    // Nothing is compared until havePrevious is set, so the first object always opens a draw and
    // these initial values are never used.
    DrawState previous;
    uint8_t previousCode = 0;
    bool havePrevious = false;
    // Clamped to the list, so a chunk that reaches past its end draws only what is there.
    const size_t end = std::min(scratch.first + scratch.count, list.sorted->size());
    for (size_t at = scratch.first; at < end; ++at)
    {
        const int32_t i = (*list.sorted)[at];
        const RenderObjectRecord& object = (*list.objects)[i];
        int32_t subShader = -1;
        // Null marks an object that classification sent to the leftovers or whose shader cannot
        // draw it. Skipping it here keeps it from being drawn twice.
        const ShaderLab::RuntimeShader* runtime = DeferredObjectShader(*list.classes, object, i, subShader);
        if (runtime == nullptr)
            continue;
        const RenderNode& node = nodes.GetNode(object.nodeIndex);
        const SharedMaterialData* material = node.materials[object.materialIndex].shared;
        const uint8_t code = list.classes->stencilCodes[i];
        const bool odd = (node.transformType & 4) != 0;
        // The value is shifted into a bit field, so fading out is stored as 3 instead of -1 and
        // turned back when the keywords are set. A lodFade of 0.4 gives 1, -0.4 gives 3, and 0
        // gives 0.
        const int32_t fadeKind = node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? 3 : 0;
        const uint32_t nodeFlags = static_cast<uint32_t>(node.batchingKey[0]) & 0xFFu;
        const ShaderLab::RuntimeSubShader& sub = *runtime->m_SubShaders[subShader];
        for (ShaderLab::RuntimePass* runtimePass : sub.m_Passes)
        {
            // One subshader can hold passes for several light modes. Only those of the list's mode
            // draw, which is how the same job serves the G-buffer and both pre-pass steps.
            if (runtimePass->m_LightMode != list.lightMode || PassDisabledByMaterial(material, runtimePass))
                continue;
            DrawState state;
            state.material = material;
            state.shader = object.shader;
            state.pass = runtimePass;
            // Subshader, mirroring and fade direction share one integer, so the draw-state
            // comparison can take them in together.
            state.perObject = (object.subShader & kDrawStateSubShaderMask) | (odd ? kDrawStateOddNegativeScale : 0) |
                              (fadeKind << kDrawStateLODFadeShift);
            state.lightmapIndices = DeferredNodeLightmaps(node);
            // A new volume changes the keyword, so the pass's variant: the
            // pass is set again.
            const bool volumeChanged =
                ambientSH && !list.classes->proxyVolumes.empty() &&
                probeVolume.SetIfChanged(node.lightProbeProxyIndex, list.classes->proxyVolumes, pass.keywords);
            // volumeChanged is worked out beforehand and not inside this condition, because
            // SetIfChanged also updates the keywords. After an earlier true, the || would skip
            // that update.
            const bool newDraw = !havePrevious || volumeChanged ||
                                 CompareDeferredDrawStates(state, code, previous, previousCode) != 0 ||
                                 CanAppendToBatch(batcher, node, nodeFlags) != 0;
            if (newDraw)
            {
                // The objects gathered so far belong to the old state, so they must be drawn
                // before any keyword, property or pass below changes.
                batcher.Flush(0);
                previous = state;
                previousCode = code;
                havePrevious = true;
                // Keywords come before SetPass, because the pass picks its shader variant from
                // them.
                SetLODFadeKeywords(pass, fadeKind == 3 ? -1 : fadeKind);
                SetOddNegativeScale(batcher.PerDrawProperties(), odd);
                if (device != nullptr)
                    ambientLighting.SetupLightmaps(list.lightmaps, node, pass.keywords, *device);
                batcher.SetPass(pass, material, object.shader, runtimePass, subShader, nodeFlags, false);
                // After the pass: its own stencil state gives way to the code.
                if (stencil != nullptr)
                    device->SetStencilState(stencil, code | device->m_StencilBaseBits);
            }
            // From here on the values are per object and are set even when the batch goes on. Each
            // must be in place before the Add below.
            lightmapST.Apply(node);
            lodFade.Set(node.lodFade);
            const bool probeLit = list.classes->probeLit[i] != 0;
            const ProbeCellRecord& cell = list.classes->probeCells[i];
            if (ambientSH)
                SetDrawProbeSH(sh, list.classes->snapshot, cell, -1, probeLit);
            // Probe occlusion is used only by an object with no static light map at all (index
            // 0xFFFF) that is lit by probes, and only in shadow-mask mode 1, where the mask has a
            // target of its own.
            if (shading)
                SetDrawProbeOcclusion(occlusion, list.classes->snapshot, cell, -1,
                                      node.settings.lightmapIndex == 0xFFFF && probeLit &&
                                          list.classes->shadowMaskMode == 1);
            if (ownReflections)
            {
                // Starts from the probes set last, so whatever the service leaves untouched keeps
                // its current value when SetIfChanged compares the two.
                ReflectionProbeData probes = reflections.current;
                ambientLighting.NodeReflectionProbes(node, probes);
                reflections.SetIfChanged(probes);
            }
            batcher.Add(object.nodeIndex, object.subMesh);
        }
    }
    // Must come before the keyword below is reset, since the last batch is still waiting to be
    // drawn.
    batcher.End();
    static const int32_t s_InstancingOn = ShaderKeywordRegistry::Intern("INSTANCING_ON");
    // Batching may leave this keyword on. DrawDeferredObjects copies the last chunk's keywords
    // back to the global context, so it is cleared here to keep later drawing off the instanced
    // variants. An id outside 0 to 255 has no place in the bit set.
    if (s_InstancingOn >= 0 && s_InstancingOn < 256)
        pass.keywords.Reset(s_InstancingOn);
}

// The light-type keywords: SPOT, DIRECTIONAL or DIRECTIONAL_COOKIE, POINT or
// POINT_COOKIE.
const int32_t* DeferredLightKeywords()
{
    // Interned once, on the first call. The order is a contract with SetLightCookie, which picks
    // entries by number: 0 spot, 1 and 2 directional without and with a cookie, 3 and 4 point
    // likewise.
    static const int32_t s_Keywords[5] = {
        ShaderKeywordRegistry::Intern("SPOT"), ShaderKeywordRegistry::Intern("DIRECTIONAL"),
        ShaderKeywordRegistry::Intern("DIRECTIONAL_COOKIE"), ShaderKeywordRegistry::Intern("POINT"),
        ShaderKeywordRegistry::Intern("POINT_COOKIE")};
    return s_Keywords;
}

void ClearDeferredLightKeywords(KeywordBitSet& keywords)
{
    const int32_t* ids = DeferredLightKeywords();
    for (int32_t i = 0; i < 5; ++i)
        if (ids[i] >= 0 && ids[i] < 256)
            keywords.Reset(ids[i]);
}

// The light's keywords and cookie ("_LightTexture0", read through
// velto_WorldToLight: a 2D texture for directional and spot lights, a cube
// for point lights; "_LightCookie" 1 when there is one).
void SetLightCookie(const DeferredLightEntry& light, Material& material, KeywordBitSet& keywords)
{
    // An ID that does not resolve to a loaded texture gives null, and the light is then drawn as
    // one without a cookie.
    Texture* cookie = light.cookie != 0 ? ObjectCast<Texture>(FindInstanceIDInMemory(light.cookie)) : nullptr;
    // The keyword of the previous light is still set at this point. Without the reset, two light
    // types would be active together and choose the wrong variant.
    ClearDeferredLightKeywords(keywords);
    const int32_t* ids = DeferredLightKeywords();
    int32_t keyword = -1;
    if (light.type == kDeferredLightSpot)
        keyword = ids[0];
    else if (light.type == kDeferredLightDirectional)
        keyword = cookie != nullptr ? ids[2] : ids[1];
    else if (light.type == kDeferredLightPoint)
        keyword = cookie != nullptr ? ids[4] : ids[3];
    if (keyword >= 0 && keyword < 256)
        keywords.Set(keyword);
    // A spot light has the same keyword with or without a cookie, so _LightCookie is what tells
    // the two apart. Setting a null texture also drops the cookie left by the light before.
    const bool sampled = cookie != nullptr && light.type != kDeferredLightArea;
    material.SetTexture(FastPropertyName("_LightTexture0"), sampled ? cookie : nullptr);
    material.SetFloat(FastPropertyName("_LightCookie"), sampled ? 1.0f : 0.0f);
}

// The G-buffer's colour formats: 10:10:10:2 where the device renders it.
int32_t DeferredPreciseFormat()
{
    return GetGraphicsCaps().renderTextureFormatSupported[8] ? 8 : 0;
}

// Answers a pointer into the device's own built-in state, so writing through it changes what later
// draws see. It is null for an unknown name or an index outside the table, and callers must test
// for that.
BuiltinVector4* DeferredBuiltinVector(GfxDevice& device, const char* name)
{
    int32_t index = 0;
    if (!FindBuiltinVector(name, index) || index < 0 || index >= kBuiltinVectorCount)
        return nullptr;
    return &device.GetBuiltinState().vectors[index];
}

// The G-buffer draws leave the last object's mirroring sign behind; what is
// drawn next is not mirrored unless it says so.
void ResetWorldTransformSign(GfxDevice& device)
{
    if (BuiltinVector4* params = DeferredBuiltinVector(device, "velto_WorldTransformParams"))
        params->w = 1.0f;
}

// Hands the whole opaque list to the forward loop. It appends, so a caller that has already
// classified objects must empty the list first.
void DrawEverythingForward(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque,
                           dynamic_array<RenderObjectRecord>& leftovers)
{
    for (const RenderObjectRecord& record : opaque)
        leftovers.PushBack(record);
    // No G-buffer pass will clear the camera's target on this route, so it is cleared here before
    // the forward loop draws.
    if (context.camera != nullptr)
        context.camera->Clear(false);
}
} // namespace

void SetGlobalRenderTexture(const char* name, RenderTextureID texture)
{
    // Does nothing before the global sheet exists. A texture of 0 sets null, which removes an
    // earlier binding instead of leaving it.
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (global == nullptr || global->globalSheet == nullptr)
        return;
    Texture* object = texture != 0 ? ObjectCast<Texture>(FindInstanceIDInMemory(texture)) : nullptr;
    global->globalSheet->SetTexture(FastPropertyName(name), object);
}

void SetDeferredAmbient(GfxDevice& device)
{
    // Both vectors must exist. The sky colour is copied whole, so the single ambient value follows
    // the sky part of the ambient light.
    BuiltinVector4* ambient = DeferredBuiltinVector(device, "velto_Ambient");
    const BuiltinVector4* sky = DeferredBuiltinVector(device, "velto_AmbientSky");
    if (ambient != nullptr && sky != nullptr)
        *ambient = *sky;
}

void NameDeferredTarget(RenderTextureID texture, const char* name)
{
    if (texture == 0)
        return;
    // Renames the object in place, so this is meant for textures the path asked for itself. The
    // G-buffer code leaves out the camera's own target for that reason.
    if (Object* object = FindInstanceIDInMemory(texture))
        object->SetName(name);
    CameraRenderTextures().SetFilterMode(texture, 0);
}

// Gets a texture from the current camera stack when there is one, else from the shared pool. Only
// a pool texture goes into owned, so callers can pass every result through here and release the
// list once at the end. Answers 0 when none could be made; callers must check.
RenderTextureID GetDeferredTemporary(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
                                     int32_t colorFormat, int32_t readWrite, std::vector<RenderTextureID>& owned)
{
    CameraRegistry* registry = GetCameraRegistry();
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    // The stack keeps track of its built-in temporaries, so this one stays out of owned. Listing
    // it would make the path give back a texture it does not hold.
    if (stack != nullptr)
        return stack->GetBuiltinTemporary(type, width, height, depthFormat, colorFormat, 0, readWrite, 1);
    // A camera rendered outside a stack: a pool temporary the path gives back.
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depthFormat = depthFormat;
    desc.colorFormat = colorFormat;
    desc.readWrite = readWrite;
    const RenderTextureID texture = CameraRenderTextures().GetTemporary(desc);
    if (texture != 0)
        owned.push_back(texture);
    return texture;
}

// Makes a separate depth texture on the two OpenGL renderers and answers 0 on every other one, in
// which case the caller goes on with its first G-buffer target as depth source.
RenderTextureID CopyDeferredDepth(int32_t width, int32_t height, int32_t depthFormat,
                                  std::vector<RenderTextureID>& owned)
{
    GfxDevice* device = CurrentGfxDevice();
    const int32_t renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return 0;
    // Uses the camera target's depth format, or 2 when that target reports none, so that the copy
    // has a depth surface to receive the data.
    const RenderTextureID copy =
        GetDeferredTemporary(5, width, height, depthFormat != 0 ? depthFormat : 2, 1, 0, owned);
    NameDeferredTarget(copy, "Deferred Depth");
    RenderSurfaceBase* colour = nullptr;
    RenderSurfaceBase* depth = nullptr;
    // The tests run left to right: surfaces are asked for only when the texture exists, and the
    // depth surface is looked at only when that call succeeded.
    if (copy == 0 || !CameraRenderTextures().GetSurfaces(copy, colour, depth) || depth == nullptr)
        return 0;
    device->ResolveDepthIntoTexture(nullptr, depth);
    return copy;
}

void ReleaseDeferredTemporaries(std::vector<RenderTextureID>& owned)
{
    for (RenderTextureID texture : owned)
        CameraRenderTextures().ReleaseTemporary(texture);
    // Emptied so that a second call cannot give the same textures back twice.
    owned.clear();
}

// Splits the sorted list into chunks and runs DeferredGBufferJob on each. The caller must have
// classified the objects, and the list with everything it points to must stay alive until the call
// returns.
void DrawDeferredObjects(const DeferredDrawList& list)
{
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (device == nullptr || list.context == nullptr || list.context->nodes == nullptr)
        return;
    // A missing sorted list counts as 0 objects, which gives no chunks, so the function returns
    // before anything is allocated or bound.
    const auto chunks = SplitDeferredDrawJobs(static_cast<uint32_t>(list.sorted != nullptr ? list.sorted->size() : 0),
                                              kDeferredDrawJobs, kDeferredMinObjectsPerJob);
    if (chunks.empty())
        return;
    // Sized once, up front. The records below point into this vector, so growing it later would
    // leave them dangling.
    std::vector<DeferredRenderLoopScratch> scratches(chunks.size());
    std::vector<ArgScratch*> records;
    for (size_t c = 0; c < chunks.size(); ++c)
    {
        DeferredRenderLoopScratch& scratch = scratches[c];
        // Each job starts from the keywords and values of the global context, so anything the
        // G-buffer draws need must be set there before this call.
        if (global != nullptr)
            scratch.passContext.CopyFrom(*global);
        scratch.list = &list;
        scratch.first = chunks[c].first;
        scratch.count = chunks[c].second;
        records.push_back(&scratch);
    }
    device->RunJobsWithDevice(static_cast<int32_t>(records.size()), &DeferredGBufferJob, records.data(), nullptr,
                              nullptr);
    // The keywords the last chunk left set are the ones the frame goes on with.
    if (global != nullptr)
        global->keywords = scratches.back().passContext.keywords;
}

// Cuts count objects into ranges of first index and length. With 200 objects, 4 jobs and at least
// 64 each, 200 / 4 + 1 = 51 is raised to 64 and the ranges are (0, 64), (64, 64), (128, 64) and
// (192, 8). With 1 job the size is 201, so a single range (0, 200) covers all.
std::vector<std::pair<uint32_t, uint32_t>> SplitDeferredDrawJobs(uint32_t count, uint32_t jobs, uint32_t minPerJob)
{
    std::vector<std::pair<uint32_t, uint32_t>> chunks;
    if (count == 0)
        return chunks;
    // The + 1 makes up for the division rounding down, so there are never more chunks than jobs.
    // Zero jobs counts as one, which avoids dividing by zero.
    const uint32_t perJob = std::max({minPerJob, count / std::max(jobs, 1u) + 1, 1u});
    // The counter is 64 bits wide because adding perJob near the top of the 32-bit range would
    // wrap round and never end the loop.
    for (uint64_t first = 0; first < count; first += perJob)
        chunks.emplace_back(static_cast<uint32_t>(first), std::min(perJob, static_cast<uint32_t>(count - first)));
    return chunks;
}

// The map must exist before classification, which bakes its bits into the stencil codes. The light
// pass has to be given the same map, or its layer tests would read other bits than the objects
// wrote.
void BuildDeferredLayerStencilMap(const std::vector<DeferredLightEntry>& lights, LayerStencilMap& layers)
{
    std::vector<uint32_t> masks;
    for (const DeferredLightEntry& light : lights)
        masks.push_back(light.cullingMask);
    BuildLayerStencilMap(layers, ComputeExcludedLayerMask(masks.data(), static_cast<uint32_t>(masks.size())));
}

// Depends only on the lights and the device, so the two calls in one frame, for classification and
// for the number of targets, agree.
int32_t DeferredShadowMaskMode(const std::vector<DeferredLightEntry>& lights)
{
    const bool used =
        std::any_of(lights.begin(), lights.end(), [](const DeferredLightEntry& light) { return light.usesShadowMask; });
    return ChooseShadowMaskMode(used, GetGraphicsCaps().maxRenderTargets);
}

// Sorts the objects, looks up their probes, then classifies them. The camera and the node queue
// are used without a check, so the caller must have made sure of both. Leftovers are appended in
// sorted order, and all per-object arrays handed to classes are indexed by the object's place in
// opaque, not by its place in sorted.
void PrepareDeferredObjects(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque, bool prePass,
                            const std::vector<DeferredLightEntry>& lights, const LayerStencilMap& layers,
                            std::vector<int32_t>& sorted, DeferredClassification& classes,
                            dynamic_array<RenderObjectRecord>& leftovers)
{
    Camera& camera = *context.camera;
    RenderNodeQueue& nodes = *context.nodes;
    sorted = SortDeferredObjectsJob(opaque, nodes, ForwardOpaqueDistanceSort(camera.GetOpaqueSortMode()), prePass);

    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();
    LightProbeSnapshot snapshot;
    float ambient[kProbeSHFloats] = {};
    ambientLighting.AmbientProbe(ambient);
    CaptureLightProbeSnapshot(snapshot, ambientLighting.LightProbes(), ambient, 1.0f);
    // One entry per object, in the order of opaque. Objects that are not probe-lit keep a default
    // cell, and the draw job passes the flag along with the cell.
    std::vector<uint8_t> probeLit(opaque.size(), 0);
    std::vector<ProbeCellRecord> probeCells(opaque.size());
    std::vector<ProbeVolumeData> proxyVolumes;
    ambientLighting.CopyProbeVolumeList(proxyVolumes);
    for (size_t i = 0; i < opaque.size(); ++i)
    {
        // The volume that lights the node, looked up once on the main thread
        // before the draw jobs read it (and before its probe cell, which a
        // volume replaces).
        RenderNode& node = nodes.GetNode(opaque[i].nodeIndex);
        // Without any volume in the scene the service is not asked, and -1 stands for no volume.
        node.lightProbeProxyIndex =
            static_cast<int16_t>(proxyVolumes.empty() ? -1 : ambientLighting.GetRendererProbeVolumeIndex(node));
        // A static index below 0xFFFE means the object is lightmapped, and then it never counts as
        // probe-lit, whatever the service would say.
        probeLit[i] = node.settings.lightmapIndex >= 0xFFFE && ambientLighting.ProbeLit(node, snapshot) ? 1 : 0;
        if (probeLit[i] != 0)
            ambientLighting.NodeProbeCell(node, snapshot, probeCells[i]);
    }

    DeferredClassifyInput input;
    input.shaderPath = prePass ? 3 : 4;
    // The cull's shadow distance; a cull without shadows has none, so every
    // object counts as beyond it.
    const CameraCullingOutput* cull = context.cullingOutput;
    input.shadowDistance =
        cull != nullptr && cull->shadowCulling != nullptr ? cull->shadowCulling->shadowDistance : 0.0f;
    const Matrix4x4f& view = context.worldToCamera;
    // The camera looks down negative z in view space, so the negated third row of the view matrix
    // is its forward axis in world space. An identity view gives (0, 0, -1), the input's default.
    input.viewAxis = Vector3f(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    // The light pre-pass keeps every object that has its passes.
    if (!prePass)
    {
        // Left at their defaults in the pre-pass, where neither the shadow mask nor a mixed main
        // light sends an object to the leftovers.
        input.shadowMaskMode = DeferredShadowMaskMode(lights);
        input.mainLightMixed =
            std::any_of(lights.begin(), lights.end(),
                        [](const DeferredLightEntry& light) { return light.mainLight && light.bakeType == 1; });
    }
    // Reads the local probeLit, which is why the probe arrays are moved into classes only
    // afterwards.
    ClassifyDeferredObjectsJob(opaque, sorted, nodes, input, probeLit, layers, classes, leftovers);
    // Waits until every receiver has been added, so the margin is applied once to the final box
    // and not once per object.
    WidenReceiverBounds(classes.receiverBounds);
    classes.snapshot = snapshot;
    classes.probeLit = std::move(probeLit);
    classes.probeCells = std::move(probeCells);
    classes.proxyVolumes = std::move(proxyVolumes);
    classes.shadowMaskMode = input.shadowMaskMode;
}

Material* GetDeferredShadingMaterial()
{
    return PathMaterial(&GraphicsSettings::m_Deferred, s_DeferredMaterial);
}

Material* GetPrePassMaterial()
{
    return PathMaterial(&GraphicsSettings::m_LegacyDeferred, s_PrePassMaterial);
}

void ForgetPrePassMaterial()
{
    DestroyPathMaterial(s_PrePassMaterial);
}

void ForgetDeferredMaterials()
{
    ForgetDeferredReflectionsMaterial();
    DestroyPathMaterial(s_CombineMaterial);
    DestroyPathMaterial(s_DeferredMaterial);
    DestroyPathMaterial(s_PrePassMaterial);
}

namespace
{
// Creates, clears and fills the G-buffer: albedo, specular, normals and the
// light buffer (in HDR the camera's own target), with the shadow mask as a
// fifth target when the lights need one. Answers false, having drawn
// nothing, when the targets could not be made or bound.
bool RenderDeferredGBuffer(DeferredDrawList& list, RenderTextureID cameraTarget, const RenderTextureInfo& targetInfo,
                           int32_t shadowMaskMode, RenderTextureID targets[5], int32_t& targetCount,
                           std::vector<RenderTextureID>& owned)
{
    // The context, camera and device are used unchecked from here on; RunDeferredShadingPath tests
    // them before it calls.
    RenderLoopContext& context = *list.context;
    Camera* camera = context.camera;
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* global = GetGlobalPassApplyContext();
    IAmbientLightingService& ambientLighting = AmbientLightingServiceSlot().Get();
    const bool hdr = camera->GetRendersHDR();
    const int32_t w = targetInfo.width;
    const int32_t h = targetInfo.height;
    targets[0] = GetDeferredTemporary(10, w, h, 0, 0, 0, owned);
    targets[1] = GetDeferredTemporary(11, w, h, 0, 0, 0, owned);
    targets[2] = GetDeferredTemporary(12, w, h, 0, DeferredPreciseFormat(), 1, owned);
    // In HDR the lights add straight into the camera's target, so there is no separate light
    // buffer to make and no final pass to copy it back.
    targets[3] = hdr ? cameraTarget : GetDeferredTemporary(13, w, h, 0, DeferredPreciseFormat(), 1, owned);
    // The shadow mask of baked shadows gets a fifth target where the device
    // has one.
    targetCount = shadowMaskMode == 1 ? 5 : 4;
    if (targetCount == 5)
        targets[4] = GetDeferredTemporary(16, w, h, 0, 0, 1, owned);
    // Entry 3 is skipped in HDR because it is the camera's own target, whose name and filter mode
    // are not this path's to change.
    for (int32_t i = 0; i < targetCount; ++i)
        if (!(hdr && i == 3))
            NameDeferredTarget(targets[i], "Deferred GBuffer");
    ICameraRenderTextureService& textures = CameraRenderTextures();
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    const bool clears = camera->GetClearFlags() != Camera::kClearNothing;
    // From here on one flag carries the outcome. As soon as a target is missing or a bind fails,
    // the remaining binds and clears are skipped and the error exit below is taken.
    bool bound = std::all_of(targets, targets + targetCount, [](RenderTextureID t) { return t != 0; });
    if (bound && hdr)
    {
        // In HDR the background goes into the camera's target before any object. That target is
        // therefore left out of the clears to 0 below, which would wipe it.
        textures.SetActive(cameraTarget);
        camera->Clear(false);
    }
    device->SetInvertWinding(false);
    if (bound)
    {
        // The three temporaries are cleared to 0 (with depth and stencil when
        // the camera clears), then the light buffer joins them.
        bound = textures.SetActiveTargets(targets, 3, cameraTarget, clears ? 13u : 5u);
        if (bound && global != nullptr)
            ClearRenderTarget(clears ? 7u : 1u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *global);
        if (bound && !hdr)
        {
            // Cleared on its own and only in LDR. The two conditions match the choice of
            // targets[3] above.
            bound = textures.SetActiveTargets(&targets[3], 1, cameraTarget, 5u);
            if (bound && global != nullptr)
                ClearRenderTarget(1u, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *global);
        }
        if (bound && targetCount == 5)
        {
            // Everything lit until the objects write their baked shadows.
            bound = textures.SetActiveTargets(&targets[4], 1, cameraTarget, 5u);
            // A clear writes one colour to whatever is bound, so the mask, which starts at 1,
            // cannot share the clear of the targets that start at 0.
            if (bound && global != nullptr)
                ClearRenderTarget(clears ? 7u : 1u, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, *global);
        }
        // The clears bound the targets in groups. The objects write all of them in one draw, so
        // the full set is bound again last.
        bound = bound && textures.SetActiveTargets(targets, targetCount, cameraTarget, 5u);
    }
    if (!bound)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "RunDeferredShadingPath: the G-buffer (%ix%i) could not be bound; drawing forward", w, h);
        return false;
    }
    // Sets the camera's view before event 4, so commands attached there and the objects after them
    // are drawn with it.
    device->StoreViewTransform(context.worldToCamera);
    events.Execute(*camera, 4, context.commandBufferNodes);

    list.lightMode = ShaderLab::kLightModeDeferred;
    list.writeStencil = true;
    // Dynamic batching is allowed only when no graphics jobs are in use and the build setting has
    // it on. A missing global context turns it off as well.
    list.dynamicBatching = global != nullptr && global->graphicsJobs == 0 &&
                           CameraBuildSettingsServiceSlot().Get().DynamicBatchingEnabled();
    // The draw job reads these for each new draw, so they are held until DrawDeferredObjects has
    // returned and released right after it.
    list.lightmaps = ambientLighting.AcquireLightmaps();
    // Objects write their baked shadows into the fifth target.
    static const int32_t s_ShadowMaskKeyword = ShaderKeywordRegistry::Intern("SHADOWS_SHADOWMASK");
    // Has to be settled on the global context before DrawDeferredObjects, which copies that
    // context into its jobs. With four targets the keyword is reset, so no variant writes to a
    // fifth one.
    if (global != nullptr && s_ShadowMaskKeyword >= 0 && s_ShadowMaskKeyword < 256)
    {
        if (targetCount == 5)
            global->keywords.Set(s_ShadowMaskKeyword);
        else
            global->keywords.Reset(s_ShadowMaskKeyword);
    }
    DrawDeferredObjects(list);
    ambientLighting.ReleaseLightmaps(list.lightmaps);
    events.Execute(*camera, 5, context.commandBufferNodes);
    return true;
}
} // namespace

// Runs one camera's deferred frame. Lights are collected first, because their culling masks and
// shadow-mask use decide the stencil bits and the targets. Objects are then classified and drawn
// into the G-buffer, forward-drawn objects add their depth, shadow maps are prepared, depth is
// copied, and reflections and lights fill the light buffer. LDR ends with a copy into the camera's
// target. What the G-buffer could not take is left in leftovers for the forward loop.
void RunDeferredShadingPath(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque,
                            dynamic_array<RenderObjectRecord>& leftovers, DeferredPathOutput& out)
{
    // Reset first, so that both early exits report no depth source and no depth-normals texture.
    out = DeferredPathOutput();
    Camera* camera = context.camera;
    GfxDevice* device = CurrentGfxDevice();
    Material* material = GetDeferredShadingMaterial();
    const RenderTextureID cameraTarget = camera != nullptr ? camera->GetCurrentTarget() : 0;
    RenderTextureInfo targetInfo;
    // Without the material or a camera texture to share depth with, nothing
    // could fill a G-buffer: the objects are drawn forward instead of being
    // lost.
    if (material == nullptr || device == nullptr || context.nodes == nullptr || camera == nullptr ||
        cameraTarget == 0 || !GetRenderTextureInfo(cameraTarget, targetInfo))
    {
        DrawEverythingForward(context, opaque, leftovers);
        return;
    }
    PassApplyContext* global = GetGlobalPassApplyContext();
    // The G-buffer, shadow and light passes all change the global keywords. Both exits after this
    // line put the saved set back, and a new exit would have to do the same.
    const KeywordBitSet savedKeywords = global != nullptr ? global->keywords : KeywordBitSet();
    SetDeferredAmbient(*device);

    std::vector<DeferredLightEntry> lights;
    LightsServiceSlot().Get().CollectDeferredLights(context, lights);
    LayerStencilMap layers;
    BuildDeferredLayerStencilMap(lights, layers);
    std::vector<int32_t> sorted;
    DeferredClassification classes;
    PrepareDeferredObjects(context, opaque, false, lights, layers, sorted, classes, leftovers);

    RenderTextureID targets[5] = {};
    int32_t targetCount = 4;
    std::vector<RenderTextureID> owned;
    DeferredDrawList list;
    list.context = &context;
    list.objects = &opaque;
    list.sorted = &sorted;
    list.classes = &classes;
    // Reflections per pixel from the scene's probes, added into the light
    // buffer before the lights.
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    // Null when the setting is off or the material cannot be made. That one pointer then decides
    // whether objects carry black probes and whether the reflection pass runs, so reflections are
    // neither lost nor added twice.
    Material* reflections =
        settings != nullptr && settings->m_DeferredReflections.m_Mode != 0 ? GetDeferredReflectionsMaterial() : nullptr;
    list.blackReflections = reflections != nullptr;
    list.blackCubeTexture = list.blackReflections ? GetBuiltinBlackCubeTextureID() : 0;
    if (!RenderDeferredGBuffer(list, cameraTarget, targetInfo, DeferredShadowMaskMode(lights), targets, targetCount,
                               owned))
    {
        // The targets could not be made: everything the G-buffer would have
        // drawn goes forward.
        leftovers.Clear();
        // The list was emptied just before because classification had already put some of these
        // objects into it, and they would otherwise be drawn twice.
        DrawEverythingForward(context, opaque, leftovers);
        ReleaseDeferredTemporaries(owned);
        if (global != nullptr)
            global->keywords = savedKeywords;
        return;
    }
    const bool hdr = camera->GetRendersHDR();
    const int32_t w = targetInfo.width;
    const int32_t h = targetInfo.height;
    ICameraRenderTextureService& textures = CameraRenderTextures();
    ICameraEventsService& events = CameraEventsServiceSlot().Get();

    // Forward-drawn objects join the frame's depth before it is copied, so
    // that the screen-space shadows and the depth texture see them too.
    const bool depthWanted = (camera->GetDepthTextureMode() & 1) != 0;
    if (GetGraphicsCaps().depthTexturesSupported &&
        (depthWanted || (context.cullingOutput != nullptr &&
                         ShadowsServiceSlot().Get().MainLightCastsShadows(*context.cullingOutput))))
    {
        // The last argument widens the pass: when the depth texture is wanted every leftover is
        // drawn, otherwise only those that receive shadows in the forward loop.
        RenderForwardOpaqueDepth(context, leftovers, targets[0], cameraTarget, depthWanted);
        if (hdr)
            textures.SetActive(cameraTarget);
    }

    // Each shadowed light's map: the camera's cached one or a job for the
    // receivers the classification found.
    std::vector<DeferredLightShadow> shadows;
    // Needs the widened receiver bounds from classification and must run before the light pass,
    // which takes the shadow list by the same index as the lights.
    PrepareDeferredLightShadows(context, lights, classes.receiverBounds, shadows);

    // This choice stands unless a copy is made below. madeDepth then stays false, which tells
    // RenderListDepthTextures to bind this target together with the camera's depth.
    out.depthSource = targets[0];
    // The light pass finds each pixel's position from the frame's depth,
    // which it cannot sample while that depth is bound: a copy.
    if (const RenderTextureID depthCopy = CopyDeferredDepth(w, h, targetInfo.depthFormat, owned); depthCopy != 0)
    {
        out.depthSource = depthCopy;
        out.madeDepth = true;
        SetGlobalRenderTexture("_CameraDepthTexture", depthCopy);
        SetGlobalRenderTexture("_LastCameraDepthTexture", depthCopy);
    }
    static const char* const kGBufferNames[5] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                 "_CameraGBufferTexture2", "_CameraGBufferTexture3",
                                                 "_CameraGBufferTexture4"};
    // The fifth name is set only when the frame has a fifth target; with four it is not touched.
    for (int32_t i = 0; i < targetCount; ++i)
        SetGlobalRenderTexture(kGBufferNames[i], targets[i]);

    if (reflections != nullptr)
    {
        const RenderTextureID texture =
            RenderDeferredReflections(context, *reflections, targets, cameraTarget, w, h, owned);
        CompositeDeferredReflections(context, *reflections, texture, targets[3], cameraTarget, hdr);
    }

    // forwardReceivers says that some leftover will receive shadows in the forward loop, and so
    // asks the light pass to keep them after its own use.
    RenderDeferredLights(context, lights, layers, *material, targets, cameraTarget, hdr, shadows,
                         classes.forwardReceivers);
    // Released only after every light has been drawn, since the light passes sample these maps.
    ReleaseDeferredLightShadows(shadows);

    if (hdr)
    {
        // HDR has no final pass, so events 8 and 9 run here back to back. In LDR
        // RenderDeferredFinalPass runs them around its copy, so commands attached to them run in
        // both modes.
        events.Execute(*camera, 8, context.commandBufferNodes);
        events.Execute(*camera, 9, context.commandBufferNodes);
        textures.SetActive(cameraTarget);
    }
    else
    {
        RenderDeferredFinalPass(context, *material, cameraTarget, targets[3]);
    }
    // The depth-normals texture comes from the G-buffer: the camera's own
    // pass skips it on deferred paths.
    if ((camera->GetDepthTextureMode() & 2) != 0)
    {
        out.depthNormals = CombineDepthNormals(context, targets, w, h, owned);
        // Combining leaves its own texture bound, so the camera's target is made active again for
        // whatever draws next.
        textures.SetActive(cameraTarget);
    }
    // The light pass changes the device's matrices and the G-buffer its winding sign. The forward
    // loop goes on from here and expects the plain camera view, so all three are put back.
    device->StoreViewTransform(context.worldToCamera);
    device->SetInvertWinding(false);
    ResetWorldTransformSign(*device);
    // Comes after the last pass that reads the G-buffer. In a camera stack the list is empty and
    // this does nothing.
    ReleaseDeferredTemporaries(owned);
    if (global != nullptr)
        global->keywords = savedKeywords;
}

// Builds the camera's depth-normals texture with one full-screen draw from the G-buffer normals
// and publishes it under two global names. Answers 0, with nothing published, when the shader, the
// global context, the camera or the texture is missing. It leaves the new texture bound.
RenderTextureID CombineDepthNormals(RenderLoopContext& context, const RenderTextureID gbuffer[4], int32_t width,
                                    int32_t height, std::vector<RenderTextureID>& owned)
{
    PassApplyContext* global = GetGlobalPassApplyContext();
    // Looked up again on each call until the shader is found, then kept until
    // ForgetDeferredMaterials destroys it.
    if (s_CombineMaterial == nullptr)
        if (Shader* shader = ScriptMapper::FindShader("Hidden/Internal-CombineDepthNormals"))
            s_CombineMaterial = Material::CreateWithShader(shader, kDeferredMaterialHideFlags);
    if (s_CombineMaterial == nullptr || global == nullptr || context.camera == nullptr)
        return 0;
    const RenderTextureID texture = GetDeferredTemporary(4, width, height, 0, 0, 1, owned);
    if (texture == 0)
        return 0;
    if (Object* object = FindInstanceIDInMemory(texture))
        object->SetName("Camera DepthNormals");
    CameraRenderTextures().SetFilterMode(texture, 0);
    CameraRenderTextures().SetActive(texture);
    ClearRenderTarget(1u, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, *global);
    Camera& camera = *context.camera;
    // The matrix and clip range change with the camera, while the material is shared by all
    // cameras, so they are set on every call.
    s_CombineMaterial->SetMatrix(FastPropertyName("_DepthNormalsWorldToView"), camera.GetWorldToCameraMatrix());
    const float range[4] = {camera.GetNearClipPlane(), camera.GetFarClipPlane(), 0.0f, 0.0f};
    s_CombineMaterial->SetVector(FastPropertyName("_DepthNormalsRange"), range);
    s_CombineMaterial->SetTexture(FastPropertyName("_CameraGBufferTexture2"),
                                  ObjectCast<Texture>(FindInstanceIDInMemory(gbuffer[2])));
    // The source is 0 because the shader takes its input from the material's G-buffer texture, not
    // from a blitted image.
    Graphics::Blit(0, texture, 0, *s_CombineMaterial, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    SetGlobalRenderTexture("_CameraDepthNormalsTexture", texture);
    SetGlobalRenderTexture("_LastCameraDepthNormalsTexture", texture);
    return texture;
}

// Adds objects drawn outside the G-buffer to the depth and depth-normals textures the deferred
// path made. It does nothing when the path fell back to forward drawing, since depthSource is then
// 0.
void RenderListDepthTextures(RenderLoopContext& context, const DeferredPathOutput& output,
                             const dynamic_array<RenderObjectRecord>& list, bool leftovers)
{
    PassApplyContext* global = GetGlobalPassApplyContext();
    Camera* camera = context.camera;
    if (output.depthSource == 0 || list.empty() || camera == nullptr || context.scene == nullptr || global == nullptr)
        return;
    ICameraRenderTextureService& textures = CameraRenderTextures();
    const RenderTextureID current = camera->GetCurrentTarget();
    // Leftovers are skipped because RunDeferredShadingPath already drew their depth, before it
    // copied the depth, whenever the camera asked for a depth texture.
    if (!leftovers && GetGraphicsCaps().deferredProvidesDepthTexture && (camera->GetDepthTextureMode() & 1) != 0)
    {
        bool bound = true;
        // A copied depth is a texture with its own depth surface and is bound alone. Otherwise the
        // source is a G-buffer colour target, which needs the camera's depth bound beside it.
        if (output.madeDepth)
            textures.SetActive(output.depthSource);
        else
            bound = textures.SetActiveTargets(&output.depthSource, 1, current, 1u);
        if (bound)
        {
            DepthPass::RenderObjectList(list, *context.scene, *camera,
                                        ReplacementShaderSelection{context.replacementShader, context.replacementTag},
                                        false, *global);
            // The object list sets up targets and state of its own, so the camera's matrices and
            // viewport are set again for the caller.
            camera->SetupRender(camera->GetCameraMatrices(), Camera::kRenderFlagSetViewport);
        }
    }
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    Shader* shader = settings != nullptr && settings->m_DepthNormals.m_Mode != 0
                         ? settings->m_DepthNormals.m_Shader.ResolveChecked()
                         : nullptr;
    // All three are needed: a texture made this frame, a camera that asks for it, and the
    // replacement shader. The depth part above does not depend on them.
    if (output.depthNormals == 0 || (camera->GetDepthTextureMode() & 2) == 0 || shader == nullptr)
        return;
    // Bound with the camera's current depth, so objects hidden behind the drawn scene do not
    // overwrite the normals.
    if (textures.SetActiveTargets(&output.depthNormals, 1, current, 1u))
    {
        ReplacementPass::RenderObjectList(list, *context.scene, *camera,
                                          ReplacementShaderSelection{shader, ShaderTagRegistry::Intern("RenderType")},
                                          *global);
        camera->SetupRender(camera->GetCameraMatrices(), Camera::kRenderFlagSetViewport);
    }
}

void SetDeferredLightBufferBlend(Material& material, bool hdr)
{
    float source = 1.0f;
    float destination = 1.0f;
    DeferredLightBlend(hdr, source, destination);
    // The factors travel as material values, so they must be set before the light pass is applied,
    // not between its draws.
    material.SetFloat(FastPropertyName("_SrcBlend"), source);
    material.SetFloat(FastPropertyName("_DstBlend"), destination);
}

// Gives the light shader what it needs to turn a pixel and its depth back into a world position.
// It is set once per light pass, since it depends on the camera and not on the light.
void SetDeferredPositionReconstruction(const Camera& camera, Material& material)
{
    Matrix4x4f viewProjection;
    MatrixProduct4x4(camera.GetProjectionMatrix(), camera.GetWorldToCameraMatrix(), viewProjection);
    Matrix4x4f clipToWorld;
    // A projection or view that cannot be inverted, such as one with a zero scale, falls back to
    // identity so the shader does not read undefined numbers.
    if (!InverseOfMatrix4x4(viewProjection, clipToWorld))
        clipToWorld.MakeIdentity();
    material.SetMatrix(FastPropertyName("_DeferredClipToWorld"), clipToWorld);
    const Rectf pixels = camera.GetPixelRect();
    // Holds the origin and the inverse size, so the shader can subtract and multiply: in a
    // viewport 1920 wide starting at 0, pixel 960 becomes 0.5. An empty viewport gives 0 instead
    // of a division by zero.
    const float viewport[4] = {pixels.x, pixels.y, pixels.width > 0.0f ? 1.0f / pixels.width : 0.0f,
                               pixels.height > 0.0f ? 1.0f / pixels.height : 0.0f};
    material.SetVector(FastPropertyName("_DeferredViewport"), viewport);
}

// Draws the depth of forward objects into the camera's depth, next to what the G-buffer left
// there. It leaves colourTarget bound, so a caller that needs another target must set it again.
void RenderForwardOpaqueDepth(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& leftovers,
                              RenderTextureID colourTarget, RenderTextureID cameraTarget, bool allObjects)
{
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (leftovers.empty() || context.scene == nullptr || context.camera == nullptr || context.nodes == nullptr ||
        global == nullptr)
        return;
    dynamic_array<RenderObjectRecord> list(kMemTempJobAlloc);
    for (const RenderObjectRecord& record : leftovers)
    {
        const RenderNode& node = context.nodes->GetNode(record.nodeIndex);
        const ShaderLab::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntime() : nullptr;
        // A forward receiver has the receive-shadows flag and a shader with a forward subshader.
        // Others would not read the screen-space shadows, so their depth is left out unless all
        // objects are asked for.
        const bool forwardReceiver = (node.settings.flags & kRendererReceiveShadows) != 0 && runtime != nullptr &&
                                     runtime->m_PathTable[kForwardPathTableEntry] != -1;
        if (allObjects || forwardReceiver)
            list.PushBack(record);
    }
    // An empty list returns before the targets are changed.
    if (list.empty() || !CameraRenderTextures().SetActiveTargets(&colourTarget, 1, cameraTarget, 1u))
        return;
    DepthPass::RenderObjectList(list, *context.scene, *context.camera, ReplacementShaderSelection{}, allObjects,
                                *global);
}

namespace
{
// What every light of one light pass shares: the light material, the device,
// the targets, the quad projection and the shadow-distance fade.
struct DeferredLightPassState
{
    // The pointers are borrowed from RenderDeferredLights, which fills them before the first
    // light, and they are valid only during that call.
    RenderLoopContext* context = nullptr;
    Material* material = nullptr;
    PassApplyContext* global = nullptr;
    GfxDevice* device = nullptr;
    const RenderTextureID* gbuffer = nullptr;
    RenderTextureID cameraTarget = 0;
    const LayerStencilMap* layers = nullptr;
    bool keepShadowsForForward = false;
    // Quads: a unit orthographic projection over the viewport, the quad just
    // past the near plane so that the depth test keeps it in front.
    Matrix4x4f ortho;
    float quadZ = 0.0f;
    // Has culling off. Besides the quads it serves the marking step, where both the front and the
    // back faces of a volume must be drawn.
    const DeviceRasterState* quadRaster = nullptr;
    // Pass of the light material to draw with: 1 for the pre-pass in HDR, 0 in all other cases.
    int32_t lightPass = 0;
    // Stays zero when the frame has no culling output to take a shadow distance from.
    Vector4f fade = Vector4f(0, 0, 0, 0);
};

// A light's shape with the device's current state: its proxy volume, or
// the quad over its screen rectangle when it has none.
void DrawLightShape(GfxDevice& device, const Mesh* proxy, const DeferredLightEntry& light, float quadZ)
{
    // Uses the matrices as they stand, so the caller must have set the camera's for a volume or
    // the unit projection for a quad.
    if (proxy != nullptr)
        DrawDeferredProxyMesh(device, *proxy);
    else
        DrawNearPlaneQuad(device, light.screenRect, quadZ);
}

// The state that marks the pixels inside a light's volume in stencil bit 4
// (pass 2 of the light material, colour writes off, no culling).
void SetupLightVolumeStencil(const DeferredLightPassState& pass, const DeferredLightPlan& plan)
{
    GfxDevice& device = *pass.device;
    // The pass is applied first because it brings render states of its own; the stencil, raster
    // and depth states after it are the ones that must hold.
    pass.material->ApplyPass(2, *pass.global);
    // The reference joins 192 with the bits of the layers this light leaves out. With layer bit 8
    // it is 200, to which the device's base bits are added.
    device.SetStencilState(device.CreateStencilState(DeferredLightVolumeMarkStencil(plan.excludedLayerBits)),
                           (192u | plan.excludedLayerBits) | device.m_StencilBaseBits);
    device.SetRasterState(pass.quadRaster);
    device.SetDepthState(device.CreateDepthState(DeferredLightDepthState(plan)));
}

// One light into the light buffer: its shadows, values, cookie and passes.
void RenderDeferredLight(const DeferredLightPassState& pass, const DeferredLightEntry& light,
                         DeferredLightShadow* shadow)
{
    // Area lights add nothing in this pass, so they leave before any shadow, keyword or matrix is
    // touched.
    if (light.type == kDeferredLightArea)
        return;
    Material& material = *pass.material;
    PassApplyContext* global = pass.global;
    GfxDevice* device = pass.device;
    Camera& camera = *pass.context->camera;
    IShadowsService& shadowService = ShadowsServiceSlot().Get();
    if (shadow != nullptr && (shadow->job != nullptr || shadow->fromCache))
    {
        ApplyDeferredLightShadows(*pass.context, light, *shadow, material, pass.keepShadowsForForward, *global);
        // The map and the mask drew into their own targets.
        CameraRenderTextures().SetActiveTargets(&pass.gbuffer[3], 1, pass.cameraTarget, 1u);
    }
    else
    {
        // The light before may have left its shadow keywords on. Without the reset, this light
        // would be drawn with a variant that samples a shadow map it does not have.
        shadowService.ClearShadowKeywords(global->keywords);
    }
    // Fixes the rest of the function: quad or volume, whether the volume is marked first, and how
    // many passes follow with which stencil tests.
    const DeferredLightPlan plan = PlanDeferredLight(light, *pass.layers);
    const float direction[4] = {light.direction.x, light.direction.y, light.direction.z, 0.0f};
    const float colour[4] = {light.color.r, light.color.g, light.color.b, light.color.a};
    const Vector4f position = DeferredLightPosition(light);
    const float positionValues[4] = {position.x, position.y, position.z, position.w};
    Matrix4x4f worldToLight;
    worldToLight.MakeIdentity();
    DeferredWorldToLight(light, worldToLight);
    material.SetVector(FastPropertyName("_LightDir"), direction);
    material.SetVector(FastPropertyName("_LightColor"), colour);
    material.SetVector(FastPropertyName("_LightPos"), positionValues);
    // A built-in matrix: the device's value is the one programs see.
    int32_t worldToLightIndex = -1;
    if (FindBuiltinMatrix("velto_WorldToLight", worldToLightIndex))
        device->GetBuiltinState().matrices[worldToLightIndex] = worldToLight;
    material.SetFloat(FastPropertyName("_LightType"), static_cast<float>(light.type));
    // Sets keywords as well as the texture, so it has to run before ApplyPass picks the shader
    // variant.
    SetLightCookie(light, material, global->keywords);
    material.SetFloat(FastPropertyName("_LightAsQuad"), plan.asQuad ? 1.0f : 0.0f);
    Mesh* proxy = nullptr;
    const DeviceRasterState* raster = pass.quadRaster;
    if (plan.asQuad)
    {
        Matrix4x4f identity;
        identity.MakeIdentity();
        // Quad corners run from 0 to 1 over the viewport, so view and world are identity and only
        // the projection matters. The combined matrix is brought up to date last, from the values
        // just stored.
        device->StoreProjection(pass.ortho);
        device->StoreViewTransform(identity);
        device->SetWorldMatrixAndType(identity, 0);
        device->UpdateViewProjectionMatrices();
    }
    else
    {
        // A volume: the proxy mesh around the light, seen by the camera.
        proxy = ResolveLightProxyMesh(DeferredLightProxyMeshName(light, plan));
        if (proxy == nullptr)
        {
            LogServiceSkippedOnce("RenderDeferredLights: the built-in light volume meshes are missing; spot and "
                                  "point lights are not drawn");
            return;
        }
        Matrix4x4f proxyMatrix;
        DeferredLightProxyMatrix(light, proxyMatrix);
        // A quad light drawn before this one leaves the unit projection and identity view on the
        // device, and a volume drawn with those would land in the wrong place.
        RestoreCameraMatrices(camera);
        device->SetWorldMatrixAndType(proxyMatrix, 0);
        device->UpdateViewProjectionMatrices();
        raster = device->CreateRasterState(DeferredLightRasterState(plan));
    }
    // Has to come before the light passes, whose stencil tests can then rely on the marked bit.
    if (plan.marksVolume)
    {
        // Pixels whose surface lies inside the volume: one of its faces
        // fails the depth test there.
        SetupLightVolumeStencil(pass, plan);
        DrawLightShape(*device, proxy, light, pass.quadZ);
    }
    // Each pass has its own stencil test and its own split of the fade, so one light can treat
    // pixels with and without baked lighting differently.
    for (int32_t p = 0; p < plan.passCount; ++p)
    {
        Vector4f lightmapFade;
        Vector4f lightShadowData;
        DeferredLightShadowFade(light, p, pass.fade, lightmapFade, lightShadowData);
        DynamicPropertySheet fadeSheet;
        fadeSheet.Init(device);
        const float lightmapFadeValues[4] = {lightmapFade.x, lightmapFade.y, lightmapFade.z, lightmapFade.w};
        const float shadowDataValues[4] = {lightShadowData.x, lightShadowData.y, lightShadowData.z, lightShadowData.w};
        fadeSheet.SetBuiltinVector(FastPropertyName("velto_LightmapFade"), lightmapFadeValues);
        fadeSheet.SetBuiltinVector(FastPropertyName("_LightShadowData"), shadowDataValues);
        // The fade values are stored before the pass is applied, and the stencil, raster and depth
        // states are set after it, so the plan's states replace the pass's own.
        material.ApplyPass(pass.lightPass, *global);
        device->SetStencilState(device->CreateStencilState(DeferredLightPassStencil(plan.passes[p])),
                                plan.passes[p].reference | device->m_StencilBaseBits);
        device->SetRasterState(raster);
        device->SetDepthState(device->CreateDepthState(DeferredLightDepthState(plan)));
        DrawLightShape(*device, proxy, light, pass.quadZ);
    }
    // Waits for the last pass, since every pass of this light may sample the shadow.
    if (shadow != nullptr)
        FinishDeferredLightShadows(*shadow);
}
} // namespace

// Only x and y come from the corners; depth replaces their z. It goes through the immediate path
// with the current matrices, so the caller must have set the unit projection.
void DrawNearPlaneQuad(GfxDevice& device, const Rectf& rect, float depth)
{
    Vector3f corners[4];
    DeferredNearPlaneQuadCorners(rect, corners);
    device.ImmediateBegin(kPrimitiveQuads, -1);
    for (const Vector3f& corner : corners)
        device.ImmediateVertex(corner.x, corner.y, depth);
    device.ImmediateEnd();
}

// Draws every light into gbuffer[3] between events 6 and 7. The entries of shadows belong to the
// lights of the same index, and a light past the end of that list is drawn without shadows. On
// return the keywords, stencil, camera matrices and wireframe mode no longer carry anything from
// the last light.
void RenderDeferredLights(RenderLoopContext& context, const std::vector<DeferredLightEntry>& lights,
                          const LayerStencilMap& layers, Material& material, const RenderTextureID gbuffer[4],
                          RenderTextureID cameraTarget, bool hdr, std::vector<DeferredLightShadow>& shadows,
                          bool keepShadowsForForward, bool prePass)
{
    Camera& camera = *context.camera;
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* global = GetGlobalPassApplyContext();
    if (device == nullptr || global == nullptr)
        return;
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    // Light quads and volumes have to be filled to reach every pixel, so wireframe is switched off
    // and the old setting put back at the end.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetInvertWinding(false);
    events.Execute(camera, 6, context.commandBufferNodes);
    // The G-buffer as the light shader reads it, on the material too: a
    // material value would hide a global one of the same name.
    static const char* const kGBufferNames[3] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
                                                 "_CameraGBufferTexture2"};
    // The pre-pass skips this loop through its condition, so there only gbuffer[3] is used here.
    for (int32_t i = 0; i < 3 && !prePass; ++i)
        material.SetTexture(FastPropertyName(kGBufferNames[i]),
                            ObjectCast<Texture>(FindInstanceIDInMemory(gbuffer[i])));
    CameraRenderTextures().SetActiveTargets(&gbuffer[3], 1, cameraTarget, 1u);

    // Quads: a unit orthographic projection over the viewport, the quad just
    // past the near plane so that the depth test keeps it in front.
    DeferredLightPassState pass;
    pass.context = &context;
    pass.material = &material;
    pass.global = global;
    pass.device = device;
    pass.gbuffer = gbuffer;
    pass.cameraTarget = cameraTarget;
    pass.layers = &layers;
    pass.keepShadowsForForward = keepShadowsForForward;
    pass.ortho.MakeOrthographic(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, camera.GetFarClipPlane());
    // Negative because the view looks down negative z. A near plane of 0.3 puts the quad at
    // -0.3003.
    pass.quadZ = -camera.GetNearClipPlane() * 1.001f;
    RasterStateDesc noCull;
    noCull.cullMode = 0;
    pass.quadRaster = device->CreateRasterState(noCull);
    // The pre-pass shader fixes its blend per pass: 0 for LDR, 1 for HDR.
    pass.lightPass = prePass && hdr ? 1 : 0;
    // In the shading path one pass serves both LDR and HDR, so its blend factors come from the
    // material.
    if (!prePass)
        SetDeferredLightBufferBlend(material, hdr);
    material.SetFloat(FastPropertyName("_LightBufferHDR"), hdr ? 1.0f : 0.0f);
    SetDeferredPositionReconstruction(camera, material);
    // The fade vector of the shadow distance, which each pass splits
    // between the shadow data and the light-map fade by bake type.
    IShadowsService& shadowService = ShadowsServiceSlot().Get();
    // Worked out once for all lights, since it depends on the cull and the camera. The strength of
    // 1 is neutral here; each light's own values come in with its passes.
    if (context.cullingOutput != nullptr)
    {
        Vector4f centerAndType;
        float shadowDistance = 0.0f;
        float fadeDistance = 0.0f;
        shadowService.ShadowFade(*context.cullingOutput, centerAndType, shadowDistance, fadeDistance);
        pass.fade = shadowService.ShadowData(camera, 1.0f, shadowDistance, fadeDistance);
    }
    for (size_t lightIndex = 0; lightIndex < lights.size(); ++lightIndex)
        RenderDeferredLight(pass, lights[lightIndex], lightIndex < shadows.size() ? &shadows[lightIndex] : nullptr);
    // The last light's keywords are still on, and the draws after this pass would pick their
    // variants by them.
    shadowService.ClearShadowKeywords(global->keywords);
    ClearDeferredLightKeywords(global->keywords);
    // The last light's stencil test would otherwise go on limiting the draws of event 7 and of the
    // passes that follow.
    StencilStateDesc disabled;
    device->SetStencilState(device->CreateStencilState(disabled), 0);
    events.Execute(camera, 7, context.commandBufferNodes);
    // If the last light was a quad, the device still holds the unit projection.
    RestoreCameraMatrices(camera);
    device->SetWireframe(wireframe);
}

// LDR only: clears the camera's colour to its background and copies the light buffer over it. The
// light buffer must be complete, and reading it here is possible because the camera's target is
// bound in its place.
void RenderDeferredFinalPass(RenderLoopContext& context, Material& material, RenderTextureID cameraTarget,
                             RenderTextureID lightBuffer)
{
    Camera& camera = *context.camera;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->SetInvertWinding(false);
    CameraRenderTextures().SetActive(cameraTarget);
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    PassApplyContext* global = GetGlobalPassApplyContext();
    // The value 128 equals kDeferredStencilCovered, the bit every G-buffer draw sets, and it has
    // to change with that constant.
    if (global != nullptr && global->globalSheet != nullptr)
        global->globalSheet->SetFloat(FastPropertyName("_StencilNonBackground"), 0, 128.0f);
    // Colour only: the G-buffer's depth stays for the forward objects and
    // the transparent queue drawn after this pass.
    camera.Clear(true);
    // Published before event 8, so commands attached there can already read the finished light
    // buffer.
    SetGlobalRenderTexture("_LightBuffer", lightBuffer);
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    events.Execute(camera, 8, context.commandBufferNodes);
    Graphics::Blit(lightBuffer, cameraTarget, 0, material, 1, 3, -1, Vector2f(1, 1), Vector2f(0, 0));
    events.Execute(camera, 9, context.commandBufferNodes);
    device->SetWireframe(wireframe);
}
