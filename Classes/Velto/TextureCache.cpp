/*
 * Keeps a CPU-side BGRA pixel buffer beside a texture made from it, on either GLES or Metal. The
 * cache made first fixes the choice: it holds either a GL context or a Metal device, and texture
 * creation takes its branch from that. Callers see only void pointers, which each function casts
 * back to its own record type. A texture record points back to its cache, so the cache has to be
 * released last. The GL paths put back the 2D binding and unpack alignment they change.
 */
#include "Classes/Velto/TextureCache.h"

#include <GLES3/gl3.h>
// The extension tokens after the core header, which defines their types.
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <vector>

#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurface.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/GLContext.h"
#include "Platform/metal/Metal.h"

namespace
{
// A cache belongs to the main display's GL context, or under Metal to the
// system device.
struct TextureCache
{
    // Set under GLES and null under Metal, where the device below is set instead.
    // CreateTextureFromImage tests the device to choose its path.
    kit::GLContext* context;
    metal::Ref<metal::Device> device;
};
struct PixelBuffer
{
    uint32_t width, height;
    // Tightly packed rows of width x 4 bytes with no padding; both upload paths rely on that
    // stride.
    std::vector<uint8_t> bgra;
};
struct CacheTexture
{
    // Not owned. Releasing or configuring a GL texture reads the context through this pointer, so
    // the cache must outlive its GL textures.
    TextureCache* cache;
    // Stays 0 under Metal.
    GLuint name;
    metal::Ref<metal::Texture> texture; // under Metal, in place of the name
};
// Large enough for any screen; larger requests are refused rather than allocated.
constexpr uint32_t kMaxDimension = 16384;
} // namespace

void* CreateTextureCache()
{
    if (ShellSelectedRenderingAPI() == apiMetal)
    {
        metal::Device* device = MetalDevice();
        if (device == nullptr)
        {
            std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", -6660);
            return nullptr;
        }
        return new TextureCache{nullptr, metal::Ref<metal::Device>(device)};
    }
    kit::GLContext* context = MainDisplayGLESContext();
    if (context == nullptr)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", -6660);
        return nullptr;
    }
    return new TextureCache{context, {}};
}

// Nothing to flush: each texture is filled once, when it is created, and the cache queues no work.
void FlushTextureCache(void*) {}

void ReleaseTextureCache(void* cache)
{
    delete static_cast<TextureCache*>(cache);
}

void* CreatePixelBuffer(uint32_t width, uint32_t height)
{
    // Bounding both sides keeps the largest buffer at 16384 x 16384 x 4 = 1,073,741,824 bytes.
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    // The vector zero-fills its bytes, so a new buffer starts as transparent black.
    return new PixelBuffer{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
}

void ReleasePixelBuffer(void* pixelBuffer)
{
    delete static_cast<PixelBuffer*>(pixelBuffer);
}

uint8_t* PixelBufferBytes(void* pixelBuffer)
{
    auto* buffer = static_cast<PixelBuffer*>(pixelBuffer);
    return buffer != nullptr ? buffer->bgra.data() : nullptr;
}

// The pixels are copied into the texture here; writing to the buffer afterwards does not change a
// GL texture already made from it.
void* CreateTextureFromImage(void* cache, void* pixelBuffer, uint32_t width, uint32_t height)
{
    auto* buffer = static_cast<PixelBuffer*>(pixelBuffer);
    // The size has to match exactly, because both uploads read width x height x 4 bytes from the
    // buffer, and a larger request would read past its end.
    if (cache == nullptr || buffer == nullptr || buffer->width != width || buffer->height != height)
    {
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", -6661);
        return nullptr;
    }
    auto* cacheRecord = static_cast<TextureCache*>(cache);
    if (cacheRecord->device)
    {
        // A BGRA8Unorm texture holding the buffer's pixels, usable as a render
        // target and read and written by shaders.
        metal::TextureDescriptor desc;
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = metal::kPixelFormatBGRA8Unorm;
        desc.usage =
            metal::kTextureUsageShaderRead | metal::kTextureUsageShaderWrite | metal::kTextureUsageRenderTarget;
        metal::Ref<metal::Texture> texture = metal::Ref<metal::Texture>::Adopt(cacheRecord->device->NewTexture(desc));
        if (!texture)
        {
            std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", -6661);
            return nullptr;
        }
        texture->ReplaceRegion({{0, 0, 0}, {width, height, 1}}, 0, 0, buffer->bgra.data(),
                               static_cast<size_t>(width) * 4);
        return new CacheTexture{cacheRecord, 0, texture};
    }
    // The name is generated in the cache's own context; ReleaseCacheTexture enters the same one to
    // delete it.
    ScopedGLESContext scope(cacheRecord->context);
    GLuint name = 0;
    glGenTextures(1, &name);
    // The caller's 2D binding is saved here and bound again at the end, so creating a texture does
    // not disturb drawing state.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    // The buffer holds BGRA; GL stores (and samples and renders) RGBA. The
    // bytes are put in GL's order on the way up, so a video frame's red stays
    // red and the texture stays a plain RGBA one that may also be drawn into.
    std::vector<uint8_t> rgba(buffer->bgra.size());
    // Swaps the first and third byte of each pixel: 10, 20, 30, 255 (B, G, R, A) becomes 30, 20,
    // 10, 255.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        rgba[i] = buffer->bgra[i + 2];
        rgba[i + 1] = buffer->bgra[i + 1];
        rgba[i + 2] = buffer->bgra[i];
        rgba[i + 3] = buffer->bgra[i + 3];
    }
    // Rows are width x 4 bytes, so an alignment of 4 adds no padding. Left at 8, a width of 3
    // would make GL step 16 bytes for each 12-byte row and skew the image. The earlier value is
    // restored after the upload.
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return new CacheTexture{cacheRecord, name, {}};
}

void* CreateCacheTexture(void* cache, uint32_t width, uint32_t height, void** outPixelBuffer)
{
    void* buffer = CreatePixelBuffer(width, height);
    // Stored before the texture is attempted, so the caller receives the buffer, and has to
    // release it, even when the texture fails. A refused size stores null.
    if (outPixelBuffer != nullptr)
        *outPixelBuffer = buffer;
    return buffer != nullptr ? CreateTextureFromImage(cache, buffer, width, height) : nullptr;
}

void ReleaseCacheTexture(void* texture)
{
    auto* record = static_cast<CacheTexture*>(texture);
    if (record == nullptr)
        return;
    // A GL name has to be deleted explicitly and in its context; a Metal texture's reference is
    // dropped when the record is deleted.
    if (!record->texture)
    {
        ScopedGLESContext scope(record->cache->context);
        glDeleteTextures(1, &record->name);
    }
    delete record;
}

void SetCacheTextureLinearClamp(void* texture)
{
    auto* record = static_cast<CacheTexture*>(texture);
    // A Metal texture is sampled with the sampler its user binds.
    if (record == nullptr || record->texture)
        return;
    ScopedGLESContext scope(record->cache->context);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, record->name);
    // GL's default minifying filter needs mipmaps, and only level 0 is uploaded. Until a filter
    // without mipmaps is set, the texture is incomplete and does not sample its pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    // The assertion text states the condition that has to hold; a call under the wrong API ends
    // the process even when the texture is null.
    if (ShellSelectedRenderingAPI() == apiMetal)
        ShellFatalAssert("VeltoSelectedRenderingAPI() != apiMetal");
    return texture != nullptr ? static_cast<CacheTexture*>(texture)->name : 0;
}

void* GetMetalTextureFromCVTextureCache(void* texture)
{
    if (ShellSelectedRenderingAPI() != apiMetal)
        ShellFatalAssert("VeltoSelectedRenderingAPI() == apiMetal");
    return texture != nullptr ? static_cast<CacheTexture*>(texture)->texture.Get() : nullptr;
}

// Gives one integer handle for either API: the texture's pointer under Metal, the GL name widened
// otherwise, and 0 for a null texture.
uintptr_t TextureOfCacheTexture(void* texture)
{
    if (ShellSelectedRenderingAPI() == apiMetal)
        return reinterpret_cast<uintptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return GetGLTextureFromCVTextureCache(texture);
}

void ReleaseSurfaceTextureCache(VeltoDisplaySurfaceBase* surface)
{
    // The texture goes before the cache because releasing a GL texture reads the cache's context.
    // Clearing the three fields afterwards makes a second call harmless.
    if (surface->cacheTexture != nullptr)
        ReleaseCacheTexture(surface->cacheTexture);
    if (surface->cachePixelBuffer != nullptr)
        ReleasePixelBuffer(surface->cachePixelBuffer);
    if (surface->textureCache != nullptr)
        ReleaseTextureCache(surface->textureCache);
    surface->cacheTexture = surface->cachePixelBuffer = surface->textureCache = nullptr;
}
