#include "Runtime/Audio/VideoAudioChannel.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/SoundManager.h"
#include "Runtime/memory/MemoryManager.h"

AudioSampleRing::~AudioSampleRing()
{
    if (m_Data != nullptr)
        FreeLabeled(m_Data, kMemAudio);
}

uint32_t AudioSampleRing::CapacityFor(uint64_t bytes)
{
    if (bytes == 0)
        return 0;
    uint64_t capacity = 1;
    while (capacity * 2 <= bytes && capacity < (uint64_t(1) << 31))
        capacity *= 2;
    return static_cast<uint32_t>(capacity);
}

bool AudioSampleRing::Allocate(uint32_t capacityBytes)
{
    const uint32_t capacity = CapacityFor(capacityBytes);
    if (capacity < sizeof(float))
        return false;
    m_Data = static_cast<uint8_t*>(AllocateLabeled(capacity, 16, kMemAudio, 0, __FILE__, __LINE__));
    if (m_Data == nullptr)
        return false;
    m_Capacity = capacity;
    m_Read.store(0, std::memory_order_relaxed);
    m_Write.store(0, std::memory_order_relaxed);
    return true;
}

uint32_t AudioSampleRing::Write(const float* samples, uint32_t count, int channels)
{
    if (m_Data == nullptr || samples == nullptr || channels <= 0)
        return 0;
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * sizeof(float);
    const uint32_t read = m_Read.load(std::memory_order_acquire);
    uint32_t write = m_Write.load(std::memory_order_relaxed);
    const uint32_t room = m_Capacity - (write - read);
    uint32_t bytes = std::min<uint64_t>(uint64_t(count) * sizeof(float), room);
    bytes -= bytes % frameBytes;
    const auto* source = reinterpret_cast<const uint8_t*>(samples);
    uint32_t done = 0;
    while (done < bytes)
    {
        const uint32_t at = write & (m_Capacity - 1);
        const uint32_t piece = std::min(bytes - done, m_Capacity - at);
        std::memcpy(m_Data + at, source + done, piece);
        done += piece;
        write += piece;
    }
    m_Write.store(write, std::memory_order_release);
    return bytes / sizeof(float);
}

uint32_t AudioSampleRing::Read(float* out, uint32_t count, int channels)
{
    if (m_Data == nullptr || out == nullptr || channels <= 0)
        return 0;
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * sizeof(float);
    auto* target = reinterpret_cast<uint8_t*>(out);
    uint64_t wanted = uint64_t(count) * sizeof(float);
    wanted -= wanted % frameBytes;
    uint32_t copied = 0;
    for (int piece = 0; piece < 2 && copied < wanted; ++piece)
    {
        const uint32_t read = m_Read.load(std::memory_order_relaxed);
        const uint32_t write = m_Write.load(std::memory_order_acquire);
        const uint32_t at = read & (m_Capacity - 1);
        uint32_t bytes = static_cast<uint32_t>(
            std::min<uint64_t>({uint64_t(m_Capacity - at), uint64_t(write - read), wanted - copied}));
        bytes -= bytes % frameBytes;
        if (bytes == 0)
            break;
        std::memcpy(target + copied, m_Data + at, bytes);
        copied += bytes;
        m_Read.fetch_add(bytes, std::memory_order_release);
    }
    return copied / sizeof(float);
}

FMOD_RESULT VideoAudioChannel::ReadCallback(FMOD_DSP_STATE* state, float* /*in*/, float* out, unsigned int length,
                                            int inChannels, int /*outChannels*/)
{
    void* userData = nullptr;
    const FMOD_RESULT result = state != nullptr && state->instance != nullptr ? state->instance->getUserData(&userData)
                                                                              : FMOD_ERR_INVALID_PARAM;
    if (result != FMOD_OK)
        AudioReportFMODError("Runtime/Audio/VideoAudioChannel", __LINE__, "dsp_state->instance->getUserData", result);
    const uint32_t count = length * static_cast<uint32_t>(inChannels > 0 ? inChannels : 0);
    auto* entry = static_cast<VideoAudioChannel*>(userData);
    const uint32_t copied = entry != nullptr ? entry->ring.Read(out, count, inChannels) : 0;
    std::fill(out + copied, out + count, 0.0f);
    return FMOD_OK;
}
