#pragma once
// The validating render-target wrapper and surface cloning, shared by every
// device. A rejected setup is logged and leaves the previous targets active.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// False (and logged) when a colour slot holds a depth surface or the depth
// slot a colour surface.
bool SetRenderTargets(GfxDevice& device, const RenderTargetSetup& setup);
RenderSurfaceBase* CloneRenderSurface(GfxDevice& device, int32_t textureID, const RenderSurfaceBase& surface);
