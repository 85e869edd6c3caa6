/*
 * Runs the GI kit's parallel solve tasks on a pool of engine threads and gives the kit its
 * engine-side systems. A group has a fixed thread count; StartThreads pairs each thread with one
 * slot, and RunTasks hands record i to slot i and returns once every record is finished. Between
 * rounds a worker sleeps on its slot's start semaphore. The manager releases the group when it is
 * destroyed, after its own worker has stopped. Finished solver output passes through
 * AtlasedSystem::OnUpdate, which flags the atlas textures for upload.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/memory/MemoryManager.h"

// One thread's mailbox. The worker holds a raw pointer to it until it returns, so a slot may be
// deleted only after its thread is joined.
struct HLRTThreadGroup::WorkerSlot
{
    EngineThread* thread = nullptr;
    Enlighten::ThreadTask* task = nullptr;
    EngineSemaphore start;
    EngineSemaphore done;
};

namespace
{
void RunThreadTask(const Enlighten::ThreadTask& task)
{
    while (Enlighten::RunOneWorkItem(task.context, task.threadIndex))
    {
        // The stop query is read after an item, so a stop lets the current item finish and leaves
        // the remaining ones unrun.
        if (task.stopQuery != nullptr && task.stopQuery->IsStopRequested())
            break;
    }
}
} // namespace

int32_t ComputeWorkerCountForUsage(int32_t processorCount, int32_t usage)
{
    const float share = std::clamp(static_cast<float>(usage) / 100.0f, 0.0f, 1.0f);
    int32_t count = static_cast<int32_t>(static_cast<float>(processorCount) * share);
    count = std::min(count, processorCount);
    // The lower bound is applied last, so it wins even for a processor count of 0. With 6
    // processors, usage 25 gives 1.5, truncated to 1; usage 50 gives 3; usage 150 is clamped to
    // the full 6.
    return std::max(count, 1);
}

int32_t ComputeWorkerCount(int32_t processorCount)
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    // Without settings the usage is 0, which still yields one worker.
    const int32_t usage = settings != nullptr ? settings->GetActiveTierSettings().realtimeGICPUUsage : 0;
    return ComputeWorkerCountForUsage(processorCount, usage);
}

HLRTThreadGroup* HLRTThreadGroup::CreateThreadGroup(int32_t threadCount)
{
    void* memory = VELTO_MALLOC_ALIGNED(kMemGI, sizeof(HLRTThreadGroup), 16);
    return memory != nullptr ? new (memory) HLRTThreadGroup(threadCount) : nullptr;
}

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount)
    : m_ThreadCount(std::max(threadCount, 0))
{
}

// Mirrors CreateThreadGroup: the object was built in raw memory, so the destructor is called by
// hand and the block goes back under the same label. The group must not be touched afterwards.
void HLRTThreadGroup::Release()
{
    this->~HLRTThreadGroup();
    VELTO_FREE(kMemGI, this);
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopThreads();
    m_Threads.FreeStorage();
    m_Slots.FreeStorage();
}

bool HLRTThreadGroup::AreThreadsRunning() const
{
    for (EngineThread* thread : m_Threads)
    {
        if (thread != nullptr && thread->IsRunning())
            return true;
    }
    return false;
}

void HLRTThreadGroup::StartThreads()
{
    StopThreads();
    m_Threads.ResizeFill(static_cast<size_t>(m_ThreadCount), nullptr, true);
    m_Slots.ResizeFill(static_cast<size_t>(m_ThreadCount), nullptr, true);
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[i] = VELTO_NEW(EngineThread, kMemGI);
        m_Slots[i] = VELTO_NEW(WorkerSlot, kMemGI);
    }
    ConsolePrintf("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int32_t i = 0; i < m_ThreadCount; ++i)
    {
        WorkerSlot& slot = *m_Slots[i];
        slot.task = nullptr;
        // The worker reads this field as its first step, so it has to be set before Start.
        slot.thread = m_Threads[i];
        slot.start.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        m_Threads[i]->Start(&HLRTThreadGroup::WorkerEntry, &slot, 0, -1);
    }
}

void HLRTThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        EngineThread* thread = m_Threads[i];
        if (thread == nullptr)
            continue;
        // The stop request must precede the signal. A worker woken first could find no stop and no
        // task, reset the semaphore and sleep again, and Join would then wait forever.
        thread->RequestStop();
        if (m_Slots[i] != nullptr)
            m_Slots[i]->start.Signal();
        thread->Join(true);
    }
    // Deletion waits until all threads are joined. The arrays keep their length with null entries,
    // so a second stop finds nothing to do.
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        VELTO_DELETE(m_Threads[i], kMemGI);
        m_Threads[i] = nullptr;
    }
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        VELTO_DELETE(m_Slots[i], kMemGI);
        m_Slots[i] = nullptr;
    }
}

// The caller must pass at least m_ThreadCount records and keep them alive until the return, since
// the slots only point at them.
void HLRTThreadGroup::RunTasks(Enlighten::ThreadTask* tasks)
{
    // A record whose thread is not running (never started, or refused by
    // the system) runs here, so the kit's work is never dropped and nothing
    // waits for a thread that does not exist.
    // The kit calls this from its own worker, a thread without the engine's
    // temporary allocator.
    std::vector<uint8_t> dispatched(static_cast<size_t>(m_ThreadCount), 0);
    for (size_t i = 0; i < m_Slots.size() && i < dispatched.size(); ++i)
    {
        if (m_Threads[i] == nullptr || !m_Threads[i]->IsRunning())
            continue;
        dispatched[i] = 1;
        m_Slots[i]->task = &tasks[i];
        // Cleared before the start signal; afterwards, a fast worker's completion could be wiped
        // and the wait below would hang.
        m_Slots[i]->done.Reset();
        m_Slots[i]->start.Signal();
    }
    // Records left for the calling thread run only after the others are dispatched, so both
    // proceed in parallel.
    for (size_t i = 0; i < dispatched.size(); ++i)
    {
        if (dispatched[i] == 0)
            RunThreadTask(tasks[i]);
    }
    for (size_t i = 0; i < dispatched.size(); ++i)
    {
        if (dispatched[i] != 0)
            m_Slots[i]->done.Wait();
    }
}

void* HLRTThreadGroup::WorkerEntry(void* userData)
{
    auto* slot = static_cast<WorkerSlot*>(userData);
    EngineThread& thread = *slot->thread;
    thread.SetPriorityLevel(kThreadPriorityBelowDefault);
    ConsolePrintf("  Thread -> id: %llx -> priority: %d \n",
                  static_cast<unsigned long long>(thread.GetNativeThread().handle), thread.GetPriorityLevel());
    while (!thread.IsStopRequested())
    {
        slot->start.Wait();
        if (thread.IsStopRequested())
            break;
        if (slot->task != nullptr)
            RunThreadTask(*slot->task);
        slot->task = nullptr;
        // Reset before done is signalled: once RunTasks sees done, the next round may signal
        // start, and a later reset would lose that wake-up.
        slot->start.Reset();
        slot->done.Signal();
    }
    return nullptr;
}

AtlasedSystem::~AtlasedSystem()
{
    if (atlas != nullptr)
    {
        ReleaseAtlasTextureReference(*atlas);
        ReleaseAtlasTextureReference(*atlas);
    }
}

void AtlasedSystem::OnUpdate()
{
    Enlighten::SolutionSpace* space = GetCurrentSolutionSpace();
    if (space == nullptr || !space->HasNewOutput())
        return;
    space->CommitOutput();
    // Set before the atlas test, so a system without an atlas also reports its committed output.
    m_Committed = true;
    if (atlas == nullptr)
        return;
    for (int32_t i = 0; i < 2; ++i)
    {
        atlas->uploadPending[i] = true;
        atlas->valid[i] = space->HoldsOutput(i);
    }
}

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties,
                                 const Enlighten::UpdateManagerOptions* options)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(HLRTManager), 16, "HLRTManager (properties)");
    return memory != nullptr ? new (memory) HLRTManager(properties, options) : nullptr;
}

void HLRTManager::Release()
{
    this->~HLRTManager();
    GEO_FREE(this, "HLRTManager (properties)");
}

HLRTManager::~HLRTManager()
{
    // The kit's worker calls RunTasks on the group, so it has to stop before the group is detached
    // and released.
    StopWorkerThread();
    if (Enlighten::IThreadGroup* group = DetachThreadGroup())
        group->Release();
}

Enlighten::BaseSystem* HLRTManager::CreateSystem()
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(AtlasedSystem), 16, "AtlasedSystem");
    return memory != nullptr ? new (memory) AtlasedSystem() : nullptr;
}

Enlighten::UpdateManagerProperties BuildUpdateManagerProperties(int32_t outputFormat, int32_t lightmapsMode,
                                                                Enlighten::IThreadGroup* threadGroup)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat = outputFormat == 22 ? 5 : 6;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = lightmapsMode == 0 ? 0 : 1;
    properties.m_MaxSolvesInFlight = 4;
    // Ownership goes along with the pointer: the HLRTManager built from these properties releases
    // the group in its destructor.
    properties.m_ThreadGroup = threadGroup;
    properties.m_WorkerThreadAffinity = ~uint64_t(0);
    return properties;
}
