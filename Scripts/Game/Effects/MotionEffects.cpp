/*
 * Moves or turns transforms from per-frame Update calls, with speeds and timers scaled by frame
 * time while PeriodicDash and the child in CurveSwing advance by a fixed step per call. Where a
 * component has a Start, it captures the base values (offsets, home positions, starting rotation)
 * that Update then builds on. TwoPointMover is the one steered from outside: its Play, Toggle and
 * Stop methods set a direction and switch the component on or off, and Update carries out the
 * travel. The other components run by themselves from their field values. DescribeClass registers
 * fields and methods with the engine, flagging run-time state as private and not serialized.
 */
#include "Scripts/Game/Effects/MotionEffects.h"

#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;

// Turns about the y axis only, so a horizontal vector rotated by it stays horizontal; PeriodicDash
// and CurveSwing rely on this for their headings.
Quaternion MotionYaw(float degrees)
{
    return Quaternion::FromEulerDegrees(0.0f, degrees, 0.0f);
}
} // namespace

// ---- TwoPointMover ----

void TwoPointMover::Start()
{
    // An idle mover keeps itself disabled, so Update costs nothing until PlayForward, PlayBackward
    // or Toggle enables it again.
    if (playOnStart)
        direction = kForward;
    else
        set_enabled(false);
    offset = pointB - pointA;
    cachedTransform = get_transform();
}

// Runs `elapsed` up toward `duration` or down toward 0, so both directions share one position on
// the path and a reversal continues from where the object is.
void TwoPointMover::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (direction == kForward)
    {
        elapsed += dt;
        // The clamp comes before PlaceAlongPath, so the last frame lands on pointB instead of
        // overshooting. Disabling here does not cut this call short; the final placement still
        // happens.
        if (elapsed >= duration)
        {
            elapsed = duration;
            lastDirection = direction;
            direction = kStopped;
            set_enabled(false);
        }
        PlaceAlongPath();
    }
    else if (direction == kBackward)
    {
        elapsed -= dt;
        if (elapsed <= 0.0f)
        {
            // Remembering the finished direction lets a later Toggle run the opposite way.
            lastDirection = direction;
            elapsed = 0.0f;
            direction = kStopped;
            set_enabled(false);
        }
        PlaceAlongPath();
    }
}

void TwoPointMover::PlaceAlongPath()
{
    // Linear interpolation: with duration 0.5 and elapsed 0.25 the factor is 0.5, the midpoint.
    // `duration` must not be zero.
    cachedTransform->set_position(pointA + offset * (elapsed / duration));
}

// Rewinds to the pointA end but does not move the object; it jumps to the new path at the next
// Update that has a direction. The current direction and enabled state are kept.
void TwoPointMover::SetPoints(Vector3 a, Vector3 b)
{
    pointA = a;
    pointB = b;
    offset = b - a;
    elapsed = 0.0f;
}

void TwoPointMover::PlayForward()
{
    direction = kForward;
    set_enabled(true);
}

void TwoPointMover::PlayBackward()
{
    direction = kBackward;
    set_enabled(true);
}

// Reverses a running move in place: 0.3 s into a forward run, the way back takes 0.3 s. When
// stopped, it picks the opposite of the last direction, and forward if there was none.
void TwoPointMover::Toggle()
{
    if (direction == kStopped)
        direction = lastDirection == kForward ? kBackward : kForward;
    else
        direction = direction == kForward ? kBackward : kForward;
    set_enabled(true);
}

// Freezes the object mid-path. `elapsed` is kept, so a later play call resumes from this point.
void TwoPointMover::Stop()
{
    lastDirection = direction;
    direction = kStopped;
    set_enabled(false);
}

void TwoPointMover::DescribeClass(ambrel::ClassBuilder<TwoPointMover>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TwoPointMover, pointA)
        .VELTO_FIELD(TwoPointMover, pointB)
        .VELTO_FIELD(TwoPointMover, playOnStart)
        .VELTO_FIELD(TwoPointMover, duration)
        .VELTO_FIELD(TwoPointMover, direction, kRunTime)
        .VELTO_FIELD(TwoPointMover, lastDirection, kRunTime)
        .VELTO_FIELD(TwoPointMover, elapsed, kRunTime)
        .VELTO_FIELD(TwoPointMover, offset, kRunTime)
        .VELTO_FIELD(TwoPointMover, cachedTransform, kRunTime)
        .VELTO_METHOD(TwoPointMover, SetPoints)
        .VELTO_METHOD(TwoPointMover, PlayForward)
        .VELTO_METHOD(TwoPointMover, PlayBackward)
        .VELTO_METHOD(TwoPointMover, Toggle)
        .VELTO_METHOD(TwoPointMover, Stop)
        .VELTO_METHOD(TwoPointMover, RestoreDirection);
}

// ---- OrbitAroundOrigin ----

void OrbitAroundOrigin::Update()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    // Turning the position vector itself circles the world origin at constant distance; the
    // object's own rotation is untouched, and a point on the axis does not move.
    const Quaternion turn = Quaternion::AngleAxis(speed * VeltoEngine::Time::get_deltaTime(), axis);
    own->set_position(Quaternion::RotateVector(turn, own->get_position()));
}

void OrbitAroundOrigin::DescribeClass(ambrel::ClassBuilder<OrbitAroundOrigin>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(OrbitAroundOrigin, axis).VELTO_FIELD(OrbitAroundOrigin, speed);
}

// ---- RandomSpin ----

void RandomSpin::Start()
{
    speed = startSpeed;
    Ref<VeltoEngine::Transform> own = get_transform();
    // Adds a random yaw to the rotation set in the scene, so copies of the object need not start
    // out facing the same way.
    own->set_rotation(Quaternion::Multiply(own->get_rotation(), MotionYaw(VeltoEngine::Random::get_value() * 360.0f)));
}

void RandomSpin::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    Ref<VeltoEngine::Transform> own = get_transform();
    own->set_rotation(Quaternion::Multiply(own->get_rotation(), MotionYaw(speed * dt)));
    // Decays after this frame's turn has used the old speed. With speed 10, damping 0.9 and dt
    // 0.02 the factor is 0.018, giving 9.82 degrees per second next frame.
    speed = VeltoEngine::Mathf::LerpClamped(speed, 0.0f, damping * dt);
}

void RandomSpin::DescribeClass(ambrel::ClassBuilder<RandomSpin>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(RandomSpin, startSpeed)
        .VELTO_FIELD(RandomSpin, damping)
        .VELTO_FIELD(RandomSpin, speed, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized);
}

// ---- PeriodicDash ----

void PeriodicDash::Start()
{
    heading = Quaternion::RotateVector(MotionYaw(angle), Vector3(1.0f, 0.0f, 0.0f));
    home = get_transform()->get_position();
    from = home;
    to = home + heading * distance;
    companion->set_enabled(false);
}

// Alternates between waiting and dashing. The timer stands still during a dash, so a full cycle
// lasts the interval plus the dash frames; afterwards the object rests at `to` until the next
// start.
void PeriodicDash::Update()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    if (moving == 0)
    {
        timer += VeltoEngine::Time::get_deltaTime();
        if (timer < interval)
            return;
        timer = 0.0f;
        moving = 1;
        // Each dash starts from `home`, not from the previous start, so the random x shifts do not
        // accumulate.
        from = home;
        from.x += VeltoEngine::Random::Range(0.0f, spread);
        to = from + heading * distance;
        own->set_position(from);
        // Enabled only after the jump to `from`, so the companion is off while the object is
        // relocated. The first step follows in the next frame.
        companion->set_enabled(true);
        return;
    }
    // A fixed step per frame: distance 5 at step 0.1 takes about 50 frames, whatever the frame
    // rate.
    const Vector3 position = Vector3::StepTowards(own->get_position(), to, step);
    own->set_position(position);
    // Compares squared lengths, so 1e-10 means within 0.00001 units of the target.
    if (Vector3::LengthSquaredOfVector(position - to) < 1e-10f)
    {
        moving = 0;
        companion->set_enabled(false);
    }
}

void PeriodicDash::DescribeClass(ambrel::ClassBuilder<PeriodicDash>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(PeriodicDash, angle)
        .VELTO_FIELD(PeriodicDash, distance)
        .VELTO_FIELD(PeriodicDash, interval)
        .VELTO_FIELD(PeriodicDash, spread)
        .VELTO_FIELD(PeriodicDash, step)
        .VELTO_FIELD(PeriodicDash, companion)
        .VELTO_FIELD(PeriodicDash, heading, kRunTime)
        .VELTO_FIELD(PeriodicDash, home, kRunTime)
        .VELTO_FIELD(PeriodicDash, from, kRunTime)
        .VELTO_FIELD(PeriodicDash, to, kRunTime)
        .VELTO_FIELD(PeriodicDash, timer, kRunTime)
        .VELTO_FIELD(PeriodicDash, moving, kRunTime);
}

// ---- CurveSwing ----

void CurveSwing::Start()
{
    // Computed once, so a later change to maxAngle has no effect, while minAngle is still read
    // every frame and shifts the whole swing.
    angleRange = maxAngle - minAngle;
    get_transform()->set_rotation(MotionYaw(minAngle));
    childHome = child->get_localPosition();
    childTarget = childHome;
    childOffset = Vector3(1.0f, 0.0f, 0.0f) * radius;
}

void CurveSwing::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    curveTime += dt * speed;
    // A curve value of 0 gives minAngle and 1 gives maxAngle; with -30 and 30, a value of 0.5
    // gives 0 degrees. This replaces the world rotation rather than adding to it.
    get_transform()->set_rotation(MotionYaw(minAngle + curve->Evaluate(curveTime) * angleRange));
    retargetTimer += dt;
    if (retargetTimer >= retargetInterval)
    {
        retargetTimer = 0.0f;
        retargetCount += 1;
        // Four intervals in a row pick a new target and the fifth keeps the old one: with an
        // interval of 2, targets change at about 2, 4, 6 and 8 seconds but not at 10. Targets lie
        // on a circle around childHome, so the child cannot drift away.
        if (retargetCount > 4)
            retargetCount = 0;
        else
            childTarget = childHome +
                          Quaternion::RotateVector(MotionYaw(static_cast<float>(VeltoEngine::Random::RangeInt(0, 360))),
                                                   childOffset);
    }
    const Vector3 local = child->get_localPosition();
    // Skips the transform write once the child has arrived and is waiting for a new target.
    if (Vector3::NotEqual(local, childTarget))
        child->set_localPosition(Vector3::StepTowards(local, childTarget, childStep));
}

void CurveSwing::DescribeClass(ambrel::ClassBuilder<CurveSwing>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CurveSwing, minAngle)
        .VELTO_FIELD(CurveSwing, maxAngle)
        .VELTO_FIELD(CurveSwing, speed)
        .VELTO_FIELD(CurveSwing, curve)
        .VELTO_FIELD(CurveSwing, child)
        .VELTO_FIELD(CurveSwing, childStep)
        .VELTO_FIELD(CurveSwing, retargetInterval)
        .VELTO_FIELD(CurveSwing, radius)
        .VELTO_FIELD(CurveSwing, angleRange, kRunTime)
        .VELTO_FIELD(CurveSwing, curveTime, kRunTime)
        .VELTO_FIELD(CurveSwing, childHome, kRunTime)
        .VELTO_FIELD(CurveSwing, childTarget, kRunTime)
        .VELTO_FIELD(CurveSwing, childOffset, kRunTime)
        .VELTO_FIELD(CurveSwing, retargetTimer, kRunTime)
        .VELTO_FIELD(CurveSwing, retargetCount, kRunTime);
}

// ---- ConstantVelocityMover ----

void ConstantVelocityMover::Update()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    // x, y and z are world units per second along the world axes, regardless of how the object is
    // turned.
    own->set_position(own->get_position() + Vector3(x, y, z) * VeltoEngine::Time::get_deltaTime());
}

void ConstantVelocityMover::DescribeClass(ambrel::ClassBuilder<ConstantVelocityMover>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ConstantVelocityMover, x)
        .VELTO_FIELD(ConstantVelocityMover, y)
        .VELTO_FIELD(ConstantVelocityMover, z)
        .VELTO_METHOD(ConstantVelocityMover, Idle);
}

// ---- StageSelIcon ----

void StageSelIcon::Start()
{
    cachedTransform = get_transform();
    // Zero angles on all axes, so the icon is held aligned with the world axes.
    fixedRotation = Quaternion::FromEulerDegrees(0.0f, 0.0f, 0.0f);
}

void StageSelIcon::Update()
{
    // Undoes a turn inherited from a moving parent, and writes only when the rotation really
    // differs.
    if (Quaternion::NotEqual(cachedTransform->get_rotation(), fixedRotation))
        cachedTransform->set_rotation(fixedRotation);
}

void StageSelIcon::DescribeClass(ambrel::ClassBuilder<StageSelIcon>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StageSelIcon, fixedRotation)
        .VELTO_FIELD(StageSelIcon, cachedTransform, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(StageSelIcon, Idle);
}
} // namespace tovanix
