#pragma once
// What textures need of later modules after their data changed on the device:
//  - ISpritesService ("Sprites"), owned by the sprites module: sprites rebuild
//    their render data after a mass reload or a texture mip-limit change;
//  - IProceduralTexturesService ("ProceduralTextures"), owned by the
//    procedural materials module: their generated textures reload with the
//    others.
// Until those modules exist their null objects skip the refresh and log it
// once. Main thread only.
#include "Runtime/core/Utilities/OwnerService.h"

struct RenderSurfaceBase;

class ISpritesService
{
public:
    // Every sprite rebuilds its render data on next use (after a reload).
    virtual void FlagForRebuild() = 0;
    // Every sprite refreshes its render data now (a mip-limit change).
    virtual void RefreshRenderData() = 0;

protected:
    ~ISpritesService() = default;
};

class IProceduralTexturesService
{
public:
    virtual void Reload(bool unload, bool reload) = 0;

protected:
    ~IProceduralTexturesService() = default;
};

OwnerServiceSlot<ISpritesService>& SpritesServiceSlot();
OwnerServiceSlot<IProceduralTexturesService>& ProceduralTexturesServiceSlot();

// What render targets need of the camera module ("RenderTargetCameras",
// owned by the camera module, registered by RegisterCameraServices): the
// current camera's size for temporaries sized by it, the viewport of the back
// buffer while a camera renders, and detaching a render texture that goes
// away from the cameras that target it. Main thread only. The null object
// answers "no camera" (temporaries sized by it are refused, the back buffer
// gets the viewport of its own size) and logs that once.
// The current camera as grabs of its target see it.
struct RenderTargetCameraInfo
{
    int32_t x = 0, y = 0, width = 0, height = 0; // whole-pixel rectangle
    int32_t colorFormat = 7;                     // render-texture format of its target
    int32_t targetTexture = 0;                   // instance ID of its target texture, 0 none
    bool grabCoversTarget = false;               // grabs cover the whole target texture
};

class IRenderTargetCameraService
{
public:
    // False without a current camera.
    virtual bool CurrentCamera(RenderTargetCameraInfo& info) = 0;
    // The current camera's whole-pixel size; false without a current camera.
    virtual bool CurrentCameraPixelSize(int32_t& width, int32_t& height) = 0;
    // The whole-pixel rectangle of the current camera while it renders, else
    // of the screen; false when neither is known.
    virtual bool BackBufferViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    // Clears every camera's target texture that is this one.
    virtual void ForgetRenderTexture(int32_t instanceID) = 0;
    // One of the texture's surfaces is about to be destroyed: cameras
    // drawing into it let go of it.
    virtual void ForgetRenderSurface(RenderSurfaceBase*, int32_t) {}

protected:
    ~IRenderTargetCameraService() = default;
};

OwnerServiceSlot<IRenderTargetCameraService>& RenderTargetCameraServiceSlot();
