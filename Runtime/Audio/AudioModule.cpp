/*
 * Ties the audio code into the module life cycle, the player loop and scene loading. Registration
 * queues a start and a shutdown callback; start publishes an AudioModule in the module registry
 * and installs the loop phases, and shutdown takes both away. The phases and the scene-load notice
 * look the module up in the registry each time they run, so they do nothing while no module is
 * published. AudioModule has no fields of its own: its methods forward to the audio manager, the
 * sound manager, a clip, a filter or a DSP, and answer with a neutral result when that target is
 * null.
 */
#include "Runtime/Audio/AudioModule.h"

#include <cstring>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Audio/video/MediaLoader.h"
#include "Runtime/Audio/video/VideoAudioFeed.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Start installs and shutdown clears the phases by these indices, so a changed number must reach
// both, which sharing the constants ensures.
constexpr int kAudioFixedUpdateSlot = 36;
constexpr int kAudioUpdateSlot = 72;
constexpr int kAudioVideoUpdateSlot = 86;

// A scene load tells the module before the old scene goes: each video
// playback object takes one step (none exist in this build, so the module's
// notice has no work yet).
class AudioLevelLoadService final : public IAudioLevelLoadService
{
public:
    void NotifyLevelLoad() override
    {
        if (IAudio* audio = ModuleRegistry::Audio())
            audio->NotifyVideoSceneChange();
    }
};
// Static, so that the address given to the service slot stays valid for as long as it is
// registered.
AudioLevelLoadService s_AudioLevelLoadService;

// A video's audio feed plays each track through the audio source it names: a
// video voice on that source, whose ring the feed writes into.
VideoAudioOutput* CreateSourceVideoAudioOutput(Object* object, uint16_t channels, uint32_t sampleRate)
{
    // The rate is compared while still unsigned: a value such as 3000000000 is refused here
    // instead of turning negative in the cast to int below.
    AudioSource* source = ObjectCast<AudioSource>(object);
    if (source == nullptr || sampleRate > uint32_t(AudioSource::kVideoAudioMaxSampleRate))
        return nullptr;
    VideoAudioChannel* channel = source->CreateVideoAudioChannel(channels, static_cast<int>(sampleRate));
    if (channel == nullptr)
        return nullptr;
    VideoAudioOutput* output = channel->ring.Output();
    // Retained on behalf of the caller, who gets a reference besides the one the voice's ring
    // holds.
    RetainVideoAudioOutput(output);
    return output;
}

void AudioModuleStart(ModuleLifecycleCallbacks* /*block*/)
{
    // These three calls come before the check for a published module, so a repeated start runs
    // them again but keeps the existing module and its loop slots.
    RegisterAudioServices();
    VideoDataBufferPool::Create();
    SetCreateVideoAudioOutputFunction(&CreateSourceVideoAudioOutput);
    if (ModuleRegistry::Audio() != nullptr)
        return;
    // The memory label must match the DeleteLabeled call in AudioModuleShutdown.
    ModuleRegistry::SetAudio(NewObjectLabeled<AudioModule>(kMemAudio, __FILE__, __LINE__));
    SetPlayerLoopSlot(kAudioFixedUpdateSlot, &AudioFixedUpdatePhase);
    SetPlayerLoopSlot(kAudioUpdateSlot, &AudioUpdatePhase);
    SetPlayerLoopSlot(kAudioVideoUpdateSlot, &AudioVideoUpdatePhase);
}

// Fills the middle life-cycle list, between start (0) and shutdown (2), where audio has no work.
void AudioModuleNothing(ModuleLifecycleCallbacks* /*block*/) {}

void AudioModuleShutdown(ModuleLifecycleCallbacks* /*block*/)
{
    UnregisterAudioServices();
    VideoDataBufferPool::Destroy();
    SetCreateVideoAudioOutputFunction(nullptr);
    SetPlayerLoopSlot(kAudioFixedUpdateSlot, nullptr);
    SetPlayerLoopSlot(kAudioUpdateSlot, nullptr);
    SetPlayerLoopSlot(kAudioVideoUpdateSlot, nullptr);
    // The pointer is taken before the registry is set to null, and the object is deleted last. By
    // then neither a loop slot nor a registry lookup leads to it.
    auto* module = static_cast<AudioModule*>(ModuleRegistry::Audio());
    ModuleRegistry::SetAudio(nullptr);
    if (module != nullptr)
        DeleteLabeled(module, kMemAudio);
}
} // namespace

void AudioFixedUpdatePhase()
{
    // The fixed step is skipped in frames where the world does not play; the per-frame phase has
    // no such condition and keeps running.
    if (GetPlayStateActiveThisFrame() == 0)
        return;
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->FixedUpdate();
}

void AudioUpdatePhase()
{
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->Update();
}

void AudioVideoUpdatePhase()
{
    // No device query answers true before the graphics device exists, and no
    // video playback object exists yet.
    if (GetIsRenderingEnabledThisFrame() == 0)
        return;
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->UpdateVideo();
}

void RegisterAudioServices()
{
    AudioLevelLoadServiceSlot().Register(&s_AudioLevelLoadService);
}
void UnregisterAudioServices()
{
    AudioLevelLoadServiceSlot().Unregister(&s_AudioLevelLoadService);
}

void RegisterAudioModule()
{
    // A second registration would add the callbacks to the lists again, and start and shutdown
    // would then run twice.
    static bool s_AudioModuleRegistered = false;
    if (s_AudioModuleRegistered)
        return;
    s_AudioModuleRegistered = true;
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&AudioModuleStart);
    block->lists[1].Register(&AudioModuleNothing);
    block->lists[2].Register(&AudioModuleShutdown);
}

void AudioModule::SetListenerPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPause(paused);
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPlayerPause(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioModule::Update()
{
    // The two managers are checked separately, so a missing audio manager does not keep the sound
    // manager from its update.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
}

// Video playback objects do not exist in this build: the video hooks have
// nothing to visit.
void AudioModule::NotifyVideoQuit() {}
void AudioModule::UpdateVideo() {}
void AudioModule::NotifyVideoSceneChange() {}
void AudioModule::NotifyVideoHook1() {}
void AudioModule::NotifyVideoHook2() {}

AudioClip* AudioModule::CreateClipFromStream(IAudioClipStream* stream, const char* address, uint32_t flags)
{
    // Takes over the stream. Both failure paths after this check delete it with kMemAudio, so the
    // caller must not use or free it after a null result; on success it stays with the clip.
    if (stream == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "AudioModule::CreateClipFromStream: no stream for %s",
                        address != nullptr ? address : "(no address)");
        return nullptr;
    }
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
    {
        DeleteLabeled(stream, kMemAudio);
        return nullptr;
    }
    clip->Reset();
    const uint32_t type = (flags & kAudioClipStreamTypeMask) >> kAudioClipStreamTypeShift;
    if (!clip->InitStream(stream, address, (flags & kAudioClipStreamWhileDownloading) != 0,
                          (flags & kAudioClipStreamCompressed) != 0, type))
    {
        DeleteLabeled(stream, kMemAudio);
        DestroyObject(clip);
        return nullptr;
    }
    return clip;
}

bool AudioModule::IsSupportedAudioType(const char* name)
{
    if (name == nullptr)
        return false;
    // The last dot counts: "theme.old.ogg" is looked up as "ogg". A name without a dot is looked
    // up whole, so a bare extension works too.
    const char* dot = std::strrchr(name, '.');
    const int type = SoundTypeFromName(dot != nullptr ? dot + 1 : name);
    return type != 0 && type != 13;
}

FMOD::DSP* AudioModule::GetOrCreateFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateCustomFilter(MonoBehaviour* behaviour)
{
    // Made with plain new, so DestroyCustomFilter must use plain delete and not DeleteLabeled.
    return new AudioCustomFilter(behaviour);
}

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter)
{
    delete filter;
}

FMOD::DSP* AudioModule::GetFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

void AudioModule::SetDSPBypass(FMOD::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        dsp->setBypass(bypass);
}

void AudioModule::ReloadSettings(int32_t mode)
{
    // Settings are applied again by running the manager's own load step, with the mode passed
    // through.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->OnLoaded(mode);
}

bool AudioModule::SelectOutputDriver(const uint8_t* identifier)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->SetOutputDevice(identifier);
}

void AudioModule::SetPreferredDriver(const uint8_t* identifier)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPreferredDeviceIdentifier(identifier);
}

int32_t AudioModule::GetDriverCount()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
}

bool AudioModule::IsAudioDisabled()
{
    // No manager counts as disabled, so a caller needs no check of its own.
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}
