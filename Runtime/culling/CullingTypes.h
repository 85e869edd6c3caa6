#pragma once
// What a culling pass reads and writes, shared by the culling scene, its jobs
// and the cameras: the nodes of a renderer source with their flags, the five
// sources a camera culls, the parameters of one cull, and the visible lists
// handed to the engine's culling-done callbacks. Plain data; no thread rules
// of its own (jobs read the parameters and nodes while their camera waits).
#include <cstdint>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/Vector3.h"

class BaseRenderer;

// A node of a renderer source. Flag bit 4: the renderer's game object has
// "OnWillRenderObject" listeners; bit 5: its node can be filled in a job; bit
// 6: its box is not tested (a renderer whose mesh moves its vertices without
// refreshing its bounds counts as inside every plane and layer distance); bit
// 29: its removal is pending (the culling scene keeps the node until the
// iteration closes); bits 30-31: the renderer's shadow-casting mode (3 casts
// shadows only and is never drawn). lodGroup 0: in no LOD group; otherwise
// the node is drawn when the LOD mask table of lodDataSet has, at lodGroup, a
// bit in common with lodMask.
struct SceneNode
{
    BaseRenderer* renderer = nullptr;
    uint32_t layer = 0;
    uint32_t flags = 0;
    int32_t lodGroup = 0;
    uint8_t lodMask = 0;
    uint8_t lodDataSet = 0;
};

enum SceneNodeFlags : uint32_t
{
    kSceneNodeWillRenderListeners = 1u << 4,
    kSceneNodeJobFillable = 1u << 5,
    kSceneNodeSkipBoundsCulling = 1u << 6,
    kSceneNodeRemovalPending = 1u << 29,
    kSceneNodeShadowCastingShift = 30,
    kSceneNodeShadowCastingMask = 3u << 30,
};

// The visible lists of one camera's culling, handed to the engine's
// culling-done callbacks: static indices, then dynamic indices relative to the
// first dynamic node.
struct CullingResults
{
    const int32_t* staticVisible = nullptr;
    int32_t staticCount = 0;
    const int32_t* dynamicVisible = nullptr;
    int32_t dynamicCount = 0;
};

enum RendererSourceIndex : int32_t
{
    kSourceStaticScene = 0,
    kSourceDynamicScene = 1,
    kSourceGlobalIntermediate = 2,
    kSourceCameraIntermediate = 3,
    kSourceModule = 4,
    kRendererSourceCount = 5,
};

struct SceneNodeList
{
    const SceneNode* nodes = nullptr;
    const AABB* bounds = nullptr;
    int32_t count = 0;
};

struct SceneCullingParameters
{
    // The culling camera (its LOD results are kept per camera).
    int32_t cameraInstanceID = 0;
    bool orthographic = false;
    Vector3f position;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t pixelHeight = 0;
    Matrix4x4f cullingMatrix;
    Plane planes[6];
    int32_t planeCount = 6;
    uint32_t layerMask = 0xffffffffu;
    float layerFarDistances[32] = {};
    // Per LOD data set, one mask byte per LOD group index (null: none).
    const uint8_t* lodMasks[2] = {nullptr, nullptr};
    int32_t lodMaskCounts[2] = {0, 0};
    // Per LOD data set, the cross-fade value of each LOD group index, as many
    // as its masks (null: no fading).
    const float* lodFades[2] = {nullptr, nullptr};
    // 1 planar layer distances, 2 spherical.
    int32_t cullingType = 1;
    SceneNodeList sources[kRendererSourceCount];
    int32_t renderingPath = 1;
    bool cullLights = false;
    bool useOcclusion = false;
    // Called by the culling jobs on every list of visible indices they
    // leave (it may shorten the list); null: none.
    void (*cullingCallback)(int32_t* visible, int32_t& count, void* data) = nullptr;
    void* cullingCallbackData = nullptr;

    // A cull by explicit planes instead of a camera's frustum (the shadow
    // casters of a light): the planes (at most six) and their count, the
    // layer mask and the LOD position; flags bit 0 is the LOD's orthographic
    // switch, bit 1 the use of occlusion data. Culling type 0: no layer
    // distances. A count outside 0..6 is a caller's error (logged; nothing
    // changes).
    void SetPlanes(const Plane* cullPlanes, int32_t count, uint32_t mask, const Vector3f& lodPosition, uint32_t flags);
};

enum SceneCullingPlaneFlags : uint32_t
{
    kCullPlanesOrthographic = 1u << 0,
    kCullPlanesUseOcclusion = 1u << 1,
};
