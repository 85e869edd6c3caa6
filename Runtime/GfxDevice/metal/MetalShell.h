#pragma once
// What the Metal device asks of the application shell: the system device and
// framework bundle chosen at launch, the main display's command queue and
// surfaces, the frame-rendering calls around each drawable and the present
// callback. The shell registers its implementation when it selects Metal; the
// null object answers that there is no Metal device (and logs once), so
// creation fails cleanly and the player keeps OpenGL ES. Device thread only.
#include <cstdint>

#include "Platform/metal/Metal.h"
#include "Runtime/core/Utilities/OwnerService.h"

struct RenderSurfaceBase;
struct VeltoFrameStats;

class IMetalShellService
{
public:
    // The framework bundle the shell loaded, or null (not retained).
    virtual metal::Bundle* FrameworkBundle() = 0;
    // The system device the shell created, or null when Metal is missing (not retained).
    virtual metal::Device* ShellMetalDevice() = 0;
    // Sets up the main display's layer and surfaces; before device creation.
    virtual void InitMainDisplayRendering() = 0;
    virtual metal::CommandQueue* MetalCommandQueue() = 0;
    // The main display's colour (the drawable's texture) and depth surfaces.
    virtual RenderSurfaceBase* MainSurfaceColor() = 0;
    virtual RenderSurfaceBase* MainSurfaceDepth() = 0;
    // Acquires the next drawable of the main display.
    virtual void StartFrameRendering() = 0;
    // Schedules the present of the current drawable on the command buffer.
    virtual void EndFrameRendering(metal::CommandBuffer* commandBuffer) = 0;
    virtual void PresentCallback(VeltoFrameStats* stats) = 0;
    // Makes the main display's surfaces the device's active render target.
    virtual void SetMainDisplayRenderTarget() = 0;

protected:
    ~IMetalShellService() = default;
};

OwnerServiceSlot<IMetalShellService>& MetalShellServiceSlot();
