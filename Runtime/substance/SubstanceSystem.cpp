/*
 * Runs procedural texture generation on one worker thread and brings the results back to the main
 * thread. Commands travel through two queues: Update hands the worker its queue as a whole batch
 * when the worker is idle, and runs the commands the worker posted back under a queue lock.
 * Computed pixels are gathered per material, applied to textures a few materials at a time, then
 * followed by a device fence. Atomic counters track work in flight, so waiting code must keep
 * Update running on the main thread until they reach zero. Shutdown stops the worker before
 * anything it uses is destroyed.
 */
#include "Runtime/substance/SubstanceSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/substance/ProceduralMaterial.h"
#include "Runtime/substance/ProceduralTexture.h"
#include "Runtime/substance/SubstanceJob.h"

namespace
{
SubstanceSystem* s_System = nullptr;
// Atomic because blocks are allocated and freed on both the worker and the main thread.
std::atomic<int64_t> s_LiveBlocks{0};

// The budget of each level; a level above 3 is 1 byte (an inactive package).
constexpr uint64_t kBudgetTable[4] = {64ull << 20, 128ull << 20, 256ull << 20, 0};

// The system as the loading code and the player loop see it.
class SubstanceServices final : public IProceduralMaterialService, public IProceduralTexturesService
{
public:
    bool HasWorkInFlight() override { return s_System != nullptr && s_System->HasPendingWork(); }
    void Update(bool forced) override
    {
        // A forced update passes flag 1, which makes Update skip the animated materials while
        // still moving commands and results.
        if (s_System != nullptr)
            s_System->Update(forced ? 1 : 0);
    }
    void WaitForQueue() override
    {
        if (s_System != nullptr)
            s_System->WaitForCompletion();
    }
    void Reload(bool unload, bool reload) override { ReloadAllProceduralMaterials(unload, reload); }
};
SubstanceServices s_Services;

class SpinLock
{
public:
    explicit SpinLock(std::atomic<int32_t>& word)
        : m_Word(word)
    {
        int32_t expected = 0;
        // A failed exchange writes the value it saw into expected. Without the reset to 0, the
        // next try would compare against 1, succeed on a lock someone else holds and let two
        // threads in.
        while (!m_Word.compare_exchange_weak(expected, 1))
            expected = 0;
    }
    ~SpinLock() { m_Word.store(0); }

private:
    std::atomic<int32_t>& m_Word;
};
} // namespace

// ---- Memory ----------------------------------------------------------------------

void* OnMalloc(size_t size, size_t alignment)
{
    // Alignment is raised to at least 16: a request for 4 gets 16, one for 64 keeps 64. The
    // allocation may fail, in which case the caller gets null after an error is logged, and the
    // live count stays as it was.
    void* memory = AllocateLabeled(size, std::max<size_t>(alignment, 16), kMemSubstance, kAllocateOptionMayFail,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Could not allocate %d bytes in OnMalloc (SubstanceSystem)",
                        static_cast<int>(size));
    else
        s_LiveBlocks.fetch_add(1);
    return memory;
}

void FreeSubstanceMemory(void* memory)
{
    // Null is accepted and not counted, so callers can pass result pixels without checking them.
    // Anything else must have come from OnMalloc, or the label and the live count no longer match.
    if (memory != nullptr)
    {
        s_LiveBlocks.fetch_sub(1);
        FreeLabeled(memory, kMemSubstance);
    }
}

int64_t SubstanceLiveBlockCount()
{
    return s_LiveBlocks.load();
}

// ---- Command queue ------------------------------------------------------------------

SubstanceCommandQueue::~SubstanceCommandQueue()
{
    if ((m_Capacity & kNotOwned) == 0 && m_Entries != nullptr)
        FreeLabeled(m_Entries, m_Label);
}

void SubstanceCommandQueue::Push(const SubstanceCommand& command)
{
    // Storage doubles when full, going 0, 1, 2, 4, 8. Growth moves the entries, so a reference
    // into the queue does not survive a Push.
    if (m_Count == Capacity())
    {
        const uint64_t capacity = Capacity() == 0 ? 1 : Capacity() * 2;
        auto* entries = static_cast<SubstanceCommand*>(AllocateLabeled(capacity * sizeof(SubstanceCommand),
                                                                       alignof(SubstanceCommand), m_Label,
                                                                       kAllocateOptionNone, __FILE__, __LINE__));
        if (m_Count > 0)
            std::memcpy(static_cast<void*>(entries), m_Entries, m_Count * sizeof(SubstanceCommand));
        // Borrowed storage is left to its owner. The plain capacity stored below clears the
        // kNotOwned bit, so the new block is freed by this queue later.
        if ((m_Capacity & kNotOwned) == 0 && m_Entries != nullptr)
            FreeLabeled(m_Entries, m_Label);
        m_Entries = entries;
        m_Capacity = capacity;
    }
    m_Entries[m_Count++] = command;
}

// Empties the queue after a run. Small storage is kept for reuse, while a run of more than
// kKeepStorageUpTo commands gives its block back, so one burst does not hold memory for good.
void SubstanceCommandQueue::FinishRun(uint64_t ran)
{
    m_Count = 0;
    if (ran > kKeepStorageUpTo)
    {
        if ((m_Capacity & kNotOwned) == 0 && m_Entries != nullptr)
            FreeLabeled(m_Entries, m_Label);
        m_Entries = nullptr;
        m_Capacity = 0;
    }
}

void SubstanceCommandQueue::Swap(SubstanceCommandQueue& other)
{
    std::swap(m_Entries, other.m_Entries);
    // The label moves with its storage, because a block must be freed under the label it was
    // allocated with.
    std::swap(m_Label, other.m_Label);
    std::swap(m_Count, other.m_Count);
    std::swap(m_Capacity, other.m_Capacity);
}

// ---- System ---------------------------------------------------------------------------

SubstanceSystem::SubstanceSystem()
{
    ProcTexCallbacks callbacks;
    callbacks.allocate = &OnMalloc;
    callbacks.release = &FreeSubstanceMemory;
    callbacks.outputComputed = &SubstanceSystem::OnOutputComputed;
    if (ptxContextCreate(&m_KitContext, callbacks) != kProcTexOk)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to create the substance context");
    m_Worker.SetName("SubstanceWorker");
    m_Worker.Start(&SubstanceSystem::WorkerEntry, this, 0, -1);
    // This command is only queued here. It reaches the worker at the first Update, so
    // m_WorkerReady stays unset until the main loop has run once and the worker has answered.
    SubstanceCommand ready;
    ready.type = kSubstanceWorkerReady;
    PostToWorker(ready);
}

void SubstanceSystem::StopWorker()
{
    // Only the first call does the work: DestroySubstanceSystem stops the worker itself and the
    // destructor then calls this again. The flag is set before the wake signal, since a worker
    // that woke without seeing it would go back to waiting and Join would not return.
    if (m_Stop.exchange(true))
        return;
    m_HoldWorker.store(false);
    m_WorkerWake.Signal();
    m_Worker.Join(true);
}

SubstanceSystem::~SubstanceSystem()
{
    StopWorker();
    // What is still queued never runs: jobs are destroyed, result pixels freed.
    for (SubstanceCommandQueue* queue : {&m_WorkerQueue, &m_WorkerBatch, &m_MainQueue})
    {
        for (uint64_t i = 0; i < queue->Count(); ++i)
        {
            // What a command owns depends on its type: results own pixels, handle releases own a
            // render handle, and the remaining types own at most a job.
            SubstanceCommand& command = (*queue)[i];
            if (command.type == kSubstanceResult)
                FreeSubstanceMemory(command.result.pixels);
            else if (command.type == kSubstanceRenderHandleRelease)
                ptxHandleRelease(command.handle);
            else if (command.job != nullptr)
                DestroySubstanceJob(command.job);
        }
        // Passing a count above the limit forces FinishRun to free the storage however few
        // commands were left.
        queue->FinishRun(SubstanceCommandQueue::kKeepStorageUpTo + 1);
    }
    for (SubstanceJob* job : m_LinkList)
        DestroySubstanceJob(job);
    for (auto& material : m_FinishedResults)
        for (FinishedEntry& entry : material.second)
            FreeSubstanceMemory(entry.result.pixels);
    // The context goes last, after the jobs and handles that were made with it.
    ptxContextRelease(m_KitContext);
}

void* SubstanceSystem::WorkerEntry(void* user)
{
    static_cast<SubstanceSystem*>(user)->WorkerLoop();
    return nullptr;
}

void SubstanceSystem::WorkerLoop()
{
    for (;;)
    {
        m_WorkerWake.Wait();
        // Checked before the batch is touched: a batch handed over but not yet started stays in
        // m_WorkerBatch, where the destructor disposes of it.
        if (m_Stop.load())
            return;
        while (m_HoldWorker.load() && !m_Stop.load())
            SleepSeconds(0.0005);
        ProcessCommands(m_WorkerBatch);
        // Gives m_WorkerBatch back to the main thread. While the flag is 1 the batch belongs to
        // the worker, and Update must not swap it.
        m_WorkerBusy.store(0);
    }
}

void SubstanceSystem::HoldWorkerForTests(bool hold)
{
    m_HoldWorker.store(hold);
}

void SubstanceSystem::PostToWorker(const SubstanceCommand& command)
{
    // Counted before it is queued, so HasPendingWork sees the command at once. The push takes no
    // lock and Update swaps this same queue, so calls belong on the thread that runs Update.
    m_PendingCommands.fetch_add(1);
    m_WorkerQueue.Push(command);
}

void SubstanceSystem::PostToMain(const SubstanceCommand& command, bool lock)
{
    // Pass lock as false when the queue lock is already held, as it is for code run from the main
    // queue inside Update. Taking it a second time there would block the main thread on itself.
    if (lock)
        LockQueue();
    m_PendingCommands.fetch_add(1);
    m_MainQueue.Push(command);
    if (lock)
        m_QueueLock.store(0);
}

void SubstanceSystem::LockQueue()
{
    for (;;)
    {
        int32_t expected = 0;
        if (m_QueueLock.compare_exchange_strong(expected, 1))
            return;
        // Update holds the lock while it runs the main queue, which can take long, so the caller
        // sleeps instead of spinning. An Update that finds m_Waiter set signals after unlocking,
        // and the loop then tries again.
        m_Waiter.store(1);
        m_MainToWorker.Wait();
    }
}

void SubstanceSystem::UnlockQueue()
{
    m_QueueLock.store(0);
}

void SubstanceSystem::ProcessCommands(SubstanceCommandQueue& queue)
{
    uint64_t ran = 0;
    // Entries appended while running (a command posting to its own queue) run
    // in the same pass; the index is re-read against the count every time.
    for (; ran < queue.Count(); ++ran)
    {
        // Taken by value because running it may push to this queue and move the entries, which
        // would leave a reference dangling.
        SubstanceCommand command = queue[ran];
        RunCommand(command);
        // Lowered only after the command has run. A command that posts a follow-up raises the
        // count first, so it does not touch zero between the two and a waiter does not leave
        // early.
        m_PendingCommands.fetch_sub(1);
    }
    queue.FinishRun(ran);
}

void SubstanceSystem::RunCommand(SubstanceCommand& command)
{
    // Both queues are run through this switch, so the thread a case runs on is decided by the
    // queue it was posted to. Materials are carried as instance ids and looked up here, since one
    // may be destroyed while its command waits.
    switch (command.type)
    {
    case kSubstanceAddHandleUser:
        AddHandleUser(command.handle, command.materialID);
        break;
    case kSubstanceReleaseJob:
        ReleaseJob(*this, command.job);
        break;
    case kSubstanceReportError:
    {
        ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(command.materialID));
        char text[1024];
        // For this command textureID carries the error code, not a texture.
        std::snprintf(text, sizeof(text), "%s Material(%s) Error Code (%u)",
                      command.text != nullptr ? command.text : "",
                      material != nullptr ? material->GetName() : "INVALID", static_cast<unsigned>(command.textureID));
        EngineLog(text, 0, __FILE__, __LINE__, kLogModeError, command.materialID);
        break;
    }
    case kSubstanceLinkPending:
        LinkPending(*this);
        break;
    case kSubstanceWorkerReady:
        m_WorkerReady.store(1);
        break;
    case kSubstanceRunJob:
        RunSubstanceJob(*this, command.job);
        break;
    case kSubstanceReleasePass:
        if (ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(command.materialID)))
            QueueSubstance(*this, *material, true);
        break;
    case kSubstanceQueueLink:
        m_LinkList.push_back(command.job);
        break;
    case kSubstanceLinked:
    {
        // Read first, because the job is given away on the next line and must not be used after
        // that.
        const int32_t materialID = command.job->materialID;
        ProceduralMaterial::TakeJobResult(command.job);
        // Looked up again: taking the result may run code that destroys it.
        if (ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(materialID)))
            QueueSubstance(*this, *material, false);
        break;
    }
    case kSubstanceRenderHandleRelease:
        ptxHandleRelease(command.handle);
        break;
    case kSubstanceJobBack:
        ProceduralMaterial::TakeJobResult(command.job);
        break;
    case kSubstanceResult:
        m_FinishedResults[command.materialID].push_back({command.textureID, command.result});
        // Raised before ProcessCommands lowers the command count, so the work still shows as
        // pending until the pixels are applied or dropped.
        m_OutstandingResults.fetch_add(1);
        break;
    case kSubstanceDeviceFence:
        // For this command textureID carries the fence value. With no device there is nothing to
        // wait for, but the count below must still drop or WaitForCompletion would not end.
        if (IsGfxDeviceCreated())
            CurrentGfxDevice()->WaitOnCpuFence(static_cast<uint32_t>(command.textureID));
        m_DeviceFences.fetch_sub(1);
        break;
    case kSubstanceRequestAnswered:
        if (ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(command.materialID)))
            material->DecrementOutstandingRequests();
        break;
    default:
        EngineLogFormat(__FILE__, __LINE__, kLogModeAssertion, "SubstanceSystem: unknown command %d", command.type);
        break;
    }
}

void SubstanceSystem::Update(int32_t flags)
{
    // Any number of link requests since the last update collapses into one command: five requests
    // still post a single kSubstanceLinkPending.
    if (m_LinkRequests.exchange(0) > 0)
    {
        SubstanceCommand link;
        link.type = kSubstanceLinkPending;
        PostToWorker(link);
    }

    int32_t expected = 0;
    // Tries the lock once and does not wait. If the worker is posting at this moment, the main
    // queue is left for the next update.
    if (m_QueueLock.compare_exchange_strong(expected, 1))
    {
        ProcessCommands(m_MainQueue);
        m_QueueLock.store(0);
        int32_t waiter = 1;
        if (m_Waiter.compare_exchange_strong(waiter, 0))
            m_MainToWorker.Signal();
    }

    int32_t idle = 0;
    // Emptiness is tested first, so the worker is not marked busy without being woken. The
    // finished batch has a count of zero, so the swap also leaves an empty queue for new commands.
    if (!m_WorkerQueue.Empty() && m_WorkerBusy.compare_exchange_strong(idle, 1))
    {
        m_WorkerQueue.Swap(m_WorkerBatch);
        m_WorkerWake.Signal();
    }

    // The worker may be blocked in RequestTextureInput, and this call is what frees it. This is
    // why WaitForCompletion has to keep updating rather than just sleep.
    ServiceTextureInputRequest();

    if (!m_Waiting && (flags & 1) == 0 && PlayStateActive())
    {
        const TimeManager* time = TimeManagerInstance();
        const float now = time != nullptr ? static_cast<float>(time->GetActiveTime()) : 0.0f;
        for (size_t i = 0; i < m_Animated.size();)
        {
            ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(m_Animated[i]));
            if (material == nullptr)
            {
                m_Animated.erase(m_Animated.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            const int32_t id = m_Animated[i];
            material->UpdateAnimation(now);
            // The update may change the list; go on after this material.
            auto at = std::find(m_Animated.begin(), m_Animated.end(), id);
            // If the material removed itself, the index stays, as the next one has moved into its
            // place. If an earlier one was removed, the search corrects for it: a material that
            // moves from index 2 to 1 makes the loop go on at 2.
            i = at == m_Animated.end() ? i : static_cast<size_t>(at - m_Animated.begin()) + 1;
        }
    }

    ApplyFinishedResults();
}

void SubstanceSystem::ApplyFinishedResults()
{
    int32_t handled = 0;
    while (!m_FinishedResults.empty() && handled < kMaxMaterialsPerUpdate)
    {
        auto first = m_FinishedResults.begin();
        const int32_t materialID = first->first;
        // Moved out and erased before any texture or material code runs, so results that arrive
        // meanwhile start a new entry instead of changing the list being walked.
        std::vector<FinishedEntry> entries = std::move(first->second);
        m_FinishedResults.erase(first);
        ++handled;
        ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(materialID));
        if (material == nullptr)
        {
            // Nobody takes these pixels any more: give them back now rather
            // than leaking them with the material.
            for (FinishedEntry& entry : entries)
                FreeSubstanceMemory(entry.result.pixels);
            m_OutstandingResults.fetch_sub(static_cast<int32_t>(entries.size()));
            continue;
        }
        for (FinishedEntry& entry : entries)
        {
            if (ProceduralTexture* texture = ObjectCast<ProceduralTexture>(FindInstanceIDInMemory(entry.textureID)))
                texture->ApplyResult(entry.result);
            m_OutstandingResults.fetch_sub(1);
        }
        // Looked up again: applying may have destroyed the material.
        material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(materialID));
        if (material != nullptr)
            material->OnResultsApplied();
        // Pixels are freed only here, so they stay valid through both ApplyResult and
        // OnResultsApplied.
        for (FinishedEntry& entry : entries)
            FreeSubstanceMemory(entry.result.pixels);
    }
    // The fence is posted once the last outstanding result is handled, not once per material. Its
    // count keeps HasPendingWork true until the worker has waited for the device to reach it.
    if (handled > 0 && m_OutstandingResults.load() == 0)
    {
        m_DeviceFences.fetch_add(1);
        SubstanceCommand fence;
        fence.type = kSubstanceDeviceFence;
        fence.textureID = IsGfxDeviceCreated() ? static_cast<int32_t>(CurrentGfxDevice()->InsertCpuFence()) : 0;
        PostToWorker(fence);
    }
}

bool SubstanceSystem::HasPendingWork() const
{
    return m_PendingCommands.load() > 0 || m_OutstandingResults.load() > 0 || m_DeviceFences.load() > 0;
}

void SubstanceSystem::WaitForCompletion()
{
    // Stops Update from advancing animated materials, which could keep queueing work and stop this
    // loop from ending. Called off the main thread, the loop only sleeps and relies on the main
    // thread to update.
    m_Waiting = true;
    while (HasPendingWork())
    {
        if (IsMainThread())
            Update(0);
        SleepSeconds(0.001);
    }
    m_Waiting = false;
}

void SubstanceSystem::ServiceTextureInputRequest()
{
    int32_t requested = 1;
    // Claims the request by turning the flag from 1 to 0, so it is served once. The requester
    // sleeps until the signal at the end, so its image can be written here without a lock.
    if (!m_TextureRequest.flag.compare_exchange_strong(requested, 0))
        return;
    ImageBuffer& image = *m_TextureRequest.image;
    ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(m_TextureRequest.materialID));
    Texture2D* texture = ObjectCast<Texture2D>(FindInstanceIDInMemory(m_TextureRequest.textureID));
    bool filled = false;
    if (texture != nullptr)
    {
        image.Reformat(texture->GetDataWidth(), texture->GetDataHeight(), TextureFormat::RGBA32, false);
        filled = texture->ExtractImage(image, 0, false, 0);
        if (filled)
        {
            if (texture->GetLightmapFormat() == 3)
            {
                for (int32_t y = 0; y < image.GetHeight(); ++y)
                {
                    uint8_t* p = image.GetRowPtr(y);
                    for (int32_t x = 0; x < image.GetWidth(); ++x, p += 4)
                    {
                        // Here x is stored in alpha and y in green, and z is rebuilt from unit
                        // length. Alpha 255 with green 128 gives x = 1 and a slightly negative
                        // remainder, which is clamped so that z is 0 rather than the root of a
                        // negative number. Red must be copied from alpha before alpha is set to
                        // 255.
                        const float nx = p[3] / 255.0f * 2.0f - 1.0f;
                        const float ny = p[1] / 255.0f * 2.0f - 1.0f;
                        const float z = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny)) * 255.0f;
                        p[0] = p[3];
                        p[2] = static_cast<uint8_t>(std::min(z, 255.0f));
                        p[3] = 255;
                    }
                }
            }
            const int32_t rowBytes = image.GetRowBytes();
            std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
            // Reverses the row order in place by swapping from both ends. With height 5, rows 0
            // and 4 and rows 1 and 3 change places, and row 2 stays.
            for (int32_t y = 0; y < image.GetHeight() / 2; ++y)
            {
                std::memcpy(row.data(), image.GetRowPtr(y), row.size());
                std::memcpy(image.GetRowPtr(y), image.GetRowPtr(image.GetHeight() - 1 - y), row.size());
                std::memcpy(image.GetRowPtr(image.GetHeight() - 1 - y), row.data(), row.size());
            }
        }
        else
        {
            const char* name = material != nullptr ? material->GetName() : "INVALID";
            char text[512];
            if (!texture->IsReadable())
                std::snprintf(text, sizeof(text),
                              "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport",
                              name);
            else
                std::snprintf(text, sizeof(text),
                              "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you "
                              "should switch it to RAW, then reimport the material",
                              name);
            EngineLog(text, 0, __FILE__, __LINE__, kLogModeError, texture->GetInstanceID());
        }
    }
    if (!filled)
    {
        // A missing or unreadable input still lets the graph compute: opaque red.
        if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
            image.Reformat(1, 1, TextureFormat::RGBA32, false);
        for (int32_t y = 0; y < image.GetHeight(); ++y)
        {
            uint8_t* p = image.GetRowPtr(y);
            for (int32_t x = 0; x < image.GetWidth(); ++x, p += 4)
            {
                p[0] = 255;
                p[1] = 0;
                p[2] = 0;
                p[3] = 255;
            }
        }
    }
    // Sent on success and failure alike, because the requester would otherwise sleep forever.
    m_MainToWorker.Signal();
}

void SubstanceSystem::RequestTextureInput(int32_t materialID, int32_t textureID, ImageBuffer* image)
{
    m_TextureRequest.materialID = materialID;
    m_TextureRequest.textureID = textureID;
    m_TextureRequest.image = image;
    // Set last, as it publishes the three fields above. There is a single slot, so one request can
    // be open at a time, and the thread that runs Update must not call this: it would wait for
    // itself.
    m_TextureRequest.flag.store(1);
    m_MainToWorker.Wait();
}

void SubstanceSystem::SetMemoryBudget(LinkedSubstance& linked, bool active, bool raise)
{
    uint8_t record[kProcTexHardResourcesSize] = {};
    const int32_t processors = std::max(1, ProcessorCount());
    const int32_t half = std::max(1, processors / 2);
    for (int32_t i = 0; i < 32; ++i)
    {
        // With 8 processors, mode 2 leaves entries 0 to 3 on and turns 4 to 31 off, while mode 1
        // leaves only entry 0 on. As half is at least 1, entry 0 stays on even with one processor.
        const bool off = (m_ProcessorUseMode == 1 && i > 0) || (m_ProcessorUseMode == 2 && i >= half);
        record[4 + i] = off ? 1 : 9;
    }
    if (raise)
        ++linked.activeBudgetLevel;
    const int32_t level = active ? linked.activeBudgetLevel : linked.inactiveBudgetLevel;
    // The default inactive level 4 lies outside the table and gives 1 byte. An active package does
    // not keep that value: it falls back to the 64 MiB of level 0.
    uint64_t budget = level >= 0 && level <= 3 ? kBudgetTable[level] : 1;
    if (active && budget == 1)
        budget = kBudgetTable[0];
    std::memcpy(record + 72, &budget, sizeof(budget));
    if (ptxHandleSetHardResources(linked.renderHandle, 0, record) != kProcTexOk)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to set substance memory budget");
    if (!raise && ptxHandleStart(linked.renderHandle, 0) != kProcTexOk)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to update substance memory budget");
}

void SubstanceSystem::MakeCurrentPackage(LinkedSubstance* linked)
{
    LinkedSubstance* previous = m_CurrentPackage.exchange(nullptr);
    // The outgoing package is cut to its inactive budget before the new one gets its active
    // budget. When both share a render handle the cut is skipped, as it would hit the handle about
    // to be used.
    if (previous != nullptr && linked != nullptr && previous->renderHandle != linked->renderHandle)
        SetMemoryBudget(*previous, false, false);
    if (linked != nullptr)
        SetMemoryBudget(*linked, true, false);
    m_CurrentPackage.store(linked);
}

void SubstanceSystem::ClearCurrentPackageIf(LinkedSubstance* linked)
{
    LinkedSubstance* expected = linked;
    // Clears the pointer only if it still names this substance, so releasing an old one does not
    // disturb a package made current since.
    m_CurrentPackage.compare_exchange_strong(expected, nullptr);
}

void SubstanceSystem::ReleaseRenderHandle(ProcTexHandle* handle)
{
    if (handle == nullptr)
        return;
    // A busy worker may be using the handle, so the release is queued and runs in a later batch,
    // after the current one. On the worker, or with the worker idle, it is released at once.
    if (IsMainThread() && m_WorkerBusy.load() > 0)
    {
        SubstanceCommand release;
        release.type = kSubstanceRenderHandleRelease;
        release.handle = handle;
        PostToWorker(release);
        return;
    }
    ptxHandleRelease(handle);
}

void SubstanceSystem::ReleaseSharedImages(ProcTexHandle* handle)
{
    std::vector<int32_t> users;
    {
        // The ids are copied under the lock and the materials called after it is dropped. The lock
        // is not recursive, so a material that called back into the handle user functions would
        // spin forever.
        SpinLock lock(m_HandleUsersLock);
        auto found = m_HandleUsers.find(handle);
        if (found != m_HandleUsers.end())
            users.assign(found->second.begin(), found->second.end());
    }
    for (int32_t id : users)
        if (ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(id)))
            material->ReleaseImageInputPixels();
}

void SubstanceSystem::AddHandleUser(ProcTexHandle* handle, int32_t materialID)
{
    SpinLock lock(m_HandleUsersLock);
    m_HandleUsers[handle].insert(materialID);
}

void SubstanceSystem::RemoveHandleUser(ProcTexHandle* handle, int32_t materialID)
{
    SpinLock lock(m_HandleUsersLock);
    auto found = m_HandleUsers.find(handle);
    if (found != m_HandleUsers.end())
        found->second.erase(materialID);
}

void SubstanceSystem::ForgetHandle(ProcTexHandle* handle)
{
    SpinLock lock(m_HandleUsersLock);
    // Drops the whole entry, where RemoveHandleUser can leave an empty set. The key is an address,
    // so a stale entry would pass its users on to a later handle at the same address.
    m_HandleUsers.erase(handle);
}

void SubstanceSystem::AddAnimated(int32_t materialID, bool animated)
{
    // A false value does nothing here; taking a material off the list is left to RemoveAnimated.
    // The search keeps an id from being listed, and so updated, twice.
    if (animated && std::find(m_Animated.begin(), m_Animated.end(), materialID) == m_Animated.end())
        m_Animated.push_back(materialID);
}

void SubstanceSystem::RemoveAnimated(int32_t materialID)
{
    auto found = std::find(m_Animated.begin(), m_Animated.end(), materialID);
    if (found != m_Animated.end())
        m_Animated.erase(found);
}

// Called by the kit for each computed output, and takes over the pixels: they are either stored in
// the running job's results or freed. An output that no job output entry matches is dropped.
void SubstanceSystem::OnOutputComputed(ProcTexHandle*, void*, uint32_t uid, const SubstanceTextureResult& result)
{
    SubstanceSystem* system = s_System;
    if (system == nullptr)
    {
        FreeSubstanceMemory(result.pixels);
        return;
    }
    auto found = system->m_JobOutputs.find(uid);
    if (found == system->m_JobOutputs.end())
    {
        FreeSubstanceMemory(result.pixels);
        return;
    }
    SubstanceTextureResult& slot = system->m_JobResults[found->second];
    // An output computed twice keeps the later result, and the earlier pixels are freed first. A
    // slot not filled yet holds null, which the free ignores.
    FreeSubstanceMemory(slot.pixels);
    slot = result;
}

// ---- Creation ---------------------------------------------------------------------------

SubstanceSystem* SubstanceSystemInstance()
{
    return s_System;
}

SubstanceSystem* CreateSubstanceSystem()
{
    if (s_System == nullptr)
    {
        s_System = new SubstanceSystem();
        ProceduralMaterialServiceSlot().Register(&s_Services);
        ProceduralTexturesServiceSlot().Register(&s_Services);
    }
    return s_System;
}

void DestroySubstanceSystem()
{
    if (s_System == nullptr)
        return;
    // Unregistered first, so loading code and the player loop can no longer reach the system
    // through the slots while it is taken down.
    ProceduralMaterialServiceSlot().Unregister(&s_Services);
    ProceduralTexturesServiceSlot().Unregister(&s_Services);
    // The worker stops first; what is still queued is then destroyed with no
    // system to post to, so linked substances release their handles at once.
    SubstanceSystem* system = s_System;
    system->StopWorker();
    s_System = nullptr;
    delete system;
}
