/*
 * Keeps one process-wide table of service hooks and sends the render texture helpers through it;
 * with a hook unset, queries answer false or 0 and changes do nothing.
 */
#include "Runtime/camera/CameraHooks.h"

namespace
{
CameraServiceHooks s_CameraServiceHooks;
}

// Replaces the whole table, so a hook left null in the new one is switched off and does not keep
// its earlier value.
void SetCameraServiceHooks(const CameraServiceHooks& hooks) { s_CameraServiceHooks = hooks; }
const CameraServiceHooks& GetCameraServiceHooks() { return s_CameraServiceHooks; }
void ResetCameraServiceHooks() { s_CameraServiceHooks = CameraServiceHooks(); }

bool GetRenderTextureInfo(RenderTextureID texture, RenderTextureInfo& info)
{
    return texture != 0 && s_CameraServiceHooks.renderTextureInfo != nullptr &&
           s_CameraServiceHooks.renderTextureInfo(texture, &info);
}

// ID 0 never resolves, which lets callers treat it as the screen.
bool RenderTextureResolves(RenderTextureID texture)
{
    RenderTextureInfo info;
    return GetRenderTextureInfo(texture, info);
}

RenderTextureID GetActiveRenderTextureID()
{
    return s_CameraServiceHooks.getActiveRenderTexture != nullptr ? s_CameraServiceHooks.getActiveRenderTexture() : 0;
}

void SetActiveRenderTextureID(RenderTextureID texture)
{
    if (s_CameraServiceHooks.setActiveRenderTexture != nullptr)
        s_CameraServiceHooks.setActiveRenderTexture(texture);
}

void ReleaseTemporaryRenderTexture(RenderTextureID texture)
{
    if (texture != 0 && s_CameraServiceHooks.releaseTemporary != nullptr)
        s_CameraServiceHooks.releaseTemporary(texture);
}
