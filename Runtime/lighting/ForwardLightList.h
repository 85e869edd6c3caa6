#pragma once
// The lights of one camera and the per-object forward light lists built
// from them. A CameraLight holds its own reference to the light's record, so
// lights edited while the camera renders do not change what it uses; the
// list's owner releases them (CameraLightList::Clear). An ObjectLightList
// tells which light is the main directional light, which lights get
// per-pixel passes, which (at most four, eight when vertex-lit) are shaded
// per vertex, how the boundary lights fade, and the object's spherical
// harmonics with the remaining lights folded in.
#include <cstdint>
#include <vector>

#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"

inline constexpr int32_t kLightSHFloats = 27;

struct CameraLight
{
    SharedLightData* data = nullptr;
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmappingMask = 0;
    int32_t shadowSlot = -1;
    bool mayCastShadows = false;
    bool visible = true;
    int32_t bakeMode = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool nearPlaneHit = false;
    bool farPlaneHit = false;
    AABB bounds;
    float screenRects[2][4] = {{0, 0, 1, 1}, {0, 0, 0, 0}};
    bool stereo = false;
    bool hasCookie = false;
    LightTextureInfo cookieInfo;
    int32_t renderMode = 0;
    int32_t type = kLightPoint;
    float sphere[4] = {0, 0, 0, 0};
    float positionRange[4] = {0, 0, 0, 0};
    float luminance = 0.0f;
    bool nearButOutside = false;
    float intensityMultiplier = 1.0f;
    // A spot light's cone as world-space planes, made with the record
    // (PrepareSpotPlanes) so that candidate jobs only read them.
    bool spotPlanesReady = false;
    Plane spotPlanes[6];
};

// Directional lights (main first); visible spot lights; visible point
// lights; near-but-outside spot lights; near-but-outside point lights.
struct CameraLightList
{
    CameraLightList() = default;
    ~CameraLightList() { Clear(); }
    CameraLightList(const CameraLightList&) = delete;
    CameraLightList& operator=(const CameraLightList&) = delete;

    // Releases every record's reference and empties the list.
    void Clear();

    std::vector<CameraLight> lights;
    bool hasMainLight = false;
    int32_t directionalCount = 0;
    int32_t spotCount = 0;
    int32_t pointCount = 0;
    int32_t offscreenSpotCount = 0;
    int32_t offscreenPointCount = 0;
    bool directionalShadows = false;
    bool shadowMaskMixing = false;
};

// A record of a directional light (a reference is taken).
void MakeDirectionalCameraLight(SharedLightData& light, CameraLight& out);

struct LightCandidate
{
    uint32_t index = 0; // into the camera's light list
    float importance = 0.0f;
};

// Appends the light's candidate for a node whose bounds centre is given.
void AddLightCandidate(const CameraLightList& lights, const Vector3f& nodeCenter, uint32_t lightIndex,
                       std::vector<LightCandidate>& out);
// What the candidate search reads of a render node: its world box, and its
// local box with the world matrix (the oriented box a spot cone is tested
// on), its layer, and whether it is lightmapped (then it takes no mixed or
// baked lights).
struct LightCandidateNode
{
    LightCandidateNode() { worldMatrix.MakeIdentity(); }
    AABB worldBounds;
    AABB localBounds;
    Matrix4x4f worldMatrix;
    int32_t layer = 0;
    bool lightmapped = false;
};

// Fills the record's cone planes from its light (spot lights).
void PrepareSpotPlanes(CameraLight& light);
// Whether a spot light's cone misses a node: the world boxes of light and
// node do not touch, or the node's local box under its world matrix lies
// outside the cone's frustum.
bool SpotLightMissesNode(const CameraLight& light, const LightCandidateNode& node);
// The lights that reach a node, by decreasing importance; answers whether
// one of them is a near-but-outside light.
bool CollectLightCandidates(const CameraLightList& lights, const LightCandidateNode& node,
                            std::vector<LightCandidate>& out);
// The same for a node whose local box is its world box (no rotation).
bool CollectLightCandidates(const CameraLightList& lights, const AABB& worldBounds, int32_t layer, bool lightmapped,
                            std::vector<LightCandidate>& out);

enum ForwardLightSettingsFlags : uint8_t
{
    kForwardLightsLightmapped = 1u << 0,
    kForwardLightsVertexLit = 1u << 1,
    kForwardLightsProbeLit = 1u << 2,
    kForwardLightsNoAddPass = 1u << 3,
    kForwardLightsMainOnly = 1u << 4,
};

struct ForwardLightSettings
{
    uint8_t flags = 0;
    int32_t pixelLightLimit = 4;
    float ambientSH[kLightSHFloats] = {};
};

struct ObjectLightList
{
    float sh[kLightSHFloats] = {};
    const CameraLight* mainLight = nullptr;
    float mainOcclusion = 1.0f;
    int32_t pixelCount = 0;
    int32_t vertexCount = 0;
    float pixelFade = 1.0f;
    float vertexFade = 1.0f;
    // Pixel lights, then vertex lights; one occlusion value each.
    std::vector<const CameraLight*> lights;
    std::vector<float> occlusion;
};

// What a renderer lit by light probes reads of them: the frame's probe
// snapshot and the probe cell at its probe position (its anchor's position,
// else its bounds centre); whether it blends probes (then that cell's SH
// joins its list); and, for a renderer lit by a proxy volume, the cell at the
// volume's centre, which gives the volume's occlusion of each light.
struct RendererProbeLighting
{
    const LightProbeSnapshot* snapshot = nullptr;
    ProbeCellRecord cell;
    bool blendsProbes = false;
    bool usesProxyVolume = false;
    ProbeCellRecord volumeCell;
};

// Builds one object's list from its candidates (ordered by decreasing
// importance). dropOutside removes near-but-outside lights first (not in the
// vertex-lit path). bounds are the object's world bounds. A probe-lit object
// (settings flag) reads probes for its SH and its lights' baked occlusion;
// without probes every occlusion is 1. occlusionBias is added to the
// probes' occlusion before it is clamped (ComputeLightOcclusion).
void BuildObjectLightList(ObjectLightList& out, const LightCandidate* candidates, int32_t count,
                          const CameraLightList& lights, const AABB& bounds, int32_t layer, bool dropOutside,
                          const ForwardLightSettings& settings, const RendererProbeLighting* probes = nullptr,
                          float occlusionBias = 1.0f);
// The baked occlusion of the main light (mainOcclusion) and of the first
// lightCount listed lights (occlusion, resized to lightCount). A light the
// probes do not know (probe occlusion light index -1) gets 1; under a proxy
// volume the volume's value as it is; otherwise the value interpolated at the
// renderer's probe position plus bias, clamped to 0..1. Without probes
// every value is 1.
void ComputeLightOcclusion(ObjectLightList& list, int32_t lightCount, const RendererProbeLighting* renderer,
                           const ForwardLightSettings& settings, float bias);
// Folds one light into an SH as a directional light of weight k, seen from
// an object of the given world bounds.
void AddLightToSH(float sh[kLightSHFloats], const SharedLightData& light, const AABB& bounds, float weight);
