// The class hooks the line and the trail renderer share: the render-node fill
// of their renderer type and its per-camera preparation list. Included by the
// two classes' sources only.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/renderers/LineRenderData.h"

// Every renderer of renderer type kType is a TRenderer.
template <typename TRenderer, auto kType>
struct LineRendererClassHooks
{
    static void PrepareVisible(Renderer** renderers, int32_t count, void* camera, void* worldToCamera)
    {
        if (count <= 0)
            return;
        TRenderer::PrepareGeometry(renderers, count, GetLineCameraState(camera, worldToCamera), GetGfxDevice());
    }

    static void GetRenderData(const BaseRenderer& renderer, LineRenderData& out)
    {
        static_cast<const TRenderer&>(renderer).GetRenderData(out);
    }

    static int32_t PrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeFillItem& item, void*)
    {
        return FillLineRenderNode(queue, item, &GetRenderData);
    }

    static void Register()
    {
        RegisterRenderNodeCallbacks(kType, &PrepareRenderNodes, &PrepareRenderNodes, nullptr, nullptr);
        GetEngineCallbacks().RenderersVisible[kType].Register(&PrepareVisible);
    }

    static void Unregister()
    {
        RegisterRenderNodeCallbacks(kType, nullptr, nullptr, nullptr, nullptr);
        GetEngineCallbacks().RenderersVisible[kType].Unregister(&PrepareVisible);
    }
};
