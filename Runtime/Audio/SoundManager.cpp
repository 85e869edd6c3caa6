/*
 * Moves sound instances through three lists, loading, loaded and disposed, until they are deleted.
 * GetHandle and GetHandleFromFMODSound both end in IntegrateFMODSound, which fills in the
 * instance, puts it on its first list and returns a counted handle. Update then polls the loading
 * sounds, starts the voices waiting for them and deletes disposed sounds whose open has ended.
 * Disposing merely moves an instance, so code that needs the sound gone runs FlushDisposedSounds,
 * which repeats Update up to a time limit. The lists have no lock, hence the main-thread checks.
 */
#include "Runtime/Audio/SoundManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Platform/fmod/KitSwitches.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// The layer's objects reach their manager without the manager table, so the
// manager's own clean-up works while the audio manager is being destroyed.
SoundManager* s_CurrentSoundManager = nullptr;
// Source name given to AudioReportFMODError here in place of __FILE__.
constexpr const char* kSoundManagerFile = "Runtime/Audio/sound/SoundManager";
// How long the flush loops wait for opens to end before they give up: the
// kit's switch, 5 s unless a test shortens it.
std::chrono::milliseconds SoundManagerFlushLimit()
{
    return std::chrono::milliseconds(FMODKit::OpenWaitLimitMilliseconds());
}

// The same limit for the %g in the messages: 5000 ms prints as 5, 250 ms as 0.25.
double SoundManagerFlushLimitSeconds()
{
    return static_cast<double>(FMODKit::OpenWaitLimitMilliseconds()) / 1000.0;
}

// Object id that ties a log entry to its clip. The instance holds the clip weakly, so the clip may
// be gone first; the entry then carries 0.
int32_t SoundManagerClipID(SoundHandle::Instance* instance)
{
    SampleClip* clip = instance->m_Clip.Get();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}
} // namespace

void AudioCheckMainThread(const char* function)
{
    if (IsMainThread())
        return;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Function %s may only be called from main thread!", function);
    // Calling the sound layer from another thread is a programming error: its
    // lists have no lock. The message also goes to stderr, as the process ends.
    std::fprintf(stderr, "Function %s may only be called from main thread!\n", function);
    std::abort();
}

// source and line are the caller's, so the entry points at the failed kit call and not at this
// helper. Both also open the text: "File(90) : Error executing call (kit text)".
void AudioReportFMODError(const char* source, int line, const char* call, FMOD_RESULT result)
{
    EngineLogFormat(source, line, kLogModeError, "%s(%d) : Error executing %s (%s)", source, line, call,
                    FMOD_ErrorString(result));
}

SoundManager* GetSoundManager()
{
    return s_CurrentSoundManager;
}

// Looked up at each call, so it follows the current manager and turns null once that manager is
// gone.
FMOD::System* GetAudioFMODSystem()
{
    return s_CurrentSoundManager != nullptr ? s_CurrentSoundManager->m_System : nullptr;
}

SoundManager::SoundManager(FMOD::System* system)
    : m_System(system)
{
    // The latest manager built becomes the current one; the destructor takes this into account
    // before it clears the pointer.
    s_CurrentSoundManager = this;
    GetEngineCallbacks().ExitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    // Goes first, so that leaving play mode can't call into a manager whose lists are being
    // emptied.
    GetEngineCallbacks().ExitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    FMOD::System* system = GetAudioFMODSystem();
    const auto deadline = std::chrono::steady_clock::now() + SoundManagerFlushLimit();
    // Each pass lets opens progress: Update moves finished sounds to the loaded or disposed list,
    // which is what empties this one. The deadline is tested after a pass, so even a limit of 0
    // gives the sounds one chance.
    while (!m_LoadingSounds.Empty())
    {
        Update();
        if (system != nullptr)
            system->update();
        if (m_LoadingSounds.Empty())
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "SoundManager: sounds still opening after %g s at shutdown; they are left to the sound kit",
                            SoundManagerFlushLimitSeconds());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Loaded sounds are disposed only after the wait above, so those that finished opening during
    // it are included.
    m_LoadedSounds.ForEach([](SoundHandle::Instance* instance) { instance->Dispose(); });
    FlushDisposedSounds();
    // Whatever is left could not finish opening. The kit may not release a
    // sound still opening: its sound stays the kit's, which frees it with its
    // system. The engine's record of it goes now (its handles then answer
    // null), or nothing would ever free it once this manager is gone.
    for (AudioListNode<SoundHandle::Instance>* list : {&m_LoadingSounds, &m_DisposedSounds})
    {
        while (!list->Empty())
        {
            SoundHandle::Instance* instance = list->next->owner;
            // Taking the node out by hand moves the loop on: the next pass reads a new first node.
            instance->m_ListNode.Unlink();
            instance->m_FSB = nullptr;
            instance->m_Sound = nullptr;
            DeleteLabeled(instance, kMemAudio);
        }
    }
    // Voices and clips are unlinked but not deleted here. Their nodes would otherwise keep
    // pointing at list heads that die with this manager.
    while (!m_Channels.Empty())
        m_Channels.next->Unlink();
    while (!m_ModifiedClips.Empty())
        m_ModifiedClips.next->Unlink();
    // Cleared last, because the clean-up above still finds the kit's system through this pointer.
    // The test keeps a newer manager current if one has already taken over.
    if (s_CurrentSoundManager == this)
        s_CurrentSoundManager = nullptr;
}

// Takes an opened instance into the lists. In a blocking open the container is ready on return, so
// its subsound is picked here and the state becomes loaded; a non-blocking one keeps its state and
// is left to Update.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int subsoundIndex, SoundHandle::LoadState state)
{
    AudioCheckMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance*, const "
                         "StreamedResource&, UInt32, int, SoundHandle::LoadState)");
    if (instance == nullptr)
        return SoundHandle();
    if (state == SoundHandle::kLoadStateLoadingContainer && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        instance->m_Sound = nullptr;
        if (instance->m_FSB != nullptr)
        {
            int numSubSounds = 0;
            instance->m_FSB->getNumSubSounds(&numSubSounds);
            FMOD::Sound* subsound = nullptr;
            // A negative index, such as the -1 from GetHandleFromFMODSound, asks for no subsound,
            // and m_Sound stays null for the fallback below.
            if (numSubSounds > 0 && subsoundIndex >= 0 &&
                instance->m_FSB->getSubSound(subsoundIndex, &subsound) == FMOD_OK)
                instance->m_Sound = subsound;
        }
        // Without a subsound the container is itself the playable sound. It moves to m_Sound and
        // m_FSB is cleared, so one kit sound is never held in both fields.
        if (instance->m_Sound == nullptr)
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandle::kLoadStateLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    if (instance->m_Sound != nullptr)
    {
        // The kit keeps a pointer into the instance, so the instance must stay at its address
        // while the sound can still call back. A failure is logged and the sound is used all the
        // same.
        const FMOD_RESULT result = instance->m_Sound->setUserData(&instance->m_UserData);
        if (result != FMOD_OK)
            AudioReportFMODError(kSoundManagerFile, __LINE__, "instance->m_Sound->setUserData(&instance->m_UserData)",
                                 result);
    }
    // Any state but loaded goes to the loading list, the one whose sounds Update polls.
    instance->m_ListNode.AppendTo(state == SoundHandle::kLoadStateLoaded ? m_LoadedSounds : m_LoadingSounds);
    FMOD::Sound* adjust = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    SampleClip* clip = instance->m_Clip.Get();
    if (adjust != nullptr && clip != nullptr && clip->m_CompressionFormat == 7)
    {
        // Both ends are shifted by 2112 samples, so the loop keeps the clip's length: 2 s at 48000
        // Hz loops from 2112 to 96000 + 2112 = 98112.
        const unsigned int end =
            static_cast<unsigned int>(clip->m_Length * static_cast<float>(clip->m_Frequency) + 2112.0);
        const FMOD_RESULT result = adjust->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM);
        if (result != FMOD_OK)
            AudioReportFMODError(kSoundManagerFile, __LINE__,
                                 "sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM)", result);
    }
    return SoundHandle(instance->Shared());
}

// Passes the loading state whatever the mode is; IntegrateFMODSound turns it into loaded for a
// blocking open. A failed open gives an empty handle.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
                                    SampleClip* clip)
{
    AudioCheckMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource&, int, FMOD_MODE, UInt32, "
                         "SampleClip*)");
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip,
                                static_cast<uint32_t>(resource.m_Size), static_cast<uint32_t>(resource.m_Offset),
                                nullptr) != FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandle::kLoadStateLoadingContainer);
}

// Adopts an instance opened earlier. It has no stored resource and no subsound index.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* /*clip*/)
{
    AudioCheckMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance*, UInt32, "
                         "SampleClip*)");
    if (instance == nullptr)
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (sound == nullptr)
        return SoundHandle();
    // The sound goes back to the container field because IntegrateFMODSound starts from there. For
    // a blocking open it returns to m_Sound by the fallback for index -1; for a non-blocking one
    // it waits in m_FSB.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateLoadingContainer);
}

void SoundManager::UpdateChannels()
{
    AudioCheckMainThread("void SoundManager::UpdateChannels()");
    m_Channels.ForEach([](SoundChannelInstance* channel) { channel->Update(); });
}

// The order matters: disposed sounds come last, so a sound found to have failed in this pass is
// also deleted in it. The callbacks move or delete the very node being visited, which ForEach has
// to allow.
void SoundManager::Update()
{
    AudioCheckMainThread("void SoundManager::Update()");
    UpdateChannels();
    FMOD::System* system = GetAudioFMODSystem();
    m_LoadingSounds.ForEach(
        [&](SoundHandle::Instance* instance)
        {
            instance->UpdateLoadState();
            if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            {
                DisposeSound(instance);
                return;
            }
            if (instance->m_LoadState != SoundHandle::kLoadStateLoaded)
                return;
            if (instance->m_PendingChannels.Empty())
            {
                instance->m_ListNode.AppendTo(m_LoadedSounds);
                return;
            }
            // Tells whether some waiting voice was still wanted. A failed start counts too: with
            // two voices, one stopped early and one refused by the kit, the sound is kept as
            // loaded.
            bool attempted = false;
            instance->m_PendingChannels.ForEach(
                [&](SoundChannelInstance* channel)
                {
                    if (channel->m_StoppedBeforeStart)
                    {
                        channel->m_PendingLink.Unlink();
                        return;
                    }
                    attempted = true;
                    FMOD::Channel* fmodChannel = nullptr;
                    // Started paused, so nothing is heard before the settings buffered during
                    // loading are applied; UpdatePauseState comes last and decides whether the
                    // voice runs. Without a system the result falls into the general error branch
                    // below.
                    const FMOD_RESULT result =
                        system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, instance->m_Sound, true, &fmodChannel)
                                          : FMOD_ERR_UNINITIALIZED;
                    if (result == FMOD_OK)
                    {
                        channel->SetFMODChannel(fmodChannel);
                        channel->ApplyBufferedParameters();
                        channel->UpdateVolume();
                        channel->UpdatePauseState();
                        channel->m_PendingLink.Unlink();
                        return;
                    }
                    const int32_t clipID = SoundManagerClipID(instance);
                    if (result == FMOD_ERR_CHANNEL_ALLOC)
                        EngineLog("Ran out of virtual channels. Sound will not be played.", 0, __FILE__, __LINE__,
                                  kLogModeWarning, clipID);
                    else if (result == FMOD_ERR_NOTREADY)
                        EngineLog(PrintfToString("Streaming system overload -- deferring playback. FMOD Error: %s",
                                                 FMOD_ErrorString(result))
                                      .c_str(),
                                  0, __FILE__, __LINE__, kLogModeWarning, clipID);
                    else
                        EngineLog(PrintfToString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result))
                                      .c_str(),
                                  0, __FILE__, __LINE__, kLogModeError, clipID);
                });
            // Each waiting voice was stopped before the sound was ready, so the sound is dropped
            // instead of being kept loaded.
            if (!attempted)
                DisposeSound(instance);
            else
                instance->m_ListNode.AppendTo(m_LoadedSounds);
        });
    m_DisposedSounds.ForEach(
        [](SoundHandle::Instance* instance)
        {
            // A sound still opening can't be released yet, so it is only polled. If its open ends
            // in this poll, the next Update deletes it.
            if (instance->m_LoadState == SoundHandle::kLoadStateLoaded ||
                instance->m_LoadState == SoundHandle::kLoadStateFailed)
                DeleteLabeled(instance, kMemAudio);
            else
                instance->UpdateLoadState();
        });
}

// Runs whole updates, so voices and loading sounds advance as well while the caller is blocked.
// With nothing disposed it returns at once; sounds that have finished opening go in the first
// pass, without a sleep.
void SoundManager::FlushDisposedSounds()
{
    AudioCheckMainThread("void SoundManager::FlushDisposedSounds()");
    const auto deadline = std::chrono::steady_clock::now() + SoundManagerFlushLimit();
    while (!m_DisposedSounds.Empty())
    {
        Update();
        if (FMOD::System* system = GetAudioFMODSystem())
            system->update();
        if (m_DisposedSounds.Empty())
            break;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            EngineLogFormat(
                __FILE__, __LINE__, kLogModeError,
                "SoundManager::FlushDisposedSounds: sounds still opening after %g s; left for a later update",
                SoundManagerFlushLimitSeconds());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Deletes nothing itself, so it can be called while a list is being walked, as Update does.
// m_Disposed makes a second call harmless: the instance keeps its place in the list.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance == nullptr || instance->m_Disposed)
        return;
    instance->m_ListNode.AppendTo(m_DisposedSounds);
    instance->m_Disposed = true;
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    AudioCheckMainThread("void SoundManager::UnloadClip(SampleClip*)");
    if (clip == nullptr)
        return;
    auto disposeMatching = [clip](SoundHandle::Instance* instance)
    {
        // Matches by resource, not by the clip the instance was opened for, so sounds opened for
        // another clip with an equal resource go too.
        if (instance->m_Resource == clip->m_Resource)
            instance->Dispose();
    };
    m_LoadingSounds.ForEach(disposeMatching);
    m_LoadedSounds.ForEach(disposeMatching);
    // Waits so that the sounds are gone when the caller goes on, unless the time limit ends the
    // wait first.
    FlushDisposedSounds();
    clip->m_ModifiedLink.Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    AudioCheckMainThread("void SoundManager::RegisterModifiedClip(SampleClip*)");
    // The link is part of the clip, so a clip has at most one place in this list.
    if (clip != nullptr)
        clip->m_ModifiedLink.AppendTo(m_ModifiedClips);
}

// Clips set to preload keep their data and just leave the list; the others have theirs unloaded.
void SoundManager::OnExitPlayMode()
{
    AudioCheckMainThread("void SoundManager::OnExitPlayMode()");
    m_ModifiedClips.ForEach(
        [](SampleClip* clip)
        {
            if (clip->m_PreloadAudioData)
                clip->m_ModifiedLink.Unlink(); // its stored data is already in place: nothing leaves play mode here
            else
                clip->UnloadSoundData();
        });
}

// A plain function that can be registered without an object. It finds the manager when called and
// does nothing if there is none.
void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
