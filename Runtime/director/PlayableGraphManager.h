#pragma once
// PlayableGraphManager: owns every playable graph, applies their play, stop and
// destroy operations at safe points, and evaluates the playing graphs at seven
// fixed places (stages) of the player loop:
//
//   slot 31  replenish the connection pool, read the frame time, frame ids of
//            stages 2-6 move on
//   slot 35  each fixed step: read the fixed time, frame ids of stages 0-1
//   slot 38  each fixed step, while playing: stage 0      slot 43: stage 1
//   slot 57, 60, 62   while playing: stages 2, 3, 4
//   slot 74  while playing: stage 5; always: every playing graph's destroy
//            queue, then pending operations
//   slot 76  while not playing: pending operations
//   slot 87  in a frame that renders and with a ready device: stage 6
//
// Every stage first applies pending operations, evaluates its job-safe graphs
// in one parallel job (one graph per job) and waits, then its other graphs on
// the main thread, then runs the output callbacks its outputs collected.
// Evaluation lists are rebuilt only when operations were applied, so the
// steady path allocates nothing.
//
// One instance, made and freed through the runtime initialisation table
// (RegisterDirectorServices). Main thread only, except the jobs it runs.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/director/PlayableGraph.h"

class LockFreeStack;

struct PlayableTimeSource
{
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
};

enum PlayableGraphOperation : int32_t
{
    kPlayableGraphOperationPlay = 0,
    kPlayableGraphOperationStop = 1,
    kPlayableGraphOperationDestroy = 2,
};

// What a frame's stage places depend on besides the graphs themselves.
struct PlayableFrameConditions
{
    bool playing = true;
    bool renderingEnabled = true;
    bool deviceReady = true;
};

class PlayableGraphManager
{
public:
    static constexpr int32_t kMaxOperationPasses = 10;

    PlayableGraphManager();
    ~PlayableGraphManager();
    PlayableGraphManager(const PlayableGraphManager&) = delete;
    PlayableGraphManager& operator=(const PlayableGraphManager&) = delete;

    void QueueOperation(PlayableGraph* graph, int32_t operation);
    void ApplyPendingOperations();
    void EvaluateStage(int32_t stage);

    // The work of one of the manager's player-loop slots under the given
    // conditions; the slot functions pass the player's own.
    void RunPhase(int32_t slot, const PlayableFrameConditions& conditions);

    void AddStoppedGraph(PlayableGraph* graph);
    // Test observers: the frame and fixed-step clocks, the time manager's
    // unless a test gives its own.
    void SetFrameTimeSource(const PlayableTimeSource& source) { m_FrameTime = source; }
    void SetFixedTimeSource(const PlayableTimeSource& source) { m_FixedTime = source; }
    // Graphs of the stage's job (or main-thread) list, in evaluation order.
    size_t GetEvaluationCount(int32_t stage, bool jobList) const;
    int32_t GetPlayingGraphCount() const;
    int32_t GetStoppedGraphCount() const;

private:
    struct EvaluationEntry
    {
        PlayableTimeSource time;
        PlayableGraph* graph = nullptr;
    };
    struct CallbackEntry
    {
        PlayableOutputCallback callback = nullptr;
        dynamic_array<PlayableOutput*> outputs{kMemDirector};
    };
    struct PendingItem
    {
        PlayableGraph* graph = nullptr;
        int32_t operation = 0;
    };

    static void EvaluateJob(void* data, uint64_t begin, uint64_t end);
    void RunStage(int32_t stage);
    void ApplyOperations(const dynamic_array<PendingItem>& items);
    void RebuildEvaluationLists();
    void DrainPending(dynamic_array<PendingItem>& items);
    void IncrementFrameIds(int32_t firstStage, int32_t lastStage);
    void ReadTimeSource(bool fixedStep);

    PlayableTimeSource m_FrameTime;
    PlayableTimeSource m_FixedTime;
    dynamic_array<EvaluationEntry> m_JobLists[kPlayableEvaluationStageCount];
    dynamic_array<EvaluationEntry> m_MainThreadLists[kPlayableEvaluationStageCount];
    dynamic_array<CallbackEntry> m_Callbacks[kPlayableEvaluationStageCount];
    ListElement<PlayableGraph> m_PlayingGraphs;
    ListElement<PlayableGraph> m_StoppedGraphs;
    LockFreeStack* m_Pending = nullptr;
    bool m_InStage = false;
};

// The manager, or null before start-up and after shutdown.
PlayableGraphManager* GetPlayableGraphManager();
// Start-up and shutdown of the manager: slots, engine callbacks, pools.
// RegisterDirectorServices routes them through the runtime initialisation
// table; tests may call them directly.
void CreatePlayableGraphManager();
void DestroyPlayableGraphManager();
// Called once by the player's start-up, before the runtime initialisation
// callbacks run.
void RegisterDirectorServices();
