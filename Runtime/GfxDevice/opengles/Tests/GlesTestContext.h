#pragma once
// The GPU tests' shared set-up: the OpenGL ES 3 device on Mesa's surfaceless
// EGL (llvmpipe) made the current device, with an off-screen colour target
// (and optionally depth) bound, and the read-back of that target. Tests of the
// device itself make it in steps instead: the shell's API and the command
// line first, then the device alone for a renderer (made again as often as a
// case needs), then a target. Tear-down gives back the target, the device and
// the shell callbacks it changed. One context at a time; main thread only.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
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

    // The rendering API the shell reports from now on (3 unless set; 2 asks
    // for ES 2, 4 and 5 for the ES 3.1 levels).
    void SetShellApi(int32_t api);
    // Parses the player's command line with these options; until it is called
    // the devices are made on a bare "player" command line, and Destroy parses
    // that again.
    void SetArguments(const std::vector<const char*>& options);
    // Makes the device for the renderer on a new test shell, replacing the one
    // before (and its target). It is not made current. Null when it cannot be
    // made.
    GfxDeviceGLES* CreateDevice(int32_t renderer = kGfxRendererOpenGLES3x);
    // A colour target (and optionally depth) on the device, bound.
    bool CreateTarget(int32_t width, int32_t height, bool withDepth = false);
    // The target and the device go; the shell keeps this context's answers
    // until Destroy.
    void DestroyDevice();

    GfxDeviceGLES* Device() const { return m_Device.get(); }
    // Hands the device (with its bound target) to a new owner, such as a
    // device client, which destroys it; the context forgets it and its target.
    GfxDeviceGLES* ReleaseDevice();
    RenderSurfaceBase* Color() const { return m_Color; }
    RenderSurfaceBase* Depth() const { return m_Depth; }
    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    // Binds the test target again (after a test bound another).
    void BindTarget();
    // RGBA bytes of the bound target, bottom row first.
    std::vector<uint8_t> ReadPixels();

private:
    void InstallShell();

    // The command line keeps pointers to its arguments: they live until the
    // next parse, past the context.
    static inline int32_t s_ShellApi = 3;
    static inline std::vector<std::string> s_Arguments;
    static inline std::vector<const char*> s_ArgumentPointers;
    bool m_ArgumentsSet = false;
    std::unique_ptr<GlesTestShell> m_Shell;
    std::unique_ptr<GfxDeviceGLES> m_Device;
    RenderSurfaceBase* m_Color = nullptr;
    RenderSurfaceBase* m_Depth = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    ShellCallbacks m_SavedCallbacks;
    bool m_Created = false;
};

// A test's clean-up of surfaces it made: when one of them is in the device's
// active target, an empty setup is applied first, so that the device's report
// of a destroyed active render texture shows only where a test means it.
void DestroyTestSurfaces(GfxDevice& device, std::initializer_list<RenderSurfaceBase*> surfaces);
