/*
 * Keeps the systems, probe sets, lights and environment of the GI solve, and changes them through
 * commands that run in order on one worker thread, or on the calling thread in immediate mode.
 * Update copies the last published results to the engine's textures and probe memory, then queues
 * another solve unless the worker is busy. A solve is itself a command, so no queued change can
 * overlap it. It fills buffers that Update never reads, then swaps them into the published slot
 * under the state lock, and the engine sees them at the next Update.
 */
#include "Platform/enlighten/EnlightenUpdateManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Platform/enlighten/EnlightenSolver.h"
#include "Platform/enlighten/GeoKit.h"
#include <algorithm>

namespace Enlighten
{
namespace
{
// Gives null when the allocation fails, without running a constructor. What it makes must go back
// through DeleteKitObject with the same tag, not through delete.
template <typename T, typename... Args>
T* NewKitObject(const char* tag, Args&&... args)
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(T), 16, tag);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void DeleteKitObject(T* object, const char* tag)
{
    if (object == nullptr)
        return;
    object->~T();
    GEO_FREE(object, tag);
}

// Solves in flight before the worker counts as busy.
constexpr int32_t kDefaultSolvesInFlight = 4;
} // namespace

std::string GeoIdToString(const GeoGuid& guid)
{
    // Each call writes two digits and a terminator that the next call overwrites. The last
    // terminator lands in text[32], hence 33 characters for 32 digits.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + i * 2, 3, "%02x", guid.bytes[i]);
    return std::string(text, 32);
}

// A null array means no outputs; otherwise two entries are read, and either may be null. The space
// takes over the caller's reference to each texture, since its destructor releases them.
SolutionSpace::SolutionSpace(const RadSystemCore* core, IGpuTexture* const* outputs, int32_t format)
    : m_Core(core)
    , m_Outputs{outputs != nullptr ? outputs[0] : nullptr, outputs != nullptr ? outputs[1] : nullptr}
    , m_Format(format)
{
}

SolutionSpace::~SolutionSpace()
{
    for (IGpuTexture*& output : m_Outputs)
    {
        if (output != nullptr)
            output->Release();
        output = nullptr;
    }
}

// Null means there is nothing to solve into: the output is not held or the core has no size. Both
// output formats take four bytes a texel, so a 64 × 32 core needs 8192 bytes. The resize is needed
// on every solve, because PublishSolve may have swapped in a vector that was never sized.
uint8_t* SolutionSpace::GetSolveBuffer(int32_t index)
{
    if (!HoldsOutput(index) || m_Core == nullptr || m_Core->outputWidth <= 0 || m_Core->outputHeight <= 0)
        return nullptr;
    m_Solving[index].resize(size_t(m_Core->outputWidth) * size_t(m_Core->outputHeight) * 4);
    return m_Solving[index].data();
}

// Runs under the state lock, so it swaps the vectors instead of copying texels. A solve that
// Update has not yet copied out is replaced by the newer one.
void SolutionSpace::PublishSolve()
{
    for (int32_t i = 0; i < 2; ++i)
        m_Solving[i].swap(m_Published[i]);
    m_HasPublished = true;
    MarkSolved();
}

void SolutionSpace::CopyPublishedToOutputs()
{
    if (!m_HasPublished)
        return;
    // Cleared first, so each published solve is copied once and an Update without a new solve
    // leaves the textures alone.
    m_HasPublished = false;
    const int32_t rowBytes = GetSolveRowPitch();
    for (int32_t i = 0; i < 2; ++i)
    {
        IGpuTexture* texture = GetOutput(i);
        IGpuTextureUpdater* updater = texture != nullptr ? texture->GetTextureUpdater() : nullptr;
        uint8_t* memory = updater != nullptr ? static_cast<uint8_t*>(updater->GetTextureMemory()) : nullptr;
        if (memory == nullptr || m_Published[i].empty())
            continue;
        // The texture's rows may be further apart than the solve's tightly packed ones, so the
        // copy goes row by row. The offsets are 64-bit so that a large y × pitch does not
        // overflow.
        const int32_t pitch = updater->GetRowPitch();
        for (int32_t y = 0; y < m_Core->outputHeight; ++y)
            std::memcpy(memory + int64_t(y) * pitch, m_Published[i].data() + int64_t(y) * rowBytes, size_t(rowBytes));
    }
}

// Keeps the pointers without copying, so both objects must outlive the system. The workspace's id
// becomes the key under which the manager stores the system, so this must come before
// EnqueueAddSystem.
void BaseSystem::Initialise(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility)
{
    m_Workspace = workspace;
    m_Visibility = visibility;
    if (workspace != nullptr)
        m_Guid = workspace->systemId;
}

// Null when the active index is negative or past the end of the list, which can shrink when spaces
// are released. Update and SolveAll both skip a system that answers null.
SolutionSpace* BaseSystem::GetCurrentSolutionSpace()
{
    if (m_ActiveSolutionSpace < 0 || static_cast<size_t>(m_ActiveSolutionSpace) >= m_SolutionSpaces.size())
        return nullptr;
    return m_SolutionSpaces[static_cast<size_t>(m_ActiveSolutionSpace)];
}

namespace
{
// Copies four floats a point. A null buffer empties the vector, which SolveAll then passes on as
// null: the default albedo or no emission.
template <typename Buffer>
void CopyBufferValues(Buffer* buffer, std::vector<float>& out)
{
    if (buffer == nullptr)
    {
        out.clear();
        return;
    }
    const float* values = GetBufferValues(buffer);
    out.assign(values, values + size_t(buffer->pointCount) * 4);
}
} // namespace

// The values are copied, so the caller may drop its buffers afterwards. No lock is taken and
// SolveAll reads these vectors without one, so call it where no solve can be running, such as from
// a queued command.
void BaseSystem::SetAlbedoData(AlbedoBuffer* albedo, EmissiveBuffer* emissive)
{
    CopyBufferValues(albedo, m_Albedo);
    CopyBufferValues(emissive, m_Emission);
}

// Keeps the caller's pointers: positions are read at each solve and output is written at Update,
// so both must outlive the probe set.
BaseProbeSet::BaseProbeSet(const RadProbeSetCore* core, const float* positions, int32_t coefficients, float* output,
                           int64_t outputBytes)
    : m_Core(core)
    , m_Positions(positions)
    , m_Coefficients(coefficients)
    , m_Output(output)
    , m_OutputBytes(outputBytes)
{
}

// Nine coefficients in three channels make 27 floats a probe, so 10 probes take 270 floats. Sized
// on every solve because PublishSolve swaps the vectors.
float* BaseProbeSet::GetSolveBuffer()
{
    m_Solving.resize(size_t(m_Core->probeCount) * kProbeFloats);
    return m_Solving.data();
}

void BaseProbeSet::PublishSolve()
{
    m_Solving.swap(m_Published);
    m_HasPublished = true;
}

void BaseProbeSet::CopyPublishedToOutput()
{
    if (!m_HasPublished)
        return;
    m_HasPublished = false;
    // The copy stops at the shorter of the two buffers, and a negative output size counts as zero.
    const size_t bytes = std::min(size_t(std::max<int64_t>(m_OutputBytes, 0)), m_Published.size() * sizeof(float));
    if (m_Output != nullptr && bytes > 0)
        std::memcpy(m_Output, m_Published.data(), bytes);
    // Comes after the copy, so the mark never stands for values that are still to be written.
    MarkOutputUpdated();
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties,
                                                         const UpdateManagerOptions* options)
    : m_Properties(properties)
    , m_Options(options != nullptr ? *options : UpdateManagerOptions())
{
    // Immediate mode runs everything on the calling thread: no worker, no
    // solve threads.
    if (!m_Options.immediate)
    {
        // The group starts before the worker, whose first solve may already hand it tasks.
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->StartThreads();
        m_Worker = std::thread([this] { WorkerLoop(); });
    }
}

// The worker must end first: it runs the commands still queued, and those use the objects freed
// next.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    StopWorkerThread();
    DestroyObjects();
}

// The manager frees its own memory, so it must have been built in memory from the kit's allocator,
// and nobody may touch it after this call.
void MultithreadCpuUpdateManager::Release()
{
    Record("Release");
    this->~MultithreadCpuUpdateManager();
    GEO_FREE(this, "MultithreadCpuUpdateManager");
}

// Has a mutex of its own, so recording never waits for a publish or for the queue. With recording
// off it returns before locking.
void MultithreadCpuUpdateManager::Record(const std::string& line) const
{
    if (!m_Options.record)
        return;
    std::lock_guard<std::mutex> lock(m_RecordMutex);
    m_Recording.push_back(line);
}

std::vector<std::string> MultithreadCpuUpdateManager::GetRecording() const
{
    std::lock_guard<std::mutex> lock(m_RecordMutex);
    return m_Recording;
}

void MultithreadCpuUpdateManager::EnqueueCommand(std::function<void()> command)
{
    Record("Command");
    RunOrQueue(std::move(command));
}

// Runs the command at once in immediate mode and also after StopWorkerThread, when the worker is
// no longer joinable. Most commands lock the state mutex, which is not recursive, so the caller
// must not hold it here.
void MultithreadCpuUpdateManager::RunOrQueue(std::function<void()> command)
{
    if (m_Options.immediate || !m_Worker.joinable())
    {
        command();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(std::move(command));
    }
    // The worker and FlushCommand wait on the same condition variable. Waking just one thread
    // could wake a flushing caller and leave the worker asleep.
    m_QueueChanged.notify_all();
}

void MultithreadCpuUpdateManager::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    while (true)
    {
        // A stop request does not drop work: with three commands left, the worker runs all three
        // and returns once the queue is empty.
        m_QueueChanged.wait(lock, [this] { return m_StopRequested || !m_Queue.empty(); });
        if (m_Queue.empty())
            return; // stop requested and nothing left
        std::function<void()> command = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Counted before the lock is let go. Otherwise FlushCommand could find the queue empty
        // while the last command still runs.
        ++m_Executing;
        // The command runs unlocked, so other threads can queue work meanwhile and the command may
        // queue more itself.
        lock.unlock();
        command();
        lock.lock();
        --m_Executing;
        m_QueueChanged.notify_all();
    }
}

// Waits until the queue is empty and no command runs; commands that others add meanwhile lengthen
// the wait. Never call it from a command on the worker, which would then wait for itself. A
// flushed solve is only published, and it takes an Update to copy it out.
void MultithreadCpuUpdateManager::FlushCommand()
{
    Record("FlushCommand");
    if (!m_Worker.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    m_QueueChanged.wait(lock, [this] { return m_Queue.empty() && m_Executing == 0; });
}

// May be called again, as the destructor does after an explicit stop: the join is skipped the
// second time. The thread group stops after the join because the worker's last solves still use
// it.
void MultithreadCpuUpdateManager::StopWorkerThread()
{
    if (m_Worker.joinable())
    {
        Record("StopWorkerThread");
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            // Set under the queue mutex, so the worker cannot miss it between testing its
            // condition and going to sleep.
            m_StopRequested = true;
        }
        m_QueueChanged.notify_all();
        m_Worker.join();
    }
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->StopThreads();
}

// Call only once the worker has stopped, as a solve walks these maps without the lock. Objects
// that were allocated but never added are not in the maps and are not freed here.
void MultithreadCpuUpdateManager::DestroyObjects()
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    for (auto& [guid, system] : m_Systems)
        DeleteKitObject(system, "BaseSystem");
    m_Systems.clear();
    for (auto& [guid, probeSet] : m_ProbeSets)
        DeleteKitObject(probeSet, "BaseProbeSet");
    m_ProbeSets.clear();
}

void MultithreadCpuUpdateManager::Update()
{
    Record("Update");
    {
        // The walk holds the state lock, so a command on the worker cannot
        // free a system while its hook runs; hooks must not call back into
        // the manager.
        std::lock_guard<std::mutex> lock(m_StateMutex);
        for (auto& [guid, system] : m_Systems)
        {
            if (SolutionSpace* space = system->GetCurrentSolutionSpace())
                space->CopyPublishedToOutputs();
            system->OnUpdate();
        }
        for (auto& [guid, probeSet] : m_ProbeSets)
            probeSet->CopyPublishedToOutput();
    }
    // Stands outside the locked block because RunOrQueue may run SolveAll right here, and SolveAll
    // takes the state lock itself.
    if (!IsWorkerBusy())
        RunOrQueue([this] { SolveAll(); });
}

void MultithreadCpuUpdateManager::SolveAll()
{
    // Systems, probe sets, lights and the environment change only through
    // commands, which run on this thread, so they are read here without the
    // state lock; the lock is taken only to publish, so the owning thread's
    // Update never waits for a whole solve.
    float averages[6][3];
    ComputeEnvironmentFaceAverages(m_Environment.empty() ? nullptr : m_Environment.data(), m_EnvironmentResolution,
                                   averages);
    // The solver takes the lights as one contiguous array, so the map's values are copied into a
    // vector that lives until the solve ends.
    std::vector<LightRecord> lights;
    lights.reserve(m_Lights.size());
    for (const auto& [guid, light] : m_Lights)
        lights.push_back(light);
    SolveLighting lighting;
    lighting.environment = m_Environment.empty() ? nullptr : averages;
    lighting.lights = lights.data();
    lighting.lightCount = int32_t(lights.size());
    lighting.indirectScale = m_WorkerProperties.m_IndirectOutputScale;
    lighting.bounceScale = m_WorkerProperties.m_BounceScale;

    std::vector<SolutionSpace*> solved;
    std::vector<SolveCluster> clusters;
    for (auto& [guid, system] : m_Systems)
    {
        SolutionSpace* space = system->GetCurrentSolutionSpace();
        const InputWorkspace* workspace = system->GetInputWorkspace();
        // A skipped system adds no clusters either, so the probes get no bounced light from it.
        if (space == nullptr || workspace == nullptr || space->GetCore() == nullptr)
            continue;
        // An output without an updater keeps its null memory. The system is still solved, because
        // its clusters and input lighting are needed all the same.
        SolveOutput outputs[2];
        for (int32_t i = 0; i < 2; ++i)
        {
            IGpuTexture* texture = space->GetOutput(i);
            IGpuTextureUpdater* updater = texture != nullptr ? texture->GetTextureUpdater() : nullptr;
            if (updater == nullptr)
                continue;
            outputs[i].memory = space->GetSolveBuffer(i);
            outputs[i].rowPitch = space->GetSolveRowPitch();
            outputs[i].format =
                updater->HasFormat(kGpuTextureFormatRGB9E5) ? kGpuTextureFormatRGB9E5 : kGpuTextureFormatRGBA8;
        }
        // Materials of another point count than the system's are not its own.
        const size_t values = size_t(workspace->pointCount) * 4;
        // A system of 100 points needs 400 floats in each vector. Any other size, such as that of
        // an emptied vector, passes null and falls back to the default.
        SolveMaterials materials;
        materials.albedo = system->GetAlbedo().size() == values ? system->GetAlbedo().data() : nullptr;
        materials.emission = system->GetEmission().size() == values ? system->GetEmission().data() : nullptr;
        // Shared by the systems in turn: each solve overwrites it and nothing reads it afterwards.
        m_PointScratch.resize(size_t(workspace->pointCount) * 3);
        std::vector<float>& inputLighting = system->GetInputLighting();
        inputLighting.resize(size_t(workspace->pointCount) * 3);
        SolveSystem(*workspace, *space->GetCore(), lighting, materials, outputs[0], outputs[1],
                    m_Properties.m_ThreadGroup, m_PointScratch.data(), &clusters, inputLighting.data());
        solved.push_back(space);
    }
    // Probes come after the whole system loop, because they gather from the clusters of every
    // system solved in it.
    for (auto& [guid, probeSet] : m_ProbeSets)
    {
        const RadProbeSetCore* core = probeSet->GetCore();
        SolveProbes(probeSet->GetPositions(), core->skyVisibility, core->probeCount, lighting, clusters.data(),
                    clusters.size(), probeSet->GetSolveBuffer());
    }

    // Everything is published under one lock, so an Update never sees the systems of one solve
    // with the probes of another. The collected spaces are still alive, since releasing one is a
    // command and cannot run during this one.
    std::lock_guard<std::mutex> lock(m_StateMutex);
    for (SolutionSpace* space : solved)
        space->PublishSolve();
    for (auto& [guid, probeSet] : m_ProbeSets)
        probeSet->PublishSolve();
}

// Counts every command waiting or running, not only solves. With a limit of 4, three queued and
// one running is busy. Commands run in immediate mode are not counted, so the manager is never
// busy there.
bool MultithreadCpuUpdateManager::IsWorkerBusy() const
{
    Record("IsWorkerBusy");
    const int32_t limit =
        m_Properties.m_MaxSolvesInFlight > 0 ? m_Properties.m_MaxSolvesInFlight : kDefaultSolvesInFlight;
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return static_cast<int64_t>(m_Queue.size() + m_Executing) >= limit;
}

// Looks only at systems whose add command has run. Call FlushCommand first to have a just queued
// add or removal counted.
bool MultithreadCpuUpdateManager::HasSystem(const GeoGuid& guid) const
{
    Record("HasSystem " + GeoIdToString(guid));
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Systems.find(guid) != m_Systems.end();
}

size_t MultithreadCpuUpdateManager::GetSystemCount() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_Systems.size();
}

size_t MultithreadCpuUpdateManager::GetProbeSetCount() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_ProbeSets.size();
}

// The space is not attached to any system here. When the answer is null the output references stay
// with the caller.
SolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core,
                                                                        IGpuTexture* const* outputs, int32_t format)
{
    Record("AllocateSystemSolutionSpace");
    if (core == nullptr)
        return nullptr;
    return NewKitObject<SolutionSpace>("SolutionSpace", core, outputs, format);
}

// Carries the BaseSystem tag because DeleteKitObject later frees systems under that tag.
BaseSystem* MultithreadCpuUpdateManager::CreateSystem()
{
    return NewKitObject<CpuSystem>("BaseSystem", 0);
}

// The new system takes no part in solves until EnqueueAddSystem's command has run. A workspace is
// required, since it supplies the system's key.
BaseSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace* workspace,
                                                        const PrecomputedVisibilityData* visibility, int32_t)
{
    Record("AllocateSystem");
    if (workspace == nullptr)
        return nullptr;
    BaseSystem* system = CreateSystem();
    if (system != nullptr)
        system->Initialise(workspace, visibility);
    return system;
}

BaseProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t,
                                                            const float* positions, int32_t coefficients, float* output,
                                                            int64_t outputBytes)
{
    Record("AllocateProbeSet");
    // A probe takes 27 floats or 108 bytes, so 10 probes need an output of at least 1080 bytes.
    // The product is made in 64 bits so that a large probe count cannot wrap and pass the test.
    if (core == nullptr || output == nullptr || coefficients != kProbeCoefficients ||
        outputBytes < static_cast<int64_t>(core->probeCount) * kProbeFloats * 4)
        return nullptr;
    return NewKitObject<BaseProbeSet>("BaseProbeSet", core, positions, coefficients, output, outputBytes);
}

// Takes effect between solves, in queue order. Until the command runs, GetWorkerProperties still
// gives the old values.
void MultithreadCpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    Record("SetWorkerProperties");
    RunOrQueue(
        [this, properties]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_WorkerProperties = properties;
        });
}

UpdateManagerWorkerProperties MultithreadCpuUpdateManager::GetWorkerProperties() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    return m_WorkerProperties;
}

// True means queued, not yet added. From here the manager owns the system and frees it when it is
// replaced, removed or the manager is destroyed.
bool MultithreadCpuUpdateManager::EnqueueAddSystem(BaseSystem* system)
{
    if (system == nullptr)
        return false;
    Record("AddSystem " + GeoIdToString(system->GetGuid()));
    RunOrQueue(
        [this, system]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            BaseSystem*& slot = m_Systems[system->GetGuid()];
            // Adding a system again under its own guid must not free it, hence the second test.
            // Another system under that guid is freed and replaced.
            if (slot != nullptr && slot != system)
                DeleteKitObject(slot, "BaseSystem");
            slot = system;
        });
    return true;
}

// Follows EnqueueAddSystem's rules: ownership passes to the manager, and a different set under the
// same guid is freed when the command runs.
bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(BaseProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    Record("AddProbeSet " + GeoIdToString(probeSet->GetGuid()));
    RunOrQueue(
        [this, probeSet]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            BaseProbeSet*& slot = m_ProbeSets[probeSet->GetGuid()];
            if (slot != nullptr && slot != probeSet)
                DeleteKitObject(slot, "BaseProbeSet");
            slot = probeSet;
        });
    return true;
}

void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const RemoveInfo& info)
{
    Record("RemoveSystem " + GeoIdToString(info.guid));
    // Only the guid goes into the command, because the caller's info may be gone by the time it
    // runs.
    const GeoGuid guid = info.guid;
    RunOrQueue(
        [this, guid]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            auto found = m_Systems.find(guid);
            if (found == m_Systems.end())
                return;
            // The system is freed before its entry is erased, as the erase drops the only pointer
            // the map has. No solve can be using it, since this runs as a command.
            DeleteKitObject(found->second, "BaseSystem");
            m_Systems.erase(found);
        });
}

void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const RemoveInfo& info)
{
    Record("RemoveProbeSet " + GeoIdToString(info.guid));
    const GeoGuid guid = info.guid;
    RunOrQueue(
        [this, guid]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            auto found = m_ProbeSets.find(guid);
            // Removing a guid that is not there does nothing, so a repeated removal is harmless.
            if (found == m_ProbeSets.end())
                return;
            DeleteKitObject(found->second, "BaseProbeSet");
            m_ProbeSets.erase(found);
        });
}

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const GeoGuid& key)
{
    Record("RemoveLight " + GeoIdToString(key));
    RunOrQueue(
        [this, key]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_Lights.erase(key);
        });
}

// Adds the light or replaces the one with the same guid. The record is copied into the command,
// but its falloff table is only pointed to, so the table must outlive the light.
void MultithreadCpuUpdateManager::EnqueueUpdateLight(const LightRecord& light)
{
    Record("UpdateLight " + std::to_string(light.kind) + " " + GeoIdToString(light.guid));
    RunOrQueue(
        [this, light]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_Lights[light.guid] = light;
        });
}

std::vector<LightRecord> MultithreadCpuUpdateManager::GetLights() const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    std::vector<LightRecord> lights;
    lights.reserve(m_Lights.size());
    for (const auto& [guid, light] : m_Lights)
        lights.push_back(light);
    return lights;
}

// An unknown guid gives 0, which is also what callers get while the set's add command is still
// waiting.
int32_t MultithreadCpuUpdateManager::GetProbeSetOutputUpdateCounter(const GeoGuid& guid) const
{
    Record("GetProbeSetOutputUpdateCounter " + GeoIdToString(guid));
    std::lock_guard<std::mutex> lock(m_StateMutex);
    auto found = m_ProbeSets.find(guid);
    return found != m_ProbeSets.end() ? found->second->GetOutputUpdateCounter() : 0;
}

// There is one environment, so the guid is only recorded and any guid clears it. Later solves then
// pass a null environment.
void MultithreadCpuUpdateManager::EnqueueClearEnvironment(const GeoGuid& guid)
{
    Record("ClearEnvironment " + GeoIdToString(guid));
    RunOrQueue(
        [this]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_Environment.clear();
            m_EnvironmentResolution = 0;
        });
}

void MultithreadCpuUpdateManager::ReleaseSolutionSpaces(SolutionSpace* const* spaces, int32_t count)
{
    Record("ReleaseSolutionSpaces " + std::to_string(count));
    // The pointers are copied now, since the caller's array need not last until the command runs.
    // A negative count gives an empty list.
    std::vector<SolutionSpace*> released(spaces, spaces + std::max(count, 0));
    RunOrQueue(
        [this, released = std::move(released)]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            for (SolutionSpace* space : released)
            {
                // The space is taken out of every system's list before it is freed, so no system
                // is left with a pointer to it.
                for (auto& [guid, system] : m_Systems)
                {
                    std::vector<SolutionSpace*>& list = system->GetSolutionSpaces();
                    list.erase(std::remove(list.begin(), list.end(), space), list.end());
                }
                DeleteKitObject(space, "SolutionSpace");
            }
        });
}

void MultithreadCpuUpdateManager::EnqueueUpdateEnvironment(const UpdateEnvironmentInfo& info)
{
    Record("UpdateEnvironment " + std::to_string(info.resolution));
    // Input without values or with no size is ignored, and the environment set before stays in
    // place.
    if (info.resolution <= 0 || info.values == nullptr)
        return;
    // The values are copied now: the caller reuses its buffer.
    const size_t floats = size_t(info.resolution) * size_t(info.resolution) * 6 * 4;
    // Six faces of four floats a texel: a resolution of 32 gives 32 × 32 × 24 = 24576 floats.
    std::vector<float> values(info.values, info.values + floats);
    const int32_t resolution = info.resolution;
    // The lambda is mutable so that it can move its values into place instead of copying them
    // again, which works because each command runs once.
    RunOrQueue(
        [this, values = std::move(values), resolution]() mutable
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_Environment = std::move(values);
            m_EnvironmentResolution = resolution;
        });
}

// The values and the resolution are read under one lock, so they belong to the same environment.
std::vector<float> MultithreadCpuUpdateManager::GetEnvironment(int32_t& resolution) const
{
    std::lock_guard<std::mutex> lock(m_StateMutex);
    resolution = m_EnvironmentResolution;
    return m_Environment;
}

// Does no work, but still takes a place in the queue: it counts towards IsWorkerBusy, and
// FlushCommand waits for it.
void MultithreadCpuUpdateManager::EnqueueWorkerCommand()
{
    Record("WorkerCommand");
    RunOrQueue([] {});
}

void MultithreadCpuUpdateManager::EnqueueWorkerCommand(int32_t value)
{
    Record("WorkerCommand " + std::to_string(value));
    RunOrQueue(
        [this, value]
        {
            std::lock_guard<std::mutex> lock(m_StateMutex);
            m_LastWorkerCommand = value;
        });
}

// Only the lookup is locked. The function runs after the lock is dropped, so it may call manager
// methods that take the state lock. False means no such system, and the function was not called.
bool MultithreadCpuUpdateManager::WithSystem(const GeoGuid& guid, const std::function<void(BaseSystem&)>& function)
{
    BaseSystem* system = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        auto found = m_Systems.find(guid);
        if (found != m_Systems.end())
            system = found->second;
    }
    if (system == nullptr)
        return false;
    function(*system);
    return true;
}

bool MultithreadCpuUpdateManager::WithProbeSet(const GeoGuid& guid, const std::function<void(BaseProbeSet&)>& function)
{
    BaseProbeSet* probeSet = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_StateMutex);
        auto found = m_ProbeSets.find(guid);
        if (found != m_ProbeSets.end())
            probeSet = found->second;
    }
    if (probeSet == nullptr)
        return false;
    function(*probeSet);
    return true;
}
// Hands the caller a new buffer of its own, allocated under kInputLightingBufferTag. The
// destination is set to null first, so it holds null whenever the copy fails, also for an unknown
// guid.
bool MultithreadCpuUpdateManager::CopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
{
    Record("CopyInputLightingBuffer " + GeoIdToString(info.guid));
    if (info.destination == nullptr)
        return false;
    *info.destination = nullptr;
    InputLightingBuffer* copy = nullptr;
    WithSystem(info.guid,
               [&](BaseSystem& system)
               {
                   const uint32_t points = GetNumberOfPointsInInputWorkspace(system.GetInputWorkspace());
                   const uint32_t bytes = CalcInputLightingBufferSize(points);
                   if (bytes == 0)
                       return;
                   copy = CreateInputLightingBuffer(points, GEO_ALIGNED_MALLOC(bytes, 16, kInputLightingBufferTag));
                   if (copy == nullptr)
                       return;
                   // A solve of another point count is not this workspace's.
                   const std::vector<float>& lit = system.GetInputLighting();
                   // Before the first solve the lighting is empty, for example. The caller then
                   // still gets the buffer, as CreateInputLightingBuffer left it.
                   if (lit.size() != size_t(points) * 3)
                       return;
                   float* values = GetBufferValues(copy);
                   // The solve packs three floats a point and the buffer keeps four, so point 2 is
                   // read from float 6 and written at float 8. The fourth float is not written
                   // here.
                   for (uint32_t p = 0; p < points; ++p)
                       std::memcpy(values + size_t(p) * 4, lit.data() + size_t(p) * 3, sizeof(float) * 3);
               });
    *info.destination = copy;
    return copy != nullptr;
}
} // namespace Enlighten
