#pragma once
// The culling request a camera builds, the scene culling parameters it gives
// the culling scene, and the output one cull produces for one render: the
// visible index list of each renderer source, the renderers that asked for
// "OnWillRenderObject" or a per-type visibility callback, and the shared
// renderer scene made from it on first use.
//
// The culling scene and its jobs (Runtime/culling) fill the static and
// dynamic sources and cull every source; the renderers' service adds the LOD
// masks.
// The output's destructor waits for every job still behind its sync points.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/culling/CullingTypes.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"

class Camera;
class Shader;
class SharedRendererScene;

enum CullingRequestFlags : uint32_t
{
    kCullEvenIfDisabled = 1u << 0,
    kCullUseOcclusion = 1u << 1,
    kCullLights = 1u << 2,
};

struct CameraCullingRequest
{
    Camera* camera = nullptr;
    uint32_t flags = 0;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // Handed to the scene culling jobs with every visible list.
    void (*cullingCallback)(int32_t* visible, int32_t& count, void* data) = nullptr;
    void* cullingCallbackData = nullptr;
};

class IntermediateRenderers;
struct ShadowCullingData;
struct CameraVisibleLights;

struct CameraCullingLists;

struct CameraCullingOutput
{
private:
    // The lists below, taken from a pool and given back with the output, so
    // that each frame's cull reuses an earlier cull's capacity.
    std::unique_ptr<CameraCullingLists> m_Lists;

public:
    CameraCullingOutput();
    ~CameraCullingOutput();
    CameraCullingOutput(const CameraCullingOutput&) = delete;
    CameraCullingOutput& operator=(const CameraCullingOutput&) = delete;

    // Waits for the culling, callback and light jobs.
    void WaitForJobs();
    // The total of the five visible lists.
    uint32_t GetVisibleCount() const;
    // The renderer of visible item i of source s.
    BaseRenderer* GetVisibleRenderer(int32_t source, int32_t item) const;
    const SceneNode& GetVisibleNode(int32_t source, int32_t item) const;
    // Copies an intermediate renderer list's nodes and bounds into the output
    // and makes them the source's arrays.
    void SnapshotIntermediateRenderers(int32_t source, const IntermediateRenderers& renderers);
    // Builds the shared renderer scene on first use, after the light jobs.
    SharedRendererScene& GetSharedScene();
    SharedRendererScene* PeekSharedScene() const { return m_Scene; }

    SceneCullingParameters parameters;
    dynamic_array<int32_t> (&visible)[kRendererSourceCount];
    dynamic_array<BaseRenderer*>& willRender;
    dynamic_array<BaseRenderer*> (&visibleByType)[10];
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    // The lights module's shadow culling record of this cull, when lights
    // are culled (it stays the lights module's; null otherwise).
    ShadowCullingData* shadowCulling = nullptr;
    // The lights module's visible lights of this cull (its CameraLightList
    // and the light-culling job state); released through the light culling
    // service with the output. Null when lights were not culled.
    CameraVisibleLights* visibleLights = nullptr;
    JobSyncPoint cullingSync;
    JobSyncPoint callbackSync;
    JobSyncPoint lightSync;
    bool done = false;

private:
    SharedRendererScene* m_Scene = nullptr;
};

// The time spent in Camera::Cull since start-up, in nanoseconds, counting
// outermost calls only (a cull that a culling callback starts is part of the
// one around it). A frame profiler reads it before and after a frame to tell
// culling from drawing. Any thread may read it.
uint64_t CameraCullingNanoseconds();

// Culls one source range into the given list with the six planes and the
// layer mask: the plain job of a culling scene without occlusion or LOD (the
// culling scene module and the tests' fake both use it).
void CullNodeRangeByPlanes(const SceneCullingParameters& parameters, const SceneNodeList& source, int32_t first,
                           int32_t count, dynamic_array<int32_t>& visible);

// Sorts the visible renderers into the will-render list and the per-type lists
// in jobs after the scene culling (ranges of 500 items per source).
void ScheduleVisibleRendererCallbacks(CameraCullingOutput& output);
// Sends "OnWillRenderObject" to the game objects of the visible renderers
// that listen, in visible-list order, inside a raised scene iteration. A node
// marked removal-pending (its renderer removed by an earlier message, maybe
// destroyed) is skipped: only its flags are read.
void DispatchWillRenderObject(const CameraCullingOutput& output);
// Takes out of the visible lists, the will-render list and the per-type lists
// every node that a script removed after culling (removal pending). Their
// renderer pointers may be stale, so they are only compared, never followed.
void DropRemovedVisibleNodes(CameraCullingOutput& output);
// The range count of a source of n items for w workers: 500 items per range.
uint32_t VisibleCallbackRangeCount(uint32_t items, int32_t workers);

// The culling groups' run of a camera's cull, after its parameters are filled
// and before the scene culling: an owner service. Owner: Runtime/lighting (its
// services' start-up). The null object runs no groups (logged once).
class ICameraCullingGroupsService
{
public:
    virtual void CullCullingGroups(const SceneCullingParameters& parameters) = 0;

protected:
    ~ICameraCullingGroupsService() = default;
};
OwnerServiceSlot<ICameraCullingGroupsService>& CameraCullingGroupsServiceSlot();

// Engine callback lists a later module fills.
using VisibleRendererCallback = void (*)(BaseRenderer* const* renderers, size_t count, Camera& camera,
                                         const Matrix4x4f& worldToCamera, void* userData);
void RegisterVisibleRendererCallback(int32_t rendererType, VisibleRendererCallback callback, void* userData);
void ClearVisibleRendererCallbacks();
bool HasVisibleRendererCallbacks(int32_t rendererType);
// Runs the type's callbacks with the renderers, the camera and its view matrix,
// then the engine's visible-renderers list of the type through the runner.
void RunVisibleRendererCallbacks(int32_t rendererType, BaseRenderer* const* renderers, size_t count, Camera& camera);
// Runs the renderer's type callbacks for the registry's current camera alone
// (nothing without one).
void NotifyVisibleToCurrentCamera(BaseRenderer& renderer);
// The engine's per-type visible-renderers lists take component renderers,
// which this module cannot name: the renderers module installs the runner
// that hands them over. A type whose engine list is empty (or without a
// runner) counts as having no callbacks there.
using EngineVisibleListRunner = void (*)(int32_t rendererType, BaseRenderer* const* renderers, size_t count,
                                         Camera& camera, const Matrix4x4f& worldToCamera);
void SetEngineVisibleListRunner(EngineVisibleListRunner runner);
EngineVisibleListRunner GetEngineVisibleListRunner();
// The game object of a renderer, for the will-render message: an owner
// service. Owner: Runtime/renderers (its services' start-up). Null for
// intermediate renderers, which have none. The null object answers null for
// every renderer, so no will-render message is sent (logged once).
class IRendererGameObjectService
{
public:
    virtual class GameObject* GetRendererGameObject(BaseRenderer& renderer) = 0;

protected:
    ~IRendererGameObjectService() = default;
};
OwnerServiceSlot<IRendererGameObjectService>& RendererGameObjectServiceSlot();
