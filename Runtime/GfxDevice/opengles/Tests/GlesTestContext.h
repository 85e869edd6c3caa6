#pragma once
// The GPU tests' shared set-up: the OpenGL ES 3 device on Mesa's surfaceless
// EGL (llvmpipe) made the current device, with an off-screen colour target
// (and optionally depth) bound, and the read-back of that target. Tear-down
// gives back the target, the device and the shell callbacks it changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestShell.h"
#include "Runtime/platform/ShellHooks.h"

class GlesTestContext
{
public:
    GlesTestContext() = default;
    ~GlesTestContext() { Destroy(); }
    GlesTestContext(const GlesTestContext&) = delete;
    GlesTestContext& operator=(const GlesTestContext&) = delete;

    // False when the device cannot be made (no EGL); the caller then fails.
    bool Create(int32_t width, int32_t height, bool withDepth = false);
    void Destroy();

    GfxDeviceGLES* Device() const { return m_Device.get(); }
    RenderSurfaceBase* Color() const { return m_Color; }
    RenderSurfaceBase* Depth() const { return m_Depth; }
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    // Binds the test target again (after a test bound another).
    void BindTarget();
    // RGBA bytes of the bound target, bottom row first.
    std::vector<uint8_t> ReadPixels();

private:
    std::unique_ptr<GlesTestShell> m_Shell;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    RenderSurfaceBase* m_Color = nullptr;
    RenderSurfaceBase* m_Depth = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    ShellCallbacks m_SavedCallbacks;
    bool m_Created = false;
};
