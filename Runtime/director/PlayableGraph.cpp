/*
 * Evaluates a graph of playables from each output's source down through its inputs, manages the
 * graph's handle and play state, and carves its objects out of chunks. EvaluateGraph hands each
 * live source to PlayableEvaluation, which prepares a playable on the way down and processes it on
 * the way back up, with a frame record shared by the whole walk of one output. Connection changes
 * travel up that walk to a mark on the output, which PostEvaluate consumes. Play, Stop and Destroy
 * change the graph's flags at once but leave the list work to the manager's queue. Playables die
 * in ProcessDestroyQueue, outputs in DeleteNow, and both must be gone before the storage is.
 */
#include "Runtime/director/PlayableGraph.h"

#include <algorithm>
#include <utility>

#include "Runtime/core/EngineLog.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/memory/MemoryManager.h"

// Under the address sanitizer the storage's unused and freed places are
// poisoned, so a playable used after its deletion is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VELTO_PLAYABLE_STORAGE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_PLAYABLE_STORAGE_POISON 1
#endif
#endif
#if defined(VELTO_PLAYABLE_STORAGE_POISON)
#include <sanitizer/asan_interface.h>
#define VELTO_STORAGE_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define VELTO_STORAGE_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define VELTO_STORAGE_POISON(address, size) ((void)(address), (void)(size))
#define VELTO_STORAGE_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

// ---- PlayableGraphStorage -------------------------------------------------------------

PlayableGraphStorage::~PlayableGraphStorage()
{
    Chunk* chunk = m_Chunks;
    while (chunk != nullptr)
    {
        Chunk* next = chunk->next;
        // The header and the places in it go back to the heap as one block, so the whole chunk
        // must be accessible again. No object destructor runs here: whatever lived in the chunk
        // has to be destroyed beforehand.
        VELTO_STORAGE_UNPOISON(chunk, chunk->size);
        VELTO_FREE(kMemDirector, chunk);
        chunk = next;
    }
}

// The argument counts usable bytes without the header, while the limit is checked with it. On
// failure no member has changed, so the current chunk can still be used.
bool PlayableGraphStorage::AddChunk(size_t bytes)
{
    // Rounding the header keeps the first place behind it on a 16-byte boundary.
    const size_t header = RoundSize(sizeof(Chunk));
    const size_t size = header + bytes;
    if (m_ChunkBytes + size > kMaxStorageBytes)
        return false;
    auto* chunk = static_cast<Chunk*>(VELTO_MALLOC_ALIGNED(kMemDirector, size, kAlignment));
    if (chunk == nullptr)
        return false;
    // What is left of the current chunk stays unused.
    chunk->next = m_Chunks;
    chunk->size = size;
    m_Chunks = chunk;
    m_Cursor = reinterpret_cast<char*>(chunk) + header;
    m_End = reinterpret_cast<char*>(chunk) + size;
    m_ChunkBytes += size;
    ++m_ChunkCount;
    VELTO_STORAGE_POISON(m_Cursor, bytes);
    return true;
}

void* PlayableGraphStorage::Allocate(size_t size)
{
    // Sizes in multiples of 16 keep m_Cursor aligned from one place to the next. Zero is refused,
    // as a stored size of 0 marks a heap object in DeleteStoredObject.
    if (size == 0 || size % kAlignment != 0)
        return nullptr;
    // The freed place of this size nearest the start, so that a rebuilt tree
    // keeps the order of the one it replaced.
    size_t best = m_FreePlaces.size();
    // The index m_FreePlaces.size() stands for "none found". Only an exact size matches, so a
    // place is never split or joined with its neighbour.
    for (size_t i = 0; i < m_FreePlaces.size(); ++i)
        if (m_FreePlaces[i].size == size &&
            (best == m_FreePlaces.size() || m_FreePlaces[i].memory < m_FreePlaces[best].memory))
            best = i;
    if (best != m_FreePlaces.size())
    {
        char* memory = m_FreePlaces[best].memory;
        // Filling the gap with the last entry leaves the list unordered, which is why the search
        // above compares addresses.
        m_FreePlaces[best] = m_FreePlaces.back();
        m_FreePlaces.PopBack();
        VELTO_STORAGE_UNPOISON(memory, size);
        return memory;
    }
    // Before the first chunk both pointers are null, the difference is 0, and the first allocation
    // comes through here.
    if (static_cast<size_t>(m_End - m_Cursor) < size)
    {
        // Each new chunk as large as all before it (up to a limit), and the
        // last one what is left of the graph's allowance.
        const size_t header = RoundSize(sizeof(Chunk));
        // The test comes before the subtraction because the sizes are unsigned and would wrap
        // around once the allowance is used up.
        const size_t room = m_ChunkBytes + header < kMaxStorageBytes ? kMaxStorageBytes - m_ChunkBytes - header : 0;
        // With a 16-byte header the first chunk takes 1040 bytes in total, the second offers 1040
        // and brings the sum to 2096, the third offers 2096. From a sum of 16880 on, growth stays
        // at 16384 a chunk.
        const size_t grown = m_ChunkCount == 0 ? kFirstChunkBytes : std::min(m_ChunkBytes, kLargestGrowthChunkBytes);
        // A request larger than the planned growth gets a chunk that fits it. At a sum of 49680
        // the room is 65536 - 49680 - 16 = 15840, so the last chunk ends exactly at the limit.
        const size_t bytes = std::min(std::max(grown, size), room & ~(kAlignment - 1));
        if (bytes < size || !AddChunk(bytes))
            return nullptr;
    }
    char* memory = m_Cursor;
    m_Cursor += size;
    VELTO_STORAGE_UNPOISON(memory, size);
    return memory;
}

// The size must be the one given to Allocate, since reuse goes by exact size. When the list is
// full the place is simply not remembered, and its bytes return with the chunk.
void PlayableGraphStorage::Free(void* memory, size_t size)
{
    if (memory == nullptr)
        return;
    VELTO_STORAGE_POISON(memory, size);
    if (m_FreePlaces.size() < kMaxFreePlaces)
        m_FreePlaces.PushBack(FreePlace{static_cast<char*>(memory), size});
}

void PlayableGraphStorage::Reserve(size_t bytes)
{
    // For example 600 becomes 608. Freed places don't count here, only the unbroken rest of the
    // current chunk.
    bytes = RoundSize(bytes);
    if (bytes == 0 || static_cast<size_t>(m_End - m_Cursor) >= bytes)
        return;
    // When no chunk of that size may be added, the allocations fill what is
    // there and then take heap blocks of their own.
    AddChunk(bytes);
}

// The traversal of one evaluation pass. It is a friend of Playable so that it
// reads the ports and flags without going through the virtual accessors that
// derived classes override for their own callers.
class PlayableEvaluation
{
public:
    // Handles one node: Visit prepares it, TraverseInputs recurses into its inputs, and
    // ProcessFrame comes last, so the inputs have been processed before their consumer.
    static void Traverse(PlayableTraversalNode& node)
    {
        PlayableFrameData& frame = *node.frameData;
        Playable& playable = *node.playable;
        // Without a consumer the node is the root, and no parent has filled in the record for it.
        // A play state of 0 from EvaluateGraph stays 0, so a stopping graph isn't turned back on
        // by a playing root.
        if (node.consumer == nullptr)
        {
            frame.rootTime = playable.GetTime();
            if (frame.effectivePlayState == 1)
                frame.effectivePlayState = playable.GetPlayState();
            frame.effectiveSpeed = static_cast<float>(playable.m_Speed);
            frame.effectiveWeight = node.inputWeight;
            frame.inputWeight = node.inputWeight;
        }
        bool prepared = false;
        const bool evaluateInputs = Visit(node, prepared);
        // ProcessFrame needs a PrepareFrame from this very visit. Paused playables, ones already
        // visited this frame, and the start and stop passes therefore never reach it.
        const bool processes = prepared && playable.HasFlag(Playable::kProcessesFrame);
        if (!evaluateInputs && !processes)
            return;
        // Each sibling starts from this node's values, not from what the
        // previous sibling's subtree left in the shared record.
        const float weight = frame.effectiveWeight;
        const float speed = frame.effectiveSpeed;
        const int32_t playState = frame.effectivePlayState;
        const float ownInputWeight = frame.inputWeight;
        if (evaluateInputs)
            TraverseInputs(node, weight, speed, playState);
        if (!processes)
            return;
        // The inputs have overwritten these four fields in the shared record, so the node's own
        // values go back in before it processes.
        frame.inputWeight = ownInputWeight;
        frame.effectiveWeight = weight;
        frame.effectiveSpeed = speed;
        frame.effectivePlayState = playState;
        playable.ProcessFrame(node);
    }

private:
    static void TraverseInputs(PlayableTraversalNode& node, float weight, float speed, int32_t playState)
    {
        PlayableFrameData& frame = *node.frameData;
        Playable& playable = *node.playable;
        // PrepareFrame may have connected or grown the ports: read them afresh.
        for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        {
            const PlayablePort port = playable.m_InputPorts[i];
            Playable* child = port.playable;
            if (child == nullptr || child->IsDestroyed())
                continue;
            frame.inputWeight = port.weight;
            // Weight and speed multiply along the path: a node at weight 0.5 with a port of 0.4
            // gives its input 0.2, and speed 2 over a child's 0.5 gives 1.
            frame.effectiveWeight = weight * port.weight;
            frame.effectiveSpeed = speed * static_cast<float>(child->m_Speed);
            // One paused playable pauses its whole subtree, though the walk still goes down into
            // it.
            frame.effectivePlayState = playState == 1 && child->GetPlayState() == 1 ? 1 : 0;
            PlayableTraversalNode childNode{node.frameData, child, &playable, port.weight, false};
            Traverse(childNode);
            // Passed up level by level, so that EvaluateGraph finds it on the root node.
            if (childNode.connectionsChanged)
                node.connectionsChanged = true;
        }
    }

    // Answers whether the inputs are walked; prepared tells whether the
    // playable got its PrepareFrame in this pass.
    static bool Visit(PlayableTraversalNode& node, bool& prepared)
    {
        PlayableFrameData& frame = *node.frameData;
        Playable& playable = *node.playable;
        const bool evaluateInputs = playable.HasFlag(Playable::kEvaluateInputs);
        // Start and stop passes have no once-per-frame check, so a playable reached along two
        // paths gets its callback twice. The destroyed pass counts as a stop.
        if (frame.kind != kPlayableFrameEvaluate)
        {
            if (frame.kind == kPlayableFrameGraphStarted)
                playable.OnGraphStart();
            else
                playable.OnGraphStop();
            return evaluateInputs;
        }
        // A playable reached along several paths is processed once per frame.
        if (playable.m_LastFrameId == static_cast<int64_t>(frame.frameId))
            return false;
        // Marked even when paused. The first path to arrive decides the speed and weight used, and
        // the graph's frame id must move on before another evaluate pass can have an effect.
        playable.m_LastFrameId = static_cast<int64_t>(frame.frameId);
        if (frame.effectivePlayState == 1)
        {
            // Time moves before PrepareFrame, so the playable prepares for its new time: a delta
            // of 0.02 at speed 2 adds 0.04.
            playable.AdvanceTime(frame.deltaTime * static_cast<double>(frame.effectiveSpeed));
            // Traverse stored the root's time before this advance, so it is read again for the
            // nodes below.
            if (node.consumer == nullptr)
                frame.rootTime = playable.GetTime();
            playable.PrepareFrame(node);
            prepared = true;
        }
        // Checked after PrepareFrame so that connections made there are reported in the same pass,
        // and cleared so that they are reported once.
        if (playable.HasFlag(Playable::kConnectionsChanged))
        {
            node.connectionsChanged = true;
            playable.SetFlag(Playable::kConnectionsChanged, false);
        }
        // Read again, because PrepareFrame may have changed the flag since the top of the method.
        return playable.HasFlag(Playable::kEvaluateInputs);
    }
};

PlayableGraph::PlayableGraph()
    : m_ListNode(this)
{
    m_Playables.MakeEmptyList();
    m_Outputs.MakeEmptyList();
}

PlayableGraph::~PlayableGraph()
{
    // What is still linked here was not made through AddPlayable/AddOutput
    // rules; unlink so no node keeps pointing at the dead heads.
    m_Playables.DetachAll();
    m_Outputs.DetachAll();
    ReleasePlayableHandleNode(PlayableHandlePool::kGraphs, m_HandleNode);
    m_HandleNode = nullptr;
}

PlayableGraph* PlayableGraph::Create()
{
    PlayableGraphManager* manager = GetPlayableGraphManager();
    // Nothing but the manager applies a graph's queued operations, so no graph is made without it.
    if (manager == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s",
                        "PlayableGraph::Create(): the playable graph manager is not running");
        return nullptr;
    }
    auto* graph = VELTO_NEW(PlayableGraph, kMemDirector);
    if (graph != nullptr)
        manager->AddStoppedGraph(graph);
    return graph;
}

PlayableGraph* PlayableGraph::Resolve(const PlayableHandle& handle)
{
    return static_cast<PlayableGraph*>(ResolvePlayableHandleTarget(handle));
}

void PlayableGraph::Destroy(const PlayableHandle& handle)
{
    PlayableGraph* graph = Resolve(handle);
    PlayableGraphManager* manager = GetPlayableGraphManager();
    // Without a manager the handle stays valid, because nobody could carry out the deletion.
    if (graph == nullptr || manager == nullptr)
        return;
    // GetHandle gives out the address of the header inside the node. Casting it back works only
    // while the header is the node's first member.
    auto* node = reinterpret_cast<PlayableHandleNode*>(handle.node);
    // Handles carry the version they were made with: one made at version 5 no longer matches once
    // the node says 6.
    ++node->header.version;
    node->target = nullptr;
    // Nothing may be queued for the graph after its deletion is: the deletion
    // frees the record, and a later play or stop would link the freed graph
    // back into the manager's lists.
    graph->m_Flags |= kDestroyPending;
    manager->QueueOperation(graph, kPlayableGraphOperationDestroy);
}

PlayableHandle PlayableGraph::GetHandle()
{
    // The node is acquired on the first request and reused afterwards, so handles taken later
    // share it.
    if (m_HandleNode == nullptr)
        m_HandleNode = AcquirePlayableHandleNode(PlayableHandlePool::kGraphs, this);
    if (m_HandleNode == nullptr)
        return NullGraphHandle();
    return PlayableHandle{&m_HandleNode->header, m_HandleNode->header.version};
}

void PlayableGraph::Play()
{
    if (IsPlaying() || (m_Flags & kDestroyPending) != 0)
        return;
    // One playable that refuses makes the whole graph unsafe for jobs. Nothing in this class sets
    // the flag again, so the answer holds across later stops and plays.
    if (IsJobSafe())
        for (ListElement<Playable>* node = m_Playables.GetNext(); node != &m_Playables; node = node->GetNext())
            if (!node->GetOwner()->CanEvaluateInJob())
            {
                m_Flags &= ~kJobSafe;
                break;
            }
    // A manual graph isn't handed to the manager but still counts as playing, so its evaluation
    // stage is locked too.
    if (m_TimeUpdateMode != kPlayableTimeUpdateManual)
        if (PlayableGraphManager* manager = GetPlayableGraphManager())
            manager->QueueOperation(this, kPlayableGraphOperationPlay);
    m_Flags |= kPlaying;
}

void PlayableGraph::Stop()
{
    if (!IsPlaying() || (m_Flags & kDestroyPending) != 0)
        return;
    if (PlayableGraphManager* manager = GetPlayableGraphManager())
        manager->QueueOperation(this, kPlayableGraphOperationStop);
    m_Flags &= ~kPlaying;
}

void PlayableGraph::SetTimeUpdateMode(int32_t mode)
{
    // Takes the graph out of the manager's updates without clearing kPlaying, so IsPlaying answers
    // as before.
    if (mode == kPlayableTimeUpdateManual && (m_Flags & kDestroyPending) == 0)
        if (PlayableGraphManager* manager = GetPlayableGraphManager())
            manager->QueueOperation(this, kPlayableGraphOperationStop);
    m_TimeUpdateMode = mode;
}

void PlayableGraph::SetEvaluationStage(int32_t stage)
{
    if (IsPlaying())
        return;
    // The stage indexes the manager's per-stage lists.
    if (stage < 0 || stage >= kPlayableEvaluationStageCount)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "PlayableGraph::SetEvaluationStage(): stage %d outside 0-6",
                        stage);
        return;
    }
    m_EvaluationStage = stage;
}

void PlayableGraph::AddPlayable(Playable* playable)
{
    if (playable == nullptr)
        return;
    // Inserting before the list head appends at the end, so walks meet the playables in the order
    // they were added.
    playable->m_ListNode.InsertBefore(m_Playables);
    playable->m_Graph = this;
    ++m_PlayableCount;
}

void PlayableGraph::AddOutput(PlayableOutput* output)
{
    if (output == nullptr)
        return;
    output->m_ListNode.InsertBefore(m_Outputs);
    output->m_Graph = this;
}

void PlayableGraph::AddStoredPlayable(Playable* playable, size_t size)
{
    // A size other than 0 tells DeleteStoredObject that the object lies in the storage. It fits 32
    // bits, as the chunks together stay within 64 KB.
    playable->m_StorageSize = static_cast<uint32_t>(size);
    AddPlayable(playable);
}

void PlayableGraph::AddStoredOutput(PlayableOutput* output, size_t size)
{
    output->m_StorageSize = static_cast<uint32_t>(size);
    AddOutput(output);
}

template <typename T>
void PlayableGraph::DeleteStoredObject(T* object)
{
    // The size lives in the object, so it is read before the destructor ends that object's life.
    const size_t size = object->m_StorageSize;
    if (size == 0)
    {
        VELTO_DELETE(object, kMemDirector);
        return;
    }
    object->~T();
    // The object's address is taken as the start of its place, so the Playable or PlayableOutput
    // base has to lie at the very start of the derived type.
    m_Storage.Free(object, size);
}

int32_t PlayableGraph::GetOutputCount() const
{
    int32_t count = 0;
    for (const ListElement<PlayableOutput>* node = m_Outputs.GetNext(); node != &m_Outputs; node = node->GetNext())
        ++count;
    return count;
}

PlayableOutput* PlayableGraph::GetOutput(int32_t index) const
{
    int32_t i = 0;
    // An index past the end, or a negative one, matches no position and ends in null.
    for (ListElement<PlayableOutput>* node = m_Outputs.GetNext(); node != &m_Outputs; node = node->GetNext())
        if (i++ == index)
            return node->GetOwner();
    return nullptr;
}

void PlayableGraph::EvaluateGraph(int32_t kind, double deltaTime)
{
    PlayableFrameData frame;
    frame.frameId = m_FrameId;
    frame.deltaTime = deltaTime;
    frame.effectivePlayState = kind == kPlayableFrameGraphStopped || kind == kPlayableFrameGraphDestroyed ? 0 : 1;
    frame.kind = kind;
    m_LastDeltaTime = deltaTime;
    if (m_Outputs.IsEmptyList())
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning, "%s",
                        "PlayableGraph being evaluated with no outputs. Playables will not be updated");
    for (ListElement<PlayableOutput>* node = m_Outputs.GetNext(); node != &m_Outputs; node = node->GetNext())
    {
        PlayableOutput& output = *node->GetOwner();
        Playable* source = output.GetLiveSourcePlayable();
        if (source == nullptr)
            continue;
        // Each output works on its own copy, so the root time, weights and speed of one tree don't
        // leak into the next.
        PlayableFrameData outputFrame = frame;
        PlayableTraversalNode root{&outputFrame, source, nullptr, 1.0f, false};
        PlayableEvaluation::Traverse(root);
        // The mark is only ever set here, never cleared, so it survives further passes until
        // PostEvaluate takes it.
        if (root.connectionsChanged)
            output.SetSourceChanged(true);
    }
}

void PlayableGraph::PostEvaluate()
{
    for (ListElement<PlayableOutput>* node = m_Outputs.GetNext(); node != &m_Outputs; node = node->GetNext())
    {
        PlayableOutput& output = *node->GetOwner();
        if (output.GetSourceChanged())
        {
            output.OnSourceChanged();
            output.SetSourceChanged(false);
        }
    }
}

void PlayableGraph::QueuePlayableDestruction(const PlayableHandle& handle)
{
    m_DestroyQueue.PushBack(handle);
}

void PlayableGraph::WalkOutputsForLostSources()
{
    for (ListElement<PlayableOutput>* node = m_Outputs.GetNext(); node != &m_Outputs; node = node->GetNext())
    {
        PlayableOutput& output = *node->GetOwner();
        // A null handle means the output has no source to lose. A handle that is set but leads to
        // no live playable is the lost case.
        if (output.GetSourceHandle().node != nullptr && output.GetLiveSourcePlayable() == nullptr)
            output.SetSourcePlayable(nullptr);
    }
}

void PlayableGraph::ProcessDestroyQueue()
{
    // Every frame calls this for every playing graph: while no playable was
    // destroyed anywhere since the last walk, every output's source is as
    // live as it was then, and the walk is skipped.
    const uint64_t losses = PlayableSourceLossCount();
    if (losses != m_SourceLossesSeen)
    {
        // The count was taken before the walk, so a playable lost during the walk still causes
        // another one next time.
        m_SourceLossesSeen = losses;
        WalkOutputsForLostSources();
    }
    if (m_DestroyQueue.empty())
        return;
    // The queue is moved out first, so anything queued while playables are being released goes to
    // the member for the next pass and can't disturb this loop.
    dynamic_array<PlayableHandle> queued(kMemDirector);
    queued = std::move(m_DestroyQueue);
    m_DestroyQueue.Clear();
    for (const PlayableHandle& handle : queued)
    {
        Playable* playable = ResolvePlayable(handle);
        // A handle that no longer resolves, such as one whose playable is already gone, is passed
        // over.
        if (playable == nullptr)
            continue;
        playable->Release();
        // Unlinked before deletion, or the neighbours in the list would point into freed storage.
        playable->m_ListNode.RemoveFromList();
        --m_PlayableCount;
        DeleteStoredObject(playable);
    }
}

void PlayableGraph::DeleteAllOutputs()
{
    // The pointers are gathered first, because removing and deleting a node while walking the list
    // would lose the way to the next one.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (ListElement<PlayableOutput>* node = m_Outputs.GetNext(); node != &m_Outputs; node = node->GetNext())
        outputs.PushBack(node->GetOwner());
    for (PlayableOutput* output : outputs)
    {
        output->Release();
        output->m_ListNode.RemoveFromList();
        DeleteStoredObject(output);
    }
}

void PlayableGraph::DeleteNow()
{
    // Runs while the tree is still connected, so the playables reachable from the outputs get
    // OnGraphStop before anything is cut.
    EvaluateGraph(kPlayableFrameGraphDestroyed, 0.0);
    // Destroying here only queues the playables, so the list keeps its nodes during the walk and
    // the single pass below deletes them.
    for (ListElement<Playable>* node = m_Playables.GetNext(); node != &m_Playables; node = node->GetNext())
        DestroyPlayable(*this, node->GetOwner()->GetHandle());
    ProcessDestroyQueue();
    DeleteAllOutputs();
    // Must come last: the storage's destructor frees the chunks that held the playables and
    // outputs, and no member may be touched afterwards.
    VELTO_DELETE(this, kMemDirector);
}
