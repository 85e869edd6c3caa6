// The cameras' render-texture service over the textures module: IDs resolve
// to RenderTexture objects, temporaries come from the global
// TempRenderTexturePool. Main thread only.
#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/ScreenManager.h"

namespace
{
RenderTexture* ResolveRenderTexture(RenderTextureID id)
{
    Object* object = id != 0 ? FindInstanceIDInMemory(id) : nullptr;
    return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
}

// The current camera's pixel size, else the screen's.
void CurrentCameraPixelSize(int32_t& width, int32_t& height)
{
    CameraRegistry* registry = GetCameraRegistry();
    if (Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr)
    {
        const Rectf rect = camera->GetPixelRectInt();
        width = static_cast<int32_t>(rect.width);
        height = static_cast<int32_t>(rect.height);
        return;
    }
    const ScreenManager* screen = ScreenManagerInstance();
    width = screen != nullptr ? screen->GetWidth() : 0;
    height = screen != nullptr ? screen->GetHeight() : 0;
}

class EngineCameraRenderTextures final : public ICameraRenderTextureService
{
public:
    bool GetInfo(RenderTextureID id, RenderTextureInfo& info) override
    {
        const RenderTexture* texture = ResolveRenderTexture(id);
        if (texture == nullptr)
            return false;
        const RenderTextureSpec& spec = texture->GetSpec();
        info.width = spec.width;
        info.height = spec.height;
        info.colorFormat = spec.colorFormat;
        info.depthFormat = spec.depthFormat;
        info.antiAliasing = spec.antiAliasing;
        info.sRGB = (spec.flags & kRTFlagSRGB) != 0;
        return true;
    }

    RenderTextureID GetTemporary(const RenderTextureDesc& desc) override
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        if (pool == nullptr)
        {
            LogServiceSkippedOnce("CameraStack: no temporary render-texture pool, intermediate target skipped");
            return 0;
        }
        RenderTextureSpec spec;
        int32_t cameraWidth = 0;
        int32_t cameraHeight = 0;
        if (desc.width < 0 || desc.height < 0)
            CurrentCameraPixelSize(cameraWidth, cameraHeight);
        spec.width = desc.width < 0 ? cameraWidth : desc.width;
        spec.height = desc.height < 0 ? cameraHeight : desc.height;
        spec.antiAliasing = desc.antiAliasing;
        spec.colorFormat = desc.colorFormat;
        spec.depthFormat = desc.depthFormat;
        spec.dimension = desc.dimension;
        spec.volumeDepth = desc.volumeDepth;
        spec.flags = desc.flags;
        // Linear read/write stores the values as they are.
        if (desc.readWrite == 1)
            spec.flags &= ~static_cast<uint32_t>(kRTFlagSRGB);
        RenderTexture* texture = pool->GetTemporary(spec);
        if (texture == nullptr)
            return 0;
        if (desc.name != nullptr)
            texture->SetName(desc.name);
        return texture->GetInstanceID();
    }

    void ReleaseTemporary(RenderTextureID id) override
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTemporary(ResolveRenderTexture(id));
    }

    RenderTextureID GetActive() override
    {
        const RenderTexture* texture = RenderTexture::GetActive();
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    // An ID that no longer resolves is the back buffer.
    void SetActive(RenderTextureID id) override { RenderTexture::SetActive(ResolveRenderTexture(id)); }

    void DiscardContents(RenderTextureID id) override
    {
        if (RenderTexture* texture = ResolveRenderTexture(id))
            texture->DiscardContents();
    }

    // A render texture here keeps one colour surface, which the device
    // resolves itself when it is sampled: nothing is left to copy.
    void ResolveAntiAliasing(RenderTextureID) override {}

    // One immediate quad over 0..1 at depth 0.1 with the rectangle's texture
    // coordinates, v flipped when upside down.
    void DrawFullScreenQuad(GfxDevice& device, const Rectf& source, bool upsideDown) override
    {
        const float v0 = upsideDown ? source.y + source.height : source.y;
        const float v1 = upsideDown ? source.y : source.y + source.height;
        const float u0 = source.x;
        const float u1 = source.x + source.width;
        device.ImmediateBegin(kPrimitiveQuads, -1);
        const float corners[4][4] = {
            {0.0f, 0.0f, u0, v0}, {0.0f, 1.0f, u0, v1}, {1.0f, 1.0f, u1, v1}, {1.0f, 0.0f, u1, v0}};
        for (const auto& corner : corners)
        {
            device.ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }

    // Clamped to the texture's size.
    void GrabScreen(RenderTextureID id, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        RenderTexture* texture = ResolveRenderTexture(id);
        GfxDevice* device = CurrentGfxDevice();
        if (texture == nullptr || device == nullptr)
            return;
        if (!texture->IsCreated() && !texture->Create())
            return;
        const RenderTextureSpec& spec = texture->GetSpec();
        width = std::min(width, spec.width);
        height = std::min(height, spec.height);
        if (width <= 0 || height <= 0)
            return;
        device->GrabIntoRenderTexture(texture->GetTextureID(), texture->GetColorSurface(), x, y, width, height);
    }
};

EngineCameraRenderTextures s_EngineCameraRenderTextures;
} // namespace

void RegisterCameraServices()
{
    CameraRenderTextureServiceSlot().Register(&s_EngineCameraRenderTextures);
}

void UnregisterCameraServices()
{
    CameraRenderTextureServiceSlot().Unregister(&s_EngineCameraRenderTextures);
}
