/*
 * Drives two fade state machines, each over the audio source on its own object. A fade keeps one
 * number, fadeTimer, which counts up while fading in and down while fading out; a curve read at
 * timer divided by fade length gives the volume. MusicManager adds track choice: PlayClip starts a
 * fade-out and parks the new clip in pendingClip, and FadeOutStep swaps it in and begins the
 * fade-in. Boss events, restarts and the end of a track all go through PlayClip. Awake must run
 * before the other methods, as it finds the source and guarantees a playlist entry. Both fade
 * lengths are divisors and must stay above zero.
 */
#include "Scripts/Game/Effects/MusicManager.h"

#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
// The transport both faders share over their `source` and `state`.
template <typename Fader>
void FadeTransportStop(Fader& fader)
{
    // Stops at once, without a fade. The component is not disabled here: its next step sees the
    // stopped state and turns itself off.
    fader.source->Stop();
    fader.state = kFadeStopped;
}

template <typename Fader>
void FadeTransportPause(Fader& fader)
{
    // The volume and fadeTimer stay as they are, so a pause in mid-fade ends that fade; Resume
    // goes straight to the playing state, not back into the fade.
    fader.source->Pause();
    fader.state = kFadePaused;
}

// Only a stopped or paused fader starts again.
template <typename Fader>
void FadeTransportResume(Fader& fader)
{
    // During a fade or normal play this guard returns early, so a stray Resume neither restarts
    // the sound nor cuts the fade short.
    if (fader.state != kFadeStopped && fader.state != kFadePaused)
        return;
    fader.source->PlayNow();
    fader.state = kFadePlaying;
}

template <typename Fader>
void FadeTransportPlayAt(Fader& fader, float volume)
{
    // The volume goes in before playback starts, so the first samples are already at the wanted
    // level. The new state also ends a fade in progress.
    fader.source->set_volume(volume);
    fader.source->PlayNow();
    fader.state = kFadePlaying;
}

template <typename Fader>
void FadeTransportPlayDelayed(Fader& fader, uint64_t delaySamples)
{
    // The state says playing from the moment of the call, even while the source is still waiting
    // out the delay.
    fader.source->Play(delaySamples);
    fader.state = kFadePlaying;
}
} // namespace

// ---- MusicManager ----

int32_t MusicManager::SoundMode()
{
    // Read from the preferences on every call, so a changed setting counts from the next boss
    // event or restart. With nothing stored the result is 1, the playlist.
    return VeltoEngine::PlayerPrefs::GetInt(Text(kSoundModeKey), 1);
}

void MusicManager::Awake()
{
    // Each manager that wakes takes over Instance, so the latest one is what get_Instance returns.
    Statics<MusicManager>().Instance = Ref<MusicManager>(this);
    source = get_gameObject()->GetComponent<VeltoEngine::AudioSource>();
    // An empty playlist becomes a one-entry list holding the source's own clip. This keeps
    // trackIndex 0 a valid index for the methods that read the playlist without a check.
    if (playlist->Count() == 0)
    {
        playlist = Array<VeltoEngine::AudioClip>::New(1);
        (*playlist)[0] = source->get_clip();
    }
    // Removed first, then appeared; OnDestroy keeps the same order.
    Ref<MusicManager> self(this);
    // The delegates are kept in fields so that OnDestroy can hand the same ones back. The events
    // belong to the class, not to this object, and would go on calling it after its end.
    bossDiedHandler = MonsterBossHandler::Create<&MusicManager::OnBossRemoved>(self);
    MonsterBoss::add_Died(bossDiedHandler);
    bossEscapedHandler = MusicBossHandler::Create<&MusicManager::OnMonsterEscaped>(self);
    GameStatus::add_MonsterEscaped(bossEscapedHandler);
    bossAppearedHandler = MonsterBossHandler::Create<&MusicManager::OnBossAppeared>(self);
    MonsterBoss::add_Appeared(bossAppearedHandler);
}

void MusicManager::OnDestroy()
{
    // A handler is null when Awake did not get as far as creating it; that event is then left
    // alone.
    if (bossDiedHandler.GetObject() != nullptr)
        MonsterBoss::remove_Died(bossDiedHandler);
    if (bossEscapedHandler.GetObject() != nullptr)
        GameStatus::remove_MonsterEscaped(bossEscapedHandler);
    if (bossAppearedHandler.GetObject() != nullptr)
        MonsterBoss::remove_Appeared(bossAppearedHandler);
    bossDiedHandler = nullptr;
    bossEscapedHandler = nullptr;
    bossAppearedHandler = nullptr;
}

void MusicManager::Start()
{
    // Chooses clip, hold flag and target volume by sound mode. A mode outside the three cases
    // keeps the source's clip and the initial targetVolume of 1.
    switch (SoundMode())
    {
    case -1:
        // Muted mode leaves before playback is touched. The state stays stopped, so the first
        // FixedUpdate disables the component.
        SetListenerOn(false);
        holdClip = 0;
        return;
    case 1:
        // The clip the scene gave the source is heard first.
        holdClip = 0;
        targetVolume = playlistVolume;
        break;
    case 0:
        source->set_clip(alternateClip);
        targetVolume = alternateVolume;
        holdClip = 1;
        break;
    default:
        break;
    }
    // This is the full level. When a fade-in follows, StartFadeIn at once replaces it with the
    // curve's starting value.
    source->set_volume(targetVolume);
    if (!playOnStart)
        return;
    if (fadeInOnStart)
        StartFadeIn();
    else
        state = kFadePlaying; // the source plays by its own play-on-awake
}

void MusicManager::StartFadeIn()
{
    // The start depends on the state: a fade-out is turned round, a silent source starts from the
    // beginning of the curve, and a source already playing or fading in is left alone.
    switch (state)
    {
    case kFadingOut:
        // Continue from the volume the fade-out reached.
        state = kFadingIn;
        // Rescales the timer so the curve is read at the same fraction and the volume does not
        // jump. With fadeOutTime 1 and fadeInTime 2, 0.5 s left of the fade-out becomes 1.0 s into
        // the fade-in: both read the curve at 0.5.
        fadeTimer = fadeTimer / fadeOutTime * fadeInTime;
        break;
    case kFadeStopped:
    case kFadePaused:
        state = kFadingIn;
        fadeTimer = 0.0f;
        // Set before PlayNow, otherwise the clip would be heard at the old volume until the first
        // step.
        source->set_volume(fadeCurve->Evaluate(0.0f) * targetVolume);
        source->PlayNow();
        // The component may have disabled itself earlier, and without FixedUpdate the fade would
        // stay at its first value.
        set_enabled(true);
        break;
    default:
        break;
    }
}

void MusicManager::FadeOut()
{
    if (state == kFadingIn)
    {
        state = kFadingOut;
        // The reverse of the rescaling in StartFadeIn: 1.5 s into a 2 s fade-in becomes 0.75 s
        // left of a 1 s fade-out, still at curve position 0.75.
        fadeTimer = fadeTimer / fadeInTime * fadeOutTime;
    }
    else if (state == kFadePlaying)
    {
        state = kFadingOut;
        // Starts full because the fade-out counts down; the curve is read from 1 back to 0.
        fadeTimer = fadeOutTime;
        set_enabled(true);
    }
    // Cleared in every state, so a plain FadeOut ends in silence. PlayClip therefore has to set
    // pendingClip after this call, not before it. A fade-out already running keeps its timer.
    pendingClip = nullptr;
}

void MusicManager::PlayClip(Ref<VeltoEngine::AudioClip> clip, int32_t hold)
{
    // A damaged scene's playlist may have lost a clip: the music goes on as
    // it is, and each such request is logged (they come once per restart or
    // boss, not per frame).
    if (!VeltoEngine::Object::Exists(clip))
    {
        LogUnusableData(Ref<VeltoEngine::Component>(this),
                        "MusicManager: the clip to play (playlist or alternateClip) is missing; the music goes on");
        return;
    }
    Ref<System::String> name = clip->get_name();
    Ref<VeltoEngine::AudioClip> playing = source->get_clip();
    // Clips are compared by name. A request for the clip already playing at full level changes
    // nothing, not even holdClip. While that clip is still fading in, the request does not stop
    // here and the clip is faded out and started again.
    if (VeltoEngine::Object::Exists(playing) && name->ContentEquals(playing->get_name().Get()) && state == kFadePlaying)
        return;
    holdClip = hold;
    // Changes the state that the next test reads: from playing or fading in it becomes fading out,
    // from stopped it stays stopped. A request that arrives during a fade-out replaces the pending
    // clip without lengthening the fade, so the last request wins.
    FadeOut();
    if (state != kFadeStopped)
    {
        // Fading out (or paused): the clip starts when a fade-out ends.
        pendingClip = clip;
        return;
    }
    source->set_clip(clip);
    StartFadeIn();
}

void MusicManager::FixedUpdate()
{
    // One fixed step of the current state. The stopped and paused cases are where Stop and Pause
    // take effect on the component, since they change only the state.
    switch (state)
    {
    case kFadeStopped:
    case kFadePaused:
        set_enabled(false);
        break;
    case kFadePlaying:
        PlayingStep();
        break;
    case kFadingIn:
        FadeInStep();
        break;
    case kFadingOut:
        FadeOutStep();
        break;
    default:
        break;
    }
}

void MusicManager::PlayingStep()
{
    // With the clip held, or with fewer than two tracks, there is no next track to change to, so
    // stepping ends until a new fade enables the component.
    if (holdClip == 1 || playlist->Count() < 2)
    {
        set_enabled(false);
        return;
    }
    // Begins the change early so the fade-out fits into the end of the track: at length 180 s and
    // fadeOutTime 1 it starts at 179 s.
    if (source->get_time() >= source->get_clip()->get_length() - fadeOutTime)
    {
        // The index moves on before the old track has faded, so GetCurrentTrack already names the
        // next one. With three tracks it runs 0, 1, 2, 0.
        ++trackIndex;
        if (trackIndex >= playlist->Count())
            trackIndex = 0;
        PlayClip((*playlist)[trackIndex], 0);
    }
}

void MusicManager::FadeInStep()
{
    fadeTimer += VeltoEngine::Time::get_fixedDeltaTime();
    if (fadeTimer >= fadeInTime)
    {
        // Clamped so the last volume comes from the curve at exactly 1, however far the step
        // overshot.
        fadeTimer = fadeInTime;
        state = kFadePlaying;
        // Only the playlist needs watching for the track's end.
        set_enabled(holdClip == 0);
    }
    source->set_volume(fadeCurve->Evaluate(fadeTimer / fadeInTime) * targetVolume);
}

void MusicManager::FadeOutStep()
{
    fadeTimer -= VeltoEngine::Time::get_fixedDeltaTime();
    if (fadeTimer <= 0.0f)
    {
        fadeTimer = 0.0f;
        // Disabled before the pending clip is looked at, because StartFadeIn enables the component
        // again; the other order would freeze the new fade.
        set_enabled(false);
        // The state must be stopped before StartFadeIn is called. Left at fading out, it would
        // take the turn-round branch and never call PlayNow on the new clip.
        state = kFadeStopped;
        if (pendingClip.GetObject() != nullptr)
        {
            source->set_clip(pendingClip);
            pendingClip = nullptr;
            StartFadeIn();
        }
    }
    // Also runs after StartFadeIn has begun the next clip. The timer is 0 then, so this repeats
    // the starting volume already set there.
    source->set_volume(fadeCurve->Evaluate(fadeTimer / fadeOutTime) * targetVolume);
}

Ref<VeltoEngine::AudioClip> MusicManager::GetCurrentTrack()
{
    // The playlist's position, not necessarily what is heard: while a boss is present the
    // alternate clip plays and this still returns the track to come back to.
    return (*playlist)[trackIndex];
}

void MusicManager::SetListenerOn(bool on)
{
    // The listener's volume covers every sound heard through it, not just this manager's source.
    VeltoEngine::AudioListener::set_volume(on ? 1.0f : 0.0f);
}

void MusicManager::RestoreMusic()
{
    const int32_t mode = SoundMode();
    if (bossCount > 0)
    {
        // When the music was stopped beforehand, PlayClip finds the stopped state and fades the
        // track in at once, without a fade-out.
        if (mode == 1)
            PlayClip((*playlist)[trackIndex], 0);
        // The restart forgets the bosses of the last attempt. A count left above zero would keep
        // the next boss from being seen as the first, and the music would not change.
        bossCount = 0;
    }
    else if (mode == 1)
    {
        PlayClip((*playlist)[trackIndex], 0);
    }
    else
    {
        PlayClip(alternateClip, 1);
    }
}

void MusicManager::Stop()
{
    FadeTransportStop(*this);
}

void MusicManager::Pause()
{
    FadeTransportPause(*this);
}

void MusicManager::Resume()
{
    FadeTransportResume(*this);
}

void MusicManager::PlayAtTargetVolume()
{
    FadeTransportPlayAt(*this, targetVolume);
}

void MusicManager::PlayDelayed(uint64_t delaySamples)
{
    FadeTransportPlayDelayed(*this, delaySamples);
}

bool MusicManager::IsPlaying()
{
    // Asks the source itself, so the answer can differ from state.
    return source->get_isPlaying();
}

void MusicManager::UseAlternateClip()
{
    // Prepares clip and target level only. Playback, the source's current volume and holdClip are
    // left to the caller, for example through PlayAtTargetVolume.
    source->set_clip(alternateClip);
    targetVolume = alternateVolume;
}

void MusicManager::UseCurrentTrack()
{
    source->set_clip((*playlist)[trackIndex]);
    targetVolume = playlistVolume;
}

void MusicManager::OnBossAppeared(Ref<Monster>)
{
    const int32_t mode = SoundMode();
    // Counted in every sound mode, but only the step from 0 to 1 changes the music. With two
    // bosses the count goes 0, 1, 2, and the alternate clip is requested once.
    const int32_t before = bossCount++;
    // The alternate clip plays at the playlist's target volume.
    if (before == 0 && mode == 1)
        PlayClip(alternateClip, 1);
}

void MusicManager::OnBossRemoved(Ref<Monster>)
{
    const int32_t mode = SoundMode();
    --bossCount;
    // Other bosses are still on the field, so the alternate clip stays.
    if (bossCount > 0)
        return;
    if (mode == 1)
        PlayClip((*playlist)[trackIndex], 0);
    // Brings an unmatched removal back from -1 to 0. At -1 the next boss would not count as the
    // first.
    bossCount = 0;
}

void MusicManager::OnMonsterEscaped(Ref<Monster> monster)
{
    // Without this an escaped boss would leave the music in boss mode.
    if (monster.GetObject() != nullptr && monster->IsBoss())
        OnBossRemoved(monster);
}

// Registers fields and methods by name with the script runtime. Fields marked kRunTime are left
// out of serialization, since Awake, Start and the fades rebuild them; the others can carry scene
// settings.
void MusicManager::DescribeClass(ambrel::ClassBuilder<MusicManager>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MusicManager, fadeInTime)
        .VELTO_FIELD(MusicManager, fadeOutTime)
        .VELTO_FIELD(MusicManager, fadeCurve)
        .VELTO_FIELD(MusicManager, playlistVolume)
        .VELTO_FIELD(MusicManager, fadeInOnStart)
        .VELTO_FIELD(MusicManager, alternateClip)
        .VELTO_FIELD(MusicManager, alternateVolume)
        .VELTO_FIELD(MusicManager, playlist)
        .VELTO_FIELD(MusicManager, playOnStart)
        .VELTO_FIELD(MusicManager, source, kRunTime)
        .VELTO_FIELD(MusicManager, state, kRunTime)
        .VELTO_FIELD(MusicManager, holdClip, kRunTime)
        .VELTO_FIELD(MusicManager, pendingClip, kRunTime)
        .VELTO_FIELD(MusicManager, bossCount, kRunTime)
        .VELTO_FIELD(MusicManager, trackIndex, kRunTime)
        .VELTO_FIELD(MusicManager, fadeTimer, kRunTime)
        .VELTO_FIELD(MusicManager, targetVolume, kRunTime)
        .VELTO_FIELD(MusicManager, bossDiedHandler, kRunTime)
        .VELTO_FIELD(MusicManager, bossEscapedHandler, kRunTime)
        .VELTO_FIELD(MusicManager, bossAppearedHandler, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(MusicManager, PlayClip)
        .VELTO_METHOD(MusicManager, FadeOut)
        .VELTO_METHOD(MusicManager, StartFadeIn)
        .VELTO_METHOD(MusicManager, IsBossPresent)
        .VELTO_METHOD(MusicManager, GetCurrentTrack)
        .VELTO_METHOD(MusicManager, SetListenerOn, kStatic)
        .VELTO_METHOD(MusicManager, RestoreMusic, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(MusicManager, Stop)
        .VELTO_METHOD(MusicManager, Pause)
        .VELTO_METHOD(MusicManager, Resume)
        .VELTO_METHOD(MusicManager, PlayAtTargetVolume)
        .VELTO_METHOD(MusicManager, PlayDelayed)
        .VELTO_METHOD(MusicManager, IsPlaying)
        .VELTO_METHOD(MusicManager, UseAlternateClip)
        .VELTO_METHOD(MusicManager, UseCurrentTrack)
        .VELTO_METHOD(MusicManager, PlayingStep)
        .VELTO_METHOD(MusicManager, FadeInStep)
        .VELTO_METHOD(MusicManager, FadeOutStep)
        .VELTO_METHOD(MusicManager, OnBossAppeared)
        .VELTO_METHOD(MusicManager, OnBossRemoved)
        .VELTO_METHOD(MusicManager, OnMonsterEscaped);
}

// ---- AudioFader ----

void AudioFader::Start()
{
    source = get_gameObject()->GetComponent<VeltoEngine::AudioSource>();
    source->set_volume(volume);
    // A source that does not play on awake stays in the stopped state until a caller starts it.
    if (!source->get_playOnAwake())
        return;
    if (fadeInOnStart)
        StartFadeIn();
    else
        state = kFadePlaying;
}

void AudioFader::StartFadeIn()
{
    switch (state)
    {
    case kFadingOut:
        state = kFadingIn;
        // Keeps the fraction of the fade, as in MusicManager. With two curves the volume is
        // continuous only where both have the same value at that fraction.
        fadeTimer = fadeTimer / fadeOutTime * fadeInTime;
        break;
    case kFadeStopped:
    case kFadePaused:
        state = kFadingIn;
        fadeTimer = 0.0f;
        // The curve's value is the source volume itself, not a share of the volume field.
        source->set_volume(fadeInCurve->Evaluate(0.0f));
        source->PlayNow();
        set_enabled(true);
        break;
    default:
        break;
    }
}

void AudioFader::FadeOut()
{
    if (state == kFadingIn)
    {
        state = kFadingOut;
        fadeTimer = fadeTimer / fadeInTime * fadeOutTime;
    }
    else if (state == kFadePlaying)
    {
        state = kFadingOut;
        fadeTimer = fadeOutTime;
        set_enabled(true);
    }
}

void AudioFader::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    // Playing needs no watching here, as there is no next track, so it disables the component just
    // like stopped and paused.
    switch (state)
    {
    case kFadeStopped:
    case kFadePaused:
    case kFadePlaying:
        set_enabled(false);
        break;
    case kFadingIn:
        fadeTimer += dt;
        if (fadeTimer >= fadeInTime)
        {
            fadeTimer = fadeInTime;
            set_enabled(false);
            state = kFadePlaying;
        }
        source->set_volume(fadeInCurve->Evaluate(fadeTimer / fadeInTime));
        break;
    case kFadingOut:
        fadeTimer -= dt;
        if (fadeTimer <= 0.0f)
        {
            fadeTimer = 0.0f;
            set_enabled(false);
            state = kFadeStopped;
        }
        // The timer falls, so this curve is read from 1 down to 0: its value at 0 is the level the
        // fade ends on.
        source->set_volume(fadeOutCurve->Evaluate(fadeTimer / fadeOutTime));
        break;
    default:
        break;
    }
}

void AudioFader::Stop()
{
    FadeTransportStop(*this);
}

void AudioFader::Pause()
{
    FadeTransportPause(*this);
}

void AudioFader::Resume()
{
    FadeTransportResume(*this);
}

void AudioFader::PlayAtVolume()
{
    FadeTransportPlayAt(*this, volume);
}

void AudioFader::PlayDelayed(uint64_t delaySamples)
{
    FadeTransportPlayDelayed(*this, delaySamples);
}

bool AudioFader::IsPlaying()
{
    return source->get_isPlaying();
}

void AudioFader::DescribeClass(ambrel::ClassBuilder<AudioFader>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(AudioFader, fadeInTime)
        .VELTO_FIELD(AudioFader, fadeOutTime)
        .VELTO_FIELD(AudioFader, fadeInCurve)
        .VELTO_FIELD(AudioFader, fadeOutCurve)
        .VELTO_FIELD(AudioFader, volume)
        .VELTO_FIELD(AudioFader, fadeInOnStart)
        .VELTO_FIELD(AudioFader, source, kRunTime)
        .VELTO_FIELD(AudioFader, state, kRunTime)
        .VELTO_FIELD(AudioFader, fadeTimer, kRunTime)
        .VELTO_METHOD(AudioFader, StartFadeIn)
        .VELTO_METHOD(AudioFader, FadeOut)
        .VELTO_METHOD(AudioFader, Stop)
        .VELTO_METHOD(AudioFader, Pause)
        .VELTO_METHOD(AudioFader, Resume)
        .VELTO_METHOD(AudioFader, PlayAtVolume)
        .VELTO_METHOD(AudioFader, PlayDelayed)
        .VELTO_METHOD(AudioFader, IsPlaying);
}
} // namespace tovanix
