/*
 * Queues play, stop and destroy requests for graphs on a lock-free stack, then applies them at
 * fixed points of the player loop by moving graphs between a playing and a stopped list or
 * deleting them. Applying anything rebuilds the per-stage lists from the playing list, and stage
 * evaluation reads only those lists. Plain slot functions reach the single instance through
 * s_Manager and hand their slot number to RunPhase, which picks the work. While a stage runs,
 * m_InStage holds operations back so the lists it walks cannot change.
 */
#include "Runtime/director/PlayableGraphManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobParallelFor.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/LockFreeStack.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/TimeManager.h"

namespace
{
PlayableGraphManager* s_Manager = nullptr;

// The player-loop slots the manager fills.
constexpr int32_t kFrameTimeSlot = 31;
constexpr int32_t kFixedTimeSlot = 35;
constexpr int32_t kFixedStage0Slot = 38;
constexpr int32_t kFixedStage1Slot = 43;
constexpr int32_t kStage2Slot = 57;
constexpr int32_t kStage3Slot = 60;
constexpr int32_t kStage4Slot = 62;
constexpr int32_t kStage5Slot = 74;
constexpr int32_t kStoppedOperationsSlot = 76;
constexpr int32_t kRenderStageSlot = 87;

struct PendingOperationNode
{
    // Must stay the first member: the stack hands back LockFreeNode pointers, and these are cast
    // straight to PendingOperationNode.
    LockFreeNode link;
    PlayableGraph* graph = nullptr;
    int32_t operation = 0;
};

// Picks the step for one graph from the stage's clock. A manual graph is still evaluated with its
// stage, but with a step of zero.
double GraphDeltaTime(const PlayableGraph& graph, const PlayableTimeSource& time)
{
    switch (graph.GetTimeUpdateMode())
    {
    case kPlayableTimeUpdateUnscaled:
        return time.unscaledDeltaTime;
    case kPlayableTimeUpdateManual:
        return 0.0;
    default:
        return time.deltaTime;
    }
}

// The device is asked only for the render slot and only when rendering is enabled; in other cases,
// or without a device, deviceReady stays false.
PlayableFrameConditions CurrentFrameConditions(bool askDevice)
{
    PlayableFrameConditions conditions;
    conditions.playing = GetPlayStateActiveThisFrame() != 0;
    conditions.renderingEnabled = GetIsRenderingEnabledThisFrame() != 0;
    conditions.deviceReady = false;
    if (askDevice && conditions.renderingEnabled)
        if (GfxDevice* device = CurrentGfxDevice())
            conditions.deviceReady = device->IsReadyToRender();
    return conditions;
}

// The slot functions take no arguments, so the slot number is baked in by instantiating one
// function per slot.
template <int32_t kSlot>
void ManagerSlot()
{
    if (s_Manager != nullptr)
        s_Manager->RunPhase(kSlot, CurrentFrameConditions(kSlot == kRenderStageSlot));
}

struct ManagerSlotEntry
{
    int32_t slot;
    PlayerLoopFunction function;
};
// Start-up installs from this table and shutdown removes by it. A new slot also needs a case in
// RunPhase, whose default does nothing.
constexpr ManagerSlotEntry kManagerSlots[] = {
    {kFrameTimeSlot, &ManagerSlot<kFrameTimeSlot>},
    {kFixedTimeSlot, &ManagerSlot<kFixedTimeSlot>},
    {kFixedStage0Slot, &ManagerSlot<kFixedStage0Slot>},
    {kFixedStage1Slot, &ManagerSlot<kFixedStage1Slot>},
    {kStage2Slot, &ManagerSlot<kStage2Slot>},
    {kStage3Slot, &ManagerSlot<kStage3Slot>},
    {kStage4Slot, &ManagerSlot<kStage4Slot>},
    {kStage5Slot, &ManagerSlot<kStage5Slot>},
    {kStoppedOperationsSlot, &ManagerSlot<kStoppedOperationsSlot>},
    {kRenderStageSlot, &ManagerSlot<kRenderStageSlot>},
};

void ApplyPendingFromEngineCallback()
{
    if (s_Manager != nullptr)
        s_Manager->ApplyPendingOperations();
}

void InitializeManagerCallback(void*)
{
    CreatePlayableGraphManager();
}

void CleanupManagerCallback(void*)
{
    DestroyPlayableGraphManager();
}
} // namespace

PlayableGraphManager::PlayableGraphManager()
{
    // The heads must be set up before any walk, because each walk ends when it comes back round to
    // the head.
    m_PlayingGraphs.MakeEmptyList();
    m_StoppedGraphs.MakeEmptyList();
    m_Pending = CreateLockFreeStack();
    for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
    {
        m_JobLists[stage].SetLabel(kMemDirector);
        m_MainThreadLists[stage].SetLabel(kMemDirector);
        m_Callbacks[stage].SetLabel(kMemDirector);
    }
}

PlayableGraphManager::~PlayableGraphManager()
{
    // Operations still queued run first, while their graphs exist; the loop below then takes
    // whatever is left in either list.
    ApplyPendingOperations();
    // Graphs nobody destroyed go with the manager, so their playables, outputs
    // and pooled nodes are not left behind.
    for (ListElement<PlayableGraph>* list : {&m_PlayingGraphs, &m_StoppedGraphs})
        while (!list->IsEmptyList())
        {
            PlayableGraph* graph = list->GetNext()->GetOwner();
            // Unlinked before deletion, so the head already points at the next graph and the loop
            // moves on.
            graph->GetListNode().RemoveFromList();
            graph->DeleteNow();
        }
    for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
    {
        m_JobLists[stage].Clear();
        m_MainThreadLists[stage].Clear();
        m_Callbacks[stage].Clear();
    }
    if (m_Pending != nullptr)
    {
        // Nodes queued during the deletions above may name graphs that are gone, so they are freed
        // without touching the graph pointer.
        LockFreeNode* node = m_Pending->PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->next;
            VELTO_DELETE(reinterpret_cast<PendingOperationNode*>(node), kMemTempJobAlloc);
            node = next;
        }
        DestroyLockFreeStack(m_Pending);
    }
    m_PlayingGraphs.DetachAll();
    m_StoppedGraphs.DetachAll();
}

// Only records the request; the graph is not touched until the next point that applies operations.
// With a null graph or no node, nothing is queued.
void PlayableGraphManager::QueueOperation(PlayableGraph* graph, int32_t operation)
{
    if (graph == nullptr || m_Pending == nullptr)
        return;
    auto* node = VELTO_NEW(PendingOperationNode, kMemTempJobAlloc);
    if (node == nullptr)
        return;
    node->graph = graph;
    node->operation = operation;
    m_Pending->Push(&node->link);
}

// Takes the whole stack in one step and copies it into items, newest first, freeing each node
// after its next pointer has been read.
void PlayableGraphManager::DrainPending(dynamic_array<PendingItem>& items)
{
    // Cleared even when there is no stack, since the caller stops its passes on an empty list.
    items.Clear();
    if (m_Pending == nullptr)
        return;
    LockFreeNode* node = m_Pending->PopAll();
    while (node != nullptr)
    {
        LockFreeNode* next = node->next;
        auto* pending = reinterpret_cast<PendingOperationNode*>(node);
        items.PushBack(PendingItem{pending->graph, pending->operation});
        VELTO_DELETE(pending, kMemTempJobAlloc);
        node = next;
    }
}

void PlayableGraphManager::ApplyOperations(const dynamic_array<PendingItem>& items)
{
    // The stack hands back the newest operation first.
    for (size_t i = items.size(); i-- > 0;)
    {
        PlayableGraph* graph = items[i].graph;
        // Leaves whichever list it is in before the switch, so a graph is never linked twice and a
        // destroyed one is already out.
        graph->GetListNode().RemoveFromList();
        // Moved on before the switch, so the start or stop evaluation runs under a new frame id.
        graph->IncrementFrameId();
        switch (items[i].operation)
        {
        case kPlayableGraphOperationPlay:
            graph->EvaluateGraph(kPlayableFrameGraphStarted, 0.0);
            // Inserting before the head appends at the tail, so graphs are evaluated in the order
            // they were played. Playing a graph again moves it to the end.
            graph->GetListNode().InsertBefore(m_PlayingGraphs);
            break;
        case kPlayableGraphOperationStop:
            graph->EvaluateGraph(kPlayableFrameGraphStopped, 0.0);
            graph->GetListNode().InsertBefore(m_StoppedGraphs);
            break;
        // Destroy lands here, and so would any value other than play and stop; a new operation
        // needs a case of its own.
        default:
            graph->DeleteNow();
            break;
        }
    }
}

void PlayableGraphManager::ApplyPendingOperations()
{
    // A callback run by a stage may reach here; the stage's lists stay as they
    // are until the stage is done, and its operations wait for the next point.
    if (m_InStage)
        return;
    dynamic_array<PendingItem> items(kMemTempAlloc);
    bool applied = false;
    // Applying operations evaluates graphs, which may queue more, so the stack is drained again
    // until it comes back empty. After kMaxOperationPasses (10) passes the rest stays queued for
    // the next call.
    for (int32_t pass = 0; pass < kMaxOperationPasses; ++pass)
    {
        DrainPending(items);
        if (items.empty())
            break;
        applied = true;
        ApplyOperations(items);
    }
    // The evaluation lists hold raw graph and output pointers, so they must be rebuilt after a
    // deletion before a stage reads them.
    if (applied)
        RebuildEvaluationLists();
}

// Refills the lists of all stages from the playing graphs, in playing order; stopped graphs are
// left out and so are not evaluated by a stage.
void PlayableGraphManager::RebuildEvaluationLists()
{
    for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
    {
        m_JobLists[stage].Clear();
        m_MainThreadLists[stage].Clear();
        m_Callbacks[stage].Clear();
    }
    dynamic_array<PlayableOutputCallbackStage> collected(kMemTempAlloc);
    for (ListElement<PlayableGraph>* node = m_PlayingGraphs.GetNext(); node != &m_PlayingGraphs; node = node->GetNext())
    {
        PlayableGraph* graph = node->GetOwner();
        // Used directly as an array index, so a graph's stage has to lie between 0 and
        // kPlayableEvaluationStageCount - 1.
        const int32_t stage = graph->GetEvaluationStage();
        EvaluationEntry entry;
        entry.graph = graph;
        (graph->IsJobSafe() ? m_JobLists : m_MainThreadLists)[stage].PushBack(entry);
        ListElement<PlayableOutput>& outputs = graph->GetOutputList();
        for (ListElement<PlayableOutput>* outputNode = outputs.GetNext(); outputNode != &outputs;
             outputNode = outputNode->GetNext())
        {
            PlayableOutput* output = outputNode->GetOwner();
            // The buffer is shared by all outputs; without the clear, pairs of earlier outputs
            // would be registered again for this one.
            collected.Clear();
            output->CollectCallbacks(collected);
            for (const PlayableOutputCallbackStage& pair : collected)
            {
                if (pair.callback == nullptr || pair.stage < 0 || pair.stage >= kPlayableEvaluationStageCount)
                    continue;
                // Grouped by the pair's own stage, which may differ from the graph's. If outputs A
                // and B give {F, 3} and C gives {G, 3}, stage 3 holds F with [A, B] and G with
                // [C].
                dynamic_array<CallbackEntry>& callbacks = m_Callbacks[pair.stage];
                CallbackEntry* found = nullptr;
                for (CallbackEntry& existing : callbacks)
                    if (existing.callback == pair.callback)
                    {
                        found = &existing;
                        break;
                    }
                if (found == nullptr)
                {
                    callbacks.Resize(callbacks.size() + 1);
                    // Taken after the resize, which may move the entries.
                    found = &callbacks.back();
                    found->callback = pair.callback;
                    found->outputs.SetLabel(kMemDirector);
                }
                found->outputs.PushBack(output);
            }
        }
    }
}

// Runs on workers over the half-open range [begin, end). Each entry carries its own copy of the
// clock, so the job needs no access to the manager.
void PlayableGraphManager::EvaluateJob(void* data, uint64_t begin, uint64_t end)
{
    for (uint64_t index = begin; index < end; ++index)
    {
        EvaluationEntry& entry = static_cast<EvaluationEntry*>(data)[index];
        entry.graph->EvaluateGraph(kPlayableFrameEvaluate, GraphDeltaTime(*entry.graph, entry.time));
    }
}

void PlayableGraphManager::EvaluateStage(int32_t stage)
{
    if (stage < 0 || stage >= kPlayableEvaluationStageCount)
        return;
    // Stages 0 and 1 run in the fixed step and use its clock; later stages use the frame's.
    const PlayableTimeSource& time = stage < 2 ? m_FixedTime : m_FrameTime;
    m_InStage = true;
    dynamic_array<EvaluationEntry>& jobs = m_JobLists[stage];
    // Copied into every entry before the job starts, because the workers read the time from there.
    for (EvaluationEntry& entry : jobs)
        entry.time = time;
    if (!jobs.empty())
    {
        // A graph of one Animator is a few microseconds: the workers claim
        // runs of graphs rather than taking a job record each.
        RunParallelFor(&EvaluateJob, jobs.data(), jobs.size(), 1);
    }
    for (EvaluationEntry& entry : m_MainThreadLists[stage])
    {
        entry.time = time;
        entry.graph->EvaluateGraph(kPlayableFrameEvaluate, GraphDeltaTime(*entry.graph, time));
        entry.graph->PostEvaluate();
    }
    // PostEvaluate of the job graphs is kept out of the job and runs here, after the main-thread
    // graphs are done.
    for (EvaluationEntry& entry : jobs)
        entry.graph->PostEvaluate();
    dynamic_array<CallbackEntry>& callbacks = m_Callbacks[stage];
    for (size_t i = 0; i < callbacks.size(); ++i)
        callbacks[i].callback(callbacks[i].outputs.data(), callbacks[i].outputs.size());
    // Reset only after the callbacks, so operations they queue cannot rebuild the callback list
    // being walked.
    m_InStage = false;
}

// Applying first means a graph played just before this slot is evaluated in it, and a destroyed
// one is no longer in the lists.
void PlayableGraphManager::RunStage(int32_t stage)
{
    ApplyPendingOperations();
    EvaluateStage(stage);
}

// Both ends are included. It works on the lists as last rebuilt, so a graph whose play is still
// queued is not counted here.
void PlayableGraphManager::IncrementFrameIds(int32_t firstStage, int32_t lastStage)
{
    for (int32_t stage = firstStage; stage <= lastStage; ++stage)
    {
        for (EvaluationEntry& entry : m_JobLists[stage])
            entry.graph->IncrementFrameId();
        for (EvaluationEntry& entry : m_MainThreadLists[stage])
            entry.graph->IncrementFrameId();
    }
}

void PlayableGraphManager::ReadTimeSource(bool fixedStep)
{
    // Without a time manager (tests that set the sources themselves) the
    // sources keep what they hold.
    const TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return;
    PlayableTimeSource& source = fixedStep ? m_FixedTime : m_FrameTime;
    // With a fixed step of 0.02 and an unscaled frame time of 0.016, m_FixedTime becomes {0.02,
    // 0.016}.
    source.deltaTime = fixedStep ? time->GetFixedClock().deltaTime : time->GetFrameClock().deltaTime;
    // Unscaled graphs follow the frame's real time in the fixed stages too.
    source.unscaledDeltaTime = time->GetFrameClock().unscaledDeltaTime;
}

void PlayableGraphManager::RunPhase(int32_t slot, const PlayableFrameConditions& conditions)
{
    switch (slot)
    {
    case kFrameTimeSlot:
        PlayableConnectionPool::Replenish();
        ReadTimeSource(false);
        IncrementFrameIds(2, 6);
        break;
    case kFixedTimeSlot:
        ReadTimeSource(true);
        IncrementFrameIds(0, 1);
        break;
    case kFixedStage0Slot:
    case kFixedStage1Slot:
    case kStage2Slot:
    case kStage3Slot:
    case kStage4Slot:
        if (conditions.playing)
        {
            // The position in this array is the stage number: slot 57 sits at index 2 and runs
            // stage 2.
            constexpr int32_t kSlots[] = {kFixedStage0Slot, kFixedStage1Slot, kStage2Slot, kStage3Slot, kStage4Slot};
            for (int32_t stage = 0; stage < 5; ++stage)
                if (kSlots[stage] == slot)
                    RunStage(stage);
        }
        break;
    case kStage5Slot:
        if (conditions.playing)
            RunStage(5);
        // Walks the playing list itself, so operations, which relink or delete graphs, are applied
        // only after the loop.
        for (ListElement<PlayableGraph>* node = m_PlayingGraphs.GetNext(); node != &m_PlayingGraphs;
             node = node->GetNext())
            node->GetOwner()->ProcessDestroyQueue();
        ApplyPendingOperations();
        break;
    // Slot 74 has already applied operations this frame; this takes those queued since then.
    case kStoppedOperationsSlot:
        if (!conditions.playing)
            ApplyPendingOperations();
        break;
    case kRenderStageSlot:
        if (conditions.renderingEnabled && conditions.deviceReady)
            RunStage(6);
        break;
    default:
        break;
    }
}

// Links the graph at once, without the queue. No rebuild is needed, as the evaluation lists cover
// playing graphs only.
void PlayableGraphManager::AddStoppedGraph(PlayableGraph* graph)
{
    graph->GetListNode().InsertBefore(m_StoppedGraphs);
}

// Reflects the last rebuild, so queued operations do not show yet; a stage out of range gives 0.
size_t PlayableGraphManager::GetEvaluationCount(int32_t stage, bool jobList) const
{
    if (stage < 0 || stage >= kPlayableEvaluationStageCount)
        return 0;
    return (jobList ? m_JobLists : m_MainThreadLists)[stage].size();
}

namespace
{
int32_t CountList(const ListElement<PlayableGraph>& head)
{
    int32_t count = 0;
    for (const ListElement<PlayableGraph>* node = head.GetNext(); node != &head; node = node->GetNext())
        ++count;
    return count;
}
} // namespace

int32_t PlayableGraphManager::GetPlayingGraphCount() const
{
    return CountList(m_PlayingGraphs);
}

int32_t PlayableGraphManager::GetStoppedGraphCount() const
{
    return CountList(m_StoppedGraphs);
}

PlayableGraphManager* GetPlayableGraphManager()
{
    return s_Manager;
}

void CreatePlayableGraphManager()
{
    if (s_Manager != nullptr)
        return;
    // The pools come first, before any graph can be made through the manager; a second call
    // returns above without touching them.
    PlayableConnectionPool::Initialize();
    InitializePlayableHandleNodePools();
    s_Manager = VELTO_NEW(PlayableGraphManager, kMemDirector);
    for (const ManagerSlotEntry& entry : kManagerSlots)
        SetPlayerLoopSlot(entry.slot, entry.function);
    EngineCallbacksRecord& callbacks = GetEngineCallbacks();
    callbacks.ShutdownCleanupBegin.Register(&ApplyPendingFromEngineCallback);
    callbacks.NotFired33.Register(&ApplyPendingFromEngineCallback);
}

void DestroyPlayableGraphManager()
{
    if (s_Manager == nullptr)
        return;
    EngineCallbacksRecord& callbacks = GetEngineCallbacks();
    callbacks.ShutdownCleanupBegin.Unregister(&ApplyPendingFromEngineCallback);
    callbacks.NotFired33.Unregister(&ApplyPendingFromEngineCallback);
    // A slot that has since been given another function is left alone.
    for (const ManagerSlotEntry& entry : kManagerSlots)
        if (GetPlayerLoopSlot(entry.slot) == entry.function)
            SetPlayerLoopSlot(entry.slot, nullptr);
    PlayableGraphManager* manager = s_Manager;
    // s_Manager stays set while the destructor runs, so code called during graph deletion can
    // still find the manager.
    VELTO_DELETE(manager, kMemDirector);
    s_Manager = nullptr;
    // Shut down last, because deleting the remaining graphs gives their nodes back to these pools.
    PlayableConnectionPool::Shutdown();
    ShutdownPlayableHandleNodePools();
}

void RegisterDirectorServices()
{
    // Stays set after shutdown, so the callback pair is registered once per process.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterRuntimeInitCallbacks(&InitializeManagerCallback, &CleanupManagerCallback, 0, nullptr);
}
