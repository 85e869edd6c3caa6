#pragma once
// SoundPlayer: the scene's one-shot sound service. Game code plays a sound by
// its identifier; each identifier has a SoundVoicePool that clones its prefab
// into voices on demand, up to maxVoices, and reuses idle ones. A burst of one
// sound overlaps up to that limit and no further: a playing voice is never
// stolen. Identifier 50 is reserved for silence.
//
// The newest sound player in a scene is SoundPlayer::Instance (never
// cleared). An identifier without a pool raises KeyNotFoundException from
// every operation but StopAll. Main thread only; playing a sound that has an
// idle voice allocates nothing.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class SoundVoicePool : public System::Object
{
public:
    using VoiceList = System::Collections::Generic::List<VeltoEngine::AudioSource>;

    // Cloned once per voice; carries an audio source on itself or an active
    // descendant.
    Ref<VeltoEngine::GameObject> prefab;
    int32_t soundId = 0;
    int32_t maxVoices = 10;
    // In creation order; never shrinks.
    Ref<VoiceList> voices;

    void Ctor();
    // The first idle voice starts; else a new voice, if the pool may grow.
    void Play();
    void PlayWithPitch(float pitch);
    void AddVoice(bool play);
    void AddVoiceWithPitch(bool play, float pitch);
    void StopAll();
    void StopFirstPlaying();

    static void DescribeClass(ambrel::ClassBuilder<SoundVoicePool>& c);

private:
    Ref<VoiceList> Voices();
    // The clone's audio source under the sound player, or null when the pool
    // is full. Raises NullReferenceException for a prefab without a source.
    Ref<VeltoEngine::AudioSource> NewVoice();
};

class SoundPlayer : public VeltoEngine::MonoBehaviour
{
public:
    using PoolTable = System::Collections::Generic::Dictionary<int32_t, SoundVoicePool>;

    static constexpr int32_t kSilentSoundId = 50;

    bool soundEnabled = true;
    Ref<Array<SoundVoicePool>> pools;
    Ref<PoolTable> poolById;

    struct StaticFields
    {
        Ref<SoundPlayer> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<SoundPlayer> get_Instance() { return Statics<SoundPlayer>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }

    void Ctor();
    void Awake();
    virtual void Play(int32_t soundId);
    void PlayWithPitch(int32_t soundId, float pitch);
    virtual void StopOne(int32_t soundId);
    void StopSound(int32_t soundId);
    virtual void StopAll();

    static void DescribeClass(ambrel::ClassBuilder<SoundPlayer>& c);

private:
    Ref<PoolTable> Pools();
};
} // namespace tovanix
