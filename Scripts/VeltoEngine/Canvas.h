#pragma once
// VeltoEngine.Canvas and VeltoEngine.CanvasGroup: the script side of the
// engine's canvases and canvas groups. Their properties are internal calls to
// the engine components, which keep the value rules. The canvas's managed
// part is the static will-render-canvases event: the engine's canvas frame
// step calls SendWillRenderCanvases by name on the main thread before it
// updates the canvases' batches, and the UI library rebuilds its layouts and
// graphics in that event. Plain static field, main thread only, no lock.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
class Camera;
class Material;
class RectTransform;

// Lets a component on a UI element refuse a pointer hit at a screen point;
// the UI library asks every filter on the element and above it.
class IRaycastFilter
{
public:
    static constexpr bool kScriptInterface = true;
    virtual bool AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera) = 0;
};

class Canvas : public Behaviour
{
public:
    class CanvasRenderCallback : public ScriptAction<CanvasRenderCallback>
    {
    };

    struct StaticFields
    {
        // Null while nothing listens.
        Ref<CanvasRenderCallback> willRenderCanvases;
    };
    static inline StaticFields s_Statics;

    static void add_willRenderCanvases(Ref<CanvasRenderCallback> handler);
    static void remove_willRenderCanvases(Ref<CanvasRenderCallback> handler);
    // Raises the event when it has listeners (the engine calls it by name).
    static void SendWillRenderCanvases();
    // Raises the event at once, so that pending UI rebuilds run now.
    static void ForceWillRenderCanvases();

    // 0 screen-space overlay, 1 screen space with a camera, 2 world space;
    // a camera canvas whose camera is gone reports 0.
    int32_t get_renderMode();
    bool get_isRootCanvas();
    Ref<Camera> get_worldCamera();
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_targetDisplay();
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    Ref<Canvas> get_rootCanvas();
    // The canvas's table of its graphics' world bounds, for the graphic
    // raycaster without a camera (the engine's canvas keeps it). The stamp
    // names the candidate list the rows follow: its count and version and the
    // graphic table's count of membership changes. BeginRaycastTable starts
    // rows for a stamp, SetRaycastTableRow fills them in index order (a null
    // rectangle transform makes a row that is always named), and
    // NextRaycastCandidate answers the first row from `from` on whose bounds
    // hold the point, the count when none does, or -1 when the rows must be
    // built again for this stamp.
    void BeginRaycastTable(int32_t count, int32_t listVersion, int32_t membershipChanges);
    void SetRaycastTableRow(int32_t index, Ref<RectTransform> rect);
    int32_t NextRaycastCandidate(int32_t from, int32_t count, int32_t listVersion, int32_t membershipChanges,
                                 Vector2 point);
    static Ref<Material> GetDefaultCanvasMaterial();
    static Ref<Material> GetETC1SupportedCanvasMaterial();

    static void DescribeClass(ambrel::ClassBuilder<Canvas>& c);
};

class CanvasGroup : public Behaviour, public IRaycastFilter
{
public:
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // A group blocks hits wherever they land, as its switch says.
    bool AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera) override;

    static void DescribeClass(ambrel::ClassBuilder<CanvasGroup>& c);
};

void DescribeCanvasClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
