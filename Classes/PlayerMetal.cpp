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
    metal::Bundle* FrameworkBundle() override { return MetalBundle(); }
    metal::Device* ShellMetalDevice() override { return ::MetalDevice(); }
    void InitMainDisplayRendering() override { ::InitMainDisplayRendering(); }
    metal::CommandQueue* MetalCommandQueue() override
    {
        // Through MainSurface for its one-time note when the surface is missing.
        return MainSurface() != nullptr ? ::MetalCommandQueue() : nullptr;
    }
    // The display's engine surfaces: the drawable, the multisample or the
    // off-screen target texture, and depth with stencil (MetalSurfaces.h).
    RenderSurfaceBase* MainSurfaceColor() override
    {
        VeltoDisplaySurfaceMTL* surface = MainSurface();
        return surface != nullptr ? surface->renderColorBuffer : nullptr;
    }
    RenderSurfaceBase* MainSurfaceDepth() override
    {
        VeltoDisplaySurfaceMTL* surface = MainSurface();
        return surface != nullptr ? surface->renderDepthBuffer : nullptr;
    }
    void StartFrameRendering() override { StartFrameRenderingAllDisplays(); }
    void EndFrameRendering(metal::CommandBuffer* commandBuffer) override
    {
        // The final blit goes on the frame's command buffer before the present.
        PreparePresentMTL(MainSurface());
        PresentMTL(MainSurface(), commandBuffer);
        EndFrameRenderingAllDisplays();
    }
    void PresentCallback(VeltoFrameStats*) override {}
    void SetMainDisplayRenderTarget() override {}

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
