/*
 * Builds, blends and applies rotation quaternions, and converts them to and from Euler angles and
 * matrices. Both matrix outputs are filled from one set of nine entries. In the other direction,
 * the 4x4, look-along and from-to conversions first obtain a 3x3 matrix and then share a single
 * extraction routine, which normalises its result. The formulas for rotating, for matrices and for
 * Euler angles rely on unit quaternions and do not normalise their input.
 */
#include "Runtime/math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"

namespace
{
// At or above this magnitude of the gimbal term the axis applied second is at
// ±90°, and the first and last axes rotate about the same line.
const float kGimbalThreshold = 0.499999f;

float ClampedAsin(float v)
{
    // Rounding can push a sine slightly past 1, for which asin would return NaN.
    return std::asin(std::clamp(v, -1.0f, 1.0f));
}

Quaternionf AxisQuaternion(int axis, float angle)
{
    // Half the angle goes in because a quaternion acts on both sides of the vector: 90° about x
    // gives (0.7071, 0, 0, 0.7071).
    Quaternionf q(0.0f, 0.0f, 0.0f, std::cos(angle * 0.5f));
    q[axis] = std::sin(angle * 0.5f);
    return q;
}

// The nine entries of a rotation matrix of q, row-major, shared by the 3x3 and
// 4x4 forms.
void RotationEntries(const Quaternionf& q, float (&m)[3][3])
{
    // Doubling once here saves the factor 2 in each entry. For 90° about z, z = w = 0.7071, so zz
    // and wz are both 1; m[1][0] becomes 1 and m[0][0] becomes 0, turning x onto y.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    m[0][0] = 1.0f - (yy + zz);
    m[0][1] = xy - wz;
    m[0][2] = xz + wy;
    m[1][0] = xy + wz;
    m[1][1] = 1.0f - (xx + zz);
    m[1][2] = yz - wx;
    m[2][0] = xz - wy;
    m[2][1] = yz + wx;
    m[2][2] = 1.0f - (xx + yy);
}
} // namespace

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    // Expands q·v·conjugate(q) into two cross products. For 90° about z and v = (1, 0, 0), t is
    // (0, 1.4142, 0); the sum (1, 1, 0) + (-1, 0, 0) gives (0, 1, 0).
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf target = b;
    float d = Dot(a, b);
    // q and -q are the same rotation, so a negative cosine means that b's negation lies closer to
    // a.
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    // Below 0.95 the angle exceeds about 18°, which keeps the sine at 0.31 or more for the
    // division. Nearly equal rotations would divide by almost zero.
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float invSin = 1.0f / std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) * invSin;
    }
    return Normalize(a + (target - a) * t);
}

Quaternionf QuaternionProduct3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return a * b * c;
}

Quaternionf QuaternionFromEulerOrder(const Vector3f& angles, int order)
{
    const Quaternionf qx = AxisQuaternion(0, angles.x);
    const Quaternionf qy = AxisQuaternion(1, angles.y);
    const Quaternionf qz = AxisQuaternion(2, angles.z);
    // The rightmost factor acts on a vector first, so each product lists its axes in reverse order
    // of application. Values outside 0-4 fall to the last case, here and in
    // QuaternionToEulerOrder.
    switch (order)
    {
    case 0:
        return QuaternionProduct3(qz, qy, qx);
    case 1:
        return QuaternionProduct3(qy, qz, qx);
    case 2:
        return QuaternionProduct3(qx, qz, qy);
    case 3:
        return QuaternionProduct3(qz, qx, qy);
    case 4:
        return QuaternionProduct3(qy, qx, qz);
    default:
        return QuaternionProduct3(qx, qy, qz);
    }
}

Vector3f QuaternionToEulerOrder(const Quaternionf& q, int order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    // Each of these is half an off-diagonal entry of the rotation matrix, or its negation: D is
    // half of m[2][0] and U is -D. Twice the right one is therefore the sine of the middle angle,
    // which is why the gimbal threshold sits just below 0.5.
    const float A = x * z + y * w;
    const float B = x * y + z * w;
    const float C = z * w - x * y;
    const float D = x * z - y * w;
    const float I = x * w - y * z;
    const float K = y * z - x * w;
    const float L = y * z + x * w;
    const float N = x * y - z * w;
    const float U = y * w - x * z;

    switch (order)
    {
    case 0:
    {
        // A turn of 30° about y alone has D = -0.25, and -asin(-0.5) gives the 30° back.
        const float pitch = -ClampedAsin(2.0f * D);
        // Both arguments of the regular atan2 calls carry the cosine of the pitch as a factor.
        // Near ±90° they fade to rounding noise, so a separate formula recovers the combined
        // angle.
        if (std::fabs(D) >= kGimbalThreshold)
            return Vector3f(0.0f, pitch, std::atan2(D * I + L * A, I * L - A * D));
        return Vector3f(std::atan2(2.0f * L, ww - xx - yy + zz), pitch, std::atan2(2.0f * B, ww + xx - yy - zz));
    }
    case 1:
    {
        // The middle axis is z in this order, so the pitch goes into the z slot; results stay laid
        // out as (x, y, z) for each order.
        const float pitch = ClampedAsin(2.0f * B);
        if (std::fabs(B) >= kGimbalThreshold)
            return Vector3f(0.0f, std::atan2(B * L + I * N, I * L - B * N), pitch);
        return Vector3f(std::atan2(2.0f * I, ww - xx + yy - zz), std::atan2(2.0f * U, ww + xx - yy - zz), pitch);
    }
    case 2:
    {
        const float pitch = -ClampedAsin(2.0f * N);
        if (std::fabs(N) >= kGimbalThreshold)
            return Vector3f(std::atan2(N * U + A * B, A * U - B * N), 0.0f, pitch);
        return Vector3f(std::atan2(2.0f * L, ww - xx + yy - zz), std::atan2(2.0f * A, ww + xx - yy - zz), pitch);
    }
    case 3:
    {
        const float pitch = ClampedAsin(2.0f * L);
        if (std::fabs(L) >= kGimbalThreshold)
            return Vector3f(pitch, 0.0f, std::atan2(L * A + U * K, A * U - L * K));
        return Vector3f(pitch, std::atan2(2.0f * U, ww - xx - yy + zz), std::atan2(2.0f * C, ww - xx + yy - zz));
    }
    case 4:
    {
        const float pitch = -ClampedAsin(2.0f * K);
        if (std::fabs(K) >= kGimbalThreshold)
            return Vector3f(pitch, std::atan2(B * L + I * N, I * L - B * N), 0.0f);
        return Vector3f(pitch, std::atan2(2.0f * A, ww - xx - yy + zz), std::atan2(2.0f * B, ww - xx + yy - zz));
    }
    default:
    {
        const float pitch = ClampedAsin(2.0f * A);
        if (std::fabs(A) >= kGimbalThreshold)
            return Vector3f(std::atan2(A * B + C * D, C * B - A * D), pitch, 0.0f);
        return Vector3f(std::atan2(2.0f * I, ww - xx - yy + zz), pitch, std::atan2(2.0f * C, ww + xx - yy - zz));
    }
    }
}

Matrix4x4f RotationMatrixFromQuaternion(const Quaternionf& q)
{
    float m[3][3];
    RotationEntries(q, m);
    Matrix4x4f result;
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = m[r][c];
        result.Get(3, c) = 0.0f;
        result.Get(c, 3) = 0.0f;
    }
    // The loop above fills the last row and column except for this corner.
    result.Get(3, 3) = 1.0f;
    return result;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    float m[3][3];
    RotationEntries(q, m);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = m[r][c];
}

Quaternionf QuaternionFromRotationMatrix(const Matrix3x3f& m)
{
    Quaternionf q;
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a unit quaternion the trace is 4w² - 1, so s is 2w, and after the inversion below it
        // is 1 / (4w). A 90° turn about z has trace 1, giving w = 0.7071 and z = 2 * 0.3536 =
        // 0.7071.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        // Work from the largest diagonal element so the square root stays well
        // away from zero.
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        // Here s is twice the size of component i. A half turn about y has the diagonal -1, 1, -1,
        // so i = 1, s = 2 and q[1] = 1.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    return Normalize(q);
}

Quaternionf QuaternionFromMatrix4x4(const Matrix4x4f& m)
{
    Matrix3x3f rotation;
    rotation.FromMatrix4x4(m);
    return QuaternionFromRotationMatrix(rotation);
}

bool QuaternionLookingAlong(const Vector3f& view, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f basis;
    if (!LookRotationToMatrix(view, up, basis))
        return false;
    out = QuaternionFromRotationMatrix(basis);
    return true;
}

Quaternionf QuaternionFromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    // Must come before the divisions below, which a zero length would turn into non-finite
    // directions.
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::Identity();
    Matrix3x3f rotation;
    rotation.FromToRotation(from / fromLength, to / toLength);
    return QuaternionFromRotationMatrix(rotation);
}
