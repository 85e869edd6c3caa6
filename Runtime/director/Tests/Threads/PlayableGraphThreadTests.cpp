#include "Runtime/director/PlayableGraphManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/director/Tests/DirectorTestSupport.h"

namespace
{
// Fifty job-safe graphs whose roots, in their PrepareFrame on the workers,
// connect two new playables a frame and destroy the oldest one: the handle-node
// pools and the connection pool (with blocks moving up through the classes)
// are used from every worker at once, while the main thread deletes the
// destroyed playables between the stages.
TEST(PlayableGraphThreadTest, FiftyGraphsBuildAndEvaluateOnWorkersForAHundredFrames)
{
    ASSERT_TRUE(CreateJobSystemQueue(4));
    CreatePlayableGraphManager();
    PlayableGraphManager& manager = *GetPlayableGraphManager();
    constexpr int32_t kGraphs = 50;
    constexpr int32_t kFrames = 100;
    std::vector<DirectorTestPlayable*> roots;
    for (int32_t i = 0; i < kGraphs; ++i)
    {
        PlayableGraph* graph = PlayableGraph::Create();
        auto* root = CreatePlayable<DirectorTestPlayable>(*graph);
        CreatePlayableOutput<DirectorTestOutput>(*graph)->SetSourcePlayable(root);
        root->onPrepare = [graph](PlayableTraversalNode& node)
        {
            Playable* self = node.playable;
            for (int32_t k = 0; k < 2; ++k)
            {
                auto* child = CreatePlayable<DirectorTestPlayable>(*graph);
                ConnectPlayables(child, self, 0, -1);
                (void)child->GetHandle();
            }
            for (int32_t input = 0; input < self->GetInputCount(); ++input)
                if (Playable* oldest = self->GetInput(input))
                {
                    DestroyPlayable(*graph, oldest->GetHandle());
                    break;
                }
        };
        graph->Play();
        roots.push_back(root);
    }
    manager.ApplyPendingOperations();
    ASSERT_EQ(manager.GetEvaluationCount(2, true), static_cast<size_t>(kGraphs));
    const PlayableFrameConditions playing;
    for (int32_t frame = 0; frame < kFrames; ++frame)
    {
        manager.SetFrameTimeSource({0.02f, 0.02f});
        manager.RunPhase(31, playing);
        manager.RunPhase(57, playing);
        manager.RunPhase(74, playing);
    }
    for (DirectorTestPlayable* root : roots)
    {
        EXPECT_EQ(root->prepareCount, kFrames);
        EXPECT_EQ(root->GetInputCount(), 2 * kFrames);
        EXPECT_EQ(root->GetGraph()->GetPlayableCount(), 1 + kFrames) << "one live child added per frame";
        EXPECT_EQ(root->GetConnectionSizeClass(), 4);
    }
    DestroyPlayableGraphManager();
    DestroyJobSystemQueue();
}
} // namespace
