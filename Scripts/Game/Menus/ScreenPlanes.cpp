/*
 * Converts flat GUI planes between transform units, screen fractions and pixels, and drives two
 * sliders by touch. GUIPlaneObject caches its position and rectangles, which Refresh rebuilds from
 * the transform. SliderControl tests touches against its pixel rectangle, while
 * GUICtrlScreenSlider casts a camera ray at its box collider. Both pass their finger state and
 * value to SlideWithTouches on each Update, then compare the value with the earlier one and raise
 * ValueChanged if it differs.
 */
#include "Scripts/Game/Menus/ScreenPlanes.h"

#include <limits>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using VeltoEngine::Rect;
using VeltoEngine::Vector3;

namespace
{
// Only these two phases are acted on: the first can start a drag and the second moves the value.
// In other phases a tracked finger is kept but changes nothing.
constexpr int32_t kPlaneTouchBegan = 0;
constexpr int32_t kPlaneTouchMoved = 1;

float PlaneScreenWidth()
{
    return static_cast<float>(VeltoEngine::Screen::get_width());
}

float PlaneScreenHeight()
{
    return static_cast<float>(VeltoEngine::Screen::get_height());
}

// Steps 2 to 4 of both sliders: keep or pick the finger, then move the value
// by its vertical travel over `height` pixels. `picks` decides whether a touch
// that has just begun lies in the slider's area.
template <typename Picks>
void SlideWithTouches(VeltoEngine::Touch& touch, bool& tracking, float& value, float height, Picks picks)
{
    const int32_t count = VeltoEngine::Input::get_touchCount();
    if (tracking)
    {
        // Tracking is cleared first and restored only if the finger is still reported, so lifting
        // it ends the drag. The match is by finger id, because a finger's index can change when
        // another one is lifted.
        tracking = false;
        for (int32_t i = 0; i < count; ++i)
        {
            const VeltoEngine::Touch current = VeltoEngine::Input::GetTouch(i);
            if (current.m_FingerId == touch.m_FingerId)
            {
                touch = current;
                tracking = true;
                break;
            }
        }
        // The value stays where the drag left it, and a new finger can be picked on the next call
        // at the earliest.
        if (!tracking)
            return;
    }
    else
    {
        for (int32_t i = 0; i < count && !tracking; ++i)
        {
            const VeltoEngine::Touch current = VeltoEngine::Input::GetTouch(i);
            // A finger that began elsewhere and slid into the area is never picked, since only the
            // began phase counts. The first match ends the loop, so one finger drives the slider
            // at a time.
            if (current.m_Phase == kPlaneTouchBegan && picks(current))
            {
                touch = current;
                tracking = true;
            }
        }
        if (!tracking)
            return;
    }
    // Over a height of 200 pixels, a delta of 50 adds 0.25: a value of 0.5 becomes 0.75, while 0.9
    // is held at 1. The frame that picks the finger is in the began phase and so moves nothing.
    if (touch.m_Phase == kPlaneTouchMoved)
        value = VeltoEngine::Mathf::ClampFloat(value + touch.m_PositionDelta.y / height, 0.0f, 1.0f);
}
} // namespace

// ---- GUIPlaneObject ----

float GUIPlaneObject::get_Width()
{
    return get_transform()->get_localScale().x;
}

// The y scale is written as 0 because the plane has no thickness, and z is read back so the height
// survives. The cached rectangles keep their old size until they are computed again.
void GUIPlaneObject::set_Width(float width)
{
    Ref<VeltoEngine::Transform> own = get_transform();
    own->set_localScale(Vector3(width, 0.0f, own->get_localScale().z));
}

float GUIPlaneObject::get_Height()
{
    return get_transform()->get_localScale().z;
}

void GUIPlaneObject::set_Height(float height)
{
    Ref<VeltoEngine::Transform> own = get_transform();
    own->set_localScale(Vector3(own->get_localScale().x, 0.0f, height));
}

// A fraction of 0.25 becomes the local position 2.5. The field and the transform are written
// together, so get_X stays right without a Refresh, but localRect does not follow by itself.
void GUIPlaneObject::set_X(float value)
{
    x = value;
    Ref<VeltoEngine::Transform> own = get_transform();
    own->set_localPosition(Vector3(value * 10.0f, 0.0f, own->get_localPosition().z));
}

void GUIPlaneObject::set_Y(float value)
{
    y = value;
    Ref<VeltoEngine::Transform> own = get_transform();
    own->set_localPosition(Vector3(own->get_localPosition().x, 0.0f, value * 10.0f));
}

// The position is the centre of the plane, and 0 is the middle of the screen. With x 0 and a width
// of 0.5, the left edge is -0.25.
Rect GUIPlaneObject::GetLocalRect()
{
    const Vector3 scale = get_transform()->get_localScale();
    localRect = Rect(x - scale.x / 2.0f, y - scale.z / 2.0f, scale.x, scale.z);
    return localRect;
}

Rect GUIPlaneObject::GetScreenRect()
{
    const Vector3 scale = get_transform()->get_localScale();
    const float width = PlaneScreenWidth();
    const float height = PlaneScreenHeight();
    screenRect =
        Rect((localRect.m_XMin + 0.5f) * width, (localRect.m_YMin + 0.5f) * height, scale.x * width, scale.z * height);
    return screenRect;
}

// Gives the pixel position of the centre, not of an edge: x 0 on an 800 pixel wide screen is 400.
float GUIPlaneObject::GetScreenX()
{
    return (x + 0.5f) * PlaneScreenWidth();
}

float GUIPlaneObject::GetScreenY()
{
    return (y + 0.5f) * PlaneScreenHeight();
}

// Reads the position back from the transform, for planes placed in the scene or moved without
// set_X and set_Y. The local rectangle has to come before the screen one, which is built from it.
void GUIPlaneObject::Refresh()
{
    const Vector3 position = get_transform()->get_localPosition();
    x = position.x / 10.0f;
    y = position.z / 10.0f;
    GetLocalRect();
    GetScreenRect();
}

void GUIPlaneObject::DescribeClass(ambrel::ClassBuilder<GUIPlaneObject>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUIPlaneObject, x)
        .VELTO_FIELD(GUIPlaneObject, y)
        .VELTO_FIELD(GUIPlaneObject, localRect)
        .VELTO_FIELD(GUIPlaneObject, screenRect)
        .VELTO_METHOD(GUIPlaneObject, get_Width)
        .VELTO_METHOD(GUIPlaneObject, set_Width)
        .VELTO_METHOD(GUIPlaneObject, get_Height)
        .VELTO_METHOD(GUIPlaneObject, set_Height)
        .VELTO_METHOD(GUIPlaneObject, get_X)
        .VELTO_METHOD(GUIPlaneObject, set_X)
        .VELTO_METHOD(GUIPlaneObject, get_Y)
        .VELTO_METHOD(GUIPlaneObject, set_Y)
        .VELTO_METHOD(GUIPlaneObject, GetLocalRect)
        .VELTO_METHOD(GUIPlaneObject, GetScreenRect)
        .VELTO_METHOD(GUIPlaneObject, GetScreenX)
        .VELTO_METHOD(GUIPlaneObject, GetScreenY)
        .VELTO_METHOD(GUIPlaneObject, Refresh);
}

// ---- SliderControl ----

void SliderControl::Update()
{
    const float old = value;
    // Computed on each frame, so the touch area and the travel for the full range follow the
    // current screen size.
    const Rect area = GetScreenRect();
    SlideWithTouches(touch, tracking, value, area.m_Height,
                     [&area](const VeltoEngine::Touch& began) { return area.ContainsPoint(began.m_Position); });
    Ref<SliderHandler> handlers = ValueChanged;
    // A drag that pushes against 0 or 1 leaves the value equal and raises nothing. The local
    // reference keeps the delegate alive if a receiver changes the subscriptions during the call.
    if (value != old && handlers.GetObject() != nullptr)
        handlers->Invoke(Ref<SliderControl>(this));
}

void SliderControl::add_ValueChanged(Ref<SliderHandler> handler)
{
    // Combine returns a new delegate and does not alter the old one, so the result has to be
    // stored back.
    ValueChanged = System::Delegate::Combine(ValueChanged, handler);
}

void SliderControl::remove_ValueChanged(Ref<SliderHandler> handler)
{
    ValueChanged = System::Delegate::Remove(ValueChanged, handler);
}

void SliderControl::DescribeClass(ambrel::ClassBuilder<SliderControl>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<GUIPlaneObject>()
        .Implements<ISliderEvents>()
        .VELTO_FIELD(SliderControl, touch, kRunTime)
        .VELTO_FIELD(SliderControl, tracking, kRunTime)
        .VELTO_FIELD(SliderControl, value)
        .VELTO_FIELD(SliderControl, ValueChanged, kRunTime)
        .VELTO_METHOD(SliderControl, add_ValueChanged)
        .VELTO_METHOD(SliderControl, remove_ValueChanged);
}

// ---- GUICtrlScreenSlider ----

void GUICtrlScreenSlider::Start()
{
    // A managed exception during the lookup, such as one for an object that is not found, is
    // logged and the main camera is used instead.
    try
    {
        guiCamera = VeltoEngine::GameObject::Find(Text(kGuiCameraName))->GetComponent<VeltoEngine::Camera>();
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(
            Text("The screen slider found no GUI camera: " + Utf8(thrown.Exception()->get_Message()))));
        guiCamera = VeltoEngine::Camera::get_main();
    }
    Ref<VeltoEngine::Component> own = GetComponentOfType(TypeOf<VeltoEngine::Collider>());
    box = Ref<VeltoEngine::BoxCollider>::FromObject(own.GetObject());
    // The class is compared exactly, so another kind of collider is refused.
    if (!VeltoEngine::Object::Exists(own) || own.GetObject()->GetClass() != ambrel::ClassOf<VeltoEngine::BoxCollider>())
    {
        // Cleared before raising, so that Update finds no box and returns at once if the component
        // keeps running.
        box = nullptr;
        ambrel::RaiseInvalidOperation("The screen slider needs a box collider of its own");
    }
}

void GUICtrlScreenSlider::Update()
{
    if (!VeltoEngine::Object::Exists(box))
        return;
    const float old = value;
    // The finger's travel is in pixels and is divided by this size as it stands, so a box of
    // height 300 needs 300 pixels of travel for the full range.
    const float height = box->get_size().y;
    Ref<VeltoEngine::Camera> camera = guiCamera;
    Ref<VeltoEngine::BoxCollider> area = box;
    SlideWithTouches(touch, tracking, value, height,
                     [camera, area](const VeltoEngine::Touch& began)
                     {
                         // The touch position becomes a ray from the GUI camera, tested against
                         // this box alone, so colliders in front of it do not block the touch. The
                         // distance is effectively unlimited, and the hit details are not used.
                         const VeltoEngine::Ray ray =
                             camera->ScreenPointToRay(Vector3(began.m_Position.x, began.m_Position.y, 0.0f));
                         VeltoEngine::RaycastHit hit;
                         return area->Raycast(ray, hit, std::numeric_limits<float>::max());
                     });
    Ref<ScreenSliderHandler> handlers = ValueChanged;
    if (value != old && handlers.GetObject() != nullptr)
        handlers->Invoke(Ref<GUICtrlScreenSlider>(this));
}

void GUICtrlScreenSlider::add_ValueChanged(Ref<ScreenSliderHandler> handler)
{
    ValueChanged = System::Delegate::Combine(ValueChanged, handler);
}

void GUICtrlScreenSlider::remove_ValueChanged(Ref<ScreenSliderHandler> handler)
{
    ValueChanged = System::Delegate::Remove(ValueChanged, handler);
}

// The drag state, the camera, the box and the subscribers are marked as not serialized; Start
// finds the camera and box again. The value lacks that mark, so its starting position can be
// stored with the component.
void GUICtrlScreenSlider::DescribeClass(ambrel::ClassBuilder<GUICtrlScreenSlider>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Implements<IScreenSliderEvents>()
        .VELTO_FIELD(GUICtrlScreenSlider, value)
        .VELTO_FIELD(GUICtrlScreenSlider, tracking, kRunTime)
        .VELTO_FIELD(GUICtrlScreenSlider, touch, kRunTime)
        .VELTO_FIELD(GUICtrlScreenSlider, guiCamera, kRunTime)
        .VELTO_FIELD(GUICtrlScreenSlider, box, kRunTime)
        .VELTO_FIELD(GUICtrlScreenSlider, ValueChanged, kRunTime)
        .VELTO_METHOD(GUICtrlScreenSlider, add_ValueChanged)
        .VELTO_METHOD(GUICtrlScreenSlider, remove_ValueChanged);
}
} // namespace tovanix
