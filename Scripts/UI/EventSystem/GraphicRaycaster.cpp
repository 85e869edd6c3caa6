/*
 * Turns a pointer position into hits on the graphics of one canvas. Raycast maps the position to
 * the canvas's display, gives up when it lies outside the view, works out how far away a collider
 * blocks, and filters the graphics from CollectHitGraphics by facing and distance.
 * CollectHitGraphics walks the canvas's registered graphics, skipping ahead through a table of
 * bounds when there is no event camera, and sorts what it finds in a static list shared by all
 * raycasters, which has to be empty between calls. EventSystem later orders the hits using the
 * priority getters here.
 */
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"

#include <algorithm>
#include <limits>

#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
bool RaycasterIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

float RaycasterDot(Vector3 a, Vector3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

constexpr int32_t kOverlayRenderMode = 0;
// CanvasRenderer::TestRaycastCandidate's answer for a graphic that is drawn
// and under the point (0: culled or not placed, 1: elsewhere).
constexpr int32_t kRaycastCandidateInside = 2;
constexpr int32_t kCameraRenderMode = 1;
} // namespace

// The scratch list has to exist before CollectHitGraphics first runs, since that method uses it
// without a null check.
void GraphicRaycaster::StaticConstructor()
{
    s_Statics.sortedGraphics = New<GraphicList>();
}

Ref<Canvas> GraphicRaycaster::get_Canvas()
{
    // The lookup is repeated for as long as the cached canvas compares equal to null, so the
    // result can still be null; Raycast checks for that before it asks for the camera.
    if (RaycasterIsNull(cachedCanvas))
        cachedCanvas = GetComponent<Canvas>();
    return cachedCanvas;
}

// A null answer means that positions are handled in screen space. Overlay canvases give null, and
// so does camera mode with no camera assigned; any other mode falls back to the main camera.
Ref<Camera> GraphicRaycaster::get_EventCamera()
{
    Ref<Canvas> canvas = get_Canvas();
    const int32_t mode = canvas->get_renderMode();
    if (mode == kOverlayRenderMode)
        return nullptr;
    Ref<Camera> worldCamera = canvas->get_worldCamera();
    if (mode == kCameraRenderMode && RaycasterIsNull(worldCamera))
        return nullptr;
    return !RaycasterIsNull(worldCamera) ? worldCamera : Camera::get_main();
}

int32_t GraphicRaycaster::get_sortOrderPriority()
{
    Ref<Canvas> canvas = get_Canvas();
    // INT32_MIN ranks every other canvas behind the overlays. Two canvases that are not overlays
    // tie on it, so the comparison moves on to its next key.
    return canvas->get_renderMode() == kOverlayRenderMode ? canvas->get_sortingOrder() : INT32_MIN;
}

int32_t GraphicRaycaster::get_renderOrderPriority()
{
    Ref<Canvas> canvas = get_Canvas();
    // The render order is taken from the root canvas, so nested overlay canvases under one root
    // tie here and are told apart by later keys.
    return canvas->get_renderMode() == kOverlayRenderMode ? canvas->get_rootCanvas()->get_renderOrder() : INT32_MIN;
}

namespace
{
// The first candidate from `from` on that the canvas's table of bounds names
// (its bounds hold the point, or the table cannot rule it out), the count
// when none; -1 when the table cannot be used. The table is built again for
// the list as it is now whenever the list, the graphic table's membership or
// the canvas's hierarchy changed since it was built, including from inside a
// hit test's callbacks during this walk.
int32_t NextBoundsCandidate(Ref<Canvas> canvas, Ref<CanvasGraphicTable::GraphicList> candidates, int32_t from,
                            Vector2 position)
{
    const int32_t count = candidates->Count();
    const int32_t version = candidates->_version;
    const int32_t changes = CanvasGraphicTable::MembershipChanges();
    // Count, version and membership changes together identify the list the table was built for;
    // passing them on each query is how a stale table is noticed.
    const int32_t next = canvas->NextRaycastCandidate(from, count, version, changes, position);
    if (next != -1)
        return next;
    canvas->BeginRaycastTable(count, version, changes);
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<Graphic> graphic = (*candidates)[i];
        // Row i must stand for candidate i, because the caller uses the answer as an index into
        // the list. An empty entry therefore still gets a row, with a null rectangle, instead of
        // being left out.
        canvas->SetRaycastTableRow(i, graphic.GetObject() != nullptr ? graphic->get_RectTransform() : nullptr);
    }
    // Asks again with the same values after the rebuild. This can still give -1, which tells the
    // caller to go on without the table.
    return canvas->NextRaycastCandidate(from, count, version, changes, position);
}
} // namespace

// Appends to results without clearing it, frontmost graphic first. Emptying the list beforehand is
// left to the caller.
void GraphicRaycaster::CollectHitGraphics(Ref<Canvas> canvas, Ref<Camera> eventCamera, Vector2 position,
                                          Ref<GraphicList> results)
{
    Ref<CanvasGraphicTable::GraphicList> candidates = CanvasGraphicTable::GraphicsOf(canvas);
    Ref<GraphicList> sorted = Statics<GraphicRaycaster>().sortedGraphics;
    // Without a camera the rectangle test begins with the bounds of the
    // world corners, which the canvas keeps in one table: the walk goes from
    // one graphic the table names to the next, and the graphics between them
    // are those the test below would reject for their bounds.
    bool useTable = RaycasterIsNull(eventCamera) && !RaycasterIsNull(canvas);
    // The count is read again on each pass because a hit test can run callbacks that change the
    // list during the walk.
    for (int32_t i = 0; i < candidates->Count(); ++i)
    {
        if (useTable)
        {
            // With 10 candidates of which the table names 3 and 7, i goes from 0 to 3, then from 4
            // to 7, and at 8 the answer is 10, which ends the walk.
            const int32_t next = NextBoundsCandidate(canvas, candidates, i, position);
            // Once the table fails, the rest of the walk goes one by one, starting with the
            // current i, so no candidate is skipped.
            if (next < 0)
                useTable = false;
            else if (next >= candidates->Count())
                break;
            else
                i = next;
        }
        Ref<Graphic> graphic = (*candidates)[i];
        // The renderer's cull flag and depth and the rectangle test in one
        // call into the engine. None of the three tests has an effect, so
        // the accepts-raycasts flag is read only for graphics under the
        // point, which skips the same graphics as testing it before the
        // rectangle would.
        const int32_t candidate =
            graphic->get_CanvasRenderer()->TestRaycastCandidate(graphic->get_RectTransform(), position, eventCamera);
        if (candidate != kRaycastCandidateInside)
            continue;
        if (!graphic->get_AcceptsRaycasts())
            continue;
        // The hit test comes last because it is the step that can run callbacks; graphics already
        // ruled out never reach it.
        if (graphic->HitTest(position, eventCamera))
            sorted->Add(graphic);
    }
    Ref<Graphic>* begin = sorted->begin();
    // The null check covers a list that has no storage yet. Greater depth sorts first, and
    // std::sort promises no order between equal depths. The const_cast is there only to call
    // get_Depth through the comparator's const references.
    if (begin != nullptr)
        std::sort(begin, begin + sorted->Count(),
                  [](const Ref<Graphic>& a, const Ref<Graphic>& b)
                  { return const_cast<Ref<Graphic>&>(a)->get_Depth() > const_cast<Ref<Graphic>&>(b)->get_Depth(); });
    for (int32_t i = 0; i < sorted->Count(); ++i)
        results->Add((*sorted)[i]);
    // Leaves the shared list empty for the next canvas; otherwise these graphics would turn up
    // among its hits.
    sorted->Clear();
}

// Adds hits to results and never clears it, because other raycasters may have added theirs
// already. Each early return simply contributes nothing.
void GraphicRaycaster::Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results)
{
    Ref<Canvas> canvas = get_Canvas();
    if (RaycasterIsNull(canvas))
        return;
    Ref<Camera> eventCamera = get_EventCamera();
    const bool overlay = canvas->get_renderMode() == kOverlayRenderMode;
    // Without a camera the canvas itself says which display it is on; otherwise the camera's
    // display counts, since that is where the canvas is seen.
    const int32_t displayIndex =
        overlay || RaycasterIsNull(eventCamera) ? canvas->get_targetDisplay() : eventCamera->get_targetDisplay();

    // The answer carries the display index in z and the position on that display in x and y.
    Vector3 eventPosition = Display::RelativeMouseAt(Vector3(pointer->position.x, pointer->position.y, 0.0f));
    const float answerLength =
        eventPosition.x * eventPosition.x + eventPosition.y * eventPosition.y + eventPosition.z * eventPosition.z;
    // An answer of practically zero length is treated as no answer, and the raw pointer position
    // is used without a display check. An answer of (100, 50, 1) is long enough, so a canvas on
    // display 0 gets no hits from it.
    if (answerLength >= 9.9999994e-11f)
    {
        if (static_cast<int32_t>(eventPosition.z) != displayIndex)
            return;
    }
    else
        eventPosition = Vector3(pointer->position.x, pointer->position.y, 0.0f);

    Vector2 viewport;
    if (RaycasterIsNull(eventCamera))
    {
        float width = static_cast<float>(Screen::get_width());
        float height = static_cast<float>(Screen::get_height());
        Ref<Array<Display>> displays = Display::get_displays();
        // Display 0, or an index beyond the known displays, keeps the screen size read above. On a
        // display 1920 wide, x = 960 gives a viewport x of 0.5.
        if (displayIndex > 0 && displays.GetObject() != nullptr && displayIndex < displays->Count())
        {
            width = static_cast<float>((*displays)[displayIndex]->GetSystemWidth());
            height = static_cast<float>((*displays)[displayIndex]->GetSystemHeight());
        }
        viewport = Vector2(eventPosition.x / width, eventPosition.y / height);
    }
    else
    {
        const Vector3 v = eventCamera->ScreenToViewportPoint(eventPosition);
        viewport = Vector2(v.x, v.y);
    }
    // Negated tests so that a NaN (a zero-sized screen) also gives no hits.
    if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f))
        return;

    // The largest float stands for nothing in the way, so every ordinary distance passes the
    // comparison near the end.
    float hitDistance = std::numeric_limits<float>::max();
    Ray ray;
    ray.m_Origin = Vector3(0.0f, 0.0f, 0.0f);
    ray.m_Direction = Vector3(0.0f, 0.0f, 0.0f);
    if (!RaycasterIsNull(eventCamera))
        ray = eventCamera->ScreenPointToRay(eventPosition);
    // Overlay canvases skip this block, so colliders never hide their graphics.
    if (!overlay && blockingKinds != BlockingKinds::None)
    {
        // The search covers the span between the clip planes: with near 0.5 and far 1000 it is
        // 999.5. Without a camera there are no planes to measure, so a fixed length is used.
        const float distance =
            RaycasterIsNull(eventCamera) ? 100.0f : eventCamera->get_farClipPlane() - eventCamera->get_nearClipPlane();
        Ref<PhysicsQueryTable> physics = PhysicsQueryTable::get_Instance();
        // The query pointers can be null, in which case that kind of collider blocks nothing.
        if ((blockingKinds == BlockingKinds::Colliders3D || blockingKinds == BlockingKinds::AllColliders) &&
            physics->raycast3D != nullptr)
        {
            RaycastHit hit;
            if (physics->raycast3D(ray, hit, distance, blockingLayers))
                hitDistance = hit.m_Distance;
        }
        if ((blockingKinds == BlockingKinds::Colliders2D || blockingKinds == BlockingKinds::AllColliders) &&
            physics->raycast2D != nullptr)
        {
            const RaycastHit2D hit =
                physics->raycast2D(Vector2(ray.m_Origin.x, ray.m_Origin.y),
                                   Vector2(ray.m_Direction.x, ray.m_Direction.y), distance, blockingLayers);
            // The 2D hit reports how far along the cast it lies, so it is scaled back to a length:
            // a fraction of 0.25 over 100 units gives 25, comparable with the graphic distances
            // below.
            if (!RaycasterIsNull(hit.m_Collider))
                hitDistance = hit.m_Fraction * distance;
        }
    }

    // The list is created once and reused by later raycasts of this component, so it must be
    // cleared before it is filled.
    if (hitGraphics.GetObject() == nullptr)
        hitGraphics = New<GraphicList>();
    hitGraphics->Clear();
    CollectHitGraphics(canvas, eventCamera, Vector2(eventPosition.x, eventPosition.y), hitGraphics);
    for (int32_t i = 0; i < hitGraphics->Count(); ++i)
    {
        Ref<Graphic> graphic = (*hitGraphics)[i];
        Ref<GameObject> target = graphic->get_gameObject();
        Ref<Transform> graphicTransform = target->get_transform();
        // Drops graphics turned away from the viewer. Without a camera the view runs along +z, so
        // a graphic turned 180 degrees about y faces (0, 0, -1) and the product is -1. The negated
        // test also drops edge-on graphics, where it is 0, and NaN.
        if (ignoreReversed)
        {
            const Vector3 facing = graphicTransform->get_rotation() * Vector3(0.0f, 0.0f, 1.0f);
            const Vector3 viewer = RaycasterIsNull(eventCamera)
                                       ? Vector3(0.0f, 0.0f, 1.0f)
                                       : eventCamera->get_transform()->get_rotation() * Vector3(0.0f, 0.0f, 1.0f);
            if (!(RaycasterDot(viewer, facing) > 0.0f))
                continue;
        }
        // Stays 0 without a camera, so such hits tie on distance and are ordered by the other
        // keys.
        float distance = 0.0f;
        if (!RaycasterIsNull(eventCamera) && !overlay)
        {
            const Vector3 forward = graphicTransform->get_rotation() * Vector3(0.0f, 0.0f, 1.0f);
            const Vector3 p = graphicTransform->get_position();
            const Vector3 toPlane(p.x - ray.m_Origin.x, p.y - ray.m_Origin.y, p.z - ray.m_Origin.z);
            // Intersects the ray with the graphic's plane, dot(forward, p - origin) / dot(forward,
            // direction). For a plane 10 units ahead and a direction of (0, 0.6, 0.8) this is 10 /
            // 0.8 = 12.5. A negative value means the plane lies behind the ray's origin.
            distance = RaycasterDot(forward, toPlane) / RaycasterDot(forward, ray.m_Direction);
            if (distance < 0.0f)
                continue;
        }
        // Equality counts as blocked: a graphic at exactly the collider's distance is hidden.
        if (distance >= hitDistance)
            continue;
        RaycastResult hit;
        hit.m_GameObject = target;
        hit.Module = Ref<RaycasterBase>(this);
        hit.Distance = distance;
        hit.ScreenPosition = Vector2(eventPosition.x, eventPosition.y);
        // The count before adding serves as an arrival number across all raycasters sharing the
        // list, and it is the final tie-breaker in CompareRaycastResults.
        hit.Index = static_cast<float>(results->Count());
        hit.Depth = graphic->get_Depth();
        // Layer and order come from the canvas and are the same for all its hits; only Depth and
        // Distance can tell its graphics apart before the index does.
        hit.SortingLayer = canvas->get_sortingLayerID();
        hit.SortingOrder = canvas->get_sortingOrder();
        results->Add(hit);
    }
}

void GraphicRaycaster::DescribeClass(ambrel::ClassBuilder<GraphicRaycaster>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<RaycasterBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Graphic Raycaster">)
        .AttributeWith<RequiresComponentsAttribute>(
            []() -> System::Object* {
                // The attribute takes three types; the two empty references fill the places that
                // are not needed, as only a Canvas is required.
                return New<RequiresComponentsAttribute>(TypeOf<Canvas>(), Ref<System::Type>(), Ref<System::Type>())
                    .Get();
            })
        .StaticField("s_SortedGraphics", &s_Statics.sortedGraphics, ambrel::kFieldPrivate)
        .StaticConstructor<&GraphicRaycaster::StaticConstructor>()
        .Field("m_IgnoreReversed", &GraphicRaycaster::ignoreReversed, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // Like the later calls of this kind, it adds the former name to the field described just
    // before it, so field and call must stay together.
    FormerlySerializedAs(c, "ignoreReversedGraphics");
    c.Field("m_BlockingKinds", &GraphicRaycaster::blockingKinds, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "blockingObjects");
    c.Field("m_BlockingLayers", &GraphicRaycaster::blockingLayers, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CachedCanvas", &GraphicRaycaster::cachedCanvas, ambrel::kFieldPrivate)
        .Field("m_HitGraphics", &GraphicRaycaster::hitGraphics, ambrel::kFieldPrivate)
        .Method<&GraphicRaycaster::get_IgnoreReversed>("get_IgnoreReversed")
        .Method<&GraphicRaycaster::set_IgnoreReversed>("set_IgnoreReversed")
        .Method<&GraphicRaycaster::get_BlockingKinds>("get_BlockingKinds")
        .Method<&GraphicRaycaster::set_BlockingKinds>("set_BlockingKinds")
        .Method<&GraphicRaycaster::get_BlockingLayers>("get_BlockingLayers")
        .Method<&GraphicRaycaster::set_BlockingLayers>("set_BlockingLayers")
        .Method<&GraphicRaycaster::get_Canvas>("get_Canvas")
        .Method<&GraphicRaycaster::CollectHitGraphics>("CollectHitGraphics", ambrel::kMethodStatic);
}

void DescribeGraphicRaycasterClasses(ambrel::ImageBuilder& image)
{
    // The enum has no DescribeClass of its own, so its names and values are supplied by the
    // lambda.
    image.Add<BlockingKinds>("VeltoEngine.UI", "BlockingKinds",
                             [](ambrel::ClassBuilder<BlockingKinds>& c)
                             {
                                 c.EnumValue("None", BlockingKinds::None)
                                     .EnumValue("Colliders2D", BlockingKinds::Colliders2D)
                                     .EnumValue("Colliders3D", BlockingKinds::Colliders3D)
                                     .EnumValue("AllColliders", BlockingKinds::AllColliders);
                             });
    image.Add<PhysicsQueryTable>("VeltoEngine.UI", "PhysicsQueryTable");
    image.Add<GraphicRaycaster>("VeltoEngine.UI", "GraphicRaycaster");
}
} // namespace VeltoEngine::UI
