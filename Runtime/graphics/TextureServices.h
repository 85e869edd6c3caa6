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
