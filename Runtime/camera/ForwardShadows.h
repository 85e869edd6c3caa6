#pragma once
// The forward loop's shadow bookkeeping for one opaque call: which shadowed
// lights reach which receivers (a record per light with the receivers'
// bounds), the lights' shadow maps (from the camera's shadow cache or a new
// shadow-map job, a directional light's collected into the screen-space
// mask), and the sampling state each receiver draw sets. The shadow maps
// themselves are the lights module's (IShadowsService). Main thread, except
// ApplyShadowReceiver, which the draw job calls.
#include <cstdint>
#include <vector>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector4.h"

class Camera;
class DynamicPropertySheet;
struct CameraCullingOutput;
struct DrawState;
struct PassApplyContext;
struct ForwardShaderRenderLoop;

struct ForwardShadowRecord
{
    const void* light = nullptr;
    ShadowLightInfo info;
    RenderTextureID shadowTexture = 0;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    // The light's entry of the camera's shadow cache, or null.
    const CachedShadowResults* cached = nullptr;
    // The pending shadow-map job, or null.
    void* job = nullptr;
    // The results the job produced (when it ran).
    CachedShadowResults results;
    bool screenSpace = false;

    ForwardShadowRecord() { worldToShadow.MakeIdentity(); }
};

enum ForwardShadowFlags : uint32_t
{
    kForwardShadowsAny = 1u << 0,
    kForwardShadowsSoft = 1u << 3,
};

struct ForwardShadows
{
    // The loop's main shadow light (a directional light) and its record.
    const void* mainLight = nullptr;
    ForwardShadowRecord main;
    std::vector<ForwardShadowRecord> additional;
    uint32_t flags = 0;
    int32_t shadowProjection = 0;
    Vector4f fadeCenterAndType;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;

    // The record of a light (main or additional), or null.
    const ForwardShadowRecord* Find(const void* light) const;
};

// Grows the light's record by the bounds, or makes one. A non-directional
// light whose whole range lies beyond the shadow distance (view depth of its
// position minus its range, an area light's extent instead) gets none.
void AddShadowReceiverBounds(const AABB& nodeBounds, const void* light, const Matrix4x4f& worldToView,
                             std::vector<ForwardShadowRecord>& records, float shadowDistance);
// Receiver collection of the opaque call: the main shadow light and the
// additional lights whose shadows each receiving object samples.
void CollectShadowReceivers(ForwardShadows& shadows, const ForwardShaderRenderLoop& loop,
                            const CameraCullingOutput& output);
// Cache lookups and shadow-map jobs; answers the main shadow light when it
// has a cached map or a job, else null (the main record is then dropped).
const void* PrepareForwardShadowMaps(ForwardShadows& shadows, Camera& camera, CameraCullingOutput& output);
// Before the loop draws: every record's map, the fade constants, and the
// camera set up again when any record exists.
void RenderForwardShadowMaps(ForwardShadows& shadows, Camera& camera, CameraCullingOutput& output,
                             PassApplyContext& context);
void RenderLightShadowMap(ForwardShadows& shadows, Camera& camera, ForwardShadowRecord& record, bool soft,
                          PassApplyContext& context);
// The sampling constants of a shadow texture; false without one.
bool SetupShadowSampling(const ForwardShadows& shadows, const Camera& camera, const ForwardShadowRecord& record,
                         DynamicPropertySheet& sheet);
// A receiver draw: the record's sampling state and keywords, or the shadow
// keywords cleared. Marks the draw state's shadow bit.
void ApplyShadowReceiver(const ForwardShadows& shadows, const Camera& camera, DrawState& state,
                         const ForwardShadowRecord* record, bool screenSpace, DynamicPropertySheet& sheet,
                         PassApplyContext& context);
// After the draw jobs: the records' jobs go.
void ReleaseForwardShadowMaps(ForwardShadows& shadows);
