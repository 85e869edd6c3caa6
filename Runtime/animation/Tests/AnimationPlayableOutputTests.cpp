/*
 * Checks when an animation output attaches to its target, which callbacks it registers at which
 * stages, and how it lets go of a destroyed source or target. A recording target writes each
 * request into a list of words, and the tests compare that list, so both the number and the order
 * of the calls count. The fixture builds a graph with one output and one source but leaves them
 * unconnected; each test connects them in the order it needs and destroys the graph at its end.
 */
#include "Runtime/animation/AnimationPlayableOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/director/Tests/DirectorTestSupport.h"

namespace
{
// A stand-in for the animated object: it records what the output asks of it.
class OutputTestTarget final : public IAnimationOutputTarget
{
public:
    // The address of a plain int serves as the object's identity. It differs from target to target
    // and is good for comparing only; there is no Object behind it, so it must not be
    // dereferenced.
    const Object* GetTargetObject() const override { return reinterpret_cast<const Object*>(&m_Identity); }
    int32_t GetUpdateMode() const override { return updateMode; }
    void AddBoundOutput(AnimationPlayableOutput&) override { calls.push_back("add"); }
    void RemoveBoundOutput(AnimationPlayableOutput&) override { calls.push_back("remove"); }
    void OnOutputSourceChanged(Playable* source, int32_t) override
    {
        calls.push_back(source != nullptr ? "changed" : "changed to none");
    }
    void ProcessOutputs(bool update, bool) override { calls.push_back(update ? "update" : "evaluate"); }

    // Gives the same address as GetTargetObject, so a test can announce the destruction of exactly
    // this target.
    Object* AsObject() { return reinterpret_cast<Object*>(&m_Identity); }

    int32_t updateMode = 0;
    std::vector<std::string> calls;

private:
    int m_Identity = 0;
};

class AnimationPlayableOutputTest : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        graph = PlayableGraph::Create();
        output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
        source = CreatePlayable<DirectorTestPlayable>(*graph);
    }

    PlayableGraph* graph = nullptr;
    AnimationPlayableOutput* output = nullptr;
    DirectorTestPlayable* source = nullptr;
    OutputTestTarget target;
};

TEST_F(AnimationPlayableOutputTest, ARefusedSourceLeavesTheOutputAttachedAsBefore)
{
    output->SetTarget(&target);
    // The output binds only once it has both a target and a source, so setting the target alone
    // makes no call and the source then brings the "add".
    EXPECT_TRUE(target.calls.empty()) << "no source yet: not bound";
    ASSERT_TRUE(output->SetSourcePlayable(source));
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add"}));

    auto* other = CreatePlayable<DirectorTestPlayable>(*graph, 1);
    EXPECT_FALSE(output->SetSourcePlayable(other));
    EXPECT_EQ(output->GetSourcePlayable(), source);
    // The output leaves the target before it tries the new source. When that is refused, it goes
    // back with the old one, hence "remove" and a second "add" although the source is unchanged.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add", "remove", "add"}));

    // Type 1 was refused by this output, while a playable of the any type is accepted and takes
    // the place of the source.
    auto* any = CreatePlayable<DirectorTestPlayable>(*graph, kPlayableOutputTypeAny);
    EXPECT_TRUE(output->SetSourcePlayable(any));
    EXPECT_EQ(output->GetSourcePlayable(), any);

    // A destroyed source is let go at the graph's destroy-queue pass.
    target.calls.clear();
    DestroyPlayable(*graph, any->GetHandle());
    graph->ProcessDestroyQueue();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"remove"}));
    EXPECT_EQ(output->GetSourcePlayable(), nullptr);
    PlayableGraph::Destroy(graph->GetHandle());
}

struct OutputStageCase
{
    const char* name;
    bool withTarget;
    int32_t updateMode;
    std::vector<int32_t> stages;
};
class AnimationOutputStageTest : public AnimationPlayableOutputTest, public testing::WithParamInterface<OutputStageCase>
{
};
TEST_P(AnimationOutputStageTest, RegistersTheTargetsPassesAtItsStages)
{
    const OutputStageCase& c = GetParam();
    target.updateMode = c.updateMode;
    if (c.withTarget)
        output->SetTarget(&target);
    dynamic_array<PlayableOutputCallbackStage> list;
    output->CollectCallbacks(list);
    std::vector<int32_t> stages;
    for (const PlayableOutputCallbackStage& pair : list)
        stages.push_back(pair.stage);
    EXPECT_EQ(stages, c.stages);
    if (list.size() == 2)
    {
        // The update callback has to come before the evaluate callback, matching the order of the
        // two stages.
        EXPECT_EQ(list[0].callback, &AnimationOutputUpdatePass);
        EXPECT_EQ(list[1].callback, &AnimationOutputEvaluatePass);
    }
    PlayableGraph::Destroy(graph->GetHandle());
}
// Mode 1 registers at stages 0 and 1, modes 0 and 2 at 3 and 4, and an unknown mode such as 7
// nowhere. Without a target the mode isn't consulted: the first case has mode 1 but still gets 3
// and 4.
const OutputStageCase kOutputStageCases[] = {
    {"NoTarget", false, 1, {3, 4}}, {"Normal", true, 0, {3, 4}},  {"UnscaledTime", true, 2, {3, 4}},
    {"FixedStep", true, 1, {0, 1}}, {"UnknownMode", true, 7, {}},
};
INSTANTIATE_TEST_SUITE_P(Animation, AnimationOutputStageTest, testing::ValuesIn(kOutputStageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(AnimationPlayableOutputTest, OnlyTheTargetsOwnDestructionClearsIt)
{
    output->SetSourcePlayable(source);
    output->SetTarget(&target);
    OutputTestTarget stranger;
    // The stranger has an identity of its own, so its destruction doesn't match and the output
    // stays bound.
    output->OnObjectDestroyed(stranger.AsObject());
    EXPECT_EQ(output->GetTarget(), &target);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add"}));
    output->OnObjectDestroyed(target.AsObject());
    EXPECT_EQ(output->GetTarget(), nullptr);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"add", "remove"}));
    PlayableGraph::Destroy(graph->GetHandle());
}

// Played by the manager: the passes run once per target after their stages,
// the target hears of the new source after the evaluation, and deleting the
// graph takes the output off the target's list.
TEST_F(AnimationPlayableOutputTest, ThePassesAndTheSourceChangeReachTheTargetThroughTheManager)
{
    output->SetTarget(&target);
    output->SetSourcePlayable(source);
    // This output shares the target but has no source, so it is never bound. The target still gets
    // one update and one evaluate, and later a single "remove".
    auto* second = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    second->SetTarget(&target);
    graph->Play();
    // The manager takes up the played graph only here; the list is then cleared, so that the calls
    // made while connecting don't count.
    Manager().ApplyPendingOperations();
    target.calls.clear();
    const PlayableFrameConditions playing;
    for (int32_t slot : {31, 57, 60, 62})
        Manager().RunPhase(slot, playing);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"changed", "update", "evaluate"}));
    target.calls.clear();
    PlayableGraph::Destroy(graph->GetHandle());
    // The destruction of the played graph is carried out with the manager's pending operations, so
    // the "remove" is checked after this call.
    Manager().ApplyPendingOperations();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"remove"}));
}
} // namespace
