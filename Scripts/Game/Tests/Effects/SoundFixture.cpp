/*
 * Builds and tears down the world that sound tests run in. SetUp puts an audio manager with fixed
 * rate and block size on an offline FMOD output, and MakeClip and AddSource then fill that world
 * with real WAV clips and sources. Time moves only when a test calls AudioFrames, so playback
 * positions are exact. Clips and file names are remembered as they are made, and TearDown uses
 * those lists to undo them.
 */
#include "Scripts/Game/Tests/Effects/SoundFixture.h"

#include <cstdio>

#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace GameTests
{
namespace
{
const TestClassRegistration s_SoundFixtureClasses(
    []
    {
        // Renderers, legacy animations, emitters and trails come with the
        // battle fixture.
        RegisterAudioClasses();
    });

float SoundFixtureFixedDelta()
{
    return 0.125f;
}

void EnsureSoundNatives()
{
    // The flag is static, so it outlives each fixture object and the native call is registered
    // once per process, however many tests run SetUp.
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.Time::get_fixedDeltaTime", &SoundFixtureFixedDelta);
}
} // namespace

void SoundFixture::SetUp()
{
    EffectsFixture::SetUp();
    EnsureSoundNatives();
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    FMODKit::ResetSwitches();
    // The switches come before the manager's OnLoaded below, after which the FMOD system is
    // expected to exist.
    FMODKit::SetOfflineOutput(true);
    FMODKit::SetFakeDriverCount(0);
    m_Manager = static_cast<AudioManager*>(
        Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Manager->Reset();
    // Rate and block size follow Reset and precede OnLoaded, so the system starts with the test's
    // values: 1024 / 8192 = 0.125 s per block.
    m_Manager->m_SampleRate = kRate;
    m_Manager->m_DSPBufferSize = kBlock;
    SetManagerInTable(kAudioManagerSlot, m_Manager);
    m_Manager->OnLoaded(0);
    ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
}

void SoundFixture::TearDown()
{
    EffectsFixture::TearDown();
    // The base teardown has run by now; clips go while the manager is still in its table, and the
    // manager goes last.
    for (AudioClip* clip : m_Clips)
        DestroyObject(clip);
    m_Clips.clear();
    SetManagerInTable(kAudioManagerSlot, nullptr);
    DestroyObject(m_Manager);
    m_Manager = nullptr;
    FMODKit::ResetSwitches();
    for (const std::string& name : m_Files)
        std::remove(name.c_str());
    m_Files.clear();
}

AudioClip* SoundFixture::MakeClip(const char* name, float seconds)
{
    // The cast drops a partial frame: 0.5 s gives 4096 frames, which is four blocks.
    const int frames = static_cast<int>(seconds * kRate);
    const std::vector<int16_t> samples(static_cast<size_t>(frames), 8000);
    const std::vector<uint8_t> wav = AudioTestWav16(samples, 1, kRate);
    std::string file =
        std::string("gamesound_") + name + "_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    // Parameterised test names contain slashes, which would otherwise be read as directories. The
    // file name joins clip name and test name, so clips within one test need different names.
    for (char& c : file)
        if (c == '/' || c == ' ')
            c = '_';
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(wav.data(), 1, wav.size(), out);
    std::fclose(out);
    m_Files.push_back(file);
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Clips.push_back(clip);
    clip->SetName(name);
    clip->m_Resource.m_Source = file.c_str();
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = wav.size();
    clip->m_Channels = 1;
    clip->m_Frequency = kRate;
    // The length is worked out from the whole frames written, so it agrees with the file even when
    // seconds was cut.
    clip->m_Length = static_cast<float>(frames) / kRate;
    clip->m_LoadType = 0;
    clip->OnLoaded(0);
    return clip;
}

Ref<VeltoEngine::AudioClip> SoundFixture::ScriptClip(AudioClip* clip)
{
    return Ref<VeltoEngine::AudioClip>::FromObject(ScriptWrapperOf(clip));
}

Ref<VeltoEngine::AudioSource> SoundFixture::AddSource(GameObject* object, AudioClip* clip)
{
    auto* source = NewTestObject<AudioSource>();
    source->m_PlayOnAwake = false;
    source->m_audioClip = clip;
    object->AddComponentInternal(source);
    source->OnLoaded(0);
    return Ref<VeltoEngine::AudioSource>::FromObject(ScriptWrapperOf(source));
}

void SoundFixture::AudioFrames(int count)
{
    for (int i = 0; i < count; ++i)
        m_Manager->Update();
}
} // namespace GameTests
