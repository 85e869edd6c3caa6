/*
 * Makes a graphic act as a stencil mask for what lies beneath it. AdjustMaterial swaps the
 * graphic's material for a cached stencil copy and gives the canvas renderer a second copy as pop
 * material. OnEnable and OnDisable switch the pop instruction, mark the material dirty and notify
 * the stencil targets. The mask holds at most one write and one clear copy from
 * StencilMaterialCache, and each has to be removed when it is replaced or the mask is disabled.
 * Raycasts are filtered separately, by rectangle.
 */
#include "Scripts/UI/Controls/Mask.h"

#include "Scripts/UI/Controls/MaskQuery.h"
#include "Scripts/UI/Controls/StencilMaterialCache.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Compares through the engine's equality operator, unlike the two cached getters, which test the
// bare reference.
bool MaskComponentIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Stencil levels: one bit each in an 8-bit buffer.
constexpr int32_t kMaxStencilDepth = 8;
} // namespace

// Looked up on first use and kept. While the cached reference is null, each call repeats the
// lookup.
Ref<RectTransform> Mask::get_rectTransform()
{
    if (cachedRectTransform.GetObject() == nullptr)
        cachedRectTransform = GetComponent<RectTransform>();
    return cachedRectTransform;
}

// The flag takes effect only through the colour value that AdjustMaterial computes, so the
// graphic's material is marked dirty after the field is set. Setting the same value again costs
// nothing.
void Mask::set_drawMaskGraphic(bool value)
{
    if (drawMaskGraphic == value)
        return;
    drawMaskGraphic = value;
    if (!MaskComponentIsNull(get_MaskGraphic()))
        get_MaskGraphic()->MarkMaterialDirty();
}

Ref<Graphic> Mask::get_MaskGraphic()
{
    // A plain reference test, as for the rectangle transform.
    if (cachedGraphic.GetObject() == nullptr)
        cachedGraphic = GetComponent<Graphic>();
    return cachedGraphic;
}

// Needs both an active, enabled mask and a graphic, since the graphic is what gets drawn into the
// stencil. AdjustMaterial returns the base material unchanged when this is false.
bool Mask::IsMasking()
{
    return IsActiveAndEnabled() && !MaskComponentIsNull(get_MaskGraphic());
}

Ref<Material> Mask::AdjustMaterial(Ref<Material> baseMaterial)
{
    if (!IsMasking())
        return baseMaterial;
    Ref<Transform> root = MaskQuery::SortingScopeRoot(get_transform());
    const int32_t depth = MaskQuery::CountStencilMasks(get_transform(), root);
    // Depths 0 to 7 map to bits 1 to 128. Depth 8 would need bit 256, which does not fit in 8
    // bits, so the mask logs an error and leaves the material as it is.
    if (depth >= kMaxStencilDepth)
    {
        Debug::LogAsErrorWithContext(System::String::New("Stencil masks nested deeper than 8 are not supported; this "
                                                         "mask draws without masking."),
                                     get_gameObject());
        return baseMaterial;
    }
    const int32_t bit = 1 << depth;
    // The setting affects the write copy only; the clear copy gets 0 in both branches.
    const int32_t colour = drawMaskGraphic ? 15 : 0;
    Ref<Graphic> graphic = get_MaskGraphic();
    Ref<CanvasRenderer> renderer = graphic->get_CanvasRenderer();
    // Each new copy is taken before the one it replaces is given back, so a
    // copy still in use never leaves the cache in between.
    Ref<Material> write;
    Ref<Material> clear;
    if (depth == 0)
    {
        write = StencilMaterialCache::Add(baseMaterial, 1, 2, 8, colour, 255, 255);
        StencilMaterialCache::Remove(writeMaterial);
        writeMaterial = write;
        clear = StencilMaterialCache::Add(baseMaterial, 1, 1, 8, 0, 255, 255);
        StencilMaterialCache::Remove(clearMaterial);
        clearMaterial = clear;
    }
    else
    {
        // Bit - 1 covers the levels outside this mask, and bit | (bit - 1) adds its own. At depth
        // 2 the bit is 4, so these are 3 and 7: the write copy gets 7, 3 and 7 in those places,
        // the clear copy 3, 3 and 7. At depth 7 they are 127 and 255, which fills the buffer.
        write = StencilMaterialCache::Add(baseMaterial, bit | (bit - 1), 2, 3, colour, bit - 1, bit | (bit - 1));
        StencilMaterialCache::Remove(writeMaterial);
        writeMaterial = write;
        renderer->set_hasPopInstruction(true);
        clear = StencilMaterialCache::Add(baseMaterial, bit - 1, 2, 3, 0, bit - 1, bit | (bit - 1));
        StencilMaterialCache::Remove(clearMaterial);
        clearMaterial = clear;
    }
    // One pop material in slot 0. It is set after both branches, when clearMaterial already holds
    // the new copy, so the renderer is not left with the replaced one.
    renderer->set_popMaterialCount(1);
    renderer->SetPopMaterial(clearMaterial, 0);
    return writeMaterial;
}

// A disabled mask returns true so that it blocks nothing. An enabled one tests its rectangle
// alone; the shape of the graphic and whether a graphic exists play no part.
bool Mask::AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), screenPoint, eventCamera);
}

// Marking the material dirty is what gets the stencil copies made: this method creates none itself
// and leaves that to AdjustMaterial.
void Mask::OnEnable()
{
    UIComponentBase::OnEnable();
    Ref<Graphic> graphic = get_MaskGraphic();
    if (!MaskComponentIsNull(graphic))
    {
        graphic->get_CanvasRenderer()->set_hasPopInstruction(true);
        graphic->MarkMaterialDirty();
    }
    MaskQuery::TellStencilTargets(Ref<Component>(this));
}

void Mask::OnDisable()
{
    UIComponentBase::OnDisable();
    Ref<Graphic> graphic = get_MaskGraphic();
    if (!MaskComponentIsNull(graphic))
    {
        graphic->MarkMaterialDirty();
        Ref<CanvasRenderer> renderer = graphic->get_CanvasRenderer();
        renderer->set_hasPopInstruction(false);
        renderer->set_popMaterialCount(0);
    }
    // Both fields are set to null after the copies go back, so a second disable or a later
    // AdjustMaterial cannot return the same copy twice. The stencil targets are told last, when
    // this mask has already let go of its materials.
    StencilMaterialCache::Remove(writeMaterial);
    writeMaterial = nullptr;
    StencilMaterialCache::Remove(clearMaterial);
    clearMaterial = nullptr;
    MaskQuery::TellStencilTargets(Ref<Component>(this));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Only the draw flag is marked for serialization; the cached components and materials are found or
// made again at run time.
void Mask::DescribeClass(ambrel::ClassBuilder<Mask>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Mask", 13>)
        .Implements<IMaterialAdjuster>()
        .Implements<IRaycastFilter>()
        .Attribute<SingleInstanceComponentAttribute>()
        .Attribute<RunsInEditorAttribute>()
        .AttributeWith<RequiresComponentsAttribute>(
            []() -> System::Object* {
                return New<RequiresComponentsAttribute>(TypeOf<RectTransform>(), Ref<System::Type>(),
                                                        Ref<System::Type>())
                    .Get();
            })
        .Field("m_CachedRectTransform", &Mask::cachedRectTransform, ambrel::kFieldPrivate)
        .Field("m_DrawMaskGraphic", &Mask::drawMaskGraphic, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // The call receives the builder and no field, so its place directly after m_DrawMaskGraphic
    // ties the older name to that field. Adding another field in between would attach it to the
    // wrong one.
    FormerlySerializedAs(c, "m_ShowGraphic");
    c.Field("m_CachedGraphic", &Mask::cachedGraphic, ambrel::kFieldPrivate)
        .Field("m_WriteMaterial", &Mask::writeMaterial, ambrel::kFieldPrivate)
        .Field("m_ClearMaterial", &Mask::clearMaterial, ambrel::kFieldPrivate)
        .Method<&Mask::get_rectTransform>("get_rectTransform")
        .Method<&Mask::get_drawMaskGraphic>("get_drawMaskGraphic")
        .Method<&Mask::set_drawMaskGraphic>("set_drawMaskGraphic")
        .Method<&Mask::get_MaskGraphic>("get_MaskGraphic")
        .Method<&Mask::IsMasking>("IsMasking", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Mask::AdjustMaterial>("AdjustMaterial", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Mask::AcceptsRaycastAt>("AcceptsRaycastAt", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&Mask::OnSiblingGraphicEnabledDisabled>("OnSiblingGraphicEnabledDisabled",
                                                        ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
#pragma GCC diagnostic pop

void DescribeMaskClasses(ambrel::ImageBuilder& image)
{
    image.Add<Mask>("VeltoEngine.UI", "Mask");
}
} // namespace VeltoEngine::UI
