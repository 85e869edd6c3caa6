/*
 * Changes the vertices of a graphic after it has built them. Switching an effect or setting one of
 * its properties only marks the graphic's vertices dirty; the work happens when ModifyMesh is
 * called with a vertex helper. Shadow and Outline read the helper's triangles into a pooled list,
 * extend it and put the whole list back, with shadows ahead of the originals so that they draw
 * underneath. PositionAsUV1 edits the vertices in place.
 */
#include "Scripts/UI/Controls/MeshEffects.h"

#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
bool EffectIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// A pooled vertex list, returned on every exit.
class EffectVertexLease
{
public:
    EffectVertexLease()
        : m_List(ListRecycler<UIVertex>::Acquire())
    {
    }
    ~EffectVertexLease() { ListRecycler<UIVertex>::Recycle(m_List); }
    EffectVertexLease(const EffectVertexLease&) = delete;
    EffectVertexLease& operator=(const EffectVertexLease&) = delete;
    Ref<Shadow::VertexList> Get() const { return m_List; }

private:
    Ref<Shadow::VertexList> m_List;
};

// The helper's lists go back to their pools however the effect ends.
class EffectHelperLease
{
public:
    explicit EffectHelperLease(Ref<Mesh> mesh)
        : m_Helper(New<VertexHelper>(mesh))
    {
    }
    // Runs after the last use of the helper, including when an exception leaves the scope.
    ~EffectHelperLease() { m_Helper->ReturnLists(); }
    EffectHelperLease(const EffectHelperLease&) = delete;
    EffectHelperLease& operator=(const EffectHelperLease&) = delete;
    Ref<VertexHelper> Get() const { return m_Helper; }

private:
    Ref<VertexHelper> m_Helper;
};

// Limits one component to the range from -600 to 600: 750 becomes 600, -750 becomes -600, and 20
// stays 20.
float EffectClampOffset(float value)
{
    return value > Shadow::kMaxOffset ? Shadow::kMaxOffset : value < -Shadow::kMaxOffset ? -Shadow::kMaxOffset : value;
}
} // namespace

Ref<Graphic> MeshEffectBase::get_cachedGraphic()
{
    // A failed lookup leaves the field empty, so the next call searches again and finds a graphic
    // added later.
    if (EffectIsNull(cachedGraphic))
        cachedGraphic = GetComponent<Graphic>();
    return cachedGraphic;
}

void MeshEffectBase::MarkGraphicVertices()
{
    Ref<Graphic> graphic = get_cachedGraphic();
    if (!EffectIsNull(graphic))
        graphic->MarkVerticesDirty();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Loads the mesh into a helper, runs the virtual helper form on it and writes the result back. If
// the effect raises, the write is skipped and the mesh keeps its old contents.
void MeshEffectBase::ModifyMesh(Ref<Mesh> mesh)
{
    EffectHelperLease helper(mesh);
    ModifyMesh(helper.Get());
    // Has to happen before the lease ends, because the lease gives the helper's lists back to
    // their pools.
    helper.Get()->WriteToMesh(mesh);
}
#pragma GCC diagnostic pop

void MeshEffectBase::OnEnable()
{
    UIComponentBase::OnEnable();
    MarkGraphicVertices();
}

void MeshEffectBase::OnDisable()
{
    UIComponentBase::OnDisable();
    // The vertices already built still carry the effect; marking them dirty gets them built again
    // without it.
    MarkGraphicVertices();
}

void MeshEffectBase::OnDidApplyAnimationProperties()
{
    UIComponentBase::OnDidApplyAnimationProperties();
    // Animation can change the fields without going through the setters, so the marking they would
    // do is done here.
    MarkGraphicVertices();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void MeshEffectBase::DescribeClass(ambrel::ClassBuilder<MeshEffectBase>& c)
{
    using FromHelper = void (MeshEffectBase::*)(Ref<VertexHelper>);
    using FromMesh = void (MeshEffectBase::*)(Ref<Mesh>);
    // ModifyMesh is overloaded, so each registration needs a cast to choose one form. Only the
    // helper form is abstract; the mesh form has a body and calls it.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Implements<IMeshModifier>()
        .Field("m_CachedGraphic", &MeshEffectBase::cachedGraphic, ambrel::kFieldPrivate)
        .Method<&MeshEffectBase::get_cachedGraphic>("get_cachedGraphic")
        .Method<static_cast<FromHelper>(&MeshEffectBase::ModifyMesh)>("ModifyMesh", kVirtual | ambrel::kMethodAbstract)
        .Method<static_cast<FromMesh>(&MeshEffectBase::ModifyMesh)>("ModifyMesh", kVirtual);
}
#pragma GCC diagnostic pop

// Repeats MarkGraphicVertices, which is private to the base class.
void Shadow::MarkGraphic()
{
    Ref<Graphic> graphic = get_cachedGraphic();
    if (!EffectIsNull(graphic))
        graphic->MarkVerticesDirty();
}

void Shadow::set_shadowColour(Color value)
{
    shadowColour = value;
    MarkGraphic();
}

void Shadow::set_shadowOffset(Vector2 value)
{
    // Clamped before the comparison, so a request beyond the limit counts as no change when the
    // limit is already stored: with (600, -1) stored, setting (900, -1) marks nothing. Writing the
    // public field directly bypasses the clamp.
    const Vector2 clamped(EffectClampOffset(value.x), EffectClampOffset(value.y));
    if (Vector2::Equal(shadowOffset, clamped))
        return;
    shadowOffset = clamped;
    MarkGraphic();
}

void Shadow::set_scaleByGraphicAlpha(bool value)
{
    scaleByGraphicAlpha = value;
    MarkGraphic();
}

void Shadow::AppendShadowCopy(Ref<VertexList> verts, Color32 colour, int32_t start, int32_t end, float x, float y)
{
    ApplyShadowRange(verts, colour, start, end, x, y);
}

// Expects start and end to lie within the list as it is on entry. The list grows by end - start,
// and the originals end up in the same order from the old count onwards.
void Shadow::ApplyShadowRange(Ref<VertexList> verts, Color32 colour, int32_t start, int32_t end, float x, float y)
{
    // Reserves the room once, so the Add calls in the loop do not make the list grow step by step.
    const int32_t needed = verts->Count() + end - start;
    if (verts->get_Capacity() < needed)
        verts->set_Capacity(needed);
    for (int32_t i = start; i < end; ++i)
    {
        // A copy by value: the shifts below do not reach the original that was just appended.
        UIVertex vertex = (*verts)[i];
        verts->Add(vertex);
        vertex.position.x += x;
        vertex.position.y += y;
        // The shadow takes the effect's colour, not the vertex's; only the vertex alpha can play a
        // part. A tint alpha of 128 on a vertex alpha of 128 gives 16384 / 255 = 64, and on an
        // opaque vertex it stays 128.
        Color32 tint = colour;
        // Integer arithmetic on the 8-bit values: the fraction is dropped.
        if (scaleByGraphicAlpha)
            tint.a = static_cast<uint8_t>(static_cast<uint32_t>(tint.a) * vertex.color.a / 255u);
        vertex.color = tint;
        (*verts)[i] = vertex;
    }
}

void Shadow::ModifyMesh(Ref<VertexHelper> helper)
{
    // A disabled effect leaves the helper untouched.
    if (!IsActiveAndEnabled())
        return;
    EffectVertexLease verts;
    helper->GetTriangleStream(verts.Get());
    // For a quad of 6 stream vertices the list grows to 12: 0 to 5 become the shadow, 6 to 11 are
    // the originals.
    AppendShadowCopy(verts.Get(), Color32::FromColor(shadowColour), 0, verts.Get()->Count(), shadowOffset.x,
                     shadowOffset.y);
    // The list holds the original triangles too, so the helper is emptied before they go back in.
    helper->Clear();
    helper->AddTriangleStream(verts.Get());
}

void Shadow::DescribeClass(ambrel::ClassBuilder<Shadow>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<MeshEffectBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Effects/Shadow">)
        .Field("m_ShadowColour", &Shadow::shadowColour, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ShadowOffset", &Shadow::shadowOffset, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScaleByGraphicAlpha", &Shadow::scaleByGraphicAlpha, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&Shadow::get_shadowColour>("get_shadowColour")
        .Method<&Shadow::set_shadowColour>("set_shadowColour")
        .Method<&Shadow::get_shadowOffset>("get_shadowOffset")
        .Method<&Shadow::set_shadowOffset>("set_shadowOffset")
        .Method<&Shadow::get_scaleByGraphicAlpha>("get_scaleByGraphicAlpha")
        .Method<&Shadow::set_scaleByGraphicAlpha>("set_scaleByGraphicAlpha")
        .Method<static_cast<void (Shadow::*)(Ref<VertexHelper>)>(&Shadow::ModifyMesh)>("ModifyMesh", kVirtual)
        .Method<&Shadow::AppendShadowCopy>("AppendShadowCopy", ambrel::kMethodFamily)
        .Method<&Shadow::ApplyShadowRange>("ApplyShadowRange", ambrel::kMethodFamily);
}

void Outline::ModifyMesh(Ref<VertexHelper> helper)
{
    if (!IsActiveAndEnabled())
        return;
    EffectVertexLease lease;
    Ref<VertexList> verts = lease.Get();
    helper->GetTriangleStream(verts);
    const int32_t n = verts->Count();
    // The final size at once, so the four passes never grow the list.
    if (verts->get_Capacity() < 5 * n)
        verts->set_Capacity(5 * n);
    const Color32 colour = Color32::FromColor(shadowColour);
    const float x = shadowOffset.x;
    const float y = shadowOffset.y;
    // Each pass works on the originals that the pass before it appended, so the ranges must follow
    // one another; repeating a range would shift and tint a shadow again. With n = 6 the shadows
    // fill 0 to 23 and the originals finish at 24 to 29. The default offset (1, -1) gives shadows
    // at (1, -1), (1, 1), (-1, -1) and (-1, 1).
    ApplyShadowRange(verts, colour, 0, n, x, y);
    ApplyShadowRange(verts, colour, n, 2 * n, x, -y);
    ApplyShadowRange(verts, colour, 2 * n, 3 * n, -x, y);
    ApplyShadowRange(verts, colour, 3 * n, 4 * n, -x, -y);
    helper->Clear();
    helper->AddTriangleStream(verts);
}

void Outline::DescribeClass(ambrel::ClassBuilder<Outline>& c)
{
    c.Parent<Shadow>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Effects/Outline">)
        .Method<static_cast<void (Outline::*)(Ref<VertexHelper>)>(&Outline::ModifyMesh)>(
            "ModifyMesh", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void PositionAsUV1::ModifyMesh(Ref<VertexHelper> helper)
{
    // One vertex is reused: ReadVertex loads it, uv1 is replaced, and the other fields are written
    // back as read.
    UIVertex vertex{};
    for (int32_t i = 0; i < helper->VertexCount(); ++i)
    {
        helper->ReadVertex(vertex, i);
        // Drops z: position (12, -5, 3) gives uv1 (12, -5).
        vertex.uv1 = Vector2(vertex.position.x, vertex.position.y);
        helper->WriteVertex(vertex, i);
    }
}

void PositionAsUV1::DescribeClass(ambrel::ClassBuilder<PositionAsUV1>& c)
{
    c.Parent<MeshEffectBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Effects/Position As UV1">)
        .Method<static_cast<void (PositionAsUV1::*)(Ref<VertexHelper>)>(&PositionAsUV1::ModifyMesh)>(
            "ModifyMesh", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void DescribeMeshEffectClasses(ambrel::ImageBuilder& image)
{
    // Each class is added after its parent; Outline derives from Shadow.
    image.Add<MeshEffectBase>("VeltoEngine.UI", "MeshEffectBase");
    image.Add<Shadow>("VeltoEngine.UI", "Shadow");
    image.Add<Outline>("VeltoEngine.UI", "Outline");
    image.Add<PositionAsUV1>("VeltoEngine.UI", "PositionAsUV1");
}
} // namespace VeltoEngine::UI
