/*
 * Implements the base of the graph's nodes together with the two pools it draws on. A playable
 * takes a connection block when constructed and a handle node at its first GetHandle(), and
 * returns both in its destructor. A link is stored at both ends: ConnectPlayables() writes the
 * source's output and then the consumer's input, and DisconnectInput() clears both. Destruction
 * has two steps: DestroyPlayable() cuts the links, sets the flag and queues the handle, and the
 * graph deletes the object later. The pools are shared between threads, so a record must be
 * complete before it is pushed.
 */
#include "Runtime/director/Playable.h"

#include <algorithm>
#include <cstddef>

#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/LockFreeStack.h"
#include "Runtime/director/PlayableGraph.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// ---- Handle nodes ---------------------------------------------------------------------

// The pool's link sits in front of the node, so the version word a stale
// handle reads stays intact while the node waits in its pool.
struct PooledPlayableHandleNode
{
    LockFreeNode link;
    PlayableHandleNode node;
};

// Indexed by PlayableHandlePool: playables, graphs, outputs.
LockFreeStack s_HandleNodePools[3];

// Steps back from the embedded node to its record. The opposite way needs no arithmetic: the link
// is the first member, so a popped link's address is the record's address.
PooledPlayableHandleNode* PooledFromNode(PlayableHandleNode* node)
{
    return reinterpret_cast<PooledPlayableHandleNode*>(reinterpret_cast<char*>(node) -
                                                       offsetof(PooledPlayableHandleNode, node));
}

PooledPlayableHandleNode* NewPooledHandleNode(uint32_t version)
{
    auto* pooled = VELTO_NEW(PooledPlayableHandleNode, kMemDirector);
    if (pooled == nullptr)
        return nullptr;
    pooled->link.next = nullptr;
    pooled->node.header.version = version;
    return pooled;
}

void FreeHandleNodeStack(LockFreeStack& stack)
{
    LockFreeNode* node = stack.PopAll();
    while (node != nullptr)
    {
        // Read before the delete, because the link is part of the record being freed.
        LockFreeNode* next = node->next;
        VELTO_DELETE(reinterpret_cast<PooledPlayableHandleNode*>(node), kMemDirector);
        node = next;
    }
}

// ---- Connection blocks ----------------------------------------------------------------

struct PooledPlayableConnections
{
    LockFreeNode link;
    PlayableConnections block;
};

// The total covers free and handed-out blocks alike; it rises when a block is allocated and falls
// only when Shutdown() frees one.
struct PlayableConnectionClass
{
    LockFreeStack freeBlocks;
    std::atomic<int32_t> totalCount{0};
    std::atomic<int32_t> inUseCount{0};
};

PlayableConnectionClass s_ConnectionClasses[kPlayableConnectionClassCount];
// Each class that ran empty gets this many times its block count as new free
// blocks at the next replenishing.
float s_ConnectionGrowthFactor = 1.0f;
// Set by an Acquire() that had to allocate and cleared by Replenish(), which does no work while it
// is false.
std::atomic<bool> s_ConnectionPoolExhausted{false};

PooledPlayableConnections* PooledFromBlock(PlayableConnections* block)
{
    return reinterpret_cast<PooledPlayableConnections*>(reinterpret_cast<char*>(block) -
                                                        offsetof(PooledPlayableConnections, block));
}

PooledPlayableConnections* NewConnectionBlock(int32_t sizeClass)
{
    auto* pooled = VELTO_NEW(PooledPlayableConnections, kMemDirector);
    if (pooled == nullptr)
        return nullptr;
    pooled->link.next = nullptr;
    pooled->block.sizeClass = sizeClass;
    // Both arrays are reserved up front, 4 << sizeClass ports each (class 2 gives 16), so
    // connecting within that capacity needs no allocation.
    pooled->block.inputs.Reserve(PlayableConnectionCapacity(sizeClass));
    pooled->block.outputs.Reserve(PlayableConnectionCapacity(sizeClass));
    return pooled;
}

void FreeConnectionBlock(PooledPlayableConnections* pooled)
{
    VELTO_DELETE(pooled, kMemDirector);
}

bool IsValidConnectionClass(int32_t sizeClass)
{
    return sizeClass >= 0 && sizeClass < kPlayableConnectionClassCount;
}

void ReportPortIndex(const char* format, int32_t index)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, format, index);
}
} // namespace

PlayableHandleNode* AcquirePlayableHandleNode(PlayableHandlePool pool, void* target)
{
    auto* pooled = reinterpret_cast<PooledPlayableHandleNode*>(s_HandleNodePools[static_cast<int>(pool)].Pop());
    if (pooled == nullptr)
        pooled = NewPooledHandleNode(kAllocatedHandleNodeVersion);
    if (pooled == nullptr)
        return nullptr;
    // The version is left as it is: a reused node keeps the value its last release moved it to,
    // which is what makes older handles fail.
    pooled->node.target = target;
    return &pooled->node;
}

void ReleasePlayableHandleNode(PlayableHandlePool pool, PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    // The target and version change before the push; afterwards another thread may already have
    // popped the node and aimed it at its own object.
    node->target = nullptr;
    ++node->header.version;
    s_HandleNodePools[static_cast<int>(pool)].Push(&PooledFromNode(node)->link);
}

void InitializePlayableHandleNodePools()
{
    for (int32_t i = 0; i < kStartupPlayableHandleNodes; ++i)
    {
        PooledPlayableHandleNode* pooled = NewPooledHandleNode(kStartupHandleNodeVersion);
        // Nodes pushed so far stay usable; later requests allocate once the pool is empty.
        if (pooled == nullptr)
            break;
        s_HandleNodePools[static_cast<int>(PlayableHandlePool::kPlayables)].Push(&pooled->link);
    }
}

void ShutdownPlayableHandleNodePools()
{
    // Reaches only nodes that are back in their pools, so objects holding one must be gone first
    // for it to be freed here.
    for (LockFreeStack& stack : s_HandleNodePools)
        FreeHandleNodeStack(stack);
}

// ---- PlayableConnectionPool -----------------------------------------------------------

PlayableConnections* PlayableConnectionPool::Acquire(int32_t sizeClass)
{
    if (!VELTO_ASSERT(IsValidConnectionClass(sizeClass), "PlayableConnectionPool::Acquire(): size class %d outside 0-4",
                      sizeClass))
        return nullptr;
    PlayableConnectionClass& klass = s_ConnectionClasses[sizeClass];
    auto* pooled = reinterpret_cast<PooledPlayableConnections*>(klass.freeBlocks.Pop());
    if (pooled == nullptr)
    {
        pooled = NewConnectionBlock(sizeClass);
        if (pooled == nullptr)
            return nullptr;
        klass.totalCount.fetch_add(1, std::memory_order_relaxed);
        bool expected = s_ConnectionPoolExhausted.load(std::memory_order_relaxed);
        // The weak exchange may fail spuriously, hence the loop. It ends when this thread sets the
        // flag or when a failed exchange reports that another thread did.
        while (!expected && !s_ConnectionPoolExhausted.compare_exchange_weak(expected, true))
        {
        }
    }
    klass.inUseCount.fetch_add(1, std::memory_order_relaxed);
    // Released blocks keep their old ports until this point, so the arrays are emptied on the way
    // out of the pool.
    pooled->block.inputs.Clear();
    pooled->block.outputs.Clear();
    return &pooled->block;
}

void PlayableConnectionPool::Release(PlayableConnections* block)
{
    if (block == nullptr)
        return;
    // The size class is read before the push, since the block may belong to another thread right
    // after it.
    PlayableConnectionClass& klass = s_ConnectionClasses[block->sizeClass];
    klass.inUseCount.fetch_sub(1, std::memory_order_relaxed);
    klass.freeBlocks.Push(&PooledFromBlock(block)->link);
}

PlayableConnections* PlayableConnectionPool::Grow(PlayableConnections* block)
{
    if (block->sizeClass + 1 < kPlayableConnectionClassCount)
    {
        PlayableConnections* larger = Acquire(block->sizeClass + 1);
        // On failure the caller gets the same block back and must look at its capacity to tell
        // whether there is room.
        if (larger == nullptr)
            return block;
        for (const PlayablePort& port : block->inputs)
            larger->inputs.PushBack(port);
        for (const PlayablePort& port : block->outputs)
            larger->outputs.PushBack(port);
        // The old block may be reused at once, so pointers into its arrays are dead from here on
        // and the caller has to call SyncPorts().
        Release(block);
        return larger;
    }
    // The largest class has no successor: 64 ports become 128 and the block keeps its class
    // number.
    block->inputs.Reserve(block->inputs.capacity() * 2);
    block->outputs.Reserve(block->outputs.capacity() * 2);
    return block;
}

void PlayableConnectionPool::Replenish()
{
    if (!s_ConnectionPoolExhausted.load(std::memory_order_acquire))
        return;
    for (int32_t sizeClass = 0; sizeClass < kPlayableConnectionClassCount; ++sizeClass)
    {
        PlayableConnectionClass& klass = s_ConnectionClasses[sizeClass];
        const int32_t total = klass.totalCount.load(std::memory_order_relaxed);
        // A class that was never used, or that has a free block again, gets nothing even though
        // the shared flag is set.
        if (total <= 0 || !klass.freeBlocks.IsEmpty())
            continue;
        // The total is taken once before the loop, which raises it. With 3 blocks and a factor of
        // 1, 3 more are made and the total becomes 6; a fractional product is cut toward zero.
        const auto count = static_cast<int32_t>(static_cast<float>(total) * s_ConnectionGrowthFactor);
        for (int32_t i = 0; i < count; ++i)
        {
            PooledPlayableConnections* pooled = NewConnectionBlock(sizeClass);
            if (pooled == nullptr)
                break;
            klass.totalCount.fetch_add(1, std::memory_order_relaxed);
            klass.freeBlocks.Push(&pooled->link);
        }
    }
    s_ConnectionPoolExhausted.store(false, std::memory_order_release);
}

void PlayableConnectionPool::Initialize()
{
    s_ConnectionGrowthFactor = 1.0f;
    s_ConnectionPoolExhausted.store(false);
}

void PlayableConnectionPool::Shutdown()
{
    for (PlayableConnectionClass& klass : s_ConnectionClasses)
    {
        LockFreeNode* node = klass.freeBlocks.PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->next;
            FreeConnectionBlock(reinterpret_cast<PooledPlayableConnections*>(node));
            // Blocks still held by playables stay in the total, so it does not drop to zero while
            // any are out.
            klass.totalCount.fetch_sub(1, std::memory_order_relaxed);
            node = next;
        }
    }
    s_ConnectionPoolExhausted.store(false);
}

int32_t PlayableConnectionPool::GetTotalCount(int32_t sizeClass)
{
    return IsValidConnectionClass(sizeClass) ? s_ConnectionClasses[sizeClass].totalCount.load() : 0;
}

int32_t PlayableConnectionPool::GetInUseCount(int32_t sizeClass)
{
    return IsValidConnectionClass(sizeClass) ? s_ConnectionClasses[sizeClass].inUseCount.load() : 0;
}

bool PlayableConnectionPool::IsExhausted()
{
    return s_ConnectionPoolExhausted.load();
}

// ---- Topology version ------------------------------------------------------------------

namespace
{
// Starts at 1, so that 0 can stand for "never checked".
std::atomic<uint64_t> s_TopologyVersion{1};
} // namespace

uint64_t PlayableTopologyVersion()
{
    return s_TopologyVersion.load(std::memory_order_relaxed);
}

void NotePlayableTopologyChange()
{
    // Relaxed order makes the count itself exact but does not publish other data written before
    // it.
    s_TopologyVersion.fetch_add(1, std::memory_order_relaxed);
}

namespace
{
std::atomic<uint64_t> s_SourceLossCount{1};
} // namespace

uint64_t PlayableSourceLossCount()
{
    return s_SourceLossCount.load(std::memory_order_relaxed);
}

void NotePlayableSourceLoss()
{
    s_SourceLossCount.fetch_add(1, std::memory_order_relaxed);
}

// ---- Playable -------------------------------------------------------------------------

Playable::Playable(int32_t outputType)
    : m_OutputType(outputType)
    , m_ListNode(this)
{
    // Class 0 is the smallest block; when none can be had, SyncPorts() leaves the playable with
    // null port pointers and zero inputs.
    m_Connections = PlayableConnectionPool::Acquire(0);
    // Every playable has exactly one output port; it never grows.
    if (m_Connections != nullptr)
        m_Connections->outputs.PushBack(PlayablePort{0.0f, nullptr});
    SyncPorts();
}

// Must follow every change that can move the port arrays or alter the input count, because
// GetInput() and the weight accessors read only these copies. Replacing a port's contents in place
// needs no call.
void Playable::SyncPorts()
{
    if (m_Connections == nullptr)
    {
        m_InputPorts = nullptr;
        m_OutputPorts = nullptr;
        m_InputCount = 0;
        return;
    }
    m_InputPorts = m_Connections->inputs.data();
    m_OutputPorts = m_Connections->outputs.empty() ? nullptr : m_Connections->outputs.data();
    m_InputCount = static_cast<int32_t>(m_Connections->inputs.size());
}

Playable::~Playable()
{
    // Moving the node's version on makes outstanding handles to this playable stop resolving.
    ReleasePlayableHandleNode(PlayableHandlePool::kPlayables, m_HandleNode);
    m_HandleNode = nullptr;
    PlayableConnectionPool::Release(m_Connections);
    m_Connections = nullptr;
    SyncPorts();
}

void Playable::SetInputWeight(int32_t index, float weight)
{
    // Written so that a NaN weight is ignored as well, since NaN >= 0 is false.
    if (weight >= 0.0f && index >= 0 && index < GetInputCount())
        m_InputPorts[index].weight = weight;
}

void Playable::SetTime(double time)
{
    m_Time = time;
    // Makes the next AdvanceTime() leave the time alone, so the evaluation sees exactly the value
    // set here.
    m_Flags |= kTimeSetExplicitly;
}

ScriptingClassPtr Playable::GetScriptType() const
{
    const ScriptingClassCache* cache = ScriptingClassCacheIfBuilt();
    return cache != nullptr ? cache->playable : nullptr;
}

bool Playable::IsOfScriptType(ScriptingClassPtr scriptClass) const
{
    // The null test matters before the class cache exists: GetScriptType() is null then, and a
    // null argument would otherwise match.
    return scriptClass != nullptr && scriptClass == GetScriptType();
}

void Playable::AdvanceTime(double delta)
{
    if ((m_Flags & kTimeSetExplicitly) != 0)
    {
        // Cleared on first use, so only one advance is skipped.
        m_Flags &= ~kTimeSetExplicitly;
        return;
    }
    // Only the upper end is held: time 4.9 plus 0.2 with a duration of 5 gives 5, while a negative
    // delta may go below zero.
    m_Time = std::min(m_Time + delta, m_Duration);
}

bool Playable::SetInput(Playable* source, int32_t index)
{
    dynamic_array<PlayablePort>* inputs = &m_Connections->inputs;
    if (index == -1)
    {
        // Grows when the append would fill the block, not when it is already full: with capacity 4
        // and 3 inputs, 3 + 1 >= 4 moves to the next class.
        if (inputs->size() + 1 >= inputs->capacity())
        {
            m_Connections = PlayableConnectionPool::Grow(m_Connections);
            SyncPorts();
            // The old block may have gone back to the pool, so the array is fetched from the
            // current one.
            inputs = &m_Connections->inputs;
            // A failed growth is not yet a failed append: with 3 inputs and capacity 4 the last
            // slot is still used, and only a full block is refused.
            if (inputs->size() + 1 > inputs->capacity())
                return false;
        }
        inputs->PushBack(PlayablePort{1.0f, source});
        SyncPorts();
    }
    else if (index >= 0 && index < GetInputCount())
        (*inputs)[static_cast<size_t>(index)].playable = source;
    else
        return false;
    m_Flags |= kConnectionsChanged;
    NotePlayableTopologyChange();
    return true;
}

bool Playable::SetOutput(Playable* consumer, int32_t index)
{
    if (index == -1)
        index = 0;
    if (index < 0 || index >= static_cast<int32_t>(m_Connections->outputs.size()))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s",
                        "attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayablePort& port = m_Connections->outputs[static_cast<size_t>(index)];
    // An occupied port is refused rather than redirected, because the old consumer's input would
    // go on naming this playable.
    if (port.playable != nullptr)
    {
        ReportPortIndex(
            "Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first",
            index);
        return false;
    }
    port.playable = consumer;
    m_Flags |= kConnectionsChanged;
    NotePlayableTopologyChange();
    return true;
}

void Playable::ClearInput(int32_t index)
{
    if (index < 0 || index >= GetInputCount())
    {
        ReportPortIndex("Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // The port is emptied but not removed: other inputs keep their indices, the input count stays
    // and the weight returns to 1.
    m_Connections->inputs[static_cast<size_t>(index)] = PlayablePort{1.0f, nullptr};
    m_Flags |= kConnectionsChanged;
    NotePlayableTopologyChange();
}

void Playable::ClearOutput(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_Connections->outputs.size()))
    {
        ReportPortIndex("Attempt to disconnect invalid output (%d)", index);
        return;
    }
    m_Connections->outputs[static_cast<size_t>(index)] = PlayablePort{1.0f, nullptr};
    m_Flags |= kConnectionsChanged;
    NotePlayableTopologyChange();
}

PlayableHandle Playable::GetHandle()
{
    // The node is taken once and kept until the destructor, so repeated calls give equal handles.
    if (m_HandleNode == nullptr)
    {
        m_HandleNode = AcquirePlayableHandleNode(PlayableHandlePool::kPlayables, this);
        if (m_HandleNode == nullptr)
            return NullPlayableHandle();
        // The node's version moves only when the playable releases it.
        m_HandleVersion = m_HandleNode->header.version;
    }
    return PlayableHandle{&m_HandleNode->header, m_HandleVersion};
}

// ---- Connections ----------------------------------------------------------------------

bool ConnectPlayables(Playable* source, Playable* consumer, int32_t sourcePort, int32_t consumerPort)
{
    if (consumer == nullptr)
        return true;
    // The output goes first because it can refuse an occupied port, and at that point the consumer
    // is still untouched.
    if (source != nullptr && !source->SetOutput(consumer, sourcePort))
        return false;
    if (consumer->SetInput(source, consumerPort))
        return true;
    // Undoes the first half so that no one-sided link remains. SetOutput() reads -1 as port 0 but
    // ClearOutput() rejects it, hence the mapping.
    if (source != nullptr)
        source->ClearOutput(sourcePort == -1 ? 0 : sourcePort);
    return false;
}

void DisconnectInput(Playable* consumer, int32_t index)
{
    if (consumer == nullptr)
        return;
    if (index < 0 || index >= consumer->GetInputCount())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Attempt to disconnect invalid input (%d)", index);
        return;
    }
    // Fetched before ClearInput(), which erases the only pointer to the source held on this side.
    Playable* source = consumer->GetInput(index);
    consumer->ClearInput(index);
    if (source != nullptr)
        source->ClearOutput(0);
    // ClearInput() is virtual, so the flag is set here whatever an override does.
    consumer->SetFlag(Playable::kConnectionsChanged, true);
}

namespace
{
void DisconnectAllInputs(Playable* playable)
{
    // Disconnecting empties ports without removing them, so the count and the index stay valid
    // during the loop.
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (playable->GetInput(i) != nullptr)
            DisconnectInput(playable, i);
}

// The output port names the consumer but not which input it feeds, so the inputs are searched; the
// first match is cut through DisconnectInput(), which clears both ends.
void DisconnectFromConsumer(Playable* playable)
{
    Playable* consumer = playable->GetOutputConsumer();
    if (consumer == nullptr)
        return;
    for (int32_t i = 0; i < consumer->GetInputCount(); ++i)
        if (consumer->GetInput(i) == playable)
        {
            DisconnectInput(consumer, i);
            return;
        }
}

void DestroySubtreeBelow(PlayableGraph& graph, Playable* playable)
{
    // Each destroyed input also empties its port on this playable, so by the time the playable's
    // own turn comes those links are gone.
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (Playable* input = playable->GetInput(i); input != nullptr && !input->IsDestroyed())
            DestroySubtreeBelow(graph, input);
    DestroyPlayable(graph, playable->GetHandle());
}
} // namespace

void DestroyPlayable(PlayableGraph& graph, const PlayableHandle& handle)
{
    Playable* playable = ResolvePlayable(handle);
    // A destroyed playable still resolves until it is deleted, so the flag is what keeps it from
    // being queued twice.
    if (playable == nullptr || playable->IsDestroyed())
        return;
    DisconnectAllInputs(playable);
    DisconnectFromConsumer(playable);
    playable->SetFlag(Playable::kDestroyed, true);
    // Bumped after the flag is set, so a check prompted by the new count on this thread finds the
    // playable marked.
    NotePlayableSourceLoss();
    graph.QueuePlayableDestruction(handle);
}

void DestroySubtree(PlayableGraph& graph, const PlayableHandle& handle)
{
    Playable* playable = ResolvePlayable(handle);
    if (playable == nullptr || playable->IsDestroyed())
        return;
    // The root is cut from its consumer first, so the tree above no longer reaches the part being
    // taken down.
    DisconnectFromConsumer(playable);
    DestroySubtreeBelow(graph, playable);
}
