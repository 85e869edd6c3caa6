/*
 * Builds, combines, inverts and applies 4x4 matrices for affine transforms and projections. The
 * builders overwrite all sixteen elements, whereas ScaleBy, Translate, Transpose and SetNearFar
 * start from what the matrix already holds, so they must follow a builder. Products and inverses
 * come in a general form and a cheaper affine form that takes the last row as (0, 0, 0, 1) without
 * reading it. Both forms finish reading their inputs before they write out, which is what lets out
 * alias an input.
 */
#include "Runtime/math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
void SetZero(Matrix4x4f& m)
{
    for (float& value : m.m_Data)
        value = 0.0f;
}

// 2x2 minor of rows (r0, r1) and columns (c0, c1), in double.
double Minor2(const Matrix4x4f& m, int r0, int r1, int c0, int c1)
{
    // The cast on the first factor makes the whole product double, where the product of two floats
    // is exact; only the subtraction can round.
    return double(m.Get(r0, c0)) * m.Get(r1, c1) - double(m.Get(r0, c1)) * m.Get(r1, c0);
}
} // namespace

Matrix4x4f& Matrix4x4f::MakeIdentity()
{
    SetZero(*this);
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeTranslation(const Vector3f& v)
{
    MakeIdentity();
    m_Data[12] = v.x;
    m_Data[13] = v.y;
    m_Data[14] = v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeScale(const Vector3f& v)
{
    SetZero(*this);
    m_Data[0] = v.x;
    m_Data[5] = v.y;
    m_Data[10] = v.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Copy(const Matrix4x4f& other)
{
    // memmove, unlike memcpy, is defined when a matrix is copied onto itself.
    std::memmove(m_Data, other.m_Data, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetAxesAndPosition(Vector3f::Zero(), x, y, z);
}

Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y,
                                           const Vector3f& z)
{
    const Vector3f columns[4] = {x, y, z, position};
    for (int c = 0; c < 4; ++c)
    {
        Get(0, c) = columns[c].x;
        Get(1, c) = columns[c].y;
        Get(2, c) = columns[c].z;
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

// With orthonormal vectors this is the inverse of SetAxes on the same three: it turns a direction
// into its components along a, b and c.
Matrix4x4f& Matrix4x4f::SetRows(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f rows[3] = {a, b, c};
    for (int r = 0; r < 3; ++r)
    {
        for (int column = 0; column < 3; ++column)
            Get(r, column) = rows[r][column];
        Get(r, 3) = 0.0f;
    }
    Get(3, 0) = Get(3, 1) = Get(3, 2) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    // The zero border and the 1 in the corner keep the 3x3 part independent of the rest, so
    // inverting the 4x4 matrix also inverts the 3x3 one. Matrix3x3f::Invert relies on this.
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::ScaleBy(const Vector3f& v)
{
    // Amounts to M · S(v): points are scaled before M acts on them, so column 3, the translation,
    // stays as it is.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= v[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    // The offset passes through M's own axes: on a matrix that scales by 2, v = (1, 0, 0) moves
    // the translation by 2. Row 3 is included so that the result also holds for projections.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += v.x * Get(r, 0) + v.y * Get(r, 1) + v.z * Get(r, 2);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting c above the diagonal swaps each pair once; a full loop would swap every pair back
    // again.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

float Matrix4x4f::Determinant() const
{
    // Laplace expansion along the two top rows: each 2x2 minor of rows 0-1 pairs
    // with the complementary minor of rows 2-3.
    const double s0 = Minor2(*this, 0, 1, 0, 1);
    const double s1 = Minor2(*this, 0, 1, 0, 2);
    const double s2 = Minor2(*this, 0, 1, 0, 3);
    const double s3 = Minor2(*this, 0, 1, 1, 2);
    const double s4 = Minor2(*this, 0, 1, 1, 3);
    const double s5 = Minor2(*this, 0, 1, 2, 3);
    const double c5 = Minor2(*this, 2, 3, 2, 3);
    const double c4 = Minor2(*this, 2, 3, 1, 3);
    const double c3 = Minor2(*this, 2, 3, 1, 2);
    const double c2 = Minor2(*this, 2, 3, 0, 3);
    const double c1 = Minor2(*this, 2, 3, 0, 2);
    const double c0 = Minor2(*this, 2, 3, 0, 1);
    // Each pair of minors covers all four columns between them, such as s1 (columns 0, 2) with c4
    // (columns 1, 3). The sign is that of the column permutation, hence the minus on s1 and s4.
    return float(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

Matrix4x4f& Matrix4x4f::FromRotationTranslation(const Quaternionf& q, const Vector3f& t)
{
    *this = RotationMatrixFromQuaternion(q);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    FromRotationTranslation(q, t);
    // Scaling the columns after the rotation is in place gives T · R · S, so a point is scaled
    // first, then rotated, then moved. Scaling rows would stretch along the parent's axes instead.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    *this = RotationMatrixFromQuaternion(Conjugate(q));
    // Translate multiplies from the right, so a point p becomes R⁻¹(p - t). The conjugate stands
    // for the inverse rotation only if q has unit length.
    return Translate(-t);
}

Matrix4x4f& Matrix4x4f::MakePerspective(float fieldOfView, float aspect, float zNear, float zFar)
{
    // Half the angle, converted to radians: 90 degrees gives tan(45°) = 1 and a cotangent of 1.
    const float cotangent = 1.0f / std::tan(fieldOfView * 0.5f / 360.0f * 2.0f * 3.1415927f);
    MakePerspectiveFromCotangent(cotangent, zNear, zFar);
    // Must come after the call above, which clears the matrix and puts the undivided cotangent
    // here.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakePerspectiveFromCotangent(float cotangent, float zNear, float zFar)
{
    SetZero(*this);
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    // The view looks down -z and w becomes -z. With near 1 and far 3 these two elements are -2 and
    // -3: z = -1 gives -1 over w = 1, and z = -3 gives 3 over w = 3, so the planes land on -1 and
    // 1. zNear and zFar must differ.
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero(*this);
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (left + right) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::MakeOrthographic(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero(*this);
    // Each axis is scaled to a span of 2 and then centred. For left 0 and right 800 the scale is
    // 0.0025 and the offset -1, so x = 0 maps to -1 and x = 800 to 1.
    Get(0, 0) = 2.0f / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(0, 3) = -(left + right) / (right - left);
    Get(1, 3) = -(bottom + top) / (top - bottom);
    Get(2, 3) = -(zNear + zFar) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetNearFar(float oldNear, float newNear, float newFar)
{
    // An affine last row marks an orthographic matrix. Its x and y extents do not depend on the
    // near distance, so only the two depth elements change.
    const bool orthographic = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (orthographic)
    {
        Get(2, 2) = -2.0f / (newFar - newNear);
        Get(2, 3) = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }
    // Recover the frustum planes at the old near distance, scale them out to the
    // new one, and rebuild.
    const float k = newNear / oldNear;
    const float width = oldNear * 2.0f / Get(0, 0);
    const float height = oldNear * 2.0f / Get(1, 1);
    // Element (0, 2) is (left + right) / (right - left), so this is right / (right - left). For
    // left -1, right 3 and near 1, width is 4 and xCentre 0.75, giving back 3 and -1. A new near
    // of 2 doubles them to 6 and -2, which keeps the viewing angles.
    const float xCentre = (Get(0, 2) + 1.0f) / 2.0f;
    const float yCentre = (Get(1, 2) + 1.0f) / 2.0f;
    const float left = k * width * (xCentre - 1.0f);
    const float right = k * width * xCentre;
    const float top = k * height * yCentre;
    const float bottom = k * height * (yCentre - 1.0f);
    return MakeFrustum(left, right, top, bottom, newNear, newFar);
}

int Matrix4x4f::ScaleKind(float tolerance) const
{
    // Squared lengths: the unit test below applies the tolerance to the squares, while the uniform
    // test compares true lengths. Signs are lost, so a mirrored axis counts like a plain one.
    const float lengths[3] = {SqrMagnitude(GetAxisX()), SqrMagnitude(GetAxisY()), SqrMagnitude(GetAxisZ())};
    float smallest = lengths[0];
    float largest = lengths[0];
    bool allUnit = true;
    for (float length : lengths)
    {
        smallest = std::fmin(smallest, length);
        largest = std::fmax(largest, length);
        if (length < 1.0f - tolerance || length > 1.0f + tolerance)
            allUnit = false;
    }
    if (allUnit)
        return 0;
    // Axes of length 2, 2, 2 have ratio 1 and give 1; lengths 1, 1, 2 have ratio 2 and give 2. The
    // zero check keeps a collapsed axis out of the division. The results 1 and 2 match the kind
    // bits in Intersection.h.
    if (smallest != 0.0f && std::sqrt(largest) / std::sqrt(smallest) < 1.0f + tolerance)
        return 1;
    return 2;
}

void MatrixProduct4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            float sum = a.Get(r, 0) * b.Get(0, c);
            // Each fused step rounds once instead of twice, so the last bits can differ from those
            // of MultiplyAffine4x4 on the same input.
            sum = std::fma(a.Get(r, 1), b.Get(1, c), sum);
            sum = std::fma(a.Get(r, 2), b.Get(2, c), sum);
            sum = std::fma(a.Get(r, 3), b.Get(3, c), sum);
            result[r + c * 4] = sum;
        }
    }
    std::memcpy(out.m_Data, result, sizeof(result));
}

void MultiplyAffine4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float sum = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
            // Only column 3 of b has an implied 1 in its last row, so only there does a's
            // translation come in.
            if (c == 3)
                sum += a.Get(r, 3);
            result[r + c * 4] = sum;
        }
        result[3 + c * 4] = c == 3 ? 1.0f : 0.0f;
    }
    std::memcpy(out.m_Data, result, sizeof(result));
}

bool InverseOfMatrix4x4(const Matrix4x4f& m, Matrix4x4f& out)
{
    // Rows of the augmented matrix [m | I].
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = m.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    }

    for (int column = 0; column < 4; ++column)
    {
        // Taking the largest remaining element as pivot limits rounding error and also handles a
        // zero on the diagonal, which a row swap can often replace.
        int pivot = column;
        for (int r = column + 1; r < 4; ++r)
            if (std::fabs(rows[r][column]) > std::fabs(rows[pivot][column]))
                pivot = r;
        // Zero here means that the whole rest of the column is zero. The test is exact, so a
        // nearly singular matrix still goes through and returns true.
        if (rows[pivot][column] == 0.0f)
        {
            SetZero(out);
            return false;
        }
        if (pivot != column)
            std::swap(rows[pivot], rows[column]);

        const float scale = 1.0f / rows[column][column];
        for (int c = 0; c < 8; ++c)
            rows[column][c] *= scale;

        for (int r = 0; r < 4; ++r)
        {
            // Copied first, because the loop below clears rows[r][column] before it reaches the
            // later columns. Rows above the pivot are cleared too, so no back substitution is
            // needed.
            const float factor = rows[r][column];
            if (r == column || factor == 0.0f)
                continue;
            for (int c = 0; c < 8; ++c)
                if (rows[column][c] != 0.0f)
                    rows[r][c] -= factor * rows[column][c];
        }
    }

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = rows[r][c + 4];
    return true;
}

bool InverseOfAffine(const Matrix4x4f& m, Matrix4x4f& out)
{
    const float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2);
    const float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2);
    const float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2);

    // Summing the positive and negative products apart keeps the cancellation to
    // one subtraction.
    const float positive = m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21;
    const float negative = m02 * m11 * m20 + m01 * m10 * m22 + m00 * m12 * m21;
    const float determinant = positive - negative;
    // Squaring makes the test independent of sign, so mirrored matrices pass. The limit depends on
    // scale: a uniform scale of 1e-5 has determinant 1e-15, squared 1e-30, and counts as singular.
    if (determinant * determinant < 1e-25f)
    {
        SetZero(out);
        return false;
    }

    const float inverse = 1.0f / determinant;
    float r[3][3];
    // Transposed cofactors over the determinant. A uniform scale of 2 gives 4 / 8 = 0.5 on the
    // diagonal.
    r[0][0] = (m11 * m22 - m12 * m21) * inverse;
    r[0][1] = (m02 * m21 - m01 * m22) * inverse;
    r[0][2] = (m01 * m12 - m02 * m11) * inverse;
    r[1][0] = (m12 * m20 - m10 * m22) * inverse;
    r[1][1] = (m00 * m22 - m02 * m20) * inverse;
    r[1][2] = (m02 * m10 - m00 * m12) * inverse;
    r[2][0] = (m10 * m21 - m11 * m20) * inverse;
    r[2][1] = (m01 * m20 - m00 * m21) * inverse;
    r[2][2] = (m00 * m11 - m01 * m10) * inverse;

    // Taken by value before out is written, since out may be m. The inverse translation is -(R⁻¹ ·
    // t), which sends the old position back to the origin.
    const Vector3f t = m.GetPosition();
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 3; ++c)
            out.Get(row, c) = r[row][c];
        out.Get(row, 3) = -(r[row][0] * t.x + r[row][1] * t.y + r[row][2] * t.z);
        out.Get(3, row) = 0.0f;
    }
    out.Get(3, 3) = 1.0f;
    return true;
}

bool CompareApproximately4x4(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // Written as a negated <= so that a NaN difference counts as unequal.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    return true;
}

void TransformDirections3x3(const Matrix4x4f& m, const void* input, size_t inputStride, void* output,
                            size_t outputStride, size_t count)
{
    const unsigned char* in = static_cast<const unsigned char*>(input);
    unsigned char* out = static_cast<unsigned char*>(output);
    for (size_t i = 0; i < count; ++i, in += inputStride, out += outputStride)
    {
        Vector3f v;
        // Copying through a local avoids any alignment demand on the buffers. The triple is read
        // whole before its result is stored, so equal strides allow work in place, and the bytes
        // between output triples stay untouched.
        std::memcpy(&v, in, sizeof(v));
        const Vector3f result = m.MultiplyVector3(v);
        std::memcpy(out, &result, sizeof(result));
    }
}

void TransformPoints3x4(const Matrix4x4f& m, const void* input, size_t inputStride, void* output, size_t outputStride,
                        size_t count)
{
    const unsigned char* in = static_cast<const unsigned char*>(input);
    unsigned char* out = static_cast<unsigned char*>(output);
    for (size_t i = 0; i < count; ++i, in += inputStride, out += outputStride)
    {
        Vector3f p;
        std::memcpy(&p, in, sizeof(p));
        // Differs from the direction loop only in adding the translation; w is not computed, so a
        // projection matrix would need its divide done elsewhere.
        const Vector3f result = m.MultiplyPoint3(p);
        std::memcpy(out, &result, sizeof(result));
    }
}
