#pragma once
// VeltoEngine.UI.GraphicRaycaster: the raycaster of a canvas. It lists the
// canvas's graphics under a pointer, deepest first, as raycast results;
// graphics facing away and, on camera and world canvases, graphics behind a
// nearer collider (BlockingKinds) can be left out. One list of hit graphics
// is shared by every raycaster: calls must not overlap (main thread only).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"

namespace VeltoEngine::UI
{
enum class BlockingKinds : int32_t
{
    None = 0,
    Colliders2D = 1,
    Colliders3D = 2,
    AllColliders = 3,
};

class GraphicRaycaster : public RaycasterBase
{
public:
    using GraphicList = System::Collections::Generic::List<Graphic>;

    struct StaticFields
    {
        Ref<GraphicList> sortedGraphics;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Raycast(Ref<PointerEvent> pointer, Ref<ResultList> results) override;
    Ref<Camera> get_EventCamera() override;
    int32_t get_sortOrderPriority() override;
    int32_t get_renderOrderPriority() override;
    bool get_IgnoreReversed() { return ignoreReversed; }
    void set_IgnoreReversed(bool value) { ignoreReversed = value; }
    BlockingKinds get_BlockingKinds() { return blockingKinds; }
    void set_BlockingKinds(BlockingKinds value) { blockingKinds = value; }
    int32_t get_BlockingLayers() { return blockingLayers; }
    void set_BlockingLayers(int32_t value) { blockingLayers = value; }
    Ref<Canvas> get_Canvas();
    // Appends the canvas's graphics hit at the position, deepest first.
    static void CollectHitGraphics(Ref<Canvas> canvas, Ref<Camera> eventCamera, Vector2 position,
                                   Ref<GraphicList> results);

    bool ignoreReversed = true;
    BlockingKinds blockingKinds = BlockingKinds::None;
    int32_t blockingLayers = -1;
    Ref<Canvas> cachedCanvas;
    Ref<GraphicList> hitGraphics;

    static void DescribeClass(ambrel::ClassBuilder<GraphicRaycaster>& c);
};

void DescribeGraphicRaycasterClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
