/*
 * Ties canvas work to the player loop through one table of slots and functions, and to three
 * registrations beside it: camera culling, device resource release and the
 * reapply-driven-properties service. Install and remove walk the same table, so a new loop hook
 * needs only a new row. The functions behind the hooks start from the canvas directory's roots and
 * iterate a copy where they loop here, since messages and scripts may change the directory under
 * them.
 */
#include "Runtime/canvas/CanvasFrameHooks.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasDrawing.h"
#include "Runtime/canvas/CanvasScratchList.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"

namespace
{
constexpr int kDriveEarlySlot = 23;
constexpr int kDriveAfterLateUpdateSlot = 70;
constexpr int kPlaceSlot = 111;
constexpr int kCanvasUpdateSlot = 112;
constexpr int kEmitOnscreenSlot = 113;
constexpr int kEmitOffscreenSlot = 114;
constexpr int kOverlaySlot = 115;

// Walks the canvas trees with an explicit stack seeded from a copy of the roots. Nested canvases
// are reached through their parent's children, which are pushed after the parent has released its
// own batches.
void ReleaseAllCanvasBatches()
{
    std::vector<UI::Canvas*> pending(GetCanvasDirectory().roots);
    while (!pending.empty())
    {
        UI::Canvas* canvas = pending.back();
        pending.pop_back();
        canvas->ReleaseBatches();
        pending.insert(pending.end(), canvas->GetChildren().begin(), canvas->GetChildren().end());
    }
}

// The root canvases as they were when a walk began (its messages may add or
// remove roots). The frame's walks share one buffer, so a steady frame
// allocates nothing; a walk begun inside another (a message re-entering the
// frame) takes a copy of its own. Main thread only.
class RootSnapshot
{
public:
    RootSnapshot()
        : m_Shared(!s_SharedInUse)
    {
        // m_Shared took its value before the flag is raised here, so the outermost snapshot owns
        // the buffer and one begun during its lifetime sees the flag and fills m_Own.
        if (m_Shared)
        {
            s_SharedInUse = true;
            s_Shared.assign(GetCanvasDirectory().roots.begin(), GetCanvasDirectory().roots.end());
        }
        else
        {
            m_Own = GetCanvasDirectory().roots;
        }
    }
    ~RootSnapshot()
    {
        // An inner snapshot leaves the shared list and flag alone: clearing them would empty the
        // list an outer loop is still iterating.
        if (!m_Shared)
            return;
        s_Shared.clear();
        s_SharedInUse = false;
    }
    // A copy would carry m_Shared along, and the first of the two to be destroyed would empty the
    // buffer under the other.
    RootSnapshot(const RootSnapshot&) = delete;
    RootSnapshot& operator=(const RootSnapshot&) = delete;

    const std::vector<UI::Canvas*>& Roots() const { return m_Shared ? s_Shared : m_Own; }

private:
    static inline std::vector<UI::Canvas*> s_Shared;
    static inline bool s_SharedInUse = false;
    bool m_Shared;
    std::vector<UI::Canvas*> m_Own;
};

void DriveAllRootRectTransforms()
{
    const RootSnapshot snapshot;
    for (UI::Canvas* root : snapshot.Roots())
        // A drive's change messages may remove later roots: look each up again.
        if (GetCanvasDirectory().Contains(root))
            DriveRectTransform(*root, false);
}

void PlaceCameraCanvases()
{
    const RootSnapshot snapshot;
    for (UI::Canvas* root : snapshot.Roots())
    {
        // Contains has to come first: a change message from an earlier root may have removed this
        // one, and the render mode is read through the pointer.
        if (!GetCanvasDirectory().Contains(root) || root->GetEffectiveRenderMode() != UI::kRenderModeCamera)
            continue;
        int32_t kinds = 0;
        PlaceInFrontOfCamera(*root, kinds);
        // Placement reports through kinds what it changed. Zero means the canvas already stood in
        // place, and skipping MarkChanged then keeps an unmoved canvas from announcing a change
        // every frame.
        if (kinds == 0)
            continue;
        if (GameObject* gameObject = root->GetGameObject(); gameObject != nullptr && gameObject->GetTransform())
            gameObject->GetTransform()->MarkChanged(kinds);
    }
}

void EmitForOnscreenCameras()
{
    EmitCanvasesForCameraList(1);
}

void EmitForOffscreenCameras()
{
    EmitCanvasesForCameraList(2);
}

void DrawOverlaysOfHookDisplay()
{
    DrawOverlayCanvases(GetPlayerLoopHookDisplay());
}

void EmitCanvasesForRenderingCamera(Camera* camera)
{
    // A callback without a camera emits nothing; EmitCanvasesForCamera takes a reference and needs
    // a real one.
    if (camera != nullptr)
        EmitCanvasesForCamera(*camera);
}

struct HookEntry
{
    int slot;
    PlayerLoopFunction function;
};
// Rectangle driving sits in two slots, so changes made by late updates are picked up by the second
// run. Placement has the slot before the batch update, so that batches are built from the placed
// transforms.
const HookEntry kCanvasHooks[] = {
    {kDriveEarlySlot, &DriveAllRootRectTransforms},
    {kDriveAfterLateUpdateSlot, &DriveAllRootRectTransforms},
    {kPlaceSlot, &PlaceCameraCanvases},
    {kCanvasUpdateSlot, &PrepareCanvasesForRendering},
    {kEmitOnscreenSlot, &EmitForOnscreenCameras},
    {kEmitOffscreenSlot, &EmitForOffscreenCameras},
    {kOverlaySlot, &DrawOverlaysOfHookDisplay},
};
} // namespace

namespace
{
void SendReapplyDrivenPropertiesToScripts(UI::RectTransform& rect)
{
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    // Without the class cache or the script method there is nobody to tell, and the notice is
    // dropped.
    if (classes == nullptr || !classes->rectTransformSendReapplyDrivenProperties)
        return;
    ScriptingObjectPtr wrapper = ScriptWrapperOf(&rect);
    // A transform with no script wrapper is skipped as well, since the wrapper is the call's only
    // argument.
    if (wrapper == nullptr)
        return;
    ScriptCall call;
    call.InitStatic(classes->rectTransformSendReapplyDrivenProperties.method);
    call.PushObject(wrapper);
    call.Run();
}

class ScriptReapplyDrivenProperties final : public IReapplyDrivenPropertiesService
{
public:
    void ReapplyDrivenProperties(UI::RectTransform& transform) override
    {
        SendReapplyDrivenPropertiesToScripts(transform);
    }
};
// Registered by address, so it has static lifetime and stays valid for as long as the service slot
// may point to it.
ScriptReapplyDrivenProperties s_ScriptReapplyDrivenProperties;
} // namespace

void InstallRectTransformReapplyHook()
{
    ReapplyDrivenPropertiesServiceSlot().Register(&s_ScriptReapplyDrivenProperties);
}

void SendWillRenderCanvases()
{
    UIScriptingClasses* classes = UIScriptingClassesInstance();
    if (classes == nullptr || !classes->canvasSendWillRenderCanvases)
        return;
    ScriptCall call;
    call.InitStatic(classes->canvasSendWillRenderCanvases.method);
    call.Run();
}

void PrepareCanvasesForRendering()
{
    SendWillRenderCanvases();
    // The event runs scripts that may add, remove or destroy canvases: the
    // roots are read only after it.
    GfxDevice* device = CurrentGfxDevice();
    // Tested after the event on purpose of order: scripts still get will-render-canvases when
    // there is no device, and only the batch update is skipped.
    if (device == nullptr)
        return;
    const std::vector<UI::Canvas*>& directory = GetCanvasDirectory().roots;
    // The loop runs over a copy, so a change to the directory's vector during UpdateBatches cannot
    // invalidate the iteration.
    const CanvasScratchList<UI::Canvas*> roots(directory.begin(), directory.end());
    for (UI::Canvas* root : roots)
        root->UpdateBatches(*device);
}

void InstallCanvasFrameHooks()
{
    for (const HookEntry& hook : kCanvasHooks)
        SetPlayerLoopSlot(hook.slot, hook.function);
    InstallRectTransformReapplyHook();
    // A second install must not hand every canvas to a camera twice.
    CameraBeforeCullingCallbacks().Unregister(&EmitCanvasesForRenderingCamera);
    CameraBeforeCullingCallbacks().Register(&EmitCanvasesForRenderingCamera);
    // The same unregister-then-register pair keeps a repeated install from releasing all batches
    // twice.
    GetGfxDeviceCallbackLists().cameraAndCanvas.Unregister(&ReleaseAllCanvasBatches);
    GetGfxDeviceCallbackLists().cameraAndCanvas.Register(&ReleaseAllCanvasBatches, nullptr, nullptr);
}

void RemoveCanvasFrameHooks()
{
    // A slot is cleared only while it still holds this table's function, so a function that
    // someone else has put there since the install survives the removal.
    for (const HookEntry& hook : kCanvasHooks)
        if (GetPlayerLoopSlot(hook.slot) == hook.function)
            SetPlayerLoopSlot(hook.slot, nullptr);
    ReapplyDrivenPropertiesServiceSlot().Unregister(&s_ScriptReapplyDrivenProperties);
    CameraBeforeCullingCallbacks().Unregister(&EmitCanvasesForRenderingCamera);
    GetGfxDeviceCallbackLists().cameraAndCanvas.Unregister(&ReleaseAllCanvasBatches);
}
