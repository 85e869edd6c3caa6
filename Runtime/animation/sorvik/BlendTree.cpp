/*
 * Spreads a weight of 1 from the root down a blend tree in one forward pass over its node array,
 * and gathers the clips it reaches. A blending node looks up its parameters, has the function for
 * its blend type split its weight into child shares, and stores the products for nodes later in
 * the array. Clip nodes turn their weight into an output leaf and a term of the weighted duration.
 * The workspace is the shared state: nodeWeights lives for the whole walk, while childWeights and
 * polar are overwritten node by node, so one workspace serves one evaluation at a time.
 */
#include "Runtime/animation/sorvik/BlendTree.h"

#include <algorithm>
#include <cmath>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"

namespace sorvik
{
namespace
{
// Marks a direct child that has no parameter; DirectWeights gives it weight 0 without a lookup.
constexpr uint32_t kNoParameter = 0xFFFFFFFFu;
constexpr float kPi = 3.14159265358979f;

// Exact comparison, with no tolerance: a child counts as the centre only at the origin itself. The
// callers use it to keep zero-length vectors out of their divisions by length.
bool IsZero(const Vector2f& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}

float Length(const Vector2f& v)
{
    return std::sqrt(Dot(v, v));
}

// The float value of the first parameter with the identifier; false when the
// tree's value source has none.
bool FindParameter(const BlendTreeValueSource& input, uint32_t id, float& value)
{
    if (input.values == nullptr || input.parameters == nullptr)
        return false;
    const int32_t position = FindValueIndex(input.values, id);
    if (position < 0)
        return false;
    const ValueConstant& constant = input.values->m_ValueArray[static_cast<uint32_t>(position)];
    // m_Index counts within the array of the value's own type, so it may index the floats only
    // once the type is known to be Float. On a false return the caller's value is untouched.
    if (constant.m_Type != static_cast<uint32_t>(ValueType::Float) ||
        constant.m_Index >= input.parameters->m_FloatValues.size())
        return false;
    value = input.parameters->m_FloatValues[constant.m_Index];
    return true;
}

// Unscaled length of the clip. An ID outside the table, an empty slot or a clip without muscle
// data gives 0, so such a leaf keeps its weight but adds nothing to the duration.
float ClipLength(const StateMachineClipTable& clips, uint32_t clipID)
{
    if (clipID >= clips.count || clips.clips == nullptr || clips.clips[clipID] == nullptr)
        return 0.0f;
    const ClipMuscleConstant* constant = clips.clips[clipID]->GetMuscleClip();
    return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
}

// Linear interpolation between the two thresholds around x. Needs n ≥ 1 and ascending thresholds.
// With thresholds 0, 1, 3 and x = 1.5, child 0 gets 0, child 1 gets (1.5 − 3) / (1 − 3) = 0.75 and
// child 2 gets (1.5 − 1) / (3 − 1) = 0.25.
void Weights1D(const Blend1dDataConstant& data, uint32_t n, float* weights, float x)
{
    const float* t = data.m_ChildThresholdArray.data();
    // std::clamp passes a NaN through, and the interpolation would then hand NaN weights to the
    // whole subtree.
    if (std::isnan(x))
        x = t[0];
    x = std::clamp(x, t[0], t[n - 1]);
    for (uint32_t i = 0; i < n; ++i)
    {
        float w;
        if (x >= t[i])
        {
            if (i == n - 1)
                w = 1.0f;
            else if (x > t[i + 1])
                w = 0.0f;
            else if (t[i] == t[i + 1])
                w = 1.0f;
            else
                w = (x - t[i + 1]) / (t[i] - t[i + 1]);
        }
        else
        {
            if (i == 0)
                w = 1.0f;
            else if (x < t[i - 1])
                w = 0.0f;
            else if (t[i] == t[i - 1])
                w = 1.0f;
            else
                w = (x - t[i - 1]) / (t[i] - t[i - 1]);
        }
        weights[i] = w;
    }
}

// Picks the nearest child direction on either side of p and writes p as v · ca + w · cb; the rest,
// h = 1 − v − w, belongs to the centre. With children (1, 0) and (0, 1) and p = (0.25, 0.5), v =
// 0.25, w = 0.5 and h = 0.25. A centre child takes h; without one, both children gain 0.125 and
// end at 0.375 and 0.625.
void WeightsByDirection(const Blend2dDataConstant& data, uint32_t n, float* weights, const Vector2f& p)
{
    const Vector2f* c = data.m_ChildPositionArray.data();
    std::fill(weights, weights + n, 0.0f);
    if (n <= 1)
    {
        if (n == 1)
            weights[0] = 1.0f;
        return;
    }
    // A zero input has no direction to compare. The first child at the origin takes everything;
    // without one, all children share equally.
    if (IsZero(p))
    {
        for (uint32_t i = 0; i < n; ++i)
            if (IsZero(c[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        std::fill(weights, weights + n, 1.0f / static_cast<float>(n));
        return;
    }
    int32_t centre = -1;
    int32_t a = -1;
    int32_t b = -1;
    float bestA = -100000.0f;
    float bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (IsZero(c[i]))
        {
            // Two centre children leave no way to split the centre's share.
            if (centre != -1)
            {
                std::fill(weights, weights + n, 0.0f);
                return;
            }
            centre = static_cast<int32_t>(i);
            continue;
        }
        const float length = Length(c[i]);
        const Vector2f d{c[i].x / length, c[i].y / length};
        // Since d has unit length, s is |p| times the cosine of the angle between them: the
        // largest s is the smallest angle, however far out the child lies. The sign of side tells
        // which way round p lies from the child; a child exactly in line with p goes to b.
        const float s = Dot(d, p);
        const float side = d.x * p.y - d.y * p.x;
        if (side > 0.0f)
        {
            if (s > bestA)
            {
                bestA = s;
                a = static_cast<int32_t>(i);
            }
        }
        else if (s > bestB)
        {
            bestB = s;
            b = static_cast<int32_t>(i);
        }
    }
    float h = 1.0f;
    if (a >= 0 && b >= 0)
    {
        const Vector2f& ca = c[a];
        const Vector2f& cb = c[b];
        const float det = ca.x * cb.y - ca.y * cb.x;
        // Opposite children span no triangle with the input: the centre keeps
        // everything, as when one side has no child.
        if (det != 0.0f)
        {
            // Cramer's rule for p = v · ca + w · cb.
            float v = (cb.y * p.x - cb.x * p.y) / det;
            float w = (ca.x * p.y - ca.y * p.x) / det;
            h = 1.0f - v - w;
            // The input lies beyond the line through the two children, so the centre gets nothing
            // and the pair is scaled to sum to 1. For children (1, 0) and (0, 1), p = (1, 1) gives
            // v = w = 1 and h = −1, which becomes 0.5 each.
            if (h < 0.0f)
            {
                h = 0.0f;
                const float sum = v + w;
                v /= sum;
                w /= sum;
            }
            else if (h > 1.0f)
            {
                h = 1.0f;
                v = 0.0f;
                w = 0.0f;
            }
            weights[a] = v;
            weights[b] = w;
        }
    }
    if (centre >= 0)
        weights[centre] = h;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += h / static_cast<float>(n);
}

// Angle from c to p in radians, within ±π and positive counter-clockwise; 0 when either vector has
// no direction.
float SignedAngle(const Vector2f& c, const Vector2f& p)
{
    if (IsZero(c) || IsZero(p))
        return 0.0f;
    // Rounding can push the quotient just past ±1, where acos returns NaN.
    const float cosine = std::clamp(Dot(c, p) / (Length(c) * Length(p)), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    return c.x * p.y - c.y * p.x < 0.0f ? -angle : angle;
}

// Divides by the sum; false when no child kept a positive weight.
bool NormalizeWeights(float* weights, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    // Written as a negation so that a NaN sum is refused too. The weights stay unchanged then, and
    // the caller chooses the fallback.
    if (!(sum > 0.0f))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        weights[i] /= sum;
    return true;
}

// Checks the array sizes before the gradient functions index them. The pair arrays are n × n
// tables, and the product is taken in 64 bits because it can overflow 32. Entries inside the
// neighbour lists are not checked here; the loops skip those outside the children.
bool GradientDataCovers(const Blend2dDataConstant& data, uint32_t n, bool needsMagnitudes)
{
    const uint64_t pairs = static_cast<uint64_t>(n) * n;
    return data.m_ChildPositionArray.size() >= n && data.m_ChildPairVectorArray.size() >= pairs &&
           data.m_ChildPairAvgMagInvArray.size() >= pairs && data.m_ChildNeighborListArray.size() >= n &&
           (!needsMagnitudes || data.m_ChildMagnitudeArray.size() >= n);
}

// Gradient bands over direction and distance: a child's weight is the lowest value that its
// neighbours leave it, then all are normalised. A pair vector holds an angle in x and a magnitude
// difference in y, and h falls from 1 to 0 as the input moves along it from child i towards
// neighbour j.
void WeightsPolarGradient(const Blend2dDataConstant& data, uint32_t n, float* weights, BlendTreePolarEntry* polar,
                          const Vector2f& p)
{
    const Vector2f* c = data.m_ChildPositionArray.data();
    const float g = Length(p);
    // Filled for all children first, because the loop below also reads the entries of neighbours
    // with a higher index.
    for (uint32_t i = 0; i < n; ++i)
        polar[i] = {SignedAngle(c[i], p), g - data.m_ChildMagnitudeArray[i]};
    for (uint32_t i = 0; i < n; ++i)
    {
        const float ai = polar[i].angle;
        const float mi = polar[i].magnitudeDifference;
        // Fades with the angle even without neighbours: 1 in the child's own direction, 0.5 at a
        // right angle, 0 directly opposite.
        float weight = 1.0f - std::fabs(ai) / kPi;
        for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
        {
            if (j >= n)
                continue;
            const Vector2f& pair = data.m_ChildPairVectorArray[i + j * n];
            const float k = data.m_ChildPairAvgMagInvArray[i + j * n];
            float u;
            float a;
            // A child at the origin has no angle of its own, so the stored pair angle is replaced
            // by the input's angle to whichever of the two has a direction.
            if (IsZero(c[i]))
            {
                u = polar[j].angle;
                a = ai;
            }
            else if (IsZero(c[j]))
            {
                u = ai;
                a = ai;
            }
            else if (pair.x == 0.0f || IsZero(p))
            {
                u = pair.x;
                a = pair.x;
            }
            else
            {
                u = pair.x;
                a = ai;
            }
            const float denominator = pair.y * pair.y + u * u;
            if (denominator == 0.0f)
                continue;
            const float h = 1.0f - (pair.y * mi * k + u * a) / denominator;
            if (h <= 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, h);
        }
        weights[i] = weight;
    }
    // Equal shares when every child was cut to 0, unlike the cartesian blend, which then plays
    // nothing.
    if (!NormalizeWeights(weights, n))
        std::fill(weights, weights + n, 1.0f / static_cast<float>(n));
}

// Gradient bands in the plane: h drops as the offset from child i to the input grows along the
// pair vector. With a pair vector (2, 0), a stored factor of 0.25 and an offset of (0.5, 0), h = 1
// − 1 · 0.25 = 0.75. The smallest h over the neighbours is the weight before normalising.
void WeightsCartesianGradient(const Blend2dDataConstant& data, uint32_t n, float* weights, const Vector2f& p)
{
    const Vector2f* c = data.m_ChildPositionArray.data();
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector2f v{p.x - c[i].x, p.y - c[i].y};
        float weight = 1.0f;
        for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
        {
            if (j >= n || j == i)
                continue;
            const float h =
                1.0f - Dot(v, data.m_ChildPairVectorArray[j * n + i]) * data.m_ChildPairAvgMagInvArray[j * n + i];
            if (h < 0.0f)
            {
                weight = 0.0f;
                break;
            }
            weight = std::min(weight, h);
        }
        weights[i] = weight;
    }
    // No child inside the gradient's reach: nothing plays rather than a
    // division by zero.
    if (!NormalizeWeights(weights, n))
        std::fill(weights, weights + n, 0.0f);
}

// One parameter per child, used directly as its weight. Negative values become 0, and a missing
// parameter counts as 0.
void DirectWeights(const BlendTreeNodeConstant& node, const BlendTreeValueSource& input, uint32_t n, float* weights)
{
    const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
    float rawSum = 0.0f;
    for (uint32_t j = 0; j < n; ++j)
    {
        float value = 0.0f;
        if (data != nullptr && j < data->m_ChildBlendEventIDArray.size())
        {
            const uint32_t id = data->m_ChildBlendEventIDArray[j];
            if (id == kNoParameter || !FindParameter(input, id, value))
                value = 0.0f;
        }
        rawSum += value;
        weights[j] = std::max(value, 0.0f);
    }
    // Normalising only scales down: 1.5 and 0.5 become 0.75 and 0.25, while 0.5 and 0.25 stay as
    // they are and leave the node below full weight.
    if (data != nullptr && data->m_NormalizedBlendValues && rawSum > 1.0f)
        for (uint32_t j = 0; j < n; ++j)
            weights[j] /= rawSum;
}
} // namespace

void ComputeChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& treeMemory, float* weights, float x,
                         float y)
{
    const uint32_t n = node.m_ChildIndices.size();
    // Cleared up front, so each case whose data fails its check can simply leave.
    std::fill(weights, weights + n, 0.0f);
    if (n == 0)
        return;
    const Vector2f p{x, y};
    switch (node.m_BlendType)
    {
    case kBlendTree1D:
        if (const Blend1dDataConstant* data = node.m_Blend1dData.Get();
            data != nullptr && data->m_ChildThresholdArray.size() >= n)
            Weights1D(*data, n, weights, x);
        break;
    case kBlendTreeByDirection:
        if (const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            data != nullptr && data->m_ChildPositionArray.size() >= n)
            WeightsByDirection(*data, n, weights, p);
        break;
    case kBlendTreePolarGradient:
        if (const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            data != nullptr && GradientDataCovers(*data, n, true) && treeMemory.polar != nullptr &&
            n <= treeMemory.nodeCount)
            WeightsPolarGradient(*data, n, weights, treeMemory.polar, p);
        break;
    case kBlendTreeCartesianGradient:
        if (const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            data != nullptr && GradientDataCovers(*data, n, false))
            WeightsCartesianGradient(*data, n, weights, p);
        break;
    default:
        break;
    }
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeValueSource& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& treeMemory, const StateMachineClipTable& clipTable)
{
    // Marks all slots unused, since leaves are written from the front and no count is returned;
    // the other fields keep their old contents.
    for (uint32_t k = 0; k < output.leafCapacity; ++k)
        output.leaves[k].clipID = kNoClip;
    output.duration = 0.0f;
    const uint32_t nodeCount = tree.m_NodeArray.size();
    if (nodeCount == 0 || nodeCount > treeMemory.nodeCount)
    {
        output.duration = 1.0f;
        return;
    }
    float* nodeWeights = treeMemory.nodeWeights;
    std::fill(nodeWeights, nodeWeights + nodeCount, 0.0f);
    nodeWeights[0] = 1.0f;

    float weightSum = 0.0f;
    uint32_t leafCount = 0;
    int32_t ordinal = 0;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
        if (node == nullptr)
            continue;
        const float w = nodeWeights[i];
        if (node->m_ClipID != kNoClip)
        {
            // Weightless clips take no slot but still advance the ordinal, so a leaf's ordinal
            // depends on its place in the tree and not on the current weights.
            if (w > 0.0f)
            {
                if (leafCount < output.leafCapacity)
                {
                    const float duration = node->m_Duration;
                    output.leaves[leafCount++] = {w,
                                                  node->m_ClipID,
                                                  duration != 0.0f ? 1.0f / duration : 1.0f,
                                                  node->m_Mirror,
                                                  node->m_CycleOffset,
                                                  ordinal};
                }
                // m_Duration scales the clip's time: a 2 s clip with 0.5 counts as 1 s, and its
                // leaf stores the reciprocal, 2. The absolute value keeps a negative scale from
                // shortening the blend. A leaf that found no slot still counts here.
                output.duration += std::fabs(ClipLength(clipTable, node->m_ClipID) * node->m_Duration) * w;
                weightSum += w;
            }
            ++ordinal;
            continue;
        }
        const uint32_t n = node->m_ChildIndices.size();
        if (n == 0)
            continue;
        // More children than the scratch holds cannot come from a tree that
        // fits it; such a node passes no weight on.
        if (n > treeMemory.nodeCount)
            continue;
        float* childWeights = treeMemory.childWeights;
        // Needed because a missing parameter skips ComputeChildWeights, and the scratch still
        // holds the previous node's shares.
        std::fill(childWeights, childWeights + n, 0.0f);
        if (node->m_BlendType == kBlendTreeDirect)
            DirectWeights(*node, input, n, childWeights);
        else
        {
            float x = 0.0f;
            float y = 0.0f;
            const bool needsY =
                node->m_BlendType >= kBlendTreeByDirection && node->m_BlendType <= kBlendTreeCartesianGradient;
            if (FindParameter(input, node->m_BlendEventID, x) &&
                (!needsY || FindParameter(input, node->m_BlendEventYID, y)))
                ComputeChildWeights(*node, treeMemory, childWeights, x, y);
        }
        for (uint32_t j = 0; j < n; ++j)
        {
            const uint32_t child = node->m_ChildIndices[j];
            // Children must come after their parent: the single pass then finds a node's weight
            // already set, and a cycle cannot form. The weight is assigned, not added, so if two
            // parents name the same child the later one decides.
            if (child < nodeCount && child > i)
                nodeWeights[child] = childWeights[j] * w;
        }
    }
    // With no weight at all the duration is 1 rather than 0. A sum below 1 is divided out to give
    // a true average: a single 2 s leaf at weight 0.5 gathers 1 and ends at 2.
    if (weightSum == 0.0f)
        output.duration = 1.0f;
    else if (weightSum < 1.0f)
        output.duration /= weightSum;
}
} // namespace sorvik
