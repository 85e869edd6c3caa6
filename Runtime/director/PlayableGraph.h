#pragma once
// PlayableGraph: a tree of playables feeding one or more outputs. The graph
// owns its playables and outputs. Play, Stop and Destroy take effect when the
// manager next applies its pending operations (a safe point between stages);
// from then on a playing graph is evaluated at its stage every frame (stages 0
// and 1 every fixed step) unless its time update mode is manual.
//
// Destroy invalidates the graph's handle at once; the graph and everything in
// it is deleted at the next application. A destroyed playable is cut from the
// tree at once and deleted at the graph's next destroy-queue pass (every frame
// for a playing graph, at deletion for a stopped one).
//
// Main thread only, except PrepareFrame's connections inside a job (see
// Playable.h).
//
// Storage: the playables and outputs made with CreatePlayable and
// CreatePlayableOutput lie side by side in chunks the graph owns, in the
// order they were made, so that a frame's walk of the tree reads its nodes
// from a few neighbouring blocks instead of one heap block each. A builder
// that knows what it will make reserves that much first, so it all lands in
// one chunk. A deleted playable's bytes go to the graph's free list for the
// next playable of the same size; past kMaxStorageBytes a graph's new
// playables get heap blocks of their own. The chunks are freed with the
// graph.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/director/Playable.h"
#include "Runtime/director/PlayableOutput.h"

enum PlayableTimeUpdateMode : int32_t
{
    kPlayableTimeUpdateScaled = 0,
    kPlayableTimeUpdateGameTime = 1,
    kPlayableTimeUpdateUnscaled = 2,
    kPlayableTimeUpdateManual = 3,
};

inline constexpr int32_t kPlayableEvaluationStageCount = 7;

// The chunks of one graph's playables and outputs. One thread at a time,
// like the graph.
class PlayableGraphStorage
{
public:
    static constexpr size_t kAlignment = 16;
    static constexpr size_t kFirstChunkBytes = 1024;
    static constexpr size_t kLargestGrowthChunkBytes = 16 * 1024;
    // A graph's chunks never add up to more than this.
    static constexpr size_t kMaxStorageBytes = 64 * 1024;
    // Freed places remembered for reuse; more are left unused until the
    // graph goes.
    static constexpr size_t kMaxFreePlaces = 256;

    static constexpr size_t RoundSize(size_t size) { return (size + kAlignment - 1) & ~(kAlignment - 1); }

    PlayableGraphStorage() = default;
    ~PlayableGraphStorage();
    PlayableGraphStorage(const PlayableGraphStorage&) = delete;
    PlayableGraphStorage& operator=(const PlayableGraphStorage&) = delete;

    // size bytes (a multiple of kAlignment) from a freed place of that size,
    // else from the current chunk, else from a new chunk; null once the graph
    // holds kMaxStorageBytes or the heap fails.
    void* Allocate(size_t size);
    // Gives back what Allocate handed out, after its object was destroyed.
    void Free(void* memory, size_t size);
    // Makes sure the next bytes allocations of this much in all come from one
    // chunk (a new one when the current one has less left).
    void Reserve(size_t bytes);

    size_t GetChunkBytes() const { return m_ChunkBytes; }
    size_t GetChunkCount() const { return m_ChunkCount; }

private:
    struct Chunk
    {
        Chunk* next;
        size_t size;
    };
    struct FreePlace
    {
        char* memory;
        size_t size;
    };

    bool AddChunk(size_t bytes);

    Chunk* m_Chunks = nullptr;
    char* m_Cursor = nullptr;
    char* m_End = nullptr;
    size_t m_ChunkBytes = 0;
    size_t m_ChunkCount = 0;
    dynamic_array<FreePlace> m_FreePlaces{kMemDirector};
};
inline constexpr uint64_t kPlayableGraphInitialFrameId = 0xdeadbeefull;

class PlayableGraph
{
public:
    enum Flags : uint8_t
    {
        kPlaying = 0x1,
        // Destroy was called: nothing more is queued for the graph.
        kDestroyPending = 0x2,
        kJobSafe = 0x4,
    };

    // A new stopped graph, under label Director.
    static PlayableGraph* Create();
    // The graph a valid handle names, else null.
    static PlayableGraph* Resolve(const PlayableHandle& handle);
    // Invalidates the handle and every copy of it at once and queues the
    // graph's deletion; a stale handle does nothing.
    static void Destroy(const PlayableHandle& handle);

    PlayableHandle GetHandle();
    // Queues nothing when already playing. Decides job safety from the
    // playables' answers first.
    void Play();
    // Queues nothing when not playing.
    void Stop();
    void SetTimeUpdateMode(int32_t mode);
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    // Ignored while the graph plays, and outside 0-6.
    void SetEvaluationStage(int32_t stage);
    int32_t GetEvaluationStage() const { return m_EvaluationStage; }
    bool IsPlaying() const { return (m_Flags & kPlaying) != 0; }
    bool IsJobSafe() const { return (m_Flags & kJobSafe) != 0; }

    // Takes a playable just constructed under label Director.
    void AddPlayable(Playable* playable);
    // Takes an output just constructed under label Director.
    void AddOutput(PlayableOutput* output);
    // The same for a playable or output constructed in size bytes of this
    // graph's storage.
    void AddStoredPlayable(Playable* playable, size_t size);
    void AddStoredOutput(PlayableOutput* output, size_t size);
    PlayableGraphStorage& GetStorage() { return m_Storage; }
    // A builder about to make bytes of playables (each PlayableStorageSize)
    // asks for them to lie together.
    void ReservePlayableStorage(size_t bytes) { m_Storage.Reserve(bytes); }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    int32_t GetOutputCount() const;
    PlayableOutput* GetOutput(int32_t index) const;
    uint64_t GetFrameId() const { return m_FrameId; }
    void IncrementFrameId() { ++m_FrameId; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }

    // One evaluation pass over every output's tree.
    void EvaluateGraph(int32_t kind, double deltaTime);
    // Runs OnSourceChanged of every output whose tree changed its connections.
    void PostEvaluate();
    // Outputs whose source went away lose it; then the queued playables are
    // deleted.
    void ProcessDestroyQueue();
    void QueuePlayableDestruction(const PlayableHandle& handle);

    // Deletes the graph now: the destroyed-pass evaluation, every playable and
    // output, the record. The manager calls it for a queued destroy.
    void DeleteNow();

    ListElement<PlayableGraph>& GetListNode() { return m_ListNode; }
    ListElement<PlayableOutput>& GetOutputList() { return m_Outputs; }

    PlayableGraph();
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

private:
    void DeleteAllOutputs();
    void WalkOutputsForLostSources();
    // A playable or output goes back to the graph's storage when it was made
    // there, else to the heap.
    template <typename T>
    void DeleteStoredObject(T* object);

    ListElement<PlayableGraph> m_ListNode;
    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kPlayableTimeUpdateScaled;
    // Beside the time mode, the frame id and the last delta: the passes read
    // them together for every output of every frame.
    uint8_t m_Flags = kJobSafe;
    uint64_t m_FrameId = kPlayableGraphInitialFrameId;
    int32_t m_EvaluationStage = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    ListElement<Playable> m_Playables;
    dynamic_array<PlayableHandle> m_DestroyQueue{kMemDirector};
    // PlayableSourceLossCount() at the last walk for lost sources; 0 (never
    // a count) walks on the first call.
    uint64_t m_SourceLossesSeen = 0;
    ListElement<PlayableOutput> m_Outputs;
    // Freed after the destructor's body has unlinked what is left in it.
    PlayableGraphStorage m_Storage;
};

// What a playable or output of type T takes in its graph's storage.
template <class T>
constexpr size_t PlayableStorageSize()
{
    static_assert(alignof(T) <= PlayableGraphStorage::kAlignment, "over-aligned playable");
    return PlayableGraphStorage::RoundSize(sizeof(T));
}

// Constructs a playable of type T under label Director and adds it to the
// graph; null when out of memory.
// In the graph's storage, or a heap block of its own once that is full.
template <class T, class... Args>
T* CreatePlayable(PlayableGraph& graph, Args&&... args)
{
    constexpr size_t size = PlayableStorageSize<T>();
    if (void* memory = graph.GetStorage().Allocate(size))
    {
        T* playable = new (memory) T(std::forward<Args>(args)...);
        graph.AddStoredPlayable(playable, size);
        return playable;
    }
    T* playable = VELTO_NEW(T, kMemDirector, std::forward<Args>(args)...);
    if (playable != nullptr)
        graph.AddPlayable(playable);
    return playable;
}

template <class T, class... Args>
T* CreatePlayableOutput(PlayableGraph& graph, Args&&... args)
{
    constexpr size_t size = PlayableStorageSize<T>();
    if (void* memory = graph.GetStorage().Allocate(size))
    {
        T* output = new (memory) T(std::forward<Args>(args)...);
        graph.AddStoredOutput(output, size);
        return output;
    }
    T* output = VELTO_NEW(T, kMemDirector, std::forward<Args>(args)...);
    if (output != nullptr)
        graph.AddOutput(output);
    return output;
}
