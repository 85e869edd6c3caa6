/*
 * Lets the player turn a globe by dragging it and sends it spinning on release. Step reads the
 * mouse button and records the grab, then DragStep either turns the body to follow the pointer or
 * ends the drag and calls Fling. The flag dragging says the pointer holds the globe, while
 * dragActive says a drag still has to be finished; the frame where only the second is set is the
 * one that flings. Directions run from the body's position to the point hit on its collider.
 */
#include "Scripts/Game/Menus/DragSpin.h"

#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;

void DragSpin::Awake()
{
    // The value is both the length of the direction window and the divisor of its average, so it
    // must be at least 1.
    if (smoothing < 1)
        smoothing = 1;
    dragging = false;
    spinSound = GetComponent<VeltoEngine::AudioSource>();
    body = get_transform();
    rigidbody = GetComponent<VeltoEngine::Rigidbody>();
}

bool DragSpin::RayAtGlobe(Vector3& point)
{
    Ref<VeltoEngine::Collider> own = GetComponent<VeltoEngine::Collider>();
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!VeltoEngine::Object::Exists(own) || !VeltoEngine::Object::Exists(camera))
        return false;
    VeltoEngine::RaycastHit hit;
    // The ray is tested against this object's own collider only, so other colliders in front do
    // not block the grab.
    if (!own->Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                      VeltoEngine::Mathf::Infinity))
        return false;
    point = hit.m_Point;
    return true;
}

void DragSpin::Step()
{
    if (VeltoEngine::Input::GetMouseButtonDown(0) && !dragging)
    {
        // Done before the hit test, so a press beside the globe also stops its spin.
        if (VeltoEngine::Object::Exists(rigidbody))
            rigidbody->set_angularVelocity(Vector3(0.0f, 0.0f, 0.0f));
        Vector3 point;
        if (RayAtGlobe(point))
        {
            const Vector3 direction = point - body->get_position();
            // The rotation and the inverse look at the grab are kept for the whole drag. While the
            // pointer stays on the grabbed point, the two looks in DragStep cancel out and the
            // globe keeps grabRotation, so it does not jump when grabbed.
            grabRotation = body->get_rotation();
            grabLookInverse = Quaternion::Inverse(Quaternion::LookRotation(direction));
            dragging = true;
            BeginDrag(direction);
        }
        else
        {
            dragging = false;
        }
    }
    else if (VeltoEngine::Input::GetMouseButtonUp(0) && dragging)
    {
        dragging = false;
    }
    // Runs after the button checks, so a release flings in the same frame.
    DragStep();
}

void DragSpin::BeginDrag(Vector3 direction)
{
    directions = Array<Vector3>::New(smoothing);
    latest = direction;
    dragActive = true;
}

void DragSpin::DragStep()
{
    if (!dragActive)
        return;
    if (dragging)
    {
        Vector3 point;
        if (RayAtGlobe(point))
        {
            // The window takes the previous direction and latest stays outside it. With a
            // smoothing of 3, window a, b, c, latest d and new direction e, the result is b, c, d
            // with latest e.
            for (int32_t i = 0; i + 1 < directions->get_Length(); ++i)
                (*directions)[i] = (*directions)[i + 1];
            (*directions)[directions->get_Length() - 1] = latest;
            latest = point - body->get_position();
            body->set_rotation(Quaternion::LookRotation(latest) * grabLookInverse * grabRotation);
            return;
        }
        // The finger slid off the globe: it flings as a release would.
        dragging = false;
    }
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < directions->get_Length(); ++i)
        sum = sum + (*directions)[i];
    // Cleared first, so one drag gives one fling.
    dragActive = false;
    Fling(latest, sum / static_cast<float>(directions->get_Length()));
}

void DragSpin::SetEnabled(bool enabled)
{
    // Disabling through set_enabled alone would leave the drag open, and the first Step after
    // enabling could fling the globe.
    set_enabled(enabled);
    if (!get_enabled())
    {
        // A drag cut short by the menu (a stage was selected) must not fling
        // the globe away from the turn the selector starts.
        dragging = false;
        dragActive = false;
    }
}

void DragSpin::Fling(Vector3 current, Vector3 previous)
{
    const float delta = VeltoEngine::Time::get_deltaTime();
    const float lengthSquared = Vector3::LengthSquaredOfVector(current);
    Vector3 angular(0.0f, 0.0f, 0.0f);
    // The angular velocity is the direction crossed with its velocity, over the squared length.
    // Example: from (2, -0.1, 0) to (2, 0, 0) in 0.05 s the velocity is (0, 2, 0), the cross
    // product (0, 0, 4), and divided by 4 it gives 1 radian per second about z. A zero frame time
    // or length gives no spin instead of a division by zero.
    if (delta > 0.0f && lengthSquared > 0.0f)
    {
        const Vector3 velocity = (current - previous) / delta;
        angular = Vector3::CrossProduct(current, velocity) / lengthSquared;
    }
    if (VeltoEngine::Object::Exists(rigidbody))
        rigidbody->set_angularVelocity(angular);
    if (VeltoEngine::Object::Exists(spinSound) && !spinSound->get_isPlaying() &&
        Vector3::LengthOfVector(angular) > kSoundSpeed)
        spinSound->PlayNow();
    // Each fling counts, even one without speed, and the running total is what the tracker
    // receives.
    spins += 1;
    AchievementTracker::get_Instance()->CheckGlobeSpins(spins);
}

void DragSpin::DescribeClass(ambrel::ClassBuilder<DragSpin>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DragSpin, smoothing)
        .VELTO_FIELD(DragSpin, grabRotation, kRunTime)
        .VELTO_FIELD(DragSpin, grabLookInverse, kRunTime)
        .VELTO_FIELD(DragSpin, dragging, kRunTime)
        .VELTO_FIELD(DragSpin, spinSound, kRunTime)
        .VELTO_FIELD(DragSpin, body, kRunTime)
        .VELTO_FIELD(DragSpin, rigidbody, kRunTime)
        .VELTO_FIELD(DragSpin, spins, kRunTime)
        .VELTO_FIELD(DragSpin, directions, kRunTime)
        .VELTO_FIELD(DragSpin, latest, kRunTime)
        .VELTO_FIELD(DragSpin, dragActive, kRunTime)
        .VELTO_METHOD(DragSpin, Awake)
        .VELTO_METHOD(DragSpin, Update)
        .VELTO_METHOD(DragSpin, Step)
        .VELTO_METHOD(DragSpin, SetEnabled)
        .VELTO_METHOD(DragSpin, Fling);
}
} // namespace tovanix
