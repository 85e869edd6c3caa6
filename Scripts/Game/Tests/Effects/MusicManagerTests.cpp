#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/SoundFixture.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace GameTests
{
namespace
{
using tovanix::MusicManager;
using VeltoEngine::AnimationCurve;

// A music object whose source starts on track 0; three 4 s tracks and a 4 s
// alternate clip; fade-in 2 s, fade-out 1 s on a straight curve; one fixed
// step (0.125 s) mixes one audio block first.
class MusicManagerTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        for (const char* name : {"Track0", "Track1", "Track2"})
            m_Tracks.push_back(MakeClip(name, 4.0f));
        m_Alternate = MakeClip("Boss", 4.0f);
        m_Object = MakeObject("Music");
        s_Source = AddSource(m_Object, m_Tracks[0]);
    }
    void TearDown() override
    {
        s_Music = nullptr;
        s_Source = nullptr;
        Statics<MusicManager>().Instance = nullptr;
        SoundFixture::TearDown();
        VeltoEngine::PlayerPrefs::DeleteKey(tovanix::Text(tovanix::kSoundModeKey));
        // The manager's OnDestroy removed its boss and escape listeners.
        EXPECT_EQ(Statics<tovanix::GameStatus>().MonsterEscaped.GetObject(), nullptr);
        EXPECT_EQ(tovanix::MonsterBoss::s_Events.Appeared.GetObject(), nullptr);
        EXPECT_EQ(tovanix::MonsterBoss::s_Events.Died.GetObject(), nullptr);
    }

    // The manager, configured while its object is inactive, then woken and
    // started with the sound mode.
    void MakeMusic(int32_t tracks, int32_t soundMode)
    {
        VeltoEngine::PlayerPrefs::SetInt(tovanix::Text(tovanix::kSoundModeKey), soundMode);
        Ref<VeltoEngine::GameObject> object = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Object));
        object->SetActive(false);
        s_Music = Add<MusicManager>(m_Object);
        s_Music->fadeCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        s_Music->alternateClip = ScriptClip(m_Alternate);
        s_Music->playlist = Array<VeltoEngine::AudioClip>::New(tracks);
        for (int32_t i = 0; i < tracks; ++i)
            (*s_Music->playlist)[i] = ScriptClip(m_Tracks[static_cast<size_t>(i)]);
        object->SetActive(true);
        ASSERT_EQ(s_Music->source.GetObject(), s_Source.GetObject());
        s_Music->Start();
    }
    // One fixed step: the audio moves on, then the manager steps if enabled.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            AudioFrames(1);
            if (s_Music->get_enabled())
                s_Music->FixedUpdate();
        }
    }
    // Steps until the manager is in the state (at most limit steps).
    int StepUntil(int32_t state, int limit = 200)
    {
        int steps = 0;
        while (s_Music->state != state && steps < limit)
        {
            Step();
            ++steps;
        }
        return steps;
    }
    std::string ClipName() { return tovanix::Utf8(s_Source->get_clip()->get_name()); }
    float Volume() { return s_Source->get_volume(); }

    std::vector<AudioClip*> m_Tracks;
    AudioClip* m_Alternate = nullptr;
    GameObject* m_Object = nullptr;
    static inline Ref<MusicManager> s_Music;
    static inline Ref<VeltoEngine::AudioSource> s_Source;
};

TEST_F(MusicManagerTest, ThePlaylistFadesOutOneSecondBeforeATrackEndsAndTheNextRisesFromItsStart)
{
    MakeMusic(3, 1);
    EXPECT_EQ(s_Music->state, tovanix::kFadingIn);
    EXPECT_EQ(Volume(), 0.0f);
    EXPECT_EQ(StepUntil(tovanix::kFadePlaying), 16); // 2 s of fixed steps
    EXPECT_FLOAT_EQ(Volume(), 1.0f);
    EXPECT_TRUE(s_Music->get_enabled()); // watching for the track's end

    // Full volume until one second before the end, then falling.
    StepUntil(tovanix::kFadingOut);
    EXPECT_GE(s_Source->get_time(), 3.0f);
    EXPECT_LT(s_Source->get_time(), 3.0f + 2 * kStep);
    EXPECT_EQ(s_Music->trackIndex, 1);
    EXPECT_EQ(ClipName(), "Track0");
    Step(4);
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    Step(4);
    // Silent at the end: track 1 starts from its beginning and rises for 2 s.
    EXPECT_EQ(s_Music->state, tovanix::kFadingIn);
    EXPECT_EQ(ClipName(), "Track1");
    EXPECT_EQ(Volume(), 0.0f);
    EXPECT_TRUE(s_Source->get_isPlaying());
    EXPECT_LE(s_Source->get_time(), kStep);
    Step(8);
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    Step(8);
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);

    StepUntil(tovanix::kFadingOut);
    EXPECT_EQ(s_Music->trackIndex, 2);
    StepUntil(tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Track2");
    StepUntil(tovanix::kFadingOut);
    EXPECT_EQ(s_Music->trackIndex, 0); // wrapped
    StepUntil(tovanix::kFadingIn);
    EXPECT_EQ(ClipName(), "Track0");
}

TEST_F(MusicManagerTest, AnEmptyPlaylistIsTheSourceClipAndOneTrackNeverAdvances)
{
    MakeMusic(0, 1);
    ASSERT_EQ(s_Music->playlist->Count(), 1);
    EXPECT_EQ(tovanix::Utf8(s_Music->GetCurrentTrack()->get_name()), "Track0");
    StepUntil(tovanix::kFadePlaying);
    Step(); // the first playing step finds nothing to watch
    EXPECT_FALSE(s_Music->get_enabled());
    for (int i = 0; i < 40; ++i)
    {
        AudioFrames(1);
        s_Music->FixedUpdate(); // even if called, nothing advances
    }
    EXPECT_EQ(s_Music->trackIndex, 0);
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);
}

TEST_F(MusicManagerTest, PlayClipOfThePlayingClipIsNothingButDuringAFadeInRestartsIt)
{
    MakeMusic(3, 1);
    Ref<VeltoEngine::AudioClip> first = ScriptClip(m_Tracks[0]);
    Step(8); // half-way in
    s_Music->PlayClip(first, 0);
    EXPECT_EQ(s_Music->state, tovanix::kFadingOut);
    EXPECT_FLOAT_EQ(s_Music->fadeTimer, 0.5f); // the reached fraction carries over
    EXPECT_EQ(s_Music->pendingClip.GetObject(), first.GetObject());
    Step(4);
    EXPECT_EQ(s_Music->state, tovanix::kFadingIn);
    EXPECT_LE(s_Source->get_time(), kStep); // from its beginning again

    StepUntil(tovanix::kFadePlaying);
    const float at = s_Source->get_time();
    s_Music->PlayClip(first, 1);
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);
    EXPECT_EQ(s_Music->holdClip, 0);
    EXPECT_EQ(s_Source->get_time(), at);
    // No clip (a damaged scene's playlist) leaves the music as it is.
    ScopedLogCapture log;
    EXPECT_EQ(RaisedClassName([] { s_Music->PlayClip(nullptr, 0); }), "");
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(MusicManagerTest, TheLastPlayClipOfAFadeOutWinsAndReversedFadesKeepTheCurveInput)
{
    MakeMusic(3, 1);
    StepUntil(tovanix::kFadePlaying);
    s_Music->PlayClip(ScriptClip(m_Tracks[1]), 0);
    s_Music->PlayClip(ScriptClip(m_Tracks[2]), 0);
    EXPECT_EQ(tovanix::Utf8(s_Music->pendingClip->get_name()), "Track2");

    // Half-way out, turned into a fade-in: input 0.5 of the fade-in, and the
    // other way round; a fade-out drops the pending clip.
    Step(4);
    EXPECT_FLOAT_EQ(Volume(), 0.5f);
    s_Music->StartFadeIn();
    EXPECT_EQ(s_Music->state, tovanix::kFadingIn);
    EXPECT_FLOAT_EQ(s_Music->fadeTimer / s_Music->fadeInTime, 0.5f);
    Step(1);
    EXPECT_FLOAT_EQ(Volume(), 0.5625f);
    s_Music->FadeOut();
    EXPECT_EQ(s_Music->pendingClip.GetObject(), nullptr);
    EXPECT_FLOAT_EQ(s_Music->fadeTimer / s_Music->fadeOutTime, 0.5625f);
}

TEST_F(MusicManagerTest, TheAlternateClipStaysUntilTheLastBossIsRemovedOrHasEscaped)
{
    MakeMusic(3, 1);
    StepUntil(tovanix::kFadePlaying);
    Ref<tovanix::Monster> boss = Add<tovanix::Monster>(MakeObject("Boss"));
    boss->SetBoss(true);
    Ref<tovanix::Monster> grunt = Add<tovanix::Monster>(MakeObject("Grunt"));

    s_Music->OnBossAppeared(boss);
    s_Music->OnBossAppeared(boss);
    EXPECT_TRUE(s_Music->IsBossPresent());
    StepUntil(tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Boss");
    EXPECT_FLOAT_EQ(Volume(), 1.0f);      // the playlist's target volume
    EXPECT_FALSE(s_Music->get_enabled()); // held: no track end to watch

    s_Music->OnBossRemoved(boss);
    EXPECT_EQ(s_Music->bossCount, 1);
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);
    // Escapes reach the manager through the hub; only a boss counts.
    Ref<tovanix::GameStatusMonsterHandler> escaped = Statics<tovanix::GameStatus>().MonsterEscaped;
    ASSERT_NE(escaped.GetObject(), nullptr);
    escaped->Invoke(grunt);
    EXPECT_EQ(s_Music->bossCount, 1);
    escaped->Invoke(boss);
    EXPECT_EQ(s_Music->bossCount, 0);
    EXPECT_EQ(s_Music->state, tovanix::kFadingOut);
    StepUntil(tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Track0");
    EXPECT_TRUE(s_Music->get_enabled());
}

TEST_F(MusicManagerTest, ABossStartingUpSwitchesToTheAlternateClipAndItsDeathSwitchesBack)
{
    MakeMusic(3, 1);
    StepUntil(tovanix::kFadePlaying);
    Ref<tovanix::MonsterBoss> boss = Add<tovanix::MonsterBoss>(MakeObject("Boss"));
    {
        ScopedLogCapture log; // a boss without a path says so
        boss->Activate();     // raises Appeared
    }
    EXPECT_EQ(s_Music->bossCount, 1);
    EXPECT_EQ(s_Music->state, tovanix::kFadingOut);
    StepUntil(tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Boss");

    Ref<tovanix::MonsterBossHandler> died = tovanix::MonsterBoss::s_Events.Died;
    ASSERT_NE(died.GetObject(), nullptr);
    died->Invoke(boss);
    EXPECT_EQ(s_Music->bossCount, 0);
    StepUntil(tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Track0");
}

TEST_F(MusicManagerTest, TheRestartBringsThePlaylistBackAndClearsTheBosses)
{
    MakeMusic(3, 1);
    StepUntil(tovanix::kFadePlaying);
    s_Music->OnBossAppeared(nullptr);
    StepUntil(tovanix::kFadePlaying);
    s_Music->RestoreMusic();
    EXPECT_EQ(s_Music->bossCount, 0);
    StepUntil(tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Track0");
}

// A damaged scene's playlist without the clip a restart asks for: the
// restart logs it once and goes on with the music as it was.
TEST_F(MusicManagerTest, ARestartToAMissingClipLogsItAndKeepsTheMusic)
{
    MakeMusic(3, 1);
    StepUntil(tovanix::kFadePlaying);
    (*s_Music->playlist)[s_Music->trackIndex] = nullptr;
    ScopedLogCapture log;
    EXPECT_EQ(RaisedClassName([] { s_Music->RestoreMusic(); }), "");
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"Music: MusicManager: the clip to play (playlist or alternateClip) "
                                       "is missing; the music goes on"});
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);
    EXPECT_EQ(ClipName(), "Track0");
}

TEST_F(MusicManagerTest, SoundModesAtStart)
{
    // -1: everything muted, no music.
    MakeMusic(3, -1);
    EXPECT_EQ(ListenerVolume(), 0.0f);
    EXPECT_EQ(s_Music->state, tovanix::kFadeStopped);
    EXPECT_FALSE(s_Source->get_isPlaying());
    tovanix::MusicManager::SetListenerOn(true);
    EXPECT_EQ(ListenerVolume(), 1.0f);

    // 0: the alternate clip at its own volume, held.
    VeltoEngine::PlayerPrefs::SetInt(tovanix::Text(tovanix::kSoundModeKey), 0);
    s_Music->Start();
    EXPECT_EQ(ClipName(), "Boss");
    EXPECT_FLOAT_EQ(s_Music->targetVolume, 0.85f);
    StepUntil(tovanix::kFadePlaying);
    EXPECT_FLOAT_EQ(Volume(), 0.85f);
    EXPECT_FALSE(s_Music->get_enabled());
    // A boss in mode 0 switches nothing; its removal still clears the count.
    s_Music->OnBossAppeared(nullptr);
    EXPECT_EQ(s_Music->state, tovanix::kFadePlaying);
    s_Music->OnBossRemoved(nullptr);
    EXPECT_EQ(s_Music->bossCount, 0);
    EXPECT_EQ(ClipName(), "Boss");
}

// The fader on the frame step: its own in and out curves, no target volume.
TEST_F(MusicManagerTest, TheFaderFadesOnTheFrameStep)
{
    GameObject* object = MakeObject("Dialog");
    Ref<VeltoEngine::GameObject> script = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
    script->SetActive(false);
    Ref<VeltoEngine::AudioSource> source = AddSource(object, m_Alternate);
    static_cast<AudioSource*>(source->NativePointer())->m_PlayOnAwake = true;
    Ref<tovanix::AudioFader> fader = Add<tovanix::AudioFader>(object);
    fader->fadeInCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    fader->fadeOutCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 0.5f);
    fader->volume = 0.25f;
    script->SetActive(true);
    fader->Start();
    EXPECT_EQ(fader->state, tovanix::kFadingIn);
    EXPECT_EQ(source->get_volume(), 0.0f);
    SetFrameDelta(0.5f);
    fader->Update();
    fader->Update();
    EXPECT_FLOAT_EQ(source->get_volume(), 0.5f);
    fader->Update();
    fader->Update();
    EXPECT_EQ(fader->state, tovanix::kFadePlaying);
    EXPECT_FALSE(fader->get_enabled());
    EXPECT_FLOAT_EQ(source->get_volume(), 1.0f);

    fader->FadeOut();
    EXPECT_TRUE(fader->get_enabled());
    fader->Update();
    EXPECT_FLOAT_EQ(source->get_volume(), 0.25f);
    fader->StartFadeIn(); // half-way out: half-way in
    EXPECT_FLOAT_EQ(fader->fadeTimer, 1.0f);
    fader->FadeOut();
    fader->Update();
    fader->Update();
    EXPECT_EQ(fader->state, tovanix::kFadeStopped);
    EXPECT_EQ(source->get_volume(), 0.0f);
    EXPECT_FALSE(fader->get_enabled());
    fader->PlayAtVolume();
    EXPECT_FLOAT_EQ(source->get_volume(), 0.25f);
    EXPECT_TRUE(fader->IsPlaying());
}
} // namespace
} // namespace GameTests
