#pragma once
// What the cameras' passes need of the lights module's shadows (slot
// "Shadows", owned by the lights module, registered with its other services):
// the shadow keywords, what a forward light block's light says about its
// shadows, the shadow-map jobs with their maps, the screen-space mask and the
// fade and cascade constants receivers sample with. The null object answers
// no shadows (no job, no texture, keywords left alone) and logs once what it
// skipped. Main thread, except the keyword setters, which draw jobs call.
#include <cstdint>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"

struct CachedShadowResults;
struct CameraCullingOutput;
struct KeywordBitSet;
struct PassApplyContext;

// Light types as the lights module numbers them.
enum ShadowLightType : int32_t
{
    kShadowLightSpot = 0,
    kShadowLightDirectional = 1,
    kShadowLightPoint = 2,
    kShadowLightArea = 3,
};

// What the forward loop reads of a visible light (a light of a forward
// light block).
struct ShadowLightInfo
{
    int32_t instanceID = 0;
    int32_t type = kShadowLightDirectional;
    // The light casts shadows (its shadow type is not 0).
    bool hasShadows = false;
    // Its shadows are rendered this frame (caster culling gave it a slot).
    bool rendersShadows = false;
    int32_t shadowType = 0;
    float shadowStrength = 1.0f;
    Vector3f position;
    float range = 0.0f;
    // An area light's own extent, which replaces the range.
    float extent = 0.0f;
};

class IShadowsService
{
public:
    // Shadow keywords of a pass context: soft, split spheres and exactly one
    // of screen, cube or depth.
    virtual void SetShadowKeywords(KeywordBitSet& keywords, int32_t lightType, int32_t shadowType,
                                   int32_t shadowProjection, bool screenSpace, bool softAllowed) = 0;
    virtual void ClearShadowKeywords(KeywordBitSet& keywords) = 0;
    // Shadows can happen at all: the build, the device and the quality
    // level allow them and the shadow distance is positive.
    virtual bool ShadowsActive() = 0;
    // Soft shadows are usable this frame.
    virtual bool SoftShadowsUsable() = 0;
    // The quality level's shadow projection.
    virtual int32_t ShadowProjection() = 0;
    // The cull's main directional light casts shadows.
    virtual bool MainLightCastsShadows(const CameraCullingOutput& output) = 0;
    // False for a null or unknown light.
    virtual bool DescribeLight(const void* light, ShadowLightInfo& info) = 0;
    // Whether a box can receive shadows for the cull's camera.
    virtual bool ReceivesShadows(const CameraCullingOutput& output, const AABB& bounds) = 0;
    // The shadow distance of the cull.
    virtual float ShadowDistance(const CameraCullingOutput& output) = 0;

    // A light's shadow-map job for the receivers (null: no shadows for it).
    virtual void* StartShadowMapJob(CameraCullingOutput& output, const void* light, const MinMaxAABB& receivers) = 0;
    // Renders the job's map into a temporary texture (the results' shadowMap,
    // 0 when none) with its matrices and cascade data.
    virtual void RenderShadowMap(void* job, PassApplyContext& context, CachedShadowResults& results) = 0;
    virtual void ReleaseShadowMapJob(void* job) = 0;
    // The fade centre and type, the shadow distance and the fade distance of
    // the cull.
    virtual void ShadowFade(const CameraCullingOutput& output, Vector4f& centerAndType, float& shadowDistance,
                            float& fadeDistance) = 0;
    // The shadow data vector of a light's strength with the fade distances.
    virtual Vector4f ShadowData(const Camera& camera, float strength, float shadowDistance, float fadeDistance) = 0;
    // The other cascades' matrices, splits and spheres for the receivers.
    virtual void SetCascadeConstants(const CachedShadowResults& results, KeywordBitSet& keywords) = 0;
    // A directional light's shadows collected into a screen-sized mask; the
    // map goes back to the pool. 0 when no mask could be made.
    virtual RenderTextureID RenderScreenSpaceShadows(Camera& camera, const void* light,
                                                     const CachedShadowResults& results, PassApplyContext& context) = 0;

protected:
    ~IShadowsService() = default;
};

OwnerServiceSlot<IShadowsService>& ShadowsServiceSlot();
