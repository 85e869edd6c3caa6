#pragma once
// The GI kit's update manager: it owns the systems and probe sets the engine
// adds, keyed by 16-byte GUID, and changes them only through commands that
// its worker executes in the order they were queued. The worker is one
// thread draining a FIFO; in immediate mode (options) every command runs at
// once on the calling thread instead. Because commands look their target up
// by GUID when they run, a command for a system removed in between finds
// nothing and does nothing. A recording mode keeps one line per call.
//
// Threads: every public operation is for the owning (main) thread; commands
// run on the worker. The system and probe-set maps are written only by
// commands and read by HasSystem and the per-update walk under one lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/EnlightenGpuTexture.h"
#include "Platform/enlighten/EnlightenSolver.h"
#include "Platform/enlighten/EnlightenThreads.h"

namespace Enlighten
{
inline bool operator<(const GeoGuid& a, const GeoGuid& b)
{
    for (int i = 0; i < 16; ++i)
    {
        if (a.bytes[i] != b.bytes[i])
            return a.bytes[i] < b.bytes[i];
    }
    return false;
}
inline bool operator==(const GeoGuid& a, const GeoGuid& b)
{
    return !(a < b) && !(b < a);
}

struct UpdateManagerProperties
{
    int32_t m_IrradianceOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 0;
    int32_t m_SolveType = 0;
    int32_t m_MaxSolvesInFlight = 0;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
    bool m_UseProbeSetLod = false;
    int32_t m_StatsProfile = 0;
    void* m_Limiter = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr;
    uint64_t m_WorkerThreadAffinity = 0;
    void* m_ThreadCreationCommand = nullptr;
};

struct UpdateManagerOptions
{
    // Commands run at once on the calling thread; no worker thread.
    bool immediate = false;
    // Every call is kept as one line (GetRecording).
    bool record = false;
};

struct UpdateManagerWorkerProperties
{
    int32_t m_Mode = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_ConvergenceFraction = 0.0625f;
    float m_ProbeScale = 1.0f;
    float m_ProbeBias = 0.0f;
    // The low nine bits are the kit's switches.
    uint16_t m_Flags = 0x78;
};

// Lights (LightRecord) and their kinds are the solver's.

struct RemoveInfo
{
    GeoGuid guid;
    int32_t flags = 0;
};

// Where a copy of a system's input lighting goes: *destination takes a new
// InputLightingBuffer (null when the kit does not hold the system).
struct CopyInputLightingBufferInfo
{
    GeoGuid guid;
    InputLightingBuffer** destination = nullptr;
};

struct UpdateEnvironmentInfo
{
    GeoGuid guid;
    int32_t resolution = 0;
    const float* values = nullptr; // resolution² × 6 texels of four floats
};

// A system's output textures and what the last solve left in them. A solve
// writes buffers of the space's own on the worker; the manager's Update
// copies the finished ones into the textures on the owning thread, so the
// engine's texture memory is never written while it reads or uploads it.
class SolutionSpace
{
public:
    SolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs, int32_t format);
    // The space owns its output textures and releases them with itself.
    ~SolutionSpace();
    // A solve finished since the last commit.
    bool HasNewOutput() const { return m_NewOutput.load(std::memory_order_acquire); }
    void CommitOutput() { m_NewOutput.store(false, std::memory_order_relaxed); }
    bool HoldsOutput(int32_t index) const { return index >= 0 && index < 2 && m_Outputs[index] != nullptr; }
    IGpuTexture* GetOutput(int32_t index) const { return HoldsOutput(index) ? m_Outputs[index] : nullptr; }
    const RadSystemCore* GetCore() const { return m_Core; }
    int32_t GetFormat() const { return m_Format; }
    void MarkSolved() { m_NewOutput.store(true, std::memory_order_release); }

    // For the solving thread: the buffer of output index (rows of the
    // core's width × 4 bytes), null when the space has no such output.
    uint8_t* GetSolveBuffer(int32_t index);
    int32_t GetSolveRowPitch() const { return m_Core != nullptr ? m_Core->outputWidth * 4 : 0; }
    // Under the manager's state lock: the solve's buffers become the ones
    // to copy, and the output counts as new.
    void PublishSolve();
    // Under the manager's state lock, on the owning thread: copies a
    // published solve into the output textures (once).
    void CopyPublishedToOutputs();

private:
    const RadSystemCore* m_Core;
    IGpuTexture* m_Outputs[2];
    int32_t m_Format;
    std::atomic<bool> m_NewOutput{false};
    std::vector<uint8_t> m_Solving[2];
    std::vector<uint8_t> m_Published[2];
    bool m_HasPublished = false;
};

class BaseSystem
{
public:
    virtual ~BaseSystem() = default;
    // Called by Update on the owning thread for every system the kit holds,
    // under the manager's state lock: it must not call the manager.
    virtual void OnUpdate() {}

    void Initialise(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility);
    const GeoGuid& GetGuid() const { return m_Guid; }
    const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
    // The solution spaces the engine attached; the active one is solved.
    std::vector<SolutionSpace*>& GetSolutionSpaces() { return m_SolutionSpaces; }
    void SetSolutionSpaces(SolutionSpace* const* spaces, size_t count)
    {
        m_SolutionSpaces.assign(spaces, spaces + count);
    }
    int32_t GetActiveSolutionSpaceIndex() const { return m_ActiveSolutionSpace; }
    void SetActiveSolutionSpaceIndex(int32_t index) { m_ActiveSolutionSpace = index; }
    // The current solution space: the active index when it is in range.
    SolutionSpace* GetCurrentSolutionSpace();
    // Copies the buffers' values (four floats a point), so the engine may
    // refill its buffers at once; a null buffer clears that input.
    void SetAlbedoData(AlbedoBuffer* albedo, EmissiveBuffer* emissive);
    // The copied values, empty before any albedo update.
    const std::vector<float>& GetAlbedo() const { return m_Albedo; }
    const std::vector<float>& GetEmission() const { return m_Emission; }
    // The environment the system's solves take their sky from.
    void SetEnvironmentGuid(const GeoGuid& guid) { m_EnvironmentGuid = guid; }
    const GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    // The system's input lighting: the direct light of each input point in
    // its last solve, three floats a point; empty before the first. Read
    // and written on the worker only (by solves and commands).
    std::vector<float>& GetInputLighting() { return m_InputLighting; }

private:
    GeoGuid m_Guid;
    GeoGuid m_EnvironmentGuid;
    const InputWorkspace* m_Workspace = nullptr;
    const PrecomputedVisibilityData* m_Visibility = nullptr;
    std::vector<SolutionSpace*> m_SolutionSpaces;
    int32_t m_ActiveSolutionSpace = 0;
    std::vector<float> m_Albedo;
    std::vector<float> m_Emission;
    std::vector<float> m_InputLighting;
};

class CpuSystem : public BaseSystem
{
public:
    explicit CpuSystem(int32_t flags)
        : m_Flags(flags)
    {
    }
    int32_t GetFlags() const { return m_Flags; }

private:
    int32_t m_Flags;
};

class BaseProbeSet
{
public:
    BaseProbeSet(const RadProbeSetCore* core, const float* positions, int32_t coefficients, float* output,
                 int64_t outputBytes);
    const GeoGuid& GetGuid() const { return m_Core->probeSetId; }
    float* GetOutput() const { return m_Output; }
    // Raised each time a solve wrote the set's output.
    int32_t GetOutputUpdateCounter() const { return m_OutputUpdates.load(std::memory_order_acquire); }
    void MarkOutputUpdated() { m_OutputUpdates.fetch_add(1, std::memory_order_acq_rel); }
    const float* GetPositions() const { return m_Positions; }
    int32_t GetCoefficientCount() const { return m_Coefficients; }
    int64_t GetOutputBytes() const { return m_OutputBytes; }
    void SetEnvironmentGuid(const GeoGuid& guid) { m_EnvironmentGuid = guid; }
    const GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    const RadProbeSetCore* GetCore() const { return m_Core; }

    // For the solving thread: kProbeFloats floats a probe.
    float* GetSolveBuffer();
    // Under the manager's state lock, as for solution spaces; the copy into
    // the output raises the output update counter.
    void PublishSolve();
    void CopyPublishedToOutput();

private:
    GeoGuid m_EnvironmentGuid;
    const RadProbeSetCore* m_Core;
    std::vector<float> m_Solving;
    std::vector<float> m_Published;
    bool m_HasPublished = false;
    const float* m_Positions;
    int32_t m_Coefficients;
    float* m_Output;
    int64_t m_OutputBytes;
    std::atomic<int32_t> m_OutputUpdates{0};
};

class MultithreadCpuUpdateManager
{
public:
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, const UpdateManagerOptions* options);
    virtual ~MultithreadCpuUpdateManager();
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // The table of operations the engine calls, in the kit's order.
    virtual void Release();
    // Copies finished solves into the output textures and probe outputs,
    // runs every system's hook, then queues a solve of every system with a
    // solution space (and of every probe set) unless the worker is busy.
    virtual void Update();
    virtual void FlushCommand();
    virtual void StopWorkerThread();
    virtual bool IsWorkerBusy() const;
    virtual bool HasSystem(const GeoGuid& guid) const;
    virtual SolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs,
                                                       int32_t format);
    virtual BaseSystem* AllocateSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility,
                                       int32_t flags);
    // Positions are four floats a probe (null: the probes take only the
    // environment); the kit solves second-order harmonics, so coefficients
    // other than kProbeCoefficients, or an output too small for them, give
    // null.
    virtual BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t flags, const float* positions,
                                           int32_t coefficients, float* output, int64_t outputBytes);
    virtual void SetWorkerProperties(const UpdateManagerWorkerProperties& properties);
    virtual bool EnqueueAddSystem(BaseSystem* system);
    virtual bool EnqueueAddProbeSet(BaseProbeSet* probeSet);
    virtual void EnqueueRemoveSystem(const RemoveInfo& info);
    virtual void EnqueueRemoveProbeSet(const RemoveInfo& info);
    virtual void EnqueueRemoveLight(const GeoGuid& key);
    // Adds the light under its GUID, or replaces the one already there.
    virtual void EnqueueUpdateLight(const LightRecord& light);
    // The output update counter of the probe set, 0 when the kit does not
    // hold it. It rises when Update copied a solve into the set's output.
    virtual int32_t GetProbeSetOutputUpdateCounter(const GeoGuid& guid) const;
    virtual void EnqueueClearEnvironment(const GeoGuid& guid);
    // Queued behind any running solve: the spaces leave their systems and are
    // freed with their output textures on the worker.
    virtual void ReleaseSolutionSpaces(SolutionSpace* const* spaces, int32_t count);
    virtual void EnqueueUpdateEnvironment(const UpdateEnvironmentInfo& info);
    virtual void EnqueueWorkerCommand();
    virtual void EnqueueWorkerCommand(int32_t value);

    // Engine-built commands: run on the worker after everything queued
    // before them (at once in immediate mode).
    void EnqueueCommand(std::function<void()> command);
    // Runs the function on the system of the GUID when it still exists;
    // for commands of the worker only.
    bool WithSystem(const GeoGuid& guid, const std::function<void(BaseSystem&)>& function);
    bool WithProbeSet(const GeoGuid& guid, const std::function<void(BaseProbeSet&)>& function);
    // For commands of the worker: copies the system's input lighting into a
    // buffer of the workspace's point count, allocated through the kit
    // allocator (kInputLightingBufferTag), zero where no solve has lit the
    // points yet. False, with a null destination, when the kit does not
    // hold the system or the allocation fails.
    bool CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info);

    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    UpdateManagerWorkerProperties GetWorkerProperties() const;
    bool IsImmediate() const { return m_Options.immediate; }
    bool IsWorkerRunning() const { return m_Worker.joinable(); }
    std::vector<std::string> GetRecording() const;
    size_t GetSystemCount() const;
    size_t GetProbeSetCount() const;
    // The lights the worker holds, by GUID.
    std::vector<LightRecord> GetLights() const;
    // The environment values last received (copied), resolution 0 before any.
    std::vector<float> GetEnvironment(int32_t& resolution) const;

protected:
    // The system factory: a CpuSystem; engines derive their own.
    virtual BaseSystem* CreateSystem();
    void Record(const std::string& line) const;
    // Hands the thread group back to its owner; the manager no longer
    // starts or stops it.
    IThreadGroup* DetachThreadGroup()
    {
        IThreadGroup* group = m_Properties.m_ThreadGroup;
        m_Properties.m_ThreadGroup = nullptr;
        return group;
    }

private:
    void WorkerLoop();
    void SolveAll();
    // Runs the command at once (immediate mode, or no worker) or queues it.
    void RunOrQueue(std::function<void()> command);
    void DestroyObjects();

    UpdateManagerProperties m_Properties;
    UpdateManagerOptions m_Options;
    mutable std::mutex m_QueueMutex;
    std::condition_variable m_QueueChanged;
    std::deque<std::function<void()>> m_Queue;
    size_t m_Executing = 0;
    bool m_StopRequested = false;
    std::thread m_Worker;

    mutable std::mutex m_StateMutex;
    std::map<GeoGuid, BaseSystem*> m_Systems;
    std::map<GeoGuid, BaseProbeSet*> m_ProbeSets;
    std::map<GeoGuid, LightRecord> m_Lights;
    UpdateManagerWorkerProperties m_WorkerProperties;
    std::vector<float> m_Environment;
    int32_t m_EnvironmentResolution = 0;
    int32_t m_LastWorkerCommand = 0;
    std::vector<float> m_PointScratch;
    mutable std::mutex m_RecordMutex;
    mutable std::vector<std::string> m_Recording;
};

std::string GeoIdToString(const GeoGuid& guid);
} // namespace Enlighten
