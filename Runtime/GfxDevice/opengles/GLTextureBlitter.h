#pragma once
// GLTextureBlitter: a self-contained full-screen copy of a texture into the
// current render target, optionally turning linear colour into sRGB. One
// record per variant (alpha mode and sRGB choice); each context keeps its
// own, since GL programs and buffers built in one context are not current in
// another, and the platform layer keeps one for its display copy.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GLApi;
class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// Alpha modes: opaque writes alpha 1, keep writes the texture's alpha.
inline constexpr int32_t kBlitAlphaOpaque = 0;
inline constexpr int32_t kBlitAlphaKeep = 1;

// The blitter's GLSL texts for an API level: vertex and fragment source.
struct GLTextureBlitterSources
{
    char vertex[512];
    char fragment[1024];
};
void BuildGLTextureBlitterSources(int32_t level, int32_t alphaMode, bool convertToSRGB,
                                  GLTextureBlitterSources& sources);

class GLTextureBlitter
{
public:
    // Builds the program, the triangle's buffers and the copy states once;
    // true when a program exists. The compile and link are not checked: a
    // failed build leaves the locations at -1 and, without a program, no
    // buffers.
    bool Init(GfxDeviceGLES& device, int32_t alphaMode, bool convertToSRGB);
    // Deletes the program and both buffers (in the context current now) and
    // zeroes the record.
    void Destroy(GLApi& api);
    // Copies the whole texture over the current viewport.
    void Blit(GfxDeviceGLES& device, int32_t textureID);
    // Copies the source rectangle of a texture of the given size into the
    // destination rectangle; the viewport and the scissor are as before
    // afterwards.
    void BlitRect(GfxDeviceGLES& device, int32_t textureWidth, int32_t textureHeight, int32_t textureID,
                  const GfxRect& source, const GfxRect& destination);

    uint32_t program = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    int32_t texLocation = -1;
    int32_t uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;

private:
    void Draw(GfxDeviceGLES& device, int32_t textureID, const float uvOffsetAndScale[4]);
};
