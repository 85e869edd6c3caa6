// The device output: SDL2 audio pulls float blocks from the mixer on SDL's
// audio thread.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/fmod/KitInternal.h"
#include "Platform/fmod/output/KitOutput.h"

namespace fmodkit
{
namespace
{
// Feeds mixed float audio to an SDL playback device. Start opens the device, sizes m_Block and
// then unpauses, after which SDL calls Pull on its own thread; Pull mixes a new block whenever the
// last one is used up. While the device is open, m_Block, m_Filled and m_Used belong to that
// callback, so nothing else may resize or reset them.
bool SdlOutputAudioUp()
{
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        return true;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

class SdlOutput final : public KitOutput
{
public:
    ~SdlOutput() override { Stop(); }

    FMOD_RESULT Start(SystemImpl& system) override
    {
        if (!SdlOutputAudioUp())
            return FMOD_ERR_OUTPUT_INIT;
        m_System = &system;
        SDL_AudioSpec wanted{};
        wanted.freq = system.sampleRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = static_cast<Uint8>(system.OutputChannels());
        wanted.samples = static_cast<Uint16>(system.dspBufferLength);
        wanted.callback = &SdlOutput::Pull;
        wanted.userdata = this;
        // A null name makes SDL open its default device, which is what driver 0 or an index past
        // the list gets.
        const char* name = nullptr;
        if (system.driver > 0 && system.driver < SDL_GetNumAudioDevices(0))
            name = SDL_GetAudioDeviceName(system.driver, 0);
        SDL_AudioSpec obtained{};
        // The last 0 allows no changes, so SDL converts to what the hardware takes and Pull can
        // count on the wanted format.
        m_Device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
        if (m_Device == 0)
            return FMOD_ERR_OUTPUT_INIT;
        m_Block.assign(static_cast<size_t>(system.dspBufferLength) * system.OutputChannels(), 0.0f);
        SDL_PauseAudioDevice(m_Device, 0);
        return FMOD_OK;
    }

    void Stop() override
    {
        if (m_Device == 0)
            return;
        // Closing waits for a running callback, so no Pull touches this object afterwards.
        SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }

private:
    // SDL asks for any number of bytes; hand out whole mixer blocks.
    static void Pull(void* userdata, Uint8* stream, int length)
    {
        auto* self = static_cast<SdlOutput*>(userdata);
        size_t wanted = static_cast<size_t>(length) / sizeof(float);
        float* out = reinterpret_cast<float*>(stream);
        while (wanted > 0)
        {
            // With a block of 2048 floats and a request for 3000, the first pass copies 2048, the
            // second mixes again and copies 952, and 1096 wait for the next call.
            if (self->m_Used == self->m_Filled)
            {
                self->m_System->MixBlock(self->m_Block.data(), self->m_System->dspBufferLength);
                self->m_Filled = self->m_Block.size();
                self->m_Used = 0;
            }
            const size_t take = std::min(wanted, self->m_Filled - self->m_Used);
            std::memcpy(out, self->m_Block.data() + self->m_Used, take * sizeof(float));
            out += take;
            self->m_Used += take;
            wanted -= take;
        }
    }

    SystemImpl* m_System = nullptr;
    SDL_AudioDeviceID m_Device = 0;
    std::vector<float> m_Block;
    size_t m_Filled = 0;
    size_t m_Used = 0;
};
} // namespace

std::unique_ptr<KitOutput> CreateDeviceOutput()
{
    return std::make_unique<SdlOutput>();
}

std::vector<std::string> DeviceOutputNames()
{
    std::vector<std::string> names;
    if (!SdlOutputAudioUp())
        return names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
    {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        // A device without a name still takes a place, so positions in the list stay SDL device
        // indexes.
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}
} // namespace fmodkit
