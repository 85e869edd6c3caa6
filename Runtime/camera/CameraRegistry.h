#pragma once
// CameraRegistry: the process-wide owner of the cameras that take part in the
// frame. Enabled cameras sit in two lists sorted by depth (on-screen, and
// off-screen with a target texture), held by instance ID and resolved on each
// use; changes that arrive while a pass renders wait in pending lists until
// the pass ends, so a pass never walks a list that changes under it.
// Each frame: RenderOffscreenCameras, then RenderCameras per active display.
// Main thread only.
#include <cstdint>
#include <list>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"

class Camera;
class Object;
class CameraStackState;
class RenderNodeQueue;

class CameraRegistry
{
public:
    CameraRegistry() = default;
    ~CameraRegistry() = default;
    CameraRegistry(const CameraRegistry&) = delete;
    CameraRegistry& operator=(const CameraRegistry&) = delete;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingChanges();

    Camera* GetCurrentCamera() const;
    CameraStackState* GetCurrentStack() const { return m_CurrentStack; }
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void SetCurrentCamera(Camera* camera, CameraStackState* stack);
    void SetCurrentCameraID(int32_t camera, CameraStackState* stack)
    {
        m_CurrentCamera = camera;
        m_CurrentStack = stack;
    }

    using AfterCameraCallback = void (*)();
    void RenderOffscreenCameras();
    void RenderCameras(int32_t display, AfterCameraCallback afterCamera);

    void UpdatePreviousViewProjections();
    bool AnyCameraNeedsMotionVectors() const;
    void ClearIntermediateRenderers();
    // Every camera of the off-screen list, then of the on-screen list, runs
    // and clears its queued command callbacks; nothing is drawn (the batch
    // mode's camera pass). Answers the callbacks run.
    size_t RunQueuedCallbacks();
    void ResetAspects();
    // Scripts that want a call after each camera's scene ("OnRenderObject").
    using RenderObjectCallback = void (*)(Object* receiver);
    void AddRenderObjectCallback(Object* receiver, RenderObjectCallback callback);
    void RemoveRenderObjectCallback(Object* receiver);
    // Each callback's entry leaves the list while it runs, so a receiver may
    // remove itself or others.
    void InvokeRenderObjectCallbacks();
    // Every registered projector adds its node for the current camera
    // through the installed function; answers the nodes added.
    int32_t AddProjectorRenderNodes(RenderNodeQueue& queue);
    // Projectors are the lights module's records; the registry keeps them in
    // registration order.
    using ProjectorNodeFunction = bool (*)(void* projector, RenderNodeQueue& queue);
    static void SetProjectorNodeFunction(ProjectorNodeFunction function);
    void AddProjector(void* projector);
    void RemoveProjector(void* projector);

    bool IsRendering() const { return m_Rendering; }
    const std::list<int32_t>& GetOnscreenCameras() const { return m_Onscreen; }
    const std::list<int32_t>& GetOffscreenCameras() const { return m_Offscreen; }
    int32_t GetCameraCount() const { return static_cast<int32_t>(m_Onscreen.size() + m_Offscreen.size()); }

private:
    std::vector<void*> m_Projectors;
    void InsertSorted(std::list<int32_t>& list, Camera* camera);
    void RenderStacks(const std::list<int32_t>& list, bool onscreen, int32_t display, AfterCameraCallback after);
    bool IsDisplayActive(int32_t display) const;

    int32_t m_CurrentCamera = 0;
    CameraStackState* m_CurrentStack = nullptr;
    std::list<int32_t> m_Onscreen;
    std::list<int32_t> m_Offscreen;
    std::vector<int32_t> m_PendingAdd;
    std::vector<int32_t> m_PendingRemove;
    bool m_Rendering = false;
    struct RenderObjectEntry
    {
        int32_t receiver;
        RenderObjectCallback callback;
    };
    std::vector<RenderObjectEntry> m_RenderObjectCallbacks;
};

CameraRegistry* GetCameraRegistry();
void CreateCameraRegistry();
void DestroyCameraRegistry();
