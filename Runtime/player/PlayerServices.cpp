#include "Runtime/player/PlayerServices.h"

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
