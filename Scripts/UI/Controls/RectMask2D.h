#pragma once
// VeltoEngine.UI.RectMask2D: clips the graphics below it to its rectangle
// without the stencil buffer. Clippable graphics register with the nearest
// mask that applies; once per canvas rebuild the clipper table lets each
// mask intersect its rectangle with those of the masks above it, hand the
// result to its targets as their canvas renderers' clip rectangle and let
// each target cull itself when it lies wholly outside. Pointers outside the
// rectangle do not reach the graphics below.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/ClipperTable.h"
#include "Scripts/UI/Controls/MaskQuery.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine::UI
{
// A rectangle transform's rectangle in a canvas's space; its corner arrays
// are made once.
class CanvasRectMapper : public System::Object
{
public:
    void Ctor();
    // (0, 0, 0, 0) without a live canvas.
    Rect GetCanvasRect(Ref<RectTransform> t, Ref<Canvas> c);

    Ref<Array<Vector3>> worldCorners;
    Ref<Array<Vector3>> canvasCorners;

    static void DescribeClass(ambrel::ClassBuilder<CanvasRectMapper>& c);
};

class RectMask2D : public UIComponentBase, public IRectClipper, public ICanvasRectSource, public IRaycastFilter
{
public:
    using SourceList = System::Collections::Generic::List<ICanvasRectSource>;

    void Ctor();

    // The mask's rectangle in the space of its outermost active canvas.
    Rect get_canvasRect() override;
    Ref<RectTransform> get_rectTransform();
    void AddClippable(Ref<IClipTarget> clippable);
    // The target first gets an invalid empty rectangle, which switches its
    // clipping off.
    void RemoveClippable(Ref<IClipTarget> clippable);
    void ApplyClipping() override;
    bool AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera) override;

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

    Ref<CanvasRectMapper> mapper;
    Ref<RectTransform> cachedRectTransform;
    Ref<OrderedIndexSet<IClipTarget>> clipTargets;
    bool shouldRecalculate = false;
    Ref<MaskQuery::RectMaskList> clippers;
    Ref<SourceList> clipperSources;
    Rect lastClipRect{0.0f, 0.0f, 0.0f, 0.0f};
    bool lastValid = false;
    bool forceClip = false;
    // A target joined since the last pass: every target is culled once.
    bool targetsJoined = false;

    static void DescribeClass(ambrel::ClassBuilder<RectMask2D>& c);
};

void DescribeRectMaskClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
