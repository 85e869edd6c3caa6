#pragma once
// The shadow-map job of one light for one camera render: ShadowMapJobHeader
// holds everything the rest of the shadow pipeline needs without touching the
// scene again (a copy of the camera's shadow culling record, the light's
// shadow settings, the casters as render nodes, the cascade splits, the map's
// size and format, and the matrices the setup job fills).
//
// Threads: StartShadowMapJob builds the header on the main thread and submits
// the setup job; only that job writes the header until setupJob is waited
// for; afterwards it is read-only. The header is reference-counted; its last
// reference destroys it.
#include <cstdint>
#include <vector>

#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/culling/ShadowCullingData.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector4.h"

class Shader;
class SharedLightData;
struct CameraLight;
struct CameraCullingOutput;
struct GraphicsCaps;
struct ShadowCasterCullingRecord;
class SharedMaterialData;

// One caster render node.
struct ShadowCasterRecord
{
    const AABB* bounds = nullptr;
    int32_t nodeIndex = 0;
    // Bit i: draw into cascade i.
    int32_t cascadeMask = 1;
    int64_t firstEntry = 0;
    int64_t endEntry = 0;
};

// One material slot of a caster node whose shader has a shadow-caster pass.
struct ShadowCasterEntry
{
    int32_t subMesh = 0;
    int32_t subShaderIndex = 0;
    Shader* shader = nullptr;
    const SharedMaterialData* material = nullptr;
};

struct ShadowCascade
{
    bool valid = false;
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToView;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToShadow;
    Vector3f sphereCentre;
    float sphereRadius = -1e9f;
    float texelSize[2] = {0.0f, 0.0f};
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
};

// Render-texture formats a shadow map may use.
enum ShadowMapFormat : int32_t
{
    kShadowMapFormatColor32 = 0,
    kShadowMapFormatDepth = 1,
    kShadowMapFormatNative = 3,
    kShadowMapFormatRHalf = 12,
    kShadowMapFormatRFloat = 14,
    kShadowMapFormatRGHalf = 15,
};

class ShadowMapJobHeader : public ThreadSharedObject
{
public:
    // Takes a reference to the light.
    ShadowMapJobHeader(SharedLightData& inLight, const MinMaxAABB& inReceiverBounds, const ShadowCullingData& data);
    ~ShadowMapJobHeader() override;

    SharedLightData* light = nullptr;
    MinMaxAABB receiverBounds;
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = -1;
    float nearPlaneOffset = 0.0f;
    int32_t format = kShadowMapFormatNative;
    Matrix4x4f cameraProjection;
    Matrix4x4f cameraToWorld;
    MinMaxAABB casterBounds;
    // The camera's record without its culling output.
    ShadowCullingData cullingData;
    std::vector<ShadowCasterRecord> casterRecords;
    std::vector<ShadowCasterEntry> casterEntries;
    int32_t lightType = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float lightNearPlane = 0.2f;
    Vector3f lightPosition;
    Vector3f lightDirection;
    Matrix4x4f lightToWorld;
    RenderNodeQueue casterNodes;
    Matrix4x4f worldToShadow[4];
    JobSyncPoint setupJob;
    ShadowCascade cascades[4];
    Vector4f splitSpheres[4];
    float splitNear[5] = {};
    float splitRatio[5] = {};
    int32_t cascadeColumns = 1;
    int32_t cascadeRows = 1;
    int32_t cascadeWidth = 0;
    int32_t cascadeHeight = 0;
    int32_t cascadesDone = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool useCascadedShadowMaps = false;
    bool hasShadows = false;
    bool hasSoftShadows = false;
    bool reversedDepth = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
};

// The shadow map's edge in texels for a light of the given type (1
// directional, 0 spot, 2 point) seen by the record's camera; lightScreenSize
// is the light's screen rectangle as fractions of the viewport.
int32_t CalculateShadowMapSize(const ShadowCullingData& data, const GraphicsCaps& caps, int32_t lightType,
                               const float lightScreenSize[2], int32_t resolutionShift, int32_t customResolution);

// Cascade count, split distances and split ratios of the header: a
// directional light seen by a perspective camera gets the quality level's
// cascades (one without cascaded shadow maps); every other light one. The
// slots of absent cascades lie just beyond the last split.
void SetupShadowMapSplits(ShadowMapJobHeader& header, int32_t qualityCascades, float cascade2Split,
                          const Vector3f& cascade4Split);

// The map's format and shape for the header's light type and cascade count;
// false when the device cannot render this light's shadows.
bool ChooseShadowMapFormat(const GraphicsCaps& caps, ShadowMapJobHeader& header);

// Hands a light's casters, by renderer type, to the engine's before-render
// list of each type that has entries (the particle systems build their
// geometry there), with the current camera and the light's world-to-local
// matrix as the view: casters the camera does not see get geometry too.
// Main thread, after the casters' culling finished.
void NotifyShadowCasterRenderers(const ShadowCasterCullingRecord& casters, const SharedLightData& light);

// The shadow-map job of a visible light with its caster culling record; null
// (the light is drawn without realtime shadows) when the receivers are empty,
// the device cannot render the map or no caster makes a render node.
ShadowMapJobHeader* StartShadowMapJob(CameraCullingOutput& output, const CameraLight& light,
                                      ShadowCasterCullingRecord& casters, const MinMaxAABB& receiverBounds);

// Releases a header reference (the last one destroys it).
void ReleaseShadowMapJob(ShadowMapJobHeader* header);

// The shutdown clean-up of shadow resources: every camera's cached shadow
// maps go back to the pool.
void ReleaseShadowResources();
