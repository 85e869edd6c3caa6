#pragma once
// The shell's side of the Metal device in tests: a kit device and framework
// bundle, the main display's layer, command queue and surfaces (a BGRA8
// drawable colour surface and a Depth32Float + Stencil8 depth surface), and a
// log of the frame-rendering calls. Installed as the Metal shell for its
// lifetime. The device must go before its shell.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GlesContextBridge.h"

class MetalTestShell final : public IMetalShellService
{
public:
    explicit MetalTestShell(int32_t width = 8, int32_t height = 4, const metal::Device::Profile& profile = {})
        : m_Quiet()
        , m_Device(profile)
        , m_Bundle(metal::Ref<metal::Bundle>::Adopt(
              metal::LoadFrameworkBundle("/System/Library/Frameworks/Metal.framework")))
        , m_Queue(metal::Ref<metal::CommandQueue>::Adopt(m_Device->NewCommandQueue()))
        , m_Layer(metal::Ref<metal::Layer>::Adopt(new metal::Layer()))
        , m_Service(MetalShellServiceSlot(), this)
    {
        m_Layer->SetDevice(m_Device.Get());
        m_Layer->drawableWidth = static_cast<uint32_t>(width);
        m_Layer->drawableHeight = static_cast<uint32_t>(height);
        m_Color.colorSurface = true;
        m_Color.width = m_Depth.width = width;
        m_Color.height = m_Depth.height = height;
        m_Color.dimension = m_Depth.dimension = 2;
        m_Color.backBuffer = m_Depth.backBuffer = true;
        m_Depth.depthKind = 2;
        metal::TextureDescriptor desc;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        desc.pixelFormat = metal::kPixelFormatDepth32Float;
        m_Depth.texture = m_Device->NewTexture(desc);
        m_Depth.texture->SetLabel("depth");
        desc.pixelFormat = metal::kPixelFormatStencil8;
        m_Depth.resolveOrStencil = m_Device->NewTexture(desc);
        m_Depth.resolveOrStencil->SetLabel("stencil");
        // Before any parameter set interns its names: names interned before
        // the table exists are fixed up when it is made.
        InitPropertyNameTable();
        if (!TextureIdMap::Exists())
        {
            TextureIdMap::Create();
            m_OwnsTextureMap = true;
        }
    }
    ~MetalTestShell()
    {
        for (metal::Texture* texture : {m_Color.texture, m_Depth.texture, m_Depth.resolveOrStencil})
            if (texture != nullptr)
                texture->Release();
        ResetGraphicsCaps();
        if (m_OwnsTextureMap)
            TextureIdMap::Destroy();
    }
    MetalTestShell(const MetalTestShell&) = delete;
    MetalTestShell& operator=(const MetalTestShell&) = delete;

    metal::Bundle* FrameworkBundle() override { return m_Bundle.Get(); }
    metal::Device* ShellMetalDevice() override { return m_NoDevice ? nullptr : m_Device.Get(); }
    void InitMainDisplayRendering() override { m_Calls.push_back("InitMainDisplayRendering"); }
    metal::CommandQueue* MetalCommandQueue() override { return m_Queue.Get(); }
    RenderSurfaceBase* MainSurfaceColor() override { return &m_Color; }
    RenderSurfaceBase* MainSurfaceDepth() override { return &m_Depth; }
    void StartFrameRendering() override
    {
        m_Calls.push_back("StartFrameRendering");
        m_Drawable = metal::Ref<metal::Drawable>::Adopt(m_Layer->NextDrawable());
        metal::Texture* texture = m_Drawable ? m_Drawable->GetTexture() : nullptr;
        if (texture != nullptr)
            texture->Retain();
        if (m_Color.texture != nullptr)
            m_Color.texture->Release();
        m_Color.texture = texture;
    }
    void EndFrameRendering(metal::CommandBuffer* commandBuffer) override
    {
        m_Calls.push_back(commandBuffer != nullptr ? "EndFrameRendering" : "EndFrameRendering(no buffer)");
        if (commandBuffer != nullptr && m_Drawable)
            commandBuffer->PresentDrawable(m_Drawable.Get());
    }
    void PresentCallback(VeltoFrameStats*) override { m_Calls.push_back("PresentCallback"); }
    void SetMainDisplayRenderTarget() override { m_Calls.push_back("SetMainDisplayRenderTarget"); }

    MetalTestDevice& Device() { return m_Device; }
    metal::Layer& Layer() { return *m_Layer; }
    std::vector<std::string>& Calls() { return m_Calls; }
    RenderSurfaceMetal& Color() { return m_Color; }
    RenderSurfaceMetalDepth& Depth() { return m_Depth; }
    void SetNoDevice(bool none) { m_NoDevice = none; }

private:
    ScopedLogCapture m_Quiet; // keeps the device's console lines out of the test output
    MetalTestDevice m_Device;
    metal::Ref<metal::Bundle> m_Bundle;
    metal::Ref<metal::CommandQueue> m_Queue;
    metal::Ref<metal::Layer> m_Layer;
    metal::Ref<metal::Drawable> m_Drawable;
    RenderSurfaceMetal m_Color;
    RenderSurfaceMetalDepth m_Depth;
    std::vector<std::string> m_Calls;
    bool m_NoDevice = false;
    bool m_OwnsTextureMap = false;
    ScopedOwnerService<IMetalShellService> m_Service;
};

// Lines of the kit's recording that contain the text.
inline std::vector<std::string> RecordedLines(metal::Device& device, const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : device.EncodedCommands())
        if (line.find(text) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Two frames, each cleared (with the flags) to a colour of its own and
// presented, then a third cleared green with the pixel at (2, 1) read back.
inline void DrawTwoFramesAndReadBack(GfxDevice& device, uint32_t clearFlags, std::array<uint8_t, 4>& pixel)
{
    for (const ColorRGBAf& color : {ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}})
    {
        device.BeginFrame();
        device.Clear(clearFlags, color, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
    }
    device.BeginFrame();
    device.Clear(3, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    device.ReadPixels(2, 1, 1, 1, pixel.data());
    device.EndFrame();
}
