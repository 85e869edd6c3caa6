/*
 * Turns sampled clip curves into body movement and provides the operations that blend such
 * results. EvaluateClipRootMotion reads the previous and current samples, builds body transforms
 * from motion curves or from the root, and closes the loop gap. It then takes the step between the
 * two times and derives velocities and foot deltas from it. Mixing either clears a record, adds
 * weighted inputs and then normalizes with the sum of those weights, or lerps one record towards
 * another. The functions share no state: everything lives in the caller's RootMotionOutput, whose
 * deltaTime links velocities to displacements.
 */
#include "Runtime/animation/sorvik/RootMotion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
// Slots are offsets into m_IndexArray. A transform takes seven consecutive entries, three for
// translation and four for rotation, which is why these constants step by 7.
constexpr int32_t kMotionSlot = 0;
constexpr int32_t kRootSlot = 7;
constexpr int32_t kLeftFootSlot = 14;
constexpr int32_t kRightFootSlot = 21;
constexpr uint32_t kRootBit = 0;
constexpr uint32_t kLeftFootBit = 56;
constexpr uint32_t kRightFootBit = 57;

// Gathers one transform through the index array. A negative index, or one at or past count, marks
// a component without data and yields the fallback, so a slot with no curves comes out as the
// identity. Passing count 0 has the same effect on the whole slot, and read is then not called.
template <typename TRead>
xform SlotXform(const ClipMuscleConstant& constant, int32_t slot, uint32_t count, TRead read)
{
    auto get = [&](int32_t s, float fallback)
    {
        const int32_t index = constant.m_IndexArray[s];
        return index < 0 || static_cast<uint32_t>(index) >= count ? fallback : read(static_cast<uint32_t>(index));
    };
    xform x;
    x.t = {get(slot, 0.0f), get(slot + 1, 0.0f), get(slot + 2, 0.0f), 0.0f};
    x.q = QuatNormalize({get(slot + 3, 0.0f), get(slot + 4, 0.0f), get(slot + 5, 0.0f), get(slot + 6, 1.0f)});
    return x;
}

// A null value array is treated as zero values, which gives the identity instead of a null read.
xform OutputXform(const ClipMuscleConstant& constant, const ClipOutput& output, int32_t slot)
{
    const float* values = output.m_Values;
    return SlotXform(constant, slot, values != nullptr ? output.m_Count : 0,
                     [values](uint32_t i) { return values[i]; });
}

// Reads the slot's value at the clip's start or stop from the delta table, through the same
// indices as the sampled values, so the results compare directly with OutputXform.
xform DeltaXform(const ClipMuscleConstant& constant, int32_t slot, bool stop)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.data();
    return SlotXform(constant, slot, deltas != nullptr ? constant.m_ValueArrayDelta.size() : 0,
                     [deltas, stop](uint32_t i) { return stop ? deltas[i].m_Stop : deltas[i].m_Start; });
}

xform XformInverse(const xform& x)
{
    return XformInvMul(x, XformIdentity());
}

// Position and rotation only, scale 1.
xform RigidInvMul(const xform& a, const xform& b)
{
    xform result;
    result.t = QuatRotate(QuatConj(a.q), b.t - a.t);
    result.q = QuatMul(QuatConj(a.q), b.q);
    return result;
}

// Builds a unit quaternion from degrees of any size. std::remainder brings the angle into -180 to
// 180, so 270 becomes -90 and the result is about (0, -0.707, 0, 0.707). An infinite or NaN input
// ends as the identity.
float4 RotationAboutY(float degrees)
{
    float wrapped = std::remainder(degrees, 360.0f);
    if (!std::isfinite(wrapped))
        wrapped = 0.0f;
    const float half = std::clamp(wrapped * 0.017453292f * 0.5f, -1.5707954f, 1.5707954f);
    return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

// Keeps a division by w finite. Values within 1e-6 of zero, negative ones included, become +1e-6;
// others pass with their sign.
float DivisorOf(float w)
{
    return std::fabs(w) < 1e-6f ? 1e-6f : w;
}

// Reflects across the plane x = 0: translation x changes sign, and so do the rotation's y and z
// parts, because a reflection reverses turns about axes lying in the plane. Scale is left alone.
void MirrorXform(xform& x)
{
    x.t = {-x.t.x, x.t.y, x.t.z, 0.0f};
    x.q = {x.q.x, -x.q.y, -x.q.z, x.q.w};
}

// q and -q are the same rotation, so q is flipped to the accumulator's side first; otherwise two
// nearly equal rotations could cancel. With a zero accumulator the dot product is 0 and the first
// input goes in unflipped.
float4 QuatAccumulate(const float4& accumulator, const float4& q, float w)
{
    const float4 aligned = Dot4(accumulator, q) < 0.0f ? -q : q;
    return accumulator + aligned * w;
}

// Scale is not accumulated and keeps the value the accumulator was cleared to.
void AccumulateXform(xform& accumulator, const xform& input, float w)
{
    accumulator.t = accumulator.t + input.t * w;
    accumulator.q = QuatAccumulate(accumulator.q, input.q, w);
}

float4 FinishRotation(const float4& q, float weightSum)
{
    const float missing = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    return QuatNormalize(q + float4{0.0f, 0.0f, 0.0f, missing});
}

// Blends in place, scale included, unlike AccumulateXform. The rotation is a normalized linear
// blend towards the input quaternion aligned with the output, so it takes the shorter way round.
void LerpXform(xform& output, const xform& input, float t)
{
    output.t = output.t + (input.t - output.t) * t;
    output.s = output.s + (input.s - output.s) * t;
    const float4 target = QuatAlign(output.q, input.q);
    output.q = QuatNormalize(output.q + (target - output.q) * t);
}

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

bool RootGroupSelected(bool all, bool hasMask, const HumanPoseMask& mask)
{
    return all || (hasMask && mask.Test(kRootBit));
}

// Used alike for start, stop, current and previous heights; they must share one definition of
// height, or the differences between them would contain false vertical motion.
float LowestFootY(float y, const xform& left, const xform& right)
{
    return std::min({y, left.t.y, right.t.y});
}

// Foot delta of one foot: the current foot carried by the step, in the space
// of the previous foot.
void FootDelta(const xform& delta, const xform& current, const xform& previous, float deltaTime, xform& footDelta,
               float& speed, float& angularSpeed)
{
    // The body-space foot is moved by the body's step, so a foot planted on the ground while the
    // body advances gives a delta near the identity and a speed near 0. deltaTime must not be
    // zero; the caller checks that.
    xform moved;
    moved.t = delta.t + QuatRotate(delta.q, Mul(delta.s, current.t));
    moved.q = QuatMul(delta.q, current.q);
    moved.s = current.s;
    footDelta = XformInvMul(previous, moved);
    speed = Length3(footDelta.t) / deltaTime;
    // Twice the arctangent of each vector part over w gives an angle per axis. A quarter turn
    // about y has y = w = 0.707, so the angle is 2 * atan(1), or 1.571 radians.
    const float w = DivisorOf(footDelta.q.w);
    const float3 angles{2.0f * std::atan(footDelta.q.x / w), 2.0f * std::atan(footDelta.q.y / w),
                        2.0f * std::atan(footDelta.q.z / w), 0.0f};
    angularSpeed = Length3(angles) / deltaTime;
}
} // namespace

float4 QuatHeading(const float4& q)
{
    const float3 up{0.0f, 1.0f, 0.0f, 0.0f};
    const float3 u = QuatRotate(q, up);
    const float3 axis = Cross(u, up);
    // The cross product together with the dot product plus the length is the unnormalized
    // quaternion that turns u onto the vertical. Applied after q it cancels the tilt, leaving a
    // rotation whose x and z parts are zero up to rounding.
    const float4 toVertical{axis.x, axis.y, axis.z, u.y + Length3(u)};
    const float4 aligned = QuatMul(toVertical, q);
    return QuatNormalize({0.0f, aligned.y, 0.0f, aligned.w});
}

xform UnwrapCycles(const xform& x, const xform& start, const xform& stop, float cycles, float speed)
{
    if (cycles == 0.0f || !std::isfinite(cycles))
        return x;
    // The cycle count is read relative to the playing direction: with a positive speed -1 steps
    // back, with a negative speed +1 does. A speed of 0 counts as positive, so the sign of cycles
    // decides alone.
    const bool reverse = (cycles < 0.0f) != (speed < 0.0f);
    const xform& from = reverse ? stop : start;
    const xform& to = reverse ? start : stop;
    // K maps the from transform onto the to transform, that is to * inverse(from), with scale left
    // out. Applying it to a pose moves the pose on by one cycle.
    xform k;
    k.q = QuatMul(to.q, QuatConj(from.q));
    k.t = to.t + QuatRotate(to.q, QuatRotate(QuatConj(from.q), from.t * -1.0f));
    // K applied |n| times: composition is associative, so squaring gives the
    // same transform without a loop as long as the cycle count.
    xform l = XformIdentity();
    double n = std::fabs(static_cast<double>(cycles));
    // The cap keeps the conversion to a 64-bit integer in range. The conversion also drops
    // fractions, so 2.9 cycles count as 2.
    n = std::min(n, 1e18);
    auto count = static_cast<uint64_t>(n);
    // Binary powers: a set bit multiplies the current power of K into l, then K is squared. For 5
    // cycles, binary 101, l takes K and then K^4. With a start at x = 0, a stop at x = 2 and no
    // turning, 3 cycles add 6 to x.
    while (count != 0)
    {
        if ((count & 1u) != 0)
        {
            l.t = l.t + QuatRotate(l.q, k.t);
            l.q = QuatMul(l.q, k.q);
        }
        xform squared;
        squared.t = k.t + QuatRotate(k.q, k.t);
        squared.q = QuatMul(k.q, k.q);
        k = squared;
        count >>= 1;
    }
    xform result;
    result.t = l.t + QuatRotate(l.q, x.t);
    result.q = QuatMul(l.q, x.q);
    result.s = x.s;
    return result;
}

void ResetRootMotionOutput(RootMotionOutput& output)
{
    output = RootMotionOutput{};
}

// Starting from identity rotations would add an extra share of identity to the blended sum, so all
// seven rotations start at zero. Until NormalizeRootMotionOutput has run, they are sums and not
// usable rotations.
void ClearRootMotionOutputForBlend(RootMotionOutput& output)
{
    const float deltaTime = output.deltaTime;
    output = RootMotionOutput{};
    output.deltaTime = deltaTime;
    for (xform* x : {&output.rootInMotionX, &output.motionX, &output.motionStartX, &output.motionStopX,
                     &output.leftFootDeltaX, &output.rightFootDeltaX, &output.targetX})
        x->q = float4{};
}

// Undoes the division in SetRootMotionVelocities, so a blended velocity becomes a displacement
// over this record's own deltaTime.
float3 RootMotionDeltaPosition(const RootMotionOutput& output)
{
    return AsFloat3(output.velocity) * output.deltaTime;
}

// Inverse of SetRootMotionAngularVelocity: velocity times time is a vector along the axis whose
// length is the angle in radians. A zero angle returns early because the axis is found by dividing
// by it.
float4 RootMotionDeltaRotation(const RootMotionOutput& output)
{
    const float3 v = AsFloat3(output.angularVelocity) * output.deltaTime;
    const float a = Length3(v);
    if (a == 0.0f || !std::isfinite(a))
        return QuatIdentity();
    const float3 axis = v * (std::sin(a / 2.0f) / a);
    return {axis.x, axis.y, axis.z, std::cos(a / 2.0f)};
}

// With a zero deltaTime both velocities become zero instead of infinite.
void SetRootMotionVelocities(RootMotionOutput& output, const xform& delta)
{
    const float3 velocity = output.deltaTime != 0.0f ? delta.t * (1.0f / output.deltaTime) : float3{};
    output.velocity = {velocity.x, velocity.y, velocity.z, 0.0f};
    SetRootMotionAngularVelocity(output, delta.q);
}

void SetRootMotionAngularVelocity(RootMotionOutput& output, const float4& deltaRotation)
{
    output.angularVelocity = float4{};
    const float4 q = QuatNormalize(deltaRotation);
    const float o = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (output.deltaTime == 0.0f || o == 0.0f)
        return;
    // The vector part's length is the sine of half the angle, and the square root rebuilds the
    // cosine as a non-negative number, so the angle lies between 0 and pi. The max guards against
    // a length rounded slightly above 1.
    const float angle = 2.0f * std::atan(o / std::sqrt(std::max(1.0f - o * o, 0.0f)));
    const float k = angle / (o * output.deltaTime);
    output.angularVelocity = {q.x * k, q.y * k, q.z * k, 0.0f};
}

void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipTimeInput& input, const ClipOutput& previous,
                            const ClipOutput& current, RootMotionOutput& output, bool human)
{
    // The early return below and the skipped foot step at the end both rely on this reset:
    // whatever is not computed stays identity or zero.
    ResetRootMotionOutput(output);
    const bool hasMotion = ClipHasMotionCurves(constant);
    const bool useRoot = human || ClipHasRootCurves(constant);
    if (!hasMotion && !useRoot)
        return;

    // Receive the cycle counts at the previous and the current time. Their difference tells how
    // many loop ends the step crossed.
    float cp = 0.0f;
    float cc = 0.0f;
    const float up = ClipNormalizedTime(constant, input, true, cp);
    const float uc = ClipNormalizedTime(constant, input, false, cc);

    const xform rootPrevious = OutputXform(constant, previous, kRootSlot);
    const xform rootCurrent = OutputXform(constant, current, kRootSlot);
    xform leftPrevious, leftCurrent, rightPrevious, rightCurrent;
    if (human)
    {
        leftPrevious = OutputXform(constant, previous, kLeftFootSlot);
        leftCurrent = OutputXform(constant, current, kLeftFootSlot);
        rightPrevious = OutputXform(constant, previous, kRightFootSlot);
        rightCurrent = OutputXform(constant, current, kRightFootSlot);
    }

    xform start, stop, body;
    float3 previousPosition;
    float4 previousRotation;
    // Dedicated motion curves are taken as they are: no heading extraction, offsets or pinning
    // apply to them, here or in the later cleanup of delta.
    if (hasMotion)
    {
        start = DeltaXform(constant, kMotionSlot, false);
        stop = DeltaXform(constant, kMotionSlot, true);
        const xform bodyPrevious = OutputXform(constant, previous, kMotionSlot);
        body = OutputXform(constant, current, kMotionSlot);
        previousPosition = bodyPrevious.t;
        previousRotation = bodyPrevious.q;
        output.horizontalMotionWeight = 0.0f;
    }
    else
    {
        start = DeltaXform(constant, kRootSlot, false);
        stop = DeltaXform(constant, kRootSlot, true);
        body = rootCurrent;
        // Only the turn about the vertical belongs to the body. Lean and pitch stay in the root's
        // transform relative to the body, computed further down.
        start.q = QuatHeading(start.q);
        stop.q = QuatHeading(stop.q);
        body.q = QuatHeading(body.q);
        previousPosition = rootPrevious.t;
        // Replaces the root height by the lowest of root and feet at all four moments. The feet
        // are stored relative to the root, so they are first brought into the root's parent space.
        if (human && constant.m_HeightFromFeet)
        {
            const xform& goal0 = constant.m_DeltaPose.m_GoalArray[0].m_X;
            const xform& goal1 = constant.m_DeltaPose.m_GoalArray[1].m_X;
            const xform leftStart = XformMul(constant.m_StartX, constant.m_LeftFootStartX);
            const xform rightStart = XformMul(constant.m_StartX, constant.m_RightFootStartX);
            // The goal delta leads from the foot's stop transform to its start transform, so
            // multiplying the start by its inverse recovers the stop.
            const xform leftStop = XformMul(constant.m_StopX, XformMul(constant.m_LeftFootStartX, XformInverse(goal0)));
            const xform rightStop =
                XformMul(constant.m_StopX, XformMul(constant.m_RightFootStartX, XformInverse(goal1)));
            start.t.y = LowestFootY(start.t.y, leftStart, rightStart);
            stop.t.y = LowestFootY(stop.t.y, leftStop, rightStop);
            body.t.y = LowestFootY(body.t.y, XformMul(rootCurrent, leftCurrent), XformMul(rootCurrent, rightCurrent));
            previousPosition.y = LowestFootY(previousPosition.y, XformMul(rootPrevious, leftPrevious),
                                             XformMul(rootPrevious, rightPrevious));
        }
        // Moves the whole path by one constant, which leaves its shape intact. With a level of 0.1
        // and a start height of 0.9, the second form gives -0.8 and the start lands exactly on
        // 0.1.
        float3 offset{0.0f, constant.m_Level, 0.0f, 0.0f};
        if (constant.m_KeepOriginalPositionY)
            offset.y = constant.m_Level - start.t.y;
        if (constant.m_KeepOriginalPositionXZ)
        {
            offset.x = -start.t.x;
            offset.z = -start.t.z;
        }
        // One rotation is applied from the left to all four headings. Cancelling the start heading
        // first makes the start equal to the orientation offset alone. It must be built before
        // start.q is overwritten below.
        float4 r = RotationAboutY(constant.m_OrientationOffsetY);
        if (constant.m_KeepOriginalOrientation)
            r = QuatMul(r, QuatConj(start.q));
        start.t = start.t + offset;
        stop.t = stop.t + offset;
        body.t = body.t + offset;
        previousPosition = previousPosition + offset;
        start.q = QuatNormalize(QuatMul(r, start.q));
        stop.q = QuatNormalize(QuatMul(r, stop.q));
        body.q = QuatNormalize(QuatMul(r, body.q));
        // Pinning to the start value removes that component from the body's motion. The root is
        // later expressed relative to this body, so the movement is not lost but shows up there.
        // Previous and current must be pinned alike, or the step would hold a jump.
        if (constant.m_LoopBlendOrientation)
        {
            previousRotation = start.q;
            stop.q = start.q;
            body.q = start.q;
        }
        else
            previousRotation = QuatNormalize(QuatMul(r, QuatHeading(rootPrevious.q)));
        if (constant.m_LoopBlendPositionY)
        {
            stop.t.y = start.t.y;
            body.t.y = start.t.y;
            previousPosition.y = start.t.y;
        }
        if (constant.m_LoopBlendPositionXZ)
        {
            for (float3* p : {&stop.t, &body.t, &previousPosition})
            {
                p->x = start.t.x;
                p->z = start.t.z;
            }
            output.horizontalMotionWeight = 0.0f;
        }
        else
            output.horizontalMotionWeight = 1.0f;
    }

    // Computed only after offsets and pinning, so that body times rootInBody gives back the
    // sampled root. Changing body between the two would break that.
    xform bodyPrevious;
    bodyPrevious.t = previousPosition;
    bodyPrevious.q = previousRotation;
    xform rootInBody = RigidInvMul(body, rootCurrent);
    xform rootInBodyPrevious = RigidInvMul(bodyPrevious, rootPrevious);

    // Closes the gap between the last and first frame. d and g are the correction, in the stop
    // transform's own space, that turns the root-in-body at the stop into the one at the start. It
    // is applied in proportion to normalized time: nothing at 0, a quarter of d at 0.25, and at 1
    // the pose meets the start.
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        const float3 ts = QuatRotate(QuatConj(start.q), constant.m_StartX.t - start.t);
        const float4 qs = QuatMul(QuatConj(start.q), constant.m_StartX.q);
        const float3 te = QuatRotate(QuatConj(stop.q), constant.m_StopX.t - stop.t);
        const float4 qe = QuatMul(QuatConj(stop.q), constant.m_StopX.q);
        const float3 d = QuatRotate(QuatConj(qe), ts - te);
        const float4 g = QuatMul(QuatConj(qe), qs);
        auto blend = [&](xform& x, float time)
        {
            x.t = x.t + QuatRotate(x.q, d * time);
            x.q = QuatMul(x.q, QuatWeight(g, time));
        };
        blend(rootInBody, uc);
        // The previous root in the body is used only for the feet, so other clips skip its
        // correction.
        if (human)
        {
            blend(rootInBodyPrevious, up);
            auto blendFoot = [&](xform& foot, int32_t goal, float time)
            {
                const xform& deltaGoal = constant.m_DeltaPose.m_GoalArray[goal].m_X;
                foot.t = foot.t + QuatRotate(foot.q, Mul(foot.s, deltaGoal.t * time));
                foot.q = QuatMul(foot.q, QuatWeight(deltaGoal.q, time));
            };
            blendFoot(leftCurrent, 0, uc);
            blendFoot(rightCurrent, 1, uc);
            blendFoot(leftPrevious, 0, up);
            blendFoot(rightPrevious, 1, up);
        }
    }
    // Carries the feet from root space to body space. This has to follow the loop correction,
    // since it uses the corrected root transforms.
    if (human)
    {
        leftCurrent = XformMul(rootInBody, leftCurrent);
        rightCurrent = XformMul(rootInBody, rightCurrent);
        leftPrevious = XformMul(rootInBodyPrevious, leftPrevious);
        rightPrevious = XformMul(rootInBodyPrevious, rightPrevious);
    }

    xform delta;
    // When a step crosses the loop end, the current body is moved on by the crossed cycles before
    // comparison. With a path from x = 0 to 2, a previous 1.8 and a current 0.2, one cycle gives
    // 2.2 and a step of 0.4 instead of -1.6.
    if (constant.m_LoopTime)
    {
        const xform unwrapped = UnwrapCycles(body, start, stop, cc - cp, input.speed);
        delta = XformInvMul(bodyPrevious, unwrapped);
        // Comes after delta because bodyPrevious holds no accumulated cycles. The speed of 0 lets
        // the sign of the count alone choose the direction.
        if (input.accumulateCycles)
            body = UnwrapCycles(body, start, stop, cc, 0.0f);
    }
    else if (input.previousTime != input.time)
        delta = RigidInvMul(bodyPrevious, body);

    // Dividing by w keeps the ratio of each part to w when others are zeroed, so the remaining
    // turn is unchanged: y = 0.6, w = 0.8 becomes 0.75 and normalizes back to 0.6 and 0.8. It also
    // ends with w positive, which the angular velocity formula relies on because it rebuilds w
    // without a sign.
    float4 q = delta.q * (1.0f / DivisorOf(delta.q.w));
    if (!hasMotion)
    {
        if (constant.m_LoopBlendOrientation)
            q.x = q.y = q.z = 0.0f;
        else
            q.x = q.z = 0.0f;
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
    }
    delta.q = QuatNormalize({q.x, q.y, q.z, 1.0f});

    // Clip and playable mirroring cancel each other when both are set. Mirroring comes before
    // velocities and foot deltas so that all of them describe the same side.
    if (human && constant.m_Mirror != (input.mirror != 0))
    {
        for (xform* x : {&delta, &body, &start, &stop, &rootInBody, &rootInBodyPrevious, &leftCurrent, &rightCurrent,
                         &leftPrevious, &rightPrevious})
            MirrorXform(*x);
        // After reflection the left foot's data describes a right foot, so the sides swap. The
        // extra half turn is about the foot's own y axis, as it multiplies from the right.
        std::swap(leftCurrent, rightCurrent);
        std::swap(leftPrevious, rightPrevious);
        const float4 turn{0.0f, 1.0f, 0.0f, 0.0f};
        for (xform* foot : {&leftCurrent, &rightCurrent, &leftPrevious, &rightPrevious})
            foot->q = QuatNormalize(QuatMul(foot->q, turn));
    }

    const float speed = std::fabs(input.speed);
    // Dividing by the absolute speed takes the playing rate out of the time step. A zero speed
    // gives 0, and with it zero velocities and no foot data.
    output.deltaTime =
        speed != 0.0f ? (input.time - input.previousTime) * (constant.m_StopTime - constant.m_StartTime) / speed : 0.0f;
    if (!std::isfinite(output.deltaTime))
        output.deltaTime = 0.0f;
    SetRootMotionVelocities(output, delta);

    output.rootInMotionX = rootInBody;
    if (input.relativeToStart)
    {
        output.motionX = XformInvMul(start, body);
        output.motionStartX = XformIdentity();
        output.motionStopX = XformInvMul(start, stop);
    }
    else
    {
        output.motionX = body;
        output.motionStartX = start;
        output.motionStopX = stop;
    }

    if (output.deltaTime != 0.0f && human)
    {
        FootDelta(delta, leftCurrent, leftPrevious, output.deltaTime, output.leftFootDeltaX, output.leftFootSpeed,
                  output.leftFootAngularSpeed);
        FootDelta(delta, rightCurrent, rightPrevious, output.deltaTime, output.rightFootDeltaX, output.rightFootSpeed,
                  output.rightFootAngularSpeed);
    }
}

// Expects an accumulator prepared by ClearRootMotionOutputForBlend. Foot speeds take the maximum,
// not a weighted sum, so a fast foot is not averaged away. Without a mask only the root group is
// added, and the mask is not read.
void AddWeightedRootMotionOutput(RootMotionOutput& accumulator, const RootMotionOutput& input, bool blendAll,
                                 bool hasMask, const HumanPoseMask& mask, float weight)
{
    if (RootGroupSelected(blendAll, hasMask, mask))
    {
        accumulator.velocity = accumulator.velocity + input.velocity * weight;
        accumulator.angularVelocity = accumulator.angularVelocity + input.angularVelocity * weight;
        accumulator.gravityWeight += input.gravityWeight * weight;
        AccumulateXform(accumulator.rootInMotionX, input.rootInMotionX, weight);
        AccumulateXform(accumulator.motionX, input.motionX, weight);
        AccumulateXform(accumulator.motionStartX, input.motionStartX, weight);
        AccumulateXform(accumulator.motionStopX, input.motionStopX, weight);
    }
    if (!hasMask)
        return;
    if (mask.Test(kRootBit))
        AccumulateXform(accumulator.targetX, input.targetX, weight);
    if (mask.Test(kLeftFootBit))
    {
        AccumulateXform(accumulator.leftFootDeltaX, input.leftFootDeltaX, weight);
        accumulator.leftFootSpeed = std::max(accumulator.leftFootSpeed, input.leftFootSpeed);
        accumulator.leftFootAngularSpeed = std::max(accumulator.leftFootAngularSpeed, input.leftFootAngularSpeed);
    }
    if (mask.Test(kRightFootBit))
    {
        AccumulateXform(accumulator.rightFootDeltaX, input.rightFootDeltaX, weight);
        accumulator.rightFootSpeed = std::max(accumulator.rightFootSpeed, input.rightFootSpeed);
        accumulator.rightFootAngularSpeed = std::max(accumulator.rightFootAngularSpeed, input.rightFootAngularSpeed);
    }
    accumulator.horizontalMotionWeight += input.horizontalMotionWeight * weight;
}

// Call once, with the sum of the weights added. Velocities and translations are not divided, so
// missing weight counts as standing still, while the two scalar weights become true averages: 1
// and 0 at weight 0.25 each give 0.25 / 0.5 = 0.5.
void NormalizeRootMotionOutput(RootMotionOutput& accumulator, bool blendAll, bool hasMask, const HumanPoseMask& mask,
                               float weightSum)
{
    if (RootGroupSelected(blendAll, hasMask, mask))
    {
        if (weightSum > 0.0f)
            accumulator.gravityWeight /= weightSum;
        for (xform* x :
             {&accumulator.rootInMotionX, &accumulator.motionX, &accumulator.motionStartX, &accumulator.motionStopX})
            x->q = FinishRotation(x->q, weightSum);
    }
    if (!hasMask)
        return;
    if (mask.Test(kRootBit))
        accumulator.targetX.q = FinishRotation(accumulator.targetX.q, weightSum);
    if (mask.Test(kLeftFootBit))
        accumulator.leftFootDeltaX.q = FinishRotation(accumulator.leftFootDeltaX.q, weightSum);
    if (mask.Test(kRightFootBit))
        accumulator.rightFootDeltaX.q = FinishRotation(accumulator.rightFootDeltaX.q, weightSum);
    if (weightSum > 0.0f)
        accumulator.horizontalMotionWeight /= weightSum;
}

// Here output is both the base and the result, so it needs usable rotations, not cleared ones.
// Below t = 1 foot speeds rise to the larger value whatever t is.
void LerpRootMotionOutput(RootMotionOutput& output, const RootMotionOutput& input, bool blendAll, bool hasMask,
                          const HumanPoseMask& mask, float t)
{
    if (t >= 1.0f)
    {
        CopyRootMotionOutput(output, input, blendAll, hasMask, mask);
        return;
    }
    if (RootGroupSelected(blendAll, hasMask, mask))
    {
        output.velocity = output.velocity + (input.velocity - output.velocity) * t;
        output.angularVelocity = output.angularVelocity + (input.angularVelocity - output.angularVelocity) * t;
        output.gravityWeight = Lerp(output.gravityWeight, input.gravityWeight, t);
        LerpXform(output.rootInMotionX, input.rootInMotionX, t);
        LerpXform(output.motionX, input.motionX, t);
        LerpXform(output.motionStartX, input.motionStartX, t);
        LerpXform(output.motionStopX, input.motionStopX, t);
    }
    if (!hasMask)
        return;
    if (mask.Test(kRootBit))
        LerpXform(output.targetX, input.targetX, t);
    if (mask.Test(kLeftFootBit))
    {
        LerpXform(output.leftFootDeltaX, input.leftFootDeltaX, t);
        output.leftFootSpeed = std::max(output.leftFootSpeed, input.leftFootSpeed);
        output.leftFootAngularSpeed = std::max(output.leftFootAngularSpeed, input.leftFootAngularSpeed);
    }
    if (mask.Test(kRightFootBit))
    {
        LerpXform(output.rightFootDeltaX, input.rightFootDeltaX, t);
        output.rightFootSpeed = std::max(output.rightFootSpeed, input.rightFootSpeed);
        output.rightFootAngularSpeed = std::max(output.rightFootAngularSpeed, input.rightFootAngularSpeed);
    }
    output.horizontalMotionWeight = Lerp(output.horizontalMotionWeight, input.horizontalMotionWeight, t);
}

// LerpRootMotionOutput passes its hasMask as human, so the flag means that the mask may be read.
// The groups must match those of the blend functions, or a full-weight layer would write different
// fields than a partial one.
void CopyRootMotionOutput(RootMotionOutput& destination, const RootMotionOutput& source, bool copyAll, bool human,
                          const HumanPoseMask& mask)
{
    if (copyAll || (human && mask.Test(kRootBit)))
    {
        destination.velocity = source.velocity;
        destination.angularVelocity = source.angularVelocity;
        destination.gravityWeight = source.gravityWeight;
        destination.rootInMotionX = source.rootInMotionX;
        destination.motionX = source.motionX;
        destination.motionStartX = source.motionStartX;
        destination.motionStopX = source.motionStopX;
    }
    if (!human)
        return;
    if (mask.Test(kRootBit))
        destination.targetX = source.targetX;
    if (mask.Test(kLeftFootBit))
    {
        destination.leftFootDeltaX = source.leftFootDeltaX;
        destination.leftFootSpeed = source.leftFootSpeed;
        destination.leftFootAngularSpeed = source.leftFootAngularSpeed;
    }
    if (mask.Test(kRightFootBit))
    {
        destination.rightFootDeltaX = source.rightFootDeltaX;
        destination.rightFootSpeed = source.rightFootSpeed;
        destination.rightFootAngularSpeed = source.rightFootAngularSpeed;
    }
    destination.horizontalMotionWeight = source.horizontalMotionWeight;
}
} // namespace sorvik
