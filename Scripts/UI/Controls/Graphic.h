#pragma once
// VeltoEngine.UI.Graphic: the base of every drawable UI element. A graphic
// draws nothing itself: it builds a mesh, chooses a material and a texture
// and hands all three to the CanvasRenderer on its own object. Three dirty
// marks (layout, vertices, material) say what must be redone; the work is
// done once per frame in the rebuild queue's BeforeRender phase. Components
// beside it adjust the material (IMaterialAdjuster) and the mesh
// (IMeshModifier) on the way. Every enabled graphic is listed in the canvas
// graphic table under its canvas, for the raycaster.
//
// One work mesh and one vertex helper serve every graphic in turn (the
// renderer keeps its own copy of what it is handed), so graphics are rebuilt
// one at a time: main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/UI/Controls/Tweens.h"
#include "Scripts/UI/Controls/VertexHelper.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
// A component that replaces the material a graphic on its object draws with.
class IMaterialAdjuster
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Ref<Material> AdjustMaterial(Ref<Material> baseMaterial) = 0;
};

// A component that edits the mesh a graphic on its object built.
class IMeshModifier
{
public:
    static constexpr bool kScriptInterface = true;
    // The older form, for graphics that fill the work mesh directly.
    virtual void ModifyMesh(Ref<Mesh> mesh) = 0;
    virtual void ModifyMesh(Ref<VertexHelper> helper) = 0;
};

class Graphic : public UIComponentBase, public ICanvasRebuildable
{
public:
    using DirtyCallback = System::Action<>;

    struct StaticFields
    {
        Ref<Material> standardUIMaterial;
        Ref<Texture> whiteTexture;
        Ref<Mesh> workMesh;
        Ref<VertexHelper> sharedVertexHelper;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    virtual Color get_Color() { return color; }
    // Exact comparison of the four channels; a change marks the vertices.
    virtual void set_Color(Color value);
    virtual bool get_AcceptsRaycasts() { return acceptsRaycasts; }
    virtual void set_AcceptsRaycasts(bool value) { acceptsRaycasts = value; }
    bool get_FillsMeshDirectly() { return fillsMeshDirectly; }
    void set_FillsMeshDirectly(bool value) { fillsMeshDirectly = value; }

    // The marks do nothing unless the graphic is active and enabled.
    virtual void MarkAllDirty();
    virtual void MarkLayoutDirty();
    virtual void MarkVerticesDirty();
    virtual void MarkMaterialDirty();

    // The drawing depth in the canvas; -1 while the canvas has not placed it.
    int32_t get_Depth();
    Ref<RectTransform> get_RectTransform();
    Ref<Canvas> get_Canvas();
    Ref<CanvasRenderer> get_CanvasRenderer();
    virtual Ref<Material> get_DefaultMaterial();
    virtual Ref<Material> get_Material();
    virtual void set_Material(Ref<Material> value);
    // The material after every adjuster on the object, in component order.
    virtual Ref<Material> get_EffectiveMaterial();
    virtual Ref<Texture> get_MainTexture();
    static Ref<Material> get_StandardUIMaterial();
    static Ref<Mesh> get_WorkMesh();

    // The canvas rebuild queue's element.
    void Rebuild(RebuildPhase phase) override;
    Ref<Transform> GetTransform() override { return get_transform(); }
    void OnLayoutRebuildDone() override {}
    void OnGraphicRebuildDone() override {}
    bool IsDestroyed() override { return UIComponentBase::IsDestroyed(); }

    virtual void UpdateMaterial();
    virtual void UpdateGeometry();
    // The default quad over the pixel-snapped rectangle in the graphic's
    // colour.
    // Nothing calls it; kept so that older derived graphics still find the
    // slot, and marked so that any use is refused when built.
    [[deprecated("Use OnPopulateMesh instead.")]] virtual void
    FillVertexList(Ref<System::Collections::Generic::List<UIVertex>> vertices)
    {
        (void)vertices;
    }
    virtual void OnPopulateMesh(Ref<VertexHelper> helper);
    [[deprecated("Use OnPopulateMesh(VertexHelper vh) instead.")]] virtual void OnPopulateMesh(Ref<Mesh> mesh);
    virtual void ApplyNativeSize() {}
    // The filters on the object and above it (ending after a canvas that
    // overrides sorting) all accept the point.
    virtual bool HitTest(Vector2 screenPoint, Ref<Camera> eventCamera);

    Rect PixelSnappedRect();
    Vector2 PixelSnappedPoint(Vector2 point);

    // Fades the renderer's colour, not the Color property.
    virtual void FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    virtual void FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    virtual void FadeAlphaTo(float alpha, float duration, bool ignoreTimeScale);

    void AddLayoutDirtyCallback(Ref<DirtyCallback> action);
    void RemoveLayoutDirtyCallback(Ref<DirtyCallback> action);
    void AddVerticesDirtyCallback(Ref<DirtyCallback> action);
    void RemoveVerticesDirtyCallback(Ref<DirtyCallback> action);
    void AddMaterialDirtyCallback(Ref<DirtyCallback> action);
    void RemoveMaterialDirtyCallback(Ref<DirtyCallback> action);

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override;
    void OnBeforeTransformParentChanged() override;
    void OnTransformParentChanged() override;
    void OnDidApplyAnimationProperties() override;
    void OnCanvasHierarchyChanged() override;

    Ref<Material> materialOverride;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool acceptsRaycasts = true;
    Ref<RectTransform> cachedRectTransform;
    Ref<CanvasRenderer> cachedCanvasRenderer;
    Ref<Canvas> cachedCanvas;
    bool verticesDirty = false;
    bool materialDirty = false;
    Ref<DirtyCallback> layoutDirtyCallbacks;
    Ref<DirtyCallback> verticesDirtyCallbacks;
    Ref<DirtyCallback> materialDirtyCallbacks;
    Ref<TweenDriver<ColorTween>> colorTweenDriver;
    bool fillsMeshDirectly = true;

    static void DescribeClass(ambrel::ClassBuilder<Graphic>& c);

private:
    void FindCanvas();
    Ref<TweenDriver<ColorTween>> ColorTweenDriver();
};

// For each canvas, the graphics it draws, for the raycaster.
class CanvasGraphicTable : public System::Object
{
public:
    using GraphicSet = OrderedIndexSet<Graphic>;
    using GraphicList = System::Collections::Generic::List<Graphic>;

    struct StaticFields
    {
        Ref<CanvasGraphicTable> instance;
        Ref<GraphicList> emptyList;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static Ref<CanvasGraphicTable> get_Instance();
    // A canvas that compares equal to null is ignored.
    static void Register(Ref<Canvas> canvas, Ref<Graphic> graphic);
    // Removes the canvas's entry with its last graphic.
    static void Unregister(Ref<Canvas> canvas, Ref<Graphic> graphic);
    // The canvas's graphics in order, or the shared empty list.
    static Ref<GraphicList> GraphicsOf(Ref<Canvas> canvas);
    // Counts every change of any canvas's membership (a graphic added or
    // removed, a canvas's list made or dropped), wrapping: the raycaster's
    // table of bounds is built for one count.
    static int32_t MembershipChanges() { return static_cast<int32_t>(s_MembershipChanges); }

    Ref<System::Collections::Generic::Dictionary<Canvas, GraphicSet>> graphics;

    static void DescribeClass(ambrel::ClassBuilder<CanvasGraphicTable>& c);

private:
    static inline uint32_t s_MembershipChanges = 0;
};

void DescribeGraphicClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
