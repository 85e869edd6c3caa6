// The player's Metal wiring: the shell's answers to the Metal device (the
// system device and bundle the rendering-API choice loaded, the main display)
// and the Metal back end's creator and plug-in interface. Without a Metal
// device the API choice keeps OpenGL ES and none of this is reached.
#include "Classes/PlayerMetal.h"

#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/MetalSurfaces.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/services/PluginInterfaceRegistry.h"

namespace
{
class ShellMetalService final : public IMetalShellService
{
public:
    metal::Bundle* FrameworkBundle() override { return ShellMetalBundle(); }
    metal::Device* ShellMetalDevice() override { return ::ShellMetalDevice(); }
    void InitMainDisplayRendering() override { ::InitMainDisplayRendering(); }
    metal::CommandQueue* MainSurfaceCommandQueue() override
    {
        VeltoDisplaySurfaceMTL* surface = MainSurface();
        return surface != nullptr ? surface->commandQueue.Get() : nullptr;
    }
    // The engine renders straight into the drawable and the depth textures of
    // the main display.
    RenderSurfaceBase* MainSurfaceColor() override
    {
        VeltoDisplaySurfaceMTL* surface = MainSurface();
        if (surface == nullptr)
            return nullptr;
        Describe(m_Color, *surface);
        m_Color.colorSurface = true;
        Hold(m_Color.texture, surface->systemColorTexture.Get());
        return &m_Color;
    }
    RenderSurfaceBase* MainSurfaceDepth() override
    {
        VeltoDisplaySurfaceMTL* surface = MainSurface();
        if (surface == nullptr)
            return nullptr;
        Describe(m_Depth, *surface);
        m_Depth.depthKind = 2;
        Hold(m_Depth.texture, surface->depthTexture.Get());
        Hold(m_Depth.resolveOrStencil, surface->stencilTexture.Get());
        return &m_Depth;
    }
    void StartFrameRendering() override { StartFrameRenderingAllDisplays(); }
    void EndFrameRendering(metal::CommandBuffer* commandBuffer) override
    {
        PresentMTL(MainSurface(), commandBuffer);
        EndFrameRenderingAllDisplays();
    }
    void PresentCallback(VeltoFrameStats*) override {}
    void SetMainDisplayRenderTarget() override {}

    ~ShellMetalService()
    {
        Hold(m_Color.texture, nullptr);
        Hold(m_Depth.texture, nullptr);
        Hold(m_Depth.resolveOrStencil, nullptr);
    }

private:
    static VeltoDisplaySurfaceMTL* MainSurface()
    {
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        VeltoDisplaySurfaceBase* surface = main != nullptr ? main->Surface() : nullptr;
        if (surface == nullptr || surface->api != apiMetal)
        {
            if (ShellSelectedRenderingAPI() == apiMetal)
                LogServiceSkippedOnce("Metal: the main display has no Metal surface");
            return nullptr;
        }
        return main->SurfaceMTL();
    }
    static void Describe(RenderSurfaceMetal& record, const VeltoDisplaySurfaceMTL& surface)
    {
        record.width = static_cast<int32_t>(surface.systemWidth);
        record.height = static_cast<int32_t>(surface.systemHeight);
        record.depth = 1;
        record.samples = 1;
        record.dimension = 2;
        record.backBuffer = true;
    }
    static void Hold(metal::Texture*& slot, metal::Texture* texture)
    {
        if (texture != nullptr)
            texture->Retain();
        if (slot != nullptr)
            slot->Release();
        slot = texture;
    }

    RenderSurfaceMetal m_Color;
    RenderSurfaceMetalDepth m_Depth;
};

ShellMetalService s_ShellMetalService;

void RegisterMetalPluginInterfaceStep(void*)
{
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        RegisterMetalPluginInterface(registry->RegisterInterfaceSplit);
}

// After the registry (order -1), beside the engine's other interfaces.
[[maybe_unused]] const int s_MetalPluginInterfaceRegistered =
    RuntimeInitRegistration(0, &RegisterMetalPluginInterfaceStep, nullptr, 0, nullptr);
} // namespace

void RegisterPlayerMetal()
{
    MetalShellServiceSlot().Register(&s_ShellMetalService);
    RegisterMetalGfxDevice();
}
