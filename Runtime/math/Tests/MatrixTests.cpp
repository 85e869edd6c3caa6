/*
 * Tests 4x4 and 3x3 matrices against independent references: a product summed in double, a
 * determinant by permutations, quaternion rotation and hand-computed projections. The helpers
 * build a projective matrix, an affine one and prefilled outputs, which most of the inverse and
 * transform tests share. Inverses are checked by multiplying back to the identity or against
 * another inverse, and failing calls must overwrite their output with a defined value. Many calls
 * pass the same object as input and output, because in-place use is part of what is tested.
 */
#include "Runtime/math/Matrix4x4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
// A general (projective, non-symmetric) matrix and an affine one used by
// several tests.
const float kGeneral[16] = {2.0f,  0.5f, -1.0f, 0.25f, 1.0f, 3.0f,  0.0f, -0.5f,
                            -2.0f, 1.0f, 4.0f,  1.0f,  0.5f, -1.0f, 2.0f, 3.0f};

// The quaternion is normalized so that the upper 3x3 is a pure rotation times the scale. The scale
// differs per axis, so an inverse that merely transposed the basis would not pass.
Matrix4x4f Affine()
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, -2.0f, 3.0f), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f)), Vector3f(2.0f, 0.5f, 3.0f));
    return m;
}

// Sums in double and rounds once per element, so the error left in a comparison comes almost
// wholly from the product under test.
Matrix4x4f ReferenceProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(a.Get(r, k)) * b.Get(k, c);
            out.Get(r, c) = float(sum);
        }
    return out;
}

// Leibniz formula over the 24 permutations.
double ReferenceDeterminant(const Matrix4x4f& m)
{
    // p[r] is the column taken from row r. It must start in ascending order, because
    // next_permutation returns false on wrapping back to that order and a later start would skip
    // permutations.
    int p[4] = {0, 1, 2, 3};
    double total = 0.0;
    do
    {
        // The parity of the inversions gives the sign of the term: {1, 0, 2, 3} has one inversion
        // and starts at -1, {1, 2, 0, 3} has two and starts at +1.
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                inversions += p[i] > p[j];
        double term = (inversions % 2) ? -1.0 : 1.0;
        for (int r = 0; r < 4; ++r)
            term *= m.Get(r, p[r]);
        total += term;
    } while (std::next_permutation(p, p + 4));
    return total;
}

// Used with 9 to prefill outputs, so that zeros found after a failed call must have been written
// by it, and with 0 as the expected result.
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    std::fill(m.m_Data, m.m_Data + 16, value);
    return m;
}

// Treats p as (x, y, z, 1) and divides by the resulting w, which must not be zero. For an
// orthographic matrix w stays 1 and the division changes nothing.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    float h[4];
    for (int r = 0; r < 4; ++r)
        h[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    return Vector3f(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}
} // namespace

TEST(Matrix4x4Test, StorageIsColumnMajor)
{
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[13], 2.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
    EXPECT_EQ(m.Get(0, 3), 1.0f);
    // The matrix still holds the translation from above, so the checks of elements 12 and 15 show
    // that SetRows resets the fourth column as well as filling the 3x3 part.
    m.SetRows(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(m.m_Data[4], 2.0f); // row 0, column 1
    EXPECT_EQ(m.m_Data[1], 4.0f); // row 1, column 0
    EXPECT_EQ(m.m_Data[12], 0.0f);
    EXPECT_EQ(m.m_Data[15], 1.0f);
}

TEST(Matrix4x4Test, ProductsMatchReferenceAndAllowAliasing)
{
    const Matrix4x4f a = MatrixFromValues(kGeneral);
    const Matrix4x4f b = Affine();
    const Matrix4x4f expected = ReferenceProduct(a, b);

    Matrix4x4f out;
    MatrixProduct4x4(a, b, out);
    EXPECT_TRUE(MatrixNear(out, expected, 1e-5f));
    // The output takes the place of the left input, then of the right one. Each needs a fresh
    // copy, since the call destroys it.
    Matrix4x4f aliasA = a;
    MatrixProduct4x4(aliasA, b, aliasA);
    EXPECT_TRUE(MatrixNear(aliasA, expected, 1e-5f));
    Matrix4x4f aliasB = b;
    MatrixProduct4x4(a, aliasB, aliasB);
    EXPECT_TRUE(MatrixNear(aliasB, expected, 1e-5f));

    // The affine product ignores the last rows and forces (0, 0, 0, 1).
    Matrix4x4f c = Affine();
    c.Get(3, 0) = 5.0f;
    c.Get(3, 3) = 7.0f;
    // The output is also the left input. The expected product uses a clean Affine() on both sides,
    // so any use of the 5 or 7 would show.
    Matrix4x4f affine = Affine();
    MultiplyAffine4x4(affine, c, affine);
    EXPECT_TRUE(MatrixNear(affine, ReferenceProduct(Affine(), Affine()), 1e-5f));
}

TEST(Matrix4x4Test, DeterminantMatchesPermutationExpansion)
{
    Matrix4x4f scale;
    scale.MakeScale(Vector3f(2.0f, 3.0f, 4.0f));
    Matrix4x4f perspective;
    perspective.MakePerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    // The tolerance is relative for determinants above 1 and absolute below: the scale matrix has
    // determinant 24 and may be off by 0.0024, while small ones get 1e-4.
    for (const Matrix4x4f& m : {MatrixFromValues(kGeneral), Affine(), scale, perspective})
        EXPECT_NEAR(m.Determinant(), ReferenceDeterminant(m), 1e-4 * std::max(1.0, std::fabs(ReferenceDeterminant(m))));
}

TEST(Matrix4x4Test, InverseOfGeneralMatrix)
{
    const Matrix4x4f m = MatrixFromValues(kGeneral);
    Matrix4x4f inverse;
    ASSERT_TRUE(InverseOfMatrix4x4(m, inverse));
    Matrix4x4f product;
    MatrixProduct4x4(m, inverse, product);
    EXPECT_TRUE(MatrixNear(product, Identity4x4(), 1e-5f));

    // A zero first element forces a row exchange; aliasing is allowed.
    Matrix4x4f swapped;
    swapped.SetRows(Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 2));
    // The original is kept because the in-place inverse overwrites the copy, and the product check
    // needs both.
    Matrix4x4f copy = swapped;
    ASSERT_TRUE(InverseOfMatrix4x4(copy, copy));
    MatrixProduct4x4(swapped, copy, product);
    EXPECT_TRUE(MatrixNear(product, Identity4x4(), 1e-6f));
}

TEST(Matrix4x4Test, InverseOfSingularMatrixFailsWithZeros)
{
    Matrix4x4f m = MatrixFromValues(kGeneral);
    // Column 2 becomes twice column 0. Doubling is exact in float, so the columns are dependent to
    // the last bit and the determinant is zero rather than merely small.
    for (int r = 0; r < 4; ++r)
        m.Get(r, 2) = 2.0f * m.Get(r, 0); // dependent columns
    Matrix4x4f out = Filled(9.0f);
    EXPECT_FALSE(InverseOfMatrix4x4(m, out));
    EXPECT_TRUE(MatrixNear(out, Filled(0.0f), 0.0f));
}

TEST(Matrix4x4Test, InverseOfAffineMatchesGeneralInverse)
{
    const Matrix4x4f m = Affine();
    Matrix4x4f general;
    ASSERT_TRUE(InverseOfMatrix4x4(m, general));
    // Inverted in place, so the affine path must not read elements it has already replaced. The
    // general inverse was taken from the untouched m.
    Matrix4x4f affine = m;
    ASSERT_TRUE(InverseOfAffine(affine, affine));
    EXPECT_TRUE(MatrixNear(affine, general, 1e-5f));
}

TEST(Matrix4x4Test, InverseOfAffineWithZeroScaleColumnFailsWithZeros)
{
    // Each basis column is zeroed in turn, so a check that looked at one axis only would be
    // caught.
    for (int column = 0; column < 3; ++column)
    {
        Matrix4x4f m = Affine();
        // Stops at row 2 because row 3 of these columns is already zero in an affine matrix.
        for (int r = 0; r < 3; ++r)
            m.Get(r, column) = 0.0f;
        Matrix4x4f out = Filled(9.0f);
        EXPECT_FALSE(InverseOfAffine(m, out)) << "column " << column;
        EXPECT_TRUE(MatrixNear(out, Filled(0.0f), 0.0f)) << "column " << column;
    }
}

TEST(Matrix4x4Test, TranslateAndScaleByPostMultiply)
{
    const Matrix4x4f m = MatrixFromValues(kGeneral);
    const Vector3f v(1.5f, -2.0f, 0.5f);
    Matrix4x4f t;
    t.MakeTranslation(v);
    // The expected value is m * T, so the translation acts on a point before m does. As m is
    // projective, its last row changes too, and an update limited to the upper three rows would
    // fail.
    Matrix4x4f translated = m;
    translated.Translate(v);
    EXPECT_TRUE(MatrixNear(translated, ReferenceProduct(m, t), 1e-5f));

    Matrix4x4f s;
    s.MakeScale(v);
    Matrix4x4f scaled = m;
    scaled.ScaleBy(v);
    EXPECT_TRUE(MatrixNear(scaled, ReferenceProduct(m, s), 1e-5f));
}

TEST(Matrix4x4Test, TRSAndTRInverse)
{
    const Vector3f t(1.0f, -2.0f, 3.0f);
    const Quaternionf q = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
    const Vector3f s(2.0f, 0.5f, 3.0f);
    Matrix4x4f trs;
    trs.SetTRS(t, q, s);
    const Vector3f p(0.5f, 1.0f, -1.5f);
    // Fixes the order as scale, then rotate, then translate. With a scale that differs per axis,
    // swapping scale and rotation would give another point.
    EXPECT_TRUE(VectorNear(trs.MultiplyPoint3(p), t + RotateVectorByQuat(q, Scale(s, p)), 1e-5f));

    Matrix4x4f forward, inverse, product;
    forward.FromRotationTranslation(q, t);
    // SetTRInverse takes the same t and q as the forward matrix and does the inverting itself; the
    // caller negates nothing.
    inverse.SetTRInverse(t, q);
    MatrixProduct4x4(inverse, forward, product);
    EXPECT_TRUE(MatrixNear(product, Identity4x4(), 1e-5f));
}

TEST(Matrix4x4Test, ProjectionsMapTheirVolumeToTheClipCube)
{
    const float fov = 60.0f, aspect = 2.0f, n = 0.5f, f = 100.0f;
    Matrix4x4f perspective;
    perspective.MakePerspective(fov, aspect, n, f);
    // Half the height of the near plane, with fov as the full vertical angle in degrees: tan(30
    // degrees) * 0.5 is about 0.289, and the aspect of 2 makes the half width about 0.577.
    const float halfHeight = std::tan(fov * 0.5f * 3.14159265f / 180.0f) * n;
    EXPECT_TRUE(VectorNear(Project(perspective, Vector3f(halfHeight * aspect, halfHeight, -n)),
                           Vector3f(1.0f, 1.0f, -1.0f), 1e-5f));
    // The view looks down negative z: the near plane at -n maps to depth -1 and the far plane at
    // -f to +1.
    EXPECT_NEAR(Project(perspective, Vector3f(0.0f, 0.0f, -f)).z, 1.0f, 1e-5f);

    Matrix4x4f frustum;
    frustum.MakeFrustum(-1.0f, 3.0f, 2.0f, -0.5f, n, f); // top before bottom
    EXPECT_TRUE(VectorNear(Project(frustum, Vector3f(-1.0f, -0.5f, -n)), Vector3f(-1.0f, -1.0f, -1.0f), 1e-5f));
    EXPECT_TRUE(VectorNear(Project(frustum, Vector3f(3.0f, 2.0f, -n)), Vector3f(1.0f, 1.0f, -1.0f), 1e-5f));

    Matrix4x4f ortho;
    // Here bottom comes before top, unlike in MakeFrustum: the corner at y = -1 must land on -1
    // and the one at y = 3 on +1.
    ortho.MakeOrthographic(-4.0f, 2.0f, -1.0f, 3.0f, 1.0f, 11.0f);
    EXPECT_TRUE(VectorNear(Project(ortho, Vector3f(-4.0f, -1.0f, -1.0f)), Vector3f(-1.0f, -1.0f, -1.0f), 1e-6f));
    EXPECT_TRUE(VectorNear(Project(ortho, Vector3f(2.0f, 3.0f, -11.0f)), Vector3f(1.0f, 1.0f, 1.0f), 1e-6f));
}

TEST(Matrix4x4Test, SetNearFarRebuildsBothProjectionKinds)
{
    Matrix4x4f frustum;
    frustum.MakeFrustum(-1.0f, 3.0f, 2.0f, -0.5f, 0.5f, 100.0f);
    // The first argument is the near distance the matrix was built with. Moving the near plane
    // must keep the view angles, so the window on it grows in proportion: left goes from -1 to -4.
    frustum.SetNearFar(0.5f, 2.0f, 50.0f);
    Matrix4x4f expected;
    expected.MakeFrustum(-4.0f, 12.0f, 8.0f, -2.0f, 2.0f, 50.0f); // planes scaled by 2 / 0.5
    EXPECT_TRUE(MatrixNear(frustum, expected, 1e-5f));

    Matrix4x4f ortho;
    ortho.MakeOrthographic(-4.0f, 2.0f, -1.0f, 3.0f, 1.0f, 11.0f);
    // Without perspective the side planes do not depend on the near distance, so the extents stay
    // and only the depth mapping changes.
    ortho.SetNearFar(1.0f, 3.0f, 7.0f);
    expected.MakeOrthographic(-4.0f, 2.0f, -1.0f, 3.0f, 3.0f, 7.0f);
    EXPECT_TRUE(MatrixNear(ortho, expected, 1e-6f));
}

TEST(Matrix4x4Test, ScaleKind)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    };
    // 0 stands for unit scale within the tolerance, 1 for one common length, 2 for the rest. A
    // mirrored axis, as in (-2, 2, 2), still counts as uniform, while an all-zero scale falls
    // under 2.
    const Case cases[] = {
        {Vector3f(1.0f, 1.0f, 1.0f), 0},  {Vector3f(1.00001f, 0.99999f, 1.0f), 0}, {Vector3f(2.0f, 2.0f, 2.0f), 1},
        {Vector3f(-2.0f, 2.0f, 2.0f), 1}, {Vector3f(2.0f, 3.0f, 2.0f), 2},         {Vector3f(0.0f, 0.0f, 0.0f), 2},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // The rotation spreads the scale over the whole 3x3 part, so the kind cannot be read off
        // the diagonal, and the translation must not affect it.
        m.SetTRS(Vector3f(5.0f, 6.0f, 7.0f), Normalize(Quaternionf(0.3f, 0.1f, -0.2f, 0.9f)), c.scale);
        EXPECT_EQ(m.ScaleKind(1e-4f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4Test, CompareApproximatelyUsesInclusiveTolerance)
{
    Matrix4x4f a = Identity4x4();
    Matrix4x4f b = a;
    // 0.5 is exact in float, so the difference equals the first tolerance exactly and tests the
    // inclusive bound itself.
    b.m_Data[7] = 0.5f;
    EXPECT_TRUE(CompareApproximately4x4(a, b, 0.5f));
    EXPECT_FALSE(CompareApproximately4x4(a, b, 0.49f));
}

TEST(Matrix4x4Test, BulkTransformsHonourStrides)
{
    const Matrix4x4f m = Affine();
    // Input records of 20 bytes (a float triple and 8 other bytes), packed output.
    struct Record
    {
        Vector3f v;
        float other[2];
    };
    const Record input[3] = {{Vector3f(1, 2, 3), {7, 7}}, {Vector3f(-1, 0, 4), {7, 7}}, {Vector3f(0, 0, 0), {7, 7}}};
    Vector3f points[4], directions[4];
    // The fourth slot is a guard. Only three elements are requested, so a transform that stored
    // four floats for the last one would change its x.
    points[3] = directions[3] = Vector3f(42, 42, 42);
    TransformPoints3x4(m, input, sizeof(Record), points, sizeof(Vector3f), 3);
    TransformDirections3x3(m, input, sizeof(Record), directions, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i)
    {
        // The single-vector methods are the reference. The third input is the zero vector, which
        // gives the translation as a point but zero as a direction.
        EXPECT_TRUE(VectorNear(points[i], m.MultiplyPoint3(input[i].v), 1e-5f));
        EXPECT_TRUE(VectorNear(directions[i], m.MultiplyVector3(input[i].v), 1e-5f));
    }
    EXPECT_EQ(points[3], Vector3f(42, 42, 42));
    EXPECT_EQ(directions[3], Vector3f(42, 42, 42));
}

TEST(Matrix3x3Test, InvertAndSingularCase)
{
    Matrix4x4f wide = Affine();
    Matrix3x3f m;
    m.FromMatrix4x4(wide);
    // Invert works in place, so m is kept for the product here and for the two later parts.
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m;
    product.MultiplyInPlace(inverse);
    Matrix3x3f identity;
    identity.MakeIdentity();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product.m_Data[i], identity.m_Data[i], 1e-5f);

    Matrix3x3f transposed = m;
    ASSERT_TRUE(transposed.InvertTranspose());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(transposed.Get(r, c), inverse.Get(c, r));

    // One zero column makes the determinant exactly zero; Invert must then return false and clear
    // all nine elements.
    Matrix3x3f singular = m;
    for (int r = 0; r < 3; ++r)
        singular.Get(r, 1) = 0.0f;
    EXPECT_FALSE(singular.Invert());
    for (float value : singular.m_Data)
        EXPECT_EQ(value, 0.0f);
}

TEST(Matrix3x3Test, FromToRotationIsAProperRotation)
{
    const Vector3f diagonal = Normalize(Vector3f(1.0f, 2.0f, -2.0f));
    struct Case
    {
        Vector3f from, to;
    };
    // Both vectors have unit length in each case, so the rotation can map one exactly onto the
    // other.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {diagonal, Normalize(Vector3f(-3.0f, 0.5f, 1.0f))},
        {diagonal, diagonal},
        // Opposite vectors: a half turn, never a reflection (determinant +1),
        // including along the X axis where the X-based perpendicular degenerates.
        {diagonal, -diagonal},
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, 0, -1)},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.FromToRotation(c.from, c.to);
        EXPECT_TRUE(VectorNear(m.MultiplyVector3(c.from), c.to, 1e-5f));
        // Length checks alone would accept a mirror image, whose determinant is -1; this one tells
        // the two apart.
        EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
        // Orthonormal: lengths are kept.
        const Vector3f probe(0.3f, -0.7f, 0.2f);
        EXPECT_NEAR(Magnitude(m.MultiplyVector3(probe)), Magnitude(probe), 1e-5f);
    }
}

TEST(Matrix3x3Test, FromAxisAngleMatchesQuaternion)
{
    const Vector3f axis = Normalize(Vector3f(1.0f, -1.0f, 2.0f));
    const float angle = 1.1f;
    Matrix3x3f m;
    m.FromAxisAngle(axis, angle);
    // A quaternion holds the sine and cosine of half the angle. With a unit axis it has unit
    // length, as RotateVectorByQuat needs to keep the vector's length.
    const float s = std::sin(angle * 0.5f);
    const Quaternionf q(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    const Vector3f v(0.4f, 1.0f, -2.0f);
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f));
}

TEST(Matrix3x3Test, LookRotation)
{
    Matrix3x3f m;
    // Lengths 5 and 3 must not reach the result. Looking along +z with y up is the rest pose, so
    // the matrix is the identity.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 3, 0), m));
    Matrix3x3f identity;
    identity.MakeIdentity();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m.m_Data[i], identity.m_Data[i], 1e-6f);

    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 0, 0), Vector3f(0, 1, 0), m));
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 1e-6f));

    // A degenerate view or an up along the view gives the identity and false.
    for (const Vector3f& up : {Vector3f(0, 1, 0), Vector3f(0, 0, 2)})
    {
        // Picks the view that makes each up fail: (0, 0, 2) is parallel to the view (0, 0, 1),
        // while (0, 1, 0) is a good up and gets a view of length 1e-6, too short to give a
        // direction.
        const Vector3f view = up.z != 0.0f ? Vector3f(0, 0, 1) : Vector3f(0, 0, 1e-6f);
        // The fives show that a failing call writes the identity itself instead of leaving the
        // output alone.
        std::fill(m.m_Data, m.m_Data + 9, 5.0f);
        EXPECT_FALSE(LookRotationToMatrix(view, up, m));
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(m.m_Data[i], identity.m_Data[i]);
    }
}
