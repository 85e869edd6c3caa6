/*
 * Registers the sound player and the music manager as components, each with a static Instance
 * field through which callers reach it; each service method raises with its own name.
 */
#include "Scripts/Game/Effects/EffectServices.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void SoundPlayer::Play(int32_t)
{
    RaiseNotBuiltYet("SoundPlayer::Play");
}
void SoundPlayer::StopAll()
{
    RaiseNotBuiltYet("SoundPlayer::StopAll");
}
void SoundPlayer::DescribeClass(ambrel::ClassBuilder<SoundPlayer>& c)
{
    // Both methods are registered as virtual, matching MusicManager's RestoreMusic, so a derived
    // player can answer the calls.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(SoundPlayer, Play, kVirtual)
        .VELTO_METHOD(SoundPlayer, StopAll, kVirtual);
}

void MusicManager::RestoreMusic()
{
    RaiseNotBuiltYet("MusicManager::RestoreMusic");
}
void MusicManager::DescribeClass(ambrel::ClassBuilder<MusicManager>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(MusicManager, RestoreMusic, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
