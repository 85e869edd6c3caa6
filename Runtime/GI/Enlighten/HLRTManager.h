#pragma once
// The engine's side of the GI kit's threads: HLRTThreadGroup runs the kit's
// parallel solve tasks on engine threads named "EnlightenWorker", one task
// record per thread, and ComputeWorkerCount turns the active graphics tier's
// GI CPU share into a thread count.
//
// Threads: the kit's worker calls RunTasks; start and stop come from the
// thread that owns the group (the kit's worker or the main thread), never
// while RunTasks runs. Each slot's task pointer is written before its start
// semaphore is signalled and cleared by the worker before it signals done,
// so the two semaphores order every hand-over.
#include <cstdint>

#include "Platform/enlighten/EnlightenThreads.h"
#include "Platform/enlighten/EnlightenUpdateManager.h"
#include "Runtime/core/Containers/DynamicArray.h"

class EngineThread;
class EngineSemaphore;
struct AtlasTextureSet;

// A kit system whose outputs are regions of its atlas's shared textures.
class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem()
        : Enlighten::CpuSystem(0)
    {
    }
    // Gives back the system's two references on its atlas set (one per
    // output texture).
    ~AtlasedSystem() override;
    // A newly finished output is committed and marks the atlas textures of
    // both outputs for upload, valid where the solution space holds them.
    void OnUpdate() override;
    // A solve's output was committed at least once.
    bool HasCommittedOutput() const { return m_Committed; }

    AtlasTextureSet* atlas = nullptr;

private:
    bool m_Committed = false;
};

// The update manager with the engine's systems. It owns its thread group
// and releases it after the kit stopped the threads.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    // Allocated through the kit allocator; options null for the real worker.
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties,
                               const Enlighten::UpdateManagerOptions* options);
    void Release() override;
    ~HLRTManager() override;

protected:
    HLRTManager(const Enlighten::UpdateManagerProperties& properties, const Enlighten::UpdateManagerOptions* options)
        : Enlighten::MultithreadCpuUpdateManager(properties, options)
    {
    }
    Enlighten::BaseSystem* CreateSystem() override;
};

// The properties the engine builds its update manager with: irradiance
// format 5 for the output format 22, else 6; byte order 1; solve type 0 for
// light-map mode 0, else 1; four solves in flight; every worker affinity bit.
Enlighten::UpdateManagerProperties BuildUpdateManagerProperties(int32_t outputFormat, int32_t lightmapsMode,
                                                                Enlighten::IThreadGroup* threadGroup);

// usage is a percentage: clamp(usage / 100, 0, 1) of the processors,
// truncated, at least 1 and at most the processor count.
int32_t ComputeWorkerCountForUsage(int32_t processorCount, int32_t usage);
// The same with the active tier's realtimeGICPUUsage of the graphics
// settings (0 without graphics settings).
int32_t ComputeWorkerCount(int32_t processorCount);

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    struct WorkerSlot;

    // A group of threadCount threads, none started; under label GI.
    static HLRTThreadGroup* CreateThreadGroup(int32_t threadCount);

    void Release() override;
    ~HLRTThreadGroup() override;
    // Stops running threads, then starts threadCount "EnlightenWorker"
    // threads and prints "Setting up %d worker threads for Enlighten.\n".
    void StartThreads() override;
    // Stops and joins every thread in order; nothing for a group never started.
    void StopThreads() override;
    int32_t GetThreadCount() const override { return m_ThreadCount; }
    void RunTasks(Enlighten::ThreadTask* tasks) override;

    bool AreThreadsRunning() const;

private:
    explicit HLRTThreadGroup(int32_t threadCount);
    static void* WorkerEntry(void* slot);

    int32_t m_ThreadCount = 0;
    dynamic_array<EngineThread*> m_Threads{kMemDynamicArray};
    dynamic_array<WorkerSlot*> m_Slots{kMemDynamicArray};
};
