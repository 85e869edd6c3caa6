/*
 * Keeps one held object under the finger that grabbed it. Grab records the object, the finger and
 * the gap between the pointer and the start position; touch events then reach OnTouchHeld, which
 * lets MoveTo close that gap as catchUpTimer runs down. OnTouchEnded reports the release and
 * clears the hold. heldObject and fingerId together decide whether an event counts, so Grab must
 * have run before a touch has any effect.
 */
#include "Scripts/Game/Flow/Drag.h"

#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
Ref<VeltoEngine::Camera> DragMainCamera()
{
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (camera.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return camera;
}
} // namespace

void Drag::OnEnable()
{
    Ref<Drag> self(this);
    // The handlers are made once and kept, so OnDisable hands remove the same references that were
    // added here, also after several rounds of enabling and disabling.
    if (heldHandler.GetObject() == nullptr)
    {
        heldHandler = TouchHandler::Create<&Drag::OnTouchHeld>(self);
        endedHandler = TouchHandler::Create<&Drag::OnTouchEnded>(self);
    }
    TouchController::add_TouchHeld(heldHandler);
    TouchController::add_TouchEnded(endedHandler);
}

void Drag::OnDisable()
{
    TouchController::remove_TouchHeld(heldHandler);
    TouchController::remove_TouchEnded(endedHandler);
}

void Drag::Grab(Ref<VeltoEngine::GameObject> target, int32_t finger, float x, float y)
{
    // The old object is told while heldObject still points at it; after the assignment below it
    // could no longer be reached.
    if (VeltoEngine::Object::Exists(heldObject))
        heldObject->SendMessageWithOptions(Text(texts::kDragDroppedMessage),
                                           VeltoEngine::SendMessageOptions::DontRequireReceiver);
    fingerId = finger;
    const VeltoEngine::Vector3 pointer = VeltoEngine::Input::get_mousePosition();
    // The gap runs from the start point to the lifted pointer, so MoveTo with k = 1 lands on the
    // start point again: pointer y 300, lift 40 and y 100 give offsetY 240, and 300 + 40 - 240 is
    // 100.
    offsetY = pointer.y + lift - y;
    offsetX = pointer.x - x;
    heldObject = target;
    // A catchUpTime of 0 leaves the timer at 0, so MoveTo skips the glide and never divides by it.
    catchUpTimer = catchUpTime;
    Ref<VeltoEngine::Camera> camera = DragMainCamera();
    const float height = camera->get_transform()->get_position().y;
    target->get_transform()->set_position(camera->ScreenToWorldPoint(VeltoEngine::Vector3(x, y, height)));
    grabPoint = VeltoEngine::Vector3(x, y, 0.0f);
}

void Drag::OnTouchHeld(int32_t finger)
{
    if (!VeltoEngine::Object::Exists(heldObject) || finger != fingerId)
        return;
    const VeltoEngine::Vector3 position = TouchController::GetPointerPosition(finger);
    MoveTo(heldObject, position.x, position.y);
}

void Drag::OnTouchEnded(int32_t finger)
{
    if (!VeltoEngine::Object::Exists(heldObject) || finger != fingerId)
        return;
    Ref<VeltoEngine::GameObject> released = heldObject;
    bool value = true;
    released->SendMessageWithValue(Text(texts::kDragReleasedMessage),
                                   Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<bool>(), &value)));
    // The receiver may have handed Drag a new object; that grab stays.
    if (heldObject.GetObject() != released.GetObject())
        return;
    heldObject = nullptr;
    fingerId = -1;
}

void Drag::MoveTo(Ref<VeltoEngine::GameObject> target, float x, float y)
{
    float targetX = x;
    float targetY = y + lift;
    if (catchUpTimer > 0.0f)
    {
        // A clock speed below 1 glides as at speed 1.
        int32_t speed = GameClock::GetSpeed();
        if (speed < 1)
            speed = 1;
        // With catchUpTime 0.2, a deltaTime of 0.04 at speed 2 takes off 0.02: the timer falls to
        // 0.18 and k to 0.9, so nine tenths of the gap remain. Clamping at 0 makes the last step
        // land exactly on the finger's place.
        catchUpTimer -= VeltoEngine::Time::get_deltaTime() / static_cast<float>(speed);
        if (catchUpTimer < 0.0f)
            catchUpTimer = 0.0f;
        const float k = catchUpTimer / catchUpTime;
        targetX = x - offsetX * k;
        targetY = y + lift - offsetY * k;
    }
    VeltoEngine::Vector3 world =
        DragMainCamera()->ScreenToWorldPoint(VeltoEngine::Vector3(targetX, targetY, grabPoint.z));
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (helper.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    helper->ApplyDepthHeight(world);
    target->get_transform()->set_position(world);
}

bool Drag::IsDragging()
{
    return VeltoEngine::Object::Exists(heldObject);
}

void Drag::DescribeClass(ambrel::ClassBuilder<Drag>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Drag, lift)
        .VELTO_FIELD(Drag, catchUpTime)
        .VELTO_FIELD(Drag, heldObject, kRunTime)
        .VELTO_FIELD(Drag, grabPoint, kRunTime)
        .VELTO_FIELD(Drag, offsetX, kRunTime)
        .VELTO_FIELD(Drag, offsetY, kRunTime)
        .VELTO_FIELD(Drag, catchUpTimer, kRunTime)
        .VELTO_FIELD(Drag, fingerId, kRunTime)
        .VELTO_FIELD(Drag, heldHandler, kRunTime)
        .VELTO_FIELD(Drag, endedHandler, kRunTime)
        .VELTO_METHOD(Drag, Grab)
        .VELTO_METHOD(Drag, IsDragging, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
