/*
 * Checks the Neon matrix kernels with exact comparisons. A hand-computed product fixes the storage
 * and multiplication order first; the single product then serves as the reference for the aliased
 * calls and for the pair and array forms. Transpose and copy are checked against their source.
 */
#include "Runtime/math/MatrixProductKernels.h"

#include <gtest/gtest.h>

#include "Runtime/math/Matrix4x4.h"

namespace
{
// With the starts used here each element is a multiple of 0.25 and small, so even the triple
// products are exact in float. That is why ExpectSame can demand equality whatever order the terms
// are added in.
Matrix4x4f Sequence(float start)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = start + static_cast<float>(i) * 0.5f;
    return m;
}

void ExpectSame(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual.m_Data[i], expected.m_Data[i]) << "element " << i;
}
} // namespace

TEST(MatrixProductKernelsTest, ProductIsColumnMajorAndMayOverwriteAnInput)
{
    // Translate after scaling: the product of the two column-major matrices
    // scales the basis and keeps the translation.
    Matrix4x4f translate;
    translate.MakeTranslation(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f scale;
    scale.MakeScale(Vector3f(2.0f, 3.0f, 4.0f));
    Matrix4x4f product;
    MatrixProduct4x4Neon(&translate, &scale, &product);
    // The order of the factors shows in elements 12 to 14: scaling after translating would give 2,
    // 6, 12 instead of 1, 2, 3.
    const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(product.m_Data[i], expected[i]) << "element " << i;

    const Matrix4x4f a = Sequence(1.0f);
    const Matrix4x4f b = Sequence(-3.0f);
    Matrix4x4f separate;
    MatrixProduct4x4Neon(&a, &b, &separate);
    // The output replaces an input here, so a kernel that stored a column before it had read what
    // later columns need would differ from the separate result.
    Matrix4x4f intoA = a;
    MatrixProduct4x4Neon(&intoA, &b, &intoA);
    ExpectSame(intoA, separate);
    Matrix4x4f intoB = b;
    MatrixProduct4x4Neon(&a, &intoB, &intoB);
    ExpectSame(intoB, separate);
}

TEST(MatrixProductKernelsTest, ArrayFormsMatchSingleProducts)
{
    constexpr size_t kCount = 3;
    Matrix4x4f a[kCount] = {Sequence(1.0f), Sequence(-2.0f), Sequence(0.25f)};
    Matrix4x4f b[kCount] = {Sequence(3.0f), Sequence(0.5f), Sequence(-1.0f)};
    const Matrix4x4f m = Sequence(2.0f);

    Matrix4x4f pairs[kCount];
    MatrixProductPairs4x4Neon(a, b, pairs, kCount);
    Matrix4x4f arrays[kCount];
    MatrixProductArrays4x4Neon(&m, a, b, arrays, kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        Matrix4x4f single;
        MatrixProduct4x4Neon(&a[i], &b[i], &single);
        ExpectSame(pairs[i], single);
        Matrix4x4f ma;
        MatrixProduct4x4Neon(&m, &a[i], &ma);
        // The array form must equal (m * a[i]) * b[i], built here from two single products.
        MatrixProduct4x4Neon(&ma, &b[i], &single);
        ExpectSame(arrays[i], single);
    }

    // With the identity as m and b the array is reproduced, also in place.
    Matrix4x4f identity;
    identity.MakeIdentity();
    Matrix4x4f identities[kCount] = {identity, identity, identity};
    Matrix4x4f copy[kCount] = {a[0], a[1], a[2]};
    MatrixProductArrays4x4Neon(&identity, copy, identities, copy, kCount);
    for (size_t i = 0; i < kCount; ++i)
        ExpectSame(copy[i], a[i]);
}

TEST(MatrixProductKernelsTest, TransposeAndCopyWorkInPlace)
{
    const Matrix4x4f source = Sequence(1.0f);
    Matrix4x4f transposed = source;
    // In place, an element must be read before its mirror is stored over it; the untouched source
    // supplies the expected values.
    TransposeMatrix4x4Neon(&transposed, &transposed);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(transposed.Get(row, column), source.Get(column, row));
    }
    Matrix4x4f copy;
    CopyMatrixBytes(&source, &copy);
    ExpectSame(copy, source);
}
