#pragma once
// SoundManager: owns every kit sound opened for a clip. Created by the audio
// manager at each start of the sound system and updated once per frame after
// it. Main thread only: every operation checks the calling thread and stops
// the process when called from another one.
#include <cstdint>

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void Update();
};

// The audio manager's sound manager, or null while the sound system is down.
SoundManager* GetSoundManager();

// Reports "Function %s may only be called from main thread!" and stops the
// process when the caller is not the engine's main thread.
void AudioCheckMainThread(const char* function);
