#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/platform/ShellHooks.h"

bool GlesTestContext::Create(int32_t width, int32_t height, bool withDepth)
{
    Destroy();
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    static const char* const arguments[] = {"player"};
    ParseCommandLineFlags(1, arguments);
    ShellCallbacks callbacks = GetShellCallbacks();
    m_SavedCallbacks = callbacks;
    callbacks.selectedRenderingApi = [] { return 3; };
    SetShellCallbacks(callbacks);
    m_Created = true;
    m_Device.reset(CreateGfxDeviceGLESOnTestShell(m_Shell, kGfxRendererOpenGLES3x));
    if (m_Device == nullptr)
        return false;
    SetCurrentGfxDevice(m_Device.get());
    m_Device->BeginFrame();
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
    std::vector<uint8_t> pixels(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4);
    if (m_Device == nullptr || !m_Device->ReadPixels(0, 0, m_Width, m_Height, pixels.data()))
        pixels.clear();
    return pixels;
}

void GlesTestContext::Destroy()
{
    if (!m_Created)
        return;
    if (m_Device != nullptr)
    {
        if (m_Color != nullptr)
            m_Device->DestroyRenderSurface(m_Color);
        if (m_Depth != nullptr)
            m_Device->DestroyRenderSurface(m_Depth);
        if (CurrentGfxDevice() == m_Device.get())
            SetCurrentGfxDevice(nullptr);
    }
    m_Color = m_Depth = nullptr;
    m_Device.reset();
    m_Shell.reset();
    SetShellCallbacks(m_SavedCallbacks);
    m_Created = false;
}
