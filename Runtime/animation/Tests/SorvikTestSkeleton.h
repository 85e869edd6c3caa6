/*
 * Provides skeletons and poses that tests can write to directly. TestSkeleton keeps nodes, IDs and
 * axes in vectors and points a Skeleton at them, while TestPose allocates a pose sized from such a
 * skeleton and releases it on destruction. AxisAngle supplies rotations for filling the poses.
 */
#pragma once
// Fixtures for the skeleton, axes and human-pose tests and benchmarks: a
// skeleton over owned vectors (link again after changing them) and poses that
// free themselves.
#include <cmath>
#include <vector>

#include "Runtime/animation/sorvik/Skeleton.h"
#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik_test
{
using namespace sorvik;

struct TestSkeleton
{
    explicit TestSkeleton(std::vector<int32_t> parents)
    {
        for (size_t i = 0; i < parents.size(); ++i)
        {
            // The -1 means the node has no axes until SetAxes gives it an index.
            nodes.push_back({parents[i], -1});
            ids.push_back(static_cast<uint32_t>(1000 + i));
        }
        Link();
    }
    // A copied skeleton would still point into the vectors of the source object.
    TestSkeleton(const TestSkeleton&) = delete;
    TestSkeleton& operator=(const TestSkeleton&) = delete;

    // Gives node its own axes.
    void SetAxes(int32_t node, const Axes& value)
    {
        nodes[node].axesIndex = static_cast<int32_t>(axes.size());
        axes.push_back(value);
        Link();
    }
    void Link()
    {
        // The node count also governs the IDs, so ids needs at least as many entries as nodes.
        skeleton.nodeCount = static_cast<uint32_t>(nodes.size());
        skeleton.nodes.Set(nodes.data());
        skeleton.ids.Set(ids.data());
        skeleton.axesCount = static_cast<uint32_t>(axes.size());
        skeleton.axes.Set(axes.empty() ? nullptr : axes.data());
    }

    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<Axes> axes;
    Skeleton skeleton;
};

class TestPose
{
public:
    explicit TestPose(const Skeleton& skeleton)
        : m_Pose(CreateSkeletonPose(skeleton, m_Allocator))
    {
    }
    ~TestPose() { DestroySkeletonPose(m_Pose, m_Allocator); }
    TestPose(const TestPose&) = delete;
    TestPose& operator=(const TestPose&) = delete;
    SkeletonPose& operator*() { return *m_Pose; }
    xform& operator[](size_t node) { return m_Pose->m_X[node]; }

private:
    // Must stay declared before m_Pose, whose initializer already uses it.
    memory::SorvikAllocator m_Allocator{kMemAnimation};
    SkeletonPose* m_Pose;
};

// The axis may have any nonzero length. The result is in x, y, z, w order and uses the half angle:
// a turn by pi about (0, 0, 2) gives about (0, 0, 1, 0).
inline float4 AxisAngle(float x, float y, float z, float angle)
{
    const float3 axis = Normalize3({x, y, z, 0.0f});
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

} // namespace sorvik_test
