#include "Runtime/player/PlayerRenderTextureHooks.h"

#include "Runtime/camera/CameraServices.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/player/PlayerServices.h"

namespace
{
template <typename Hook>
void RenderTextureSetIfEmpty(Hook& hook, Hook value)
{
    if (hook == nullptr)
        hook = value;
}

void AgeTempRenderTextures(int32_t maxAge)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->AgeFreeTextures(maxAge);
}
} // namespace

void InstallCameraRenderTextureHooks() { RegisterCameraServices(); }

void InstallRenderTextureHooks()
{
    PlayerServiceHooks services = GetPlayerServiceHooks();
    RenderTextureSetIfEmpty<void (*)()>(services.createTempRenderTexturePool, &CreateTempRenderTexturePool);
    // The pool's textures are destroyed with it.
    RenderTextureSetIfEmpty<void (*)()>(services.destroyTempRenderTexturePool, &DestroyTempRenderTexturePool);
    RenderTextureSetIfEmpty<void (*)(int32_t)>(services.releaseUnusedTempTextures, &AgeTempRenderTextures);
    SetPlayerServiceHooks(services);
    InstallCameraRenderTextureHooks();
}
