/*
 * Draws a light's shadow casters into a temporary render texture, using the header a shadow-map
 * job has filled. RenderShadowMap waits for that job, then for each cube face, the spot view or
 * each valid cascade sets matrices, bias and viewport and starts a pass. RenderShadowCasterPass
 * divides the caster records into runs and hands them to the device, whose jobs end in
 * DrawShadowCasters, where records become sorted draw keys and then batches. The passes change
 * device state the rest of the frame also uses, so the caster bias, winding and viewport are saved
 * first and put back at the end.
 */
#include "Runtime/lighting/shadows/ShadowMapRendering.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/math/Plane.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/renderers/BillboardParams.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// Draw keys are laid out from the top as the two-sided bit 63, the material in bits 40 to 62, the
// sorting value in bits 24 to 39, and a low part that depends on static batching. The 23-bit mask
// keeps the material clear of bit 63.
constexpr uint64_t kTwoSidedBit = 1ull << 63;
constexpr uint64_t kMaterialShift = 40;
constexpr uint64_t kMaterialMask = (1ull << 23) - 1;

// The renderers drawn without normal bias: their geometry faces the camera,
// not the light, so pushing it along its normals moves it off the shadow.
bool DrawsWithoutNormalBias(const RenderNode& node)
{
    const int32_t type = static_cast<int32_t>(node.settings.flags & kRendererTypeMask);
    return type >= 4 && type <= 7;
}

bool IsTwoSided(const RenderNode& node)
{
    return ((node.settings.flags & kRendererShadowCastingMask) >> kRendererShadowCastingShift) == 2;
}

// Only the sign selects the fade keywords, so nodes with different fade amounts in the same
// direction need no new pass. Zero means no fade.
int32_t FadeSign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// Writes straight into the device's built-in state; a name that is not a built-in vector is
// ignored.
void SetBuiltinVector(GfxDevice& device, const char* name, float x, float y, float z, float w)
{
    int32_t index = -1;
    if (FindBuiltinVector(name, index))
        device.GetBuiltinState().vectors[index] = BuiltinVector4{x, y, z, w};
}

} // namespace

// Gives each kind of pass its own bits for filtering command buffers: bits 0 to 5 for cube faces,
// 6 to 9 for cascades and 10 for a spot light. Cascade 2 is 64 << 2 = 256, and a negative pass
// selects the whole group, 63 or 960. A spot light has one pass, so the pass argument does not
// matter there.
uint32_t ShadowPassMask(int32_t lightType, int32_t pass)
{
    switch (lightType)
    {
    case kLightSpot:
        return 1024u;
    case kLightPoint:
        return pass < 0 ? 63u : 1u << pass;
    default:
        return pass < 0 ? 960u : 64u << pass;
    }
}

int32_t ShadowCasterJobsPerPass(int32_t recordCount, int32_t deviceJobs)
{
    if (recordCount <= 0)
        return 0;
    // Rounds up, so a partly filled last job still counts.
    const int32_t bySize = (recordCount + kShadowCastersPerJob - 1) / kShadowCastersPerJob;
    // At least one job remains even if the device offers none, since there are records to draw.
    return std::max(1, std::min(deviceJobs, bySize));
}

// Equal runs, with the remainder going to the last: 10 records in 3 jobs give 0 to 2, 3 to 5 and 6
// to 9. With more jobs than records the run size is 0 and the last job takes them all.
void ShadowCasterRun(int32_t recordCount, int32_t jobsPerPass, int32_t run, int32_t& first, int32_t& count)
{
    const int32_t size = jobsPerPass > 0 ? recordCount / jobsPerPass : 0;
    first = size * run;
    count = run == jobsPerPass - 1 ? recordCount - first : size;
}

// Appends one draw per shader entry of the record. Sorting the keys in ascending order groups
// draws by two-sidedness and material first, which keeps pass changes few, and only then by
// sorting value, sub-mesh and depth.
void MakeShadowCasterDrawKeys(const ShadowCasterRecord& record, int32_t recordIndex, const RenderNodeQueue& nodes,
                              const std::vector<ShadowCasterEntry>& entries, const Matrix4x4f& cullingWorldToClip,
                              std::vector<ShadowCasterDraw>& draws)
{
    const RenderNode& node = nodes.GetNode(static_cast<uint32_t>(record.nodeIndex));
    // Static-batched nodes are ordered by their first sub-mesh in the batch instead of by depth,
    // which puts neighbours in the batch next to each other.
    const bool staticBatched = node.settings.staticBatchSubMeshCount != 0;
    uint64_t depth = 0;
    if (!staticBatched)
    {
        // Only the z and w rows of the column-major matrix are needed. The bounds are read without
        // a check, so a node that is not static-batched must have them.
        const Vector3f& c = record.bounds->m_Center;
        const float* m = cullingWorldToClip.m_Data;
        const float z = m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14];
        const float w = m[3] * c.x + m[7] * c.y + m[11] * c.z + m[15];
        // A w of 0 would divide by zero and is treated as depth 0.
        const float d = w != 0.0f ? z / w : 0.0f;
        // Scales to 14 bits, so 0.5 becomes 8191 and anything from 1 up becomes 16383. Negative
        // depths and NaN become 0, since casting them to unsigned would be undefined.
        depth = d > 0.0f ? static_cast<uint64_t>(std::min(d, 1.0f) * 16383.0f) : 0;
    }
    // The mask holds this to 16 bits, so after the shift by 24 it cannot spill into the material
    // field.
    const uint64_t sortWord = static_cast<uint64_t>(static_cast<uint32_t>(node.settings.sortingValue) & 0xFFFFu);
    for (int64_t e = record.firstEntry; e < record.endEntry; ++e)
    {
        const ShadowCasterEntry& entry = entries[static_cast<size_t>(e)];
        // An entry without a material sorts with a material field of 0.
        const uint64_t material =
            entry.material != nullptr ? static_cast<uint64_t>(static_cast<uint32_t>(entry.material->owner)) : 0;
        uint64_t key =
            (IsTwoSided(node) ? kTwoSidedBit : 0) | ((material & kMaterialMask) << kMaterialShift) | (sortWord << 24);
        // Both forms fill only bits 0 to 23: either the batch's first sub-mesh, or the sub-mesh in
        // bits 16 to 23 above the depth.
        if (staticBatched)
            key |= static_cast<uint64_t>(node.settings.staticBatchFirstSubMesh) & 0xFFFFu;
        else
            key |= ((static_cast<uint64_t>(entry.subMesh) & 0xFFu) << 16) | depth;
        ShadowCasterDraw draw;
        draw.key = key;
        draw.record = recordIndex;
        draw.entry = static_cast<int32_t>(e);
        draws.push_back(draw);
    }
}

// Draws the records whose mask has the pass bit set. If recordMasks is given it replaces the
// records' own cascade masks and needs one value per record. The device state changed here is
// restored at the end, so the next run or pass starts from the light's settings.
void DrawShadowCasters(int32_t passBit, const Matrix4x4f& cullingWorldToClip, PassApplyContext& context,
                       const std::vector<ShadowCasterRecord>& records, const std::vector<ShadowCasterEntry>& entries,
                       RenderNodeQueue& nodes, bool dynamicBatching, const int32_t* recordMasks)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();

    std::vector<ShadowCasterDraw> draws;
    for (size_t r = 0; r < records.size(); ++r)
    {
        const int32_t mask = recordMasks != nullptr ? recordMasks[r] : records[r].cascadeMask;
        if ((mask & (1 << passBit)) == 0)
            continue;
        MakeShadowCasterDrawKeys(records[r], static_cast<int32_t>(r), nodes, entries, cullingWorldToClip, draws);
    }
    // The sort is not stable: draws with equal keys may come out in any order.
    std::sort(draws.begin(), draws.end(),
              [](const ShadowCasterDraw& a, const ShadowCasterDraw& b) { return a.key < b.key; });
    // Nothing on the device has changed yet, so there is nothing to restore.
    if (draws.empty())
        return;

    float savedBias = 0.0f;
    float savedSlope = 0.0f;
    device->GetUserDepthBias(savedBias, savedSlope);
    device->SetUserDepthBias(1.0f, 1.0f);
    int32_t biasIndex = -1;
    // A negative index means the vector is not available, and each access to the state below tests
    // for that.
    FindBuiltinVector("velto_LightShadowBias", biasIndex);
    BuiltinVector4 bias{0, 0, 0, 0};
    if (biasIndex >= 0)
        bias = device->GetBuiltinState().vectors[biasIndex];
    // RenderShadowMap keeps the normal offset in z; the depth bias in x stays in force for these
    // renderers.
    BuiltinVector4 noNormalBias = bias;
    noNormalBias.z = 0.0f;

    DrawBatcher batcher(nullptr, nodes, dynamicBatching, false, context.graphicsJobs != 0);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    // Matches the initial previousSign of 0, so the keywords and the tracked sign agree from the
    // start.
    SetLODFadeKeywords(context, 0);
    uint64_t previousKey = 0;
    int32_t previousSign = 0;
    bool first = true;
    bool previousWithoutNormalBias = false;
    // Tracks the mode currently set on the device so that it is changed only when a caster needs
    // another one.
    int32_t cullMode = device->GetForcedCullMode();
    const int32_t savedCullMode = cullMode;
    for (const ShadowCasterDraw& draw : draws)
    {
        const ShadowCasterRecord& record = records[static_cast<size_t>(draw.record)];
        const ShadowCasterEntry& entry = entries[static_cast<size_t>(draw.entry)];
        const RenderNode& node = nodes.GetNode(static_cast<uint32_t>(record.nodeIndex));
        const bool withoutNormalBias = DrawsWithoutNormalBias(node);
        if (first || withoutNormalBias != previousWithoutNormalBias)
        {
            // Nodes already collected must be drawn with the old bias, so they go out before the
            // vector changes.
            batcher.Flush(0);
            if (biasIndex >= 0)
                device->GetBuiltinState().vectors[biasIndex] = withoutNormalBias ? noNormalBias : bias;
            previousWithoutNormalBias = withoutNormalBias;
        }
        lodFade.Set(node.lodFade);
        const int32_t sign = FadeSign(node.lodFade);
        const uint32_t nodeFlags = static_cast<uint32_t>(node.batchingKey[0]) & 0xFFu;
        // Shifting by 40 leaves the two-sided bit and the material. A difference in sorting value,
        // sub-mesh or depth alone does not start a new pass.
        const bool materialChanged = first || (draw.key >> 40) != (previousKey >> 40);
        // A nonzero result from CanAppendToBatch is a reason to break the batch, despite the name;
        // zero lets the node join.
        if (materialChanged || sign != previousSign || CanAppendToBatch(batcher, node, nodeFlags) != 0)
        {
            // Pending nodes belong to the previous pass, so they are flushed before the keywords,
            // cull mode or pass change.
            batcher.Flush(0);
            SetLODFadeKeywords(context, sign);
            // Two-sided casters draw both faces; others the device's usual.
            const int32_t wanted = IsTwoSided(node) ? 0 : savedCullMode;
            if (wanted != cullMode)
            {
                device->SetForcedCullMode(wanted);
                cullMode = wanted;
            }
            int32_t passIndex = 0;
            const ShaderLab::RuntimePass* pass = entry.shader->GetShadowCasterPass(entry.subShaderIndex, passIndex);
            // If the entry's sub-shader yields no shadow-caster pass, the shader's general one is
            // used.
            if (pass == nullptr)
                pass = entry.shader->GetShadowCasterPass();
            batcher.SetPass(context, entry.material, entry.shader, const_cast<ShaderLab::RuntimePass*>(pass),
                            entry.subShaderIndex, nodeFlags, false);
        }
        batcher.Add(static_cast<uint32_t>(record.nodeIndex), static_cast<uint32_t>(entry.subMesh));
        previousKey = draw.key;
        previousSign = sign;
        first = false;
    }
    // Must come before the restores below: nodes may still be pending in the batcher, and they
    // need the light's matrices and bias.
    batcher.End();
    device->StoreViewTransform(savedView);
    device->StoreProjection(savedProjection);
    device->UpdateViewProjectionMatrices();
    device->SetUserDepthBias(savedBias, savedSlope);
    if (cullMode != savedCullMode)
        device->SetForcedCullMode(savedCullMode);
    SetLODFadeKeywords(context, 0);
    if (biasIndex >= 0)
        device->GetBuiltinState().vectors[biasIndex] = bias;
}

// Draws one run with the render state flag cleared and then puts the flag back. The device passed
// in must be the thread's current one, because DrawShadowCasters fetches its device through
// CurrentGfxDevice.
void RenderShadowCasterJob(GfxDevice& device, int32_t passBit, const Matrix4x4f& cullingWorldToClip,
                           PassApplyContext& context, const std::vector<ShadowCasterRecord>& records,
                           const std::vector<ShadowCasterEntry>& entries, RenderNodeQueue& nodes, const int32_t* masks)
{
    const int32_t saved = device.GetRenderStateFlag();
    device.SetRenderStateFlag(0);
    DrawShadowCasters(passBit, cullingWorldToClip, context, records, entries, nodes, false, masks);
    device.SetRenderStateFlag(saved);
}

int32_t RunLightCommandBuffers(const CommandBufferEventLists& buffers, int32_t event, int32_t mask,
                               PassApplyContext& context)
{
    // The range test comes first so that GetBuffers is not asked for an event outside the lists.
    // Most lights need no node queue, so it is created only past this point.
    if (event < 0 || event >= buffers.GetEventCount() || buffers.GetBuffers(event).empty())
        return 0;
    RenderNodeQueue commandNodes(kMemTempJobAlloc);
    return buffers.Execute(event, mask, &context, &commandNodes);
}

namespace
{
// One device job of a pass: its run of the records, with a pass context of
// its own so jobs on other threads never share one.
struct ShadowCasterScratch : ArgScratch
{
    // One value per record of the pass, with 0 for records outside this job's run.
    std::vector<int32_t> masks;
    PassApplyContext context;
};

// Shared by the jobs of a pass through plain pointers, so what they point to must stay in place
// until the last job has finished.
struct ShadowCasterPassData
{
    int32_t passBit = 0;
    const Matrix4x4f* cullingWorldToClip = nullptr;
    const std::vector<ShadowCasterRecord>* records = nullptr;
    const std::vector<ShadowCasterEntry>* entries = nullptr;
    RenderNodeQueue* nodes = nullptr;
};

void RunShadowCasterScratch(ArgScratch* record, void* userData)
{
    // Valid because RenderShadowCasterPass puts only ShadowCasterScratch objects in the job list.
    // The device pointer has to be filled in before this callback runs.
    auto* scratch = static_cast<ShadowCasterScratch*>(record);
    const auto* pass = static_cast<const ShadowCasterPassData*>(userData);
    RenderShadowCasterJob(*record->device, pass->passBit, *pass->cullingWorldToClip, scratch->context, *pass->records,
                          *pass->entries, *pass->nodes, scratch->masks.data());
}
// Each job of a pass gets its own copy of the pass context, so jobs on other
// threads never apply state through a shared one.
void PrepareShadowCasterScratches(ShadowCasterScratch* scratches, int32_t count, const PassApplyContext& context)
{
    for (int32_t i = 0; i < count; ++i)
        scratches[i].context.CopyFrom(context);
}
} // namespace

// Runs one pass as jobsPerPass device jobs. Each job walks the full record list but has nonzero
// masks only for its own run, so record and entry indices mean the same in each of them.
void RenderShadowCasterPass(GfxDevice& device, int32_t passBit, int32_t jobsPerPass,
                            const Matrix4x4f& cullingWorldToClip, const PassApplyContext& context,
                            const std::vector<ShadowCasterRecord>& records,
                            const std::vector<ShadowCasterEntry>& entries, RenderNodeQueue& nodes, bool cascadeMasks,
                            JobSyncPoint* dependency, const std::vector<int32_t>* recordMasks)
{
    const int32_t recordCount = static_cast<int32_t>(records.size());
    if (recordCount == 0 || jobsPerPass <= 0)
        return;
    // Sized once and not grown afterwards, because the job list holds pointers to its elements.
    std::vector<ShadowCasterScratch> scratches(static_cast<size_t>(jobsPerPass));
    std::vector<ArgScratch*> jobs;
    for (int32_t run = 0; run < jobsPerPass; ++run)
    {
        int32_t first = 0;
        int32_t count = 0;
        ShadowCasterRun(recordCount, jobsPerPass, run, first, count);
        // Every run of a pass draws its own slice of the records.
        ShadowCasterScratch& scratch = scratches[static_cast<size_t>(run)];
        // Starting from zero is what keeps jobs from drawing each other's records: with 10 records
        // and 3 jobs, run 1 sets only masks 3 to 5.
        scratch.masks.assign(static_cast<size_t>(recordCount), 0);
        for (int32_t r = first; r < first + count; ++r)
        {
            const size_t i = static_cast<size_t>(r);
            // Explicit masks take precedence, and a record beyond their end is not drawn. Without
            // them, a pass that has no cascades gives each record mask 1, which is visible only to
            // pass bit 0.
            if (recordMasks != nullptr)
                scratch.masks[i] = i < recordMasks->size() ? (*recordMasks)[i] : 0;
            else
                scratch.masks[i] = cascadeMasks ? records[i].cascadeMask : 1;
        }
        jobs.push_back(&scratch);
    }
    PrepareShadowCasterScratches(scratches.data(), jobsPerPass, context);
    ShadowCasterPassData pass;
    pass.passBit = passBit;
    pass.cullingWorldToClip = &cullingWorldToClip;
    pass.records = &records;
    pass.entries = &entries;
    pass.nodes = &nodes;
    // The scratches, the job list and the pass data are locals, so the jobs must be done with them
    // by the time this returns.
    device.RunJobsWithDevice(jobsPerPass, &RunShadowCasterScratch, jobs.data(), &pass, dependency);
}

// Sets mask 1 for casters that touch a face's view volume and 0 for the others, to be drawn with
// pass bit 0. A caster across a cube edge is kept for each face it touches; one without bounds is
// left out.
void ShadowCubeFaceMasks(const Matrix4x4f& faceWorldToClip, const std::vector<ShadowCasterRecord>& records,
                         std::vector<int32_t>& masks)
{
    Plane planes[6];
    ExtractProjectionPlanes(faceWorldToClip, planes);
    masks.assign(records.size(), 0);
    // Only the first four of the six extracted planes take part in the test.
    for (size_t r = 0; r < records.size(); ++r)
        masks[r] = records[r].bounds != nullptr && IntersectAABBPlanes(*records[r].bounds, planes, 4) ? 1 : 0;
}

// Returns the ID of the filled map, or 0 if there is no device, no caster or no usable texture. On
// success the temporary texture is still held when this returns.
RenderTextureID RenderShadowMap(ShadowMapJobHeader& header, PassApplyContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    // The wait comes before the checks because casterRecords belongs to the setup job until it has
    // finished.
    WaitJobSyncPoint(header.setupJob);
    if (device == nullptr || header.casterRecords.empty())
        return 0;
    RenderTextureDesc desc;
    desc.width = header.width;
    desc.height = header.height;
    desc.colorFormat = header.format;
    desc.depthFormat = 2;
    desc.dimension = header.isCube ? kTexDimCube : kTexDim2D;
    desc.name = "Shadowmap";
    const RenderTextureID texture = CameraRenderTextures().GetTemporary(desc);
    if (texture == 0)
        return 0;
    // A cube map's faces are drawn one by one: they need the texture itself
    // to select each face as the target.
    RenderTexture* cube = nullptr;
    if (header.isCube)
    {
        Object* object = FindInstanceIDInMemory(texture);
        cube = IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
        // A temporary texture may not have its device resources yet, and a face can only be
        // selected on a created one. On failure the texture goes back to the pool before
        // returning.
        if (cube == nullptr || (!cube->IsCreated() && !cube->Create()))
        {
            CameraRenderTextures().ReleaseTemporary(texture);
            return 0;
        }
        // Distances are compared, never blended between texels.
        CameraRenderTextures().SetFilterMode(texture, 0);
    }

    const SharedLightData& light = *header.light;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The caster bias is set per cascade below; later passes of the frame
    // draw shadow-caster passes too (the camera depth texture) and must not
    // inherit it, or their depths move with the casters' and the receivers
    // shadow themselves.
    int32_t biasIndex = -1;
    FindBuiltinVector("velto_LightShadowBias", biasIndex);
    const BuiltinVector4 biasOnEntry =
        biasIndex >= 0 ? device->GetBuiltinState().vectors[biasIndex] : BuiltinVector4{0, 0, 0, 0};
    // The fourth component tells the kinds apart for shaders: 0 marks a direction, 1 a position.
    if (header.lightType == kLightDirectional)
        SetBuiltinVector(*device, "_WorldSpaceLightPos0", header.lightDirection.x, header.lightDirection.y,
                         header.lightDirection.z, 0.0f);
    else
        SetBuiltinVector(*device, "_WorldSpaceLightPos0", header.lightPosition.x, header.lightPosition.y,
                         header.lightPosition.z, 1.0f);

    // Soft filtering reads a wider footprint: the casters move further along
    // their normals.
    const bool soft = header.shadowType == 2 && caps.shaderLevel >= 30 && header.useCascadedShadowMaps &&
                      header.hasShadows && header.hasSoftShadows && !caps.isES2Context && header.qualityShadows == 2 &&
                      header.qualityShadowDistance > 0.0f;
    // A normal bias of 0.4 becomes 1.0 with soft filtering. Only the cascade passes below use this
    // value.
    const float normalBias = soft ? header.normalBias * 2.5f : header.normalBias;
    const int32_t records = static_cast<int32_t>(header.casterRecords.size());
    // With a device job limit of 1, each pass runs as one job covering the whole record list.
    const int32_t jobsPerPass = ShadowCasterJobsPerPass(records, 1);
    const bool invert = device->GetInvertWinding();
    const GfxRect savedViewport = device->GetViewport();
    const CommandBufferEventLists& events = light.commandBuffers;
    const int32_t allPasses = static_cast<int32_t>(ShadowPassMask(header.lightType, -1));
    // Cascades share one texture, so it is cleared once here, before the first of them. Cube faces
    // are separate targets and are cleared in their own loop.
    if (cube == nullptr)
    {
        SetActiveRenderTextureID(texture);
        device->Clear(7u, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        RunLightCommandBuffers(events, kLightEventBeforeShadowMap, allPasses, context);
    }

    // Billboards among the casters face the light, not the camera; the
    // camera's values come back when the scope ends.
    BillboardParamsScope billboards(context.keywords, device->GetBuiltinState());
    const Vector3f noViewer(0.0f, 0.0f, 0.0f);
    // Only a directional light's records are filtered by cascade bits; spot and cube passes use
    // bit 0.
    const bool cascadeMasks = header.lightType == kLightDirectional;
    // Depth in the draw keys comes from the camera's culling matrix, not the light's, so it is the
    // same for each pass. The setup job handed over as the dependency has already been waited for.
    auto runPass = [&](int32_t passBit, const std::vector<int32_t>* recordMasks)
    {
        RenderShadowCasterPass(*device, passBit, jobsPerPass, header.cullingData.cullingWorldToClip, context,
                               header.casterRecords, header.casterEntries, header.casterNodes, cascadeMasks,
                               &header.setupJob, recordMasks);
    };

    if (cube != nullptr)
    {
        // Each face stores the casters' distance from the light over the
        // light's range (the far value 1 where nothing casts), which the
        // receivers compare with their own along the same direction.
        const float inverseRange = header.range > 0.0f ? 1.0f / header.range : 0.0f;
        SetBuiltinVector(*device, "_LightPositionRange", header.lightPosition.x, header.lightPosition.y,
                         header.lightPosition.z, inverseRange);
        // OpenGL clip depth runs from -1 to 1, twice the length of a 0 to 1 range, so the same
        // bias has to be doubled there.
        const float glRange = caps.usesGLClipConventions ? 2.0f : 1.0f;
        SetBuiltinVector(*device, "velto_LightShadowBias", header.bias * glRange, 0, 0, 0);
        // The faces are seen from inside the cube: mirrored.
        device->SetInvertWinding(true);
        std::vector<int32_t> faceMasks;
        for (int32_t face = 0; face < 6; ++face)
        {
            // The face must be the active target before the clear, or the previous face would be
            // wiped.
            RenderTexture::SetActive(cube, 0, face, 0, 0);
            device->Clear(7u, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
            // This event belongs to the whole map, so it fires once, when the first face is bound.
            if (face == 0)
                RunLightCommandBuffers(events, kLightEventBeforeShadowMap, allPasses, context);
            device->StoreProjection(header.faceProjections[face]);
            device->StoreViewTransform(header.faceViews[face]);
            device->UpdateViewProjectionMatrices();
            Matrix4x4f identity;
            identity.MakeIdentity();
            // Around a point light, billboards turn towards a position. The spot and cascade
            // passes use the view's orientation instead and pass no viewer position.
            billboards.Set(true, identity, header.lightPosition);
            Matrix4x4f faceWorldToClip;
            // Projection times view, the same pair just given to the device, so culling agrees
            // with what the face shows.
            MatrixProduct4x4(header.faceProjections[face], header.faceViews[face], faceWorldToClip);
            ShadowCubeFaceMasks(faceWorldToClip, header.casterRecords, faceMasks);
            // Face 2, for example, gives 1 << 2 = 4, so buffers registered for other faces are
            // skipped.
            const int32_t passMask = static_cast<int32_t>(ShadowPassMask(header.lightType, face));
            RunLightCommandBuffers(events, kLightEventBeforeShadowMapPass, passMask, context);
            runPass(0, &faceMasks);
            RunLightCommandBuffers(events, kLightEventAfterShadowMapPass, passMask, context);
        }
    }
    else if (header.lightType == kLightSpot)
    {
        device->StoreProjection(header.spotProjection);
        device->StoreViewTransform(header.spotView);
        device->UpdateViewProjectionMatrices();
        billboards.Set(false, header.spotView, noViewer);
        const float glRange = caps.usesGLClipConventions ? 2.0f : 1.0f;
        // With reversed depth, farther points have smaller values, so the bias changes sign to
        // keep pushing casters away from the light.
        SetBuiltinVector(*device, "velto_LightShadowBias",
                         light.shadows.m_Bias * glRange * (header.reversedDepth ? -1.0f : 1.0f), 0, 0, 0);
        GfxRect viewport;
        viewport.width = header.width;
        viewport.height = header.height;
        device->SetViewport(viewport);
        const int32_t passMask = static_cast<int32_t>(ShadowPassMask(header.lightType, 0));
        RunLightCommandBuffers(events, kLightEventBeforeShadowMapPass, passMask, context);
        // Without explicit masks each record gets mask 1, so the spot view draws the full list.
        runPass(0, nullptr);
        RunLightCommandBuffers(events, kLightEventAfterShadowMapPass, passMask, context);
    }
    else
    {
        for (int32_t index = 0; index < header.cascadesDone; ++index)
        {
            const ShadowCascade& cascade = header.cascades[index];
            // An invalid cascade keeps the cleared far value in its tile, and its command buffer
            // events do not fire.
            if (!cascade.valid)
                continue;
            // Tiles are filled row by row: with two columns, index 3 lands in row 1, column 1.
            const int32_t row = index / header.cascadeColumns;
            const int32_t column = index % header.cascadeColumns;
            device->StoreProjection(cascade.projection);
            device->StoreViewTransform(cascade.worldToView);
            device->UpdateViewProjectionMatrices();
            billboards.Set(false, cascade.worldToView, noViewer);
            // Read after the update above, so it belongs to this cascade. In an orthographic
            // projection this element is the change in depth per unit of distance, which turns the
            // world-space bias into depth units.
            const float m22 = device->GetDeviceProjectionMatrix().Get(2, 2);
            // The larger texel edge scales the normal offset, so it grows with coarser cascades:
            // 0.4 at a texel of 0.05 moves casters by 0.02.
            const float texel = std::max(cascade.texelSize[0], cascade.texelSize[1]);
            SetBuiltinVector(*device, "velto_LightShadowBias", -(header.bias * m22), 1.0f, normalBias * texel, 0.0f);
            GfxRect viewport;
            // With tiles 1024 wide in two columns, cascade 1 starts at x 1024 and y 0.
            viewport.x = column * header.cascadeWidth;
            viewport.y = row * header.cascadeHeight;
            viewport.width = header.cascadeWidth;
            viewport.height = header.cascadeHeight;
            device->SetViewport(viewport);
            if (header.cascadeCount == 1)
            {
                // The outer ring of texels keeps the far value, so lookups
                // clamped to the edge find no shadow.
                GfxRect scissor = viewport;
                scissor.x += 1;
                scissor.y += 1;
                scissor.width -= 2;
                scissor.height -= 2;
                device->SetScissorRect(scissor);
            }
            const int32_t passMask = static_cast<int32_t>(ShadowPassMask(header.lightType, index));
            RunLightCommandBuffers(events, kLightEventBeforeShadowMapPass, passMask, context);
            // The cascade's index is also the bit tested in each record's cascadeMask, so the
            // order of cascades must match the one used for those masks.
            runPass(index, nullptr);
            RunLightCommandBuffers(events, kLightEventAfterShadowMapPass, passMask, context);
            // Turned off only after the pass's last command buffers, so they are held to the same
            // inner area as the casters.
            if (header.cascadeCount == 1)
                device->DisableScissor();
        }
    }
    // Winding, viewport and billboard values are back before the closing command buffers run,
    // while the caster bias is restored only after them.
    device->SetInvertWinding(invert);
    device->SetViewport(savedViewport);
    billboards.Restore();
    RunLightCommandBuffers(events, kLightEventAfterShadowMap, allPasses, context);
    if (biasIndex >= 0)
        device->GetBuiltinState().vectors[biasIndex] = biasOnEntry;
    return texture;
}
