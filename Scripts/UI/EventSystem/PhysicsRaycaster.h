#pragma once
// The physics raycasters: VeltoEngine.UI.PhysicsRaycaster casts the pointer
// ray of its camera against 3-D colliders, nearest first;
// VeltoEngine.UI.Physics2DRaycaster intersects it with 2-D colliders. Both
// work through the physics query table, so a missing physics service means
// no hits, not an error. Without a camera of their own they use the main
// camera.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/VeltoEngine/Ray.h"

namespace VeltoEngine::UI
{
class PhysicsRaycaster : public RaycasterBase
{
public:
    Ref<Camera> get_EventCamera() override;
    // The camera's depth as an integer; 16777215 without a camera.
    int32_t get_Depth();
    int32_t get_EventMask() { return eventMask; }
    void set_EventMask(int32_t value) { eventMask = value; }
    // The camera's culling mask and the event mask; all layers without one.
    int32_t get_FinalEventMask();
    void RayThroughPointer(Ref<PointerEvent> pointer, Ray& ray, float& distance);
    void Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results) override;

    Ref<Camera> cachedCamera;
    int32_t eventMask = -1;

    static void DescribeClass(ambrel::ClassBuilder<PhysicsRaycaster>& c);
};

class Physics2DRaycaster : public PhysicsRaycaster
{
public:
    void Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results) override;

    static void DescribeClass(ambrel::ClassBuilder<Physics2DRaycaster>& c);
};

void DescribePhysicsRaycasterClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
