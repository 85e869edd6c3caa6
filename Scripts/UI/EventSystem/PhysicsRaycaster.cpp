/*
 * Turns a pointer position into a camera ray, runs it through the physics query table and appends
 * one result per hit to the caller's list. The 3-D and 2-D raycasters share the camera lookup, the
 * layer mask and the ray setup, and differ in the query they use and in how they get order and
 * distance. A missing camera, query or hit array ends the cast early and leaves the list as it
 * was.
 */
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
namespace
{
// Asks the engine's own object equality instead of testing the bare reference, so whatever the
// engine counts as equal to null counts as missing here too.
bool PhysicsRaycasterIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

// Looks for a camera on the same object and keeps it once found. The main camera is handed out but
// not stored, so a change of main camera, or a camera component added later, is picked up on the
// next call. The result can still be null when there is no main camera.
Ref<Camera> PhysicsRaycaster::get_EventCamera()
{
    if (PhysicsRaycasterIsNull(cachedCamera))
        cachedCamera = GetComponent<Camera>();
    return !PhysicsRaycasterIsNull(cachedCamera) ? cachedCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_Depth()
{
    Ref<Camera> camera = get_EventCamera();
    // The cast drops the fraction, so depths 1.2 and 1.9 both give 1.
    return PhysicsRaycasterIsNull(camera) ? 0xFFFFFF : static_cast<int32_t>(camera->get_depth());
}

int32_t PhysicsRaycaster::get_FinalEventMask()
{
    Ref<Camera> camera = get_EventCamera();
    // A layer must be set in both masks: culling mask 0111 and event mask 0101 leave 0101. The
    // default event mask of -1 has every bit set and lets the culling mask through unchanged.
    return PhysicsRaycasterIsNull(camera) ? -1 : (camera->get_cullingMask() & eventMask);
}

// Uses the camera without a null test, so a caller must check get_EventCamera first, as both
// Raycast methods do.
void PhysicsRaycaster::RayThroughPointer(Ref<PointerEvent> pointer, Ray& ray, float& distance)
{
    Ref<Camera> camera = get_EventCamera();
    ray = camera->ScreenPointToRay(Vector3(pointer->position.x, pointer->position.y, 0.0f));
    const float z = ray.m_Direction.z;
    // The clip range is divided by the z part of the direction: near 1, far 101 and z 0.5 give 100
    // / 0.5 = 200. A negative z would give a negative length, hence the absolute value, and a z
    // near zero is answered with infinity instead of dividing.
    distance = Mathf::NearlyEqual(z, 0.0f) ? std::numeric_limits<float>::infinity()
                                           : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
}

void PhysicsRaycaster::Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results)
{
    if (PhysicsRaycasterIsNull(get_EventCamera()))
        return;
    Ray ray;
    float distance = 0.0f;
    RayThroughPointer(pointer, ray, distance);
    Ref<PhysicsQueryTable> physics = PhysicsQueryTable::get_Instance();
    if (physics->raycastAll3D == nullptr)
        return;
    Ref<Array<RaycastHit>> hits = physics->raycastAll3D(ray, distance, get_FinalEventMask());
    if (hits.GetObject() == nullptr)
        return;
    RaycastHit* begin = hits->begin();
    const int32_t count = hits->Count();
    // Sorts the returned array in place, so the results and their Index values run from near to
    // far whatever order the query gave. Hits at equal distance may come out in either order.
    if (count > 1)
        std::sort(begin, begin + count,
                  [](const RaycastHit& a, const RaycastHit& b) { return a.m_Distance < b.m_Distance; });
    for (int32_t i = 0; i < count; ++i)
    {
        const RaycastHit& hit = begin[i];
        RaycastResult result;
        result.m_GameObject = hit.m_Collider->get_gameObject();
        result.Module = Ref<RaycasterBase>(this);
        result.Distance = hit.m_Distance;
        result.WorldPosition = hit.m_Point;
        result.WorldNormal = hit.m_Normal;
        result.ScreenPosition = pointer->position;
        // Taken before the Add, so numbering goes on from hits already in the list: with three
        // results present, the first hit here gets 3 and the next 4.
        result.Index = static_cast<float>(results->Count());
        results->Add(result);
    }
}

void PhysicsRaycaster::DescribeClass(ambrel::ClassBuilder<PhysicsRaycaster>& c)
{
    c.Parent<RaycasterBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Physics Raycaster">)
        .AttributeWith<RequiresComponentsAttribute>(
            []() -> System::Object* {
                // Only the first of the three type slots is used, which names Camera as the
                // required component.
                return New<RequiresComponentsAttribute>(TypeOf<Camera>(), Ref<System::Type>(), Ref<System::Type>())
                    .Get();
            })
        .Field("m_CachedCamera", &PhysicsRaycaster::cachedCamera, ambrel::kFieldFamily)
        .Field("m_EventMask", &PhysicsRaycaster::eventMask, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Method<&PhysicsRaycaster::get_Depth>("get_Depth")
        .Method<&PhysicsRaycaster::get_EventMask>("get_EventMask")
        .Method<&PhysicsRaycaster::set_EventMask>("set_EventMask")
        .Method<&PhysicsRaycaster::get_FinalEventMask>("get_FinalEventMask")
        .Method<&PhysicsRaycaster::RayThroughPointer>("RayThroughPointer", ambrel::kMethodFamily);
}

// Keeps the order in which the query returns its hits, unlike the 3-D version, and works out the
// distance itself. The camera is held in a local because its position is needed after the query.
void Physics2DRaycaster::Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results)
{
    Ref<Camera> camera = get_EventCamera();
    if (PhysicsRaycasterIsNull(camera))
        return;
    Ray ray;
    float distance = 0.0f;
    RayThroughPointer(pointer, ray, distance);
    Ref<PhysicsQueryTable> physics = PhysicsQueryTable::get_Instance();
    if (physics->rayIntersectionAll2D == nullptr)
        return;
    Ref<Array<RaycastHit2D>> hits = physics->rayIntersectionAll2D(ray, distance, get_FinalEventMask());
    if (hits.GetObject() == nullptr)
        return;
    const Vector3 eye = camera->get_transform()->get_position();
    for (int32_t i = 0; i < hits->Count(); ++i)
    {
        const RaycastHit2D hit = (*hits)[i];
        Ref<GameObject> target = hit.m_Collider->get_gameObject();
        Ref<Renderer> renderer = target->GetComponent<Renderer>();
        // A 2-D hit has no depth, so it is placed on the plane z = 0 and measured from the camera.
        // With the eye at (0, 0, -12) and a hit at (3, 4), the distance is the root of 9 + 16 +
        // 144, which is 13.
        const Vector3 point(hit.m_Point.x, hit.m_Point.y, 0.0f);
        RaycastResult result;
        result.m_GameObject = target;
        result.Module = Ref<RaycasterBase>(this);
        const float dx = point.x - eye.x;
        const float dy = point.y - eye.y;
        const float dz = point.z - eye.z;
        result.Distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        result.WorldPosition = point;
        result.WorldNormal = Vector3(hit.m_Normal.x, hit.m_Normal.y, 0.0f);
        result.ScreenPosition = pointer->position;
        result.Index = static_cast<float>(results->Count());
        // Without a renderer, the sorting fields keep the values a new RaycastResult starts with.
        if (!PhysicsRaycasterIsNull(renderer))
        {
            result.SortingLayer = renderer->get_sortingLayerID();
            result.SortingOrder = renderer->get_sortingOrder();
        }
        results->Add(result);
    }
}

void Physics2DRaycaster::DescribeClass(ambrel::ClassBuilder<Physics2DRaycaster>& c)
{
    c.Parent<PhysicsRaycaster>().AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Physics 2D Raycaster">);
}

void DescribePhysicsRaycasterClasses(ambrel::ImageBuilder& image)
{
    image.Add<PhysicsRaycaster>("VeltoEngine.UI", "PhysicsRaycaster");
    image.Add<Physics2DRaycaster>("VeltoEngine.UI", "Physics2DRaycaster");
}
} // namespace VeltoEngine::UI
