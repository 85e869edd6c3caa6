// Audio sources: one AudioManager::Update with 32 playing sources and a
// listener (the scheduled-start pass, the listener's and every source's
// per-frame 3D step, the kit's rolloff callbacks and one mixed 1,024-frame
// block on the offline output), with fully 3D sources (spatial blend 1, each
// at its own distance) against the same frame with 2D sources (blend 0, so
// the kit skips the distance attenuation). Items are sources per update.
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/soundwriter/SoundFileWriter.h"

namespace
{
// Builds a complete audio scene, with its clip as a WAV file on disk, and times the manager's
// update over it. RunSourceFrame makes a SourceBenchScene, checks that playback started and only
// then enters the timed loop; the scene's destructor undoes everything when the function returns.
// The manager is set up first and destroyed last, and the clip outlives the sources that point at
// it.
constexpr int kSourceBenchCount = 32;
// Used for the mixer, the clip and the sample count alike, so the 44,100 mono samples last exactly
// the one second given as m_Length.
constexpr int kSourceBenchRate = 44100;
const char* const kSourceBenchFile = "audio_source_bench.wav";

const TestClassRegistration s_SourceBenchGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_SourceBenchAudio(&RegisterAudioClasses);

struct SourceBenchScene
{
    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::vector<GameObject*> objects;
    std::vector<AudioSource*> sources;

    explicit SourceBenchScene(float spatialBlend)
    {
        EnsureTransformTestEnvironment();
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
        FMODKit::SetOfflineOutput(true);
        FMODKit::SetFakeDriverCount(0);
        manager = static_cast<AudioManager*>(
            Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        // These two settings go in between Reset and OnLoaded, so that Reset cannot overwrite them
        // and loading already sees them.
        manager->m_SampleRate = kSourceBenchRate;
        manager->m_DSPBufferSize = 1024;
        SetManagerInTable(kAudioManagerSlot, manager);
        manager->OnLoaded(0);

        const std::vector<int16_t> samples(kSourceBenchRate, 8000);
        const std::vector<uint8_t> wav = WriteWavFile16(samples, 1, kSourceBenchRate);
        if (FILE* out = std::fopen(kSourceBenchFile, "wb"))
        {
            std::fwrite(wav.data(), 1, wav.size(), out);
            std::fclose(out);
        }
        clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->m_Resource.m_Source = kSourceBenchFile;
        // Counts the whole file, header included, not just the 88,200 bytes of samples.
        clip->m_Resource.m_Size = wav.size();
        clip->m_Channels = 1;
        clip->m_Frequency = kSourceBenchRate;
        clip->m_Length = 1.0f;
        clip->OnLoaded(0);

        GameObject* ear = NewTransformObject("listener");
        objects.push_back(ear);
        auto* listener = static_cast<AudioListener*>(
            Object::Produce(AudioListener::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        ear->AddComponentInternal(listener);
        listener->OnLoaded(0);

        for (int i = 0; i < kSourceBenchCount; ++i)
        {
            GameObject* gameObject = NewTransformObject("source");
            // x runs from 1 for the first source to 32 for the last, so no two share a position.
            gameObject->GetTransform()->SetPosition(Vector3f(1.0f + i, 0.5f, 0.0f));
            objects.push_back(gameObject);
            auto* source = static_cast<AudioSource*>(
                Object::Produce(AudioSource::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            source->Reset();
            source->m_PlayOnAwake = false;
            source->m_audioClip = clip;
            // Leaves a single key in the curve, so the blend is the same at every distance,
            // whatever keys were there before.
            source->panLevelCustomCurve.RemoveKeys(0, source->panLevelCustomCurve.GetKeyCount());
            source->panLevelCustomCurve.InsertKey(Keyframe(0.0f, spatialBlend));
            gameObject->AddComponentInternal(source);
            source->OnLoaded(0);
            // One update mixes 1,024 of the clip's 44,100 frames, so without looping the sources
            // would run out after about 43 updates and the rest would time silence.
            source->SetLoop(true);
            source->Play(0.0);
            sources.push_back(source);
        }
        manager->Update();
    }

    ~SourceBenchScene()
    {
        // Backwards, so the sources go before the listener, which was added first. The clip they
        // point at is destroyed after them, and the table slot is emptied before the manager it
        // held.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyTransformObject(*it);
        DestroyObject(clip);
        SetManagerInTable(kAudioManagerSlot, nullptr);
        DestroyObject(manager);
        std::remove(kSourceBenchFile);
    }
};

void RunSourceFrame(benchmark::State& state, float spatialBlend)
{
    SourceBenchScene scene(spatialBlend);
    if (!scene.sources.front()->IsPlaying())
    {
        state.SkipWithError("the sources do not play");
        return;
    }
    for (auto _ : state)
    {
        scene.manager->Update();
        // Drops what this update captured, so that captures do not pile up over the iterations;
        // the call is timed in both cases alike.
        FMODKit::ClearCapturedSamples(scene.manager->GetFMODSystem());
    }
    state.SetItemsProcessed(state.iterations() * kSourceBenchCount);
}

void BM_AudioSources3DFrame(benchmark::State& state)
{
    RunSourceFrame(state, 1.0f);
}
BENCHMARK(BM_AudioSources3DFrame);

void BM_AudioSources2DFrame(benchmark::State& state)
{
    RunSourceFrame(state, 0.0f);
}
BENCHMARK(BM_AudioSources2DFrame);
} // namespace

// No prepare function is passed: each run builds its own scene.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
