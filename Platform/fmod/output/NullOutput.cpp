// NOSOUND: a timer thread mixes a block per block period and discards it, so
// voices advance, end and raise their callbacks as on a device.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/fmod/KitInternal.h"
#include "Platform/fmod/output/KitOutput.h"

namespace fmodkit
{
namespace
{
// Owns one mixing thread between Start and Stop. m_Lock guards m_Stopping only; mixing runs
// outside it.
class NullOutput final : public KitOutput
{
public:
    ~NullOutput() override { Stop(); }

    FMOD_RESULT Start(SystemImpl& system) override
    {
        m_System = &system;
        m_Stopping = false;
        m_Thread = std::thread([this] { Run(); });
        return FMOD_OK;
    }

    void Stop() override
    {
        // Makes a repeated Stop harmless, including the destructor's after an explicit one.
        if (!m_Thread.joinable())
            return;
        {
            // Setting the flag under the lock means the thread cannot miss the wake-up between
            // testing it and going to sleep.
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        // Waits for a block in progress, so it must be called from another thread than this one.
        m_Thread.join();
    }

private:
    void Run()
    {
        const unsigned int frames = m_System->dspBufferLength;
        std::vector<float> block(static_cast<size_t>(frames) * m_System->OutputChannels());
        // 256 frames at 48000 Hz give 5333 microseconds.
        const auto period = std::chrono::microseconds(
            static_cast<int64_t>(1e6 * frames / (m_System->sampleRate > 0 ? m_System->sampleRate : 48000)));
        auto next = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> guard(m_Lock);
        while (!m_Stopping)
        {
            // Deadlines build on the previous one, not on the current time, so mixing time does
            // not add up as drift; a late block is followed by shorter waits.
            next += period;
            if (m_Wake.wait_until(guard, next, [this] { return m_Stopping; }))
                break;
            // Released while mixing so that Stop can set the flag without waiting for the block.
            guard.unlock();
            m_System->MixBlock(block.data(), frames);
            guard.lock();
        }
    }

    SystemImpl* m_System = nullptr;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stopping = false;
};
} // namespace

std::unique_ptr<KitOutput> CreateNullOutput()
{
    return std::make_unique<NullOutput>();
}
} // namespace fmodkit
