#pragma once
// Blend-tree evaluation: the weight functions of the five blend types (1D
// thresholds, 2D by direction, 2D polar and cartesian gradients, direct), and
// the walk that spreads the root's weight over the tree into the weighted
// leaf clips and the tree's blended duration.
//
// Nodes whose parameter is missing, and gradient nodes where no child keeps a
// positive weight, give their children weight 0. Evaluation allocates nothing:
// every array is the BlendTreeWorkspace sized by the largest tree at creation; a
// tree larger than it yields no leaves.
#include "Runtime/animation/sorvik/StateMachine.h"

namespace sorvik
{
// Blend types of BlendTreeNodeConstant::m_BlendType.
enum BlendTreeType : uint32_t
{
    kBlendTree1D = 0,
    kBlendTreeByDirection = 1,
    kBlendTreePolarGradient = 2,
    kBlendTreeCartesianGradient = 3,
    kBlendTreeDirect = 4,
};

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueSource& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& treeMemory, const StateMachineClipTable& clipTable);

// The node's child weights (one per m_ChildIndices entry) into weights; all
// zero for a direct node, for an unknown type or for blend data that does
// not cover the children.
void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& treeMemory, float* weights, float x,
                         float y);

// The evaluator the state machine calls.
class BlendTreeEvaluator final : public IBlendTreeEvaluator
{
public:
    void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueSource& input, BlendTreeOutput& output,
                           BlendTreeWorkspace& treeMemory, const StateMachineClipTable& clipTable) override
    {
        sorvik::EvaluateBlendTree(tree, input, output, treeMemory, clipTable);
    }
};
} // namespace sorvik
