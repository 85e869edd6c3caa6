#include "Runtime/player/PlayerServices.h"

#include "Runtime/services/BuiltinResourceTable.h"

namespace
{
PlayerServiceHooks s_PlayerServiceHooks;
}

void SetPlayerServiceHooks(const PlayerServiceHooks& hooks) { s_PlayerServiceHooks = hooks; }
const PlayerServiceHooks& GetPlayerServiceHooks() { return s_PlayerServiceHooks; }
void ResetPlayerServiceHooks() { s_PlayerServiceHooks = PlayerServiceHooks(); }

void PlayerStopLoadingThread()
{
    if (PreloadQueue::Exists())
        PreloadQueue::Instance().Stop();
}

void InstallEngineServiceHooks()
{
    if (s_PlayerServiceHooks.initializeBuiltinResources == nullptr)
        s_PlayerServiceHooks.initializeBuiltinResources = &InitializeBuiltinResources;
    if (s_PlayerServiceHooks.destroyAllResources == nullptr)
        s_PlayerServiceHooks.destroyAllResources = &DestroyAllResources;
}
