/*
 * Checks a render-target setup before handing it to the device, and copies a surface under a new
 * texture ID. Both work through calls on the device passed in.
 */
#include "Runtime/GfxDevice/RenderTargets.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/core/EngineLog.h"

bool SetRenderTargets(GfxDevice& device, const RenderTargetSetup& setup)
{
    // Bounds the loop alone; the setup goes on to the device with its own colorCount.
    const int32_t count = setup.colorCount < 0                        ? 0
                          : setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets
                                                                      : setup.colorCount;
    for (int32_t i = 0; i < count; ++i)
    {
        if (setup.color[i] != nullptr && !setup.color[i]->colorSurface)
        {
            VELTO_LOG_ERROR("SetRenderTargets: Cannot set a depth surface as a color render target");
            return false;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface)
    {
        VELTO_LOG_ERROR("SetRenderTargets: Cannot set a color surface as a depth render target");
        return false;
    }
    device.SetActiveTargetPlacement(setup.cubemapFace, setup.mipLevel, setup.depthSlice);
    device.ApplyRenderTargets(setup);
    return true;
}

RenderSurfaceBase* CloneRenderSurface(GfxDevice& device, int32_t textureID, const RenderSurfaceBase& surface)
{
    RenderSurfaceBase* copy = device.AllocRenderSurface(surface.colorSurface);
    device.CopyRenderSurface(copy, &surface);
    // Read after the copy and before the overwrite, since InitSurfaceFromExisting takes the old ID
    // as an argument while the copy already carries the new one.
    const int32_t previous = copy->textureID;
    copy->textureID = textureID;
    device.InitSurfaceFromExisting(copy, previous);
    return copy;
}
