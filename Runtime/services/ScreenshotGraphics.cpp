// The screenshot's view of the engine: the screen state, the current device's
// read-back, the camera registry's cameras, the live textures and one
// rendering of the frame as the player draws display 0. Main thread.
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/services/Screenshot.h"

namespace
{
// Turns an ID into a pointer for immediate use. It gives null for ID 0, for an object that is gone
// and for one of another type; the type test is what makes the static_cast valid.
template <typename T>
T* FindLive(InstanceID id)
{
    Object* object = id != 0 ? FindInstanceIDInMemory(id) : nullptr;
    return IsDerivedFrom<T>(object) ? static_cast<T*>(object) : nullptr;
}

// Has no fields: every call looks its objects up again, so one destroyed between two passes is
// noticed instead of being reached through an old pointer.
class EngineScreenshotGraphics final : public IScreenshotGraphicsService
{
public:
    void ScreenSize(int32_t& width, int32_t& height) override
    {
        const IPhoneScreenState& screen = GetScreenState();
        width = screen.width;
        height = screen.height;
    }

    bool ReadBackBuffer(ImageBuffer& image, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        GfxDevice* device = CurrentGfxDevice();
        GfxReadbackImage target = ReadbackImageOf(image);
        // A missing device counts as a failed read, which makes the capture give up and log. The
        // image must be at least width by height.
        return device != nullptr && device->ReadbackImage(&target, x, y, width, height, 0, 0);
    }

    InstanceID GetActiveRenderTarget() override
    {
        const RenderTexture* texture = RenderTexture::GetActive();
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    void SetActiveRenderTarget(InstanceID target) override
    {
        // ID 0 and a destroyed render texture both come out as null, and null selects the back
        // buffer.
        RenderTexture::SetActive(FindLive<RenderTexture>(target));
    }

    void CollectCameras(dynamic_array<InstanceID>& out) override
    {
        const CameraRegistry* registry = GetCameraRegistry();
        if (registry == nullptr)
            return;
        // IDs are copied out, so the caller's list stays usable if the registry changes while
        // passes render. Off-screen cameras come first.
        for (int32_t id : registry->GetOffscreenCameras())
            out.PushBack(id);
        for (int32_t id : registry->GetOnscreenCameras())
            out.PushBack(id);
    }

    bool GetCameraViewport(InstanceID id, float rect[4]) override
    {
        const Camera* camera = FindLive<Camera>(id);
        if (camera == nullptr)
            return false;
        // Fractions of the target, not pixels. The rectangle is written only on success, so the
        // caller's default survives a missing camera.
        const Rectf& viewport = camera->GetNormalizedViewportRect();
        rect[0] = viewport.x;
        rect[1] = viewport.y;
        rect[2] = viewport.width;
        rect[3] = viewport.height;
        return true;
    }

    void SetCameraViewport(InstanceID id, const float rect[4]) override
    {
        if (Camera* camera = FindLive<Camera>(id))
            camera->SetNormalizedViewportRect(Rectf(rect[0], rect[1], rect[2], rect[3]));
    }

    bool ResetCameraProjection(InstanceID id, float* pixelWidth, float* pixelHeight, Matrix4x4f* projection,
                               bool* orthographic) override
    {
        Camera* camera = FindLive<Camera>(id);
        if (camera == nullptr)
            return false;
        // The reset comes before the matrix is read, so the caller gets the automatic projection
        // and offsets from earlier passes do not add up. It also happens when all outputs are
        // null.
        camera->ResetProjectionMatrix();
        // The size is in pixels, unlike the normalized viewport; the capture divides by it to get
        // sub-pixel steps.
        const Rectf pixels = camera->GetPixelRect();
        if (pixelWidth != nullptr)
            *pixelWidth = pixels.width;
        if (pixelHeight != nullptr)
            *pixelHeight = pixels.height;
        if (projection != nullptr)
            *projection = camera->GetProjectionMatrix();
        if (orthographic != nullptr)
            *orthographic = camera->GetOrthographic();
        return true;
    }

    void SetCameraProjection(InstanceID id, const Matrix4x4f& projection) override
    {
        if (Camera* camera = FindLive<Camera>(id))
            camera->SetProjectionMatrix(projection);
    }

    // These limits are shared by all textures, so whoever changes them has to put the old pair
    // back.
    void GetAnisotropyLimits(int32_t& minimum, int32_t& maximum) override { GetAnisoLimits(minimum, maximum); }
    void SetAnisotropyLimits(int32_t minimum, int32_t maximum) override { SetAnisoLimits(minimum, maximum); }

    void CollectTextures(dynamic_array<InstanceID>& out) override
    {
        dynamic_array<Object*> objects;
        // The search is by the base class, so the IDs may belong to any kind of texture; that is
        // why GetTextureBias also reports the dimension.
        FindObjectsOfType(Texture::GetClassInfoStatic(), objects, false);
        for (Object* object : objects)
            out.PushBack(object->GetInstanceID());
    }

    bool GetTextureBias(InstanceID id, float& bias, int32_t& mipCount, int32_t& dimension) override
    {
        const Texture* texture = FindLive<Texture>(id);
        if (texture == nullptr)
            return false;
        // This is the current bias, so it has to be read before the capture lowers it, or the
        // original value is lost.
        bias = texture->GetSettings().m_MipBias;
        mipCount = texture->GetMipmapCount();
        dimension = texture->GetDimension();
        return true;
    }

    void SetTextureBias(InstanceID id, float bias) override
    {
        if (Texture* texture = FindLive<Texture>(id))
        {
            // The bias is stored first and then applied; in the other order the texture would keep
            // using the old one.
            texture->SetMipMapBias(bias);
            texture->ApplySettings();
        }
    }

    // The order of the steps decides what ends up on top: canvases are prepared, cameras draw, and
    // the overlays follow. Without a camera registry the hooks and overlays still run.
    void RenderPass() override
    {
        RenderScreenSpaceHooksA();
        // Camera and world canvases to the off-screen, then the on-screen
        // cameras; a camera given its canvases here does not take them again.
        RenderScreenSpaceHooksB();
        if (CameraRegistry* registry = GetCameraRegistry())
            registry->RenderCameras(0, nullptr);
        // The GUI overlay draws on the back buffer; the cameras' target comes
        // back after it.
        const InstanceID target = GetActiveRenderTarget();
        RenderTexture::SetActive(nullptr);
        // Set before both loop hooks below, and matches the display the cameras were rendered for.
        SetPlayerLoopHookDisplay(0);
        CallPlayerLoopHook(116);
        // The target was kept as an ID, so if the GUI hook destroyed it, the back buffer stays
        // active. It is restored before the last hook, which therefore draws into the cameras'
        // target.
        SetActiveRenderTarget(target);
        CallPlayerLoopHook(115);
    }
};

// Static, so the pointer held by the slot stays valid between registering and unregistering.
EngineScreenshotGraphics s_EngineScreenshotGraphics;
} // namespace

// Until this has run, the slot answers with its null object and captures fail.
void RegisterScreenshotGraphicsService()
{
    ScreenshotGraphicsServiceSlot().Register(&s_EngineScreenshotGraphics);
}

void UnregisterScreenshotGraphicsService()
{
    // Passes the same address that was registered, which identifies the service to be removed.
    ScreenshotGraphicsServiceSlot().Unregister(&s_EngineScreenshotGraphics);
}
