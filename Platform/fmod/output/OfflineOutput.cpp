// The offline outputs: System::update mixes one block on the caller's thread
// and hands it here. The capture keeps every frame in memory; the WAV writer
// writes them as 16-bit PCM at close.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/fmod/KitInternal.h"
#include "Platform/fmod/output/KitOutput.h"

namespace FMODKit
{
std::string WavWriterPath();
}

namespace fmodkit
{
namespace
{
// Collects what each update mixes and never starts a thread, so Stop has nothing to wait for. The
// channel count and rate saved by Start serve the WAV writer built on top of it.
class OfflineCaptureOutput : public KitOutput
{
public:
    FMOD_RESULT Start(SystemImpl& system) override
    {
        m_Channels = system.OutputChannels();
        m_Rate = system.sampleRate;
        return FMOD_OK;
    }
    void Stop() override {}
    bool MixesOnUpdate() const override { return true; }
    void Receive(const float* frames, unsigned int count, int channels) override
    {
        // A count is in frames, so 256 stereo frames append 512 floats. The buffer grows until
        // someone empties it.
        m_Samples.insert(m_Samples.end(), frames, frames + static_cast<size_t>(count) * channels);
    }
    // Hands out the live buffer, not a copy: clearing it through this pointer drops the captured
    // frames.
    std::vector<float>* Captured() override { return &m_Samples; }

protected:
    std::vector<float> m_Samples;
    int m_Channels = 2;
    int m_Rate = 48000;
};

// Appends the low `bytes` bytes, lowest first, as WAV requires: 36 in 4 bytes becomes 24 00 00 00
// in hex.
void OfflineWavPut(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

class OfflineWavWriterOutput final : public OfflineCaptureOutput
{
public:
    // The base class's Stop does nothing, so the file is written here if nobody stopped the output
    // first.
    ~OfflineWavWriterOutput() override { Stop(); }
    FMOD_RESULT Start(SystemImpl& system) override
    {
        // The path is fixed at Start; later changes to the switch do not move this file.
        m_Path = FMODKit::WavWriterPath();
        m_Written = false;
        return OfflineCaptureOutput::Start(system);
    }
    void Stop() override
    {
        // Writes at most once per Start, and not at all without a path, which is also the state
        // before the first Start.
        if (m_Written || m_Path.empty())
            return;
        m_Written = true;
        // Two bytes per sample: one 256-frame stereo block is 1024 bytes, and the RIFF size, which
        // leaves out its own first 8 bytes, is 36 + 1024 = 1060.
        const uint32_t dataBytes = static_cast<uint32_t>(m_Samples.size() * 2);
        std::vector<uint8_t> file;
        file.reserve(44 + dataBytes);
        file.insert(file.end(), {'R', 'I', 'F', 'F'});
        OfflineWavPut(file, 36 + dataBytes, 4);
        file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        OfflineWavPut(file, 16, 4);
        OfflineWavPut(file, 1, 2);
        OfflineWavPut(file, static_cast<uint32_t>(m_Channels), 2);
        OfflineWavPut(file, static_cast<uint32_t>(m_Rate), 4);
        // Bytes per second, 48000 * 2 * 2 = 192000 for 48 kHz stereo; the next field is the bytes
        // per frame, 4.
        OfflineWavPut(file, static_cast<uint32_t>(m_Rate * m_Channels * 2), 4);
        OfflineWavPut(file, static_cast<uint32_t>(m_Channels * 2), 2);
        OfflineWavPut(file, 16, 2);
        file.insert(file.end(), {'d', 'a', 't', 'a'});
        OfflineWavPut(file, dataBytes, 4);
        for (float sample : m_Samples)
        {
            // A mix of several voices can exceed full scale; without the clamp the 16-bit value
            // would wrap to the opposite sign.
            const float clamped = std::clamp(sample, -1.0f, 1.0f);
            // Scaling by 32767 keeps +1 in range: 1 gives 32767, -1 gives -32767 and 0.5 rounds to
            // 16384.
            const int32_t value = static_cast<int32_t>(std::lround(clamped * 32767.0f));
            // The low two bytes of a negative value are its 16-bit two's complement: -32767 is
            // stored as 01 80.
            OfflineWavPut(file, static_cast<uint32_t>(value), 2);
        }
        if (FILE* out = std::fopen(m_Path.c_str(), "wb"))
        {
            std::fwrite(file.data(), 1, file.size(), out);
            std::fclose(out);
        }
    }

private:
    std::string m_Path;
    bool m_Written = false;
};
} // namespace

std::unique_ptr<KitOutput> CreateOfflineCaptureOutput()
{
    return std::make_unique<OfflineCaptureOutput>();
}

std::unique_ptr<KitOutput> CreateOfflineWavWriterOutput()
{
    return std::make_unique<OfflineWavWriterOutput>();
}
} // namespace fmodkit
