/*
 * Finds the object under the mouse pointer on each layer and turns changes between frames into
 * script messages. DoSendMouseEvents refreshes the camera list, fills m_CurrentHit camera by
 * camera, then passes each layer's result to DispatchHitEvents. That method compares it with
 * m_MouseDownHit and m_LastHit, which carry the pressed and the hovered object from one frame to
 * the next. Layers are handled independently, so one frame can send messages to a different object
 * on each.
 */
#include "Scripts/VeltoEngine/SendMouseEvents.h"

#include <cmath>
#include <limits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"

namespace VeltoEngine
{
namespace
{
// Length of the three hit arrays and bound of both layer loops; the search writes the fixed
// indices 0, 1 and 2.
constexpr int32_t kMouseEventLayers = 3;

Ref<Array<SendMouseEvents::HitInfo>> MouseEventsNewHits()
{
    return Array<SendMouseEvents::HitInfo>::New(kMouseEventLayers);
}
} // namespace

bool SendMouseEvents::HitInfo::IsSet() const
{
    return VeltoEngine::Object::Exists(target) && VeltoEngine::Object::Exists(camera);
}

// The argument is null, so handlers get no data. Test IsSet before the first message of a
// sequence.
void SendMouseEvents::HitInfo::SendMessage(const char* name) const
{
    target->SendMessage(System::String::New(name), nullptr, SendMessageOptions::DontRequireReceiver);
}

// The camera counts too: the same object seen through another camera is a different hit, which
// leads to an exit and a new enter.
bool SendMouseEvents::HitInfo::Compare(const HitInfo& lhs, const HitInfo& rhs)
{
    return VeltoEngine::Object::AreEqual(lhs.target, rhs.target) &&
           VeltoEngine::Object::AreEqual(lhs.camera, rhs.camera);
}

// Three separate arrays are needed, because the last and pressed hits must outlive the clearing of
// the current ones. m_Cameras is not set here; the first pass allocates it.
void SendMouseEvents::StaticConstructor()
{
    s_Statics.s_MouseUsed = false;
    s_Statics.m_LastHit = MouseEventsNewHits();
    s_Statics.m_MouseDownHit = MouseEventsNewHits();
    s_Statics.m_CurrentHit = MouseEventsNewHits();
}

void SendMouseEvents::SetMouseMoved()
{
    // Lasts for one pass: DoSendMouseEvents clears it at its end, so several calls before a pass
    // skip only one search.
    Statics<SendMouseEvents>().s_MouseUsed = true;
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    StaticFields& statics = Statics<SendMouseEvents>();
    const Vector3 mouse = Input::get_mousePosition();
    const int32_t count = Camera::get_allCamerasCount();
    // The array is reused while the number of cameras stays the same and replaced when it grows or
    // shrinks, so its length can bound the loop below.
    if (statics.m_Cameras.Get() == nullptr || statics.m_Cameras->get_Length() != count)
        statics.m_Cameras = Array<Camera>::New(count);
    Camera::GetAllCameras(statics.m_Cameras);

    Ref<Array<HitInfo>> current = statics.m_CurrentHit;
    for (int32_t i = 0; i < kMouseEventLayers; ++i)
        (*current)[i] = HitInfo();

    if (!statics.s_MouseUsed)
    {
        // Read the array again each step: a camera's natives may run script
        // code that replaced it.
        Ref<Array<Camera>> cameras = statics.m_Cameras;
        // Later cameras overwrite what earlier ones found, so the array order decides which hit
        // wins on a layer.
        for (int32_t index = 0; index < cameras->get_Length(); ++index)
        {
            Ref<Camera> camera = (*cameras)[index];
            if (!VeltoEngine::Object::Exists(camera) ||
                (skipRTCameras != 0 && VeltoEngine::Object::Exists(camera->get_targetTexture())))
                continue;
            const Rect rect = camera->get_pixelRect();
            // The right and top edges are excluded: with m_XMin 0 and m_Width 100, x = 0 is inside
            // and x = 100 is not, so two adjoining views do not both claim the shared edge.
            if (!(mouse.x >= rect.m_XMin && mouse.x < rect.m_XMin + rect.m_Width && mouse.y >= rect.m_YMin &&
                  mouse.y < rect.m_YMin + rect.m_Height))
                continue;

            Ref<GUILayer> layer = camera->GetComponent<GUILayer>();
            if (VeltoEngine::Object::Exists(layer))
            {
                // A camera with a GUI layer always decides layer 0, even by emptying it on a miss.
                // A camera without one leaves the earlier result alone.
                Ref<GUIElement> element = layer->HitTest(mouse);
                if (VeltoEngine::Object::Exists(element))
                    (*current)[0] = HitInfo{element->get_gameObject(), camera};
                else
                    (*current)[0] = HitInfo();
            }

            // Only the two physics searches are skipped; the GUI result above stands.
            if (camera->get_eventMask() == 0)
                continue;
            const Ray ray = camera->ScreenPointToRay(mouse);
            const float directionZ = ray.m_Direction.z;
            // Stretches the clip depth along the slanted ray: with planes at 1 and 101 and a
            // direction z of -0.5, 100 / -0.5 gives a length of 200. A z near zero would divide by
            // almost nothing, so the ray is unbounded then.
            const float distance =
                Mathf::NearlyEqual(0.0f, directionZ)
                    ? std::numeric_limits<float>::infinity()
                    : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / directionZ);
            // An object's layer must be in both masks: 7 & 5 gives 5, leaving layers 0 and 2.
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();

            // A miss keeps an earlier camera's hit unless this camera's clear flags are 1 or 2. If
            // the first camera hits a box and the second hits nothing, the box stays with flags of
            // 3 and is dropped with flags of 2.
            Ref<GameObject> hit3D = camera->RaycastTry(ray, distance, mask);
            if (VeltoEngine::Object::Exists(hit3D))
                (*current)[1] = HitInfo{hit3D, camera};
            else if (const int32_t clear = camera->get_clearFlags(); clear == 1 || clear == 2)
                (*current)[1] = HitInfo();

            Ref<GameObject> hit2D = camera->RaycastTry2D(ray, distance, mask);
            if (VeltoEngine::Object::Exists(hit2D))
                (*current)[2] = HitInfo{hit2D, camera};
            else if (const int32_t clear = camera->get_clearFlags(); clear == 1 || clear == 2)
                (*current)[2] = HitInfo();
        }
    }

    // Messages wait until the search is over, so a hit that a later camera replaced gets none.
    for (int32_t i = 0; i < kMouseEventLayers; ++i)
        DispatchHitEvents(i, (*current)[i]);
    Statics<SendMouseEvents>().s_MouseUsed = false;
}

// Sends the button messages first, then the hover ones. Press on A, move to B and release: A gets
// OnMouseDown, OnMouseDrag while the button is held, then OnMouseUp without OnMouseUpAsButton. The
// hit is passed by value, so script code that changes the arrays cannot alter it midway.
void SendMouseEvents::DispatchHitEvents(int32_t layer, HitInfo hit)
{
    StaticFields& statics = Statics<SendMouseEvents>();
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    // Messages run script code; the arrays are read again after each one.
    if (down)
    {
        if (hit.IsSet())
        {
            (*statics.m_MouseDownHit)[layer] = hit;
            (*statics.m_MouseDownHit)[layer].SendMessage(kMouseDown);
        }
    }
    else if (!held)
    {
        // The pressed object gets the release wherever the pointer is now; its slot is then
        // emptied so that the release is sent once.
        if ((*statics.m_MouseDownHit)[layer].IsSet())
        {
            if (HitInfo::Compare(hit, (*statics.m_MouseDownHit)[layer]))
                (*statics.m_MouseDownHit)[layer].SendMessage(kMouseUpAsButton);
            (*statics.m_MouseDownHit)[layer].SendMessage(kMouseUp);
            (*statics.m_MouseDownHit)[layer] = HitInfo();
        }
    }
    else if ((*statics.m_MouseDownHit)[layer].IsSet())
    {
        (*statics.m_MouseDownHit)[layer].SendMessage(kMouseDrag);
    }

    if (HitInfo::Compare(hit, (*statics.m_LastHit)[layer]))
    {
        if (hit.IsSet())
            hit.SendMessage(kMouseOver);
    }
    else
    {
        // Leaving A for B sends OnMouseExit to A, then OnMouseEnter and OnMouseOver to B. An
        // object that is no longer live gets no exit message.
        if ((*statics.m_LastHit)[layer].IsSet())
            (*statics.m_LastHit)[layer].SendMessage(kMouseExit);
        if (hit.IsSet())
        {
            hit.SendMessage(kMouseEnter);
            hit.SendMessage(kMouseOver);
        }
    }
    (*statics.m_LastHit)[layer] = hit;
}

void SendMouseEvents::DescribeClass(ambrel::ClassBuilder<SendMouseEvents>& c)
{
    constexpr uint32_t kEngineCalled = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    // DispatchHitEvents is not registered, so it is reachable from C++ only.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_MouseUsed", &s_Statics.s_MouseUsed, ambrel::kFieldPrivate)
        .StaticField("m_LastHit", &s_Statics.m_LastHit, ambrel::kFieldPrivate)
        .StaticField("m_MouseDownHit", &s_Statics.m_MouseDownHit, ambrel::kFieldPrivate)
        .StaticField("m_CurrentHit", &s_Statics.m_CurrentHit, ambrel::kFieldPrivate)
        .StaticField("m_Cameras", &s_Statics.m_Cameras, ambrel::kFieldPrivate)
        .StaticConstructor<&SendMouseEvents::StaticConstructor>()
        .Method<&SendMouseEvents::SetMouseMoved>("SetMouseMoved", kEngineCalled)
        .Method<&SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents", kEngineCalled);
}

void DescribeMouseEventClasses(ambrel::ImageBuilder& image)
{
    image.Add<SendMouseEvents>("VeltoEngine", "SendMouseEvents");
    // The slash marks HitInfo as nested in SendMouseEvents. It has no DescribeClass of its own, so
    // the lambda lists its fields.
    image.Add<SendMouseEvents::HitInfo>(
        "VeltoEngine", "SendMouseEvents/HitInfo",
        [](ambrel::ClassBuilder<SendMouseEvents::HitInfo>& c)
        { c.Field("target", &SendMouseEvents::HitInfo::target).Field("camera", &SendMouseEvents::HitInfo::camera); });
}
} // namespace VeltoEngine
