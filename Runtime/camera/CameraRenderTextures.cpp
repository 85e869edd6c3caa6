// The cameras' render-texture service over the textures module: IDs resolve
// to RenderTexture objects, temporaries come from the global
// TempRenderTexturePool. Main thread only.
#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptImageEffectService.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/ScreenManager.h"

namespace
{
// Zero, an ID with no object in memory and an ID of another kind of object all come back as null.
// The methods below therefore test for one case, and the static_cast is reached only after the
// type check.
RenderTexture* ResolveRenderTexture(RenderTextureID id)
{
    Object* object = id != 0 ? FindInstanceIDInMemory(id) : nullptr;
    return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
}

// Holds no state of its own: each call resolves its IDs again, so a texture destroyed between two
// calls shows up as null and not as a stale pointer. Keep it that way when adding methods; do not
// store the resolved pointer.
class EngineCameraRenderTextures final : public ICameraRenderTextureService
{
public:
    // Fills info only when the ID resolves. On false info keeps what the caller had in it, so the
    // result must be checked before the fields are read.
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
        // The spec keeps sRGB as one bit among its flags; callers get a plain bool.
        info.sRGB = (spec.flags & kSRGB) != 0;
        info.dimension = spec.dimension;
        info.textureID = static_cast<int32_t>(texture->GetTextureID());
        return true;
    }

    // Returns 0 when there is no pool or the pool hands out nothing. Any other result is an
    // instance ID that goes back through ReleaseTemporary.
    RenderTextureID GetTemporary(const RenderTextureDesc& desc) override
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        if (pool == nullptr)
        {
            LogServiceSkippedOnce("CameraStack: no temporary render-texture pool, intermediate target skipped");
            return 0;
        }
        // Sizes below 1 are resolved by the pool from the rendering camera.
        RenderTextureSpec spec;
        spec.width = desc.width;
        spec.height = desc.height;
        spec.antiAliasing = desc.antiAliasing;
        spec.colorFormat = desc.colorFormat;
        spec.depthFormat = desc.depthFormat;
        spec.dimension = desc.dimension;
        spec.volumeDepth = desc.volumeDepth;
        // Must come before the read/write check, which clears the sRGB bit in this copy. Copied
        // afterwards, the flags would bring the bit back.
        spec.flags = desc.flags;
        // Linear read/write stores the values as they are.
        if (desc.readWrite == 1)
            spec.flags &= ~static_cast<uint32_t>(kSRGB);
        RenderTexture* texture = pool->GetTemporary(spec);
        if (texture == nullptr)
            return 0;
        // The name is optional. With null the texture keeps the name it came with from the pool.
        if (desc.name != nullptr)
            texture->SetName(desc.name);
        return texture->GetInstanceID();
    }

    // Does nothing without a pool. An ID that no longer resolves is passed on as null, so the
    // pool's method has to accept null.
    void ReleaseTemporary(RenderTextureID id) override
    {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->ReleaseTemporary(ResolveRenderTexture(id));
    }

    // The counterpart of SetActive: no active texture reads as 0, and 0 given to SetActive
    // resolves to null again. A caller can save this value, change the target and restore it.
    RenderTextureID GetActive() override
    {
        const RenderTexture* texture = RenderTexture::GetActive();
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    // An ID that no longer resolves is the back buffer.
    void SetActive(RenderTextureID id) override { RenderTexture::SetActive(ResolveRenderTexture(id)); }

    // Renders into one texture's colour with another texture's depth. If that pairing is not
    // possible it falls back to the colour texture alone and does not report it.
    void SetActiveWithDepth(RenderTextureID color, RenderTextureID depth) override
    {
        RenderTexture* colorTexture = ResolveRenderTexture(color);
        RenderTexture* depthTexture = ResolveRenderTexture(depth);
        // The null tests come first because the later terms use both pointers. Create() runs only
        // for a colour texture that is not created yet, and its failure leads to the fallback. The
        // depth texture is not created here; it only has to have a depth surface already.
        if (colorTexture == nullptr || depthTexture == nullptr || colorTexture == depthTexture ||
            (!colorTexture->IsCreated() && !colorTexture->Create()) || depthTexture->GetDepthSurface() == nullptr)
        {
            // Takes the ID and not the pointer, so a colour ID that did not resolve ends up at the
            // back buffer.
            SetActive(color);
            return;
        }
        // SetRenderTargets works on parallel arrays, surfaces and their textures at the same
        // index, hence the arrays of one. The last argument is the flags, none here.
        RenderSurfaceBase* colors[1] = {colorTexture->GetColorSurface()};
        RenderTexture* textures[1] = {colorTexture};
        SetRenderTargets(1, colors, depthTexture->GetDepthSurface(), textures, 0, -1, 0, 0);
    }

    // All or nothing: the targets change only after each colour and the depth have been found.
    // With three colours and a second ID that does not resolve, it returns false at i = 1 and the
    // old targets stay set. Textures created before that point stay created.
    bool SetActiveTargets(const RenderTextureID* colors, int32_t count, RenderTextureID depthOf,
                          uint32_t flags) override
    {
        // Eight is the limit of both arrays. The count check below keeps the loop inside them, so
        // all three places must change together.
        RenderTexture* textures[8] = {};
        RenderSurfaceBase* surfaces[8] = {};
        if (count < 1 || count > 8)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            textures[i] = RenderTexture::CreateIfNeeded(ResolveRenderTexture(colors[i]));
            if (textures[i] == nullptr)
                return false;
            surfaces[i] = textures[i]->GetColorSurface();
        }
        // Only the depth surface of this texture is used. It may be one of the colour textures, as
        // nothing here compares them.
        RenderTexture* depth = RenderTexture::CreateIfNeeded(ResolveRenderTexture(depthOf));
        if (depth == nullptr || depth->GetDepthSurface() == nullptr)
            return false;
        return SetRenderTargets(count, surfaces, depth->GetDepthSurface(), textures, 0, -1, 0, flags);
    }

    void DiscardContents(RenderTextureID id) override
    {
        if (RenderTexture* texture = ResolveRenderTexture(id))
            texture->DiscardContents();
    }

    // Creates the texture on demand, so its surfaces can be asked for before anything was rendered
    // into it. On false both references are left as they were; on true depth can still be null for
    // a texture without a depth surface.
    bool GetSurfaces(RenderTextureID id, RenderSurfaceBase*& color, RenderSurfaceBase*& depth) override
    {
        RenderTexture* texture = ResolveRenderTexture(id);
        if (texture == nullptr || (!texture->IsCreated() && !texture->Create()))
            return false;
        color = texture->GetColorSurface();
        depth = texture->GetDepthSurface();
        return true;
    }

    void SetFilterMode(RenderTextureID id, int32_t mode) override
    {
        if (RenderTexture* texture = ResolveRenderTexture(id))
            texture->SetFilterMode(mode);
    }

    void ResolveAntiAliasing(RenderTextureID id) override
    {
        if (RenderTexture* texture = ResolveRenderTexture(id))
            texture->ResolveAntiAliasing();
    }

    // One immediate quad over 0..1 at depth 0.1 with the rectangle's texture
    // coordinates, v flipped when upside down.
    void DrawFullScreenQuad(GfxDevice& device, uint32_t channels, const Rectf& source, bool upsideDown) override
    {
        // Flipping swaps the two v values and leaves the positions alone. A source with y 0.25 and
        // height 0.5 gives v0 = 0.25 and v1 = 0.75, or v0 = 0.75 and v1 = 0.25 when upside down.
        const float v0 = upsideDown ? source.y + source.height : source.y;
        const float v1 = upsideDown ? source.y : source.y + source.height;
        const float u0 = source.x;
        const float u1 = source.x + source.width;
        device.ImmediateBegin(kPrimitiveQuads, static_cast<int32_t>(channels));
        // Each row is x, y, u, v. The rows walk around the edge of the quad; swapping two
        // neighbours would make the outline cross itself.
        const float corners[4][4] = {
            {0.0f, 0.0f, u0, v0}, {0.0f, 1.0f, u0, v1}, {1.0f, 1.0f, u1, v1}, {1.0f, 0.0f, u1, v0}};
        for (const auto& corner : corners)
        {
            // Must precede the vertex: in immediate mode a vertex takes the texture coordinates
            // that are current when it is issued.
            device.ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }

    // Clipped to the texture's size.
    void GrabScreen(RenderTextureID id, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        if (RenderTexture* texture = ResolveRenderTexture(id))
            texture->GrabPixels(x, y, width, height);
    }
};

// A static object, because the slot is given its address and the object has to outlive the
// registration.
EngineCameraRenderTextures s_EngineCameraRenderTextures;

// Render targets' view of the cameras: the current camera's size and
// viewport, and detaching a render texture that goes away.
class EngineRenderTargetCameras final : public IRenderTargetCameraService
{
public:
    // False without a registry or a current camera, and info is then not written.
    bool CurrentCamera(RenderTargetCameraInfo& info) override
    {
        CameraRegistry* registry = GetCameraRegistry();
        Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
        if (camera == nullptr)
            return false;
        const Rectf rect = camera->GetPixelRectInt();
        info.x = static_cast<int32_t>(rect.x);
        info.y = static_cast<int32_t>(rect.y);
        info.width = static_cast<int32_t>(rect.width);
        info.height = static_cast<int32_t>(rect.height);
        info.colorFormat = camera->GetRendersHDR() ? kRTFormatDefaultHDR : kRTFormatDefault;
        info.targetTexture = camera->GetTargetTexture();
        info.grabCoversTarget = false;
        return true;
    }
    bool CurrentCameraPixelSize(int32_t& width, int32_t& height) override
    {
        CameraRegistry* registry = GetCameraRegistry();
        Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
        if (camera == nullptr)
            return false;
        const Rectf rect = camera->GetPixelRectInt();
        width = static_cast<int32_t>(rect.width);
        height = static_cast<int32_t>(rect.height);
        return true;
    }

    // The area of the back buffer to draw to: the current camera's rectangle while the registry is
    // rendering, otherwise the whole screen. With no such camera and a 1920 by 1080 screen it
    // gives 0, 0, 1920, 1080. It fails only when there is no screen manager either.
    bool BackBufferViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override
    {
        CameraRegistry* registry = GetCameraRegistry();
        // The whole && chain is the condition of the ?:. A camera that is still current outside
        // rendering is ignored, so its rectangle cannot shrink the viewport.
        Camera* camera = registry != nullptr && registry->IsRendering() ? registry->GetCurrentCamera() : nullptr;
        Rectf rect;
        if (camera != nullptr)
            rect = RoundRectToPixels(camera->GetPixelRect());
        else if (const ScreenManager* screen = ScreenManagerInstance())
            rect = RoundRectToPixels(
                Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight())));
        else
            return false;
        // The casts cut off fractions, which is why both branches round first: 99.6 cast directly
        // would become 99.
        x = static_cast<int32_t>(rect.x);
        y = static_cast<int32_t>(rect.y);
        width = static_cast<int32_t>(rect.width);
        height = static_cast<int32_t>(rect.height);
        return true;
    }

    // Two places can hold the ID: the cameras' target textures, and the target the current camera
    // is rendering to. The second is reset to 0 only if it is this texture, so another target in
    // use is not disturbed.
    void ForgetRenderTexture(int32_t instanceID) override
    {
        Camera::DetachReleasedTargetTexture(instanceID);
        CameraRegistry* registry = GetCameraRegistry();
        if (Camera* current = registry != nullptr ? registry->GetCurrentCamera() : nullptr)
            if (current->GetCurrentTarget() == instanceID)
                current->SetCurrentTarget(0);
    }

    void ForgetRenderSurface(RenderSurfaceBase* surface, int32_t instanceID) override
    {
        Camera::DetachReleasedRenderSurface(surface, instanceID);
    }
};

EngineRenderTargetCameras s_EngineRenderTargetCameras;
} // namespace

// Points the slots at the engine implementations. Until then the render-texture and render-target
// calls do not reach the classes above.
void RegisterCameraServices()
{
    CameraRenderTextureServiceSlot().Register(&s_EngineCameraRenderTextures);
    RenderTargetCameraServiceSlot().Register(&s_EngineRenderTargetCameras);
    ScriptImageEffectServiceSlot().Register(&CameraScriptImageEffectService());
}

// Hands each slot the same address it got in RegisterCameraServices. A service added there needs
// its line here too.
void UnregisterCameraServices()
{
    CameraRenderTextureServiceSlot().Unregister(&s_EngineCameraRenderTextures);
    RenderTargetCameraServiceSlot().Unregister(&s_EngineRenderTargetCameras);
    ScriptImageEffectServiceSlot().Unregister(&CameraScriptImageEffectService());
}
