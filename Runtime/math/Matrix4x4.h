#pragma once
// 4x4 float matrix, column-major: element (row r, column c) at index r + 4c; the
// translation is in elements 12, 13, 14 and points are column vectors (M·p).
// Projection builders follow the GL clip-space convention (z in [-w, w]).
// Nothing here allocates; only the inverses can fail, and they say so.
#include <cstddef>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

class Matrix4x4f
{
public:
    float m_Data[16];

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Matrix4x4f& MakeIdentity();
    Matrix4x4f& MakeTranslation(const Vector3f& v);
    Matrix4x4f& MakeScale(const Vector3f& v);
    Matrix4x4f& Copy(const Matrix4x4f& other);

    // The vectors become columns 0-2; zero translation, last row (0, 0, 0, 1).
    Matrix4x4f& SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // The vectors become rows 0-2 of the 3x3 part; zero translation.
    Matrix4x4f& SetRows(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);

    // Multiplies columns 0, 1, 2 (all four rows) by v.x, v.y, v.z.
    Matrix4x4f& ScaleBy(const Vector3f& v);
    // M = M · T(v).
    Matrix4x4f& Translate(const Vector3f& v);
    Matrix4x4f& Transpose();
    // Full cofactor expansion in double precision.
    float Determinant() const;

    Matrix4x4f& FromRotationTranslation(const Quaternionf& q, const Vector3f& t);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // Inverse of "translate by t, then rotate by q".
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);

    // Vertical field of view in degrees.
    Matrix4x4f& MakePerspective(float fieldOfView, float aspect, float zNear, float zFar);
    Matrix4x4f& MakePerspectiveFromCotangent(float cotangent, float zNear, float zFar);
    // Note the argument order: top comes before bottom.
    Matrix4x4f& MakeFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& MakeOrthographic(float left, float right, float bottom, float top, float zNear, float zFar);
    // Moves the clip planes of an orthographic or perspective projection built
    // with the old near distance.
    Matrix4x4f& SetNearFar(float oldNear, float newNear, float newFar);

    // 0: columns 0-2 of unit length within the tolerance; 1: uniform scale;
    // 2: non-uniform (or degenerate) scale.
    int ScaleKind(float tolerance) const;

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    // x, y, z of M·(p, 1) (no perspective divide) and of M·(v, 0).
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
};

static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is sixteen packed floats");

// out = a · b with fused multiply-add; out may be a or b.
void MatrixProduct4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// out = a · b over the 3x4 parts; the last row of out is (0, 0, 0, 1). out may be a or b.
void MultiplyAffine4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// Gauss-Jordan with partial pivoting. A singular matrix gives false and out all
// zeros. out may be m.
bool InverseOfMatrix4x4(const Matrix4x4f& m, Matrix4x4f& out);
// Inverse of an affine matrix (3x3 part and translation). A 3x3 part with a
// squared determinant below 1e-25 gives false and out all zeros. out may be m.
bool InverseOfAffine(const Matrix4x4f& m, Matrix4x4f& out);

bool CompareApproximately4x4(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

// Bulk transforms over interleaved data: count float triples read at the input
// byte stride and written at the output byte stride. Input and output may be
// the same memory.
void TransformDirections3x3(const Matrix4x4f& m, const void* input, size_t inputStride, void* output,
                            size_t outputStride, size_t count);
void TransformPoints3x4(const Matrix4x4f& m, const void* input, size_t inputStride, void* output, size_t outputStride,
                        size_t count);
