// Script audio filters: behaviours with "OnAudioFilterRead" on a game object
// with a playing source, mixed on the kit's offline output at 44,100 Hz. Every
// level is read from the mixed samples.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace AudioFilterScripts
{
// Halves the block in place. A factor of 0.5 is exact in binary floating point, so tests can
// compare the mixed samples for equality. The loop covers the whole interleaved array, so the
// channel count is not needed.
class Half : public VeltoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(Ref<Array<float>> data, int32_t /*channels*/)
    {
        for (int32_t i = 0; i < data->Count(); ++i)
            (*data)[i] = (*data)[i] * 0.5f;
    }
};
// Doubles the block. Paired with AddTenth it shows the order of the filters, since scaling and
// adding give different results when swapped.
class Twice : public VeltoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(Ref<Array<float>> data, int32_t /*channels*/)
    {
        for (int32_t i = 0; i < data->Count(); ++i)
            (*data)[i] = (*data)[i] * 2.0f;
    }
};
// Adds a constant offset: after Twice the output is 2x + 0.1, before Twice it is 2x + 0.2.
class AddTenth : public VeltoEngine::MonoBehaviour
{
public:
    void OnAudioFilterRead(Ref<Array<float>> data, int32_t /*channels*/)
    {
        for (int32_t i = 0; i < data->Count(); ++i)
            (*data)[i] = (*data)[i] + 0.1f;
    }
};
// Makes its own sound: every sample 0.25, whatever came in.
class Tone : public VeltoEngine::MonoBehaviour
{
public:
    // Reads nothing from the block, so it sounds even where no clip feeds it; the test of a source
    // without a clip depends on this.
    void OnAudioFilterRead(Ref<Array<float>> data, int32_t /*channels*/)
    {
        for (int32_t i = 0; i < data->Count(); ++i)
            (*data)[i] = 0.25f;
    }
};
// Scales the block, then raises: what it wrote must not reach the output.
class Thrower : public VeltoEngine::MonoBehaviour
{
public:
    // Writes zeros before it raises. If that block reached the output the probe would read 0,
    // which differs from the untouched level.
    void OnAudioFilterRead(Ref<Array<float>> data, int32_t /*channels*/)
    {
        for (int32_t i = 0; i < data->Count(); ++i)
            (*data)[i] = 0.0f;
        Raise<System::InvalidOperationException>("filter failed");
    }
};

// One description serves all filter classes, as they differ only in the body of the method. The
// method is registered as private, so the engine has to find it by name whatever its access.
template <typename T>
void DescribeFilter(ambrel::ClassBuilder<T>& c)
{
    c.template Parent<VeltoEngine::MonoBehaviour>().template Method<&T::OnAudioFilterRead>("OnAudioFilterRead",
                                                                                           ambrel::kMethodPrivate);
}

// Called when the engine image is built. A filter class missing here would have no script class
// for AddScript or ClassOf to find.
void DescribeFilters(ambrel::ImageBuilder& image)
{
    image.Add<Half>("AudioFilterScripts", "Half", &DescribeFilter<Half>);
    image.Add<Twice>("AudioFilterScripts", "Twice", &DescribeFilter<Twice>);
    image.Add<AddTenth>("AudioFilterScripts", "AddTenth", &DescribeFilter<AddTenth>);
    image.Add<Thrower>("AudioFilterScripts", "Thrower", &DescribeFilter<Thrower>);
    image.Add<Tone>("AudioFilterScripts", "Tone", &DescribeFilter<Tone>);
}
} // namespace AudioFilterScripts

namespace
{
// Runs during static initialisation, so the audio classes are registered before SetUp produces an
// AudioManager.
const TestClassRegistration s_AudioFilterRegisterClasses(&RegisterAudioClasses);
// The script classes join the engine image, which loads when the world starts.
const bool s_AudioFilterScriptClasses = []
{
    // Set during static initialisation because the image is read once, at the first
    // EnsureIcallWorld; a later call would come too late for these classes.
    VeltoEngine::SetVeltoEngineImageExtension(&AudioFilterScripts::DescribeFilters);
    return true;
}();

constexpr int kAudioFilterRate = 44100;
// Frames in one mixed block: 1024 frames at 44,100 Hz last about 23 ms.
constexpr unsigned kAudioFilterBlock = 1024;
// Counted in frames, not samples: in the interleaved stereo output the left sample of frame 100 is
// at index 200.
constexpr size_t kAudioFilterProbeFrame = 100;

// Gives each test a sound system, an audio module and a clip of its own. Levels are measured
// against an unfiltered run of the same clip, so the tests need not know what gain the mixer
// applies.
class AudioFilterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // Created only if no earlier test has done so, and not removed in TearDown.
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
        // Earlier switches are cleared first; the two set after it must be in place before
        // OnLoaded starts the sound system.
        FMODKit::ResetSwitches();
        FMODKit::SetOfflineOutput(true);
        FMODKit::SetFakeDriverCount(0);
        m_Manager = static_cast<AudioManager*>(
            Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes before the two settings, so it cannot overwrite them, and OnLoaded comes
        // last because it brings up the system with them.
        m_Manager->Reset();
        m_Manager->m_SampleRate = kAudioFilterRate;
        m_Manager->m_DSPBufferSize = kAudioFilterBlock;
        SetManagerInTable(kAudioManagerSlot, m_Manager);
        m_Manager->OnLoaded(0);
        // A failure here skips the test body, which uses the system without further checks;
        // TearDown still runs.
        ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
        ModuleRegistry::SetAudio(&m_Module);
        // Made last, as loading the clip needs both the file system and the running sound system.
        m_Clip = ConstantClip();
    }
    // Undoes SetUp from the users down: game objects with their sources and filters first, then
    // the clip those sources point to, and the manager last, after its table entry is cleared.
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyScriptTestObject(gameObject);
        ModuleRegistry::SetAudio(nullptr);
        DestroyObject(m_Clip);
        SetManagerInTable(kAudioManagerSlot, nullptr);
        DestroyObject(m_Manager);
        FMODKit::ResetSwitches();
        std::remove(m_File.c_str());
    }

    // A loaded mono clip of 8192 frames, every sample 0.5.
    AudioClip* ConstantClip()
    {
        // 16384 is half of the 16-bit full scale of 32768, which gives the 0.5. The 8192 frames
        // make eight blocks, more than a probe plays.
        const std::vector<uint8_t> wav = AudioTestWav16(std::vector<int16_t>(8192, 16384), 1, kAudioFilterRate);
        // The file is named after the test, so tests running side by side in one folder do not
        // overwrite each other's clip.
        m_File = std::string("audiofilter_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        // Names of parameterised tests contain a slash, as in
        // "FiltersShapeTheMixedBlockInComponentOrder/HalfHalvesExactly", which would be taken for
        // a folder.
        for (char& c : m_File)
            if (c == '/')
                c = '_';
        FILE* out = std::fopen(m_File.c_str(), "wb");
        std::fwrite(wav.data(), 1, wav.size(), out);
        // Closed before the clip is loaded, so the buffered bytes are in the file when it is read.
        std::fclose(out);
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_Resource.m_Source = m_File.c_str();
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kAudioFilterRate;
        // In seconds: 8192 / 44100 is about 0.186.
        clip->m_Length = 8192.0f / kAudioFilterRate;
        clip->m_LoadType = 0;
        clip->OnLoaded(0);
        return clip;
    }

    // Makes a game object and enters it in m_Objects, which is what gets it destroyed in TearDown.
    // Tests must not destroy it themselves.
    GameObject& Speaker()
    {
        GameObject* gameObject = NewScriptTestObject("speaker");
        m_Objects.push_back(gameObject);
        return *gameObject;
    }

    // The clip and the play-on-awake flag are set before OnLoaded, so the source does not start by
    // itself and every sound comes from a test's own Play.
    AudioSource& AddSource(GameObject& gameObject)
    {
        auto* source = NewTestObject<AudioSource>();
        source->m_PlayOnAwake = false;
        source->m_audioClip = m_Clip;
        gameObject.AddComponentInternal(source);
        source->OnLoaded(0);
        return *source;
    }

    // Plays the source from the next block on and answers the left sample of
    // a frame well inside the first mixed block.
    float PlayAndProbe(AudioSource& source)
    {
        // Earlier output is dropped first, so the probe index counts from this play and not from
        // an older one.
        FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
        source.Play(0.0);
        m_Manager->Update();
        // The second update makes sure that a block with the source in it has been mixed.
        m_Manager->Update();
        const std::vector<float> out = FMODKit::CapturedSamples(m_Manager->GetFMODSystem());
        // Stopped so that its sound does not add to the next probe in the same test.
        source.Stop(true);
        // Index 200 needs more than 200 samples. With fewer the answer is -1, a level that none of
        // the tests expects, so missing output shows up as a failed comparison.
        return out.size() > 2 * kAudioFilterProbeFrame ? out[2 * kAudioFilterProbeFrame] : -1.0f;
    }

    // The probe of a source on a game object without filters.
    float Unfiltered() { return PlayAndProbe(AddSource(Speaker())); }

    AudioManager* m_Manager = nullptr;
    AudioModule m_Module;
    AudioClip* m_Clip = nullptr;
    std::string m_File;
    // The game objects made by Speaker, kept for TearDown to destroy.
    std::vector<GameObject*> m_Objects;
};

// Looks at the bypass flag of the DSP itself, without mixing any sound. The flag is set to the
// opposite of the expected value before the first check, so a call that wrote nothing would fail.
TEST_F(AudioFilterTest, NewFilterStartsBypassedAndAnEnabledBehaviourSwitchesItIn)
{
    GameObject& gameObject = Speaker();
    ::MonoBehaviour* behaviour = AddScript<AudioFilterScripts::Half>(gameObject);
    ASSERT_NE(behaviour->GetAudioCustomFilter(), nullptr);
    bool bypass = true;
    ASSERT_EQ(behaviour->GetFilterDSP()->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass);

    // Built directly for the same enabled behaviour: the constructor alone leaves the DSP
    // bypassed, and it is the enabling of the behaviour that switches its own filter in.
    AudioCustomFilter fresh(behaviour);
    ASSERT_NE(fresh.GetDSP(), nullptr);
    ASSERT_EQ(fresh.GetDSP()->getBypass(&bypass), FMOD_OK);
    EXPECT_TRUE(bypass);

    behaviour->SetEnabled(false);
    ASSERT_EQ(behaviour->GetFilterDSP()->getBypass(&bypass), FMOD_OK);
    EXPECT_TRUE(bypass);
}

// Asks outright for a DSP to be created, and must still get null, as the script class has no
// OnAudioFilterRead.
TEST_F(AudioFilterTest, BehaviourWithoutTheMethodGetsNoFilter)
{
    GameObject& gameObject = Speaker();
    ::MonoBehaviour* behaviour = AddScript<GameScripts::Recorder>(gameObject);
    EXPECT_EQ(behaviour->GetOrCreateFilterDSP(), nullptr);
    EXPECT_EQ(behaviour->GetAudioCustomFilter(), nullptr);
}

// The classes come from a function and not as stored values: the table is filled during static
// initialisation, before the script world exists, while the function runs inside the test.
struct AudioFilterChainCase
{
    const char* name;
    std::vector<ScriptingClassPtr> (*filters)();
    float (*expected)(float unfiltered);
};

class AudioFilterChainTest : public AudioFilterTest, public testing::WithParamInterface<AudioFilterChainCase>
{
};

// The filters run on the mixed block in component order; a filter that
// raises leaves its block as it came in.
TEST_P(AudioFilterChainTest, FiltersShapeTheMixedBlockInComponentOrder)
{
    const float plain = Unfiltered();
    // Guards the reference: with a silent source, cases such as x * 0.5 would pass with 0 on both
    // sides.
    ASSERT_GT(plain, 0.0f);
    GameObject& gameObject = Speaker();
    // Scripts are added in the order listed, which makes it the component order the case expects.
    for (ScriptingClassPtr klass : GetParam().filters())
        AddScriptOfClass(gameObject, klass);
    AudioSource& source = AddSource(gameObject);
    ScopedLogCapture log;
    // Compared exactly: the expected function repeats the filters' float operations in the same
    // order, so rounding agrees.
    EXPECT_EQ(PlayAndProbe(source), GetParam().expected(plain));
}

// For a plain level of 0.5, Twice then AddTenth gives 1.1 and the reverse gives 1.2, so a wrong
// order cannot pass. A lone Thrower leaves 0.5.
const AudioFilterChainCase kAudioFilterChainCases[] = {
    {"HalfHalvesExactly", [] { return std::vector<ScriptingClassPtr>{ambrel::ClassOf<AudioFilterScripts::Half>()}; },
     [](float x) { return x * 0.5f; }},
    {"TwiceThenAddTenth",
     []
     {
         return std::vector<ScriptingClassPtr>{ambrel::ClassOf<AudioFilterScripts::Twice>(),
                                               ambrel::ClassOf<AudioFilterScripts::AddTenth>()};
     },
     [](float x) { return x * 2.0f + 0.1f; }},
    {"AddTenthThenTwice",
     []
     {
         return std::vector<ScriptingClassPtr>{ambrel::ClassOf<AudioFilterScripts::AddTenth>(),
                                               ambrel::ClassOf<AudioFilterScripts::Twice>()};
     },
     [](float x) { return (x + 0.1f) * 2.0f; }},
    {"ThrowingFilterPassesTheBlockThrough",
     [] { return std::vector<ScriptingClassPtr>{ambrel::ClassOf<AudioFilterScripts::Thrower>()}; },
     [](float x) { return x; }},
    {"ThrowerAfterHalfKeepsTheHalvedBlock",
     []
     {
         // The failed filter falls back to its own input, not to the source's sound: the zeros are
         // dropped but the halving before it stays.
         return std::vector<ScriptingClassPtr>{ambrel::ClassOf<AudioFilterScripts::Half>(),
                                               ambrel::ClassOf<AudioFilterScripts::Thrower>()};
     },
     [](float x) { return x * 0.5f; }},
};
// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Chains, AudioFilterChainTest, testing::ValuesIn(kAudioFilterChainCases),
                         [](const testing::TestParamInfo<AudioFilterChainCase>& caseInfo)
                         { return caseInfo.param.name; });

// A disabled behaviour's filter lets the block through; enabled again, it
// processes again.
TEST_F(AudioFilterTest, DisabledFilterPassesTheBlockThrough)
{
    const float plain = Unfiltered();
    GameObject& gameObject = Speaker();
    ::MonoBehaviour* half = AddScript<AudioFilterScripts::Half>(gameObject);
    AudioSource& source = AddSource(gameObject);
    // Disabled before the first play, so the block passes a filter that is in the chain but
    // bypassed.
    half->SetEnabled(false);
    EXPECT_EQ(PlayAndProbe(source), plain);
    half->SetEnabled(true);
    // The same source is played again, which shows that enabling the behaviour needs no new source
    // or chain.
    EXPECT_EQ(PlayAndProbe(source), plain * 0.5f);
}

// The filter goes with its behaviour: the source keeps playing unfiltered.
TEST_F(AudioFilterTest, DestroyedFilterLeavesTheChain)
{
    const float plain = Unfiltered();
    GameObject& gameObject = Speaker();
    ::MonoBehaviour* half = AddScript<AudioFilterScripts::Half>(gameObject);
    AudioSource& source = AddSource(gameObject);
    EXPECT_EQ(PlayAndProbe(source), plain * 0.5f);
    // The behaviour is disabled, then taken off the game object, then destroyed. Were it still
    // listed, the game object would keep a pointer to a dead component and meet it again in
    // TearDown.
    half->SetEnabled(false);
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentAtIndex(i) == half)
        {
            gameObject.RemoveComponentAtIndex(i);
            // The loop ends here because the removal changes the indices it runs over.
            break;
        }
    DestroyObject(half);
    EXPECT_EQ(PlayAndProbe(source), plain);
}
} // namespace

namespace
{
// A filter beside the listener processes every source that takes listener
// effects.
TEST_F(AudioFilterTest, ListenerFilterProcessesOtherSources)
{
    // The game object with the listener has no source. The sound comes from a separate one without
    // filters, so the halving can only happen on the listener's side.
    const float plain = Unfiltered();
    GameObject& ear = Speaker();
    AddScript<AudioFilterScripts::Half>(ear);
    auto* listener = NewTestObject<AudioListener>();
    ear.AddComponentInternal(listener);
    listener->OnLoaded(0);
    EXPECT_EQ(Unfiltered(), plain * 0.5f);
}

// A filter script added beside a listener already in place joins the
// listener's group at once, through the added-component message.
TEST_F(AudioFilterTest, FilterAddedBesideAListenerProcessesOtherSourcesAtOnce)
{
    const float plain = Unfiltered();
    GameObject& ear = Speaker();
    auto* listener = NewTestObject<AudioListener>();
    ear.AddComponentInternal(listener);
    listener->OnLoaded(0);
    // The listener alone must not change the level; otherwise the halving below would prove
    // nothing about the filter.
    EXPECT_EQ(Unfiltered(), plain);
    AddScript<AudioFilterScripts::Half>(ear);
    MessageData data; // as the engine's component addition sends it
    // AddScript is followed by the message here, since it is the message that makes the listener
    // take up the new filter.
    ear.DispatchMessage(kOnDidAddComponent, data);
    EXPECT_EQ(Unfiltered(), plain * 0.5f);
}

// A restart of the sound system makes the filters' DSPs again in the new
// system with the bypass they had.
TEST_F(AudioFilterTest, SoundSystemRestartKeepsFiltersAndTheirBypass)
{
    const float plain = Unfiltered();
    GameObject& gameObject = Speaker();
    ::MonoBehaviour* half = AddScript<AudioFilterScripts::Half>(gameObject);
    AudioSource& source = AddSource(gameObject);
    GameObject& other = Speaker();
    ::MonoBehaviour* idle = AddScript<AudioFilterScripts::Twice>(other);
    // One filter enabled and one disabled, so the restart must bring back both states and not one
    // default for all.
    idle->SetEnabled(false);

    m_Manager->ReloadSoundSystem();
    // The DSPs are asked for again after the restart; pointers fetched before it would belong to
    // the old system.
    ASSERT_NE(half->GetFilterDSP(), nullptr);
    bool bypass = true;
    ASSERT_EQ(half->GetFilterDSP()->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass);
    ASSERT_NE(idle->GetFilterDSP(), nullptr);
    ASSERT_EQ(idle->GetFilterDSP()->getBypass(&bypass), FMOD_OK);
    EXPECT_TRUE(bypass);
    // The source and clip made before the restart must also play again, still through the enabled
    // filter.
    EXPECT_EQ(PlayAndProbe(source), plain * 0.5f);
}
} // namespace

namespace
{
// The first sounding output frame, or -1.
long FirstSoundingFrame(const std::vector<float>& out)
{
    // Looks at left samples only, two entries apart, and turns the index back into a frame: index
    // 44100 is frame 22050.
    for (size_t i = 0; i + 1 < out.size(); i += 2)
        if (out[i] != 0.0f)
            return static_cast<long>(i / 2);
    return -1;
}

// Without a clip a source plays its first script filter: the voice starts on
// the scheduled sample, takes the source's volume, pauses and stops.
TEST_F(AudioFilterTest, SourceWithoutClipPlaysItsFilterAsItsVoice)
{
    GameObject& gameObject = Speaker();
    ::MonoBehaviour* tone = AddScript<AudioFilterScripts::Tone>(gameObject);
    AudioSource& source = AddSource(gameObject);
    // AddSource gave it the test clip, which has to go before the filter can become the voice.
    source.SetAudioClip(nullptr);
    source.SetVolume(0.5f);
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    ScopedLogCapture log;
    // The negative argument schedules the start half a second ahead: 0.5 * 44100 = 22050, the
    // frame expected below.
    source.Play(-0.5);
    EXPECT_TRUE(log.Entries().empty());
    ASSERT_TRUE(source.GetMainChannel().IsValid());
    // The filter records which source it is the voice of; Stop has to clear this again.
    EXPECT_EQ(tone->GetAudioCustomFilter()->m_PlayingSource, &source);
    // 22050 frames are about 21.5 blocks of 1024, so 24 updates reach past the start.
    for (int i = 0; i < 24; ++i)
        m_Manager->Update();
    std::vector<float> out = FMODKit::CapturedSamples(m_Manager->GetFMODSystem());
    ASSERT_EQ(FirstSoundingFrame(out), 22050);
    // The tone of 0.25 times the volume of 0.5, exact in floating point, already at full level on
    // the first sounding frame.
    EXPECT_EQ(out[2 * 22050], 0.125f);
    EXPECT_EQ(out.back(), 0.125f);
    EXPECT_TRUE(source.IsPlaying());

    source.Pause();
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    m_Manager->Update();
    // The capture was cleared after the pause, so -1 means the block mixed since then is silent.
    EXPECT_EQ(FirstSoundingFrame(FMODKit::CapturedSamples(m_Manager->GetFMODSystem())), -1);

    source.Play(0.0); // resumes the same voice
    source.Stop(true);
    // Stopping frees the filter from the source, and the silent block below confirms that the tone
    // no longer reaches the output.
    EXPECT_EQ(tone->GetAudioCustomFilter()->m_PlayingSource, nullptr);
    EXPECT_FALSE(source.IsPlaying());
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    m_Manager->Update();
    EXPECT_EQ(FirstSoundingFrame(FMODKit::CapturedSamples(m_Manager->GetFMODSystem())), -1);
}

// A filter the game object's listener took first stays with the listener.
TEST_F(AudioFilterTest, SourceDoesNotPlayAFilterItsListenerHolds)
{
    GameObject& gameObject = Speaker();
    AddScript<AudioFilterScripts::Tone>(gameObject);
    auto* listener = NewTestObject<AudioListener>();
    gameObject.AddComponentInternal(listener);
    // Loaded before the source exists, so the listener is the first to take the filter; this order
    // decides who keeps it.
    listener->OnLoaded(0);
    AudioSource& source = AddSource(gameObject);
    source.SetAudioClip(nullptr);
    ScopedLogCapture log;
    source.Play(0.0);
    EXPECT_TRUE(log.Contains(
        "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
        "instantiated separately, the custom script DSP filter components may only be used by either the "
        "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
        "remains connected to this."));
    // With neither a clip nor a free filter there is nothing to play, so Play logs the message and
    // makes no channel.
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

// A filter the game object's source already chains stays with the source
// when a listener comes beside it: other sources are not filtered.
TEST_F(AudioFilterTest, ListenerLeavesASourcesFilterWithTheSource)
{
    const float plain = Unfiltered();
    GameObject& gameObject = Speaker();
    AddScript<AudioFilterScripts::Half>(gameObject);
    AudioSource& own = AddSource(gameObject);
    // The source plays through its filter before the listener is created, which settles who holds
    // the filter.
    EXPECT_EQ(PlayAndProbe(own), plain * 0.5f);
    auto* listener = NewTestObject<AudioListener>();
    ScopedLogCapture log;
    gameObject.AddComponentInternal(listener);
    listener->OnLoaded(0);
    // Exactly one warning is expected, and the assertion protects the index into the entries on
    // the next line.
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, listener->GetInstanceID());
    EXPECT_EQ(Unfiltered(), plain);
    // Half and not a quarter: the filter still runs once, in the source's chain only.
    EXPECT_EQ(PlayAndProbe(own), plain * 0.5f);
}

// A filter added to a playing source's game object joins its chain.
TEST_F(AudioFilterTest, FilterAddedBesideAPlayingSourceJoinsItsChain)
{
    const float plain = Unfiltered();
    GameObject& gameObject = Speaker();
    AudioSource& source = AddSource(gameObject);
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    source.Play(0.0);
    // One block is mixed first, so the voice is already running when the filter arrives.
    m_Manager->Update();
    AddScript<AudioFilterScripts::Half>(gameObject);
    MessageData data;
    gameObject.DispatchMessage(kOnDidAddComponent, data);
    // Cleared again so that the probe reads only what was mixed after the filter joined.
    // PlayAndProbe would not do here, as it starts the source anew.
    FMODKit::ClearCapturedSamples(m_Manager->GetFMODSystem());
    m_Manager->Update();
    const std::vector<float> out = FMODKit::CapturedSamples(m_Manager->GetFMODSystem());
    ASSERT_GT(out.size(), 2 * kAudioFilterProbeFrame);
    EXPECT_EQ(out[2 * kAudioFilterProbeFrame], plain * 0.5f);
}
} // namespace
