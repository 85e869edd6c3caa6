#include "Runtime/files/loading/LoadingHooks.h"

namespace
{
SceneLoadHooks s_SceneLoadHooks;
LoadingServiceHooks s_LoadingServiceHooks;
TextureUploadHooks s_TextureUploadHooks;
ProceduralMaterialHooks s_ProceduralMaterialHooks;
LoadingScriptHooks s_LoadingScriptHooks;
} // namespace

void SetSceneLoadHooks(const SceneLoadHooks& hooks) { s_SceneLoadHooks = hooks; }
const SceneLoadHooks& GetSceneLoadHooks() { return s_SceneLoadHooks; }
void SetLoadingServiceHooks(const LoadingServiceHooks& hooks) { s_LoadingServiceHooks = hooks; }
const LoadingServiceHooks& GetLoadingServiceHooks() { return s_LoadingServiceHooks; }
void SetTextureUploadHooks(const TextureUploadHooks& hooks) { s_TextureUploadHooks = hooks; }
const TextureUploadHooks& GetTextureUploadHooks() { return s_TextureUploadHooks; }
void SetProceduralMaterialHooks(const ProceduralMaterialHooks& hooks) { s_ProceduralMaterialHooks = hooks; }
const ProceduralMaterialHooks& GetProceduralMaterialHooks() { return s_ProceduralMaterialHooks; }
void SetLoadingScriptHooks(const LoadingScriptHooks& hooks) { s_LoadingScriptHooks = hooks; }
const LoadingScriptHooks& GetLoadingScriptHooks() { return s_LoadingScriptHooks; }

void ResetLoadingHooks()
{
    s_SceneLoadHooks = SceneLoadHooks();
    s_LoadingServiceHooks = LoadingServiceHooks();
    s_TextureUploadHooks = TextureUploadHooks();
    s_ProceduralMaterialHooks = ProceduralMaterialHooks();
    s_LoadingScriptHooks = LoadingScriptHooks();
}

bool ProceduralMaterialsBusy()
{
    const ProceduralMaterialHooks& hooks = s_ProceduralMaterialHooks;
    return hooks.exists != nullptr && hooks.exists() && hooks.hasWorkInFlight != nullptr && hooks.hasWorkInFlight();
}
