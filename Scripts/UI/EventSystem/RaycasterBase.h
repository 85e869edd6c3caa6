#pragma once
// VeltoEngine.UI.RaycasterBase: a component that answers which objects lie
// under a pointer. Every enabled raycaster is listed in the registry, in
// the order enabled, which the event system asks in GatherRaycasts.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace VeltoEngine::UI
{
class RaycasterBase : public UIComponentBase
{
public:
    using ResultList = System::Collections::Generic::List<RaycastResult>;

    // Appends this raycaster's hits.
    virtual void Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results) = 0;
    // The camera the raycaster works in; may be none.
    virtual Ref<Camera> get_EventCamera() = 0;
    [[deprecated("Please use sortOrderPriority and renderOrderPriority")]] virtual int32_t get_Priority() { return 0; }
    virtual int32_t get_sortOrderPriority() { return INT32_MIN; }
    virtual int32_t get_renderOrderPriority() { return INT32_MIN; }
    Ref<System::String> ToString() override;

    void OnEnable() override;
    void OnDisable() override;

    static void DescribeClass(ambrel::ClassBuilder<RaycasterBase>& c);
};

class RaycasterRegistry : public System::Object
{
public:
    using RaycasterList = System::Collections::Generic::List<RaycasterBase>;

    struct StaticFields
    {
        Ref<RaycasterList> raycasters;
    };
    static inline StaticFields s_Statics;

    // Appends the raycaster unless listed.
    static void Add(Ref<RaycasterBase> raycaster);
    static void Remove(Ref<RaycasterBase> raycaster);
    // The list itself, in registration order.
    static Ref<RaycasterList> All();

    static void DescribeClass(ambrel::ClassBuilder<RaycasterRegistry>& c);
};

void DescribeRaycasterClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
