#pragma once
// The effect classes the battle flow calls: the sound player and the music
// manager (static instances). Their playing comes with the effects; tests
// derive doubles.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"

namespace tovanix
{
class SoundPlayer : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(SoundPlayer)
    virtual void Play(int32_t sound);
    virtual void StopAll();
    static void DescribeClass(ambrel::ClassBuilder<SoundPlayer>& c);
};

class MusicManager : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(MusicManager)
    // Restarts the level music by the saved music setting.
    virtual void RestoreMusic();
    static void DescribeClass(ambrel::ClassBuilder<MusicManager>& c);
};
} // namespace tovanix
