/*
 * Turns a scene object about its local z axis from touch input, one step per frame. Update first
 * refreshes the captured touch through TrackTouch, then picks a step from the touch's phase: drag,
 * hold or, with nothing captured, ease back. The steps share trackedTouch and the hold timer,
 * measure finger angles on screen around the object's projected position, and write the result
 * through SetClampedAngle. Awake must have filled uiCamera and cachedTransform before the first
 * Update.
 */
#include "Scripts/Game/Effects/TouchRotation.h"

#include <algorithm>
#include <cmath>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr int32_t kTouchBegan = 0;
constexpr int32_t kTouchMoved = 1;
constexpr int32_t kTouchStationary = 2;
constexpr int32_t kTouchEnded = 3;
constexpr int32_t kTouchCanceled = 4;
constexpr uint32_t kRotateRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// Puts a screen point on the z = 0 plane, so that a cross product of two such vectors has only a z
// part, whose sign gives the turning direction.
Vector3 RotateFlat(VeltoEngine::Vector2 point)
{
    return Vector3(point.x, point.y, 0.0f);
}
} // namespace

void GUICtrlRotate::Awake()
{
    cachedTransform = get_transform();
    // Both the lookup and the component fetch sit in the try block, so either failure surfaces as
    // one exception that names the camera object and carries the original as its inner exception.
    try
    {
        Ref<VeltoEngine::GameObject> cameraObject = VeltoEngine::GameObject::Find(Text(kCameraObject));
        if (!VeltoEngine::Object::Exists(cameraObject))
            Raise<System::NullReferenceException>("The camera object is missing");
        uiCamera = cameraObject->GetComponent<VeltoEngine::Camera>();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        Ref<System::InvalidOperationException> wrapped = New<System::InvalidOperationException>();
        wrapped->Ctor(
            Text(std::string("GUICtrlRotate: no camera object named ") + kCameraObject + " draws the control"),
            Ref<System::Exception>(thrown.Exception()));
        ambrel::Throw(wrapped.Get());
    }
}

void GUICtrlRotate::Update()
{
    // Must come before the phase switch: it either refreshes trackedTouch or clears tracking, so
    // the switch does not act on last frame's phase of a lifted finger.
    TrackTouch();
    if (!tracking)
    {
        ReturnStep();
        return;
    }
    switch (trackedTouch.m_Phase)
    {
    case kTouchBegan:
        holdCandidate = true;
        holdTime = 0.0f;
        break;
    case kTouchMoved:
        // One moved frame rules out the hold turn for the rest of this touch, since only the began
        // phase sets holdCandidate again.
        holdCandidate = false;
        DragTurn();
        break;
    case kTouchStationary:
        if (holdCandidate)
            HoldTurn();
        break;
    case kTouchEnded:
    case kTouchCanceled:
        // The object does not ease back on this frame; ReturnStep starts with the next Update that
        // finds no captured touch.
        tracking = false;
        break;
    default:
        break;
    }
}

void GUICtrlRotate::TrackTouch()
{
    Ref<VeltoEngine::Collider> collider = GetComponent<VeltoEngine::Collider>();
    if (!VeltoEngine::Object::Exists(collider))
        return;
    const int32_t count = VeltoEngine::Input::get_touchCount();
    if (tracking)
    {
        // Cleared first and set again only when the finger id is found, so a finger that vanishes
        // without an ended phase still releases the object. A new touch is not looked for until
        // the next frame.
        tracking = false;
        for (int32_t i = 0; i < count; ++i)
        {
            const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
            if (touch.m_FingerId == trackedTouch.m_FingerId)
            {
                trackedTouch = touch;
                tracking = true;
                break;
            }
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const VeltoEngine::Touch touch = VeltoEngine::Input::GetTouch(i);
        // Only a touch that starts on the collider can capture; a finger that slides onto the
        // object later is ignored.
        if (touch.m_Phase != kTouchBegan)
            continue;
        VeltoEngine::RaycastHit hit;
        if (collider->Raycast(uiCamera->ScreenPointToRay(RotateFlat(touch.m_Position)), hit,
                              VeltoEngine::Mathf::Infinity))
        {
            trackedTouch = touch;
            tracking = true;
            return;
        }
    }
}

Vector3 GUICtrlRotate::FromObject(VeltoEngine::Vector2 screenPoint)
{
    const Vector3 projected = uiCamera->WorldToScreenPoint(cachedTransform->get_position());
    return Vector3(screenPoint.x - projected.x, screenPoint.y - projected.y, 0.0f);
}

void GUICtrlRotate::DragTurn()
{
    const Vector3 p = FromObject(trackedTouch.m_Position);
    // q is where the finger was last frame, relative to the object. With p = (0, 100) and a delta
    // of (-100, 100), q is (100, 0): the angle is 90, the cross product's z is positive, and the
    // turn is +90.
    const Vector3 q = p - RotateFlat(trackedTouch.m_PositionDelta);
    const float angle = Vector3::AngleDegrees(q, p);
    const float turn = Vector3::CrossProduct(q, p).z < 0.0f ? -angle : angle;
    cachedTransform->RotateByEulerLocal(0.0f, 0.0f, turn);
    // The turn is applied first and the angle then read back, so the clamp works on the form in
    // which the engine keeps it.
    SetClampedAngle(cachedTransform->LocalEulerDegrees().z);
}

void GUICtrlRotate::HoldTurn()
{
    holdTime += VeltoEngine::Time::get_deltaTime();
    if (!(holdTime > holdDelay) || holdSpeed == 0.0f)
        return;
    const Vector3 d = Vector3::NormalizeVector(FromObject(trackedTouch.m_Position));
    // r is the screen direction that angle 0 points to. With a positive holdSpeed and the finger
    // to the right, d = (1, 0) and r = (0, 1) give a cross z of 1, so the sign is -1 and the
    // target is -90 before clamping.
    const Vector3 r = holdSpeed > 0.0f ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(0.0f, -1.0f, 0.0f);
    const float sign = Vector3::CrossProduct(d, r).z < 0.0f ? 1.0f : -1.0f;
    const float target = VeltoEngine::Mathf::ClampFloat(Vector3::AngleDegrees(d, r) * sign, minAngle, maxAngle);
    const float current = GetSignedAngle();
    // Covers a share of the remaining gap each frame, so the turn slows as it nears the target: a
    // 40 degree gap at holdSpeed 2 and a 0.05 s frame moves 4 degrees.
    SetClampedAngle(current + (target - current) * std::fabs(holdSpeed) * VeltoEngine::Time::get_deltaTime());
}

void GUICtrlRotate::ReturnStep()
{
    if (cachedTransform->LocalEulerDegrees().z == 0.0f || returnSpeed == 0.0f)
        return;
    const float current = GetSignedAngle();
    // Works on the signed angle so that the object returns the short way: 350 is read as -10 and
    // rises to 0 instead of falling through 180.
    SetClampedAngle(current - current * returnSpeed * VeltoEngine::Time::get_deltaTime());
}

float GUICtrlRotate::GetSignedAngle()
{
    const float z = cachedTransform->LocalEulerDegrees().z;
    return z > 180.0f ? z - 360.0f : z;
}

float GUICtrlRotate::ClampAngle(float angle)
{
    // With limits -30 and 45, an angle of 300 becomes 330, which is -30 signed, and 60 becomes 45.
    // A negative input takes the second branch and is compared with maxAngle only.
    if (angle >= 180.0f)
        return std::max(angle, minAngle + 360.0f);
    return std::min(angle, maxAngle);
}

void GUICtrlRotate::SetClampedAngle(float angle)
{
    const Vector3 euler = cachedTransform->LocalEulerDegrees();
    cachedTransform->SetLocalEulerDegrees(Vector3(euler.x, euler.y, ClampAngle(angle)));
}

void GUICtrlRotate::DescribeClass(ambrel::ClassBuilder<GUICtrlRotate>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUICtrlRotate, minAngle)
        .VELTO_FIELD(GUICtrlRotate, maxAngle)
        .VELTO_FIELD(GUICtrlRotate, returnSpeed)
        .VELTO_FIELD(GUICtrlRotate, holdSpeed)
        .VELTO_FIELD(GUICtrlRotate, holdDelay)
        .VELTO_FIELD(GUICtrlRotate, trackedTouch, kRotateRunTime)
        .VELTO_FIELD(GUICtrlRotate, tracking, kRotateRunTime)
        .VELTO_FIELD(GUICtrlRotate, holdCandidate, kRotateRunTime)
        .VELTO_FIELD(GUICtrlRotate, holdTime, kRotateRunTime)
        .VELTO_FIELD(GUICtrlRotate, uiCamera, kRotateRunTime)
        .VELTO_FIELD(GUICtrlRotate, cachedTransform, kRotateRunTime)
        .VELTO_METHOD(GUICtrlRotate, get_IsTouched)
        .VELTO_METHOD(GUICtrlRotate, GetSignedAngle)
        .VELTO_METHOD(GUICtrlRotate, SetClampedAngle);
}
} // namespace tovanix
