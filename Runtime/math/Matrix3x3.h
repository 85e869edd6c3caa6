#pragma once
// 3x3 float matrix, column-major: element (row r, column c) at index r + 3c.
#include "Runtime/math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }

    Matrix3x3f& MakeIdentity();
    // The upper-left 3x3 of m.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);

    // Inverts in place through the 4x4 inverse; on a singular matrix the result
    // is false and the matrix becomes all zeros.
    bool Invert();
    bool InvertTranspose();
    void Transpose();

    // M = M · b.
    Matrix3x3f& MultiplyInPlace(const Matrix3x3f& b);

    // Expects a unit axis; angle in radians.
    Matrix3x3f& FromAxisAngle(const Vector3f& axis, float angle);
    // Rotation turning unit vector from onto unit vector to; opposite vectors give
    // a half turn about an axis perpendicular to from.
    Matrix3x3f& FromToRotation(const Vector3f& from, const Vector3f& to);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    float Determinant() const;
};

static_assert(sizeof(Matrix3x3f) == 36, "Matrix3x3f is nine packed floats");

// Columns x, y, z of out are the basis looking along view with up as the rough y
// direction. A view or up × view shorter than 1e-5 gives the identity and false;
// a basis that is not orthonormal to 1e-6 gives false without writing out.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);
