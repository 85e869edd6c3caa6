// The audio kit's openers: the input is one sound file (WAV or Ogg Vorbis, by
// its first bytes), opened from memory on an offline system and, when it
// opens, played for one mixed block.
#include <cstddef>
#include <cstdint>

#include "Platform/fmod/FMOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    FMOD::System* system = nullptr;
    if (FMOD::System_Create(&system) != FMOD_OK)
        return 0;
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    system->setDSPBufferSize(256, 2);
    if (system->init(2, FMOD_INIT_NORMAL, nullptr) == FMOD_OK)
    {
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = static_cast<unsigned int>(size);
        FMOD::Sound* sound = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(data), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info,
                                &sound) == FMOD_OK)
        {
            FMOD::Channel* channel = nullptr;
            if (system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK)
            {
                channel->setFrequency(96000.0f);
                system->update();
            }
            sound->release();
        }
    }
    system->release();
    return 0;
}
