/*
 * Keeps the switches as process-wide state: single values sit in atomics, while the hold on opens
 * and the path string have a mutex each. Setters in FMODKit write that state, and the two fmodkit
 * functions at the end act on it by using up an init failure or blocking an open. Functions that
 * take a system look it up with LiveSystem first and do nothing, or answer empty or zero, when it
 * is not live.
 */
#include "Platform/fmod/KitSwitches.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "Platform/fmod/KitInternal.h"
#include "Platform/fmod/output/KitOutput.h"

namespace
{
std::atomic<int> s_KitFakeDrivers{-1};
std::atomic<int> s_KitInitFailures{0};
std::atomic<bool> s_KitOffline{false};
constexpr int kKitDefaultOpenWaitLimit = 5000;
std::atomic<int> s_KitOpenWaitLimit{kKitDefaultOpenWaitLimit};
std::mutex s_KitHoldLock;
std::condition_variable s_KitHoldWake;
bool s_KitHold = false;
// Counts releases, so that one release frees the opens already waiting while the hold stays on for
// later ones.
uint64_t s_KitHoldRelease = 0;
std::mutex s_KitPathLock;
std::string s_KitWavPath = "velto_audio.wav";
} // namespace

namespace FMODKit
{
void SetFakeDriverCount(int count)
{
    s_KitFakeDrivers = count < 0 ? -1 : count;
}

int FakeDriverCount()
{
    return s_KitFakeDrivers.load();
}

void SetOpenWaitLimitMilliseconds(int milliseconds)
{
    s_KitOpenWaitLimit = milliseconds < 1 ? 1 : milliseconds;
}

int OpenWaitLimitMilliseconds()
{
    return s_KitOpenWaitLimit.load();
}

void FailNextInits(int count)
{
    s_KitInitFailures = count < 0 ? 0 : count;
}

void SetHoldBackOpens(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(s_KitHoldLock);
        // Changed under the mutex the waiter holds while it tests its condition; otherwise the
        // wakeup could fall between test and sleep and be lost.
        s_KitHold = hold;
    }
    s_KitHoldWake.notify_all();
}

void ReleaseHeldOpens()
{
    {
        std::lock_guard<std::mutex> guard(s_KitHoldLock);
        ++s_KitHoldRelease;
    }
    s_KitHoldWake.notify_all();
}

void SetOfflineOutput(bool offline)
{
    s_KitOffline = offline;
}

bool OfflineOutput()
{
    return s_KitOffline.load();
}

void SetWavWriterPath(const char* path)
{
    std::lock_guard<std::mutex> guard(s_KitPathLock);
    s_KitWavPath = path != nullptr ? path : "";
}

std::string WavWriterPath()
{
    std::lock_guard<std::mutex> guard(s_KitPathLock);
    return s_KitWavPath;
}

std::vector<float> CapturedSamples(FMOD::System* system)
{
    fmodkit::SystemImpl* impl = fmodkit::LiveSystem(system);
    if (impl == nullptr)
        return {};
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (!impl->output || impl->output->Captured() == nullptr)
        return {};
    return *impl->output->Captured();
}

void ClearCapturedSamples(FMOD::System* system)
{
    fmodkit::SystemImpl* impl = fmodkit::LiveSystem(system);
    if (impl == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    if (impl->output && impl->output->Captured() != nullptr)
        impl->output->Captured()->clear();
}

int LiveReverbCount(FMOD::System* system)
{
    fmodkit::SystemImpl* impl = fmodkit::LiveSystem(system);
    if (impl == nullptr)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(impl->lock);
    return static_cast<int>(impl->reverbs.size());
}

void RaiseDeviceListChanged(FMOD::System* system)
{
    // Needs no system lock because the flag is atomic; repeated raises before it is consumed merge
    // into one.
    if (fmodkit::SystemImpl* impl = fmodkit::LiveSystem(system))
        impl->deviceListChanged = true;
}

void ResetSwitches()
{
    SetFakeDriverCount(-1);
    FailNextInits(0);
    // Also wakes opens that are still waiting.
    SetHoldBackOpens(false);
    SetOfflineOutput(false);
    SetWavWriterPath("velto_audio.wav");
    SetOpenWaitLimitMilliseconds(kKitDefaultOpenWaitLimit);
}
} // namespace FMODKit

namespace fmodkit
{
bool ConsumeInitFailure()
{
    int pending = s_KitInitFailures.load();
    while (pending > 0)
    {
        // A failed exchange reloads pending, so the loop tests again. With 1 pending and two
        // callers, one gets true and the other reads 0 and gets false.
        if (s_KitInitFailures.compare_exchange_weak(pending, pending - 1))
            return true;
    }
    return false;
}

void WaitWhileOpensHeld()
{
    std::unique_lock<std::mutex> guard(s_KitHoldLock);
    const uint64_t seen = s_KitHoldRelease;
    // If seen is 3, a release makes the count 4 and ends this wait; an open arriving afterwards
    // sees 4 and waits.
    s_KitHoldWake.wait(guard, [seen] { return !s_KitHold || s_KitHoldRelease != seen; });
}
} // namespace fmodkit
