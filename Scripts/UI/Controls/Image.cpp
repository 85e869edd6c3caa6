/*
 * Shows a sprite as a UI element: it picks the sprite, texture and material, chooses the mesh
 * builder for the draw mode, reports preferred sizes to layout and can refuse raycasts on
 * transparent pixels. Setters only store a value and mark what is stale; the rebuild queue later
 * calls back into the material and mesh methods, which read the fields again. Nearly every path
 * first asks which sprite is shown, because a swap sprite takes precedence over the base one, and
 * has a fallback for when there is none. Sizes in sprite pixels become canvas units through one
 * pixels-per-unit ratio, shared by layout, native sizing and hit mapping. The last part registers
 * the class and its enumerations with the runtime.
 */
#include "Scripts/UI/Controls/Image.h"

#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/VeltoException.h"

namespace VeltoEngine::UI
{
namespace
{
// Asks the engine's own equality instead of testing the reference, so whatever the engine counts
// as equal to null takes the fallback paths below.
bool ImageIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

// The four-element arrays exist once for the class and are shared by every image. Anything written
// there holds only for the work in hand, which relies on graphics being rebuilt one at a time on
// the main thread.
void Image::StaticConstructor()
{
    s_Statics.defaultAlphaSplitMaterial = nullptr;
    s_Statics.cornerScratch = Array<Vector2>::New(4);
    s_Statics.uvScratch = Array<Vector2>::New(4);
    s_Statics.quadPositions = Array<Vector3>::New(4);
    s_Statics.quadUvs = Array<Vector3>::New(4);
}

void Image::Ctor()
{
    drawMode = ImageDrawMode::Whole;
    keepAspect = false;
    drawCentre = true;
    fillShape = FillShape::Sweep360;
    fillFraction = 1.0f;
    sweepClockwise = true;
    fillStart = 0;
    alphaHitThreshold = 0.0f;
    ClippableGraphic::Ctor();
    // Graphic starts with this flag true, but Image overrides the VertexHelper form of
    // OnPopulateMesh. Clearing it after the base constructor means nothing done there can set it
    // again.
    set_FillsMeshDirectly(false);
}

// The swap sprite covers the base sprite without overwriting it, so setting the swap back to null
// brings the base one back. The result can still be null; callers test HasShownSprite before using
// it.
Ref<Sprite> Image::ShownSprite()
{
    return ImageIsNull(swapSprite) ? baseSprite : swapSprite;
}

bool Image::HasShownSprite()
{
    return !ImageIsNull(ShownSprite());
}

// A new sprite can change the texture, the material (through its alpha-split texture) and the
// preferred size, so layout, vertices and material are all marked, even while a swap sprite hides
// the base one.
void Image::set_sprite(Ref<Sprite> value)
{
    if (PropertySetter::SetClass(baseSprite, value))
        MarkAllDirty();
}

void Image::set_SwapSprite(Ref<Sprite> value)
{
    if (PropertySetter::SetClass(swapSprite, value))
        MarkAllDirty();
}

void Image::set_DrawMode(ImageDrawMode value)
{
    if (PropertySetter::SetStruct(drawMode, value))
        MarkVerticesDirty();
}

void Image::set_KeepAspect(bool value)
{
    if (PropertySetter::SetStruct(keepAspect, value))
        MarkVerticesDirty();
}

void Image::set_DrawCentre(bool value)
{
    if (PropertySetter::SetStruct(drawCentre, value))
        MarkVerticesDirty();
}

// The meaning of fillStart depends on the shape: bars accept 0 to 1, sweeps 0 to 3. A start of 3
// kept from a sweep would be out of range for a bar, so each change of shape returns to 0.
void Image::set_FillShape(FillShape value)
{
    if (!PropertySetter::SetStruct(fillShape, value))
        return;
    MarkVerticesDirty();
    // Written directly because the vertices are already marked; the mesh is built later, in the
    // queue's BeforeRender phase, and sees both new values.
    fillStart = 0;
}

void Image::set_FillFraction(float value)
{
    // Clamping comes before the comparison, so setting 1.5 on a completely filled image compares 1
    // with 1 and triggers no rebuild.
    if (PropertySetter::SetStruct(fillFraction, Mathf::ClampUnit(value)))
        MarkVerticesDirty();
}

void Image::set_SweepClockwise(bool value)
{
    if (PropertySetter::SetStruct(sweepClockwise, value))
        MarkVerticesDirty();
}

void Image::set_FillStart(int32_t value)
{
    if (PropertySetter::SetStruct(fillStart, value))
        MarkVerticesDirty();
}

// The sum of squares is above zero as soon as one of the four sides is non-zero, whatever its
// sign.
bool Image::HasSpriteBorder()
{
    if (!HasShownSprite())
        return false;
    const Vector4 b = ShownSprite()->get_border();
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
}

// Sprite pixels per canvas unit; divide a pixel length by it to get canvas units. A sprite at 200
// pixels per unit on a canvas with reference 100 gives 2, so 64 pixels take 32 units. Both sides
// default to 100, so without a sprite and a canvas the ratio is 1.
float Image::PixelsPerUnitRatio()
{
    float spritePixelsPerUnit = 100.0f;
    if (HasShownSprite())
        spritePixelsPerUnit = ShownSprite()->get_pixelsPerUnit();
    float referencePixelsPerUnit = 100.0f;
    if (!ImageIsNull(get_Canvas()))
        referencePixelsPerUnit = get_Canvas()->get_referencePixelsPerUnit();
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

// Fetched on first use and then shared by all images; it is fetched again if the stored material
// has come to compare equal to null.
Ref<Material> Image::get_DefaultAlphaSplitMaterial()
{
    StaticFields& statics = Statics<Image>();
    if (ImageIsNull(statics.defaultAlphaSplitMaterial))
        statics.defaultAlphaSplitMaterial = Canvas::GetETC1SupportedCanvasMaterial();
    return statics.defaultAlphaSplitMaterial;
}

// Falls back from the sprite's texture to the material's main texture, then to the shared white
// texture, so an image without a sprite still has something to draw its colour with.
Ref<Texture> Image::get_MainTexture()
{
    if (HasShownSprite())
        return ShownSprite()->get_texture();
    Ref<Material> material = get_Material();
    if (!ImageIsNull(material) && !ImageIsNull(material->get_mainTexture()))
        return material->get_mainTexture();
    return Statics<Graphic>().whiteTexture;
}

// An explicit override wins even for a sprite with a separate alpha texture, so such an override
// has to combine the two textures itself.
Ref<Material> Image::get_Material()
{
    if (!ImageIsNull(materialOverride))
        return materialOverride;
    if (HasShownSprite() && !ImageIsNull(ShownSprite()->get_associatedAlphaSplitTexture()))
        return get_DefaultAlphaSplitMaterial();
    return get_DefaultMaterial();
}

void Image::UpdateMaterial()
{
    ClippableGraphic::UpdateMaterial();
    if (!HasShownSprite())
    {
        // Without this the renderer could go on using the alpha texture of a sprite that is no
        // longer shown.
        get_CanvasRenderer()->SetAlphaTexture(nullptr);
        return;
    }
    Ref<Texture2D> alpha = ShownSprite()->get_associatedAlphaSplitTexture();
    if (!ImageIsNull(alpha))
        get_CanvasRenderer()->SetAlphaTexture(alpha);
}

void Image::ApplyNativeSize()
{
    if (!HasShownSprite())
        return;
    const Rect r = ShownSprite()->get_rect();
    const float ratio = PixelsPerUnitRatio();
    Ref<RectTransform> rect = get_RectTransform();
    // sizeDelta is measured relative to the anchor rectangle. Bringing both anchors to one point
    // makes that rectangle empty, so the value set next is the size itself: a 128 by 64 sprite at
    // ratio 2 becomes 64 by 32.
    rect->set_anchorMax(rect->get_anchorMin());
    rect->set_sizeDelta(Vector2(r.m_Width / ratio, r.m_Height / ratio));
    MarkAllDirty();
}

void Image::OnPopulateMesh(Ref<VertexHelper> helper)
{
    // With no sprite the draw mode is ignored and the base class builds its plain quad in the
    // graphic's colour.
    if (!HasShownSprite())
    {
        Graphic::OnPopulateMesh(helper);
        return;
    }
    switch (drawMode)
    {
    case ImageDrawMode::Whole:
        BuildWholeMesh(helper, keepAspect);
        break;
    case ImageDrawMode::NineSlice:
        BuildNineSliceMesh(helper);
        break;
    case ImageDrawMode::Tile:
        BuildTiledMesh(helper);
        break;
    case ImageDrawMode::Fill:
        BuildFilledMesh(helper, keepAspect);
        break;
    // The helper is shared between graphics, so it has to be emptied here, or vertices left by an
    // earlier graphic could end up in this one's mesh.
    default:
        // A stored number this build does not know draws nothing.
        helper->Clear();
        break;
    }
}

float Image::WidthPreferred()
{
    if (!HasShownSprite())
        return 0.0f;
    // These modes can stretch or repeat the middle of the sprite, so they ask for the sprite's
    // minimum size instead of its full width. Either way the pixels are divided by the ratio: 100
    // pixels at ratio 0.5 ask for 200 units.
    if (drawMode == ImageDrawMode::NineSlice || drawMode == ImageDrawMode::Tile)
        return Sprites::DataUtility::GetMinSize(ShownSprite()).x / PixelsPerUnitRatio();
    return ShownSprite()->get_rect().m_Width / PixelsPerUnitRatio();
}

float Image::HeightPreferred()
{
    if (!HasShownSprite())
        return 0.0f;
    if (drawMode == ImageDrawMode::NineSlice || drawMode == ImageDrawMode::Tile)
        return Sprites::DataUtility::GetMinSize(ShownSprite()).y / PixelsPerUnitRatio();
    return ShownSprite()->get_rect().m_Height / PixelsPerUnitRatio();
}

// Maps the screen point to a local point, then to a sprite pixel, then to a texture coordinate,
// and compares the alpha sampled there with the threshold. The default threshold of 0 accepts
// every point before any of this work, so the texture is read only when a threshold has been set.
bool Image::AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera)
{
    if (alphaHitThreshold <= 0.0f)
        return true;
    // Alpha does not go above 1, so no pixel could pass.
    if (alphaHitThreshold > 1.0f)
        return false;
    if (!HasShownSprite())
        return true;
    Vector2 local(0.0f, 0.0f);
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_RectTransform(), screenPoint, eventCamera, local))
        return false;
    const Rect r = PixelSnappedRect();
    const Vector2 pivot = get_RectTransform()->get_pivot();
    // The local point is relative to the pivot; this moves the origin to the lower left corner.
    // With pivot 0.5 and width 200, a local x of -100 becomes 0 and 100 becomes 200.
    local.x += pivot.x * r.m_Width;
    local.y += pivot.y * r.m_Height;
    local = MapToSpritePoint(local, r);
    Ref<Sprite> sprite = ShownSprite();
    try
    {
        const Rect t = sprite->get_textureRect();
        Ref<Texture2D> texture = sprite->get_texture();
        const float nx = local.x / t.m_Width;
        const float ny = local.y / t.m_Height;
        // The sprite may be one region of a larger texture, so the fraction is placed within that
        // region before dividing by the full size. For a region starting at 64, 32 wide, in a
        // 128-wide texture, a local x of 16 gives 0.5, then pixel 80, then u = 0.625.
        const float u = Mathf::LerpClamped(t.m_XMin, t.m_XMin + t.m_Width, nx) / texture->get_width();
        const float v = Mathf::LerpClamped(t.m_YMin, t.m_YMin + t.m_Height, ny) / texture->get_height();
        return texture->GetPixelBilinear(u, v).a >= alphaHitThreshold;
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        // Only a VeltoException is turned into a logged error and a hit, which keeps the image
        // clickable; any other managed exception goes on to the caller.
        VeltoException* unreadable = thrown.As<VeltoException>();
        if (unreadable == nullptr)
            throw;
        Debug::LogAsErrorWithContext(
            UIText("The image's alpha hit test cannot read its texture, so the point counts as a hit: " +
                   Ref<VeltoException>(unreadable)->get_Message()->ToUtf8()),
            Ref<VeltoEngine::Object>(this));
        return true;
    }
}

// Takes a point measured from the rectangle's lower left corner and returns the matching point in
// sprite pixels, undoing what the draw mode does to the sprite. Whole and Fill scale evenly: x =
// 50 in a 200-wide rectangle over a 64-wide sprite gives 16.
Vector2 Image::MapToSpritePoint(Vector2 local, Rect rect)
{
    Ref<Sprite> sprite = ShownSprite();
    const Rect s = sprite->get_rect();
    if (drawMode == ImageDrawMode::Whole || drawMode == ImageDrawMode::Fill)
        return Vector2(local.x * s.m_Width / rect.m_Width, local.y * s.m_Height / rect.m_Height);
    const Vector4 b = sprite->get_border();
    const float ratio = PixelsPerUnitRatio();
    // Borders are in sprite pixels, so they are first divided by the ratio and then fitted to the
    // rectangle. The fitted values decide which band the point is in; the raw ones locate that
    // band in the sprite.
    const Vector4 a = FitBorders(Vector4(b.x / ratio, b.y / ratio, b.z / ratio, b.w / ratio), rect);
    // Index 0 is x and index 1 is y, so one loop serves both axes. A border's x and y are the low
    // sides, z and w the high sides.
    float point[2] = {local.x, local.y};
    const float rectSize[2] = {rect.m_Width, rect.m_Height};
    const float spriteSize[2] = {s.m_Width, s.m_Height};
    const float rawLow[2] = {b.x, b.y};
    const float rawHigh[2] = {b.z, b.w};
    const float fitLow[2] = {a.x, a.y};
    const float fitHigh[2] = {a.z, a.w};
    for (int32_t i = 0; i < 2; ++i)
    {
        if (point[i] <= fitLow[i])
            continue;
        if (rectSize[i] - point[i] <= fitHigh[i])
        {
            // In the high border the distance to the far edge is kept: at 195 of 200 with a
            // 64-wide sprite the result is 59, in both cases 5 from the edge.
            point[i] -= rectSize[i] - spriteSize[i];
            continue;
        }
        if (drawMode == ImageDrawMode::NineSlice)
        {
            // The stretched middle maps linearly onto the sprite's middle. With borders of 10, a
            // 200-wide rectangle and a 64-wide sprite, point 100 lies halfway between 10 and 190,
            // so it gives 32, halfway between 10 and 54.
            const float k = Mathf::InverseLerpClamped(fitLow[i], rectSize[i] - fitHigh[i], point[i]);
            point[i] = Mathf::LerpClamped(rawLow[i], spriteSize[i] - rawHigh[i], k);
            continue;
        }
        // Measured from the low border, the offset is wrapped to the length of the sprite's middle
        // and moved back past the raw border. With the same numbers, 100 becomes 90, wraps at 44
        // to 2 and ends at 12.
        point[i] -= fitLow[i];
        point[i] = Mathf::Wrap(point[i], spriteSize[i] - rawLow[i] - rawHigh[i]);
        point[i] += rawLow[i];
    }
    return Vector2(point[0], point[1]);
}

// Loaded data goes straight into the fields without passing the setters, so their limits are
// applied here. A start outside the shape's range becomes 0 instead of the nearest valid value: a
// bar stored with 3 loads as 0.
void Image::OnAfterDeserialize()
{
    if (fillStart < 0)
        fillStart = 0;
    else if ((fillShape == FillShape::HorizontalBar || fillShape == FillShape::VerticalBar) && fillStart > 1)
        fillStart = 0;
    else if (fillShape != FillShape::HorizontalBar && fillShape != FillShape::VerticalBar && fillStart > 3)
        fillStart = 0;
    fillFraction = Mathf::ClampUnit(fillFraction);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Ties the runtime's member names to the C++ members, which can differ: m_Sprite is baseSprite.
// FieldAttribute applies to the Field just before it, so the order in the chain matters. The swap
// sprite and the alpha threshold are the instance fields here without SerializeField. The two
// aliases select between the AppendQuad overloads, whose address would otherwise be ambiguous.
void Image::DescribeClass(ambrel::ClassBuilder<Image>& c)
{
    using Serialization::FormerlySerializedAs;
    using QuadFromCorners = void (*)(Ref<VertexHelper>, Ref<Array<Vector3>>, Color32, Ref<Array<Vector3>>);
    using QuadFromMinMax = void (*)(Ref<VertexHelper>, Vector2, Vector2, Color32, Vector2, Vector2);
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<ClippableGraphic>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Image", 11>)
        .Implements<ISerializationCallbackReceiver>()
        .Implements<ILayoutSizeSource>()
        .Implements<IRaycastFilter>()
        .StaticField("s_DefaultAlphaSplitMaterial", &s_Statics.defaultAlphaSplitMaterial, ambrel::kFieldPrivate)
        .StaticField("s_CornerScratch", &s_Statics.cornerScratch, ambrel::kFieldPrivate)
        .StaticField("s_UvScratch", &s_Statics.uvScratch, ambrel::kFieldPrivate)
        .StaticField("s_QuadPositions", &s_Statics.quadPositions, ambrel::kFieldPrivate)
        .StaticField("s_QuadUvs", &s_Statics.quadUvs, ambrel::kFieldPrivate)
        .StaticConstructor<&Image::StaticConstructor>()
        .Constructor<&Image::Ctor>()
        .Field("m_Sprite", &Image::baseSprite, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // A free function taking the builder, so the chain stops here. It has to follow m_Sprite
    // directly to attach the older name to that field.
    FormerlySerializedAs(c, "m_Frame");
    c.Field("m_SwapSprite", &Image::swapSprite, ambrel::kFieldPrivate)
        .Field("m_DrawMode", &Image::drawMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_KeepAspect", &Image::keepAspect, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_DrawCentre", &Image::drawCentre, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_FillShape", &Image::fillShape, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_FillFraction", &Image::fillFraction, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SweepClockwise", &Image::sweepClockwise, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_FillStart", &Image::fillStart, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_AlphaHitThreshold", &Image::alphaHitThreshold, ambrel::kFieldPrivate)
        .Method<&Image::ShownSprite>("ShownSprite")
        .Method<&Image::get_sprite>("get_sprite")
        .Method<&Image::set_sprite>("set_sprite")
        .Method<&Image::get_SwapSprite>("get_SwapSprite")
        .Method<&Image::set_SwapSprite>("set_SwapSprite")
        .Method<&Image::get_DrawMode>("get_DrawMode")
        .Method<&Image::set_DrawMode>("set_DrawMode")
        .Method<&Image::get_KeepAspect>("get_KeepAspect")
        .Method<&Image::set_KeepAspect>("set_KeepAspect")
        .Method<&Image::get_DrawCentre>("get_DrawCentre")
        .Method<&Image::set_DrawCentre>("set_DrawCentre")
        .Method<&Image::get_FillShape>("get_FillShape")
        .Method<&Image::set_FillShape>("set_FillShape")
        .Method<&Image::get_FillFraction>("get_FillFraction")
        .Method<&Image::set_FillFraction>("set_FillFraction")
        .Method<&Image::get_SweepClockwise>("get_SweepClockwise")
        .Method<&Image::set_SweepClockwise>("set_SweepClockwise")
        .Method<&Image::get_FillStart>("get_FillStart")
        .Method<&Image::set_FillStart>("set_FillStart")
        .Method<&Image::get_alphaHitTestMinimumThreshold>("get_alphaHitTestMinimumThreshold")
        .Method<&Image::set_alphaHitTestMinimumThreshold>("set_alphaHitTestMinimumThreshold")
        .Method<&Image::get_eventAlphaThreshold>("get_eventAlphaThreshold")
        .Method<&Image::set_eventAlphaThreshold>("set_eventAlphaThreshold")
        .Method<&Image::HasSpriteBorder>("HasSpriteBorder")
        .Method<&Image::PixelsPerUnitRatio>("PixelsPerUnitRatio")
        .Method<&Image::get_DefaultAlphaSplitMaterial>("get_DefaultAlphaSplitMaterial", kStatic)
        .Method<&Image::get_MainTexture>("get_MainTexture", kVirtual)
        .Method<&Image::get_Material>("get_Material", kVirtual)
        .Method<&Image::set_Material>("set_Material", kVirtual)
        .Method<&Image::UpdateMaterial>("UpdateMaterial", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&Image::ApplyNativeSize>("ApplyNativeSize", kVirtual)
        .Method<static_cast<void (Image::*)(Ref<VertexHelper>)>(&Image::OnPopulateMesh)>(
            "OnPopulateMesh", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&Image::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&Image::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&Image::WidthMinimum>("WidthMinimum", kVirtual)
        .Method<&Image::WidthPreferred>("WidthPreferred", kVirtual)
        .Method<&Image::WidthFlexible>("WidthFlexible", kVirtual)
        .Method<&Image::HeightMinimum>("HeightMinimum", kVirtual)
        .Method<&Image::HeightPreferred>("HeightPreferred", kVirtual)
        .Method<&Image::HeightFlexible>("HeightFlexible", kVirtual)
        .Method<&Image::SizePriority>("SizePriority", kVirtual)
        .Method<&Image::AcceptsRaycastAt>("AcceptsRaycastAt", kVirtual)
        .Method<&Image::MapToSpritePoint>("MapToSpritePoint")
        .Method<&Image::OnBeforeSerialize>("OnBeforeSerialize", kVirtual)
        .Method<&Image::OnAfterDeserialize>("OnAfterDeserialize", kVirtual)
        .Method<&Image::DrawingCorners>("DrawingCorners")
        .Method<&Image::FitBorders>("FitBorders")
        .Method<static_cast<QuadFromMinMax>(&Image::AppendQuad)>("AppendQuad", kStatic)
        .Method<static_cast<QuadFromCorners>(&Image::AppendQuad)>("AppendQuad", kStatic)
        .Method<&Image::BuildWholeMesh>("BuildWholeMesh")
        .Method<&Image::BuildNineSliceMesh>("BuildNineSliceMesh")
        .Method<&Image::BuildTiledMesh>("BuildTiledMesh")
        .Method<&Image::BuildFilledMesh>("BuildFilledMesh")
        .Method<&Image::SweepCut>("SweepCut", kStatic)
        .Method<&Image::CutQuadCorner>("CutQuadCorner", kStatic);
}
#pragma GCC diagnostic pop

// Enumerations cannot have a static DescribeClass member, so their values are described by lambdas
// here.
void DescribeImageClasses(ambrel::ImageBuilder& image)
{
    image.Add<ImageDrawMode>("VeltoEngine.UI", "ImageDrawMode",
                             [](ambrel::ClassBuilder<ImageDrawMode>& c)
                             {
                                 c.EnumValue("Whole", ImageDrawMode::Whole)
                                     .EnumValue("NineSlice", ImageDrawMode::NineSlice)
                                     .EnumValue("Tile", ImageDrawMode::Tile)
                                     .EnumValue("Fill", ImageDrawMode::Fill);
                             });
    image.Add<FillShape>("VeltoEngine.UI", "FillShape",
                         [](ambrel::ClassBuilder<FillShape>& c)
                         {
                             c.EnumValue("HorizontalBar", FillShape::HorizontalBar)
                                 .EnumValue("VerticalBar", FillShape::VerticalBar)
                                 .EnumValue("Sweep90", FillShape::Sweep90)
                                 .EnumValue("Sweep180", FillShape::Sweep180)
                                 .EnumValue("Sweep360", FillShape::Sweep360);
                         });
    image.Add<Image>("VeltoEngine.UI", "Image");
}
} // namespace VeltoEngine::UI
