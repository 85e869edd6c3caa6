#pragma once
// The GL objects behind an OpenGL ES display surface: the system buffer that
// holds the layer's storage, an optional target texture (another render size
// or the texture cache), an optional multisample buffer, the depth (and
// stencil) renderbuffer, and the engine surfaces that wrap them; plus the
// resolve, blit, discard and present at the end of a frame. Every function but
// the context ones runs with the surface's context current and restores the
// previous one. Main thread only.
#include <cstdint>

#include "Classes/Velto/DisplaySurface.h"

// Extension flags, set once by InitRenderingGLES (all true on ES 3).
struct GlesExtensionFlags
{
    bool discardSupported = false;
    bool multisamplingSupported = false;
    bool packedDepthStencilSupported = false;
};
const GlesExtensionFlags& GlesExtensions();
// Multisampling is shared with the frame driver.
bool IsMultisamplingSupported();
// Metal multisamples on every device (sample counts it refuses become 4).
void MarkMultisamplingSupported();

void InitRenderingGLES();
kit::GLContext* CreateSharedGLESContext(const kit::GLContext* context, int32_t api);
void SetCurrentGLESContext(kit::GLContext* context);
kit::GLContext* CurrentGLESContext();

void CreateSystemBufferGLES(VeltoDisplaySurfaceGLES* surface);
void DestroySystemBufferGLES(VeltoDisplaySurfaceGLES* surface);
void CreateTargetBufferGLES(VeltoDisplaySurfaceGLES* surface);
void DestroyTargetBufferGLES(VeltoDisplaySurfaceGLES* surface);
void CreateDepthBufferGLES(VeltoDisplaySurfaceGLES* surface);
void DestroyDepthBufferGLES(VeltoDisplaySurfaceGLES* surface);
void CreateEngineSurfacesGLES(VeltoDisplaySurfaceGLES* surface);
void DestroyEngineSurfacesGLES(VeltoDisplaySurfaceGLES* surface);
void PreparePresentGLES(VeltoDisplaySurfaceGLES* surface);
void PresentGLES(VeltoDisplaySurfaceGLES* surface);

// Makes a context current for its lifetime and puts the previous one back.
class ScopedGLESContext
{
public:
    explicit ScopedGLESContext(kit::GLContext* context);
    explicit ScopedGLESContext(const VeltoDisplaySurfaceBase* surface);
    ~ScopedGLESContext();
    ScopedGLESContext(const ScopedGLESContext&) = delete;
    ScopedGLESContext& operator=(const ScopedGLESContext&) = delete;

private:
    void Enter(kit::GLContext* context);
    kit::GLContext* m_Previous = nullptr;
    bool m_Switched = false;
};

// GL objects made and deleted by these functions, for tests and benchmarks.
struct GlesObjectCounters
{
    int64_t framebuffersMade = 0, renderbuffersMade = 0, texturesMade = 0;
    int64_t framebuffersLive = 0, renderbuffersLive = 0, texturesLive = 0;
    int64_t blits = 0, resolves = 0, presents = 0;
};
GlesObjectCounters& GlesCounters();
