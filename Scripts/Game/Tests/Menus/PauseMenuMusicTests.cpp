/*
 * Presses the pause menu's sound button while a real music manager plays through stepped audio
 * blocks, and checks that the saved mode, the two marks, the listener volume and the playing clip
 * agree after each press. The setup brings the music to a steady playing state before the menu is
 * created, so a test starts in mode 1 on the first track. Each test then hands a table of expected
 * outcomes to one helper, which presses once per row and, where a clip is expected, lets the music
 * settle before it goes on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/PauseMenu.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/Effects/SoundFixture.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::MusicManager;
using tovanix::PauseMenu;

// The pause menu's sound button against a live music manager: two 4 s tracks
// and a 4 s alternate clip "Boss", one fixed step per audio block.
class PauseMenuMusicTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // Saved before the manager and the menu exist, so that both start from mode 1 and not from
        // a value an earlier test left in the preferences.
        VeltoEngine::PlayerPrefs::SetInt(tovanix::Text(tovanix::kSoundModeKey), 1);
        m_Tracks = {MakeClip("Track0", 4.0f), MakeClip("Track1", 4.0f)};
        GameObject* object = MakeObject("Music");
        s_Source = AddSource(object, m_Tracks[0]);
        Ref<VeltoEngine::GameObject> script = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
        // The object stays inactive while the manager is added and its curve, clips and playlist
        // are filled in. It is activated only once they are complete.
        script->SetActive(false);
        s_Music = Add<MusicManager>(object);
        s_Music->fadeCurve = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        s_Music->alternateClip = ScriptClip(MakeClip("Boss", 4.0f));
        s_Music->playlist = Array<VeltoEngine::AudioClip>::New(2);
        for (int32_t i = 0; i < 2; ++i)
            (*s_Music->playlist)[i] = ScriptClip(m_Tracks[static_cast<size_t>(i)]);
        script->SetActive(true);
        s_Music->Start();
        StepUntilPlaying();

        // The sound button's achievement goes to the scene's social service.
        Add<SocialDouble>(MakeObject("Social"));
        GameObject* menuObject = MakeObject("Pause");
        s_Menu = Add<PauseMenu>(menuObject);
        s_Menu->musicOffMark = AddMark(menuObject);
        s_Menu->soundOffMark = AddMark(MakeObject("SoundOffMark"));
        s_Menu->Init(); // the marks follow the saved mode 1: both hidden
    }
    void TearDown() override
    {
        // Static members outlive the fixture object that gtest builds for each test, so these
        // references are dropped by hand, before the base fixture tears down.
        s_Menu = nullptr;
        s_Music = nullptr;
        s_Source = nullptr;
        Statics<MusicManager>().Instance = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::SocialCenter>>().m_Instance = nullptr;
        SoundFixture::TearDown();
        VeltoEngine::PlayerPrefs::DeleteKey(tovanix::Text(tovanix::kSoundModeKey));
    }

    static Ref<VeltoEngine::Renderer> AddMark(GameObject* object)
    {
        auto* renderer = NewTestObject<MeshRenderer>();
        object->AddComponentInternal(renderer);
        return Ref<VeltoEngine::Renderer>::FromObject(ScriptWrapperOf(renderer));
    }
    // Runs one audio block, then the manager's fixed update if it is enabled, until the music is
    // playing. The limit of 200 blocks turns a stuck fade into a failure instead of an endless
    // loop. A failed assertion leaves only this helper; the calling test continues.
    void StepUntilPlaying()
    {
        for (int i = 0; i < 200 && s_Music->state != tovanix::kFadePlaying; ++i)
        {
            AudioFrames(1);
            if (s_Music->get_enabled())
                s_Music->FixedUpdate();
        }
        ASSERT_EQ(s_Music->state, tovanix::kFadePlaying);
    }
    static std::string ClipName() { return tovanix::Utf8(s_Source->get_clip()->get_name()); }

    struct Press
    {
        int32_t mode;
        bool musicOff;
        bool soundOff;
        float listener;
        // The clip playing once the music has settled; empty: faded out.
        const char* clip;
    };
    // Presses the sound button once per row and checks the outcome.
    void PressAndCheck(const std::vector<Press>& presses)
    {
        for (size_t i = 0; i < presses.size(); ++i)
        {
            SCOPED_TRACE("press " + std::to_string(i + 1));
            s_Menu->OnButton(tovanix::Text(PauseMenu::kSoundButton));
            const Press& expected = presses[i];
            EXPECT_EQ(tovanix::SaveManager::GetInt(tovanix::keys::kSoundMode, 1), expected.mode);
            EXPECT_EQ(s_Menu->musicOffMark->get_enabled(), expected.musicOff);
            EXPECT_EQ(s_Menu->soundOffMark->get_enabled(), expected.soundOff);
            EXPECT_FLOAT_EQ(ListenerVolume(), expected.listener);
            if (std::string(expected.clip).empty())
            {
                // Checked straight after the press, without stepping: the fade out has begun and
                // no clip waits to follow it.
                EXPECT_EQ(s_Music->state, tovanix::kFadingOut);
                EXPECT_EQ(s_Music->pendingClip.GetObject(), nullptr);
            }
            else
            {
                StepUntilPlaying();
                EXPECT_EQ(ClipName(), expected.clip);
            }
        }
    }

    std::vector<AudioClip*> m_Tracks;
    static inline Ref<MusicManager> s_Music;
    static inline Ref<VeltoEngine::AudioSource> s_Source;
    static inline Ref<PauseMenu> s_Menu;
};

TEST_F(PauseMenuMusicTest, WithoutABossTheModesCycleThroughTheAlternateClipSilenceAndThePlaylist)
{
    ASSERT_EQ(ClipName(), "Track0");
    // From mode 1 the presses give 0, then -1, then 1 again. Only -1 mutes the listener; mode 0
    // sets the music mark alone and switches to the alternate clip.
    PressAndCheck({
        {0, true, false, 1.0f, "Boss"},
        {-1, true, true, 0.0f, ""},
        {1, false, false, 1.0f, "Track0"},
    });
    // Back on the playlist, which advances again.
    EXPECT_EQ(s_Music->holdClip, 0);
}

TEST_F(PauseMenuMusicTest, WhileABossIsOnTheFieldMusicOnNeverComesBack)
{
    s_Music->OnBossAppeared(nullptr);
    StepUntilPlaying();
    ASSERT_EQ(ClipName(), "Boss");
    // With the alternate clip already playing, the first press goes from 1 straight to -1. Further
    // presses then alternate between 0 and -1 and do not reach 1.
    PressAndCheck({
        {-1, true, true, 0.0f, ""},
        {0, true, false, 1.0f, "Boss"},
        {-1, true, true, 0.0f, ""},
    });
    EXPECT_EQ(s_Music->holdClip, 1);
}
} // namespace
} // namespace GameTests
