#pragma once
// 4x4 matrix kernels over column-major Matrix4x4f (64 bytes; arrays packed).
// Each output column j is the sum of the first matrix's columns weighted by the
// four elements of the second matrix's column j, in single precision. Outputs may
// alias the inputs where noted; any thread.
#include <cstddef>

class Matrix4x4f;

void CopyMatrixBytes(const Matrix4x4f* source, Matrix4x4f* destination);
// destination may be source.
void TransposeMatrix4x4Neon(const Matrix4x4f* source, Matrix4x4f* destination);
// out = a x b; out may be a or b.
void MatrixProduct4x4Neon(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// out[i] = a[i] x b[i] for i < count (count at least 1).
void MatrixProductPairs4x4Neon(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = m x a[i] x b[i] for i < count (count at least 1); out may be a.
void MatrixProductArrays4x4Neon(const Matrix4x4f* m, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                size_t count);
