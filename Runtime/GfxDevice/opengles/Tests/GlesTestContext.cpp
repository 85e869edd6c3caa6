/*
 * Sets up a GLES device with an offscreen target for tests, reads its pixels back and takes
 * everything down again. Create runs the whole chain: it tears down earlier state, installs the
 * shell callback, builds the device, makes it current, begins a frame and binds the target. The
 * shell API value and the argument list are static, so all contexts share them, while the device,
 * surfaces and saved callbacks belong to one context.
 */
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/platform/ShellHooks.h"

bool GlesTestContext::Create(int32_t width, int32_t height, bool withDepth)
{
    Destroy();
    if (CreateDevice(kGfxRendererOpenGLES3x) == nullptr)
        return false;
    SetCurrentGfxDevice(m_Device.get());
    m_Device->BeginFrame();
    return CreateTarget(width, height, withDepth);
}

// Create starts with Destroy, which puts the value back to 3, so a value set here counts only for
// a later direct CreateDevice call.
void GlesTestContext::SetShellApi(int32_t api)
{
    s_ShellApi = api;
}

void GlesTestContext::SetArguments(const std::vector<const char*>& options)
{
    s_Arguments.assign(1, "player");
    s_Arguments.insert(s_Arguments.end(), options.begin(), options.end());
    // The pointers refer into s_Arguments, so they are rebuilt only once that list is complete;
    // growing it afterwards could leave them dangling.
    s_ArgumentPointers.clear();
    for (const std::string& argument : s_Arguments)
        s_ArgumentPointers.push_back(argument.c_str());
    ParseCommandLineFlags(static_cast<int32_t>(s_ArgumentPointers.size()), s_ArgumentPointers.data());
    m_ArgumentsSet = true;
}

void GlesTestContext::InstallShell()
{
    if (m_Created)
        return;
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    ShellCallbacks callbacks = GetShellCallbacks();
    m_SavedCallbacks = callbacks;
    // The lambda captures nothing and reads the static when called, so SetShellApi takes effect
    // even after installation.
    callbacks.selectedRenderingApi = [] { return s_ShellApi; };
    SetShellCallbacks(callbacks);
    m_Created = true;
}

GfxDeviceGLES* GlesTestContext::CreateDevice(int32_t renderer)
{
    InstallShell();
    if (!m_ArgumentsSet)
        SetArguments({});
    DestroyDevice();
    m_Device.reset(CreateGfxDeviceGLESOnTestShell(m_Shell, renderer));
    return m_Device.get();
}

bool GlesTestContext::CreateTarget(int32_t width, int32_t height, bool withDepth)
{
    if (m_Device == nullptr)
        return false;
    m_Width = width;
    m_Height = height;
    m_Color = m_Device->CreateRenderColorSurface(0, width, height, 1, 1, 2, 0, 0);
    if (withDepth)
        m_Depth = m_Device->CreateRenderDepthSurface(0, width, height, 1, 1, 2, 2, 0);
    BindTarget();
    return m_Color != nullptr;
}

void GlesTestContext::BindTarget()
{
    RenderTargetSetup setup;
    setup.color[0] = m_Color;
    setup.colorCount = 1;
    setup.depth = m_Depth;
    m_Device->ApplyRenderTargets(setup);
}

std::vector<uint8_t> GlesTestContext::ReadPixels()
{
    // Four bytes per pixel: a 4x2 target gives 32 bytes. Widening before multiplying avoids 32-bit
    // overflow. An empty result signals failure.
    std::vector<uint8_t> pixels(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4);
    if (m_Device == nullptr || !m_Device->ReadPixels(0, 0, m_Width, m_Height, pixels.data()))
        pixels.clear();
    return pixels;
}

void GlesTestContext::DestroyDevice()
{
    if (m_Device != nullptr)
    {
        // The target stops being the active one before it goes.
        if (m_Color != nullptr || m_Depth != nullptr)
            m_Device->ApplyRenderTargets(RenderTargetSetup{});
        if (m_Color != nullptr)
            m_Device->DestroyRenderSurface(m_Color);
        if (m_Depth != nullptr)
            m_Device->DestroyRenderSurface(m_Depth);
        if (CurrentGfxDevice() == m_Device.get())
            SetCurrentGfxDevice(nullptr);
    }
    m_Color = m_Depth = nullptr;
    m_Device.reset();
}

// Ownership passes to the caller. The surfaces are forgotten, not destroyed, so pointers to them
// must be fetched beforehand if still needed.
GfxDeviceGLES* GlesTestContext::ReleaseDevice()
{
    if (m_Device != nullptr && CurrentGfxDevice() == m_Device.get())
        SetCurrentGfxDevice(nullptr);
    m_Color = m_Depth = nullptr;
    return m_Device.release();
}

void GlesTestContext::Destroy()
{
    s_ShellApi = 3;
    if (!m_Created)
        return;
    DestroyDevice();
    m_Shell.reset();
    SetShellCallbacks(m_SavedCallbacks);
    // More than one entry means options beyond "player" were parsed, so parsing is repeated
    // without them. SetArguments raises m_ArgumentsSet, hence the flag is cleared afterwards.
    if (s_Arguments.size() > 1)
        SetArguments({});
    m_ArgumentsSet = false;
    m_Created = false;
}

void DestroyTestSurfaces(GfxDevice& device, std::initializer_list<RenderSurfaceBase*> surfaces)
{
    bool active = false;
    for (RenderSurfaceBase* surface : surfaces)
    {
        // Without this skip, a null entry would equal a null active depth surface and count as
        // bound.
        if (surface == nullptr)
            continue;
        active = active || device.GetActiveRenderDepthSurface() == surface;
        for (int32_t i = 0; i < device.GetActiveRenderTargetCount(); ++i)
            active = active || device.GetActiveRenderColorSurface(i) == surface;
    }
    // Unbinding happens once, before the first surface is destroyed, and replaces the whole setup
    // even if only one listed surface was active.
    if (active)
        device.ApplyRenderTargets(RenderTargetSetup{});
    for (RenderSurfaceBase* surface : surfaces)
        if (surface != nullptr)
            device.DestroyRenderSurface(surface); // the caller's copy is left as it is
}
