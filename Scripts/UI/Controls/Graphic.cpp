/*
 * Gives a UI element its mesh and material on a canvas renderer and keeps a table of the graphics
 * under each canvas. Setters and engine callbacks mark vertices or material dirty and queue the
 * graphic; Rebuild does the work later, in the BeforeRender phase. Geometry runs from
 * OnPopulateMesh through the mesh modifiers to the renderer, and the material runs through the
 * material adjusters. The vertex helper and work mesh are static and shared by all graphics, so
 * one geometry update must finish before another begins. OnEnable enters the graphic in the canvas
 * table and OnDisable takes it out.
 */
#include "Scripts/UI/Controls/Graphic.h"

#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
using GraphicComponentList = System::Collections::Generic::List<Component>;

// Uses the engine's equality, under which a destroyed object equals null. A plain GetObject() test
// would still see a reference to it.
bool GraphicIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Returns the pooled list even when a component's call raises.
class GraphicListLease
{
public:
    GraphicListLease()
        : m_List(ListRecycler<Component>::Acquire())
    {
    }
    ~GraphicListLease() { ListRecycler<Component>::Recycle(m_List); }
    // Not copyable, because two leases on one list would recycle it twice and the pool could then
    // hand it to two users at once.
    GraphicListLease(const GraphicListLease&) = delete;
    GraphicListLease& operator=(const GraphicListLease&) = delete;
    Ref<GraphicComponentList> Get() const { return m_List; }

private:
    Ref<GraphicComponentList> m_List;
};

// A callback field is null until the first Add and again after the last Remove, so the null case
// is the ordinary one.
void GraphicInvoke(Ref<System::Action<>> callbacks)
{
    if (callbacks.GetObject() != nullptr)
        callbacks->Invoke();
}
} // namespace

void Graphic::StaticConstructor()
{
    // workMesh is not set here; get_WorkMesh creates it on demand. The white texture stays null
    // until the first OnEnable fetches it.
    s_Statics.standardUIMaterial = nullptr;
    s_Statics.whiteTexture = nullptr;
    s_Statics.sharedVertexHelper = New<VertexHelper>();
}

void Graphic::set_Color(Color value)
{
    // Exact comparison, so any change at all counts. The colour is written into the vertices by
    // OnPopulateMesh, which is why a new one dirties the geometry and not the material.
    if (color.r == value.r && color.g == value.g && color.b == value.b && color.a == value.a)
        return;
    color = value;
    MarkVerticesDirty();
}

void Graphic::MarkAllDirty()
{
    MarkLayoutDirty();
    MarkVerticesDirty();
    MarkMaterialDirty();
}

void Graphic::MarkLayoutDirty()
{
    // An inactive graphic drops the request instead of storing it. Nothing is lost, since OnEnable
    // marks everything dirty; the same holds for the vertex and material marks below.
    if (!IsActiveAndEnabled())
        return;
    LayoutRebuildRequest::RequestLayoutRebuild(get_RectTransform());
    GraphicInvoke(layoutDirtyCallbacks);
}

void Graphic::MarkVerticesDirty()
{
    if (!IsActiveAndEnabled())
        return;
    // The flag is set before queuing and before the callbacks run, so whatever they trigger
    // already sees the graphic as dirty. Rebuild reads the flag to decide which half of the work
    // to do.
    verticesDirty = true;
    CanvasRebuildQueue::RegisterForGraphicRebuild(Ref<ICanvasRebuildable>(this));
    GraphicInvoke(verticesDirtyCallbacks);
}

void Graphic::MarkMaterialDirty()
{
    if (!IsActiveAndEnabled())
        return;
    materialDirty = true;
    CanvasRebuildQueue::RegisterForGraphicRebuild(Ref<ICanvasRebuildable>(this));
    GraphicInvoke(materialDirtyCallbacks);
}

int32_t Graphic::get_Depth()
{
    return get_CanvasRenderer()->get_absoluteDepth();
}

Ref<RectTransform> Graphic::get_RectTransform()
{
    // A plain reference test: a destroyed transform is not looked up again.
    if (cachedRectTransform.GetObject() == nullptr)
        cachedRectTransform = GetComponent<RectTransform>();
    return cachedRectTransform;
}

Ref<Canvas> Graphic::get_Canvas()
{
    // Searches again only when the cached canvas is missing or destroyed. The result can still be
    // null when no active canvas lies above, so callers have to check.
    if (GraphicIsNull(cachedCanvas))
        FindCanvas();
    return cachedCanvas;
}

Ref<CanvasRenderer> Graphic::get_CanvasRenderer()
{
    // The engine null rule (a destroyed renderer is null), inline: the
    // raycaster asks every graphic for its renderer on each pointer test.
    if (cachedCanvasRenderer.IsNull())
        cachedCanvasRenderer = GetComponent<CanvasRenderer>();
    return cachedCanvasRenderer;
}

Ref<Material> Graphic::get_DefaultMaterial()
{
    return get_StandardUIMaterial();
}

Ref<Material> Graphic::get_Material()
{
    return GraphicIsNull(materialOverride) ? get_DefaultMaterial() : materialOverride;
}

void Graphic::set_Material(Ref<Material> value)
{
    // Compares with the override, not with get_Material. Setting null removes the override and
    // brings the default material back.
    if (VeltoEngine::Object::AreEqual(materialOverride, value))
        return;
    materialOverride = value;
    MarkMaterialDirty();
}

Ref<Material> Graphic::get_EffectiveMaterial()
{
    GraphicListLease components;
    // The adjusters form a chain in component order, each receiving the result of the one before:
    // with A then B on the object, the outcome is B(A(material)). With none, get_Material is
    // returned unchanged. The override and the default material are not written to here.
    GetComponentsIntoList(TypeOf<IMaterialAdjuster>(), components.Get());
    Ref<Material> running = get_Material();
    for (Ref<Component> component : *components.Get())
        running = Cast<IMaterialAdjuster>(component)->AdjustMaterial(running);
    return running;
}

Ref<Texture> Graphic::get_MainTexture()
{
    // The base graphic draws with plain white, so its vertex colour shows unaltered.
    return Statics<Graphic>().whiteTexture;
}

Ref<Material> Graphic::get_StandardUIMaterial()
{
    StaticFields& statics = Statics<Graphic>();
    // Fetched again if the shared material has been destroyed, so the static never hands out a
    // dead one for long.
    if (GraphicIsNull(statics.standardUIMaterial))
        statics.standardUIMaterial = Canvas::GetDefaultCanvasMaterial();
    return statics.standardUIMaterial;
}

Ref<Mesh> Graphic::get_WorkMesh()
{
    StaticFields& statics = Statics<Graphic>();
    // One mesh serves every graphic, so its contents last only until the next geometry update. It
    // is made anew if the old one was destroyed.
    if (GraphicIsNull(statics.workMesh))
    {
        statics.workMesh = New<Mesh>();
        statics.workMesh->set_name(System::String::New("UI work mesh"));
        statics.workMesh->set_hideFlags(61);
    }
    return statics.workMesh;
}

void Graphic::Rebuild(RebuildPhase phase)
{
    // A culled graphic keeps its marks for a later run.
    if (get_CanvasRenderer()->get_cull() || phase != RebuildPhase::BeforeRender)
        return;
    // The flag is cleared after the update, so an exception in between leaves it set and a later
    // run tries again. Vertices and material are independent: a material change alone does not
    // rebuild the mesh.
    if (verticesDirty)
    {
        UpdateGeometry();
        verticesDirty = false;
    }
    if (materialDirty)
    {
        UpdateMaterial();
        materialDirty = false;
    }
}

void Graphic::UpdateMaterial()
{
    if (!IsActiveAndEnabled())
        return;
    Ref<CanvasRenderer> renderer = get_CanvasRenderer();
    // The slot count is set before slot 0 is filled. The renderer receives the adjusted material,
    // not the one get_Material returns.
    renderer->set_materialCount(1);
    renderer->SetMaterial(get_EffectiveMaterial(), 0);
    renderer->SetTexture(get_MainTexture());
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Fills either the shared vertex helper or the mesh itself, depending on fillsMeshDirectly, lets
// the modifiers alter that same target, and gives the finished mesh to the renderer.
void Graphic::UpdateGeometry()
{
    Ref<VertexHelper> helper = Statics<Graphic>().sharedVertexHelper;
    Ref<Mesh> mesh = get_WorkMesh();
    Ref<RectTransform> rect = get_RectTransform();
    bool validRect = false;
    // A missing transform leaves validRect false, which yields an empty mesh. A size of zero
    // passes the test and is still populated; a width of -1 does not.
    if (!GraphicIsNull(rect))
    {
        const Rect r = rect->get_rect();
        validRect = r.m_Width >= 0.0f && r.m_Height >= 0.0f; // false for NaN sizes
    }
    if (fillsMeshDirectly)
    {
        // The target is emptied when the rectangle is invalid. It is shared, so without this the
        // previous graphic's geometry would be drawn here.
        if (validRect)
            OnPopulateMesh(mesh);
        else
            mesh->ClearDefault();
    }
    else if (validRect)
        OnPopulateMesh(helper);
    else
        helper->Clear();

    {
        // Modifiers run even on an emptied target, so they must cope with having no vertices. The
        // inner block gives the pooled list back before the mesh is written.
        GraphicListLease components;
        GetComponentsIntoList(TypeOf<IMeshModifier>(), components.Get());
        for (Ref<Component> component : *components.Get())
        {
            Ref<IMeshModifier> modifier = Cast<IMeshModifier>(component);
            if (fillsMeshDirectly)
                modifier->ModifyMesh(mesh);
            else
                modifier->ModifyMesh(helper);
        }
    }
    // In direct mode the mesh is already complete; copying the helper over it here would replace
    // it with unrelated vertices.
    if (!fillsMeshDirectly)
        helper->WriteToMesh(mesh);
    get_CanvasRenderer()->SetMesh(mesh);
}

// Default for direct mode: builds through the helper overload and copies the result, so a subclass
// that overrides only that overload works in both modes.
void Graphic::OnPopulateMesh(Ref<Mesh> mesh)
{
    Ref<VertexHelper> helper = Statics<Graphic>().sharedVertexHelper;
    OnPopulateMesh(helper);
    helper->WriteToMesh(mesh);
}
#pragma GCC diagnostic pop

// Draws one quad over the snapped rectangle with the full texture. For xMin -50, yMin -20, width
// 100 and height 40 the corners are (-50,-20), (-50,20), (50,20) and (50,-20), numbered 0 to 3.
void Graphic::OnPopulateMesh(Ref<VertexHelper> helper)
{
    const Rect r = PixelSnappedRect();
    const float x0 = r.m_XMin;
    const float y0 = r.m_YMin;
    const float x1 = r.m_XMin + r.m_Width;
    const float y1 = r.m_YMin + r.m_Height;
    const Color32 c = Color32::FromColor(get_Color());
    // The shared helper still holds the last graphic's vertices. Clearing it also makes numbering
    // start at 0, which the fixed triangle indices below depend on.
    helper->Clear();
    helper->AddVertex(Vector3(x0, y0, 0.0f), c, Vector2(0.0f, 0.0f));
    helper->AddVertex(Vector3(x0, y1, 0.0f), c, Vector2(0.0f, 1.0f));
    helper->AddVertex(Vector3(x1, y1, 0.0f), c, Vector2(1.0f, 1.0f));
    helper->AddVertex(Vector3(x1, y0, 0.0f), c, Vector2(1.0f, 0.0f));
    // The two triangles share the diagonal from vertex 0 to vertex 2 and run the same way round,
    // so both face the same side.
    helper->AddTriangleIndices(0, 1, 2);
    helper->AddTriangleIndices(2, 3, 0);
}

// Climbs from this object towards the root and asks every raycast filter on the way; one refusal
// makes the graphic miss. It does not test the point against the rectangle itself, so that is left
// to the caller or to a filter.
bool Graphic::HitTest(Vector2 screenPoint, Ref<Camera> eventCamera)
{
    if (!get_isActiveAndEnabled())
        return false;
    Ref<Transform> t = get_transform();
    bool ignoreParentGroups = false;
    GraphicListLease components;
    while (!GraphicIsNull(t))
    {
        t->GetComponentsIntoList(TypeOf<Component>(), components.Get());
        bool continueUp = true;
        for (Ref<Component> component : *components.Get())
        {
            // A canvas with its own sorting is the last level visited. The loop over its
            // components still completes, so filters beside it are asked whatever their order.
            if (Ref<Canvas> canvas = As<Canvas>(component);
                canvas.GetObject() != nullptr && canvas->get_overrideSorting())
                continueUp = false;
            Ref<IRaycastFilter> filter = As<IRaycastFilter>(component);
            if (filter.GetObject() == nullptr)
                continue;
            if (Ref<CanvasGroup> group = As<CanvasGroup>(component); group.GetObject() != nullptr)
            {
                // Groups above one that ignores parent groups are passed over;
                // other filters above it are still asked.
                if (ignoreParentGroups)
                    continue;
                // Set after the check above, so the group that raises the flag is still asked.
                // Once true it stays true for the rest of the climb: with such a group on the
                // child, a refusing group on the parent no longer matters.
                ignoreParentGroups = group->get_ignoreParentGroups();
            }
            if (!filter->AcceptsRaycastAt(screenPoint, eventCamera))
                return false;
        }
        // A null transform ends the loop, whether it comes from the root's missing parent or from
        // the sorting canvas.
        t = continueUp ? t->get_parent() : Ref<Transform>();
    }
    return true;
}

// Rounds the rectangle to whole pixels only where the canvas asks for it; in the other cases the
// plain rectangle comes back. The null test must stand first, because the later ones call into the
// canvas.
Rect Graphic::PixelSnappedRect()
{
    Ref<RectTransform> rect = get_RectTransform();
    Ref<Canvas> canvas = get_Canvas();
    if (GraphicIsNull(canvas) || canvas->get_renderMode() == 2 || canvas->get_scaleFactor() == 0.0f ||
        !canvas->get_pixelPerfect())
        return rect->get_rect();
    return RectTransformUtility::PixelAdjustRect(rect, canvas);
}

Vector2 Graphic::PixelSnappedPoint(Vector2 point)
{
    Ref<Canvas> canvas = get_Canvas();
    // Same conditions as PixelSnappedRect, so points and rectangles of one graphic are either both
    // snapped or both left alone. Change them together.
    if (GraphicIsNull(canvas) || canvas->get_renderMode() == 2 || canvas->get_scaleFactor() == 0.0f ||
        !canvas->get_pixelPerfect())
        return point;
    return RectTransformUtility::PixelAdjustPoint(point, get_transform(), canvas);
}

// Forwards to the five-argument overload with the colour channels included. The call is virtual,
// so an override of that overload also takes effect here.
void Graphic::FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
{
    FadeColorTo(targetColor, duration, ignoreTimeScale, useAlpha, true);
}

// Fades the renderer's colour, not the serialized one. No vertices are rebuilt during the fade,
// and get_Color keeps its value throughout.
void Graphic::FadeColorTo(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
{
    Ref<CanvasRenderer> renderer = get_CanvasRenderer();
    if (GraphicIsNull(renderer) || (!useRGB && !useAlpha))
        return;
    const Color current = renderer->GetColor();
    if (current.r == targetColor.r && current.g == targetColor.g && current.b == targetColor.b &&
        current.a == targetColor.a)
    {
        // Already at the target, but an earlier fade may still be running and would pull the
        // colour away, so it is stopped.
        ColorTweenDriver()->Stop();
        return;
    }
    ColorTween tween;
    tween.fromColor = renderer->GetColor();
    tween.toColor = targetColor;
    tween.durationSeconds = duration;
    tween.unscaledTime = ignoreTimeScale;
    // The case with neither channel has returned above, so the last branch can only mean alpha
    // alone. For example, useRGB true with useAlpha false gives ColourOnly.
    tween.channels = useRGB && useAlpha ? ColorTweenChannels::AllChannels
                     : useRGB           ? ColorTweenChannels::ColourOnly
                                        : ColorTweenChannels::AlphaOnly;
    // The lambda holds its own reference to the renderer found now; it does not ask the graphic
    // again on every step.
    tween.AddChangeListener(
        Events::ListenerAction<Color>::FromLambda([renderer](Color value) { renderer->SetColor(value); }));
    ColorTweenDriver()->Play(tween);
}

void Graphic::FadeAlphaTo(float alpha, float duration, bool ignoreTimeScale)
{
    // The zeros only fill the colour's other channels: with useRGB false the tween is set to
    // AlphaOnly.
    FadeColorTo(Color(0.0f, 0.0f, 0.0f, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::AddLayoutDirtyCallback(Ref<DirtyCallback> action)
{
    // Combine returns a new delegate rather than changing the old one, so the result has to be
    // stored. Adding the same action twice makes it run twice.
    layoutDirtyCallbacks = Cast<DirtyCallback>(System::Delegate::Combine(layoutDirtyCallbacks, action));
}

void Graphic::RemoveLayoutDirtyCallback(Ref<DirtyCallback> action)
{
    // Takes out one occurrence and leaves the field unchanged if the action is not there. Removing
    // the last one gives null, which GraphicInvoke accepts.
    layoutDirtyCallbacks = Cast<DirtyCallback>(System::Delegate::Remove(layoutDirtyCallbacks, action));
}

void Graphic::AddVerticesDirtyCallback(Ref<DirtyCallback> action)
{
    verticesDirtyCallbacks = Cast<DirtyCallback>(System::Delegate::Combine(verticesDirtyCallbacks, action));
}

void Graphic::RemoveVerticesDirtyCallback(Ref<DirtyCallback> action)
{
    verticesDirtyCallbacks = Cast<DirtyCallback>(System::Delegate::Remove(verticesDirtyCallbacks, action));
}

void Graphic::AddMaterialDirtyCallback(Ref<DirtyCallback> action)
{
    materialDirtyCallbacks = Cast<DirtyCallback>(System::Delegate::Combine(materialDirtyCallbacks, action));
}

void Graphic::RemoveMaterialDirtyCallback(Ref<DirtyCallback> action)
{
    materialDirtyCallbacks = Cast<DirtyCallback>(System::Delegate::Remove(materialDirtyCallbacks, action));
}

void Graphic::OnEnable()
{
    // The canvas is looked up afresh, since it may have changed while the graphic was disabled and
    // hierarchy changes were not followed. This has to come before Register, which files the
    // graphic under that canvas.
    FindCanvas();
    CanvasGraphicTable::Register(get_Canvas(), Ref<Graphic>(this));
    StaticFields& statics = Statics<Graphic>();
    // Fetched before the graphic is marked dirty, so that get_MainTexture has a texture by the
    // time the queued rebuild asks for it.
    if (GraphicIsNull(statics.whiteTexture))
        statics.whiteTexture = Texture2D::get_whiteTexture();
    MarkAllDirty();
}

void Graphic::OnDisable()
{
    CanvasGraphicTable::Unregister(get_Canvas(), Ref<Graphic>(this));
    // Leaves the rebuild queue as well as the canvas table, so no queued rebuild reaches a
    // disabled graphic. The renderer is then cleared, otherwise the last mesh would stay on
    // screen.
    CanvasRebuildQueue::Unregister(Ref<ICanvasRebuildable>(this));
    Ref<CanvasRenderer> renderer = get_CanvasRenderer();
    if (!GraphicIsNull(renderer))
        renderer->Clear();
    // Asked for directly, because MarkLayoutDirty returns early for an inactive graphic and the
    // siblings would not close the gap. The layout callbacks are therefore not run here.
    LayoutRebuildRequest::RequestLayoutRebuild(get_RectTransform());
}

void Graphic::OnRectTransformDimensionsChange()
{
    if (!get_gameObject()->get_activeInHierarchy())
        return;
    // During a layout pass the size change is the result of that pass; asking for layout again
    // would feed it back into itself. The vertices depend on the size, so they are marked in both
    // cases.
    if (CanvasRebuildQueue::IsRebuildingLayout())
        MarkVerticesDirty();
    else
    {
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
}

// Runs while the old parent is still in place: the graphic leaves the old canvas's set, and the
// layout it is about to leave is asked to rebuild. After the move neither could be reached from
// here.
void Graphic::OnBeforeTransformParentChanged()
{
    CanvasGraphicTable::Unregister(get_Canvas(), Ref<Graphic>(this));
    LayoutRebuildRequest::RequestLayoutRebuild(get_RectTransform());
}

void Graphic::OnTransformParentChanged()
{
    // Cleared first because FindCanvas keeps the cached value when it meets only disabled
    // canvases; the old parent's canvas could otherwise survive the move.
    cachedCanvas = nullptr;
    if (!IsActiveAndEnabled())
        return;
    FindCanvas();
    CanvasGraphicTable::Register(get_Canvas(), Ref<Graphic>(this));
    MarkAllDirty();
}

// Animation can write the serialized fields directly, without passing through the setters, and
// does not say which ones changed. So everything is marked.
void Graphic::OnDidApplyAnimationProperties()
{
    MarkAllDirty();
}

void Graphic::OnCanvasHierarchyChanged()
{
    // Remembered before the cache is cleared, because the table entry can only be found under the
    // old canvas.
    Ref<Canvas> oldCanvas = cachedCanvas;
    cachedCanvas = nullptr;
    // Inactive, the graphic stays listed under the old canvas.
    if (!IsActiveAndEnabled())
        return;
    FindCanvas();
    // If the search ends at the same canvas the table is already right and is left alone, so the
    // graphic keeps its place in the set.
    if (VeltoEngine::Object::AreNotEqual(oldCanvas, cachedCanvas))
    {
        CanvasGraphicTable::Unregister(oldCanvas, Ref<Graphic>(this));
        if (IsActiveAndEnabled())
            CanvasGraphicTable::Register(get_Canvas(), Ref<Graphic>(this));
    }
}

// The nearest active and enabled canvas on the object or above it; inactive
// objects are passed over. With canvases but none active and enabled, the
// cached one stays.
void Graphic::FindCanvas()
{
    GraphicListLease canvases;
    bool anyCanvas = false;
    for (Ref<Transform> t = get_transform(); !GraphicIsNull(t); t = t->get_parent())
    {
        // Skipped before anyCanvas is set, so canvases on inactive objects count as absent. If
        // there are no others, the cache is cleared at the end.
        if (!t->get_gameObject()->get_activeInHierarchy())
            continue;
        t->GetComponentsIntoList(TypeOf<Canvas>(), canvases.Get());
        for (Ref<Component> component : *canvases.Get())
        {
            anyCanvas = true;
            Ref<Canvas> canvas = Cast<Canvas>(component);
            // With a disabled canvas on the object and an enabled one on its parent, the first
            // only sets anyCanvas and the second is cached.
            if (canvas->get_isActiveAndEnabled())
            {
                cachedCanvas = canvas;
                return;
            }
        }
    }
    if (!anyCanvas)
        cachedCanvas = nullptr;
}

// Created on the first fade, so graphics that never fade carry no driver. Bind ties it to this
// component before any tween is played.
Ref<TweenDriver<ColorTween>> Graphic::ColorTweenDriver()
{
    if (colorTweenDriver.GetObject() == nullptr)
    {
        colorTweenDriver = New<TweenDriver<ColorTween>>();
        colorTweenDriver->Bind(Ref<MonoBehaviour>(this));
    }
    return colorTweenDriver;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Describes the class to the runtime under names that need not match the C++ ones. The strings of
// serialized fields are what stored data is matched by, so renaming one loses saved values unless
// the old name is kept as an alias.
void Graphic::DescribeClass(ambrel::ClassBuilder<Graphic>& c)
{
    using Serialization::FormerlySerializedAs;
    using PopulateHelper = void (Graphic::*)(Ref<VertexHelper>);
    using PopulateMesh = void (Graphic::*)(Ref<Mesh>);
    using FadeFour = void (Graphic::*)(Color, float, bool, bool);
    using FadeFive = void (Graphic::*)(Color, float, bool, bool, bool);
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Implements<ICanvasRebuildable>()
        .AttributeWith<RequiresComponentsAttribute>(
            []() -> System::Object*
            {
                // The third type is a null reference: the attribute takes three and only two
                // components are required. They are the two that the layout and drawing code here
                // looks up on the object.
                return New<RequiresComponentsAttribute>(TypeOf<RectTransform>(), TypeOf<CanvasRenderer>(),
                                                        Ref<System::Type>())
                    .Get();
            })
        .StaticField("s_StandardUIMaterial", &s_Statics.standardUIMaterial, ambrel::kFieldPrivate)
        .StaticField("s_WhiteTexture", &s_Statics.whiteTexture, ambrel::kFieldPrivate)
        .StaticField("s_WorkMesh", &s_Statics.workMesh, ambrel::kFieldPrivate)
        .StaticField("s_SharedVertexHelper", &s_Statics.sharedVertexHelper, ambrel::kFieldPrivate)
        .StaticConstructor<&Graphic::StaticConstructor>()
        .Field("m_MaterialOverride", &Graphic::materialOverride, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>();
    // Must stay between m_MaterialOverride and m_Color: the call names no field and applies to the
    // one described last. It lets data saved as "m_Mat" load into the override.
    FormerlySerializedAs(c, "m_Mat");
    c.Field("m_Color", &Graphic::color, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_AcceptsRaycasts", &Graphic::acceptsRaycasts, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CachedRectTransform", &Graphic::cachedRectTransform, ambrel::kFieldPrivate)
        .Field("m_CachedCanvasRenderer", &Graphic::cachedCanvasRenderer, ambrel::kFieldPrivate)
        .Field("m_CachedCanvas", &Graphic::cachedCanvas, ambrel::kFieldPrivate)
        .Field("m_VerticesDirty", &Graphic::verticesDirty, ambrel::kFieldPrivate)
        .Field("m_MaterialDirty", &Graphic::materialDirty, ambrel::kFieldPrivate)
        .Field("m_LayoutDirtyCallbacks", &Graphic::layoutDirtyCallbacks, ambrel::kFieldFamily)
        .Field("m_VerticesDirtyCallbacks", &Graphic::verticesDirtyCallbacks, ambrel::kFieldFamily)
        .Field("m_MaterialDirtyCallbacks", &Graphic::materialDirtyCallbacks, ambrel::kFieldFamily)
        .Field("m_ColorTweenDriver", &Graphic::colorTweenDriver, ambrel::kFieldPrivate)
        .Field("m_FillsMeshDirectly", &Graphic::fillsMeshDirectly, ambrel::kFieldPrivate)
        .Method<&Graphic::get_Color>("get_Color", kVirtual)
        .Method<&Graphic::set_Color>("set_Color", kVirtual)
        .Method<&Graphic::get_AcceptsRaycasts>("get_AcceptsRaycasts", kVirtual)
        .Method<&Graphic::set_AcceptsRaycasts>("set_AcceptsRaycasts", kVirtual)
        .Method<&Graphic::get_FillsMeshDirectly>("get_FillsMeshDirectly")
        .Method<&Graphic::set_FillsMeshDirectly>("set_FillsMeshDirectly")
        .Method<&Graphic::MarkAllDirty>("MarkAllDirty", kVirtual)
        .Method<&Graphic::MarkLayoutDirty>("MarkLayoutDirty", kVirtual)
        .Method<&Graphic::MarkVerticesDirty>("MarkVerticesDirty", kVirtual)
        .Method<&Graphic::MarkMaterialDirty>("MarkMaterialDirty", kVirtual)
        .Method<&Graphic::get_Depth>("get_Depth")
        .Method<&Graphic::get_RectTransform>("get_RectTransform")
        .Method<&Graphic::get_Canvas>("get_Canvas")
        .Method<&Graphic::get_CanvasRenderer>("get_CanvasRenderer")
        .Method<&Graphic::get_DefaultMaterial>("get_DefaultMaterial", kVirtual)
        .Method<&Graphic::get_Material>("get_Material", kVirtual)
        .Method<&Graphic::set_Material>("set_Material", kVirtual)
        .Method<&Graphic::get_EffectiveMaterial>("get_EffectiveMaterial", kVirtual)
        .Method<&Graphic::get_MainTexture>("get_MainTexture", kVirtual)
        .Method<&Graphic::get_StandardUIMaterial>("get_StandardUIMaterial", ambrel::kMethodStatic)
        .Method<&Graphic::get_WorkMesh>("get_WorkMesh", ambrel::kMethodStatic)
        .Method<&Graphic::UpdateMaterial>("UpdateMaterial", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&Graphic::UpdateGeometry>("UpdateGeometry", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&Graphic::FillVertexList>("FillVertexList", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<static_cast<PopulateMesh>(&Graphic::OnPopulateMesh)>("OnPopulateMesh",
                                                                     ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<static_cast<PopulateHelper>(&Graphic::OnPopulateMesh)>("OnPopulateMesh",
                                                                       ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&Graphic::ApplyNativeSize>("ApplyNativeSize", kVirtual)
        .Method<&Graphic::HitTest>("HitTest", kVirtual)
        .Method<&Graphic::PixelSnappedRect>("PixelSnappedRect")
        .Method<&Graphic::PixelSnappedPoint>("PixelSnappedPoint")
        .Method<static_cast<FadeFour>(&Graphic::FadeColorTo)>("FadeColorTo", kVirtual)
        .Method<static_cast<FadeFive>(&Graphic::FadeColorTo)>("FadeColorTo", kVirtual)
        .Method<&Graphic::FadeAlphaTo>("FadeAlphaTo", kVirtual)
        .Method<&Graphic::AddLayoutDirtyCallback>("AddLayoutDirtyCallback")
        .Method<&Graphic::RemoveLayoutDirtyCallback>("RemoveLayoutDirtyCallback")
        .Method<&Graphic::AddVerticesDirtyCallback>("AddVerticesDirtyCallback")
        .Method<&Graphic::RemoveVerticesDirtyCallback>("RemoveVerticesDirtyCallback")
        .Method<&Graphic::AddMaterialDirtyCallback>("AddMaterialDirtyCallback")
        .Method<&Graphic::RemoveMaterialDirtyCallback>("RemoveMaterialDirtyCallback");
}
#pragma GCC diagnostic pop

void CanvasGraphicTable::StaticConstructor()
{
    // One empty list shared by every lookup that finds nothing. It must stay empty, so callers of
    // GraphicsOf must not add to what they get.
    s_Statics.emptyList = New<GraphicList>();
}

// Created on first use and kept. There is no locking, so the table is for one thread.
Ref<CanvasGraphicTable> CanvasGraphicTable::get_Instance()
{
    StaticFields& statics = Statics<CanvasGraphicTable>();
    if (statics.instance.GetObject() == nullptr)
    {
        statics.instance = New<CanvasGraphicTable>();
        statics.instance->graphics = New<System::Collections::Generic::Dictionary<Canvas, GraphicSet>>();
    }
    return statics.instance;
}

// Files the graphic under the canvas, creating the set with its first member. A null or destroyed
// canvas is ignored; the graphic is then unlisted until a later canvas or parent change registers
// it.
void CanvasGraphicTable::Register(Ref<Canvas> canvas, Ref<Graphic> graphic)
{
    if (GraphicIsNull(canvas))
        return;
    auto graphics = get_Instance()->graphics;
    Ref<GraphicSet> set;
    if (graphics->TryGetValue(canvas, set))
    {
        // Registering twice is harmless: the second call finds the graphic present and the change
        // counter stays put.
        if (set->AddIfAbsent(graphic))
            ++s_MembershipChanges;
        return;
    }
    set = New<GraphicSet>();
    set->Add(graphic);
    graphics->Add(canvas, set);
    ++s_MembershipChanges;
}

// Expects the canvas the graphic was registered under; with another one the graphic is not found
// and stays in its real set.
void CanvasGraphicTable::Unregister(Ref<Canvas> canvas, Ref<Graphic> graphic)
{
    if (GraphicIsNull(canvas))
        return;
    auto graphics = get_Instance()->graphics;
    Ref<GraphicSet> set;
    if (!graphics->TryGetValue(canvas, set))
        return;
    if (set->Remove(graphic))
        ++s_MembershipChanges;
    // An empty set is dropped with its key, so the table does not hold on to canvases without
    // graphics. Removing the last graphic raises the counter twice, so treat it as a sign of
    // change and not as a tally.
    if (set->Count() == 0)
    {
        graphics->Remove(canvas);
        ++s_MembershipChanges;
    }
}

// Returns the set's own list, not a copy. It changes as graphics register and unregister, so a
// caller that keeps it or loops over it while graphics are toggled must allow for that.
Ref<CanvasGraphicTable::GraphicList> CanvasGraphicTable::GraphicsOf(Ref<Canvas> canvas)
{
    Ref<GraphicSet> set;
    if (!GraphicIsNull(canvas) && get_Instance()->graphics->TryGetValue(canvas, set))
        return set->items;
    return Statics<CanvasGraphicTable>().emptyList;
}

void CanvasGraphicTable::DescribeClass(ambrel::ClassBuilder<CanvasGraphicTable>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_Instance", &s_Statics.instance, ambrel::kFieldPrivate)
        .StaticField("s_EmptyList", &s_Statics.emptyList, ambrel::kFieldPrivate)
        .StaticConstructor<&CanvasGraphicTable::StaticConstructor>()
        .Field("m_Graphics", &CanvasGraphicTable::graphics, ambrel::kFieldPrivate)
        .Method<&CanvasGraphicTable::get_Instance>("get_Instance", ambrel::kMethodStatic)
        .Method<&CanvasGraphicTable::Register>("Register", ambrel::kMethodStatic)
        .Method<&CanvasGraphicTable::Unregister>("Unregister", ambrel::kMethodStatic)
        .Method<&CanvasGraphicTable::GraphicsOf>("GraphicsOf", ambrel::kMethodStatic);
}

// Registers the graphic types with the runtime image. The two interfaces are described by the
// lambdas given here, the two classes by their own DescribeClass.
void DescribeGraphicClasses(ambrel::ImageBuilder& image)
{
    image.Add<IMaterialAdjuster>("VeltoEngine.UI", "IMaterialAdjuster",
                                 [](ambrel::ClassBuilder<IMaterialAdjuster>& c)
                                 { c.Method<&IMaterialAdjuster::AdjustMaterial>("AdjustMaterial"); });
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    image.Add<IMeshModifier>("VeltoEngine.UI", "IMeshModifier",
                             [](ambrel::ClassBuilder<IMeshModifier>& c)
                             {
                                 using ModifyMesh = void (IMeshModifier::*)(Ref<Mesh>);
                                 using ModifyHelper = void (IMeshModifier::*)(Ref<VertexHelper>);
                                 // Both overloads go in under the same name; the casts choose
                                 // which one each line registers, and the parameter type tells
                                 // them apart afterwards.
                                 c.Method<static_cast<ModifyMesh>(&IMeshModifier::ModifyMesh)>("ModifyMesh")
                                     .Method<static_cast<ModifyHelper>(&IMeshModifier::ModifyMesh)>("ModifyMesh");
                             });
#pragma GCC diagnostic pop
    image.Add<Graphic>("VeltoEngine.UI", "Graphic");
    image.Add<CanvasGraphicTable>("VeltoEngine.UI", "CanvasGraphicTable");
}
} // namespace VeltoEngine::UI
