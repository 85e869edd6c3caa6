/*
 * Defines a shell service that does nothing and returns null for each object it is asked for, and
 * creates the slot through which the Metal back end reaches its shell. The slot is constructed
 * with this service, so callers have to handle null results.
 */
#include "Runtime/GfxDevice/metal/MetalShell.h"

namespace
{
class NullMetalShell final : public IMetalShellService
{
public:
    metal::Bundle* FrameworkBundle() override { return nullptr; }
    metal::Device* ShellMetalDevice() override
    {
        LogServiceSkippedOnce("Metal: no shell service, no Metal device");
        return nullptr;
    }
    void InitMainDisplayRendering() override {}
    metal::CommandQueue* MetalCommandQueue() override { return nullptr; }
    RenderSurfaceBase* MainSurfaceColor() override { return nullptr; }
    RenderSurfaceBase* MainSurfaceDepth() override { return nullptr; }
    void StartFrameRendering() override {}
    void EndFrameRendering(metal::CommandBuffer*) override {}
    void PresentCallback(VeltoFrameStats*) override {}
    void SetMainDisplayRenderTarget() override {}
};

NullMetalShell s_NullMetalShell;
} // namespace

OwnerServiceSlot<IMetalShellService>& MetalShellServiceSlot()
{
    // Built on the first call, so callers do not depend on the order of static initialisation
    // across source files.
    static OwnerServiceSlot<IMetalShellService> slot("MetalShell", s_NullMetalShell);
    return slot;
}
