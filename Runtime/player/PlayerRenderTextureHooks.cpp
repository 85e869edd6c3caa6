/*
 * Forwards both install functions to the camera module's RegisterCameraServices at start-up.
 */
#include "Runtime/player/PlayerRenderTextureHooks.h"

#include "Runtime/camera/CameraServices.h"

void InstallCameraRenderTextureHooks() { RegisterCameraServices(); }

void InstallRenderTextureHooks()
{
    InstallCameraRenderTextureHooks();
}
