/*
 * Draws a single textured quad and keeps its mesh and material in step with the texture and the
 * region shown. The setters store a value only when it differs and then mark what depends on it as
 * dirty. The mesh hook and the native-size call both ask get_MainTexture, so the fallback texture
 * they see is the same one.
 */
#include "Scripts/UI/Controls/RawImage.h"

#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Goes through engine equality, so a destroyed object counts as null just as an empty reference
// does.
bool RawImageIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

void RawImage::Ctor()
{
    textureRegion = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    ClippableGraphic::Ctor();
    set_FillsMeshDirectly(false);
}

Ref<Texture> RawImage::get_MainTexture()
{
    if (!RawImageIsNull(texture))
        return texture;
    Ref<Material> material = get_Material();
    if (!RawImageIsNull(material) && !RawImageIsNull(material->get_mainTexture()))
        return material->get_mainTexture();
    return Statics<Graphic>().whiteTexture;
}

void RawImage::set_texture(Ref<Texture> value)
{
    if (VeltoEngine::Object::AreEqual(texture, value))
        return;
    texture = value;
    // Both marks are needed: the material shows the new texture, and the mesh takes its
    // coordinates from that texture's size and texel size.
    MarkVerticesDirty();
    MarkMaterialDirty();
}

void RawImage::set_textureRegion(Rect value)
{
    if (Rect::Equal(textureRegion, value))
        return;
    textureRegion = value;
    // The region only feeds the texture coordinates of the four vertices, so the material stays as
    // it is.
    MarkVerticesDirty();
}

void RawImage::ApplyNativeSize()
{
    Ref<Texture> t = get_MainTexture();
    if (RawImageIsNull(t))
        return;
    // Only the visible part counts: a texture 256 pixels wide with a region width of 0.5 gives a
    // width of 128.
    const int32_t w = Mathf::RoundToIntEven(static_cast<float>(t->get_width()) * textureRegion.m_Width);
    const int32_t h = Mathf::RoundToIntEven(static_cast<float>(t->get_height()) * textureRegion.m_Height);
    Ref<RectTransform> rect = get_RectTransform();
    // With both anchors at one point the size delta is the size itself; with stretched anchors it
    // would be added to the parent's size.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2(static_cast<float>(w), static_cast<float>(h)));
}

void RawImage::OnPopulateMesh(Ref<VertexHelper> helper)
{
    Ref<Texture> t = get_MainTexture();
    // Clearing comes before the null test, so a graphic without a live texture ends up with an
    // empty mesh and not with its previous quad.
    helper->Clear();
    if (RawImageIsNull(t))
        return;
    const Rect r = PixelSnappedRect();
    const float x0 = r.m_XMin;
    const float y0 = r.m_YMin;
    const float x1 = r.m_XMin + r.m_Width;
    const float y1 = r.m_YMin + r.m_Height;
    const Vector2 texel = t->get_texelSize();
    // The factor is 1 when the texel size is the reciprocal of the pixel size, as in 256 * (1 /
    // 256), and the region then passes through unchanged.
    const float sx = static_cast<float>(t->get_width()) * texel.x;
    const float sy = static_cast<float>(t->get_height()) * texel.y;
    const float u0 = textureRegion.m_XMin * sx;
    const float v0 = textureRegion.m_YMin * sy;
    const float u1 = (textureRegion.m_XMin + textureRegion.m_Width) * sx;
    const float v1 = (textureRegion.m_YMin + textureRegion.m_Height) * sy;
    const Color32 c = Color32::FromColor(get_Color());
    // The corners run bottom left, top left, top right, bottom right, and the two triangles share
    // the diagonal from 0 to 2; changing the order means changing the indices too.
    helper->AddVertex(Vector3(x0, y0, 0.0f), c, Vector2(u0, v0));
    helper->AddVertex(Vector3(x0, y1, 0.0f), c, Vector2(u0, v1));
    helper->AddVertex(Vector3(x1, y1, 0.0f), c, Vector2(u1, v1));
    helper->AddVertex(Vector3(x1, y0, 0.0f), c, Vector2(u1, v0));
    helper->AddTriangleIndices(0, 1, 2);
    helper->AddTriangleIndices(2, 3, 0);
}

void RawImage::DescribeClass(ambrel::ClassBuilder<RawImage>& c)
{
    using Serialization::FormerlySerializedAs;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<ClippableGraphic>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Raw Image">)
        .Constructor<&RawImage::Ctor>()
        .Field("m_Texture", &RawImage::texture, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // Lets data saved under m_Tex load into the texture field, which is why it stands before the
    // next Field call.
    FormerlySerializedAs(c, "m_Tex");
    c.Field("m_TextureRegion", &RawImage::textureRegion, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&RawImage::get_MainTexture>("get_MainTexture", kVirtual)
        .Method<&RawImage::get_texture>("get_texture")
        .Method<&RawImage::set_texture>("set_texture")
        .Method<&RawImage::get_textureRegion>("get_textureRegion")
        .Method<&RawImage::set_textureRegion>("set_textureRegion")
        .Method<&RawImage::ApplyNativeSize>("ApplyNativeSize", kVirtual)
        .Method<static_cast<void (RawImage::*)(Ref<VertexHelper>)>(&RawImage::OnPopulateMesh)>(
            "OnPopulateMesh", ambrel::kMethodFamily | ambrel::kMethodVirtual);
}

void DescribeRawImageClasses(ambrel::ImageBuilder& image)
{
    image.Add<RawImage>("VeltoEngine.UI", "RawImage");
}
} // namespace VeltoEngine::UI
