/*
 * Multiplies, transposes and copies 4x4 column-major matrices with scalar loops. The single,
 * pairwise and three-factor products share one helper that fills a local array, and the finished
 * 16 floats are then copied to the output. The array forms handle their elements in ascending
 * order and do nothing for a count of zero.
 */
#include "Runtime/math/MatrixProductKernels.h"

#include <cstring>

#include "Runtime/math/Matrix4x4.h"

namespace
{
// Product into separate storage, so that the caller may pass an output that
// aliases either input.
void Product(const float* a, const float* b, float* result)
{
    for (int column = 0; column < 4; ++column)
    {
        const float b0 = b[column * 4 + 0];
        const float b1 = b[column * 4 + 1];
        const float b2 = b[column * 4 + 2];
        const float b3 = b[column * 4 + 3];
        for (int row = 0; row < 4; ++row)
        {
            float sum = a[row] * b0;
            sum += a[4 + row] * b1;
            sum += a[8 + row] * b2;
            sum += a[12 + row] * b3;
            result[column * 4 + row] = sum;
        }
    }
}
} // namespace

void CopyMatrixBytes(const Matrix4x4f* source, Matrix4x4f* destination)
{
    // memmove permits the two matrices to overlap or be the same one.
    std::memmove(destination->m_Data, source->m_Data, sizeof(source->m_Data));
}

void TransposeMatrix4x4Neon(const Matrix4x4f* source, Matrix4x4f* destination)
{
    // A direct in-place transpose would overwrite elements still to be read: the value at index 4
    // moves to index 1 while the one at index 1 moves to index 4.
    float result[16];
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            result[row * 4 + column] = source->m_Data[column * 4 + row];
    }
    std::memcpy(destination->m_Data, result, sizeof(result));
}

void MatrixProduct4x4Neon(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    float result[16];
    Product(a->m_Data, b->m_Data, result);
    std::memcpy(out->m_Data, result, sizeof(result));
}

void MatrixProductPairs4x4Neon(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        MatrixProduct4x4Neon(&a[i], &b[i], &out[i]);
}

void MatrixProductArrays4x4Neon(const Matrix4x4f* m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                size_t count)
{
    // m is read again for each element, so no write to out may change it before the last product.
    for (size_t i = 0; i < count; ++i)
    {
        // Both inputs are read before out[i] is written, which is why out may be a.
        float partial[16];
        float result[16];
        Product(m->m_Data, a[i].m_Data, partial);
        Product(partial, b[i].m_Data, result);
        std::memcpy(out[i].m_Data, result, sizeof(result));
    }
}
