#pragma once
// MusicManager plays a scene's background music on the audio source of its
// own object: a playlist whose tracks follow each other (the ending track
// fades out over its last fadeOutTime seconds, the next fades in from its
// start), an alternate clip that replaces the playlist in sound mode 0 and
// while a boss is on the field, and the global mute through the listener
// volume in sound mode -1. Fades follow fadeCurve and advance by the engine's
// fixed step; the component enables itself when a fade starts and disables
// itself when there is nothing to watch.
//
// The sound mode is a plain player preference (kSoundModeKey, default 1).
// Bosses are counted from the boss's Appeared and Died events; a boss that
// escapes counts as removed (the hub's monster-escaped event, filtered to
// bosses).
//
// AudioFader is the plain sibling for other sources: the same five states on
// the frame step, separate in and out curves, no playlist, no events.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterBoss.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
enum FadeState : int32_t
{
    kFadeStopped = 0,
    kFadePaused = 1,
    kFadePlaying = 2,
    kFadingIn = 3,
    kFadingOut = 4,
};

// 1 the playlist, 0 the alternate clip instead, -1 all audio muted.
inline constexpr const char* kSoundModeKey = "SoundMode";

using MusicBossHandler = System::Action<Ref<Monster>>;

class MusicManager : public VeltoEngine::MonoBehaviour
{
public:
    float fadeInTime = 2.0f;
    float fadeOutTime = 1.0f;
    Ref<VeltoEngine::AnimationCurve> fadeCurve;
    float playlistVolume = 1.0f;
    bool fadeInOnStart = true;
    Ref<VeltoEngine::AudioClip> alternateClip;
    float alternateVolume = 0.85f;
    Ref<Array<VeltoEngine::AudioClip>> playlist;
    bool playOnStart = true;
    Ref<VeltoEngine::AudioSource> source;
    int32_t state = kFadeStopped;
    int32_t holdClip = 0;
    Ref<VeltoEngine::AudioClip> pendingClip;
    int32_t bossCount = 0;
    int32_t trackIndex = 0;
    float fadeTimer = 0.0f;
    float targetVolume = 1.0f;
    // Subscribed in Awake, removed in OnDestroy.
    Ref<MonsterBossHandler> bossDiedHandler;
    Ref<MusicBossHandler> bossEscapedHandler;
    Ref<MonsterBossHandler> bossAppearedHandler;

    struct StaticFields
    {
        Ref<MusicManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<MusicManager> get_Instance() { return Statics<MusicManager>().Instance; }

    void Awake();
    void Start();
    void FixedUpdate();
    void OnDestroy();

    // Switches to the clip through a fade-out of the current one; hold 1
    // keeps the playlist from advancing. Null clip, or a source without a
    // clip: NullReferenceException before any change.
    void PlayClip(Ref<VeltoEngine::AudioClip> clip, int32_t hold);
    void FadeOut();
    void StartFadeIn();
    bool IsBossPresent() { return bossCount > 0; }
    Ref<VeltoEngine::AudioClip> GetCurrentTrack();
    static void SetListenerOn(bool on);
    // The level restart, after every sound was stopped.
    virtual void RestoreMusic();
    void Stop();
    void Pause();
    void Resume();
    void PlayAtTargetVolume();
    void PlayDelayed(uint64_t delaySamples);
    bool IsPlaying();
    void UseAlternateClip();
    void UseCurrentTrack();

    void PlayingStep();
    void FadeInStep();
    void FadeOutStep();

    // The boss events; the boss itself is not read.
    void OnBossAppeared(Ref<Monster> boss);
    void OnBossRemoved(Ref<Monster> boss);
    // Any escaped monster: a boss counts as removed.
    void OnMonsterEscaped(Ref<Monster> monster);

    static void DescribeClass(ambrel::ClassBuilder<MusicManager>& c);

private:
    static int32_t SoundMode();
};

class AudioFader : public VeltoEngine::MonoBehaviour
{
public:
    float fadeInTime = 2.0f;
    float fadeOutTime = 1.0f;
    Ref<VeltoEngine::AnimationCurve> fadeInCurve;
    Ref<VeltoEngine::AnimationCurve> fadeOutCurve;
    float volume = 1.0f;
    bool fadeInOnStart = true;
    Ref<VeltoEngine::AudioSource> source;
    int32_t state = kFadeStopped;
    float fadeTimer = 0.0f;

    void Start();
    void Update();
    void StartFadeIn();
    void FadeOut();
    void Stop();
    void Pause();
    void Resume();
    void PlayAtVolume();
    void PlayDelayed(uint64_t delaySamples);
    bool IsPlaying();

    static void DescribeClass(ambrel::ClassBuilder<AudioFader>& c);
};
} // namespace tovanix
