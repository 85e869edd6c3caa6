#include "Runtime/graphics/TextureModule.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/LowerResBlitTexture.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/LowerResBlitTextureService.h"

namespace
{
// The device's view of the textures module: reloads, the back buffer as the
// target, render textures' surfaces and the upload queue.
class GraphicsDeviceTextures final : public IGfxDeviceTextureService
{
public:
    void ReloadTextures(bool unload, bool upload) override { ReloadAllTextures(unload, upload, false); }
    void SetBackBufferActive() override { RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }
    void ReleaseAllRenderTextures() override { RenderTexture::ReleaseAll(); }
    void ProcessAsyncUploads(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB,
                             int32_t waitTextureID) override
    {
        GetAsyncResourceUploadQueue().Process(&device, timeSliceMs, bufferSizeMB, waitTextureID);
    }
    void WaitForAsyncUpload(GfxDevice& device, int32_t textureID, void* request, int32_t tag,
                            int32_t bufferSizeMB) override
    {
        GetAsyncResourceUploadQueue().WaitForRequest(&device, textureID, static_cast<AsyncUploadRequest*>(request),
                                                     static_cast<uint32_t>(tag), bufferSizeMB);
    }
};

GraphicsDeviceTextures s_GraphicsDeviceTextures;

// The registry from device surfaces to render textures lives with the device.
class GraphicsRenderTextureRegistry final : public IRenderTextureRegistryService
{
public:
    void Create() override { CreateRenderTextureSurfaceMap(); }
    void Destroy() override { DestroyRenderTextureSurfaceMap(); }
};

GraphicsRenderTextureRegistry s_GraphicsRenderTextureRegistry;

// The screen manager's lower-resolution blit texture.
class GraphicsLowerResBlitTextures final : public ILowerResBlitTextureService
{
public:
    Object* CreateLowerResBlitTexture() override { return ::CreateLowerResBlitTexture(); }
};

GraphicsLowerResBlitTextures s_GraphicsLowerResBlitTextures;
} // namespace

void RegisterGraphicsServices()
{
    GfxDeviceTextureServiceSlot().Register(&s_GraphicsDeviceTextures);
    RenderTextureRegistryServiceSlot().Register(&s_GraphicsRenderTextureRegistry);
    LowerResBlitTextureServiceSlot().Register(&s_GraphicsLowerResBlitTextures);
}

void UnregisterGraphicsServices()
{
    GfxDeviceTextureServiceSlot().Unregister(&s_GraphicsDeviceTextures);
    RenderTextureRegistryServiceSlot().Unregister(&s_GraphicsRenderTextureRegistry);
    LowerResBlitTextureServiceSlot().Unregister(&s_GraphicsLowerResBlitTextures);
}

void InstallTextureImageServices()
{
    GfxImageServices services;
    services.convertImage = [](int32_t destinationFormat, int32_t width, int32_t height, int32_t destinationRowBytes,
                               void* destination, int32_t sourceFormat, int32_t sourceRowBytes, const void* source)
    {
        const auto to = static_cast<TextureFormat>(destinationFormat);
        const auto from = static_cast<TextureFormat>(sourceFormat);
        if (!IsBlittableFormat(to) || !IsBlittableFormat(from))
            return false;
        BlitImage(ImageView(width, height, destinationRowBytes, to, destination),
                  ImageView(width, height, sourceRowBytes, from, const_cast<void*>(source)), BlitMode::Copy);
        return true;
    };
    services.decompressImage = [](int32_t format, int32_t width, int32_t height, const void* source, size_t sourceBytes,
                                  int32_t destinationRowPixels, int32_t destinationRows, void* destination)
    {
        return SoftwareTextureDecompressor(static_cast<TextureFormat>(format), TextureFormat::RGBA32, width, height,
                                           static_cast<const uint8_t*>(source), sourceBytes, destinationRowPixels,
                                           destinationRows, static_cast<uint8_t*>(destination));
    };
    services.warnSoftwareDecompression = [](int32_t format)
    { WarnSoftwareDecompression(static_cast<TextureFormat>(format)); };
    services.imageSize = [](int32_t width, int32_t height, int32_t format)
    { return ComputeTextureSize(width, height, static_cast<TextureFormat>(format)); };
    services.deviceImageSize = [](int32_t width, int32_t height, int32_t format)
    { return ComputeDeviceImageSize(width, height, static_cast<TextureFormat>(format)); };
    SetGfxImageServices(services);
}

void RegisterTextureModule()
{
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    Texture2DArray::RegisterClass();
    Texture3D::RegisterClass();
    CubemapArray::RegisterClass();
    RenderTexture::RegisterClass();
    LowerResBlitTexture::RegisterClass();
    InstallAsyncUploadQueueHooks();
    InstallTextureImageServices();
    RegisterGraphicsServices();
}
