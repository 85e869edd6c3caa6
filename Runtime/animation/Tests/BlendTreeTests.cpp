/*
 * Evaluates blend trees made of one root and a row of leaves, and compares leaf weights, playing
 * speeds and total duration with values worked out by hand. A fixture builds the tree, three float
 * parameters, the output and the scratch memory in an arena. A test adds the data its blend type
 * needs, sets the parameters and calls Evaluate, which turns the packed list of playing leaves
 * into one weight per child. The output and scratch memory are reused between evaluations of one
 * fixture, so results left over from an earlier run would show up.
 */
#include "Runtime/animation/sorvik/BlendTree.h"

#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

using namespace sorvik;

namespace
{
// The three ids must stay consecutive, because the fixture assigns them as kParameterX + i.
constexpr uint32_t kParameterX = 0x100;
constexpr uint32_t kParameterY = 0x101;
constexpr uint32_t kParameterZ = 0x102;

// A tree, its parameters and the evaluation scratch in one arena: node 0 is
// the root blending leaves 1 … n, each leaf playing clip i − 1.
class BlendTreeFixture
{
public:
    explicit BlendTreeFixture(uint32_t leafCount, uint32_t blendType)
    {
        tree = New<BlendTreeConstant>();
        // The node array gets its full size first, since AddNode stores into an existing slot and
        // does not grow the array.
        tree->m_NodeArray.Resize(leafCount + 1, arena);
        root = AddNode(0);
        root->m_BlendType = blendType;
        root->m_BlendEventID = kParameterX;
        root->m_BlendEventYID = kParameterY;
        root->m_ChildIndices.Resize(leafCount, arena);
        for (uint32_t i = 0; i < leafCount; ++i)
        {
            // Child i is node i + 1 and plays clip i. Evaluate relies on this to use a clip id as
            // a child index.
            root->m_ChildIndices[i] = i + 1;
            BlendTreeNodeConstant* leaf = AddNode(i + 1);
            leaf->m_ClipID = i;
            leaf->m_Duration = 1.0f;
        }
        parameterConstant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Float), 3, arena);
        for (uint32_t i = 0; i < 3; ++i)
            parameterConstant->m_ValueArray[i].m_ID = kParameterX + i;
        parameters = CreateValueArray(*parameterConstant, arena);
        // The input refers to both arrays: the constant holds the ids used to find a parameter,
        // the value array holds its current number.
        input.values = parameterConstant;
        input.parameters = parameters;
        output = CreateBlendTreeOutput(leafCount + 1, arena);
        treeMemory = CreateBlendTreeWorkspace(leafCount + 1, arena);
    }

    // Constructs the object in memory taken from the arena. The fixture never runs its destructor,
    // so this suits types that own nothing outside the arena.
    template <typename T>
    T* New()
    {
        return new (arena.Allocate(sizeof(T), alignof(T))) T();
    }

    BlendTreeNodeConstant* AddNode(uint32_t index)
    {
        auto* node = New<BlendTreeNodeConstant>();
        tree->m_NodeArray[index].Set(node);
        return node;
    }

    // Expects one threshold per leaf, in child order. The data block is new on each call, and the
    // root is then pointed at it.
    void SetThresholds(const std::vector<float>& thresholds)
    {
        auto* data = New<Blend1dDataConstant>();
        data->m_ChildThresholdArray.Resize(static_cast<uint32_t>(thresholds.size()), arena);
        for (size_t i = 0; i < thresholds.size(); ++i)
            data->m_ChildThresholdArray[i] = thresholds[i];
        root->m_Blend1dData.Set(data);
    }

    void SetPositions(const std::vector<Vector2f>& positions)
    {
        auto* data = New<Blend2dDataConstant>();
        data->m_ChildPositionArray.Resize(static_cast<uint32_t>(positions.size()), arena);
        for (size_t i = 0; i < positions.size(); ++i)
            data->m_ChildPositionArray[i] = positions[i];
        root->m_Blend2dData.Set(data);
    }

    void SetDirect(const std::vector<uint32_t>& ids, bool normalized)
    {
        auto* data = New<BlendDirectDataConstant>();
        data->m_ChildBlendEventIDArray.Resize(static_cast<uint32_t>(ids.size()), arena);
        for (size_t i = 0; i < ids.size(); ++i)
            data->m_ChildBlendEventIDArray[i] = ids[i];
        // When set, the weights are divided by their sum if that sum exceeds 1; otherwise they are
        // used as they are.
        data->m_NormalizedBlendValues = normalized;
        root->m_BlendDirectData.Set(data);
    }

    // Slots 0, 1 and 2 belong to the ids kParameterX, kParameterY and kParameterZ, in the order
    // the constructor assigned them.
    void SetParameters(float x, float y = 0.0f, float z = 0.0f)
    {
        parameters->m_FloatValues[0] = x;
        parameters->m_FloatValues[1] = y;
        parameters->m_FloatValues[2] = z;
    }

    // The weight of each leaf (0 for leaves left out of the output).
    std::vector<float> Evaluate(const StateMachineClipTable& clips = {})
    {
        EvaluateBlendTree(*tree, input, *output, *treeMemory, clips);
        std::vector<float> weights(root->m_ChildIndices.size(), 0.0f);
        // The output is a packed list that ends at the first entry without a clip or at its
        // capacity. Leaves of weight 0 are left out, so the position k is not the child number: if
        // child 1 alone plays, it is entry 0.
        for (uint32_t k = 0; k < output->leafCapacity && output->leaves[k].clipID != kNoClip; ++k)
            weights[output->leaves[k].clipID] = output->leaves[k].weight;
        return weights;
    }

    memory::ChainedAllocator arena{4096, kMemAnimation};
    BlendTreeConstant* tree;
    BlendTreeNodeConstant* root;
    ValueArrayConstant* parameterConstant;
    ValueArray* parameters;
    BlendTreeValueSource input;
    BlendTreeOutput* output;
    BlendTreeWorkspace* treeMemory;
};

void ExpectWeights(const std::vector<float>& actual, const std::vector<float>& expected, const char* name)
{
    // The sizes must match before the loop indexes both vectors. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << name << " child " << i;
}

TEST(BlendTreeTest, OneDimensionalThresholds)
{
    struct Case
    {
        const char* name;
        float x;
        std::vector<float> weights;
    };
    // At x = 0.25 between thresholds 0 and 1 the second child gets 0.25 and the first the
    // remaining 0.75. Outside the range the nearest end plays alone.
    const Case cases[] = {
        {"Between", 0.25f, {0.75f, 0.25f}},
        {"ClampedBelow", -3.0f, {1.0f, 0.0f}},
        {"ClampedAbove", 5.0f, {0.0f, 1.0f}},
    };
    BlendTreeFixture fixture(2, kBlendTree1D);
    fixture.SetThresholds({0.0f, 1.0f});
    for (const Case& c : cases)
    {
        fixture.SetParameters(c.x);
        ExpectWeights(fixture.Evaluate(), c.weights, c.name);
    }
}

TEST(BlendTreeTest, TwoDimensionalByDirection)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> positions;
        Vector2f input;
        std::vector<float> weights;
    };
    // With a centre and children at (1, 0) and (0, 1), the input's coordinates are the outer
    // weights and the centre gets the rest: (0.25, 0.25) leaves 0.5. On the outer edge the centre
    // gets 0. Two children at the centre leave the weights undecided, so none plays.
    const Case cases[] = {
        {"OnTheEdge", {{0, 0}, {1, 0}, {0, 1}}, {0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}},
        {"Inside", {{0, 0}, {1, 0}, {0, 1}}, {0.25f, 0.25f}, {0.5f, 0.25f, 0.25f}},
        {"TwoCentres", {{0, 0}, {0, 0}, {1, 0}}, {0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}},
        {"AtTheCentre", {{1, 0}, {0, 0}, {0, 1}}, {0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        BlendTreeFixture fixture(3, kBlendTreeByDirection);
        fixture.SetPositions(c.positions);
        fixture.SetParameters(c.input.x, c.input.y);
        ExpectWeights(fixture.Evaluate(), c.weights, c.name);
    }
}

// Without neighbour limits a polar gradient weighs each child by how far its
// direction turns from the input's, normalised.
TEST(BlendTreeTest, PolarGradientByAngle)
{
    struct Case
    {
        const char* name;
        Vector2f input;
        std::vector<float> weights;
    };
    // The children point in opposite directions, so a weight falls from 1 at 0 degrees to 0 at
    // 180. The input (-1, 1) is 135 degrees from the first and 45 from the second: 1 - 135/180 =
    // 0.25 and 1 - 45/180 = 0.75.
    const Case cases[] = {
        {"OnTheFirst", {2.0f, 0.0f}, {1.0f, 0.0f}},
        {"Between", {0.0f, 1.0f}, {0.5f, 0.5f}},
        {"ThreeQuarters", {-1.0f, 1.0f}, {0.25f, 0.75f}},
    };
    for (const Case& c : cases)
    {
        BlendTreeFixture fixture(2, kBlendTreePolarGradient);
        fixture.SetPositions({{1, 0}, {-1, 0}});
        Blend2dDataConstant& data = *fixture.root->m_Blend2dData;
        data.m_ChildMagnitudeArray.Resize(2, fixture.arena);
        // Pair arrays hold an entry for each ordered pair, thus 2 * 2 = 4. The neighbour lists
        // stay empty, so no child limits another's weight.
        data.m_ChildPairVectorArray.Resize(4, fixture.arena);
        data.m_ChildPairAvgMagInvArray.Resize(4, fixture.arena);
        data.m_ChildNeighborListArray.Resize(2, fixture.arena);
        fixture.SetParameters(c.input.x, c.input.y);
        ExpectWeights(fixture.Evaluate(), c.weights, c.name);
    }
}

TEST(BlendTreeTest, DirectWeightsAndTheirNormalisation)
{
    struct Case
    {
        const char* name;
        float first;
        float second;
        bool normalized;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"Normalised", 0.8f, 0.6f, true, {0.8f / 1.4f, 0.6f / 1.4f}},
        {"Raw", 0.8f, 0.6f, false, {0.8f, 0.6f}},
        // −1 weighs nothing but still counts: the sum 0.5 does not exceed 1.
        {"NegativeCounts", 1.5f, -1.0f, true, {1.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        BlendTreeFixture fixture(2, kBlendTreeDirect);
        fixture.SetDirect({kParameterY, kParameterZ}, c.normalized);
        // The children read their weights from y and z; x stays 0 because this blend type is given
        // no use for it here.
        fixture.SetParameters(0.0f, c.first, c.second);
        ExpectWeights(fixture.Evaluate(), c.weights, c.name);
    }
    BlendTreeFixture fixture(2, kBlendTreeDirect);
    fixture.SetDirect({kParameterY, kParameterZ}, true);
    fixture.SetParameters(0.0f, 0.8f, 0.6f);
    const std::vector<float> weights = fixture.Evaluate();
    // The same 0.8 / 1.4 and 0.6 / 1.4 as in the first case, this time checked against written-out
    // numbers.
    EXPECT_FLOAT_EQ(weights[0], 0.5714285f);
    EXPECT_FLOAT_EQ(weights[1], 0.4285714f);
}

// Where the data leaves the weights open (a missing parameter, a cartesian
// gradient no child reaches) nothing plays instead of stale or divided-by-zero
// weights.
TEST(BlendTreeTest, OpenCasesWeighNothing)
{
    BlendTreeFixture missing(2, kBlendTree1D);
    missing.SetThresholds({0.0f, 1.0f});
    missing.SetParameters(0.25f);
    // Proves first that the tree blends with a known parameter, and leaves weights in the output
    // that must be gone after the next run.
    ExpectWeights(missing.Evaluate(), {0.75f, 0.25f}, "Found");
    // This id matches none of the three parameters, so the lookup finds nothing.
    missing.root->m_BlendEventID = 0x999;
    ExpectWeights(missing.Evaluate(), {0.0f, 0.0f}, "MissingParameter");
    // With nothing playing, the duration is 1 and not 0.
    EXPECT_EQ(missing.output->duration, 1.0f);

    BlendTreeFixture gradient(2, kBlendTreeCartesianGradient);
    gradient.SetPositions({{0, 0}, {1, 0}});
    Blend2dDataConstant& data = *gradient.root->m_Blend2dData;
    data.m_ChildPairVectorArray.Resize(4, gradient.arena);
    data.m_ChildPairAvgMagInvArray.Resize(4, gradient.arena);
    data.m_ChildNeighborListArray.Resize(2, gradient.arena);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const uint32_t j = 1 - i;
        // Each child is the other's one neighbour, so each weight is limited by the opposite
        // child.
        data.m_ChildNeighborListArray[i].m_NeighborArray.Resize(1, gradient.arena);
        data.m_ChildNeighborListArray[i].m_NeighborArray[0] = j;
        const Vector2f& a = data.m_ChildPositionArray[i];
        const Vector2f& b = data.m_ChildPositionArray[j];
        // The entry at j * 2 + i points from child i to its neighbour j: (1, 0) for child 0, (-1,
        // 0) for child 1. At x = 0.25 child 0 gets 1 - 0.25 = 0.75. Child 1 sees the input at
        // -0.75 from itself and gets 1 - 0.75 = 0.25.
        data.m_ChildPairVectorArray[j * 2 + i] = {b.x - a.x, b.y - a.y};
        data.m_ChildPairAvgMagInvArray[j * 2 + i] = 1.0f;
    }
    gradient.SetParameters(0.25f, 0.0f);
    ExpectWeights(gradient.Evaluate(), {0.75f, 0.25f}, "InsideTheGradient");
    // Pair vectors that both point along +x: at (2, 0) child 0 reaches −1 and
    // child 1 reaches 0, so no weight is left to divide by.
    data.m_ChildPairVectorArray[0 * 2 + 1] = {1.0f, 0.0f};
    // Starting at -1 shows that the function writes the zeros itself; an array that began at zero
    // would pass untouched.
    float weights[2] = {-1.0f, -1.0f};
    ComputeChildWeights(*gradient.root, *gradient.treeMemory, weights, 2.0f, 0.0f);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(weights[1], 0.0f);
}

TEST(BlendTreeTest, DurationFromTheWeightedLeaves)
{
    AnimationClip* clips[2] = {NewTestObject<AnimationClip>(), NewTestObject<AnimationClip>()};
    for (AnimationClip* clip : clips)
    {
        // Each clip goes through one write transfer before its muscle clip is used; the assertion
        // after it guards the stop times set below.
        WriteWith([&](DirectBinaryWrite& transfer) { clip->Transfer(transfer); });
        ASSERT_NE(clip->GetMuscleClip(), nullptr);
    }
    clips[0]->GetMuscleClip()->m_StopTime = 2.0f;
    clips[1]->GetMuscleClip()->m_StopTime = 4.0f;
    const StateMachineClipTable table{clips, 2};

    BlendTreeFixture fixture(2, kBlendTree1D);
    fixture.SetThresholds({0.0f, 1.0f});
    fixture.SetParameters(0.25f);
    fixture.Evaluate(table);
    // Leaf durations are 1 here, so the total is the weighted sum of the clip lengths: 1.5 + 1 =
    // 2.5 seconds.
    EXPECT_FLOAT_EQ(fixture.output->duration, 0.75f * 2.0f + 0.25f * 4.0f);
    EXPECT_EQ(fixture.output->leaves[1].inputIndex, 1);

    // A leaf of duration 0 plays at scale 1 and adds nothing.
    fixture.tree->m_NodeArray[2]->m_Duration = 0.0f;
    // Node 1 plays clip 0. Its duration of 2 doubles the clip's 2 seconds, so the leaf plays at
    // speed 1 / 2 and contributes 0.75 * 2 * 2 = 3.
    fixture.tree->m_NodeArray[1]->m_Duration = 2.0f;
    fixture.Evaluate(table);
    EXPECT_EQ(fixture.output->leaves[1].speed, 1.0f);
    EXPECT_EQ(fixture.output->leaves[0].speed, 0.5f);
    EXPECT_FLOAT_EQ(fixture.output->duration, 0.75f * 2.0f * 2.0f);

    // Every leaf at weight 0: the tree lasts one second; the ordinals still
    // count the weightless leaves.
    fixture.SetParameters(1.0f);
    fixture.Evaluate(table);
    // Clip 0 has weight 0 and is left out, so clip 1 moves up to entry 0 but keeps its ordinal 1.
    // The entry after it marks the end of the list.
    EXPECT_EQ(fixture.output->leaves[0].inputIndex, 1);
    EXPECT_EQ(fixture.output->leaves[1].clipID, kNoClip);
    // Node 2 gets a normal duration back, so the one second expected next comes from the missing
    // weights and not from a leaf of duration 0.
    fixture.tree->m_NodeArray[2]->m_Duration = 1.0f;
    fixture.root->m_BlendEventID = 0x999;
    fixture.Evaluate(table);
    EXPECT_EQ(fixture.output->leaves[0].clipID, kNoClip);
    EXPECT_EQ(fixture.output->duration, 1.0f);
    // The clips are not in the fixture's arena and the table holds plain pointers to them, so they
    // are destroyed by hand after the last evaluation.
    for (AnimationClip* clip : clips)
        DestroyObject(clip);
}
} // namespace
