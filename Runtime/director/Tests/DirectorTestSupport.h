#pragma once
// A playable and an output for the director's tests: the playable records what
// the traversal handed it, the output records its callbacks and may run a
// test's code when it is released.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/director/Playable.h"
#include "Runtime/director/PlayableGraph.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/memory/AllocationManager.h"

class DirectorTestPlayable : public Playable
{
public:
    explicit DirectorTestPlayable(int32_t outputType = kPlayableOutputTypeAnimation)
        : Playable(outputType)
    {
    }

    bool CanEvaluateInJob() const override { return jobSafe; }
    void PrepareFrame(PlayableTraversalNode& node) override
    {
        ++prepareCount;
        lastFrame = *node.frameData;
        if (onPrepare)
            onPrepare(node);
    }

    bool jobSafe = true;
    int32_t prepareCount = 0;
    PlayableFrameData lastFrame;
    std::function<void(PlayableTraversalNode&)> onPrepare;
};

class DirectorTestOutput : public PlayableOutput
{
public:
    DirectorTestOutput()
        : PlayableOutput(0u)
    {
    }

    void Release() override
    {
        if (onRelease)
            onRelease();
        PlayableOutput::Release();
    }
    int32_t GetOutputType() const override { return kPlayableOutputTypeAnimation; }
    void CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>& list) override
    {
        for (const PlayableOutputCallbackStage& pair : callbacks)
            list.PushBack(pair);
    }
    void OnSourceChanged() override { ++sourceChangedCount; }

    std::vector<PlayableOutputCallbackStage> callbacks;
    int32_t sourceChangedCount = 0;
    std::function<void()> onRelease;
};

// Starts a manager of its own for each case and stops it after.
class DirectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreatePlayableGraphManager();
    }
    void TearDown() override { DestroyPlayableGraphManager(); }

    PlayableGraphManager& Manager() { return *GetPlayableGraphManager(); }

    // A graph with one output fed by one playable.
    PlayableGraph* NewGraphWithSource(DirectorTestPlayable** source, DirectorTestOutput** output = nullptr)
    {
        PlayableGraph* graph = PlayableGraph::Create();
        auto* playable = CreatePlayable<DirectorTestPlayable>(*graph);
        auto* out = CreatePlayableOutput<DirectorTestOutput>(*graph);
        out->SetSourcePlayable(playable);
        *source = playable;
        if (output != nullptr)
            *output = out;
        return graph;
    }

    // One evaluation of the default stage (2), as a playing frame runs it.
    void RunFrame()
    {
        const PlayableFrameConditions playing;
        Manager().RunPhase(31, playing);
        Manager().RunPhase(57, playing);
        Manager().RunPhase(74, playing);
    }
};
