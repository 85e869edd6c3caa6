#pragma once
// VeltoEngine.UI.LayoutRebuildRequest: the layout system's driver. Anything
// whose size inputs change asks for a rebuild of its rectangle; the request
// climbs to the layout root (the highest ancestor reached through rectangles
// with active layout containers) and queues one pooled request for that root
// with the canvas rebuild queue. Requests are equal when they are for the
// same root, so the queue holds one per root however often it is asked. In
// the queue's Layout phase the request measures the subtree bottom-up and
// arranges it top-down, all horizontal work before all vertical work.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
class LayoutRebuildRequest : public System::Object, public ICanvasRebuildable
{
public:
    using ComponentAction = System::Action<Ref<Component>>;

    struct StaticFields
    {
        Ref<RecyclePool<LayoutRebuildRequest>> pool;
        Ref<ComponentAction> measureHorizontal;
        Ref<ComponentAction> arrangeHorizontal;
        Ref<ComponentAction> measureVertical;
        Ref<ComponentAction> arrangeVertical;
        Ref<RectTransform::ReapplyDrivenPropertiesHandler> reapplyHandler;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // The public entry for every layout component and for graphics.
    static void RequestLayoutRebuild(Ref<RectTransform> rect);
    // Runs the four passes on the rectangle now, outside the queue.
    static void RebuildNow(Ref<RectTransform> rect);

    void Rebuild(RebuildPhase phase) override;
    Ref<Transform> GetTransform() override;
    void OnLayoutRebuildDone() override;
    void OnGraphicRebuildDone() override {}
    bool IsDestroyed() override;

    bool Equals(Ref<System::Object> other) override;
    int32_t GetHashCode() override { return rootHash; }
    Ref<System::String> ToString() override;

    Ref<RectTransform> rootRect;
    int32_t rootHash = 0;

    static void DescribeClass(ambrel::ClassBuilder<LayoutRebuildRequest>& c);

private:
    void Initialize(Ref<RectTransform> rect);
    void RunPasses();
    static bool HasActiveComponents(Ref<RectTransform> rect, Ref<System::Type> type);
    static void MeasureRect(Ref<RectTransform> rect, Ref<ComponentAction> measure);
    static void ArrangeRect(Ref<RectTransform> rect, Ref<ComponentAction> arrange);
};

void DescribeLayoutRequestClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
