#pragma once
// Comparisons of rotations and vectors for the skeleton and human-pose tests.
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/SorvikTestSkeleton.h"

namespace sorvik_test
{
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
