#include "Runtime/Audio/AudioModule.h"

#include <gtest/gtest.h>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"

namespace
{
// Counts the module calls the phases make.
class RecordingAudio final : public IAudio
{
public:
    // Of all the calls, only these three are counted. The other overrides do nothing or answer
    // null, false or 0, apart from IsAudioDisabled, which answers true.
    int fixedUpdates = 0;
    int updates = 0;
    int videoUpdates = 0;
    void SetListenerPause(bool) override {}
    void SetPause(bool) override {}
    void FixedUpdate() override { ++fixedUpdates; }
    void Update() override { ++updates; }
    void NotifyVideoQuit() override {}
    void UpdateVideo() override { ++videoUpdates; }
    void NotifyVideoSceneChange() override {}
    void NotifyVideoHook1() override {}
    void NotifyVideoHook2() override {}
    AudioClip* CreateClipFromStream(IAudioClipStream*, const char*, uint32_t) override { return nullptr; }
    bool IsSupportedAudioType(const char*) override { return false; }
    FMOD::DSP* GetOrCreateFilterDSP(AudioCustomFilter*) override { return nullptr; }
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour*) override { return nullptr; }
    void DestroyCustomFilter(AudioCustomFilter*) override {}
    FMOD::DSP* GetFilterDSP(AudioCustomFilter*) override { return nullptr; }
    void SetDSPBypass(FMOD::DSP*, bool) override {}
    void ReloadSettings(int32_t) override {}
    bool SelectOutputDriver(const uint8_t*) override { return false; }
    void SetPreferredDriver(const uint8_t*) override {}
    int32_t GetDriverCount() override { return 0; }
    bool IsAudioDisabled() override { return true; }
};

TEST(AudioModuleTest, PhasesSkipAudioWithoutAModuleAndFixedStepOnlyWhileThePlayingWorld)
{
    ModuleRegistry::SetAudio(nullptr);
    AudioFixedUpdatePhase(); // nothing to call, no crash
    AudioUpdatePhase();
    RecordingAudio recorder;
    ModuleRegistry::SetAudio(&recorder);
    // No frame has started yet: the world-playing copy of the frame is 0.
    ASSERT_EQ(GetPlayStateActiveThisFrame(), 0);
    AudioFixedUpdatePhase();
    // The update phase runs even while the world is not playing; only the fixed step is held back.
    AudioUpdatePhase();
    EXPECT_EQ(recorder.fixedUpdates, 0);
    EXPECT_EQ(recorder.updates, 1);
    // One empty frame takes the copy (the world plays in the player).
    for (int slot : {36, 72, 86})
        SetPlayerLoopSlot(slot, nullptr);
    // The three audio slots were emptied first, so the frame itself calls no audio phase and the
    // counters show only the direct calls.
    PlayerLoop();
    ASSERT_EQ(GetPlayStateActiveThisFrame(), 1);
    AudioFixedUpdatePhase();
    EXPECT_EQ(recorder.fixedUpdates, 1);
    // The recorder is a local object, so the registry must let go of it before the test returns.
    ModuleRegistry::SetAudio(nullptr);
}

TEST(AudioModuleTest, LifeCycleFillsAndClearsTheSlotsAndTheRegistry)
{
    RegisterAudioModule();
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    // List 0 holds the start callbacks and list 2, invoked below, the shutdown ones.
    block->lists[0].Invoke(block);
    ASSERT_NE(ModuleRegistry::Audio(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(36), &AudioFixedUpdatePhase);
    EXPECT_EQ(GetPlayerLoopSlot(72), &AudioUpdatePhase);
    EXPECT_EQ(GetPlayerLoopSlot(86), &AudioVideoUpdatePhase);
    block->lists[2].Invoke(block);
    EXPECT_EQ(ModuleRegistry::Audio(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(36), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(72), nullptr);
}

using AudioModuleManagerTest = AudioManagerFixture;

TEST_F(AudioModuleManagerTest, AudioIsDisabledWithoutAManagerAndWhenSwitchedOff)
{
    AudioModule module;
    EXPECT_FALSE(module.IsAudioDisabled());
    m_Manager->m_DisableAudio = true;
    EXPECT_TRUE(module.IsAudioDisabled());
    EXPECT_EQ(module.GetDriverCount(), 0);
    // With the manager gone the module has no setting to read and reports audio as disabled.
    SetManagerInTable(kAudioManagerSlot, nullptr);
    EXPECT_TRUE(module.IsAudioDisabled());
}

TEST(AudioClipTypeTest, SoundTypeFromName)
{
    EXPECT_EQ(SoundTypeFromName("ogg"), 14);
    EXPECT_EQ(SoundTypeFromName("MP3"), 13);
    EXPECT_EQ(SoundTypeFromName("wav"), 20);
    EXPECT_EQ(SoundTypeFromName("xm"), 21);
    EXPECT_EQ(SoundTypeFromName("txt"), 0);
    // The whole text must match a type name, without regard to case. A file name is matched by
    // IsSupportedAudioType instead, which refuses mp3 although that type has a number.
    EXPECT_EQ(SoundTypeFromName("a.wav"), 0);
    EXPECT_EQ(SoundTypeFromName(nullptr), 0);
    AudioModule module;
    EXPECT_TRUE(module.IsSupportedAudioType("x.wav"));
    EXPECT_FALSE(module.IsSupportedAudioType("x.mp3"));
}
} // namespace
