#pragma once
// Small value helpers (TransformMath) shared by the space conversions and the world-pose
// assignment. Internal to the transform module.
#include <cmath>
#include <cstdint>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/transform/TransformTree.h"

struct TransformMath
{
    // Scale components this small are treated as 1 when inverted.
    static constexpr float kInverseScaleEpsilon = 1e-9f;

    // v rotated by the unit quaternion q; inline, since every level of a world
    // walk does one.
    static Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
    {
        const Vector3f u(q.x, q.y, q.z);
        const Vector3f t = Cross(u, v) * 2.0f;
        return v + t * q.w + Cross(u, t);
    }

    static Quaternionf Conj(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }

    // -1 where the sign bit is set (so -0.0 counts as negative), else +1.
    static float SignOf(float value) { return std::signbit(value) ? -1.0f : 1.0f; }

    // The rotation q seen through the reflection given by the signs of s; its own
    // inverse.
    static Quaternionf Mirror(const Quaternionf& q, const Vector3f& s)
    {
        const float sx = SignOf(s.x);
        const float sy = SignOf(s.y);
        const float sz = SignOf(s.z);
        return Quaternionf(q.x * sy * sz, q.y * sx * sz, q.z * sx * sy, q.w);
    }

    // v negated where s is below 0 (-0.0 does not flip).
    static Vector3f Flip(const Vector3f& v, const Vector3f& s)
    {
        return Vector3f(s.x < 0.0f ? -v.x : v.x, s.y < 0.0f ? -v.y : v.y, s.z < 0.0f ? -v.z : v.z);
    }

    static float InverseComponent(float value) { return std::fabs(value) < kInverseScaleEpsilon ? 1.0f : 1.0f / value; }

    static Vector3f InverseScale(const Vector3f& s)
    {
        return Vector3f(InverseComponent(s.x), InverseComponent(s.y), InverseComponent(s.z));
    }

    // q / |q|, or the identity when q is (nearly) all zeros.
    static Quaternionf NormalizeSafe(const Quaternionf& q)
    {
        const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!(lengthSquared > 1e-30f))
            return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
    }

    static Matrix3x3f RotationMatrix(const Quaternionf& q)
    {
        const float x = q.x;
        const float y = q.y;
        const float z = q.z;
        const float w = q.w;
        Matrix3x3f m;
        m.m_Data[0] = 1.0f - 2.0f * (y * y + z * z);
        m.m_Data[1] = 2.0f * (x * y + w * z);
        m.m_Data[2] = 2.0f * (x * z - w * y);
        m.m_Data[3] = 2.0f * (x * y - w * z);
        m.m_Data[4] = 1.0f - 2.0f * (x * x + z * z);
        m.m_Data[5] = 2.0f * (y * z + w * x);
        m.m_Data[6] = 2.0f * (x * z + w * y);
        m.m_Data[7] = 2.0f * (y * z - w * x);
        m.m_Data[8] = 1.0f - 2.0f * (x * x + y * y);
        return m;
    }

    // a · b.
    static Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
    {
        Matrix3x3f out;
        for (int c = 0; c < 3; ++c)
        {
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
        }
        return out;
    }

    static Matrix3x3f Transposed(const Matrix3x3f& m)
    {
        Matrix3x3f out = m;
        out.Transpose();
        return out;
    }

    // m · diag(s): column c scaled by s[c].
    static Matrix3x3f ScaleColumns(const Matrix3x3f& m, const Vector3f& s)
    {
        Matrix3x3f out = m;
        for (int c = 0; c < 3; ++c)
        {
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) *= s[c];
        }
        return out;
    }

    // diag(s) · m: row r scaled by s[r].
    static Matrix3x3f ScaleRows(const Matrix3x3f& m, const Vector3f& s)
    {
        Matrix3x3f out = m;
        for (int c = 0; c < 3; ++c)
        {
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) *= s[r];
        }
        return out;
    }
};

// The slots from a slot up to slot 0, to be walked from the root down. Deep
// hierarchies take one temporary block instead of the stack buffer.
class TransformAncestorPath
{
public:
    TransformAncestorPath(const TransformTree& tree, int32_t slot)
    {
        uint32_t depth = 0;
        for (int32_t s = slot; s >= 0; s = tree.m_Parents[s])
            ++depth;
        if (depth > kStackSlots)
        {
            m_Slots = static_cast<int32_t*>(AllocateLabeled(depth * sizeof(int32_t), alignof(int32_t), kMemTempAlloc,
                                                            kAllocateOptionNone, __FILE__, __LINE__));
            if (m_Slots == nullptr)
            {
                // Reported by the allocator; the conversion then covers no level.
                m_Slots = m_Stack;
                return;
            }
        }
        for (int32_t s = slot; s >= 0; s = tree.m_Parents[s])
            m_Slots[m_Count++] = s;
    }
    ~TransformAncestorPath()
    {
        if (m_Slots != m_Stack)
            FreeLabeled(m_Slots, kMemTempAlloc);
    }
    TransformAncestorPath(const TransformAncestorPath&) = delete;
    TransformAncestorPath& operator=(const TransformAncestorPath&) = delete;

    uint32_t Count() const { return m_Count; }
    // Index 0 is slot 0 (the root), the last index the slot itself.
    int32_t FromRoot(uint32_t index) const { return m_Slots[m_Count - 1 - index]; }

private:
    static constexpr uint32_t kStackSlots = 64;
    int32_t m_Stack[kStackSlots];
    int32_t* m_Slots = m_Stack;
    uint32_t m_Count = 0;
};
