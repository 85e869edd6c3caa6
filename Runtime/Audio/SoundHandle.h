#pragma once
// Counted handles of the kit sounds opened for clips. A SoundHandle holds one
// reference on its instance's shared block; the instance keeps one itself.
// When only the instance's own reference is left and the sound has finished
// loading (or failed), the instance goes to the sound manager's disposed list
// and is released by a later SoundManager::Update: handles may be dropped
// anywhere without a kit release in the caller. Main thread only, except
// CreateFMODSoundInstance (the loading thread opens preloaded clips with it).
#include <cstdint>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/WeakPtr.h"
#include "Runtime/serialize/TypelessData.h"

class SampleClip;
class SoundChannelInstance;
class SoundChannel;

// The record attached as user data to kit sounds and channels: a tag derived
// from the owner type's name tells a callback whose record it reads.
struct SoundUserDataGeneric
{
    uint32_t tag = 0;
    void* owner = nullptr;
    const char* typeString = nullptr;
};
uint32_t SoundUserDataTag(const char* typeString);
extern const char* const kSoundInstanceUserDataString;
extern const char* const kSoundChannelUserDataString;

enum SoundFlags : uint32_t
{
    kSoundFlagSinglePlayback = 2,
};

class SoundHandle
{
public:
    enum LoadState : uint32_t
    {
        kLoadStateNone = 0,
        kLoadStateLoadingContainer = 1,
        kLoadStateLoadingSubsound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };
    class Instance;

    SoundHandle() = default;
    explicit SoundHandle(WeakPtrSharedData* shared);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release() { *this = SoundHandle(); }
    // The instance, or null when empty or disposed.
    Instance* operator->() const { return GetInstance(); }
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    WeakPtrSharedData* Shared() const { return m_Shared; }
    // An empty channel when the handle is empty or the sound failed.
    SoundChannel CreateChannel(bool paused);

private:
    WeakPtrSharedData* m_Shared = nullptr;
};

class SoundHandle::Instance
{
public:
    Instance(FMOD_MODE mode, SampleClip* clip, LoadState state);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The SoundHandleAPI queries.
    LoadState GetLoadState() const { return m_LoadState; }
    float GetLengthMS();
    float GetFrequency();

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void UpdateLoadState();
    void Dispose();
    void ReleaseIfNotReferenced();
    int32_t ReferenceCount() const { return m_Shared->references.load(); }
    WeakPtrSharedData* Shared() const { return m_Shared; }

    AudioListNode<Instance> m_ListNode{this};
    SoundUserDataGeneric m_UserData;
    int32_t m_SubsoundIndex = -1;
    AudioListNode<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    LoadState m_LoadState = kLoadStateNone;
    FMOD_MODE m_Mode = 0;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    AudioListNode<SoundChannelInstance> m_PendingChannels;
    Instance* m_SiblingNext = this;
    Instance* m_SiblingPrev = this;
    bool m_Disposed = false;

private:
    void LeaveSiblingRing();
    WeakPtrSharedData* m_Shared = nullptr;
};

// Opens a kit sound for a clip; the only sound-layer call allowed off the main
// thread. exinfo may be null. On failure *out is null and the kit's result is
// returned (and logged with the path, except when exinfo carries file
// callbacks: the path is then their handle, and the caller reports).
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* path, FMOD_MODE mode, SampleClip* clip,
                                    uint32_t length, uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo);
