/*
 * Keeps the state of each UI renderer and carries it into its canvas's element list. Most setters
 * store a value, set bits in m_Changes and queue the renderer with its canvas;
 * ApplyRendererChanges later copies the marked parts into the entry its slot points at and clears
 * the bits. AttachRendererToCanvas must have provided that slot first, and DetachSlot empties it
 * again. Changes in which canvas a renderer belongs to take another way: they set
 * kCanvasListChanged on the lists concerned. The renderer and its entries hold separate references
 * to the mesh data.
 */
#include "Runtime/canvas/CanvasRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(UI::CanvasRenderer, "CanvasRenderer", "UI", UI::CanvasRenderer::kClassID,
                                            kClassFlagsNone, &UI::CanvasRenderer::InitializeClass, nullptr, nullptr)

namespace
{
bool IsActive(UI::CanvasRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

UI::Canvas* NearestCanvas(UI::CanvasRenderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<UI::Canvas*>(FindComponentInParents(*gameObject, UI::Canvas::GetClassInfoStatic()));
}

// The canvas owning a slot's list (the list lives inside its canvas).
UI::Canvas* OwnerCanvas(const CanvasElementSlot& slot)
{
    return slot.renderer != nullptr ? slot.renderer->m_Canvas : nullptr;
}

// Starts at the parent, not at the canvas itself. The stop test follows the marking, so the first
// ancestor with entries is marked too: with A holding entries, B empty inside it and C inside B, a
// call for C marks B and A and goes no higher.
void MarkUpToFirstWithEntries(UI::Canvas* canvas)
{
    for (UI::Canvas* c = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; c != nullptr;
         c = c->GetParentCanvas())
    {
        c->MarkChanged(kCanvasListChanged);
        if (!c->GetElementList().entries.empty())
            break;
    }
}

// Holds every constructed renderer in no lasting order, since the destructor moves the last one
// into the freed place. A renderer's m_LiveIndex is its position here.
std::vector<UI::CanvasRenderer*>& LiveRenderers()
{
    static std::vector<UI::CanvasRenderer*> s_Renderers;
    return s_Renderers;
}
} // namespace

// Clears m_Canvas in the renderers that point at this canvas and gives up their queue places, so
// that they can be queued with another one later. Their slots are left alone.
void ForgetCanvasInAllRenderers(UI::Canvas* canvas)
{
    for (UI::CanvasRenderer* renderer : LiveRenderers())
    {
        if (renderer->m_Canvas != canvas)
            continue;
        ForgetRendererChanges(canvas, *renderer);
        renderer->m_Canvas = nullptr;
    }
}

// Queues a renderer at most once. m_Pending stands for a place in one canvas's queue, so the old
// canvas must forget a renderer before it moves to another. If the canvas is missing or inactive
// nothing is queued, but the bits in m_Changes stay set for a later call.
void MarkRendererChanged(UI::Canvas* canvas, UI::CanvasRenderer& renderer)
{
    if (canvas == nullptr || canvas->GetGameObject() == nullptr || !canvas->GetGameObject()->IsActiveInHierarchy())
        return;
    if (renderer.m_Pending)
        return;
    GetCanvasDirectory().PendingOf(canvas, true)->push_back(&renderer);
    renderer.m_Pending = true;
}

void ForgetRendererChanges(UI::Canvas* canvas, UI::CanvasRenderer& renderer)
{
    if (canvas == nullptr || !renderer.m_Pending)
        return;
    if (std::vector<UI::CanvasRenderer*>* pending = GetCanvasDirectory().PendingOf(canvas, false))
        pending->erase(std::remove(pending->begin(), pending->end(), &renderer), pending->end());
    renderer.m_Pending = false;
}

// Appends a fresh entry and points the slot at it. The list keeps the address of the slot, a
// member of the renderer, so DetachSlot has to run before the renderer dies.
void AttachRendererToCanvas(UI::CanvasRenderer& renderer, UI::Canvas& canvas, bool popSlot)
{
    if (renderer.m_Canvas != &canvas)
    {
        ForgetRendererChanges(renderer.m_Canvas, renderer);
        renderer.m_Canvas = &canvas;
    }
    CanvasElementList& list = canvas.GetElementList();
    CanvasElementSlot& slot = popSlot ? renderer.m_PopSlot : renderer.m_MainSlot;
    slot.owner = &list;
    slot.renderer = &renderer;
    slot.isPop = popSlot;
    // Both indices are taken before the push, when the size equals the place the new element will
    // get.
    slot.entryIndex = static_cast<int32_t>(list.entries.size());
    slot.slotIndex = static_cast<int32_t>(list.slots.size());
    CanvasElementEntry entry;
    entry.entryIndex = slot.entryIndex;
    list.entries.push_back(entry);
    list.slots.push_back(&slot);
    list.changeFlags |= kCanvasGeometryChanged | kCanvasListChanged;
    // The contributions restart at 0, so the next UpdateRendererCounts adds the renderer's full
    // counts; the list totals must not still include them.
    renderer.m_VertexContribution = 0;
    renderer.m_IndexContribution = 0;
    renderer.m_Changes = 0xbff;
    MarkRendererChanged(&canvas, renderer);
}

// Entry and slot place are emptied but not erased, because erasing would shift the indices that
// other slots hold. A second call finds no owner and leaves the list alone.
void DetachSlot(CanvasElementSlot& slot)
{
    CanvasElementList* list = slot.owner;
    if (list != nullptr)
    {
        if (slot.entryIndex >= 0 && slot.entryIndex < static_cast<int32_t>(list->entries.size()))
        {
            CanvasElementEntry& entry = list->entries[slot.entryIndex];
            if (entry.meshData != nullptr)
                entry.meshData->UnrefAndDelete();
            entry.meshData = nullptr;
            entry.subMeshCount = 0;
        }
        if (slot.slotIndex >= 0 && slot.slotIndex < static_cast<int32_t>(list->slots.size()))
            list->slots[slot.slotIndex] = nullptr;
        list->changeFlags |= kCanvasGeometryChanged | kCanvasListChanged;
    }
    slot.owner = nullptr;
    slot.entryIndex = -1;
    slot.slotIndex = -1;
    slot.absoluteDepth = -1;
}

// Adjusts the list totals by the difference from what this renderer last added. If 4 vertices and
// 6 indices were counted before and a pop instruction now doubles them to 8 and 12, the totals
// grow by 4 and 6. A culled renderer contributes 0, which takes its old share back out.
void UpdateRendererCounts(UI::CanvasRenderer& renderer)
{
    UI::Canvas* canvas = renderer.m_Canvas;
    if (canvas == nullptr)
        return;
    int32_t v = 0, i = 0;
    if (!renderer.m_Cull)
    {
        const size_t n = std::min<size_t>(renderer.m_SubMeshes.size(), kCanvasMaxSubMeshes);
        for (size_t s = 0; s < n; ++s)
        {
            v += static_cast<int32_t>(renderer.m_SubMeshes[s].vertexCount);
            i += renderer.m_SubMeshes[s].indexCount;
        }
        if (renderer.m_HasPopInstruction)
        {
            v *= 2;
            i *= 2;
        }
    }
    CanvasElementList& list = canvas->GetElementList();
    list.vertexTotal += v - renderer.m_VertexContribution;
    list.indexTotal += i - renderer.m_IndexContribution;
    renderer.m_VertexContribution = v;
    renderer.m_IndexContribution = i;
}

namespace
{
// Brings one entry up to date, block by block for each kind of change. The main and the pop entry
// differ only in slot index and materials. Matrix, canvas bounds and clip changes mark the
// geometry only together with kCanvasRendererMovedRebuilds, so a plain move can update the entry
// without asking for a rebuild.
void ApplySteps(UI::CanvasRenderer& r, CanvasElementList& list, CanvasElementEntry& entry, bool pop, uint16_t changes,
                UI::Canvas& canvas)
{
    const bool movedRebuilds = (changes & kCanvasRendererMovedRebuilds) != 0;
    const uint16_t geometry = kCanvasGeometryChanged;
    Transform* transform = r.GetGameObject()->GetTransform();
    const CanvasElementSlot& slot = pop ? r.m_PopSlot : r.m_MainSlot;
    if (changes & kCanvasRendererRenumber)
    {
        entry.entryIndex = slot.entryIndex;
        list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererMatrix)
    {
        MatrixProduct4x4(list.rootWorldToLocal, transform->GetLocalToWorldMatrix(), entry.matrix);
        if (movedRebuilds)
            list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererCull)
    {
        entry.cull = r.m_Cull;
        list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererMesh)
    {
        // The entry owns a reference apart from the renderer's, so SetMesh can drop its own while
        // the entry goes on using the data. Adding comes before releasing, so the order holds even
        // when old and new are the same.
        if (r.m_MeshData != nullptr)
            r.m_MeshData->AddRef();
        if (entry.meshData != nullptr)
            entry.meshData->UnrefAndDelete();
        entry.meshData = r.m_MeshData;
        const size_t n = std::min<size_t>(r.m_SubMeshes.size(), kCanvasMaxSubMeshes);
        // Places past the mesh's own sub-meshes are reset, so none from an earlier, larger mesh
        // survive.
        for (size_t s = 0; s < kCanvasMaxSubMeshes; ++s)
            entry.subMeshes[s] = s < n ? r.m_SubMeshes[s] : SubMesh();
        list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererLocalBounds)
    {
        entry.localBounds = r.m_MeshBounds;
        list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererCanvasBounds)
    {
        // Works from the entry alone, so the matrix and local bounds steps have to come first.
        UpdateEntryCanvasBounds(entry);
        if (movedRebuilds)
            list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererClip)
    {
        entry.clipEnabled = r.m_ClipEnabled;
        std::memcpy(entry.clipRect, r.m_ClipRect, sizeof(entry.clipRect));
        if (movedRebuilds)
            list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererColor)
    {
        entry.color = r.m_Color;
        list.changeFlags |= geometry;
    }
    if (changes & kCanvasRendererGroupAlpha)
    {
        GameObject* canvasObject = canvas.GetGameObject();
        entry.groupAlpha =
            ElementGroupAlpha(transform, canvasObject != nullptr ? canvasObject->GetTransform() : nullptr);
        list.changeFlags |= geometry;
    }
    // A mesh change alone also lands here, since the drawn count is the smaller of sub-meshes and
    // materials: 3 sub-meshes with 2 materials draw 2. This block sets no geometry flag because
    // the mesh step above or the materials step below does.
    if (changes & (kCanvasRendererMaterials | kCanvasRendererMesh))
    {
        const std::vector<int32_t>& materials = pop ? r.m_PopMaterials : r.m_Materials;
        for (size_t m = 0; m < kCanvasMaxSubMeshes; ++m)
            entry.materials[m] = m < materials.size() ? materials[m] : 0;
        entry.subMeshCount = static_cast<int32_t>(
            std::min({r.m_SubMeshes.size(), materials.size(), static_cast<size_t>(kCanvasMaxSubMeshes)}));
    }
    if (changes & kCanvasRendererMaterials)
    {
        entry.texture = r.m_Texture;
        entry.alphaTexture = r.m_AlphaTexture;
        std::memcpy(entry.texelSize, r.m_TexelSize, sizeof(entry.texelSize));
        entry.alphaOnlyTexture = r.m_AlphaOnlyTexture;
        list.changeFlags |= geometry;
    }
}
} // namespace

void ApplyRendererChanges(UI::CanvasRenderer& renderer)
{
    CanvasElementSlot& main = renderer.m_MainSlot;
    if (main.owner == nullptr || renderer.m_Changes == 0 || renderer.m_Canvas == nullptr)
        return;
    // An inactive renderer returns with its bits intact unless kCanvasRendererEvenInactive is
    // among them, so its changes wait for a later call.
    if (!IsActive(renderer) && !(renderer.m_Changes & kCanvasRendererEvenInactive))
        return;
    UI::Canvas& canvas = *renderer.m_Canvas;
    CanvasElementList& list = *main.owner;
    const uint16_t changes = renderer.m_Changes;
    // Done once per renderer, not per entry: the counts already double for a pop instruction.
    if (changes & (kCanvasRendererCull | kCanvasRendererMesh))
        UpdateRendererCounts(renderer);
    ApplySteps(renderer, list, list.entries[main.entryIndex], false, changes, canvas);
    if (renderer.m_PopSlot.owner == &list)
        ApplySteps(renderer, list, list.entries[renderer.m_PopSlot.entryIndex], true, changes, canvas);
    renderer.m_Changes = 0;
}

namespace UI
{
namespace
{
void OnRendererTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.m_Int);
}
void OnRendererGroupChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnGroupChanged();
}
void OnRendererHierarchyChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
}
} // namespace

CanvasRenderer::CanvasRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
{
    m_LiveIndex = LiveRenderers().size();
    LiveRenderers().push_back(this);
}

// Leaves the live list without shifting the others: with renderers at 0, 1 and 2, destroying the
// first moves the last to place 0 and corrects its m_LiveIndex. If this is the last one, it is
// moved onto itself and then popped.
CanvasRenderer::~CanvasRenderer()
{
    std::vector<CanvasRenderer*>& live = LiveRenderers();
    live[m_LiveIndex] = live.back();
    live[m_LiveIndex]->m_LiveIndex = m_LiveIndex;
    live.pop_back();
    if (m_MeshData != nullptr)
        m_MeshData->UnrefAndDelete();
}

void CanvasRenderer::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kOnTransformChanged, &OnRendererTransformChanged,
                             GetMessageParameterClass(kMessageParameterInt));
    registry.RegisterHandler(GetClassInfoStatic(), kOnCanvasGroupChanged, &OnRendererGroupChanged, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kOnCanvasHierarchyChanged, &OnRendererHierarchyChanged, nullptr);
}

void CanvasRenderer::Register()
{
    MarkRendererChanged(m_Canvas, *this);
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_Changes |= 0x840;
    Register();
}

void CanvasRenderer::EnableRectClipping(const float rect[4])
{
    // memcmp compares bits, so 0.0 and -0.0 count as different. The enabled test is needed because
    // DisableRectClipping keeps the old rectangle, and enabling with that same one must still take
    // effect.
    if (m_ClipEnabled && std::memcmp(rect, m_ClipRect, sizeof(m_ClipRect)) == 0)
        return;
    m_ClipEnabled = true;
    std::memcpy(m_ClipRect, rect, sizeof(m_ClipRect));
    m_Changes |= 0x810;
    Register();
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipEnabled)
        return;
    m_ClipEnabled = false;
    m_Changes |= 0x810;
    Register();
}

// No change bits are set: a pop instruction takes a list entry of its own, so the list is marked
// rather than an existing entry updated.
void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    if (m_Canvas != nullptr)
        m_Canvas->MarkChanged(kCanvasListChanged);
}

// A negative count is taken as 0. New places hold 0, meaning no material.
void CanvasRenderer::SetMaterialCount(int32_t count)
{
    count = std::max(count, 0);
    if (count == GetMaterialCount())
        return;
    m_Materials.resize(static_cast<size_t>(count), 0);
    m_Changes |= 0x808;
    Register();
}

void CanvasRenderer::SetPopMaterialCount(int32_t count)
{
    count = std::max(count, 0);
    if (count == GetPopMaterialCount())
        return;
    m_PopMaterials.resize(static_cast<size_t>(count), 0);
    m_Changes |= 0x808;
    Register();
}

// Stores only the ID, which does not keep the material alive; the gather step checks for each
// instruction whether it still exists.
void CanvasRenderer::SetMaterialByID(int32_t id, int32_t index)
{
    if (index < 0 || index >= GetMaterialCount())
    {
        VELTO_LOG_ERROR("Failed setting material. Index is out of bounds.");
        return;
    }
    if (m_Materials[index] == id)
        return;
    m_Materials[index] = id;
    m_Changes |= 0x808;
    Register();
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    SetMaterialByID(material != nullptr ? material->GetInstanceID() : 0, index);
}

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    if (index < 0 || index >= GetPopMaterialCount())
    {
        VELTO_LOG_ERROR("Failed setting material. Index is out of bounds.");
        return;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    if (m_PopMaterials[index] == id)
        return;
    m_PopMaterials[index] = id;
    m_Changes |= 0x808;
    Register();
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    uint32_t id = 0;
    bool alphaOnly = false;
    float texel[4] = {};
    if (texture != nullptr)
    {
        id = static_cast<uint32_t>(texture->GetTextureID());
        const Vector2f size = texture->GetTexelSize();
        texel[0] = size.x;
        texel[1] = size.y;
        texel[2] = static_cast<float>(texture->GetDataWidth());
        texel[3] = static_cast<float>(texture->GetDataHeight());
        // The exact class comparison guards the cast, so GetTextureFormat is called only on a
        // Texture2D.
        alphaOnly = texture->GetClassInfo() == Texture2D::GetClassInfoStatic() &&
                    static_cast<Texture2D*>(texture)->GetTextureFormat() == 1;
    }
    const bool changed = id != m_Texture || alphaOnly != m_AlphaOnlyTexture;
    m_Texture = id;
    m_AlphaOnlyTexture = alphaOnly;
    std::memcpy(m_TexelSize, texel, sizeof(m_TexelSize));
    if (changed)
    {
        m_Changes |= 0x808;
        Register();
    }
}

void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    const uint32_t id = texture != nullptr ? static_cast<uint32_t>(texture->GetTextureID()) : 0;
    if (id == m_AlphaTexture)
        return;
    m_AlphaTexture = id;
    m_Changes |= 0x808;
    Register();
}

// There is no early return for the same mesh, so setting it again fetches its data, bounds and
// sub-meshes afresh. The reference from AcquireSharedData belongs to the renderer until the next
// SetMesh or its destruction.
void CanvasRenderer::SetMesh(Mesh* mesh)
{
    if (m_MeshData != nullptr)
        m_MeshData->UnrefAndDelete();
    m_MeshData = nullptr;
    m_SubMeshes.clear();
    m_MeshBounds.Reset();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedData();
        const AABB& aabb = mesh->GetLocalAABB();
        // Centre and half size become corners: centre 10 with extent 5 spans 5 to 15.
        m_MeshBounds = CanvasBounds::FromMinMax(aabb.m_Center.x - aabb.m_Extent.x, aabb.m_Center.y - aabb.m_Extent.y,
                                                aabb.m_Center.z - aabb.m_Extent.z, aabb.m_Center.x + aabb.m_Extent.x,
                                                aabb.m_Center.y + aabb.m_Extent.y, aabb.m_Center.z + aabb.m_Extent.z);
        const uint32_t count = mesh->GetSubMeshCount();
        // The extra sub-meshes are still stored; UpdateRendererCounts and ApplySteps apply the
        // same cap when they read them, so totals and entries agree.
        if (count > static_cast<uint32_t>(kCanvasMaxSubMeshes))
            VELTO_LOG_WARNING("Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.",
                              mesh->GetName(), kCanvasMaxSubMeshes);
        for (uint32_t s = 0; s < count; ++s)
            m_SubMeshes.push_back(mesh->GetSubMesh(s));
        // A sub-mesh reaching outside the mesh's own data would make the
        // geometry write address foreign vertices; it is drawn as nothing.
        const int32_t checked = static_cast<int32_t>(std::min<uint32_t>(count, kCanvasMaxSubMeshes));
        if (m_MeshData != nullptr && SanitizeCanvasSubMeshes(*m_MeshData, m_SubMeshes.data(), checked) != 0)
            VELTO_LOG_WARNING("Mesh '%s' has submeshes outside its vertex or index data; they are not drawn.",
                              mesh->GetName());
    }
    m_Changes |= 0x825;
    Register();
}

void CanvasRenderer::Clear()
{
    SetMesh(nullptr);
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Materials.clear();
    SetTexture(nullptr);
    SetAlphaTexture(nullptr);
    // Colour and materials were written directly above, not through their setters, so the change
    // has to be recorded here.
    m_Changes |= 0xc6d;
    Register();
}

// A culled renderer keeps its entry: it counts 0 in the list totals and its instructions come out
// invalid.
void CanvasRenderer::SetCull(bool value)
{
    if (value == m_Cull)
        return;
    m_Cull = value;
    m_Changes |= 0xa00;
    Register();
}

// Looks up the canvas again and tells the caller whether to go on recording the change itself. It
// returns false when a list was marked, and true only when there is no canvas and the main slot is
// in no list.
bool CanvasRenderer::RefindCanvas()
{
    Canvas* found = NearestCanvas(*this);
    // Must precede the assignment: the old canvas is needed to find the queue, and a leftover
    // m_Pending would keep the renderer out of the new canvas's queue.
    if (found != m_Canvas)
        ForgetRendererChanges(m_Canvas, *this);
    m_Canvas = found;
    if (found == nullptr)
    {
        if (m_MainSlot.owner != nullptr)
        {
            m_MainSlot.owner->changeFlags |= kCanvasListChanged;
            return false;
        }
        return true;
    }
    found->MarkChanged(kCanvasListChanged);
    // The list the renderer leaves is marked as well as the one it joins.
    if (m_MainSlot.owner != nullptr && m_MainSlot.owner != &found->GetElementList())
        m_MainSlot.owner->changeFlags |= kCanvasListChanged;
    for (Canvas* c = found->GetParentCanvas(); c != nullptr; c = c->GetParentCanvas())
    {
        c->MarkChanged(kCanvasListChanged);
        if (!c->GetElementList().entries.empty())
            break;
    }
    return false;
}

// An inactive renderer reacts only to a new parent. Where a list gets marked on the way, the
// renderer is not queued as well.
void CanvasRenderer::OnTransformChanged(int32_t kinds)
{
    if (!IsActive(*this) && !(kinds & kTransformChangedParent))
        return;
    // On a pixel-perfect screen canvas the element's vertices are snapped to
    // where it stands, so any move needs them made again.
    const bool snapped = m_Canvas != nullptr && m_Canvas->GetEffectiveRenderMode() != kRenderModeWorld &&
                         m_Canvas->GetEffectivePixelPerfect();
    // m_CanvasMoved serves for one message: it is cleared even when the short path below is not
    // taken. That path records fewer bits than the normal one, and a snapped element cannot use
    // it.
    if (m_CanvasMoved)
    {
        m_CanvasMoved = false;
        if ((kinds & kTransformChangedByParent) && !snapped)
        {
            m_Changes |= 0x013;
            Register();
            return;
        }
    }
    bool doRegister = true;
    if (kinds & kTransformChangedParent)
        doRegister = RefindCanvas();
    if ((kinds & 0x200) && m_MainSlot.owner != nullptr)
    {
        m_MainSlot.owner->changeFlags |= kCanvasListChanged;
        doRegister = false;
    }
    if ((kinds & (kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale)) && snapped)
    {
        // Receivers can run any code, so the ID is read beforehand; afterwards no member may be
        // touched until the lookup has returned this same object.
        const InstanceID selfID = GetInstanceID();
        MessageData noData;
        GetGameObject()->DispatchMessage(kOnRectTransformDimensionsChange, noData);
        // A receiver may have destroyed this renderer.
        if (ResolveInstanceID(selfID) != this)
            return;
    }
    if (doRegister)
    {
        m_Changes |= 0x813;
        Register();
    }
}

void CanvasRenderer::OnGroupChanged()
{
    m_Changes |= 0x880;
    Register();
}

// The ancestors are marked while m_Canvas is still known. Afterwards the renderer has no canvas
// until RefindCanvas or AttachRendererToCanvas sets one.
void CanvasRenderer::OnCanvasHierarchyChanged()
{
    if (m_Canvas == nullptr)
        return;
    MarkUpToFirstWithEntries(m_Canvas);
    ForgetRendererChanges(m_Canvas, *this);
    m_Canvas = nullptr;
}

void CanvasRenderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // A renderer that is in no list looks for its canvas; the second test serves one that already
    // has a slot and only marks its list.
    if (IsActive(*this) && !(loadMode & 1) && m_MainSlot.owner == nullptr)
        RefindCanvas();
    if (IsActive(*this) && (loadMode & 8) && m_MainSlot.owner != nullptr)
        m_MainSlot.owner->changeFlags |= kCanvasListChanged;
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MainSlot.owner != nullptr)
        m_MainSlot.owner->changeFlags |= kCanvasListChanged;
}

void CanvasRenderer::WillDestroy()
{
    // The queue place is given up while the canvas pointer is still there to find the queue with.
    ForgetRendererChanges(m_Canvas, *this);
    m_Canvas = nullptr;
    Super::WillDestroy();
}

void CanvasRenderer::CleanupBeforeDestroy()
{
    if (m_MainSlot.owner != nullptr || m_PopSlot.owner != nullptr)
    {
        if (Canvas* canvas = OwnerCanvas(m_MainSlot.owner != nullptr ? m_MainSlot : m_PopSlot))
            canvas->WaitForBuild();
    }
    DetachSlot(m_MainSlot);
    DetachSlot(m_PopSlot);
    Clear();
    // Has to follow Clear, whose calls to Register can queue the renderer again while m_Canvas is
    // set.
    ForgetRendererChanges(m_Canvas, *this);
    m_Canvas = nullptr;
    Super::CleanupBeforeDestroy();
}

// Passes on only the base class's fields; mesh, materials, colour and clipping are not serialized
// here and have to be set at run time.
template <typename TransferFunction>
void CanvasRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}
} // namespace UI

VELTO_IMPLEMENT_TRANSFERS(UI::CanvasRenderer)

void RegisterCanvasClasses()
{
    UI::CanvasRenderer::RegisterClass();
    UI::Canvas::RegisterClass();
    UI::CanvasGroup::RegisterClass();
}
