#pragma once
// Test fixtures for the skeleton, axes and human-pose code: a skeleton over
// owned vectors (link again after changing them) and poses that free
// themselves.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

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
            nodes.push_back({parents[i], -1});
            ids.push_back(static_cast<uint32_t>(1000 + i));
        }
        Link();
    }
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
    memory::SorvikAllocator m_Allocator{kMemAnimation};
    SkeletonPose* m_Pose;
};

inline float4 AxisAngle(float x, float y, float z, float angle)
{
    const float3 axis = Normalize3({x, y, z, 0.0f});
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// The angle between two rotations, in radians.
inline float QuatAngleBetween(const float4& a, const float4& b)
{
    // atan2 of the relative rotation stays accurate near 0, where acos of
    // the dot product does not.
    const float4 r = QuatMul(QuatConj(QuatNormalize(a)), QuatNormalize(b));
    const float vector = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(vector, std::fabs(r.w));
}

inline void ExpectNear3(const float3& actual, const float3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectSameRotation(const float4& actual, const float4& expected, float tolerance)
{
    EXPECT_LE(QuatAngleBetween(actual, expected), tolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ") vs (" << expected.x << ", "
        << expected.y << ", " << expected.z << ", " << expected.w << ")";
}
} // namespace sorvik_test
