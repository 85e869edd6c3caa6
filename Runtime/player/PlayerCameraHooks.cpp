/*
 * Fills empty entries of the player's service hook table with small functions that forward to the
 * camera registry, the renderer update manager, the culling scene and the quality settings. Each
 * one looks its target up when called, not when installed, so the hooks can be set before those
 * objects exist. Where the lookup can give null, the call does nothing or answers false.
 */
#include "Runtime/player/PlayerCameraHooks.h"

#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/player/PlayerServices.h"
#include "Runtime/renderers/CullingScene.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/RendererUpdateManager.h"

namespace
{
// Takes the hook by reference so that the assignment lands in the caller's table; an entry that is
// already set wins.
template <typename Hook>
void PlayerCameraSetIfEmpty(Hook& hook, Hook value)
{
    if (hook == nullptr)
        hook = value;
}

void PlayerRenderOffscreenCameras()
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->RenderOffscreenCameras();
}

void PlayerRenderCameras(int32_t display)
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->RenderCameras(display, nullptr);
}

// Without a registry the answer is false, so no camera update is asked for.
bool PlayerAnyCameraNeedsUpdate()
{
    const CameraRegistry* registry = GetCameraRegistry();
    return registry != nullptr && registry->AnyCameraNeedsMotionVectors();
}

void PlayerUpdateCameras()
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->UpdatePreviousViewProjections();
}

void PlayerAdvanceRendererFrame()
{
    GetRendererUpdateManager().AdvanceMotionVectorFrame();
}

void PlayerFinishVisibilityFrame()
{
    GetCullingScene().FinishVisibilityFrame();
}

void PlayerUpdateAllRenderers()
{
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
}

void PlayerApplyQualitySettings()
{
    if (QualitySettings* settings = QualitySettingsInstance())
        settings->ApplySettings(-1, false);
}
} // namespace

void InstallCameraHooks()
{
    // Edits a local copy, so nothing takes effect until SetPlayerServiceHooks at the end. Entries
    // not named here are written back as they were read.
    PlayerServiceHooks services = GetPlayerServiceHooks();
    PlayerCameraSetIfEmpty<void (*)()>(services.renderOffscreenCameras, &PlayerRenderOffscreenCameras);
    PlayerCameraSetIfEmpty<void (*)(int32_t)>(services.renderCameras, &PlayerRenderCameras);
    PlayerCameraSetIfEmpty<bool (*)()>(services.hasCameraNeedingUpdate, &PlayerAnyCameraNeedsUpdate);
    PlayerCameraSetIfEmpty<void (*)()>(services.updateCameras, &PlayerUpdateCameras);
    PlayerCameraSetIfEmpty<void (*)()>(services.advanceRendererFrame, &PlayerAdvanceRendererFrame);
    PlayerCameraSetIfEmpty<void (*)()>(services.finishVisibilityFrame, &PlayerFinishVisibilityFrame);
    PlayerCameraSetIfEmpty<void (*)()>(services.updateAllRenderers, &PlayerUpdateAllRenderers);
    PlayerCameraSetIfEmpty<void (*)()>(services.applyQualitySettings, &PlayerApplyQualitySettings);
    SetPlayerServiceHooks(services);
}
