#include "Runtime/player/PlayerRenderTextureHooks.h"

#include "Runtime/camera/CameraHooks.h"

namespace
{
template <typename Hook>
void RenderTextureSetIfEmpty(Hook& hook, Hook value)
{
    if (hook == nullptr)
        hook = value;
}

RenderTexture* ResolvePlayerRenderTexture(RenderTextureID id)
{
    Object* object = id != 0 ? FindInstanceIDInMemory(id) : nullptr;
    return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
}

bool PlayerRenderTextureInfo(RenderTextureID id, RenderTextureInfo* info)
{
    const RenderTexture* texture = ResolvePlayerRenderTexture(id);
    if (texture == nullptr)
        return false;
    const RenderTextureSpec& spec = texture->GetSpec();
    info->width = spec.width;
    info->height = spec.height;
    info->colorFormat = spec.colorFormat;
    info->depthFormat = spec.depthFormat;
    info->antiAliasing = spec.antiAliasing;
    info->sRGB = (spec.flags & kRTFlagSRGB) != 0;
    return true;
}

RenderTextureID PlayerActiveRenderTexture()
{
    const RenderTexture* texture = RenderTexture::GetActive();
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

// An ID that no longer resolves is the back buffer.
void PlayerSetActiveRenderTexture(RenderTextureID id)
{
    RenderTexture::SetActive(ResolvePlayerRenderTexture(id));
}
} // namespace

void InstallCameraRenderTextureHooks()
{
    CameraServiceHooks hooks = GetCameraServiceHooks();
    RenderTextureSetIfEmpty<bool (*)(RenderTextureID, RenderTextureInfo*)>(hooks.renderTextureInfo,
                                                                           &PlayerRenderTextureInfo);
    RenderTextureSetIfEmpty<RenderTextureID (*)()>(hooks.getActiveRenderTexture, &PlayerActiveRenderTexture);
    RenderTextureSetIfEmpty<void (*)(RenderTextureID)>(hooks.setActiveRenderTexture, &PlayerSetActiveRenderTexture);
    SetCameraServiceHooks(hooks);
}

void InstallRenderTextureHooks()
{
    InstallCameraRenderTextureHooks();
}
