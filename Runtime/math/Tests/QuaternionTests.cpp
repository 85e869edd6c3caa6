/*
 * Checks quaternion conversions against answers reached another way: Euler orders against
 * axis-angle matrices, and other conversions by converting back or by turning a vector. The axis
 * table drives the Euler tests, because it tells which angle is applied second and so where gimbal
 * lock sits. Several results are compared as rotations and not by component, since q and -q turn a
 * vector alike and either sign is a correct answer.
 */
#include "Runtime/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
const float kHalfPi = 1.5707963f;

// Axes of each rotation order, in the order their rotations are applied.
const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

// Needs Vector3f's default constructor to zero the components, since one of the three is set here.
Vector3f Axis(int axis)
{
    Vector3f v;
    v[axis] = 1.0f;
    return v;
}

// Rotates v about each axis in turn, with matrices built independently of the
// quaternion code.
Vector3f RotateSequentially(const Vector3f& angles, int order, Vector3f v)
{
    for (int step = 0; step < 3; ++step)
    {
        const int axis = kOrderAxes[order][step];
        Matrix3x3f m;
        // The angle is looked up by axis, not by step: order 4 uses angles[2], then angles[0],
        // then angles[1]. Each matrix multiplies the vector already turned by the earlier steps,
        // so all three rotations are about the fixed axes.
        m.FromAxisAngle(Axis(axis), angles[axis]);
        v = m.MultiplyVector3(v);
    }
    return v;
}
} // namespace

TEST(QuaternionTest, EulerOrdersApplyTheirAxesInSequence)
{
    const Vector3f angles(0.4f, -1.1f, 2.3f);
    const Vector3f v(0.3f, -0.8f, 1.7f);
    for (int order = 0; order < 6; ++order)
    {
        const Quaternionf q = QuaternionFromEulerOrder(angles, order);
        EXPECT_TRUE(VectorNear(RotateVectorByQuat(q, v), RotateSequentially(angles, order, v), 1e-5f))
            << "order " << order;
    }
}

TEST(QuaternionTest, EulerRoundTripAwayFromGimbal)
{
    const Vector3f samples[] = {Vector3f(0.4f, -1.1f, 2.3f), Vector3f(-2.9f, 0.2f, -0.6f), Vector3f(1.4f, 1.3f, 0.1f)};
    for (int order = 0; order < 6; ++order)
    {
        const int second = kOrderAxes[order][1];
        for (Vector3f angles : samples)
        {
            // The axis applied second must stay inside (-pi/2, pi/2) for a unique answer.
            const float first = angles[0];
            // Swaps the sample's first angle into the second-applied slot and halves it there. For
            // order 0, (0.4, -1.1, 2.3) becomes (-1.1, 0.2, 2.3); where the second axis is X, the
            // first angle is simply halved. The largest first angle, 2.9, becomes 1.45 and so
            // stays below pi/2. The loop variable is a copy, so the samples are intact for the
            // next order.
            angles[0] = angles[second];
            angles[second] = first * 0.5f;
            const Vector3f back = QuaternionToEulerOrder(QuaternionFromEulerOrder(angles, order), order);
            EXPECT_TRUE(VectorNear(back, angles, 2e-4f)) << "order " << order;
        }
    }
}

TEST(QuaternionTest, Order4SingleAxisRoundTrip)
{
    // X is applied second in order 4, so its range ends at pi/2, about 1.5708; the samples at 1.5
    // and -1.5 lie just inside it.
    for (float x : {-1.5f, -0.7f, 0.0f, 0.3f, 1.2f, 1.5f})
    {
        const Quaternionf q = QuaternionFromEulerOrder(Vector3f(x, 0.0f, 0.0f), 4);
        EXPECT_NEAR(q.x, std::sin(x * 0.5f), 1e-6f);
        EXPECT_NEAR(q.w, std::cos(x * 0.5f), 1e-6f);
        // Exact, because the zero Y and Z angles have a sine of exactly 0 and every product that
        // could feed these components contains one.
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
        EXPECT_TRUE(VectorNear(QuaternionToEulerOrder(q, 4), Vector3f(x, 0.0f, 0.0f), 1e-5f)) << x;
    }
}

TEST(QuaternionTest, GimbalLockPutsTheCombinedTurnOnTheLastAxis)
{
    for (int order = 0; order < 6; ++order)
    {
        const int firstAxis = kOrderAxes[order][0];
        const int second = kOrderAxes[order][1];
        for (float pitch : {kHalfPi, -kHalfPi})
        {
            Vector3f angles(0.7f, -0.4f, 0.2f);
            // With the second angle at a quarter turn, the first and last axes line up and their
            // separate angles can't be recovered. In order 4, for example, Z must come back as 0
            // while Y carries both turns.
            angles[second] = pitch;
            const Quaternionf q = QuaternionFromEulerOrder(angles, order);
            const Vector3f back = QuaternionToEulerOrder(q, order);
            EXPECT_EQ(back[firstAxis], 0.0f) << "order " << order << " pitch " << pitch;
            // Looser than the other checks because an arcsine is steep near 1: an error of 1e-7 in
            // the sine already moves the angle by about 4.5e-4.
            EXPECT_NEAR(back[second], pitch, 2e-3f);
            EXPECT_TRUE(SameRotation(QuaternionFromEulerOrder(back, order), q, 1e-5f)) << "order " << order;
        }
    }
}

TEST(QuaternionTest, SlerpFollowsTheShorterArc)
{
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.5f, -0.3f, 0.8f));
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_TRUE(SameRotation(QuaternionSlerp(q, -q, t), q, 1e-6f)) << t;

    // Halfway between identity and a 90° turn about Y is a 45° turn.
    const Quaternionf quarter(0.0f, std::sin(0.25f * 3.1415927f), 0.0f, std::cos(0.25f * 3.1415927f));
    // Quaternions hold half the angle, so 0.125 pi (22.5°) describes the 45° turn and 0.25 pi the
    // 90° one.
    const Quaternionf eighth(0.0f, std::sin(0.125f * 3.1415927f), 0.0f, std::cos(0.125f * 3.1415927f));
    const Quaternionf half = QuaternionSlerp(Quaternionf::Identity(), quarter, 0.5f);
    EXPECT_NEAR(half.y, eighth.y, 1e-6f);
    EXPECT_NEAR(half.w, eighth.w, 1e-6f);
    // The negated target gives the same rotation, not the long way round.
    EXPECT_TRUE(SameRotation(QuaternionSlerp(Quaternionf::Identity(), -quarter, 0.5f), eighth, 1e-6f));
}

TEST(QuaternionTest, MatrixRoundTripCoversEveryBranch)
{
    // Positive trace, and half turns about each axis where the largest diagonal
    // element picks the branch.
    const Quaternionf samples[] = {
        Normalize(Quaternionf(0.1f, 0.5f, -0.3f, 0.8f)),
        Quaternionf(1.0f, 0.0f, 0.0f, 0.0f),
        Quaternionf(0.0f, 1.0f, 0.0f, 0.0f),
        Quaternionf(0.0f, 0.0f, 1.0f, 0.0f),
        Normalize(Quaternionf(0.6f, -0.7f, 0.3f, 0.05f)),
        Normalize(Quaternionf(-0.2f, 0.3f, 0.9f, -0.1f)),
    };
    const Vector3f v(0.3f, -0.8f, 1.7f);
    // For a unit quaternion the matrix trace is 4w² - 1, so the fifth sample, with w near 0.05,
    // has a trace of about -0.99 and its largest diagonal element is Y's. The last sample does the
    // same for Z.
    for (const Quaternionf& q : samples)
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        EXPECT_TRUE(VectorNear(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f));
        EXPECT_TRUE(SameRotation(QuaternionFromRotationMatrix(m), q, 1e-6f));

        const Matrix4x4f wide = RotationMatrixFromQuaternion(q);
        EXPECT_EQ(wide.Get(3, 3), 1.0f);
        EXPECT_EQ(wide.GetPosition(), Vector3f(0, 0, 0));
        EXPECT_TRUE(SameRotation(QuaternionFromMatrix4x4(wide), q, 1e-6f));
    }
}

TEST(QuaternionTest, FromToRotationAndLookingAlong)
{
    // The inputs have different lengths on purpose, as only direction may matter. The last pair is
    // opposite, where the cross product is zero and gives no rotation axis.
    struct Case
    {
        Vector3f from, to;
    };
    const Case cases[] = {
        {Vector3f(2, 0, 0), Vector3f(0, 0, 3)},
        {Vector3f(1, 2, 3), Vector3f(-1, 0.5f, 2)},
        {Vector3f(0, 1, 0), Vector3f(0, -4, 0)},
    };
    for (const Case& c : cases)
    {
        const Quaternionf q = QuaternionFromToRotation(c.from, c.to);
        EXPECT_TRUE(VectorNear(RotateVectorByQuat(q, Normalize(c.from)), Normalize(c.to), 1e-5f));
    }
    EXPECT_EQ(QuaternionFromToRotation(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), Quaternionf::Identity());

    Quaternionf look;
    ASSERT_TRUE(QuaternionLookingAlong(Vector3f(1, 0, 0), Vector3f(0, 1, 0), look));
    EXPECT_TRUE(VectorNear(RotateVectorByQuat(look, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));

    // Not a unit quaternion, so no computed rotation could equal it by chance. Forward parallel to
    // up leaves the sideways axis undefined, and the call must then return false without writing
    // its output.
    const Quaternionf untouched(1.0f, 2.0f, 3.0f, 4.0f);
    look = untouched;
    EXPECT_FALSE(QuaternionLookingAlong(Vector3f(0, 1, 0), Vector3f(0, 1, 0), look));
    EXPECT_EQ(look, untouched);
}
