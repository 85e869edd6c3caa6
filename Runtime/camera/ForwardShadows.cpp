/*
 * Carries the shadowed lights of one opaque call from receiver bounds to per-draw sampling state,
 * with ForwardShadows as the state the steps share. CollectShadowReceivers fills the records,
 * PrepareForwardShadowMaps finds a cached map or starts a job for them, RenderForwardShadowMaps
 * turns these into textures and matrices, ApplyShadowReceiver binds a record for a draw, and
 * ReleaseForwardShadowMaps hands the jobs back. The steps need that order, since later ones read
 * fields that earlier ones wrote. Map rendering goes through the service in the shadows slot; with
 * the null service defined here, no records arise.
 */
#include "Runtime/camera/ForwardShadows.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// Receivers are widened before caster culling so that casters touching
// their edges still land in the map.
constexpr float kReceiverBoundsMargin = 0.01f;

// Queries answer no, zero or null, so callers need no special case: ReceivesShadows returning
// false makes CollectShadowReceivers skip the objects, no record is made, and the later steps find
// nothing to render or release.
class NullShadows final : public IShadowsService
{
public:
    void SetShadowKeywords(KeywordBitSet&, int32_t, int32_t, int32_t, bool, bool) override {}
    void ClearShadowKeywords(KeywordBitSet&) override {}
    bool ShadowsActive() override
    {
        LogServiceSkippedOnce("Shadows: no shadows service, real-time shadows skipped");
        return false;
    }
    bool SoftShadowsUsable() override { return false; }
    int32_t ShadowProjection() override { return 0; }
    bool MainLightCastsShadows(const CameraCullingOutput&) override { return false; }
    bool DescribeLight(const void*, ShadowLightInfo&) override { return false; }
    bool ReceivesShadows(const CameraCullingOutput&, const AABB&) override { return false; }
    float ShadowDistance(const CameraCullingOutput&) override { return 0.0f; }
    void* StartShadowMapJob(CameraCullingOutput&, const void*, const MinMaxAABB&) override
    {
        LogServiceSkippedOnce("Shadows: no shadows service, shadow-map jobs skipped");
        return nullptr;
    }
    // Writes 0 because RenderLightShadowMap tests this id: with 0 it neither builds a screen-space
    // mask nor inserts the results into the camera's cache.
    void RenderShadowMap(void*, PassApplyContext&, CachedShadowResults& results) override { results.shadowMap = 0; }
    void ReleaseShadowMapJob(void*) override {}
    void ShadowFade(const CameraCullingOutput&, Vector4f& centerAndType, float& shadowDistance,
                    float& fadeDistance) override
    {
        centerAndType = Vector4f(0, 0, 0, 0);
        shadowDistance = fadeDistance = 0.0f;
    }
    Vector4f ShadowData(const Camera&, float, float, float) override { return Vector4f(0, 0, 0, 0); }
    void SetCascadeConstants(const CachedShadowResults&, KeywordBitSet&) override {}
    // The call takes over the map in results. It must go back to the pool even though no mask is
    // made, since the caller overwrites its only id with the returned 0.
    RenderTextureID RenderScreenSpaceShadows(Camera&, const void*, const CachedShadowResults& results,
                                             PassApplyContext&) override
    {
        ReleaseTemporaryRenderTexture(results.shadowMap);
        return 0;
    }
};

// Must stay defined above the slot: objects at namespace scope in one source file are constructed
// in order of definition, and the slot's constructor receives this one.
NullShadows s_NullShadows;
OwnerServiceSlot<IShadowsService> s_ShadowsSlot("Shadows", s_NullShadows);

// Widens the box per axis to the union with centre plus or minus extent. With centre 5 and extent
// 2 the bounds span 3 to 7, so a box of 0 to 4 becomes 0 to 7.
void Grow(MinMaxAABB& box, const AABB& bounds)
{
    const Vector3f lo = bounds.m_Center - bounds.m_Extent;
    const Vector3f hi = bounds.m_Center + bounds.m_Extent;
    box.m_Min = Vector3f(std::min(box.m_Min.x, lo.x), std::min(box.m_Min.y, lo.y), std::min(box.m_Min.z, lo.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, hi.x), std::max(box.m_Max.y, hi.y), std::max(box.m_Max.z, hi.z));
}

ForwardShadowRecord* FindRecord(std::vector<ForwardShadowRecord>& records, const void* light)
{
    for (ForwardShadowRecord& record : records)
        if (record.light == light)
            return &record;
    return nullptr;
}

// Meaningful between PrepareForwardShadowMaps and the rendering of the record:
// RenderLightShadowMap resets cached at its end, so a record served from the cache answers false
// afterwards.
bool HasMapSource(const ForwardShadowRecord& record)
{
    return record.cached != nullptr || record.job != nullptr;
}

// Cache lookup of a record; answers whether an entry was found.
bool LookUpCache(Camera& camera, ForwardShadowRecord& record, bool takeMatrix)
{
    // The key is the light's instance ID, the same one RenderLightShadowMap passes to Insert; the
    // two must agree or finished maps are never found again.
    record.cached = camera.GetShadowCache().Find(record.info.instanceID);
    if (record.cached == nullptr)
        return false;
    record.shadowTexture = record.cached->shadowMap;
    if (takeMatrix)
        record.worldToShadow = record.cached->worldToShadow[0];
    return true;
}
} // namespace

OwnerServiceSlot<IShadowsService>& ShadowsServiceSlot()
{
    return s_ShadowsSlot;
}

const ForwardShadowRecord* ForwardShadows::Find(const void* light) const
{
    if (light == nullptr)
        return nullptr;
    // The main record is tried first because a light can also sit in additional, when it was
    // collected there before another object made it the main light.
    if (mainLight != nullptr && light == mainLight)
        return &main;
    for (const ForwardShadowRecord& record : additional)
        if (record.light == light)
            return &record;
    return nullptr;
}

void AddShadowReceiverBounds(const AABB& nodeBounds, const void* light, const Matrix4x4f& worldToView,
                             std::vector<ForwardShadowRecord>& records, float shadowDistance)
{
    // A known light skips the distance test below, as it passed it when its record was made. A
    // rejected light leaves no record and is tested again for the next receiver.
    if (ForwardShadowRecord* existing = FindRecord(records, light))
    {
        Grow(existing->receiverBounds, nodeBounds);
        return;
    }
    ShadowLightInfo info;
    if (!ShadowsServiceSlot().Get().DescribeLight(light, info))
        return;
    // Directional lights have no position to measure from, so they are exempt from the distance
    // test.
    if (info.type != kShadowLightDirectional)
    {
        // Camera space looks along -z: the view depth is -z.
        const Vector3f& p = info.position;
        const float depth = -(worldToView.Get(2, 0) * p.x + worldToView.Get(2, 1) * p.y + worldToView.Get(2, 2) * p.z +
                              worldToView.Get(2, 3));
        const float reach = info.type == kShadowLightArea ? info.extent : info.range;
        // The nearest point the light can reach is depth minus reach. With a shadow distance of 50
        // and a light at depth 70, a range of 10 gives 60 and no record, while a range of 25 gives
        // 45 and is kept. Lights behind the camera have negative depth and pass.
        if (shadowDistance < depth - reach)
            return;
    }
    ForwardShadowRecord record;
    record.light = light;
    record.info = info;
    Grow(record.receiverBounds, nodeBounds);
    // Appending can move the whole vector, so a pointer from FindRecord or Find must not be held
    // across this call.
    records.push_back(record);
}

void CollectShadowReceivers(ForwardShadows& shadows, const ForwardShaderRenderLoop& loop,
                            const CameraCullingOutput& output)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    const RenderLoopContext& context = *loop.context;
    const float shadowDistance = service.ShadowDistance(output);
    const bool localShadows = CameraBuildSettingsServiceSlot().Get().HasLocalLightShadows();
    // Light blocks run parallel to the objects by index; the second bound keeps the loop inside
    // the shorter list.
    for (size_t index = 0; index < loop.objects.size() && index < loop.lightBlocks.size(); ++index)
    {
        const RenderObjectRecord& object = loop.objects[index];
        const RenderNode& node = context.nodes->GetNode(object.nodeIndex);
        if ((node.settings.flags & kRendererReceiveShadows) == 0 || !service.ReceivesShadows(output, node.worldBounds))
            continue;
        const ForwardLightBlock& block = loop.lightBlocks[index];
        ShadowLightInfo info;
        if (block.mainLight != nullptr && service.DescribeLight(block.mainLight, info) && info.hasShadows)
        {
            // The first receiver with a shadowed main light settles the main light of the loop. If
            // three objects have main lights A, B and A, the main record takes A with the bounds
            // of the first and third, and B becomes an additional record.
            if (shadows.mainLight == nullptr)
            {
                shadows.mainLight = block.mainLight;
                shadows.main = ForwardShadowRecord();
                shadows.main.light = block.mainLight;
                shadows.main.info = info;
            }
            if (block.mainLight == shadows.mainLight)
                Grow(shadows.main.receiverBounds, node.worldBounds);
            else
                AddShadowReceiverBounds(node.worldBounds, block.mainLight, context.worldToCamera, shadows.additional,
                                        shadowDistance);
        }
        const ShaderLab::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntime() : nullptr;
        // Per-pixel lights count only if the chosen subshader has shadowed additional passes. The
        // index is checked first, since a negative or too large one would read outside the
        // subshader list.
        const bool addShadows = runtime != nullptr && object.subShader >= 0 &&
                                static_cast<size_t>(object.subShader) < runtime->m_SubShaders.size() &&
                                runtime->m_SubShaders[static_cast<size_t>(object.subShader)]->m_ForwardAddShadows;
        if (!localShadows || !addShadows)
            continue;
        for (int32_t i = 0; i < block.perPixelLightCount; ++i)
        {
            const void* light = block.lights[static_cast<size_t>(i)];
            // These lights must also have rendersShadows set, which the main-light path does not
            // ask for. Comparing with the main light keeps it from gaining an additional record
            // here.
            if (light == nullptr || light == shadows.mainLight || !service.DescribeLight(light, info) ||
                !info.hasShadows || !info.rendersShadows)
                continue;
            AddShadowReceiverBounds(node.worldBounds, light, context.worldToCamera, shadows.additional, shadowDistance);
        }
    }
}

const void* PrepareForwardShadowMaps(ForwardShadows& shadows, Camera& camera, CameraCullingOutput& output)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    if (shadows.mainLight != nullptr)
    {
        ForwardShadowRecord& main = shadows.main;
        if (!LookUpCache(camera, main, false))
        {
            // The margin is added just before the job starts because only caster culling uses it;
            // a cached map is taken as it is. A box of 2 to 5 on one axis becomes 1.99 to 5.01.
            MinMaxAABB& box = main.receiverBounds;
            const Vector3f margin(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
            box.m_Min = box.m_Min - margin;
            box.m_Max = box.m_Max + margin;
            main.job = service.StartShadowMapJob(output, main.light, box);
        }
        // Without a map or a job the main light is withdrawn, so Find no longer matches the main
        // record and the null return tells the caller.
        if (!HasMapSource(main))
        {
            shadows.mainLight = nullptr;
            shadows.main = ForwardShadowRecord();
        }
    }
    for (ForwardShadowRecord& record : shadows.additional)
    {
        // Skips the duplicate record of a light that was collected as additional before it became
        // main, so its map is not rendered twice. It keeps neither a cache entry nor a job and is
        // passed over when maps are rendered. If the main light was dropped above, mainLight is
        // null and no record is skipped.
        if (record.light == shadows.mainLight)
            continue;
        if (!LookUpCache(camera, record, true))
            record.job = service.StartShadowMapJob(output, record.light, record.receiverBounds);
    }
    return shadows.mainLight;
}

void RenderForwardShadowMaps(ForwardShadows& shadows, Camera& camera, CameraCullingOutput& output,
                             PassApplyContext& context)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    const bool soft = service.SoftShadowsUsable();
    shadows.flags = 0;
    if (soft)
        shadows.flags |= kForwardShadowsSoft;
    // Set by the presence of records, not of maps: additional records whose jobs failed to start
    // still count. Any plus soft gives 1 | 8 = 9.
    if (shadows.mainLight != nullptr || !shadows.additional.empty())
        shadows.flags |= kForwardShadowsAny;
    // The projection must be stored before the maps are rendered, as RenderLightShadowMap passes
    // it on with the keywords. The fade distances are kept for SetupShadowSampling.
    shadows.shadowProjection = service.ShadowProjection();
    service.ShadowFade(output, shadows.fadeCenterAndType, shadows.shadowDistance, shadows.fadeDistance);
    if (GfxDevice* device = CurrentGfxDevice())
    {
        DynamicPropertySheet sheet;
        sheet.Init(device);
        const float value[4] = {shadows.fadeCenterAndType.x, shadows.fadeCenterAndType.y, shadows.fadeCenterAndType.z,
                                shadows.fadeCenterAndType.w};
        sheet.SetBuiltinVector(FastPropertyName("velto_ShadowFadeCenterAndType"), value);
    }
    if (shadows.mainLight != nullptr && HasMapSource(shadows.main))
        RenderLightShadowMap(shadows, camera, shadows.main, soft, context);
    for (ForwardShadowRecord& record : shadows.additional)
        if (HasMapSource(record))
            RenderLightShadowMap(shadows, camera, record, soft, context);
    // Runs after the last map, since rendering the maps changes view state and keywords that the
    // loop's own draws would otherwise inherit.
    if ((shadows.flags & kForwardShadowsAny) != 0)
    {
        camera.SetupRender(camera.GetCameraMatrices(), Camera::kRenderFlagSetViewport);
        service.ClearShadowKeywords(context.keywords);
    }
}

void RenderLightShadowMap(ForwardShadows& shadows, Camera& camera, ForwardShadowRecord& record, bool soft,
                          PassApplyContext& context)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    // Keywords for rendering the map itself, hence screen space false; they are set again with
    // true if a mask is built below.
    service.SetShadowKeywords(context.keywords, record.info.type, record.info.shadowType, shadows.shadowProjection,
                              false, soft);
    GfxDevice* device = CurrentGfxDevice();
    if (device != nullptr)
        device->StoreViewTransform(camera.GetWorldToCameraMatrix());
    const bool fromCache = record.cached != nullptr;
    // Copies the cached results so the record no longer depends on the entry's address; both
    // branches leave the same fields filled for the code below.
    if (fromCache)
        record.results = *record.cached;
    else
        service.RenderShadowMap(record.job, context, record.results);
    record.shadowTexture = record.results.shadowMap;
    record.worldToShadow = record.results.worldToShadow[0];

    const GraphicsSettings* settings = GraphicsSettingsInstance();
    const bool cascades = settings != nullptr && settings->GetActiveTierSettings().useCascadedShadowMaps;
    // A directional map that came from the cache is not gathered again: what this function caches
    // for such a light under cascades is already the mask, not the map.
    if (cascades && record.shadowTexture != 0 && record.info.type == kShadowLightDirectional && !fromCache)
    {
        service.SetShadowKeywords(context.keywords, record.info.type, record.info.shadowType, shadows.shadowProjection,
                                  true, soft);
        // The mask replaces the map (which goes back to the pool) as what
        // is sampled and cached.
        record.shadowTexture = service.RenderScreenSpaceShadows(camera, record.light, record.results, context);
        // Must happen before the Insert below, or the cache would keep the id of a map that has
        // already gone back to the pool. This branch leaves its keywords set; the next record
        // replaces them or RenderForwardShadowMaps clears them at the end.
        record.results.shadowMap = record.shadowTexture;
        record.screenSpace = true;
    }
    else
    {
        service.ClearShadowKeywords(context.keywords);
    }
    // Only new textures go in. Results with id 0 are kept out, so a later lookup misses and can
    // start a job instead of finding an empty entry.
    if (!fromCache && record.shadowTexture != 0)
        camera.GetShadowCache().Insert(record.results, record.info.instanceID);
    // The record samples the results it copied; the cache entry, when
    // there is one, owns the texture.
    record.cached = nullptr;
}

bool SetupShadowSampling(const ForwardShadows& shadows, const Camera& camera, const ForwardShadowRecord& record,
                         DynamicPropertySheet& sheet)
{
    RenderTextureInfo info;
    // Tested before the sheet is touched, so a false return leaves it unchanged.
    if (record.shadowTexture == 0 || !GetRenderTextureInfo(record.shadowTexture, info))
        return false;
    sheet.SetBuiltinMatrix(FastPropertyName("velto_WorldToShadow0"), record.worldToShadow);
    // A point light's map is a cube map, sampled by direction.
    sheet.SetTextureByID(FastPropertyName("_ShadowMapTexture"), info.textureID, info.dimension, 0);
    if (record.info.type == kShadowLightPoint)
    {
        // The fourth component is the reciprocal of the range, with 0 for a zero range to avoid
        // dividing by it; a range of 20 gives 0.05.
        const float positionRange[4] = {record.info.position.x, record.info.position.y, record.info.position.z,
                                        record.info.range != 0.0f ? 1.0f / record.info.range : 0.0f};
        sheet.SetVectorValue(FastPropertyName("_LightPositionRange"), positionRange);
    }
    const Vector4f data = ShadowsServiceSlot().Get().ShadowData(camera, record.info.shadowStrength,
                                                                shadows.shadowDistance, shadows.fadeDistance);
    const float shadowData[4] = {data.x, data.y, data.z, data.w};
    sheet.SetBuiltinVector(FastPropertyName("velto_LightmapFade"), shadowData);
    sheet.SetBuiltinVector(FastPropertyName("_LightShadowData"), shadowData);
    // Half a texel in texture coordinates, so the four offsets point to the corners of one texel.
    // A width of 1024 gives about 0.000488; a size of 0 gives no offset.
    const float w = info.width > 0 ? 0.5f / static_cast<float>(info.width) : 0.0f;
    const float h = info.height > 0 ? 0.5f / static_cast<float>(info.height) : 0.0f;
    const float offsets[4][4] = {{-w, -h, 0, 0}, {w, -h, 0, 0}, {-w, h, 0, 0}, {w, h, 0, 0}};
    // Static, so the four names are looked up on the first call only and not per receiver draw.
    static const FastPropertyName s_Offsets[4] = {
        FastPropertyName("_ShadowOffsets0"), FastPropertyName("_ShadowOffsets1"), FastPropertyName("_ShadowOffsets2"),
        FastPropertyName("_ShadowOffsets3")};
    for (int32_t i = 0; i < 4; ++i)
        sheet.SetVectorValue(s_Offsets[i], offsets[i]);
    return true;
}

void ApplyShadowReceiver(const ForwardShadows& shadows, const Camera& camera, DrawState& state,
                         const ForwardShadowRecord* record, bool screenSpace, DynamicPropertySheet& sheet,
                         PassApplyContext& context)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    // Sampling state comes first, as the keywords may be set only when a texture is bound. A null
    // record and a record without a texture both fall through to the unshadowed path.
    if (record != nullptr && SetupShadowSampling(shadows, camera, *record, sheet))
    {
        service.SetShadowKeywords(context.keywords, record->info.type, record->info.shadowType,
                                  shadows.shadowProjection, screenSpace, (shadows.flags & kForwardShadowsSoft) != 0);
        state.perObject |= kDrawStateReceiveShadows;
        return;
    }
    // Keywords and state outlive a single draw, so a draw without shadows has to undo what the
    // previous receiver set; both paths therefore write the keywords and the bit.
    service.ClearShadowKeywords(context.keywords);
    state.perObject &= ~kDrawStateReceiveShadows;
}

// Returns jobs only; the textures and records stay as they are. It must come after
// RenderForwardShadowMaps, which still passes the jobs to the service.
void ReleaseForwardShadowMaps(ForwardShadows& shadows)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    if (shadows.main.job != nullptr)
        service.ReleaseShadowMapJob(shadows.main.job);
    // Cleared so that a second call does not release the same job again.
    shadows.main.job = nullptr;
    for (ForwardShadowRecord& record : shadows.additional)
    {
        if (record.job != nullptr)
            service.ReleaseShadowMapJob(record.job);
        record.job = nullptr;
    }
}
