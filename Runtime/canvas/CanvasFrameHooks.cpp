#include "Runtime/canvas/CanvasFrameHooks.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/canvas/Canvas.h"

namespace
{
constexpr int kCanvasUpdateSlot = 112;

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
} // namespace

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
    if (device == nullptr)
        return;
    const std::vector<UI::Canvas*> roots = GetCanvasDirectory().roots;
    for (UI::Canvas* root : roots)
        root->UpdateBatches(*device);
}

void InstallCanvasFrameHooks()
{
    SetPlayerLoopSlot(kCanvasUpdateSlot, &PrepareCanvasesForRendering);
    GetGfxDeviceCallbackLists().cameraAndCanvas.Register(&ReleaseAllCanvasBatches, nullptr, nullptr);
}

void RemoveCanvasFrameHooks()
{
    if (GetPlayerLoopSlot(kCanvasUpdateSlot) == &PrepareCanvasesForRendering)
        SetPlayerLoopSlot(kCanvasUpdateSlot, nullptr);
    GetGfxDeviceCallbackLists().cameraAndCanvas.Unregister(&ReleaseAllCanvasBatches);
}
