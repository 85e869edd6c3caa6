// The player's Metal wiring: the shell's answers to the Metal device (the
// system device and bundle the rendering-API choice loaded, the main display)
// and the Metal back end's creator and plug-in interface. Without a Metal
// device the API choice keeps OpenGL ES and none of this is reached.
#include "Classes/PlayerMetal.h"

#include "Classes/Velto/DisplayManager.h"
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
        metal::Device* device = ::ShellMetalDevice();
        if (device == nullptr)
            return nullptr;
        if (!m_Queue || &m_Queue->GetDevice() != device)
            m_Queue = metal::Ref<metal::CommandQueue>::Adopt(device->NewCommandQueue());
        return m_Queue.Get();
    }
    // The main display's surfaces are made for OpenGL ES only so far: under
    // Metal the device gets none and says so once.
    RenderSurfaceBase* MainSurfaceColor() override { return MissingMetalSurface(); }
    RenderSurfaceBase* MainSurfaceDepth() override { return MissingMetalSurface(); }
    void StartFrameRendering() override { StartFrameRenderingAllDisplays(); }
    void EndFrameRendering(metal::CommandBuffer*) override { EndFrameRenderingAllDisplays(); }
    void PresentCallback(VeltoFrameStats*) override {}
    void SetMainDisplayRenderTarget() override { UseMainDisplayRenderBuffers(); }

private:
    static RenderSurfaceBase* MissingMetalSurface()
    {
        if (ShellSelectedRenderingAPI() == apiMetal)
            LogServiceSkippedOnce("Metal: the main display has no Metal surfaces, frames draw into none");
        return nullptr;
    }
    metal::Ref<metal::CommandQueue> m_Queue;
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
