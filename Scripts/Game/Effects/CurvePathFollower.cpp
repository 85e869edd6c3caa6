/*
 * Advances a running time while playing, maps it through the curve to a place on the path and
 * moves the object there. Start has to run before Update, which uses the transform and previous
 * position cached there. Stopping, by call or at the end time, also disables the component,
 * whereas a pause leaves it enabled, so facing is still updated.
 */
#include "Scripts/Game/Effects/CurvePathFollower.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Vector3;

void CurvePathFollower::Start()
{
    cachedTransform = get_transform();
    previousPosition = cachedTransform->get_position();
    if (playOnStart)
        state = kPlaying;
    if (!VeltoEngine::Object::Exists(path))
        VeltoEngine::Debug::LogAsError(
            Ref<System::Object>(Text("CurvePathFollower: no path on " + Utf8(get_gameObject()->get_name()))));
}

void CurvePathFollower::Update()
{
    if (state == kPlaying)
    {
        time += speed * VeltoEngine::Time::get_deltaTime();
        // The sign of endTime gives the direction of the limit: with endTime 2 a time of 2.1 has
        // passed, with endTime -2 and a negative speed -2.1 has.
        const bool passed = endTime > 0.0f ? time > endTime : time < endTime;
        if (endTime != 0.0f && passed)
        {
            // Clamped before the curve is read, so the last placement below, still made in this
            // frame, lands exactly on the end.
            time = endTime;
            state = kStopped;
            set_enabled(false);
        }
        cachedTransform->set_position(path->PointAt(curve->Evaluate(time)));
    }
    if (faceMotion)
    {
        const Vector3 p = cachedTransform->get_position();
        // The target p * 2 - previous is p plus the last step: from x = 1 to x = 3 it looks at x =
        // 5.
        cachedTransform->LookAt(p * 2.0f - previousPosition);
        previousPosition = p;
    }
}

void CurvePathFollower::Stop()
{
    state = kStopped;
    set_enabled(false);
}

void CurvePathFollower::Play()
{
    if (state == kPaused)
    {
        // The running time is kept here; a call while already playing matches neither branch and
        // changes nothing.
        state = kPlaying;
    }
    else if (state == kStopped)
    {
        time = 0.0f;
        state = kPlaying;
    }
}

void CurvePathFollower::Pause()
{
    state = kPaused;
}

void CurvePathFollower::DescribeClass(ambrel::ClassBuilder<CurvePathFollower>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CurvePathFollower, path)
        .VELTO_FIELD(CurvePathFollower, speed)
        .VELTO_FIELD(CurvePathFollower, curve)
        .VELTO_FIELD(CurvePathFollower, playOnStart)
        .VELTO_FIELD(CurvePathFollower, faceMotion)
        .VELTO_FIELD(CurvePathFollower, endTime)
        .VELTO_FIELD(CurvePathFollower, cachedTransform, kRunTime)
        .VELTO_FIELD(CurvePathFollower, time, kRunTime)
        .VELTO_FIELD(CurvePathFollower, state, kRunTime)
        .VELTO_FIELD(CurvePathFollower, previousPosition, kRunTime)
        .VELTO_METHOD(CurvePathFollower, Stop)
        .VELTO_METHOD(CurvePathFollower, Play)
        .VELTO_METHOD(CurvePathFollower, Pause);
}
} // namespace tovanix
