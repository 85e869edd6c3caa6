/*
 * Checks how a sound player maps ids to voice pools, and how those pools create, reuse and stop
 * voices. Configure hands pools to the player and wakes it; the tests then play by id, advance the
 * mixer block by block and compare the playing state of each voice. The player's static instance
 * is shared between tests, so it is cleared both before waking and on teardown.
 */
#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Tests/Effects/SoundFixture.h"

namespace GameTests
{
namespace
{
using tovanix::SoundPlayer;
using tovanix::SoundVoicePool;

// A sound player whose pools clone voice prefabs of a 0.5 s clip.
class SoundPlayerTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        m_Clip = MakeClip("shot", 0.5f);
        m_Prefab = MakeObject("VoicePrefab");
        // The prefab carries the source and clip, so a voice cloned from it is ready to play.
        AddSource(m_Prefab, m_Clip);
        m_PlayerObject = MakeObject("Sounds");
        s_Player = Add<SoundPlayer>(m_PlayerObject);
    }
    void TearDown() override
    {
        // Both references are static and would outlast this test's objects, so they are dropped
        // before the base fixture destroys its world.
        s_Player = nullptr;
        Statics<SoundPlayer>().Instance = nullptr;
        SoundFixture::TearDown();
    }

    Ref<SoundVoicePool> Pool(int32_t id, int32_t maxVoices)
    {
        Ref<SoundVoicePool> pool = New<SoundVoicePool>();
        pool->prefab = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Prefab));
        pool->soundId = id;
        pool->maxVoices = maxVoices;
        return pool;
    }
    // Configures the pools and wakes the player again.
    void Configure(std::initializer_list<Ref<SoundVoicePool>> pools)
    {
        // The array has to be in place before Awake, which registers the pools by id.
        s_Player->pools = Array<SoundVoicePool>::New(static_cast<int32_t>(pools.size()));
        int32_t i = 0;
        for (const Ref<SoundVoicePool>& pool : pools)
            (*s_Player->pools)[i++] = pool;
        // The player made in SetUp has already claimed the instance. Clearing it lets this second
        // Awake start as a first one would.
        Statics<SoundPlayer>().Instance = nullptr;
        s_Player->Awake();
    }
    // One entry per voice created so far, in creation order, not one per allowed voice: a pool of
    // three that has played twice gives two entries.
    static std::vector<bool> Playing(Ref<SoundVoicePool> pool)
    {
        std::vector<bool> playing;
        for (Ref<VeltoEngine::AudioSource> voice : *pool->voices)
            playing.push_back(voice->get_isPlaying());
        return playing;
    }
    // Voices are cloned as children of the player, so the child count shows whether a call made a
    // new object or reused one.
    int32_t VoiceObjects() { return s_Player->get_transform()->get_childCount(); }

    AudioClip* m_Clip = nullptr;
    GameObject* m_Prefab = nullptr;
    GameObject* m_PlayerObject = nullptr;
    // Static so that the captureless lambdas given to RaisedClassName can name it.
    static inline Ref<SoundPlayer> s_Player;
};

TEST_F(SoundPlayerTest, TheSilentIdAndADisabledPlayerPlayNothingWhileStopsStillWork)
{
    Ref<SoundVoicePool> silent = Pool(SoundPlayer::kSilentSoundId, 1);
    Ref<SoundVoicePool> shot = Pool(1, 3);
    Configure({silent, shot});
    // The silent id is registered with room for one voice, so an empty list afterwards is due to
    // the id itself and not to a full or unknown pool.
    s_Player->Play(50);
    s_Player->PlayWithPitch(50, 2.0f);
    EXPECT_EQ(silent->voices->get_Count(), 0);

    s_Player->Play(1);
    s_Player->Play(1);
    // Two of three voices are in use, so there is still room. The list staying at two entries
    // shows that the disabled player made nothing.
    s_Player->soundEnabled = false;
    s_Player->Play(1);
    s_Player->PlayWithPitch(1, 1.5f);
    EXPECT_EQ(Playing(shot), (std::vector<bool>{true, true}));
    // The player is still disabled here: the flag holds back new sounds but not stops.
    s_Player->StopSound(1);
    EXPECT_EQ(Playing(shot), (std::vector<bool>{false, false}));

    s_Player->soundEnabled = true;
    s_Player->Play(1);
    s_Player->soundEnabled = false;
    s_Player->StopAll();
    EXPECT_EQ(Playing(shot), (std::vector<bool>{false, false}));
}

TEST_F(SoundPlayerTest, AFullPoolDropsTheSoundAndReusesTheFirstFinishedVoice)
{
    Ref<SoundVoicePool> shot = Pool(1, 3);
    Configure({shot});
    s_Player->Play(1);
    AudioFrames(2); // the first voice is 0.25 s into its 0.5 s clip
    s_Player->Play(1);
    s_Player->Play(1);
    EXPECT_EQ(Playing(shot), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(VoiceObjects(), 3);

    // All three playing: the fourth is silent and clones nothing.
    s_Player->Play(1);
    EXPECT_EQ(shot->voices->get_Count(), 3);
    EXPECT_EQ(VoiceObjects(), 3);

    AudioFrames(3); // the first voice has ended, the others have not
    // The first voice has had five blocks, 0.625 s, against a clip of 0.5 s; the other two have
    // had three, 0.375 s.
    EXPECT_EQ(Playing(shot), (std::vector<bool>{false, true, true}));
    // The pool is at its limit, so this sound can only take over the finished first voice. The
    // object count stays at three.
    s_Player->PlayWithPitch(1, 2.0f);
    EXPECT_EQ(Playing(shot), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(VoiceObjects(), 3);
}

TEST_F(SoundPlayerTest, APoolOfNoVoicesNeverPlaysAndStopOneStopsTheEarlierVoice)
{
    Ref<SoundVoicePool> none = Pool(2, 0);
    Ref<SoundVoicePool> shot = Pool(1, 10);
    Configure({none, shot});
    // A limit of zero is a valid setup: the id is known, so nothing is raised, and no voice is
    // cloned.
    s_Player->Play(2);
    EXPECT_EQ(none->voices->get_Count(), 0);
    EXPECT_EQ(VoiceObjects(), 0);

    s_Player->Play(1);
    s_Player->Play(1);
    s_Player->StopOne(1);
    EXPECT_EQ(Playing(shot), (std::vector<bool>{false, true}));
    // The first voice has already stopped, so this call passes over it and stops the second one.
    s_Player->StopOne(1);
    EXPECT_EQ(Playing(shot), (std::vector<bool>{false, false}));
}

TEST_F(SoundPlayerTest, ADuplicateIdEndsRegistrationButStopAllReachesEveryPool)
{
    Ref<SoundVoicePool> first = Pool(1, 2);
    Ref<SoundVoicePool> second = Pool(1, 2);
    Ref<SoundVoicePool> later = Pool(3, 2);
    // The array is filled by hand because Awake is expected to raise, which Configure does not
    // catch.
    s_Player->pools = Array<SoundVoicePool>::New(3);
    (*s_Player->pools)[0] = first;
    (*s_Player->pools)[1] = second;
    (*s_Player->pools)[2] = later;
    // Awake registers pools in array order. The first takes id 1, the second raises on the same
    // id, and the third is not reached, so id 3 stays unknown.
    EXPECT_EQ(RaisedClassName([] { s_Player->Awake(); }), "ArgumentException");

    s_Player->Play(1);
    EXPECT_EQ(RaisedClassName([] { s_Player->Play(3); }), "KeyNotFoundException");
    EXPECT_EQ(RaisedClassName([] { s_Player->StopSound(3); }), "KeyNotFoundException");
    // Voices the unregistered pools made some other way still stop.
    second->AddVoice(true);
    later->AddVoice(true);
    // StopAll does not depend on the id lookup, so it also reaches the two pools that Awake failed
    // to register.
    s_Player->StopAll();
    EXPECT_EQ(Playing(first), (std::vector<bool>{false}));
    EXPECT_EQ(Playing(second), (std::vector<bool>{false}));
    EXPECT_EQ(Playing(later), (std::vector<bool>{false}));
}

TEST_F(SoundPlayerTest, ASecondPlayerLogsOnceAndTakesOver)
{
    // Capturing starts after SetUp made the first player, so the single message belongs to the
    // second, and it names the new object.
    ScopedLogCapture log;
    Ref<SoundPlayer> second = Add<SoundPlayer>(MakeObject("MoreSounds"));
    EXPECT_EQ(SoundPlayer::get_Instance().GetObject(), second.GetObject());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("MoreSounds"), std::string::npos);
}
} // namespace
} // namespace GameTests
