#pragma once
// The screen manager's lower-resolution blit texture is a texture object, and
// the platform module does not link the textures module: the textures module
// makes it through this service.
//
// Owner: the textures module (Runtime/graphics, RegisterGraphicsServices).
// Main thread only. Null object: makes nothing (answers null) and logs
// "ScreenManager: no LowerResBlitTextures, lower-resolution blit texture
// skipped" once.
#include "Runtime/core/Utilities/OwnerService.h"

class Object;

class ILowerResBlitTextureService
{
public:
    virtual ~ILowerResBlitTextureService() = default;
    // A new lower-resolution blit texture: registered with an instance ID,
    // reset, woken with load mode 4 and given hide flags 61. Null when it
    // cannot be made.
    virtual Object* CreateLowerResBlitTexture() = 0;
};

OwnerServiceSlot<ILowerResBlitTextureService>& LowerResBlitTextureServiceSlot();
