#pragma once
// Playables: the nodes of a playable graph. Each advances its own time and is
// visited once per evaluation, from the graph's outputs down through its input
// ports; derived classes produce results in their PrepareFrame or when the
// outputs that read them pull them.
//
// Handles. Nothing outside the director keeps a raw pointer to a playable, a
// graph or an output: it keeps a PlayableHandle {node, version}. The node is
// pooled and stays with its object until the object is deleted; then the node's
// version moves on, so every copy of an old handle fails at once, and the node
// goes back to its pool for the next object.
//
// Ports. A playable has exactly one output port and any number of input ports,
// stored in a pooled connection block of five size classes (4, 8, 16, 32 and 64
// ports; the largest class grows in place), so connecting in the steady state
// allocates nothing.
//
// Threading: graphs are built and changed on the main thread. A job-safe
// graph's PrepareFrame runs on a job worker and may connect and disconnect
// playables of its own graph there, so the handle-node pools and the
// connection pool are lock-free and may be used from any thread. One graph is
// touched by one thread at a time.
//
// Memory: playables, graphs, outputs, handle nodes and connection blocks under
// label Director; port arrays under DynamicArray. A graph's playables and
// outputs lie in the graph's own storage chunks (see PlayableGraph.h).
#include <atomic>
#include <cfloat>
#include <cstdint>

#include "Runtime/Mono/PlayableArgument.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/IntrusiveList.h"

namespace ambrel
{
class Class;
}
using ScriptingClassPtr = ambrel::Class*;

class Playable;
class PlayableGraph;
class PlayableOutput;

// Null handles carry a version that no live node has had: 10 for playables,
// 69 for graphs and outputs.
inline constexpr uint32_t kNullPlayableHandleVersion = 10;
inline constexpr uint32_t kNullGraphHandleVersion = 69;
// A node allocated because its pool was empty starts here; the nodes made at
// start-up start one above.
inline constexpr uint32_t kAllocatedHandleNodeVersion = 10;
inline constexpr uint32_t kStartupHandleNodeVersion = 11;
inline constexpr int32_t kStartupPlayableHandleNodes = 128;

// The record a handle points at. It begins with the header that the script
// natives' argument check reads, so that check compares the real version.
struct PlayableHandleNode
{
    PlayableNodeHeader header;
    void* target = nullptr;
};

enum class PlayableHandlePool
{
    kPlayables = 0,
    kGraphs = 1,
    kOutputs = 2,
};

inline PlayableHandle NullPlayableHandle()
{
    return PlayableHandle{nullptr, kNullPlayableHandleVersion};
}
inline PlayableHandle NullGraphHandle()
{
    return PlayableHandle{nullptr, kNullGraphHandleVersion};
}

inline bool IsPlayableHandleValid(const PlayableHandle& handle)
{
    return handle.node != nullptr && handle.node->version == handle.version;
}

// The target of a valid handle, null otherwise.
inline void* ResolvePlayableHandleTarget(const PlayableHandle& handle)
{
    return IsPlayableHandleValid(handle) ? reinterpret_cast<PlayableHandleNode*>(handle.node)->target : nullptr;
}
inline Playable* ResolvePlayable(const PlayableHandle& handle)
{
    return static_cast<Playable*>(ResolvePlayableHandleTarget(handle));
}

// A node from the pool (or a new one, version 10, when the pool is empty),
// aimed at target. Any thread.
PlayableHandleNode* AcquirePlayableHandleNode(PlayableHandlePool pool, void* target);
// Clears the target, moves the version on and returns the node to its pool.
// Any thread.
void ReleasePlayableHandleNode(PlayableHandlePool pool, PlayableHandleNode* node);

// Manager start-up and shutdown: pushes the 128 playable nodes of version 11;
// frees every node still pooled.
void InitializePlayableHandleNodePools();
void ShutdownPlayableHandleNodePools();

// ---- Ports and connection blocks ----------------------------------------------------

struct PlayablePort
{
    float weight = 0.0f;
    Playable* playable = nullptr;
};

inline constexpr int32_t kPlayableConnectionClassCount = 5;

struct PlayableConnections
{
    dynamic_array<PlayablePort> inputs;
    dynamic_array<PlayablePort> outputs;
    int32_t sizeClass = 0;
};

// Class c holds 4 << c ports in each array.
inline constexpr size_t PlayableConnectionCapacity(int32_t sizeClass)
{
    return static_cast<size_t>(4) << sizeClass;
}

// The five-class pool of connection blocks. Counts and the exhausted flag are
// atomic and the free lists lock-free, so jobs may acquire, grow and release
// blocks while the main thread does the same for other graphs.
class PlayableConnectionPool
{
public:
    // An empty block of the class (both arrays size 0); a new one when the
    // class's free list is empty, which also marks the pool exhausted.
    static PlayableConnections* Acquire(int32_t sizeClass);
    static void Release(PlayableConnections* block);
    // Below the largest class: a block of the next class with the same ports
    // replaces this one (which goes back to its pool). At the largest class both
    // arrays double their capacity in place. Returns the block to use.
    static PlayableConnections* Grow(PlayableConnections* block);
    // Once per frame: when a class ran out since the last call, it gets as many
    // new free blocks as it has blocks at all (times the growth factor).
    static void Replenish();

    static void Initialize();
    // Frees the blocks on the free lists; blocks in use stay with their
    // playables, which give them back when they die.
    static void Shutdown();

    // Blocks of the class ever allocated, and those now handed out.
    static int32_t GetTotalCount(int32_t sizeClass);
    static int32_t GetInUseCount(int32_t sizeClass);
    static bool IsExhausted();
};

// ---- Evaluation records -------------------------------------------------------------

enum PlayableFrameKind : int32_t
{
    kPlayableFrameEvaluate = 0,
    kPlayableFrameGraphStarted = 1,
    kPlayableFrameGraphStopped = 2,
    kPlayableFrameGraphDestroyed = 4,
};

// Handed to every node of one evaluation; the traversal updates it in place.
struct PlayableFrameData
{
    uint64_t frameId = 0;
    double deltaTime = 0.0;
    double rootTime = 0.0;
    float effectiveWeight = 1.0f;
    float inputWeight = 1.0f;
    float effectiveSpeed = 1.0f;
    int32_t effectivePlayState = 1;
    int32_t kind = kPlayableFrameEvaluate;
};

struct PlayableTraversalNode
{
    PlayableFrameData* frameData = nullptr;
    Playable* playable = nullptr;
    Playable* consumer = nullptr;
    float inputWeight = 1.0f;
    bool connectionsChanged = false;
};

// ---- The playable base --------------------------------------------------------------

// Output types: animation playables feed animation outputs (0); 3 feeds any.
inline constexpr int32_t kPlayableOutputTypeAnimation = 0;
inline constexpr int32_t kPlayableOutputTypeAny = 3;

class Playable
{
public:
    enum Flags : uint16_t
    {
        kDestroyed = 0x1,
        kTimeSetExplicitly = 0x2,
        kConnectionsChanged = 0x80,
        kEvaluateInputs = 0x100,
        // ProcessFrame is called; without it the traversal skips the call.
        kProcessesFrame = 0x200,
    };

    explicit Playable(int32_t outputType);
    // Gives the handle node and the connection block back to their pools.
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    virtual bool CanEvaluateInJob() const { return true; }
    // Ignored for a negative weight or an index outside the inputs.
    virtual void SetInputWeight(int32_t index, float weight);
    // -1 for an index outside the inputs. Defined here so that a traversal
    // that knows its class can read weights without a call.
    virtual float GetInputWeight(int32_t index) const
    {
        if (index < 0 || index >= GetInputCount())
            return -1.0f;
        return m_InputPorts[index].weight;
    }
    virtual void PrepareFrame(PlayableTraversalNode& node) { (void)node; }
    // After the inputs of a playable that was prepared in this pass have been
    // traversed, for playables with kProcessesFrame set; the node's frame data
    // holds this playable's own values again.
    virtual void ProcessFrame(PlayableTraversalNode& node) { (void)node; }
    // The graph's start pass, and its stop or destroy pass, reached the
    // playable.
    virtual void OnGraphStart() {}
    virtual void OnGraphStop() {}
    virtual void SetDuration(double duration) { m_Duration = duration; }
    virtual double GetDuration() const { return m_Duration; }
    // The time holds for the next evaluation, which does not advance it.
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    virtual void SetPlayState(int32_t state) { m_PlayState = state; }
    virtual int32_t GetPlayState() const { return m_PlayState; }
    // The script class that stands for the playable; null before the class
    // cache is built.
    virtual ScriptingClassPtr GetScriptType() const;
    virtual bool IsOfScriptType(ScriptingClassPtr scriptClass) const;
    // Called before the playable is deleted with its graph's destroy queue.
    virtual void Release() {}
    // Time += delta, held at the duration; an explicitly set time is kept once.
    virtual void AdvanceTime(double delta);
    // Index -1 appends a port of weight 1; an existing index replaces the
    // source and keeps the weight; any other index fails without a message.
    virtual bool SetInput(Playable* source, int32_t index);
    // Index -1 means 0. Fails (logged) outside the output ports or when the port
    // already feeds a consumer.
    virtual bool SetOutput(Playable* consumer, int32_t index);
    virtual void ClearInput(int32_t index);
    virtual void ClearOutput(int32_t index);

    // Lazily takes a node from the playable pool.
    PlayableHandle GetHandle();
    // Whether handle names this playable, read from the playable alone (its
    // handle node is not read): the same answer as ResolvePlayable(handle)
    // == this for a playable that is alive.
    bool IsNamedBy(const PlayableHandle& handle) const
    {
        return m_HandleNode != nullptr && handle.node == &m_HandleNode->header && handle.version == m_HandleVersion;
    }

    int32_t GetInputCount() const { return m_InputCount; }
    // The playable at the input, null for a free port or an index outside.
    // Inline: every traversal of a tree asks it for each port.
    Playable* GetInput(int32_t index) const
    {
        if (index < 0 || index >= GetInputCount())
            return nullptr;
        return m_InputPorts[index].playable;
    }
    // The consumer fed by the output port, or null.
    Playable* GetOutputConsumer() const { return m_OutputPorts != nullptr ? m_OutputPorts[0].playable : nullptr; }
    size_t GetInputCapacity() const { return m_Connections->inputs.capacity(); }
    int32_t GetConnectionSizeClass() const { return m_Connections->sizeClass; }

    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    int32_t GetOutputType() const { return m_OutputType; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    uint16_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = static_cast<uint16_t>(on ? (m_Flags | flag) : (m_Flags & ~flag)); }
    bool IsDestroyed() const { return HasFlag(kDestroyed); }
    int64_t GetLastFrameId() const { return m_LastFrameId; }
    // One bit per subclass the playable is (set by their constructors): the
    // per-frame traversals test a playable's class with it instead of a
    // dynamic_cast, which costs a walk of the type graph and string compares.
    uint16_t GetKindMask() const { return m_KindMask; }

protected:
    void AddKind(uint16_t bit) { m_KindMask = static_cast<uint16_t>(m_KindMask | bit); }

private:
    friend class PlayableGraph;
    friend class PlayableEvaluation;

    // Points the copies below at the connection block's ports again.
    void SyncPorts();

    // What a walk over the tree reads of each playable (its ports, input
    // count, flags and kinds, frame id, time and speed) lies in the first 64
    // bytes; the list links and the bookkeeping after them.
    //
    // The block's port arrays and input count, copied here whenever they
    // change, so that a walk over the tree reads a playable and its ports
    // without the block in between.
    PlayablePort* m_InputPorts = nullptr;
    PlayablePort* m_OutputPorts = nullptr;
    int32_t m_InputCount = 0;
    uint16_t m_Flags = kConnectionsChanged | kEvaluateInputs;
    uint16_t m_KindMask = 0;
    PlayableConnections* m_Connections = nullptr;
    int64_t m_LastFrameId = -1;
    double m_Time = 0.0;
    double m_Speed = 1.0;
    double m_Duration = DBL_MAX;
    int32_t m_PlayState = 1;
    int32_t m_OutputType = kPlayableOutputTypeAnimation;
    PlayableHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph = nullptr;
    // The bytes the playable takes in its graph's storage; 0 for a playable
    // that has a heap block of its own.
    uint32_t m_StorageSize = 0;
    // The handle node's version while the playable holds the node.
    uint32_t m_HandleVersion = 0;
    ListElement<Playable> m_ListNode;
};

// Counts every change of a connection between playables, in any graph (a
// consumer may take an input from another graph), and every change that marks
// a tree as needing new bindings. A check that walked a whole tree and found
// nothing to do holds for as long as this count has not moved. Any thread may
// bump it (a state machine evaluated in a job reconnects its mixers).
uint64_t PlayableTopologyVersion();
void NotePlayableTopologyChange();

// Counts every playable marked destroyed, in any graph (an output may take
// its source from another graph), and every output given a source that was
// destroyed already. An output whose source was live when this count was
// read keeps a live source until the count moves.
uint64_t PlayableSourceLossCount();
void NotePlayableSourceLoss();

// Feeds consumer's input consumerPort from source's output sourcePort. A null
// consumer succeeds and does nothing. When the consumer refuses the input, the
// source's output port is freed again.
bool ConnectPlayables(Playable* source, Playable* consumer, int32_t sourcePort, int32_t consumerPort);
// Logs and does nothing for an index outside the inputs; otherwise frees both
// ends of the connection.
void DisconnectInput(Playable* consumer, int32_t index);
// Marks the playable destroyed, cuts it from its inputs and its consumer and
// queues it for deletion at its graph's next destroy-queue pass. Stale handles
// do nothing.
void DestroyPlayable(PlayableGraph& graph, const PlayableHandle& handle);
// The playable and everything below it, inputs depth first, the playable last.
void DestroySubtree(PlayableGraph& graph, const PlayableHandle& handle);
