// The sprite renderer component: sprite caching and sizing, bounds, texture
// properties, the sliced and tiled render data, its stored form, the
// animation binding of "m_Sprite", the nine-slice registry and the "Sprites"
// service. Node fills and draws are in SpriteRenderNodes.cpp.
#include "Runtime/renderers/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/IAnimationBinding.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

// Keeps a renderer tied to its sprite and supplies the mesh, bounds and texture properties it
// draws with. Simple mode borrows the sprite's own render data, while sliced and tiled modes fill
// a private block through a mesh job. A sprite change stores the reference, then writes the
// texture properties, then refreshes the cached pointer and finally regenerates the render data,
// since the later steps read what the earlier ones set. The private blocks sit in a global
// registry so that a device callback or the sprite service can mark them all dirty. Code that
// touches a private mesh must first wait on the renderer's job sync point.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(SpriteRenderer, "SpriteRenderer", "", SpriteRenderer::kClassID,
                                            kClassFlagsNone, &SpriteRenderer::InitializeClass,
                                            &SpriteRenderer::PostInitializeClass, &SpriteRenderer::CleanupClass)

ScriptMessageId kOnSpriteTilingPropertyChange("OnSpriteTilingPropertyChange", kMessageNoOptions);
ScriptMessageId kOnSetPolygon2D("OnSetPolygon2D", kMessageNoOptions);

namespace
{
constexpr uint8_t kSpriteRendererBindingCustomType = 23;

// Built on first use, so it does not depend on static initialization order. The list holds plain
// pointers and owns nothing: each renderer must take its block out before deleting it.
dynamic_array<SpriteRenderData*>& NineSliceRenderDataList()
{
    static dynamic_array<SpriteRenderData*> s_List(kMemSprites);
    return s_List;
}

const FastPropertyName& MainTexName()
{
    static const FastPropertyName s_Name("_MainTex");
    return s_Name;
}

const FastPropertyName& MainTexTexelSizeName()
{
    static const FastPropertyName s_Name("_MainTex_TexelSize");
    return s_Name;
}

bool IsFiniteBox(const AABB& box)
{
    // One NaN or infinity among the six numbers is enough to reject the box.
    return std::isfinite(box.m_Center.x) && std::isfinite(box.m_Center.y) && std::isfinite(box.m_Center.z) &&
           std::isfinite(box.m_Extent.x) && std::isfinite(box.m_Extent.y) && std::isfinite(box.m_Extent.z);
}

// Binds "m_Sprite" on object-reference curves only.
class SpriteRendererAnimationBinding final : public IAnimationBinding
{
public:
    // Float curves have nothing to drive here, so reads give zero and writes are ignored.
    float GetFloatValue(const CurveTarget&) const override { return 0.0f; }
    void SetFloatValue(const CurveTarget&, float) const override {}
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override
    {
        // SetSprite returns early when the ID is unchanged, so a curve that holds one sprite over
        // many frames does not regenerate the mesh on each of them.
        if (auto* renderer = ObjectCast<SpriteRenderer>(target.target))
            renderer->SetSprite(instanceID);
    }
    int32_t GetPPtrValue(const CurveTarget& target) const override
    {
        auto* renderer = ObjectCast<SpriteRenderer>(target.target);
        return renderer != nullptr ? renderer->GetSpriteID() : 0;
    }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override
    {
        // Both tests must pass: a float curve named "m_Sprite" is refused, as is a reference curve
        // with another name.
        if (!isObjectReference || std::strcmp(attribute.c_str(), "m_Sprite") != 0)
            return false;
        // A constant is enough because only one property is ever accepted, and the getters and
        // setters above never look at the attribute.
        out.attribute = 0;
        return true;
    }
    const RuntimeClassInfo* BindValue(Object&, const GenericBinding&, CurveTarget&) const override
    {
        // Tells the animation side which class the reference curve's values belong to.
        return Sprite::GetClassInfoStatic();
    }
};

SpriteRendererAnimationBinding& SpriteBinding()
{
    static SpriteRendererAnimationBinding s_Binding;
    return s_Binding;
}

// The sprite renderer's custom animation binding ("m_Sprite" curves), with
// the animation module when there is one.
void RegisterSpriteAnimationBinding()
{
    // Without an animation module this does nothing, and sprites still render.
    if (IAnimation* animation = ModuleRegistry::Animation())
        animation->RegisterBinding(SpriteRenderer::GetClassInfoStatic(), kSpriteRendererBindingCustomType,
                                   &SpriteBinding());
}

// The rect transform's view of a sprite renderer's sprite.
bool SpriteRectQuery(Velto::Component& component, Vector2f& sizeInUnits, AABB& bounds)
{
    auto* renderer = ObjectCast<SpriteRenderer>(&component);
    Sprite* sprite = renderer != nullptr ? renderer->m_Sprite.Resolve() : nullptr;
    sprite = ObjectCast<Sprite>(static_cast<Object*>(sprite));
    // On failure both outputs are left untouched, so the caller must check the result before
    // reading them.
    if (sprite == nullptr)
        return false;
    sizeInUnits = sprite->GetSizeInUnits();
    bounds = sprite->GetBounds();
    return true;
}

class SpriteRectService final : public ISpriteRectService
{
public:
    bool GetSpriteRect(Velto::Component& spriteRenderer, Vector2f& sizeInUnits, AABB& bounds) override
    {
        return SpriteRectQuery(spriteRenderer, sizeInUnits, bounds);
    }
};
// The service slot is given this object's address, so it needs static lifetime.
SpriteRectService s_SpriteRectService;

class SpriteServices final : public ISpritesService
{
public:
    void FlagForRebuild() override { FlagAllSpritesForRebuild(); }
    void RefreshRenderData() override { RefreshAllSpriteRenderData(); }
};
SpriteServices s_SpriteServices;
} // namespace

// ---- Nine-slice registry ----

void RegisterNineSliceRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = NineSliceRenderDataList();
    if (std::find(list.begin(), list.end(), data) != list.end())
        VELTO_LOG_WARNING("Attempt to insert 9Slice RenderData twice");
    list.PushBack(data);
}

// Removes the first match by moving the last entry into its place, so order is not kept: taking A
// out of A, B, C leaves C, B. A pointer that is not in the list is ignored.
void UnregisterNineSliceRenderData(SpriteRenderData* data)
{
    dynamic_array<SpriteRenderData*>& list = NineSliceRenderDataList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] == data)
        {
            list[i] = list[list.size() - 1];
            list.Resize(list.size() - 1);
            return;
        }
    }
}

// Only sets flags. The buffers are uploaded later, when PrepareForRender runs for a renderer on
// the main thread.
void MarkAllNineSliceRenderDataDirty()
{
    for (SpriteRenderData* data : NineSliceRenderDataList())
        data->MarkDirty();
}

size_t GetNineSliceRenderDataCount()
{
    return NineSliceRenderDataList().size();
}

// ---- Component ----

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
{
    m_SpriteUser.owner = this;
    SetCastShadows(0);
    SetReceiveShadows(false);
    // Allocated for every renderer, even in simple mode where it is not drawn. The rest of the
    // class relies on this and uses the pointer without a null check.
    m_OwnRenderData = VELTO_NEW(SpriteRenderData, kMemSprites, kMemSprites);
    RegisterNineSliceRenderData(m_OwnRenderData);
}

// The job may still be writing into the mesh, so it is waited for before the block goes. The block
// leaves the registry before it is freed, or the next mark-all pass would follow a dangling
// pointer.
SpriteRenderer::~SpriteRenderer()
{
    m_SpriteUser.Unlink();
    if (m_OwnRenderData != nullptr)
    {
        ::WaitJobSyncPoint(m_JobSync);
        UnregisterNineSliceRenderData(m_OwnRenderData);
        VELTO_DELETE(m_OwnRenderData, kMemSprites);
        m_OwnRenderData = nullptr;
    }
}

template <typename TransferFunction>
void SpriteRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // An ID remap pass only cares about object references, and the sprite is the only one this
    // class adds to its base.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_Sprite", m_Sprite);
        return;
    }
    else
    {
        // The names, order and alignment steps from here on define the stored form. Moving or
        // renaming a field changes how existing data is read.
        TransferField(transfer, "m_Sprite", m_Sprite);
        TransferField(transfer, "m_Color", m_Color);
        TransferAlign(transfer);
        TransferField(transfer, "m_FlipX", m_FlipX);
        TransferField(transfer, "m_FlipY", m_FlipY);
        TransferAlign(transfer);
        TransferField(transfer, "m_DrawMode", m_DrawMode);
        TransferField(transfer, "m_Size", m_Size, 0x200000);
        TransferField(transfer, "m_AdaptiveModeThreshold", m_AdaptiveModeThreshold);
        TransferField(transfer, "m_SpriteTileMode", m_SpriteTileMode);
        TransferField(transfer, "m_WasSpriteAssigned", m_WasSpriteAssigned, 0x800001);
        TransferAlign(transfer);
        if constexpr (kTransferReadsValues<TransferFunction>)
        {
            // Stored modes outside the three known ones draw as simple.
            if (m_DrawMode < kSpriteDrawSimple || m_DrawMode > kSpriteDrawTiled)
                m_DrawMode = kSpriteDrawSimple;
        }
    }
}
VELTO_IMPLEMENT_TRANSFERS(SpriteRenderer)

namespace
{
// The odd-negative-scale bit of a transform type: the winding flip a
// mirrored mesh needs.
constexpr int32_t kSpriteMirroredTransformType = 4;

// The default refresh, without the winding flip: a sprite mirrored by its
// scale draws, sorts and batches like any other (its shaders cull nothing).
void UpdateSpriteRendererTransforms(RendererUpdateJob& job, uint32_t first, const TransformTreeRef* transforms,
                                    uint32_t count)
{
    // Must run first, as the loop below clears a bit in the transform type that this call
    // refreshes.
    DefaultRendererUpdate(job, first, transforms, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        SpriteRenderer* renderer = nullptr;
        // A job for one renderer names it directly. Otherwise the renderer is looked up through
        // the tree's transform and its game object, and an entry where a link is missing is
        // skipped.
        if (job.single != nullptr)
            renderer = ObjectCast<SpriteRenderer>(job.single);
        else if (Transform* transform = transforms[i].m_Tree->m_Transforms[transforms[i].m_Index])
            if (GameObject* gameObject = transform->GetGameObject())
                renderer =
                    static_cast<SpriteRenderer*>(gameObject->FindComponentOfType(SpriteRenderer::GetClassInfoStatic()));
        // Clears just the mirror bit and keeps the others: a type of 5 becomes 1, and a type of 1
        // stays 1.
        if (renderer != nullptr)
            renderer->GetRendererData().transformType &= ~kSpriteMirroredTransformType;
    }
}
} // namespace

void SpriteRenderer::InitializeClass()
{
    RegisterRenderNodeCallbacks(kRendererSprite, &PrepareSpriteRenderNodes, &PrepareSpriteRenderNodesOnWorker, nullptr,
                                nullptr);
    GetRendererUpdateManager().RegisterRendererType(kRendererSprite, &UpdateSpriteRendererTransforms);
    // Removing the callback before adding it keeps a repeated class initialization from
    // registering it twice.
    GetGfxDeviceCallbackLists().spriteAndText.Unregister(&MarkAllNineSliceRenderDataDirty);
    GetGfxDeviceCallbackLists().spriteAndText.Register(&MarkAllNineSliceRenderDataDirty);
    InstallSpriteRectTransformHook();
}

void SpriteRenderer::PostInitializeClass()
{
    RegisterSpriteAnimationBinding();
}

void SpriteRenderer::CleanupClass()
{
    GetGfxDeviceCallbackLists().spriteAndText.Unregister(&MarkAllNineSliceRenderDataDirty);
    SpriteRectServiceSlot().Unregister(&s_SpriteRectService);
}

const IAnimationBinding& GetSpriteRendererAnimationBinding()
{
    return SpriteBinding();
}

void InstallSpriteRectTransformHook()
{
    SpriteRectServiceSlot().Register(&s_SpriteRectService);
}

// The renderer leaves the sprite's user list before base cleanup, so the sprite no longer links to
// a dying object. With the cached pointer cleared, later render queries take their no-sprite path.
void SpriteRenderer::CleanupBeforeDestroy()
{
    m_SpriteUser.Unlink();
    m_CachedSprite = nullptr;
    Super::CleanupBeforeDestroy();
    // The job owns its own reference to the mesh block and finishes alone.
    m_JobSync = JobSyncPoint{};
}

void SpriteRenderer::WaitForSlicedMesh()
{
    ::WaitJobSyncPoint(m_JobSync);
}

// Drops the link and the cached pointer but keeps the stored reference in m_Sprite, so
// RefreshCachedSprite can find the sprite again. Bounds and render data stay as they are.
void SpriteRenderer::ForgetSprite()
{
    m_SpriteUser.Unlink();
    m_CachedSprite = nullptr;
}

// Sprite, color and flip flags are not touched here.
void SpriteRenderer::ResetFields()
{
    m_DrawMode = kSpriteDrawSimple;
    m_SpriteTileMode = 0;
    m_AdaptiveModeThreshold = 0.5f;
    m_Size = Vector2f(1.0f, 1.0f);
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    ResetFields();
    SetMaterialCount(1);
    const GraphicsSettings* settings = GetGraphicsSettings();
    // Without graphics settings the slot is given ID 0, which means no material.
    SetMaterialAt(settings != nullptr ? settings->GetSpritesDefaultMaterial(false) : 0, 0);
    if (m_DrawMode != kSpriteDrawSimple)
    {
        m_DrawMode = kSpriteDrawSimple;
        RegenerateRenderData(true);
    }
    // Replaces the 1 by 1 default with the sprite's natural size. The reference is resolved
    // directly, so this does not depend on the cached pointer being current.
    if (Sprite* sprite = ObjectCast<Sprite>(ResolveInstanceID(m_Sprite.GetInstanceID())))
        m_Size = sprite->GetSizeInUnits();
}

void SpriteRenderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    UpdateTextureProperties();
    // Has to come before the size and regeneration steps below, which both read the cached
    // pointer.
    RefreshCachedSprite();
    bool changed = false;
    if ((loadMode & 7) == 0)
    {
        // Data stored without an assigned sprite has no size of its own, so it takes the sprite's.
        // This must precede RegenerateRenderData, which sets the flag to true.
        if (!m_WasSpriteAssigned && m_CachedSprite != nullptr)
            m_Size = m_CachedSprite->GetSizeInUnits();
        // Compares against the mode seen at the previous load, so a reload that switches modes can
        // adjust the transform scale to keep the apparent size.
        changed = m_LastLoadedDrawMode != m_DrawMode;
    }
    m_LastLoadedDrawMode = m_DrawMode;
    ::WaitJobSyncPoint(m_JobSync);
    RegenerateRenderData(changed);
}

void SpriteRenderer::SetSprite(int32_t spriteInstanceID)
{
    if (spriteInstanceID == m_Sprite.GetInstanceID())
        return;
    Sprite* current = ObjectCast<Sprite>(ResolveInstanceID(m_Sprite.GetInstanceID()));
    Sprite* next = ObjectCast<Sprite>(ResolveInstanceID(spriteInstanceID));
    // The size is taken only when going from no sprite to one. Setting a 2 by 1 unit sprite on an
    // empty renderer gives (2, 1), and swapping it for a 3 by 3 sprite keeps (2, 1), so a size
    // chosen for slicing survives sprite swaps.
    if (current == nullptr && next != nullptr)
        m_Size = next->GetSizeInUnits();
    // The three calls below all work from the stored reference or the pointer cached from it, so
    // the new ID has to be in place first.
    m_Sprite.SetInstanceID(spriteInstanceID);
    UpdateTextureProperties();
    RefreshCachedSprite();
    RegenerateRenderData(false);
}

void SpriteRenderer::RefreshCachedSprite()
{
    Sprite* sprite = ObjectCast<Sprite>(ResolveInstanceID(m_Sprite.GetInstanceID()));
    // An unchanged pointer needs no relinking. A reference that no longer resolves gives null,
    // which differs from a cached sprite and so clears it.
    if (sprite == m_CachedSprite)
        return;
    m_CachedSprite = sprite;
    m_Data.localBounds = ComputeLocalBounds(m_DrawMode);
    MarkTransformDirty();
    // The node can sit in one list at a time, so it leaves the old sprite's list before joining
    // the new one.
    m_SpriteUser.Unlink();
    if (sprite != nullptr)
    {
        // Linked at the front of the sprite's list.
        IntrusiveUserListNode& head = sprite->GetRendererList().Head();
        m_SpriteUser.previous = &head;
        m_SpriteUser.next = head.next;
        // The old first node must be updated before head.next is overwritten, since head.next is
        // the only way to reach it here. It is followed without a null check, so an empty list
        // must still have a valid node there.
        head.next->previous = &m_SpriteUser;
        head.next = &m_SpriteUser;
    }
}

// Swaps in an empty block. The wait comes first because a running job may still use the old mesh,
// and the registry entry is exchanged along with the block so it never refers to freed memory.
void SpriteRenderer::ReplaceOwnRenderData()
{
    ::WaitJobSyncPoint(m_JobSync);
    UnregisterNineSliceRenderData(m_OwnRenderData);
    VELTO_DELETE(m_OwnRenderData, kMemSprites);
    m_OwnRenderData = VELTO_NEW(SpriteRenderData, kMemSprites, kMemSprites);
    RegisterNineSliceRenderData(m_OwnRenderData);
}

// With a sprite, rebuilds the private mesh if the mode needs one, then updates bounds and tells
// listeners. Without one, it discards leftover geometry. Pass true only when the draw mode differs
// from the one the current bounds were computed for.
void SpriteRenderer::RegenerateRenderData(bool drawModeChanged)
{
    if (m_CachedSprite != nullptr)
    {
        m_WasSpriteAssigned = true;
        // Must run before localBounds is reassigned below, because it reads the previous mode's
        // bounds from there.
        if (drawModeChanged)
            PreserveScaleOnDrawModeChange();
        if (m_DrawMode != kSpriteDrawSimple)
        {
            const SpriteRenderData& source = m_CachedSprite->GetRenderData();
            m_OwnRenderData->texture = source.texture;
            m_OwnRenderData->alphaTexture = source.alphaTexture;
            ::WaitJobSyncPoint(m_JobSync);
            // Asks for a mesh nobody else holds, so filling it cannot alter one that a render node
            // still references.
            SharedMeshData* mesh = m_OwnRenderData->AcquireUniqueMeshData();
            // The mesh may still be unfilled when this returns. The sync point marks its
            // completion, which is why readers wait on it.
            GenerateSlicedSpriteMesh(m_JobSync, mesh, m_Size, m_DrawMode, m_SpriteTileMode == 1, *m_CachedSprite,
                                     m_AdaptiveModeThreshold);
            m_OwnRenderData->MarkDirty();
        }
        // Computed from the sprite and m_Size, not from vertices, so there is no need to wait for
        // the mesh job.
        m_Data.localBounds = ComputeLocalBounds(m_DrawMode);
        MarkTransformDirty();
        SendTilingPropertyChange();
        return;
    }
    m_WasSpriteAssigned = false;
    const SharedMeshData* mesh = m_OwnRenderData->GetMeshData();
    // An already empty block is kept, which avoids a reallocation each time a renderer without a
    // sprite comes through here.
    if (mesh != nullptr && mesh->GetVertexCount() != 0)
        ReplaceOwnRenderData();
}

// Takes the mode as a parameter and changes nothing. Sliced and tiled boxes come from m_Size and
// the pivot: size (4, 2) with pivot (0.25, 0.5) gives corners (3, 1) and (-1, -1), so center (1,
// 0) and extent (2, 1). Flipping X moves the center to (-1, 0).
AABB SpriteRenderer::ComputeLocalBounds(int32_t mode) const
{
    if (m_CachedSprite == nullptr)
        return AABB::Zero();
    if (mode == kSpriteDrawSimple)
        return m_CachedSprite->ComputeRectBounds(Vector2f(0.0f, 0.0f), m_FlipX, m_FlipY);
    const float sx = m_FlipX ? -1.0f : 1.0f;
    const float sy = m_FlipY ? -1.0f : 1.0f;
    const Vector2f pivot = m_CachedSprite->m_Pivot;
    const Vector3f a(sx * m_Size.x * (1.0f - pivot.x), sy * m_Size.y * (1.0f - pivot.y), -0.1f);
    const Vector3f b(-sx * pivot.x * m_Size.x, -sy * pivot.y * m_Size.y, 0.1f);
    // A flip or a negative size swaps the corners, so they are sorted per axis to keep the extent
    // from going negative.
    const Vector3f lo(std::min(a.x, b.x), std::min(a.y, b.y), -0.1f);
    const Vector3f hi(std::max(a.x, b.x), std::max(a.y, b.y), 0.1f);
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Rescales the transform so the sprite covers the same area after a mode switch. If the old X
// extent was 2 and the new one is 1, a scale of 1 becomes 2. Z is left alone, and a non-finite old
// box is ignored so it cannot spoil the scale.
void SpriteRenderer::PreserveScaleOnDrawModeChange()
{
    if (m_CachedSprite == nullptr || !IsFiniteBox(m_Data.localBounds))
        return;
    const AABB old = m_Data.localBounds;
    const AABB next = ComputeLocalBounds(m_DrawMode);
    // A zero new extent would scale by infinity: that axis keeps its scale.
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    Vector3f scale = transform->GetLocalScale();
    if (next.m_Extent.x != 0.0f)
        scale.x = scale.x * old.m_Extent.x / next.m_Extent.x;
    if (next.m_Extent.y != 0.0f)
        scale.y = scale.y * old.m_Extent.y / next.m_Extent.y;
    transform->SetLocalScale(scale);
}

void SpriteRenderer::SendTilingPropertyChange()
{
    if (m_DrawMode != kSpriteDrawSimple && m_CachedSprite == nullptr)
        return;
    SpriteTilingProperty property;
    if (m_CachedSprite != nullptr)
    {
        const float p = m_CachedSprite->m_PixelsToUnits;
        const Vector4f& b = m_CachedSprite->m_Border;
        // Converts the border from pixels to units: 16 pixels at 100 pixels per unit become 0.16.
        property.border = Vector4f(b.x / p, b.y / p, b.z / p, b.w / p);
        property.pivot = m_CachedSprite->m_Pivot;
        property.spriteSize = m_CachedSprite->GetSizeInUnits();
    }
    property.size = m_Size;
    property.drawMode = m_DrawMode;
    property.adaptive = m_SpriteTileMode == 1;
    property.threshold = m_AdaptiveModeThreshold;
    MessageData data;
    // Points at a local variable, so a receiver must copy what it wants to keep past the call.
    data.m_Pointer = &property;
    DispatchMessage(kOnSpriteTilingPropertyChange, data);
}

void SpriteRenderer::ReleasePropertyBlock()
{
    Renderer::ReleasePropertyBlock();
    // The sprite's texture lives in the renderer's custom properties, so it is written again after
    // the base class has released them.
    UpdateTextureProperties();
}

void SpriteRenderer::UpdateTextureProperties()
{
    Sprite* sprite = ObjectCast<Sprite>(ResolveInstanceID(m_Sprite.GetInstanceID()));
    if (sprite == nullptr)
        return;
    ShaderPropertySheet* sheet = GetCustomPropertiesForWrite();
    sheet->ReserveProperties(2);
    Texture2D* texture = sprite->GetRenderData().ResolveTexture();
    // A sprite without a texture binds ID 0 and gets an all-zero texel vector below, so values
    // from an earlier sprite do not linger.
    sheet->SetTextureByID(MainTexName(), texture != nullptr ? texture->GetTextureID() : 0, kTexDim2D, 0);
    float texel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (texture != nullptr)
    {
        const Vector2f t = texture->GetTexelSize();
        texel[0] = t.x;
        texel[1] = t.y;
        // The last two components are the data size in pixels: a 256 by 128 texture stores 256 and
        // 128.
        texel[2] = float(texture->GetDataWidth());
        texel[3] = float(texture->GetDataHeight());
    }
    sheet->SetVector(MainTexTexelSizeName(), texel, 0);
    // Comes last so that the hashes cover both values just written.
    sheet->ComputeHashes();
}

SpriteRenderData* SpriteRenderer::GetActiveRenderData()
{
    if (m_CachedSprite == nullptr)
        return nullptr;
    // This block belongs to the sprite and is shared by every simple renderer using it, so changes
    // to it affect them all.
    if (m_DrawMode == kSpriteDrawSimple)
        return &m_CachedSprite->GetRenderData();
    ::WaitJobSyncPoint(m_JobSync);
    return m_OwnRenderData;
}

// A non-null result carries a reference that the caller must release. Null means there is nothing
// to draw.
SharedMeshData* SpriteRenderer::AcquireDrawableMeshData()
{
    SpriteRenderData* data = GetActiveRenderData();
    if (data == nullptr)
        return nullptr;
    SharedMeshData* mesh = data->AcquireMeshData();
    if (mesh == nullptr)
        return nullptr;
    if (mesh->GetVertexCount() == 0 || mesh->m_IndexBuffer.size() < 2)
    {
        // The acquired reference is not passed on in this case, so it is given back here.
        mesh->UnrefAndDelete();
        return nullptr;
    }
    return mesh;
}

// The main thread may wait and upload, and always reports success. A worker only checks state, and
// false tells it that this renderer cannot be used from there as it stands.
bool SpriteRenderer::PrepareForRender(bool worker)
{
    if (!worker)
    {
        if (m_CachedSprite == nullptr)
            return true;
        if (m_DrawMode == kSpriteDrawSimple)
        {
            m_CachedSprite->PrepareRenderData();
        }
        else
        {
            ::WaitJobSyncPoint(m_JobSync);
            m_OwnRenderData->UploadBuffers();
        }
        return true;
    }
    if (m_CachedSprite == nullptr)
        return false;
    if (m_DrawMode == kSpriteDrawSimple)
        return m_CachedSprite->IsRenderDataReady();
    // Ready only if the buffers exist, nothing is flagged for upload and the mesh job has
    // finished. The job is polled rather than waited for, so the worker never blocks.
    return m_OwnRenderData->GetRenderingData() != nullptr && !m_OwnRenderData->IsUVDirty() &&
           !m_OwnRenderData->IsUploadNeeded() && IsJobSyncPointDone(m_JobSync);
}

// ---- Service ----

void FlagAllSpritesForRebuild()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(Sprite::GetClassInfoStatic(), sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().MarkDirty();
    // The loop above reaches only data owned by sprites. The private sliced and tiled blocks are
    // found through the registry.
    MarkAllNineSliceRenderDataDirty();
}

void RefreshAllSpriteRenderData()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(Sprite::GetClassInfoStatic(), sprites, false);
    for (Object* object : sprites)
    {
        auto* sprite = static_cast<Sprite*>(object);
        // Marked dirty first so that the prepare call right after it has something to redo.
        sprite->GetRenderData().MarkDirty();
        sprite->PrepareRenderData();
    }
    // Private blocks are only flagged here, and their upload waits until each renderer is next
    // prepared on the main thread.
    MarkAllNineSliceRenderDataDirty();
}

void RegisterSpriteServices()
{
    SpritesServiceSlot().Register(&s_SpriteServices);
}

void UnregisterSpriteServices()
{
    SpritesServiceSlot().Unregister(&s_SpriteServices);
}

void RegisterSpriteClasses()
{
    Sprite::RegisterClass();
    SpriteRenderer::RegisterClass();
}
