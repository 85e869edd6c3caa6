#pragma once
// The render surface record a display connection shares with the engine, and
// the request that asks for one. Plain records, zeroed when made; main thread.
#include <cstdint>

struct RenderSurfaceBase;
namespace kit
{
class GLContext;
class GLLayer;
} // namespace kit

enum : int32_t
{
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

struct VeltoDisplaySurfaceBase
{
    RenderSurfaceBase* renderColorBuffer = nullptr;
    RenderSurfaceBase* renderDepthBuffer = nullptr;
    RenderSurfaceBase* systemColorBuffer = nullptr;
    RenderSurfaceBase* systemDepthBuffer = nullptr;
    void* textureCache = nullptr;
    void* cacheTexture = nullptr;
    void* cachePixelBuffer = nullptr;
    uint32_t targetWidth = 0, targetHeight = 0;
    uint32_t systemWidth = 0, systemHeight = 0;
    int32_t msaaSamples = 0;
    int32_t useTextureCache = 0;
    int32_t srgb = 0;
    int32_t disableDepthAndStencil = 0;
    int32_t allowScreenCapture = 0;
    int32_t api = 0;
};

struct VeltoDisplaySurfaceGLES : VeltoDisplaySurfaceBase
{
    kit::GLLayer* layer = nullptr;
    kit::GLContext* context = nullptr; // owned by the record
    uint32_t systemFramebuffer = 0;
    uint32_t systemColorRenderbuffer = 0;
    uint32_t targetFramebuffer = 0;
    uint32_t targetColorRT = 0;
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorRenderbuffer = 0;
    RenderSurfaceBase* resolvedColorBuffer = nullptr;
    uint32_t depthRenderbuffer = 0;
    uint32_t colorFormat = 0;
    uint32_t depthFormat = 0;
};

struct RenderingSurfaceParams
{
    int32_t msaaSamples = 0;
    int32_t renderWidth = 0; // 0 or less: the system size
    int32_t renderHeight = 0;
    int32_t srgb = 0;
    int32_t disableDepthAndStencil = 0;
    int32_t useTextureCache = 0;
};
