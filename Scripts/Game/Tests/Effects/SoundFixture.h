#pragma once
// The sound and effect services' test world: the effects fixture plus an
// audio manager on the kit's offline output at 8192 Hz with 1024-frame blocks,
// so each AudioFrame() moves every playing source on by exactly 0.125 s, and a
// fixed step of the same length. Clips are mono WAV files written beside the
// test. Legacy particle emitters, animations and trail renderers are
// registered engine classes here.
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"
#include "Scripts/VeltoEngine/Audio.h"

namespace GameTests
{
class SoundFixture : public EffectsFixture
{
protected:
    static constexpr int kRate = 8192;
    static constexpr unsigned kBlock = 1024;
    static constexpr float kStep = 0.125f;

    void SetUp() override;
    void TearDown() override;

    // A loaded clip of the length (a whole number of frames) named name.
    AudioClip* MakeClip(const char* name, float seconds);
    // The clip as script code sees it.
    static Ref<VeltoEngine::AudioClip> ScriptClip(AudioClip* clip);
    // An audio source with the clip on the object (not playing on awake).
    Ref<VeltoEngine::AudioSource> AddSource(GameObject* object, AudioClip* clip);
    // The audio module's update: one block mixed.
    void AudioFrames(int count);
    float ListenerVolume() const { return m_Manager->GetListenerVolume(); }

    AudioManager* m_Manager = nullptr;
    std::vector<AudioClip*> m_Clips;
    std::vector<std::string> m_Files;
};
} // namespace GameTests
