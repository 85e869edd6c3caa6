/*
 * Tolerant comparisons that give gtest assertion results and print the offending values, plus two
 * small matrix builders for test data.
 */
#pragma once
// Comparison helpers shared by the math tests.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

inline testing::AssertionResult VectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    // The negated <= also fails on NaN, where a plain > would let it through. The bound is
    // inclusive, so a tolerance of 0 still accepts equal components.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                               << expected.x << ", " << expected.y << ", " << expected.z << ")";
    return testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline testing::AssertionResult SameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance)
{
    // Both inputs must have unit length, as only then does an absolute dot product of 1 mean the
    // same rotation. (0, 0, 0, 2) against itself gives 4 and fails.
    if (std::fabs(std::fabs(Dot(actual, expected)) - 1.0f) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                       << ") vs (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                                       << expected.w << ")";
}

inline testing::AssertionResult MatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(actual.m_Data[i] - expected.m_Data[i]) <= tolerance))
            return testing::AssertionFailure()
                   << "element " << i << ": " << actual.m_Data[i] << " vs " << expected.m_Data[i];
    return testing::AssertionSuccess();
}

// Values are taken in storage order: the first four fill column 0, not row 0.
inline Matrix4x4f MatrixFromValues(const float (&values)[16])
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = values[i];
    return m;
}

inline Matrix4x4f Identity4x4()
{
    Matrix4x4f m;
    return m.MakeIdentity();
}
