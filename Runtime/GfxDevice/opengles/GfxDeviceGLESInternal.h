#pragma once
// What the device's source files share: the clear flags, the error-check
// mode of their GL checks and the device's surface record.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

inline constexpr uint32_t kGfxDeviceGLESClearColor = 1;
inline constexpr uint32_t kGfxDeviceGLESClearDepth = 2;
inline constexpr uint32_t kGfxDeviceGLESClearStencil = 4;
inline constexpr uint32_t kGfxDeviceGLESErrorMode = 1;

inline RenderSurfaceGLES* GfxDeviceGLESSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}
