// A frame's input against copying the touch table, a preference Sync against
// the bare file write it needs, and plug-in message sends from four threads
// against a locked vector push.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/PluginMessageQueue.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TouchTable.h"

namespace
{
// Constructed during static initialisation, so the register function is handed over before main
// and thus before any benchmark calls EnsureObjectModelForTests.
const TestClassRegistration s_PlatformBenchRegister(&InputManager::RegisterClass);
// Only the address is used here, as the one view all ten fingers belong to; the value is never
// read.
int g_PlatformBenchView = 0;

void PlatformBenchFrameInput(benchmark::State& state)
{
    EnsureObjectModelForTests();
    InputManager* input = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kInputManagerSlot, input);
    // The screen is twice the 320 by 480 view given to each finger below, so a view point and its
    // pixel differ by a factor of two on both axes.
    GetScreenState().width = 640;
    GetScreenState().height = 960;
    TouchTable::Initialize();
    std::vector<PlatformTouch> fingers(10);
    for (size_t i = 0; i < fingers.size(); ++i)
    {
        fingers[i].id = i + 1;
        fingers[i].view = &g_PlatformBenchView;
        fingers[i].phase = kTouchBegan;
        // Fingers stand at x = 0, 10, ... 90, with previousX equal to x, so all later movement is
        // vertical.
        fingers[i].x = fingers[i].previousX = 10.0f * static_cast<float>(i);
        fingers[i].viewWidth = 320;
        fingers[i].viewHeight = 480;
    }
    // The began phase is delivered once, untimed, so that the loop measures only moves of fingers
    // already down.
    TouchTable::ProcessTouchEvents(fingers.data(), fingers.size(), fingers.data(), fingers.size());
    TouchTable::UpdatePhases();
    double time = 1.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        for (PlatformTouch& finger : fingers)
        {
            finger.phase = kTouchMoved;
            // Must be taken before y changes, or the move would have no length.
            finger.previousY = finger.y;
            // Wraps to stay inside the 480-high view: 400 still steps to 401, and 401 goes back to
            // 0.
            finger.y = finger.y > 400.0f ? 0.0f : finger.y + 1.0f;
            finger.timestamp = time;
        }
        TouchTable::ProcessTouchEvents(fingers.data(), fingers.size(), fingers.data(), fingers.size());
        TouchTable::UpdatePhases();
        input->ProcessFrame();
        input->ClearFrameInput();
        // Emptied in each iteration, so events of one frame cannot pile up into the next; the cost
        // counts as part of the frame.
        GUIEventQueue::Instance().Clear();
    }
    TouchTable::Shutdown();
    // The slot is emptied before the object is destroyed, so the table never holds a dangling
    // manager.
    SetManagerInTable(kInputManagerSlot, nullptr);
    DestroyObject(input);
}
BENCHMARK(PlatformBenchFrameInput);

void PlatformBenchCopyTouchTable(benchmark::State& state)
{
    // A table slot: the 68-byte touch, the touch's identity, the frame stamp,
    // the last event time and the pending end phase, 104 bytes aligned.
    std::vector<unsigned char> live(128 * 104, 1), published(128 * 104);
    for (auto _ : state)
    {
        std::memcpy(published.data(), live.data(), live.size());
        // Together with the clobber this makes the copied 13,312 bytes count as used; otherwise
        // the compiler could drop the memcpy.
        benchmark::DoNotOptimize(published.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlatformBenchCopyTouchTable);

std::string PlatformBenchFolder()
{
    static std::string folder = []
    {
        // A writable array, because mkdtemp replaces the X characters in place; on failure the
        // files go straight into /tmp. The static makes one folder serve both file benchmarks.
        char name[] = "/tmp/velto-prefs-bench-XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    return folder;
}

void PlatformBenchSync(benchmark::State& state)
{
    const std::string path = PlatformBenchFolder() + "/preferences.json";
    // This scheduler discards every callback it is given, so no deferred work runs through it
    // during the timing.
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    PlayerPrefs::Open(path);
    for (int i = 0; i < 1000; ++i)
        PlayerPrefs::SetInt("key" + std::to_string(i), i);
    for (auto _ : state)
        PlayerPrefs::Sync();
    kit::UserDefaults::Standard().Close();
    std::remove(path.c_str());
}
BENCHMARK(PlatformBenchSync)->Unit(benchmark::kMicrosecond);

void PlatformBenchWriteFsyncRename(benchmark::State& state)
{
    const std::string path = PlatformBenchFolder() + "/plain.json";
    std::string bytes = "{";
    for (int i = 0; i < 1000; ++i)
        bytes += "\"key" + std::to_string(i) + "\":[\"q\"," + std::to_string(i) + "],";
    // Overwrites the comma left by the last entry; two entries would give
    // {"key0":["q",0],"key1":["q",1]}.
    bytes.back() = '}';
    for (auto _ : state)
    {
        const std::string temporary = path + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
        // Renaming after the fsync means the final name is switched only once the new bytes were
        // flushed; both names share a folder, so the rename stays on one file system.
        std::rename(temporary.c_str(), path.c_str());
    }
    std::remove(path.c_str());
}
BENCHMARK(PlatformBenchWriteFsyncRename)->Unit(benchmark::kMicrosecond);

void PlatformBenchSendPluginMessage(benchmark::State& state)
{
    for (auto _ : state)
        SendPluginMessage("Receiver", "OnResult", "a short result text");
    // The loop lets no thread out until all have finished, so thread 0 drains the queue with no
    // sender still running. The receiver reports each message as found and must be set before
    // Deliver.
    if (state.thread_index() == 0)
        PluginMessageQueue::Instance().SetReceiver([](const char*, const char*, const PluginMessageValue&, bool* found)
                                                   { return *found = true; });
    if (state.thread_index() == 0)
        PluginMessageQueue::Instance().Deliver();
}
// The fixed count applies per thread, which bounds the backlog at 800,000 messages before the
// single Deliver.
BENCHMARK(PlatformBenchSendPluginMessage)->Threads(4)->Iterations(200000);

std::mutex g_PlatformBenchLock;
std::vector<std::string> g_PlatformBenchVector;

void PlatformBenchLockedPush(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built before the lock is taken, so the threads contend only for the push.
        std::string text = "a short result text";
        std::lock_guard<std::mutex> lock(g_PlatformBenchLock);
        g_PlatformBenchVector.push_back(std::move(text));
    }
    if (state.thread_index() == 0)
    {
        std::lock_guard<std::mutex> lock(g_PlatformBenchLock);
        // clear keeps the vector's capacity, so a repeated run pushes into memory already
        // allocated.
        g_PlatformBenchVector.clear();
    }
}
BENCHMARK(PlatformBenchLockedPush)->Threads(4)->Iterations(200000);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
