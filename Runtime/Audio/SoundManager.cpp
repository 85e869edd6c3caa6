#include "Runtime/Audio/SoundManager.h"

#include <cstdlib>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

void AudioCheckMainThread(const char* function)
{
    if (IsMainThread())
        return;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Function %s may only be called from main thread!", function);
    // Calling the sound layer from another thread is a programming error: the
    // lists it would touch have no lock.
    std::abort();
}

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

SoundManager::SoundManager() = default;

SoundManager::~SoundManager() = default;

void SoundManager::Update()
{
    AudioCheckMainThread("void SoundManager::Update()");
}
