/*
 * Converts a joint's rotation to and from three muscle values through the joint's axes, and bends
 * a limb of three nodes towards a goal and a hint. The limb routines read positions from the
 * global pose and leave their result in the local pose. They do not bring the global pose fully up
 * to date again, so it has to be recomputed from the local one before the next of them reads it.
 */
#include "Runtime/animation/sorvik/Axes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// Slightly below π/2, so that the tangent of a clamped half angle stays finite.
constexpr float kHalfAngleLimit = 1.5707954f;

// Scales a muscle value by the limit on its side. With limits -0.5 and 1.0, -1 gives -0.5 rad and
// 0.5 gives 0.5 rad. Nothing is clamped, so 2 gives 2.0. A limit of 0 locks that side, and one of
// the opposite sign passes the value through.
float LimitToAngle(float m, float lo, float hi)
{
    if (m < 0.0f)
        return lo < 0.0f ? m * -lo : (lo > 0.0f ? m : 0.0f);
    return hi > 0.0f ? m * hi : (hi < 0.0f ? m : 0.0f);
}

// The way back: with a lower limit of -0.5, -0.25 rad gives -0.5. The zero case also keeps the
// division away from a limit of 0.
float AngleToLimit(float theta, float lo, float hi)
{
    if (theta < 0.0f)
        return lo < 0.0f ? -theta / lo : (lo > 0.0f ? theta : 0.0f);
    return hi > 0.0f ? theta / hi : (hi < 0.0f ? theta : 0.0f);
}

// θ wrapped into [−π, π) with its sign kept.
float WrapAngle(float theta)
{
    // For 4 this gives 4 - 2π, about -2.28; for -4 the same magnitude is negated to 2.28.
    const float magnitude = std::fmod(std::fabs(theta) + kPi, 2.0f * kPi) - kPi;
    return std::signbit(theta) ? -magnitude : magnitude;
}

// Keeps a division by w finite near a half turn. A tiny negative w also becomes +1e-6.
float SafeW(float w)
{
    return std::fabs(w) < 1e-6f ? 1e-6f : w;
}

const Axes* NodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t index = skeleton.nodes.Get()[node].axesIndex;
    if (index < 0 || static_cast<uint32_t>(index) >= skeleton.axesCount)
        return nullptr;
    return skeleton.axes.Get() + index;
}

// The X axis of a unit quaternion.
float3 QuatAxisX(const float4& q)
{
    return {2.0f * (q.x * q.x + q.w * q.w) - 1.0f, 2.0f * (q.x * q.y + q.z * q.w), 2.0f * (q.x * q.z - q.y * q.w),
            0.0f};
}
} // namespace

void SkeletonMusclesToLocalRotation(const Skeleton& skeleton, SkeletonPose& local, const float4& v, int32_t node)
{
    const Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        // Without axes the values are x, y and z over w: (1, 0, 0) becomes a quarter turn about x.
        local.m_X[node].q = QuatNormalize({v.x, v.y, v.z, 1.0f});
        return;
    }
    float4 t;
    if (axes->type == 3)
    {
        // Type 3 takes the values as angles in radians, with no limits or signs applied: the x
        // turn first, then y, then z.
        const float sx = std::sin(v.x * 0.5f), cx = std::cos(v.x * 0.5f);
        const float sy = std::sin(v.y * 0.5f), cy = std::cos(v.y * 0.5f);
        const float sz = std::sin(v.z * 0.5f), cz = std::cos(v.z * 0.5f);
        t = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
             cx * cy * cz + sx * sy * sz};
    }
    else
    {
        const float in[3] = {v.x, v.y, v.z};
        const float lo[3] = {axes->min.x, axes->min.y, axes->min.z};
        const float hi[3] = {axes->max.x, axes->max.y, axes->max.z};
        const float sg[3] = {axes->sgn.x, axes->sgn.y, axes->sgn.z};
        float h[3];
        for (int k = 0; k < 3; ++k)
        {
            // With an upper limit of 1, a muscle of 0.5 gives 0.5 rad and a half tangent of
            // tan(0.25), about 0.255. Of sgn only the sign counts; it mirrors the axis.
            const float theta = WrapAngle(LimitToAngle(in[k], lo[k], hi[k]));
            const float eta = std::clamp(theta * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
            h[k] = std::signbit(sg[k]) ? -std::tan(eta) : std::tan(eta);
        }
        // Type 1 is the y/z swing times the x turn, type 2 the same factors swapped; otherwise the
        // three half tangents form one turn.
        if (axes->type == 1)
            t = QuatNormalize({h[0], h[1] + h[0] * h[2], h[2] - h[0] * h[1], 1.0f});
        else if (axes->type == 2)
            t = QuatNormalize({h[0], h[1] - h[0] * h[2], h[2] + h[0] * h[1], 1.0f});
        else
            t = QuatNormalize({h[0], h[1], h[2], 1.0f});
    }
    local.m_X[node].q = QuatNormalize(QuatMul(QuatMul(axes->preQ, t), QuatConj(axes->postQ)));
}

float4 SkeletonLocalRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const float4 q = local.m_X[node].q;
    const Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
        return q * (1.0f / SafeW(q.w));
    const float4 t = QuatNormalize(QuatMul(QuatMul(QuatConj(axes->preQ), q), axes->postQ));
    float theta[3];
    if (axes->type == 3)
    {
        float s = 2.0f * (t.z * t.x - t.y * t.w);
        // Near a quarter turn about y, the x and z turns share one axis and cannot be told apart.
        // The other branch gives the whole turn to x and sets z to 0.
        if (s * s < 0.99999595f)
        {
            theta[0] = std::atan2(2.0f * (t.y * t.z + t.x * t.w), t.w * t.w - t.x * t.x - t.y * t.y + t.z * t.z);
            theta[1] = -std::asin(s);
            theta[2] = std::atan2(2.0f * (t.x * t.y + t.z * t.w), t.w * t.w + t.x * t.x - t.y * t.y - t.z * t.z);
        }
        else
        {
            // Rounding can push s past 1, where asin has no result.
            s = std::clamp(s, -1.0f, 1.0f);
            const float zx = 2.0f * t.z * t.x, zw = 2.0f * t.z * t.w, yw = 2.0f * t.y * t.w, xy = 2.0f * t.x * t.y;
            theta[0] = std::atan2(2.0f * (zx * zw + yw * xy), yw * yw + zw * zw - zx * zx - xy * xy);
            theta[1] = -std::asin(s);
            theta[2] = 0.0f;
        }
    }
    else
    {
        // Dividing by w recovers the unnormalised vector the other conversion built.
        const float inv = 1.0f / SafeW(t.w);
        const float gx = t.x * inv, gy = t.y * inv, gz = t.z * inv;
        float h[3];
        if (axes->type == 1)
        {
            // Solves the type 1 product. Half tangents (1, 2, 3) were stored as (1, 5, 1); here d
            // is 2, giving (5 - 1) / 2 = 2 and (1 + 5) / 2 = 3. d is at least 1.
            const float d = 1.0f + gx * gx;
            h[0] = gx, h[1] = (gy - gz * gx) / d, h[2] = (gz + gy * gx) / d;
        }
        else if (axes->type == 2)
        {
            const float d = 1.0f + gx * gx;
            h[0] = gx, h[1] = (gy + gz * gx) / d, h[2] = (gz - gy * gx) / d;
        }
        else
        {
            h[0] = gx, h[1] = gy, h[2] = gz;
        }
        const float sg[3] = {axes->sgn.x, axes->sgn.y, axes->sgn.z};
        for (int k = 0; k < 3; ++k)
            theta[k] = 2.0f * std::atan(std::signbit(sg[k]) ? -h[k] : h[k]);
    }
    return {AngleToLimit(theta[0], axes->min.x, axes->max.x), AngleToLimit(theta[1], axes->min.y, axes->max.y),
            AngleToLimit(theta[2], axes->min.z, axes->max.z), 0.0f};
}

// Turns the rotation by the shortest arc that brings its bone axis onto the reference's. The
// result is both stored in rotation and returned.
float4 AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
        return rotation;
    const float3 xa = QuatAxisX(QuatNormalize(QuatMul(reference, axes->postQ)));
    const float3 xb = QuatAxisX(QuatNormalize(QuatMul(rotation, axes->postQ)));
    const float3 axis = Cross(xb, xa);
    // Cross product and dot plus lengths give the arc's quaternion before scaling: for
    // perpendicular unit vectors both parts are 1, a quarter turn.
    const float4 f{axis.x, axis.y, axis.z, Dot3(xa, xb) + Length3(xa) * Length3(xb)};
    rotation = QuatNormalize(QuatMul(f, rotation));
    return rotation;
}

void LimbStretch(const Skeleton&, int32_t top, int32_t middle, int32_t end, const float3& goal, const float4& tolerance,
                 SkeletonPose& local, const SkeletonPose& global)
{
    const float3& a = global.m_X[top].t;
    const float3& b = global.m_X[middle].t;
    const float3& c = global.m_X[end].t;
    const float reach = Length3(b - a) + Length3(c - b);
    if (!(reach > 0.0f))
        return;
    const float h = tolerance.x;
    const float r = Length3(goal - a) / reach;
    if (!(r > 1.0f - h) || !(h > 0.0f))
        return;
    // The stretch sets in smoothly. With h = 0.1, a goal at 0.9 of the reach leaves the limb as it
    // is, at 1.0 lengthens it by 2.5 percent, and from 1.1 on by the full 10.
    const float k = std::clamp((r - (1.0f - h)) / (2.0f * h), 0.0f, 1.0f);
    const float f = 1.0f + h * k * k;
    local.m_X[middle].t = local.m_X[middle].t * f;
    local.m_X[end].t = local.m_X[end].t * f;
}

void LimbSolveGoal(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& goal,
                   SkeletonPose& local, SkeletonPose& global, float weight)
{
    const float4 oldTop = local.m_X[top].q;
    const float4 oldMiddle = local.m_X[middle].q;

    // The middle joint loses its y value and a tenth of its z value before the bend is measured,
    // so its global nodes are recomputed first.
    float4 m = SkeletonLocalRotationToMuscles(skeleton, local, middle);
    m = {m.x, 0.0f, m.z * 0.9f, 0.0f};
    SkeletonMusclesToLocalRotation(skeleton, local, m, middle);
    SkeletonPoseComputeGlobalNode(skeleton, local, global, end, middle);

    const float3 a = global.m_X[top].t;
    const float3 b = global.m_X[middle].t;
    const float3 c = global.m_X[end].t;
    const float lengthA = Length3(b - a);
    const float lengthB = Length3(c - b);
    const float lengthC = Length3(c - a);
    const float lengthD = Length3(goal - a);
    const float denominator = 2.0f * lengthA * lengthB;
    // The law of cosines gives the present angle at the middle joint (alpha) and the one that puts
    // the end at the goal's distance (beta). With both bones 1 long, an end at √2 and a goal at 1,
    // these are 90 and 60 degrees, so the joint closes by 30. The clamp turns a goal out of reach
    // into a straight limb.
    const float alpha =
        std::acos(std::clamp((lengthA * lengthA + lengthB * lengthB - lengthC * lengthC) / denominator, -1.0f, 1.0f));
    const float beta =
        std::acos(std::clamp((lengthA * lengthA + lengthB * lengthB - lengthD * lengthD) / denominator, -1.0f, 1.0f));
    const float3 u = Normalize3(Cross(b - a, c - b));
    const float half = (alpha - beta) * 0.5f;
    const float4 r{u.x * std::sin(half), u.y * std::sin(half), u.z * std::sin(half), std::cos(half)};
    global.m_X[middle].q = QuatNormalize(QuatMul(r, global.m_X[middle].q));

    SkeletonPoseComputeLocalNode(skeleton, global, local, middle, middle);
    const float4 newMiddle = local.m_X[middle].q;
    // A weight of 0 brings back the old rotation, the muscle change above included.
    local.m_X[middle].q = QuatNormalize(oldMiddle + (QuatAlign(oldMiddle, newMiddle) - oldMiddle) * weight);
    SkeletonPoseComputeGlobalNode(skeleton, local, global, end, middle);

    // The distance now being set, the top joint swings the end onto the line to the goal.
    const float3 e = global.m_X[end].t - a;
    const float3 d = goal - a;
    const float3 axis = Cross(e, d);
    const float4 f = QuatNormalize({axis.x, axis.y, axis.z, Dot3(e, d) + Length3(e) * Length3(d)});
    global.m_X[top].q = QuatNormalize(QuatMul(f, global.m_X[top].q));
    SkeletonPoseComputeLocalNode(skeleton, global, local, top, top);

    const float rest = 1.0f - weight;
    // The old top rotation fades quickly: weight 0 restores it, 0.5 keeps about 6 percent of it, 1
    // none.
    const float back = rest * rest * rest * rest;
    const float4 newTop = local.m_X[top].q;
    local.m_X[top].q = QuatNormalize(newTop + (QuatAlign(newTop, oldTop) - newTop) * back);
}

void LimbSolveHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint,
                   SkeletonPose& local, SkeletonPose& global, float weight, float threshold)
{
    const float3 a = global.m_X[top].t;
    const float3 b = global.m_X[middle].t;
    const float3 c = global.m_X[end].t;
    float3 n = c - a;
    if (!(Length3(n) > 0.0f))
        return;
    n = Normalize3(n);
    const float3 ab = b - a;
    const float3 ap = hint - a;
    // Only the parts across the line from top to end matter, so the limb turns about that line and
    // its end stays put. If either part is zero there is no direction to turn to.
    const float3 g = ab - n * Dot3(ab, n);
    const float3 h = ap - n * Dot3(ap, n);
    const float lengthG = Length3(g);
    const float lengthH = Length3(h);
    if (!(lengthG > 0.0f) || !(lengthH > 0.0f))
        return;
    const float bend = (Length3(ab) + Length3(c - b)) * threshold;
    if (lengthG <= bend)
        return;
    // Fades the hint in as the limb bends. With bones of 1 and 1 and a threshold of 0.1, bend is
    // 0.2: an offset of 0.3 gives half strength, 0.4 or more full strength.
    const float k = lengthG > 2.0f * bend ? 1.0f : 1.0f - (2.0f * bend - lengthG) / (2.0f * bend - bend);
    const float s = k * weight;
    // Scaling just the vector part shortens the turn, from none at 0 to the full one at 1.
    const float3 axis = Cross(g, h) * s;
    const float4 f{axis.x, axis.y, axis.z, Dot3(g, h) + lengthG * lengthH};
    global.m_X[top].q = QuatNormalize(QuatMul(f, global.m_X[top].q));
    SkeletonPoseComputeLocalNode(skeleton, global, local, top, top);
}
} // namespace sorvik
