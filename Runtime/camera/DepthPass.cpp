#include "Runtime/camera/DepthPass.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"

namespace
{
constexpr uint32_t kEntriesPerDrawJob = 256;

DepthPassStats s_DepthStats;
DepthPassStats s_ReplacementStats;

uint32_t DepthKeyFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float CameraSpaceZ(const Matrix4x4f& m, const Vector3f& c)
{
    return m.Get(2, 0) * c.x + m.Get(2, 1) * c.y + m.Get(2, 2) * c.z + m.Get(2, 3);
}

uint32_t NodeSubMesh(const RenderNode& node, int32_t slot)
{
    const uint32_t batchCount = node.settings.staticBatchSubMeshCount;
    const uint32_t local =
        batchCount != 0 && static_cast<uint32_t>(slot) >= batchCount ? batchCount - 1 : static_cast<uint32_t>(slot);
    return node.settings.staticBatchFirstSubMesh + local;
}

int32_t MaterialInstanceID(const SharedMaterialData* material)
{
    return material != nullptr ? static_cast<int32_t>(material->owner) : 0;
}

void ResetInstancing(PassApplyContext& context)
{
    static const int32_t s_InstancingOn = ShaderKeywordRegistry::Intern("INSTANCING_ON");
    if (s_InstancingOn >= 0 && s_InstancingOn < kMaxShaderKeywords)
        context.keywords.Reset(s_InstancingOn);
}

// The queue of a material slot: its custom queue when set, else the shader's.
int32_t SlotQueue(const RenderNodeMaterial& slot, const Shader* shader)
{
    if (slot.customRenderQueue >= 0)
        return slot.customRenderQueue;
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->GetRenderQueue() : 2000;
}

bool AppendDepthEntry(std::vector<DepthPassEntry>& entries, const RenderNode& node, int32_t nodeIndex, int32_t slot,
                      float distance, const ReplacementShaderSelection& replacement)
{
    const RenderNodeMaterial& entry = node.materials[slot];
    const SharedMaterialData* material = entry.shared;
    if (material == nullptr || material->shader == nullptr)
        return false;
    if (SlotQueue(entry, material->shader) > kRenderQueueOpaqueLast)
        return false;
    const int32_t subShader = FindReplacementSubShader(material->shader, replacement, &material->tagOverrides);
    if (subShader < 0)
        return false;
    Shader* drawing = replacement.shader != nullptr ? replacement.shader : material->shader;
    int32_t passIndex = 0;
    if (drawing->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return false;
    DepthPassEntry out;
    out.key = DepthPassSortKey(subShader, node, distance, MaterialInstanceID(material));
    out.nodeIndex = nodeIndex;
    out.subShader = subShader;
    out.shader = drawing;
    out.materialIndex = slot;
    entries.push_back(out);
    return true;
}

void AppendReplacementEntry(std::vector<ReplacementPassEntry>& entries, const RenderNode& node, int32_t nodeIndex,
                            int32_t slot, float distance, const ReplacementShaderSelection& replacement)
{
    const SharedMaterialData* material = node.materials[slot].shared;
    if (material == nullptr)
        return;
    const int32_t subShader = FindReplacementSubShader(material->shader, replacement, &material->tagOverrides);
    if (subShader < 0)
        return;
    ReplacementPassEntry out;
    out.key = DepthPassSortKey(subShader, node, distance, MaterialInstanceID(material));
    out.nodeIndex = nodeIndex;
    out.subShader = subShader;
    out.shader = replacement.shader;
    out.materialIndex = slot;
    out.lodFade = node.lodFade;
    out.sortingValue = static_cast<uint32_t>(node.settings.sortingValue);
    out.sortingGroupKey = static_cast<uint32_t>(node.settings.sortingGroupKey);
    out.canvasOrder = static_cast<uint16_t>(node.canvasOrder);
    entries.push_back(out);
}

// ---- The pass objects and their jobs ----

template <typename TEntry>
class PassData : public ThreadSharedObject
{
public:
    explicit PassData(SharedRendererScene& inScene)
        : scene(&inScene)
    {
        scene->AddRef();
    }

    SharedRendererScene* scene;
    std::vector<TEntry> entries;
    JobSyncPoint sortJob;
    Matrix4x4f worldToCamera;
    int32_t shadowProjection = 0;
    bool dynamicBatching = false;

protected:
    ~PassData() override
    {
        WaitJobSyncPoint(sortJob);
        scene->UnrefAndDelete();
    }
};

using DepthPassData = PassData<DepthPassEntry>;
using ReplacementPassData = PassData<ReplacementPassEntry>;

template <typename TEntry>
struct DepthOrReplacementPassScratch : ArgScratch
{
    PassApplyContext context;
    PassData<TEntry>* pass = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
};

template <typename TEntry>
void ReleaseScratch(ArgScratch* record)
{
    auto* scratch = static_cast<DepthOrReplacementPassScratch<TEntry>*>(record);
    scratch->device = nullptr;
    if (scratch->pass != nullptr)
        scratch->pass->UnrefAndDelete();
    scratch->pass = nullptr;
}

void SortDepthEntries(void* data)
{
    auto& entries = static_cast<DepthPassData*>(data)->entries;
    std::sort(entries.begin(), entries.end(), &CompareDepthEntries);
}

void SortReplacementEntries(void* data)
{
    auto& entries = static_cast<ReplacementPassData*>(data)->entries;
    std::sort(entries.begin(), entries.end(), &CompareReplacementEntries);
}

void DepthDrawJob(ArgScratch* record, void*)
{
    auto& scratch = *static_cast<DepthOrReplacementPassScratch<DepthPassEntry>*>(record);
    DepthPassData& pass = *scratch.pass;
    RenderNodeQueue& nodes = pass.scene->nodes;
    PassApplyContext& context = scratch.context;
    DrawBatcher batcher(&scratch, nodes, pass.dynamicBatching, true, context.graphicsJobs != 0);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    {
        const float zero[4] = {0, 0, 0, 0};
        batcher.PerDrawProperties().SetBuiltinVector(FastPropertyName("velto_LODFade"), zero);
    }
    if (GfxDevice* device = batcher.GetDevice())
        device->StoreViewTransform(pass.worldToCamera);
    ShadowsServiceSlot().Get().SetShadowKeywords(context.keywords, kShadowLightDirectional, 1, pass.shadowProjection,
                                                 false, true);

    DrawState previous;
    bool havePrevious = false;
    for (uint32_t i = scratch.first; i < scratch.first + scratch.count; ++i)
    {
        const DepthPassEntry& entry = pass.entries[i];
        const RenderNode& node = nodes.GetNode(static_cast<uint32_t>(entry.nodeIndex));
        const SharedMaterialData* material = node.materials[entry.materialIndex].shared;
        int32_t passIndex = 0;
        auto* casterPass =
            const_cast<ShaderLab::RuntimePass*>(entry.shader->GetShadowCasterPass(entry.subShader, passIndex));
        if (casterPass == nullptr)
            continue;
        const bool odd = (node.transformType & 4) != 0;
        const int32_t fadeKind = node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? 3 : 0;
        DrawState state;
        state.material = material;
        state.shader = entry.shader;
        state.pass = casterPass;
        state.perObject = (entry.subShader & kDrawStateSubShaderMask) | (odd ? kDrawStateOddNegativeScale : 0) |
                          (fadeKind << kDrawStateLODFadeShift);
        lodFade.Set(node.lodFade);
        const uint32_t nodeFlags = static_cast<uint32_t>(node.batchingKey[0]) & 0xFFu;
        const int32_t reason = havePrevious ? CompareDrawStateCore(state, previous) : 1;
        if (reason != 0 || CanAppendToBatch(batcher, node, nodeFlags) != 0)
        {
            batcher.Flush(reason);
            previous = state;
            havePrevious = true;
            SetLODFadeKeywords(context, fadeKind == 3 ? -1 : fadeKind);
            SetOddNegativeScale(batcher.PerDrawProperties(), odd);
            batcher.SetPass(context, material, entry.shader, casterPass, entry.subShader, nodeFlags, false);
        }
        batcher.Add(static_cast<uint32_t>(entry.nodeIndex), NodeSubMesh(node, entry.materialIndex));
    }
    batcher.End();
    ResetInstancing(context);
}

void ReplacementDrawJob(ArgScratch* record, void*)
{
    auto& scratch = *static_cast<DepthOrReplacementPassScratch<ReplacementPassEntry>*>(record);
    ReplacementPassData& pass = *scratch.pass;
    RenderNodeQueue& nodes = pass.scene->nodes;
    PassApplyContext& context = scratch.context;
    DrawBatcher batcher(&scratch, nodes, pass.dynamicBatching, true, context.graphicsJobs != 0);
    if (GfxDevice* device = batcher.GetDevice())
        device->StoreViewTransform(pass.worldToCamera);
    for (uint32_t i = scratch.first; i < scratch.first + scratch.count; ++i)
    {
        const ReplacementPassEntry& entry = pass.entries[i];
        const RenderNode& node = nodes.GetNode(static_cast<uint32_t>(entry.nodeIndex));
        const ShaderLab::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntime() : nullptr;
        if (runtime == nullptr || entry.subShader < 0 ||
            static_cast<size_t>(entry.subShader) >= runtime->m_SubShaders.size())
            continue;
        SetLODFade(batcher.PerDrawProperties(), context, entry.lodFade);
        SetOddNegativeScale(batcher.PerDrawProperties(), (node.transformType & 4) != 0);
        const SharedMaterialData* material = node.materials[entry.materialIndex].shared;
        const ShaderLab::RuntimeSubShader& sub = *runtime->m_SubShaders[static_cast<size_t>(entry.subShader)];
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
            batcher.DrawImmediate(context, material, entry.shader, sub.m_Passes[p], entry.subShader,
                                  static_cast<uint32_t>(entry.nodeIndex), NodeSubMesh(node, entry.materialIndex));
    }
    ResetInstancing(context);
}

// Builds-time settings of both passes.
template <typename TEntry>
void InitPass(PassData<TEntry>& pass, const Camera& camera, bool allObjects, const PassApplyContext& context)
{
    pass.worldToCamera = camera.GetWorldToCameraMatrix();
    pass.dynamicBatching =
        CameraBuildSettingsServiceSlot().Get().DynamicBatchingEnabled() && !allObjects && context.graphicsJobs == 0;
}

// Sorts on a worker, splits the entries over draw jobs that run through the
// device after the sort, and drops the caller's reference.
template <typename TEntry>
void RunPass(PassData<TEntry>* pass, JobFunction sort, DeviceJobFunction draw, const PassApplyContext& context,
             DepthPassStats& stats)
{
    const uint32_t n = static_cast<uint32_t>(pass->entries.size());
    stats.entries = n;
    stats.jobs = 0;
    GfxDevice* device = CurrentGfxDevice();
    if (n == 0 || device == nullptr)
    {
        pass->UnrefAndDelete();
        return;
    }
    SubmitJob(pass->sortJob, sort, pass, 0);
    // This device renders on one thread.
    const auto ranges = SplitPassEntries(n, 1);
    std::vector<DepthOrReplacementPassScratch<TEntry>> scratches(ranges.size());
    std::vector<ArgScratch*> records;
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        DepthOrReplacementPassScratch<TEntry>& scratch = scratches[i];
        scratch.context.CopyFrom(context);
        scratch.first = ranges[i].first;
        scratch.count = ranges[i].second;
        scratch.pass = pass;
        scratch.complete = &ReleaseScratch<TEntry>;
        pass->AddRef();
        records.push_back(&scratch);
    }
    stats.jobs = static_cast<uint32_t>(records.size());
    device->RunJobsWithDevice(static_cast<int32_t>(records.size()), draw, records.data(), nullptr, &pass->sortJob);
    pass->UnrefAndDelete();
}
} // namespace

uint64_t DepthPassSortKey(int32_t subShader, const RenderNode& node, float distance, int32_t materialInstanceID)
{
    const bool staticBatched = node.settings.staticBatchSubMeshCount != 0;
    const uint32_t batchKey = static_cast<uint32_t>(node.staticBatchKey);
    const uint32_t high = (static_cast<uint32_t>(subShader) << 24) |
                          (((staticBatched ? batchKey : 0xFFFFFFFFu) << 10) & 0xFFFFFFu) |
                          (DepthKeyFloatBits(distance) >> 22);
    const uint32_t low = ((static_cast<uint32_t>(materialInstanceID) >> 1) << 24) |
                         ((static_cast<uint32_t>(node.settings.staticBatchFirstSubMesh) << 16) & 0xFFFFFFu) |
                         (batchKey & 0xFFFFu);
    return (static_cast<uint64_t>(high) << 32) | low;
}

bool CompareDepthEntries(const DepthPassEntry& a, const DepthPassEntry& b)
{
    if (a.key != b.key)
        return a.key < b.key;
    return a.materialIndex < b.materialIndex;
}

bool CompareReplacementEntries(const ReplacementPassEntry& a, const ReplacementPassEntry& b)
{
    if (a.sortingValue != b.sortingValue)
        return a.sortingValue < b.sortingValue;
    if (a.key != b.key)
        return a.key < b.key;
    return a.canvasOrder > b.canvasOrder;
}

std::vector<std::pair<uint32_t, uint32_t>> SplitPassEntries(uint32_t entryCount, uint32_t deviceJobs)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (entryCount == 0)
        return ranges;
    const uint32_t jobs = std::max(1u, std::min(deviceJobs, entryCount / kEntriesPerDrawJob + 1));
    const uint32_t each = entryCount / jobs;
    for (uint32_t j = 0; j < jobs; ++j)
        ranges.emplace_back(j * each, j + 1 == jobs ? entryCount - j * each : each);
    return ranges;
}

std::vector<DepthPassEntry> DepthPass::BuildSceneEntries(RenderNodeQueue& nodes, const Matrix4x4f& worldToCamera,
                                                         const ReplacementShaderSelection& replacement)
{
    std::vector<DepthPassEntry> entries;
    const uint32_t count = nodes.GetOrdinaryNodeCount();
    for (uint32_t index = 0; index < count; ++index)
    {
        const RenderNode& node = nodes.GetNode(index);
        if (((node.settings.flags & kRendererShadowCastingMask) >> kRendererShadowCastingShift) == 3)
            continue;
        const float z = CameraSpaceZ(worldToCamera, node.worldBounds.m_Center);
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
            AppendDepthEntry(entries, node, static_cast<int32_t>(index), slot, z, replacement);
    }
    return entries;
}

std::vector<DepthPassEntry> DepthPass::BuildListEntries(const dynamic_array<RenderObjectRecord>& list,
                                                        RenderNodeQueue& nodes,
                                                        const ReplacementShaderSelection& replacement)
{
    std::vector<DepthPassEntry> entries;
    for (const RenderObjectRecord& record : list)
    {
        if (record.nodeIndex >= nodes.GetOrdinaryNodeCount())
            continue;
        const RenderNode& node = nodes.GetNode(record.nodeIndex);
        if (record.materialIndex < 0 || record.materialIndex >= node.materialCount)
            continue;
        AppendDepthEntry(entries, node, static_cast<int32_t>(record.nodeIndex), record.materialIndex, record.sortKey,
                         replacement);
    }
    return entries;
}

void DepthPass::RenderScene(SharedRendererScene& scene, const Camera& camera,
                            const ReplacementShaderSelection& replacement, bool allObjects,
                            const PassApplyContext& context)
{
    if (scene.nodes.GetOrdinaryNodeCount() == 0)
    {
        s_DepthStats = DepthPassStats();
        return;
    }
    auto* pass = new DepthPassData(scene);
    InitPass(*pass, camera, allObjects, context);
    pass->shadowProjection = CameraQualityServiceSlot().Get().ShadowProjection();
    pass->entries = BuildSceneEntries(scene.nodes, pass->worldToCamera, replacement);
    RunPass(pass, &SortDepthEntries, &DepthDrawJob, context, s_DepthStats);
}

void DepthPass::RenderObjectList(const dynamic_array<RenderObjectRecord>& list, SharedRendererScene& scene,
                                 const Camera& camera, const ReplacementShaderSelection& replacement, bool allObjects,
                                 const PassApplyContext& context)
{
    if (list.empty())
    {
        s_DepthStats = DepthPassStats();
        return;
    }
    auto* pass = new DepthPassData(scene);
    InitPass(*pass, camera, allObjects, context);
    pass->shadowProjection = CameraQualityServiceSlot().Get().ShadowProjection();
    pass->entries = BuildListEntries(list, scene.nodes, replacement);
    RunPass(pass, &SortDepthEntries, &DepthDrawJob, context, s_DepthStats);
}

const DepthPassStats& DepthPass::LastStats()
{
    return s_DepthStats;
}

std::vector<ReplacementPassEntry> ReplacementPass::BuildSceneEntries(RenderNodeQueue& nodes,
                                                                     const Matrix4x4f& worldToCamera,
                                                                     const ReplacementShaderSelection& replacement)
{
    std::vector<ReplacementPassEntry> entries;
    if (replacement.shader == nullptr)
        return entries;
    const uint32_t count = nodes.GetOrdinaryNodeCount();
    for (uint32_t index = 0; index < count; ++index)
    {
        const RenderNode& node = nodes.GetNode(index);
        const float z = CameraSpaceZ(worldToCamera, node.worldBounds.m_Center);
        for (int32_t slot = 0; slot < node.materialCount; ++slot)
            AppendReplacementEntry(entries, node, static_cast<int32_t>(index), slot, z, replacement);
    }
    return entries;
}

void ReplacementPass::RenderScene(SharedRendererScene& scene, const Camera& camera, Shader* replacementShader,
                                  const char* tag, const PassApplyContext& context)
{
    ReplacementShaderSelection replacement;
    replacement.shader = replacementShader;
    replacement.tag = tag != nullptr ? ShaderTagRegistry::Intern(tag) : 0;
    auto* pass = new ReplacementPassData(scene);
    InitPass(*pass, camera, false, context);
    pass->entries = BuildSceneEntries(scene.nodes, pass->worldToCamera, replacement);
    RunPass(pass, &SortReplacementEntries, &ReplacementDrawJob, context, s_ReplacementStats);
}

void ReplacementPass::RenderObjectList(const dynamic_array<RenderObjectRecord>& list, SharedRendererScene& scene,
                                       const Camera& camera, const ReplacementShaderSelection& replacement,
                                       const PassApplyContext& context)
{
    auto* pass = new ReplacementPassData(scene);
    InitPass(*pass, camera, false, context);
    if (replacement.shader != nullptr)
    {
        for (const RenderObjectRecord& record : list)
        {
            if (record.nodeIndex >= scene.nodes.GetOrdinaryNodeCount())
                continue;
            const RenderNode& node = scene.nodes.GetNode(record.nodeIndex);
            if (record.materialIndex >= 0 && record.materialIndex < node.materialCount)
                AppendReplacementEntry(pass->entries, node, static_cast<int32_t>(record.nodeIndex),
                                       record.materialIndex, record.sortKey, replacement);
        }
    }
    RunPass(pass, &SortReplacementEntries, &ReplacementDrawJob, context, s_ReplacementStats);
}

const DepthPassStats& ReplacementPass::LastStats()
{
    return s_ReplacementStats;
}
