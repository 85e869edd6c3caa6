/*
 * Keeps the process's cameras in two depth-ordered lists of instance IDs and takes them through
 * culling and rendering, one pass per list. A pass copies its list, groups the IDs into stacks,
 * then runs canvas hooks, cull, render and queued callbacks for each camera, resolving the ID
 * again between steps because the code they call may destroy it. While m_Rendering is set, adds
 * and removes only fill the pending lists, which ApplyPendingChanges drains after the pass has
 * lowered the flag. The projectors and render-object callbacks kept here are walked from copies
 * for the same reason.
 */
#include "Runtime/camera/CameraRegistry.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/HaloManager.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/ScriptableRenderPipeline.h"
#include "Runtime/core/Containers/ThreadScratch.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
CameraRegistry* s_CameraRegistry = nullptr;

Camera* ResolveCamera(int32_t id)
{
    return ObjectCast<Camera>(ResolveInstanceID(id));
}

// Removes every occurrence in one call and does nothing for an absent ID. Duplicates do occur:
// AddCamera appends to the pending list without looking for an earlier entry.
void EraseAll(std::vector<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void ApplySceneChanges()
{
    GetCullingScene().ApplyPendingChanges();
}

// The device releases its transient resources: the intermediate renderers
// hold buffers of this frame, so every list of them is emptied.
void ReleaseIntermediateRenderers()
{
    ClearGlobalIntermediateRenderers();
    if (s_CameraRegistry != nullptr)
        s_CameraRegistry->ClearIntermediateRenderers();
}

// The component's own switch is not enough: a camera whose game object is missing or inactive in
// the hierarchy is left out as well.
bool CameraActiveAndEnabled(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    return camera.GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

CameraRegistry* GetCameraRegistry()
{
    return s_CameraRegistry;
}

// A second call finds the pointer set, so the registry is neither replaced nor its device callback
// registered twice.
void CreateCameraRegistry()
{
    if (s_CameraRegistry == nullptr)
    {
        s_CameraRegistry = new CameraRegistry();
        GetGfxDeviceCallbackLists().cameraAndCanvas.Register(&ReleaseIntermediateRenderers);
    }
    CreateHaloManager();
}

void DestroyCameraRegistry()
{
    // Unregistered before the delete, so the device cannot call back while the registry is being
    // torn down.
    if (s_CameraRegistry != nullptr)
        GetGfxDeviceCallbackLists().cameraAndCanvas.Unregister(&ReleaseIntermediateRenderers);
    delete s_CameraRegistry;
    s_CameraRegistry = nullptr;
    DestroyHaloManager();
}

// Inserts before the first camera with a strictly greater depth, so equal depths keep the order
// they were added in: a new 1 in 0, 1, 2 gives 0, 1, new 1, 2. IDs that no longer resolve are
// stepped over, and a camera with no deeper one goes to the end.
void CameraRegistry::InsertSorted(std::list<int32_t>& list, Camera* camera)
{
    const float depth = camera->GetDepth();
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        Camera* other = ResolveCamera(*it);
        if (other != nullptr && other->GetDepth() > depth)
        {
            list.insert(it, camera->GetInstanceID());
            return;
        }
    }
    list.push_back(camera->GetInstanceID());
}

void CameraRegistry::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    if (m_Rendering)
    {
        // The latest request wins: a camera switched off and on again within one pass must not be
        // removed when the pass ends.
        EraseAll(m_PendingRemove, id);
        m_PendingAdd.push_back(id);
        return;
    }
    EraseAll(m_PendingAdd, id);
    EraseAll(m_PendingRemove, id);
    // Taken out of both lists first, so adding a listed camera again re-sorts it after a depth
    // change, or moves it across after a target change, and never lists it twice.
    m_Onscreen.remove(id);
    m_Offscreen.remove(id);
    InsertSorted(RenderTextureResolves(camera->GetTargetTexture()) ? m_Offscreen : m_Onscreen, camera);
}

void CameraRegistry::RemoveCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    // Only the ID is queued, so the camera object itself may be gone by the time the removal is
    // applied.
    const int32_t id = camera->GetInstanceID();
    EraseAll(m_PendingAdd, id);
    EraseAll(m_PendingRemove, id);
    if (m_Rendering)
    {
        m_PendingRemove.push_back(id);
        return;
    }
    m_Onscreen.remove(id);
    m_Offscreen.remove(id);
    // The current camera must not stay a removed one; the first on-screen camera takes over, or 0
    // when there is none.
    if (id == m_CurrentCamera)
        m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen.front();
}

// Must run with m_Rendering lowered, since AddCamera would otherwise put each ID straight back
// into the pending list. Removals go first, and an ID found there also loses its pending add.
void CameraRegistry::ApplyPendingChanges()
{
    // The lists are swapped out first: an add or remove that resolves nothing
    // must not find itself pending again.
    std::vector<int32_t> removals;
    removals.swap(m_PendingRemove);
    for (int32_t id : removals)
    {
        EraseAll(m_PendingAdd, id);
        m_Onscreen.remove(id);
        m_Offscreen.remove(id);
        if (id == m_CurrentCamera)
            m_CurrentCamera = m_Onscreen.empty() ? 0 : m_Onscreen.front();
    }
    std::vector<int32_t> additions;
    additions.swap(m_PendingAdd);
    // A camera destroyed since it was queued resolves to null and is dropped. A duplicate ID is
    // harmless, because AddCamera takes the camera out before it inserts it.
    for (int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(camera);
}

Camera* CameraRegistry::GetCurrentCamera() const
{
    return ResolveCamera(m_CurrentCamera);
}

// The camera is kept by ID but the stack as a plain pointer, so whoever sets a stack must clear or
// replace it before that stack state ends, as RenderStacks does.
void CameraRegistry::SetCurrentCamera(Camera* camera, CameraStackState* stack)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentStack = stack;
}

bool CameraRegistry::IsDisplayActive(int32_t display) const
{
    // The main display renders even before the shell lists its displays.
    return display == 0 || (display < DisplayListCount() && IsEngineRenderedDisplay(display));
}

namespace
{
// The offscreen and the onscreen cameras keep a list of stacks each, so that
// neither drops the stacks (and their camera lists) the other one grew.
struct RenderStackLists
{
    dynamic_array<int32_t> ids{kMemRenderer};
    dynamic_array<CameraStack> stacks[2] = {dynamic_array<CameraStack>(kMemRenderer),
                                            dynamic_array<CameraStack>(kMemRenderer)};
};
} // namespace

// Off-screen passes give display 0 and no callback, and the display test below applies to
// on-screen cameras only.
void CameraRegistry::RenderStacks(const std::list<int32_t>& list, bool onscreen, int32_t display,
                                  AfterCameraCallback after)
{
    // Lists the thread keeps from frame to frame (a render started inside
    // this one borrows its own), so not under the temporary label.
    ThreadScratch<RenderStackLists> lists;
    // The pass walks this copy rather than the member list, and BuildCameraStacks turns it into
    // groups.
    dynamic_array<int32_t>& ids = lists->ids;
    ids.Clear();
    for (int32_t id : list)
        ids.PushBack(id);
    dynamic_array<CameraStack>& stacks = lists->stacks[onscreen ? 1 : 0];
    BuildCameraStacks(ids, stacks);
    for (const CameraStack& stack : stacks)
    {
        CameraStackState state;
        state.Begin(stack);
        m_CurrentStack = &state;
        for (int32_t id : stack.cameras)
        {
            Camera* camera = ResolveCamera(id);
            if (camera == nullptr)
                continue;
            // The stack state is told of the camera before the filters, so a camera skipped for
            // being inactive or on another display is still reported to it.
            state.SetCurrentCamera(camera);
            if (!CameraActiveAndEnabled(*camera))
                continue;
            if (onscreen && (camera->GetTargetDisplay() != display || !IsDisplayActive(display)))
                continue;
            // Scene changes are applied here, before the cull gathers node pointers, and again
            // after the inner block, when the output holding those pointers has been destroyed.
            ApplySceneChanges();
            SetCurrentCamera(camera, &state);
            RunCanvasHooksBeforeCulling(*camera);
            camera = ResolveCamera(id);
            if (camera == nullptr)
                continue;
            {
                CameraCullingOutput output;
                Camera::CullWithFlags(*camera, output, 0);
                // The camera may have been switched off or destroyed by its
                // culling messages: resolve it again.
                camera = ResolveCamera(id);
                if (camera != nullptr && camera->GetEnabled())
                {
                    camera->UpdateVelocity();
                    camera->Render(output, nullptr, Camera::kRenderFlagSetViewport,
                                   &Camera::DefaultPerformRenderFunction::Instance());
                }
                camera = ResolveCamera(id);
                if (camera != nullptr)
                    camera->GetIntermediateRenderers().Clear(0);
                // The work queued on the camera waited for this render.
                if (camera != nullptr)
                    camera->RunQueuedCallbacks();
            }
            ApplySceneChanges();
            if (onscreen && after != nullptr)
                after();
        }
        state.End();
        // The state is a local of this loop, so the pointer to it is cleared before the next
        // round.
        m_CurrentStack = nullptr;
    }
}

void CameraRegistry::RenderOffscreenCameras()
{
    m_Rendering = true;
    RenderStacks(m_Offscreen, false, 0, nullptr);
    // Probes render while m_Rendering is still set, so cameras added or removed during that work
    // also wait for ApplyPendingChanges.
    ReflectionProbesServiceSlot().Get().RenderDueProbes();
    m_Rendering = false;
    ApplyPendingChanges();
}

// With a scripted pipeline the cameras go over in one call, without stacks, and afterCamera is not
// invoked. The built-in path calls it after each camera of this display that gets past its canvas
// hooks.
void CameraRegistry::RenderCameras(int32_t display, AfterCameraCallback afterCamera)
{
    if (IsScriptableRenderPipelineActive())
    {
        // The display's enabled cameras go to the scripts' pipeline together.
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        for (int32_t id : m_Onscreen)
            if (Camera* camera = ResolveCamera(id); camera != nullptr && CameraActiveAndEnabled(*camera) &&
                                                    camera->GetTargetDisplay() == display && IsDisplayActive(display))
                cameras.PushBack(camera);
        RenderCamerasWithScriptablePipeline(cameras.data(), cameras.size());
        ApplySceneChanges();
        return;
    }
    m_Rendering = true;
    RenderStacks(m_Onscreen, true, display, afterCamera);
    m_Rendering = false;
    ApplyPendingChanges();
}

void CameraRegistry::UpdatePreviousViewProjections()
{
    for (const std::list<int32_t>* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
            if (Camera* camera = ResolveCamera(id))
                camera->UpdatePreviousViewProjection();
}

// Only the bit of value 4 counts: a mode of 5 answers true, a mode of 3 false. Disabled cameras
// are ignored.
bool CameraRegistry::AnyCameraNeedsMotionVectors() const
{
    for (const std::list<int32_t>* list : {&m_Onscreen, &m_Offscreen})
        for (int32_t id : *list)
            if (Camera* camera = ResolveCamera(id);
                camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & 4u) != 0)
                return true;
    return false;
}

void CameraRegistry::ClearIntermediateRenderers()
{
    for (const std::list<int32_t>* list : {&m_Offscreen, &m_Onscreen})
        for (int32_t id : *list)
            if (Camera* camera = ResolveCamera(id))
                camera->GetIntermediateRenderers().Clear(0);
}

size_t CameraRegistry::RunQueuedCallbacks()
{
    // By ID, from copies of the lists: a callback may switch cameras on or
    // off, or destroy them.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const std::list<int32_t>* list : {&m_Offscreen, &m_Onscreen})
        for (int32_t id : *list)
            ids.PushBack(id);
    size_t run = 0;
    for (int32_t id : ids)
        if (Camera* camera = ResolveCamera(id))
        {
            // Read before the run, which empties the list. Work that a callback queues for the
            // next run is therefore not counted.
            run += camera->GetQueuedCallbackCount();
            camera->RunQueuedCallbacks();
        }
    return run;
}

// Touches on-screen cameras only, and leaves alone an aspect that was set explicitly.
void CameraRegistry::ResetAspects()
{
    for (int32_t id : m_Onscreen)
        if (Camera* camera = ResolveCamera(id); camera != nullptr && camera->IsImplicitAspect())
            camera->ResetAspect();
}

namespace
{
// Shared by the whole process rather than held per registry, so it survives a registry being
// destroyed and created again. While it is null, AddProjectorRenderNodes answers 0.
CameraRegistry::ProjectorNodeFunction s_ProjectorNodeFunction = nullptr;
} // namespace

void CameraRegistry::SetProjectorNodeFunction(ProjectorNodeFunction function)
{
    s_ProjectorNodeFunction = function;
}

// Null and already listed projectors are ignored, so each adds at most one node per call and a
// single remove is enough.
void CameraRegistry::AddProjector(void* projector)
{
    if (projector != nullptr && std::find(m_Projectors.begin(), m_Projectors.end(), projector) == m_Projectors.end())
        m_Projectors.push_back(projector);
}

void CameraRegistry::RemoveProjector(void* projector)
{
    m_Projectors.erase(std::remove(m_Projectors.begin(), m_Projectors.end(), projector), m_Projectors.end());
}

int32_t CameraRegistry::AddProjectorRenderNodes(RenderNodeQueue& queue)
{
    if (s_ProjectorNodeFunction == nullptr)
        return 0;
    int32_t added = 0;
    // A copy: a projector's node may run code that unregisters projectors.
    const std::vector<void*> projectors = m_Projectors;
    for (void* projector : projectors)
        added += s_ProjectorNodeFunction(projector, queue) ? 1 : 0;
    return added;
}

void CameraRegistry::AddRenderObjectCallback(Object* receiver, RenderObjectCallback callback)
{
    if (receiver == nullptr || callback == nullptr)
        return;
    // Keeps one entry per receiver: registering again replaces the callback and moves the receiver
    // to the end of the order.
    RemoveRenderObjectCallback(receiver);
    m_RenderObjectCallbacks.push_back({receiver->GetInstanceID(), callback});
}

void CameraRegistry::RemoveRenderObjectCallback(Object* receiver)
{
    if (receiver == nullptr)
        return;
    const int32_t id = receiver->GetInstanceID();
    m_RenderObjectCallbacks.erase(std::remove_if(m_RenderObjectCallbacks.begin(), m_RenderObjectCallbacks.end(),
                                                 [id](const RenderObjectEntry& entry) { return entry.receiver == id; }),
                                  m_RenderObjectCallbacks.end());
}

void CameraRegistry::InvokeRenderObjectCallbacks()
{
    // A snapshot of the receivers; each is called only while it is still
    // listed, so a call may remove itself or others.
    const std::vector<RenderObjectEntry> snapshot = m_RenderObjectCallbacks;
    for (const RenderObjectEntry& entry : snapshot)
    {
        // Matched by receiver only, against the live list. A receiver added during this run is not
        // in the snapshot and waits for the next one.
        const bool listed =
            std::any_of(m_RenderObjectCallbacks.begin(), m_RenderObjectCallbacks.end(),
                        [&](const RenderObjectEntry& other) { return other.receiver == entry.receiver; });
        if (!listed)
            continue;
        // A receiver destroyed without being removed resolves to null and is passed over; its
        // entry stays listed.
        if (Object* receiver = ResolveInstanceID(entry.receiver))
            entry.callback(receiver);
    }
}
