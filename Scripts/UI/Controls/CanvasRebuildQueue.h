#pragma once
// VeltoEngine.UI.CanvasRebuildQueue: the one queue through which UI elements
// rebuild their layout and geometry. An element whose layout or mesh changed
// registers instead of rebuilding at once, and the queue runs all of them in
// the will-render-canvases event, just before the canvases draw: three layout
// phases over the layout set (parents before children), the rectangle
// clipping pass, then two graphic phases. The two run flags are the
// re-entrancy guard: a rebuild may add layout work at any time and graphic
// work during the layout phases, but never graphic work during the graphic
// phases, nor remove anything from the set being walked. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
enum class RebuildPhase : int32_t
{
    BeforeLayout = 0,
    Layout = 1,
    AfterLayout = 2,
    BeforeRender = 3,
    LateBeforeRender = 4,
};

class ICanvasRebuildable
{
public:
    static constexpr bool kScriptInterface = true;
    // The element's work for one phase; phases without work are ignored.
    virtual void Rebuild(RebuildPhase phase) = 0;
    // Used for the depth sort and as the context of logged errors.
    virtual Ref<Transform> GetTransform() = 0;
    // The element left the layout set (after a run, or removed, or found
    // destroyed).
    virtual void OnLayoutRebuildDone() = 0;
    virtual void OnGraphicRebuildDone() = 0;
    // The element's engine object is gone: it is dropped without a rebuild.
    virtual bool IsDestroyed() = 0;
};

class CanvasRebuildQueue : public System::Object
{
public:
    using ElementSet = OrderedIndexSet<ICanvasRebuildable>;

    struct StaticFields
    {
        Ref<CanvasRebuildQueue> instance;
        Ref<ElementSet::Comparison> sortByDepth;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor();

    static Ref<CanvasRebuildQueue> get_Instance();
    static void RegisterForLayoutRebuild(Ref<ICanvasRebuildable> element);
    static bool TryRegisterForLayoutRebuild(Ref<ICanvasRebuildable> element);
    // Refused (false, an error naming the element) while the graphic phases run.
    static bool RegisterForGraphicRebuild(Ref<ICanvasRebuildable> element);
    static void Unregister(Ref<ICanvasRebuildable> element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();

    // The per-frame run, subscribed to the will-render-canvases event.
    void RunRebuilds();

    // Tree depth of the element's transform: 0 for a root, none or a dead one.
    static int32_t CountAncestors(Ref<Transform> transform);
    static int32_t CompareByDepth(Ref<ICanvasRebuildable> a, Ref<ICanvasRebuildable> b);

    bool layoutRunning = false;
    bool graphicRunning = false;
    Ref<ElementSet> layoutSet;
    Ref<ElementSet> graphicSet;

    static void DescribeClass(ambrel::ClassBuilder<CanvasRebuildQueue>& c);

private:
    bool InternalRegisterForLayout(Ref<ICanvasRebuildable> element);
    bool InternalRegisterForGraphic(Ref<ICanvasRebuildable> element);
    void InternalUnregister(Ref<ICanvasRebuildable> element);
    void RemoveInvalidItems();
    void RunPhase(Ref<ElementSet> set, RebuildPhase phase);
};

void DescribeRebuildQueueClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
