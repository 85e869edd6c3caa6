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
#include <cstdint>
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

    ListElement<PlayableGraph> m_ListNode;
    PlayableHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kPlayableTimeUpdateScaled;
    uint64_t m_FrameId = kPlayableGraphInitialFrameId;
    int32_t m_EvaluationStage = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    ListElement<Playable> m_Playables;
    dynamic_array<PlayableHandle> m_DestroyQueue{kMemDirector};
    ListElement<PlayableOutput> m_Outputs;
    uint8_t m_Flags = kJobSafe;
};

// Constructs a playable of type T under label Director and adds it to the
// graph; null when out of memory.
template <class T, class... Args>
T* CreatePlayable(PlayableGraph& graph, Args&&... args)
{
    T* playable = VELTO_NEW(T, kMemDirector, std::forward<Args>(args)...);
    if (playable != nullptr)
        graph.AddPlayable(playable);
    return playable;
}

template <class T, class... Args>
T* CreatePlayableOutput(PlayableGraph& graph, Args&&... args)
{
    T* output = VELTO_NEW(T, kMemDirector, std::forward<Args>(args)...);
    if (output != nullptr)
        graph.AddOutput(output);
    return output;
}
