/*
 * Builds the shadow-map job for one visible light on the main thread, from culled casters to a
 * submitted setup job. StartShadowMapJob waits for the caster culling, lets renderers prepare
 * geometry, then fills a ShadowMapJobHeader with the cascade splits, render nodes, map size and
 * format. The order matters: the format step reads the cascade count and the width, so the splits
 * and the size come before it. ShadowSetupJob is submitted last and fills in the rest, and the
 * header's destructor waits for it before anything is freed.
 */
#include "Runtime/lighting/shadows/ShadowMapJob.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"
#include "Runtime/lighting/shadows/ShadowSetup.h"
#include "Runtime/renderers/QualitySettings.h"

namespace
{
// Custom resolutions come from stored lights: a value near the int limit
// would overflow the rounding up, and every upper limit is far below this.
constexpr int32_t kLargestCustomResolution = 1 << 30;

// Rounds up to a power of two by copying the highest set bit of x - 1 into the bits below it and
// adding one: 1000 gives 999, then 1023, then 1024. Subtracting first keeps exact powers as they
// are. Inputs above 1 << 30 would round to 1 << 31, which does not fit the result, so callers
// clamp first.
int32_t NextPowerOfTwo(int32_t x)
{
    if (x <= 1)
        return x <= 0 ? 0 : 1;
    uint32_t v = static_cast<uint32_t>(x) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int32_t>(v + 1u);
}

// Texel counts from view sizes: at most the largest custom resolution (every
// limit is far below), 0 for nothing or no number.
int32_t TexelCount(float value)
{
    // The comparison is negated so that NaN, which fails every comparison, ends up here too.
    if (!(value > 0.0f))
        return 0;
    // The limit is tested before the cast because converting a float outside the int range is
    // undefined.
    return value >= static_cast<float>(kLargestCustomResolution) ? kLargestCustomResolution
                                                                 : static_cast<int32_t>(value);
}

// An empty box is one whose minimum is still at positive infinity or whose maximum is still at
// negative infinity on all three axes; either corner alone is enough.
bool IsReceiverBoxEmpty(const MinMaxAABB& box)
{
    const float inf = MinMaxAABB::kInfinity;
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}
} // namespace

ShadowMapJobHeader::ShadowMapJobHeader(SharedLightData& inLight, const MinMaxAABB& inReceiverBounds,
                                       const ShadowCullingData& data)
    : light(&inLight)
    , receiverBounds(inReceiverBounds)
    , cullingData(data)
    , casterNodes(kMemRenderer)
{
    // Paired with the Unref in the destructor, so the light's data outlives both the setup job and
    // the rendering.
    light->AddRef();
    // Only the copy loses the pointer; the caller's record keeps its own.
    cullingData.cullingOutput = nullptr;
    cameraProjection.MakeIdentity();
    cameraToWorld.MakeIdentity();
    lightToWorld.MakeIdentity();
    spotView.MakeIdentity();
    spotProjection.MakeIdentity();
    // Zeroed rather than set to identity, matching what SetupShadowMapSplits leaves in the slots
    // of absent cascades.
    for (Matrix4x4f& m : worldToShadow)
        std::fill(m.m_Data, m.m_Data + 16, 0.0f);
    // The fourth component is negative infinity, so no finite value compares less than it and an
    // unfilled sphere contains nothing.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0, 0, 0, -MinMaxAABB::kInfinity);
    for (int32_t f = 0; f < 6; ++f)
    {
        faceViews[f].MakeIdentity();
        faceProjections[f].MakeIdentity();
    }
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The job works on a plain pointer to this header, so it has to finish before the members go
    // away. A header dropped before submission waits on a default sync point.
    WaitJobSyncPoint(setupJob);
    light->Unref(light->GetLabel());
}

void ReleaseShadowMapJob(ShadowMapJobHeader* header)
{
    if (header != nullptr)
        header->UnrefAndDelete();
}

// Picks a power of two from the custom resolution or the light's size on screen, then limits it by
// device and memory. A directional light at 1920x1080 with shift 0 wants 3.8 * 1920 = 7296 texels,
// rounds to 8192 and is cut to 4096 with enough video memory; with shift 3 it gets 1024.
int32_t CalculateShadowMapSize(const ShadowCullingData& data, const GraphicsCaps& caps, int32_t lightType,
                               const float lightScreenSize[2], int32_t resolutionShift, int32_t customResolution)
{
    const bool big = caps.videoMemoryMB >= 480.0f;
    // StartShadowMapJob passes 3 minus a stored setting, which can be negative or large; shifting
    // by such a count would be undefined.
    const int32_t shift = std::clamp(resolutionShift, 0, 30);
    const int32_t custom = std::min(customResolution, kLargestCustomResolution);
    int32_t size = 0;
    int32_t upper = 0;
    int32_t lower = 0;
    // The larger extent in pixels decides: 0.25 of 1920 is 480 and 0.5 of 1080 is 540, so 540 is
    // used.
    const float screen = std::max(data.viewportWidth * lightScreenSize[0], data.viewportHeight * lightScreenSize[1]);
    switch (lightType)
    {
    case kLightDirectional:
    {
        const int32_t viewport = TexelCount(std::max(data.viewportWidth, data.viewportHeight));
        // The shift belongs to the viewport branch only, so a custom resolution is not scaled down
        // by quality.
        size = custom > 0 ? NextPowerOfTwo(custom)
                          : NextPowerOfTwo(TexelCount(3.8f * static_cast<float>(viewport))) >> shift;
        // The shift still matters for a custom size here: with a nonzero shift, a custom 4096 is
        // limited to 2048 or 1024.
        upper = std::min(caps.maxRenderTextureSize, big ? (shift == 0 ? 4096 : 2048) : (shift == 0 ? 2048 : 1024));
        lower = 32;
        break;
    }
    case kLightSpot:
        size = custom > 0 ? NextPowerOfTwo(custom) : NextPowerOfTwo(TexelCount(2.0f * screen)) >> shift;
        upper = std::min(caps.maxRenderTextureSize, big ? 2048 : 1024);
        lower = 16;
        break;
    case kLightPoint:
        size = custom > 0 ? NextPowerOfTwo(custom) : NextPowerOfTwo(TexelCount(screen)) >> shift;
        upper = std::min(caps.maxCubemapSize, big ? 1024 : 512);
        lower = 16;
        break;
    default:
        return 128;
    }
    // The lower limit is applied last and therefore wins, which also turns a size of 0 from an
    // empty viewport into a usable map.
    size = std::min(size, upper);
    return size < lower ? lower : size;
}

void SetupShadowMapSplits(ShadowMapJobHeader& header, int32_t qualityCascades, float cascade2Split,
                          const Vector3f& cascade4Split)
{
    const ShadowCullingData& data = header.cullingData;
    int32_t cascades = 1;
    // A quality value other than 2 or 4 falls back to one cascade, the counts for which ratios are
    // supplied below.
    if (header.lightType == kLightDirectional && !data.orthographic && header.useCascadedShadowMaps)
        cascades = qualityCascades == 2 || qualityCascades == 4 ? qualityCascades : 1;
    header.cascadeCount = cascades;
    // Entry i is where cascade i starts and entry i + 1 where it ends, hence five entries for four
    // cascades.
    header.splitNear[0] = data.nearClip;
    header.splitNear[cascades] = data.shadowDistance;
    header.splitRatio[0] = 0.0f;
    header.splitRatio[cascades] = 1.0f;
    if (cascades == 2)
        header.splitRatio[1] = cascade2Split;
    else if (cascades == 4)
    {
        header.splitRatio[1] = cascade4Split.x;
        header.splitRatio[2] = cascade4Split.y;
        header.splitRatio[3] = cascade4Split.z;
    }
    // Linear between the near plane and the shadow distance: near 0.3, distance 150 and ratio 1/3
    // give 50.2.
    for (int32_t i = 1; i < cascades; ++i)
        header.splitNear[i] = data.nearClip + (data.shadowDistance - data.nearClip) * header.splitRatio[i];
    // Each absent slot lies one percent past the one before: a single cascade ending at 150 is
    // followed by 151.5, about 153.0 and about 154.5.
    for (int32_t i = cascades; i < 4; ++i)
    {
        header.splitNear[i + 1] = header.splitNear[i] * 1.01f;
        header.splitRatio[i + 1] = header.splitRatio[i] * 1.01f;
    }
    for (Vector4f& sphere : header.splitSpheres)
        sphere = Vector4f(0, 0, 0, -MinMaxAABB::kInfinity);
    for (int32_t i = cascades; i < 4; ++i)
        std::fill(header.worldToShadow[i].m_Data, header.worldToShadow[i].m_Data + 16, 0.0f);
}

bool ChooseShadowMapFormat(const GraphicsCaps& caps, ShadowMapJobHeader& header)
{
    if (header.lightType == kLightPoint)
    {
        if (!caps.cubemapRenderTexturesSupported)
            return false;
        // In order of preference; the first format the device supports is taken.
        const int32_t formats[3] = {kShadowMapFormatRFloat, kShadowMapFormatRHalf, kShadowMapFormatRGHalf};
        // The header starts with a valid format, so -1 is needed to tell that none was found.
        header.format = -1;
        for (int32_t format : formats)
        {
            if (caps.renderTextureFormatSupported[format])
            {
                header.format = format;
                break;
            }
        }
        if (header.format < 0)
            return false;
        header.isCube = true;
        return true;
    }
    // Two cascades need half the square: a width of 2048 gives a 2048x1024 map. Width and cascade
    // count must be set by now.
    if (header.cascadeCount == 2)
        header.height = header.width / 2;
    header.format = caps.shadowSamplersSupported ? kShadowMapFormatNative : kShadowMapFormatDepth;
    header.isCube = false;
    return true;
}

void NotifyShadowCasterRenderers(const ShadowCasterCullingRecord& casters, const SharedLightData& light)
{
    const EngineVisibleListRunner runner = GetEngineVisibleListRunner();
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (runner == nullptr || camera == nullptr)
        return;
    constexpr int32_t kTypes = 10;
    std::vector<BaseRenderer*> byType[kTypes];
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        const SceneNodeList& source = casters.parameters.sources[s];
        // The recorded count may differ from the vector's size, so the smaller one bounds the
        // loop.
        const int32_t count = std::min(casters.casterCounts[s], static_cast<int32_t>(casters.casters[s].size()));
        for (int32_t k = 0; k < count; ++k)
        {
            const int32_t index = casters.casters[s][static_cast<size_t>(k)];
            if (source.nodes == nullptr || index < 0 || index >= source.count)
                continue;
            const SceneNode& node = source.nodes[index];
            // A node waiting for removal may point at a destroyed renderer.
            if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPending) != 0)
                continue;
            const int32_t type = node.renderer->GetRendererType();
            // The range check has to come first because the type indexes both the callback lists
            // and byType.
            if (type >= 0 && type < kTypes && GetEngineCallbacks().RenderersVisible[type].GetCount() != 0)
                byType[type].push_back(node.renderer);
        }
    }
    for (int32_t type = 0; type < kTypes; ++type)
        if (!byType[type].empty())
            runner(type, byType[type].data(), byType[type].size(), *camera, light.worldToLight);
}

ShadowMapJobHeader* StartShadowMapJob(CameraCullingOutput& output, const CameraLight& light,
                                      ShadowCasterCullingRecord& casters, const MinMaxAABB& receiverBounds)
{
    if (IsReceiverBoxEmpty(receiverBounds) || light.data == nullptr || output.shadowCulling == nullptr)
        return nullptr;
    // The caster lists and counts are read from here on, so their culling must be complete.
    WaitJobSyncPoint(casters.sync);
    // Runs before the render nodes are prepared, so geometry built in these callbacks exists by
    // then.
    NotifyShadowCasterRenderers(casters, *light.data);

    auto* header = new ShadowMapJobHeader(*light.data, receiverBounds, *output.shadowCulling);
    const SharedLightData& data = *light.data;
    header->lightType = data.type;
    header->customResolution = data.shadows.m_CustomResolution;
    const QualitySettings* quality = GetQualitySettings();
    const QualitySetting* level = quality != nullptr ? &quality->GetCurrentLevel() : nullptr;
    // A light's own setting of -1 defers to the quality level.
    const int32_t resolution =
        data.shadows.m_Resolution != -1 ? data.shadows.m_Resolution : (level != nullptr ? level->shadowResolution : 0);
    // Setting 3 gives shift 0, the full size; setting 0 gives shift 3, an eighth of it.
    header->resolutionShift = 3 - resolution;
    const GraphicsSettings* graphics = GetGraphicsSettings();
    header->useCascadedShadowMaps = graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
    // Without a quality level the cascade count is 1, so the fallback ratios are passed but not
    // used.
    SetupShadowMapSplits(*header, level != nullptr ? level->shadowCascades : 1,
                         level != nullptr ? level->shadowCascade2Split : 1.0f / 3.0f,
                         level != nullptr ? level->shadowCascade4Split : Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f));
    header->shadowProjection = level != nullptr ? level->shadowProjection : 0;
    if (header->shadowProjection == 1)
    {
        header->cameraProjection = output.shadowCulling->projection;
        header->cameraToWorld = output.shadowCulling->cameraToWorld;
    }
    header->hasShadows = CameraBuildSettingsServiceSlot().Get().HasShadows();
    // The build settings know shadows as one switch: soft shadows come with
    // them.
    header->hasSoftShadows = header->hasShadows;
    header->qualityShadows = level != nullptr ? level->shadows : 0;
    header->qualityShadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    // Without a quality level the level's defaults hold (casters up to the
    // default offset towards the light still land in the map).
    header->nearPlaneOffset = level != nullptr ? level->shadowNearPlaneOffset : QualitySetting().shadowNearPlaneOffset;

    const int32_t* lists[kRendererSourceCount];
    uint32_t counts[kRendererSourceCount];
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        // These point into the casters' own vectors, which must not be resized while the pointers
        // are in use.
        lists[s] = casters.casters[s].data();
        counts[s] = static_cast<uint32_t>(casters.casterCounts[s]);
    }
    RenderNodeQueue::PrepareHeader* prepare =
        header->casterNodes.BeginPrepare(output, lists, counts, 0, JobSyncPoint());

    float screen[2] = {light.screenRects[0][2], light.screenRects[0][3]};
    // In stereo both eyes share the map, so each axis takes the larger of the two rectangles.
    if (output.shadowCulling->stereo)
    {
        screen[0] = std::max(screen[0], light.screenRects[1][2]);
        screen[1] = std::max(screen[1], light.screenRects[1][3]);
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Starts square; the format step may halve the height afterwards.
    header->width = header->height = CalculateShadowMapSize(header->cullingData, caps, data.type, screen,
                                                            header->resolutionShift, header->customResolution);
    // The result is kept instead of returning at once, because EndPrepare must match BeginPrepare
    // on the failure path too.
    const bool formatOk = ChooseShadowMapFormat(caps, *header);
    header->casterNodes.EndPrepare(prepare);
    if (!formatOk || header->casterNodes.GetNodeCount() == 0)
    {
        ReleaseShadowMapJob(header);
        return nullptr;
    }
    header->reversedDepth = caps.reversedDepth;
    // What the job needs from the main thread must be in the header before this call. The caller
    // receives the creation reference and gives it back through ReleaseShadowMapJob.
    SubmitJob(header->setupJob, &ShadowSetupJob, header, 0);
    return header;
}

void ReleaseShadowResources()
{
    CameraShadowCache::ClearAll();
}
