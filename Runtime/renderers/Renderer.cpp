/*
 * Connects renderer components to the culling scene, the update manager, LOD groups and sorting
 * groups. UpdateSceneMembership decides from the enabled flag and the game object's active state
 * whether a renderer belongs in the scene, and AddToScene and RemoveFromScene carry that out.
 * While registered, m_SceneHandle indexes a scene node that mirrors some of the renderer's state,
 * such as layer, shadow mode and LOD mask, so setters must update both. Class set-up registers the
 * services through which cameras and lower modules reach renderers, and class clean-up takes them
 * down before destroying the scene.
 */
#include "Runtime/renderers/Renderer.h"

#include <algorithm>
#include <unordered_map>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraMessages.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/LODFade.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/renderers/RendererAssetMarking.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/RenderGroupManager.h"
#include "Runtime/transform/RendererBounds.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/transform/TransformTree.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Renderer, "Renderer", "", 25, kClassAbstract, &Renderer::InitializeClass,
                                            &Renderer::PostInitializeClass, &Renderer::CleanupClass)

ScriptMessageId kOnBecameVisible("OnBecameVisible", kMessageSendToScripts);
ScriptMessageId kOnBecameInvisible("OnBecameInvisible", kMessageSendToScripts);

namespace
{
// Game object instance ID -> its renderers registered in the culling scene.
std::unordered_map<int32_t, int32_t>& RenderersPerGameObject()
{
    // AddToScene raises a count and RemoveFromScene lowers it, erasing the entry at zero, so an
    // object without registered renderers has no entry.
    static std::unordered_map<int32_t, int32_t> s_Map;
    return s_Map;
}

bool HasWillRenderListeners(GameObject* gameObject)
{
    // Message bits are tested in a 32-bit mask, so an index outside 0 to 31 has no bit there, and
    // shifting by it would be undefined.
    if (gameObject == nullptr || kOnWillRenderObject.GetIndex() < 0 || kOnWillRenderObject.GetIndex() >= 32)
        return false;
    return (gameObject->GetMessageBits() & (1 << kOnWillRenderObject.GetIndex())) != 0;
}

// ---- The cameras' renderer service ----

// The camera's active LOD levels; states of cameras idle longer than the
// cross-fade time go.
void RendererHookComputeLODMasks(SceneCullingParameters& parameters)
{
    LODCameraParameters lod;
    lod.orthographic = parameters.orthographic;
    lod.position = parameters.position;
    lod.fieldOfView = parameters.fieldOfView;
    lod.orthographicSize = parameters.orthographicSize;
    // Without a time manager the computation gets a time step of 0.
    const TimeManager* time = TimeManagerInstance();
    LODDataSet& lodData = GetLODDataSet();
    const LODResults results =
        lodData.ComputeForCamera(lod, parameters.cameraInstanceID, time != nullptr ? time->GetActiveDeltaTime() : 0.0f);
    lodData.ExpireCameras();
    // The results go into slot 0, matching the data set 0 that UpdateSceneNodeLOD writes into each
    // node.
    parameters.lodMasks[0] = results.masks;
    parameters.lodMaskCounts[0] = results.groupCount;
    parameters.lodFades[0] = results.fades;
}

// Every LOD data set forgets the camera; only the global one exists here.
void RendererHookCameraDestroyed(Camera& camera)
{
    GetLODDataSet().RemoveCamera(camera.GetInstanceID());
}

void RendererHookUpdateRenderers()
{
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
}

// What cameras need of the component renderers around the culling scene they
// call directly: the LOD levels and the renderer updates of this module.
class RendererCameraScene final : public ICameraSceneService
{
public:
    void ComputeLODMasks(SceneCullingParameters& parameters) override { RendererHookComputeLODMasks(parameters); }
    void UpdateRenderers() override { RendererHookUpdateRenderers(); }
    void CameraDestroyed(Camera& camera) override { RendererHookCameraDestroyed(camera); }
};
RendererCameraScene s_RendererCameraScene;

// The renderers' hierarchy-change system: -1 before the class set-up or when
// the dispatch is full.
int32_t s_RendererHierarchySystem = -1;

// Turns hierarchy-change reports for one object's transform on or off. It does nothing until the
// system is registered and the transform is part of a tree, as there is no tree position to mark
// before that.
void SetRendererHierarchyInterest(GameObject& gameObject, bool on)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    Transform* transform = gameObject.GetTransform();
    if (s_RendererHierarchySystem < 0 || dispatch == nullptr || transform == nullptr ||
        transform->GetTransformTree() == nullptr)
        return;
    const TransformTreeRef ref = transform->GetTransformTreeRef();
    dispatch->SetSystemInterested(*ref.m_Tree, ref.m_Index, s_RendererHierarchySystem, on);
}

// A moved transform may now sit under another renderer group (or none).
void RendererHierarchyChanged(const TransformTreeRef* items, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = items[i].m_Tree != nullptr ? items[i].m_Tree->m_Transforms[items[i].m_Index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        // An object can carry several renderers, and each keeps its own group key, so all
        // components are looked at.
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
            if (auto* renderer = ObjectCast<Renderer>(gameObject->GetComponentAtIndex(c)))
                renderer->ResolveRendererGroup();
    }
}

// The hidden object that positions statically batched renderers whose batch
// root is empty or gone; made on first need, destroyed at class clean-up.
constexpr uint32_t kIdentityTransformHideFlags = 125;
// An instance ID is kept instead of a pointer: if the object was destroyed elsewhere, the lookup
// yields null and IdentityTransform makes a new one.
InstanceID s_IdentityGameObjectID = 0;

GameObject* ResolveIdentityGameObject()
{
    return s_IdentityGameObjectID != 0 ? ObjectCast<GameObject>(ResolveInstanceID(s_IdentityGameObjectID)) : nullptr;
}

Transform* IdentityTransform()
{
    if (GameObject* existing = ResolveIdentityGameObject())
        return existing->GetTransform();
    return Renderer::CreateIdentityTransform();
}

void DestroyIdentityGameObject()
{
    GameObject* gameObject = ResolveIdentityGameObject();
    // Cleared before the destruction, so nothing that runs during it can find the half-destroyed
    // object through this ID.
    s_IdentityGameObjectID = 0;
    if (gameObject != nullptr)
        DestroyEngineGameObject(*gameObject);
}

// At shutdown the identity object takes ordinary hidden flags, so the final
// object clean-up destroys it with the rest.
void RendererShutdownCleanup()
{
    if (GameObject* gameObject = ResolveIdentityGameObject())
        gameObject->SetHideFlags(61);
}

// An instance ID of 0 marks a renderer that is not a component. The downcast is valid only after
// that case is ruled out.
GameObject* RendererHookGameObject(BaseRenderer& renderer)
{
    if (renderer.GetRendererInstanceID() == 0)
        return nullptr;
    return static_cast<Renderer&>(renderer).GetGameObject();
}

class RendererGameObjects final : public IRendererGameObjectService
{
public:
    GameObject* GetRendererGameObject(BaseRenderer& renderer) override { return RendererHookGameObject(renderer); }
};
RendererGameObjects s_RendererGameObjects;

// The bounds a game object's renderer answers to the modules below this one
// (a collider that fits itself to the mesh it is added to).
const RendererBoundsServices s_RendererBounds = {
    [](GameObject& gameObject) -> Velto::Component*
    { return static_cast<Renderer*>(gameObject.FindComponentOfType(Renderer::GetClassInfoStatic())); },
    [](Velto::Component& renderer, AABB& out) { static_cast<Renderer&>(renderer).GetWorldAABB(out); },
    [](Velto::Component& renderer, AABB& outBox, Matrix4x4f& outLocalToWorld)
    {
        // GetTransformInfo updates the renderer first, so the box and the matrix come from the
        // same state.
        const RendererData& data = static_cast<Renderer&>(renderer).GetTransformInfo();
        outBox = data.localBounds;
        outLocalToWorld = data.worldMatrix;
    },
    [](Velto::Component& renderer) { return static_cast<Renderer&>(renderer).GetEffectiveTransform(); }};

// The engine's visible-renderers list of a type gets the component renderers
// of the camera's visible list (intermediate renderers have no component).
void RendererHookRunEngineVisibleList(int32_t type, BaseRenderer* const* renderers, size_t count, Camera& camera,
                                      const Matrix4x4f& worldToCamera)
{
    // The list is rebuilt as component pointers because the callbacks take Renderer pointers, and
    // the cast from BaseRenderer may shift the address. Entries that are null or have instance ID
    // 0 are dropped, and with none left the callbacks are not invoked.
    dynamic_array<Renderer*> components(kMemTempAlloc);
    components.Reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (renderers[i] != nullptr && renderers[i]->GetRendererInstanceID() != 0)
            components.PushBack(static_cast<Renderer*>(renderers[i]));
    if (components.empty())
        return;
    // The callbacks get the address of a local copy, which leaves the caller's matrix out of their
    // reach.
    Matrix4x4f view = worldToCamera;
    GetEngineCallbacks().RenderersVisible[type].Invoke(components.data(), static_cast<int32_t>(components.size()),
                                                       &camera, &view);
}
} // namespace

int32_t GetRegisteredRendererCount(int32_t gameObjectInstanceID)
{
    // Uses find instead of the index operator, so that asking about an unknown object does not add
    // an entry to the map.
    auto it = RenderersPerGameObject().find(gameObjectInstanceID);
    return it != RenderersPerGameObject().end() ? it->second : 0;
}

Renderer::Renderer(int32_t rendererType, MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
    , BaseRenderer(rendererType)
    , m_Materials(label)
{
    uint32_t& flags = m_Data.settings.flags;
    // Clears bits 10, 11, 14 to 17 and 24 to 31, then sets bits 10, 14 and 16. The other bits stay
    // as the base constructor left them.
    flags = (flags & 0xFC33FFu) | 0x14400u;
}

Renderer::~Renderer()
{
    // A renderer freed without the destroy path must not leave a node behind.
    if (CullingScene* scene = PeekCullingScene())
    {
        if (m_SceneHandle != -1)
            scene->RemoveRenderer(m_SceneHandle);
        // Pending changes are keyed by the renderer's address, so one left in the queue would
        // point at freed memory.
        scene->CancelPendingChange(this);
    }
    if (m_Data.settings.propertyBlock != nullptr)
        m_Data.settings.propertyBlock->UnrefAndDelete();
    m_Data.settings.propertyBlock = nullptr;
}

int32_t Renderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    return FillRenderNodeDefault(queue, item);
}

void Renderer::InitializeClass()
{
    // The returned index is kept for SetRendererHierarchyInterest. Without a dispatch it stays -1
    // and renderers simply do not ask for hierarchy changes.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        s_RendererHierarchySystem = dispatch->RegisterSystem(4, &RendererHierarchyChanged);
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnLayersChanged,
        [](Object* receiver, int32_t, MessageData&) { static_cast<Renderer*>(receiver)->OnLayerChanged(); }, nullptr);
    // Unregistering first keeps the callback from being listed twice if the class is set up again.
    GetEngineCallbacks().ShutdownCleanupBegin.Unregister(&RendererShutdownCleanup);
    GetEngineCallbacks().ShutdownCleanupBegin.Register(&RendererShutdownCleanup);
    RegisterRenderersServices();
    GetCullingScene();
    RendererUpdateManager& manager = GetRendererUpdateManager();
    // These types start with the default update function.
    for (int32_t type : {1, 2, 3, 4, 5, 6})
        manager.RegisterRendererType(type, &DefaultRendererUpdate);
}

void RegisterRenderersServices()
{
    CameraSceneServiceSlot().Register(&s_RendererCameraScene);
    CameraQualityServiceSlot().Register(&QualitySettingsCameraQuality());
    RendererGameObjectServiceSlot().Register(&s_RendererGameObjects);
    SetEngineVisibleListRunner(&RendererHookRunEngineVisibleList);
    SetRendererBoundsServices(&s_RendererBounds);
}

void UnregisterRenderersServices()
{
    CameraSceneServiceSlot().Unregister(&s_RendererCameraScene);
    CameraQualityServiceSlot().Unregister(&QualitySettingsCameraQuality());
    RendererGameObjectServiceSlot().Unregister(&s_RendererGameObjects);
    // The runner is a single global function, so it is cleared only if it is still the one set
    // here; a runner installed later by someone else stays in place.
    if (GetEngineVisibleListRunner() == &RendererHookRunEngineVisibleList)
        SetEngineVisibleListRunner(nullptr);
    SetRendererBoundsServices(nullptr);
}

void Renderer::PostInitializeClass()
{
    // After every class set-up, so the animation module is there when linked.
    if (IAnimation* animation = ModuleRegistry::Animation())
    {
        animation->RegisterBinding(GetClassInfoStatic(), kRendererBindingCustomType, &GetRendererAnimationBinding());
        animation->RegisterBinding(GetClassInfoStatic(), kRendererMaterialBindingCustomType,
                                   &GetRendererMaterialAnimationBinding());
        animation->RegisterBinding(GetClassInfoStatic(), kRendererPropertyBindingCustomType,
                                   &GetRendererPropertyBinding());
    }
}

// Builds the game object and its transform by hand, taking both through Reset and OnLoaded before
// joining them. The ID is stored only on success, so after a failure the next request tries again.
Transform* Renderer::CreateIdentityTransform()
{
    auto* gameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Either half may be missing; the one that was made is destroyed so it does not linger without
    // an owner.
    if (gameObject == nullptr || transform == nullptr)
    {
        if (transform != nullptr)
            DestroyObject(transform);
        if (gameObject != nullptr)
            DestroyObject(gameObject);
        return nullptr;
    }
    gameObject->Reset();
    gameObject->OnLoaded(4);
    transform->Reset();
    transform->OnLoaded(4);
    gameObject->SetName("InternalIdentityTransform");
    gameObject->AddComponentInternal(transform);
    gameObject->SetHideFlags(kIdentityTransformHideFlags);
    s_IdentityGameObjectID = gameObject->GetInstanceID();
    return transform;
}

void Renderer::DestroyIdentityTransform()
{
    DestroyIdentityGameObject();
}

// Services go first, so cameras can no longer reach the update manager and the scene when these
// are destroyed. Setting the system index back to -1 turns later interest requests into no-ops.
void Renderer::CleanupClass()
{
    UnregisterRenderersServices();
    GetEngineCallbacks().ShutdownCleanupBegin.Unregister(&RendererShutdownCleanup);
    DestroyRendererUpdateManager();
    DestroyCullingScene();
    RenderersPerGameObject().clear();
    DestroyIdentityTransform();
    s_RendererHierarchySystem = -1;
}

// ---- Object and component operations ----

void Renderer::CleanupBeforeDestroy()
{
    if (IsRegistered())
        RemoveFromScene();
    else if (CullingScene* scene = PeekCullingScene())
        scene->CancelPendingChange(this);
    if (m_LODGroup != nullptr)
    {
        auto& list = m_LODGroup->renderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == this)
            {
                // The last entry fills the gap, so removal does not keep the order: taking B out
                // of A, B, C, D leaves A, D, C. Without this step the LOD group would hold a
                // pointer to a destroyed renderer.
                list[i] = list.back();
                list.Resize(list.size() - 1);
                break;
            }
        m_LODGroup = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void Renderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    RefreshSceneState();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    uint16_t& subMeshes = m_Data.settings.staticBatchSubMeshCount;
    // A static batch never spans more sub-meshes than there are materials: 5 sub-meshes with 3
    // materials become 3. SetMaterialCount and SetStaticBatchInfo apply the same limit.
    subMeshes = std::min<uint16_t>(subMeshes, static_cast<uint16_t>(m_Materials.size()));
}

// Leaves m_Enabled as it is, so a later UpdateSceneMembership can register the renderer again once
// its object is active.
void Renderer::Deactivate(int32_t mode)
{
    Super::Deactivate(mode);
    if (IsRegistered())
        RemoveFromScene();
    else if (CullingScene* scene = PeekCullingScene())
        scene->CancelPendingChange(this);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    UpdateSceneMembership();
}

// Refreshes the node's listener flag when the object's set of handled messages changes. An
// unregistered renderer can skip this, as AddToScene works the flag out itself.
void Renderer::SupportedMessagesChanged()
{
    if (!IsRegistered())
        return;
    SceneNode& node = GetCullingScene().GetNodes()[m_SceneHandle];
    if (HasWillRenderListeners(GetGameObject()))
        node.flags |= kSceneNodeWillRenderListeners;
    else
        node.flags &= ~kSceneNodeWillRenderListeners;
}

// ---- Visibility ----

void Renderer::BecameVisible()
{
    // Set before anyone is told, so listeners already see the renderer as visible. RemoveFromScene
    // later reads this flag to decide whether the matching end message is due.
    m_Data.settings.flags |= kRendererVisible;
    // Observers of the object event list (legacy animation culling) hear first.
    InvokeEvent(kRendererEventBecameVisible);
    MessageData data;
    DispatchMessage(kOnBecameVisible, data);
}

void Renderer::BecameInvisible()
{
    m_Data.settings.flags &= ~kRendererVisible;
    // The mirror of BecameVisible: scripts hear the end first, the event-list
    // observers last.
    MessageData data;
    DispatchMessage(kOnBecameInvisible, data);
    InvokeEvent(kRendererEventBecameInvisible);
}

int32_t Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
}

void Renderer::OnLayerChanged()
{
    if (IsRegistered())
        GetCullingScene().GetNodes()[m_SceneHandle].layer = static_cast<uint32_t>(GetLayer());
}

// Maps a material slot to a sub-mesh of the mesh. With first 10 and count 3, slot 1 gives 11, and
// slot 5 stays on the last sub-mesh, 12. A count of 0 means no batch, so the slot is only offset
// by first, which ClearStaticBatchInfo sets to 0.
int32_t Renderer::GetSubsetIndex(int32_t materialIndex) const
{
    const int32_t first = m_Data.settings.staticBatchFirstSubMesh;
    const int32_t n = m_Data.settings.staticBatchSubMeshCount;
    return first + (n != 0 && materialIndex >= n ? n - 1 : materialIndex);
}

// ---- Materials ----

void Renderer::SetMaterialCount(int32_t count)
{
    if (count < 0 || count == GetMaterialCount())
        return;
    // New slots are empty: the slot type is trivial, so a plain resize would
    // leave whatever the memory held as instance IDs.
    m_Materials.ResizeFill(static_cast<size_t>(count), PPtr<Material>(), true);
    uint16_t& subMeshes = m_Data.settings.staticBatchSubMeshCount;
    subMeshes = std::min<uint16_t>(subMeshes, static_cast<uint16_t>(count));
    // Cutting the count can bring the sub-mesh count to 0, which moves the renderer from its batch
    // root to its own transform, so its transform data has to be updated.
    if (IsRegistered())
        MarkTransformDirty();
}

// Returns a material that belongs to this renderer alone, creating it on demand and storing it in
// the slot. A negative index gives null; an index past the end has no source material.
Material* Renderer::GetInstantiatedMaterial(int32_t index)
{
    if (index < 0)
        return nullptr;
    Material* source = index < GetMaterialCount() ? m_Materials[static_cast<size_t>(index)].ResolveChecked() : nullptr;
    Material* instance = Material::InstantiateForRenderer(source, this, false);
    // Getting the source back means the slot already holds the right instance, so there is nothing
    // to store.
    if (instance == nullptr || (instance == source && source != nullptr))
        return instance;
    // Grows the list if needed and never shrinks it: index 4 with two materials gives five slots,
    // of which 2 and 3 stay empty.
    SetMaterialCount(std::max(GetMaterialCount(), index + 1));
    m_Materials[static_cast<size_t>(index)].SetInstanceID(instance->GetInstanceID());
    return instance;
}

void Renderer::SetSharedMaterialScript(int32_t instanceID)
{
    // Guarantees slot 0 for a renderer without materials. With two or more slots the count is left
    // alone and only the first is replaced.
    if (GetMaterialCount() < 2)
        SetMaterialCount(1);
    SetMaterialAt(instanceID, 0);
}

// ---- Scene membership ----

void Renderer::UpdateSceneMembership()
{
    GameObject* gameObject = GetGameObject();
    if (m_Enabled && gameObject != nullptr)
    {
        const bool shouldRegister = gameObject->IsActiveInHierarchy();
        if (shouldRegister != IsRegistered())
        {
            if (shouldRegister)
                AddToScene();
            else
                RemoveFromScene();
        }
        return;
    }
    if (IsRegistered())
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    CullingScene& scene = GetCullingScene();
    m_SceneHandle = scene.RegisterRenderer(this);
    // Registration can fail. Nothing has been counted or announced yet at this point, so returning
    // leaves no state to undo.
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = scene.GetNodes()[m_SceneHandle];
    if (HasWillRenderListeners(GetGameObject()))
        node.flags |= kSceneNodeWillRenderListeners;
    node.flags = (node.flags & ~kSceneNodeShadowCastingMask) | (GetCastShadows() << kSceneNodeShadowCastingShift);
    if (m_SkipCulling)
        node.flags |= kSceneNodeSkipBoundsCulling;
    UpdateSceneNodeLOD();
    // Forgets the stamp of an earlier stay in the scene before the update manager takes the
    // renderer on.
    m_UpdateStamp = -1;
    GetRendererUpdateManager().OnRendererAdded(*this);
    if (GameObject* gameObject = GetGameObject())
    {
        // The first registered renderer of the object asks for its hierarchy
        // changes.
        if (++RenderersPerGameObject()[gameObject->GetInstanceID()] == 1)
            SetRendererHierarchyInterest(*gameObject, true);
    }
    // Called last, so an override finds the node, the update manager entry and the object's count
    // all in place.
    OnAddedToScene();
}

// Undoes AddToScene and must only be called while registered, as it uses m_SceneHandle unchecked.
// The update manager is told first, while the handle is still valid.
void Renderer::RemoveFromScene()
{
    GetRendererUpdateManager().OnRendererRemoved(*this);
    const bool wasVisible = (m_Data.settings.flags & kRendererVisible) != 0;
    GetCullingScene().RemoveRenderer(m_SceneHandle);
    // The handle is dropped before BecameInvisible runs scripts. A script that disables this
    // renderer in response then meets one without a node, not a handle to a node already given up.
    m_SceneHandle = -1;
    if (wasVisible)
        BecameInvisible();
    if (GameObject* gameObject = GetGameObject())
    {
        auto& map = RenderersPerGameObject();
        auto it = map.find(gameObject->GetInstanceID());
        // Only the object's last registered renderer ends the interest in hierarchy changes; the
        // others still depend on it.
        if (it != map.end() && --it->second <= 0)
        {
            map.erase(it);
            SetRendererHierarchyInterest(*gameObject, false);
        }
    }
    OnRemovedFromScene();
}

// Brings membership, sort key and node in line after loading. The shadow mode is written again
// because a renderer that was already registered does not pass through AddToScene, which would
// have copied it.
void Renderer::RefreshSceneState()
{
    UpdateSceneMembership();
    UpdateSortKey();
    if (IsRegistered())
    {
        SceneNode& node = GetCullingScene().GetNodes()[m_SceneHandle];
        node.flags = (node.flags & ~kSceneNodeShadowCastingMask) | (GetCastShadows() << kSceneNodeShadowCastingShift);
    }
}

void Renderer::UpdateSceneNodeLOD()
{
    if (!IsRegistered())
        return;
    int32_t groupIndex = 0;
    uint8_t mask = 0;
    if (m_LODGroup != nullptr)
    {
        groupIndex = m_LODGroup->lodGroupIndex;
        // Each level that lists this renderer sets one bit, so being in levels 0 and 2 gives a
        // mask of 5. The mask has 8 bits, hence the limit of eight levels. Without a LOD group
        // both mask and group index are 0.
        for (size_t level = 0; level < m_LODGroup->levels.size() && level < 8; ++level)
            for (int32_t id : m_LODGroup->levels[level])
                if (id == GetInstanceID())
                    mask |= static_cast<uint8_t>(1u << level);
    }
    SceneNode& node = GetCullingScene().GetNodes()[m_SceneHandle];
    node.lodDataSet = 0;
    node.lodMask = mask;
    // Keeps the low 28 bits of the group index.
    node.lodGroup = groupIndex & 0x0FFFFFFF;
}

void Renderer::UpdateSortKey()
{
    const uint32_t layer = static_cast<uint16_t>(m_SortingLayer);
    // Layer in the upper half, order in the lower, both shifted so that negative values sort first
    // in an unsigned comparison. Layer 0 with order 0 gives 0x80008000, while layer -1 with order
    // 0 gives 0x7FFF8000 and comes before it.
    const uint32_t key = ((layer << 16) ^ 0x80000000u) | static_cast<uint32_t>(m_SortingOrder + 32768);
    m_Data.settings.sortingValue = static_cast<int32_t>(key);
    // True when the top 20 bits are not all ones, that is, when the renderer is in a group, whose
    // manager then has to hear of the new order.
    if (static_cast<uint32_t>(m_Data.settings.sortingGroupKey) <= 0xFFFFEFFFu)
        ResolveRendererGroup();
}

void Renderer::ResolveRendererGroup()
{
    // The group index is the key's top 20 bits; all ones: in no group.
    const uint32_t key = static_cast<uint32_t>(m_Data.settings.sortingGroupKey);
    uint32_t group = key >> 12;
    if (RenderGroupManager* manager = GetRenderGroupManager())
        manager->OnRendererChanged(*this, group);
    else
        group = kNoRenderGroup;
    // Only the group part is replaced; the low 12 bits are carried over. Group 5 with low bits
    // 0x003 gives 0x00005003, and without a group manager the same key becomes 0xFFFFF003.
    m_Data.settings.sortingGroupKey = static_cast<int32_t>(((group & kNoRenderGroup) << 12) | (key & 0xFFFu));
}

// ---- Transforms and bounds ----

Transform* Renderer::GetEffectiveTransform() const
{
    if (m_Data.settings.staticBatchSubMeshCount != 0)
    {
        // Without its root the batch stays where the mesh was built: at the
        // identity.
        if (Transform* root = m_StaticBatchRoot.ResolveChecked())
            return root;
        return IdentityTransform();
    }
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void Renderer::MarkTransformDirty()
{
    if (IsRegistered())
        GetRendererUpdateManager().MarkTransformChanged(*this);
}

// With the sub-mesh count at 0, GetEffectiveTransform goes back to the object's own transform, so
// the stored transform data is marked as outdated.
void Renderer::ClearStaticBatchInfo()
{
    m_Data.settings.staticBatchFirstSubMesh = 0;
    m_Data.settings.staticBatchSubMeshCount = 0;
    MarkTransformDirty();
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_Data.settings.staticBatchFirstSubMesh = firstSubMesh;
    // The limit uses the materials present now, so they have to be assigned first. With none, the
    // count becomes 0 and the renderer counts as not batched; adding materials later does not
    // bring it back.
    m_Data.settings.staticBatchSubMeshCount =
        std::min<uint16_t>(subMeshCount, static_cast<uint16_t>(m_Materials.size()));
    MarkTransformDirty();
}

void Renderer::SetStaticBatchRoot(Transform* root)
{
    m_StaticBatchRoot = root;
}

// Forces this renderer's update before returning, so callers need not wait for the regular pass.
// The reference points at live data that later updates overwrite.
const RendererData& Renderer::GetTransformInfo()
{
    GetRendererUpdateManager().UpdateRendererNow(*this, GetCullingScene());
    return m_Data;
}

void Renderer::GetWorldAABB(AABB& out)
{
    out = GetTransformInfo().worldBounds;
}

void Renderer::GetLocalAABB(AABB& out)
{
    out = GetTransformInfo().localBounds;
}

// ---- Properties and flags ----

ShaderPropertySheet* Renderer::GetCustomProperties() const
{
    return static_cast<ShaderPropertySheet*>(m_Data.settings.propertyBlock);
}

// Copy on write: a sheet with a reference count of 1 is edited in place, while a shared one is
// copied so that its other holders keep their values.
ShaderPropertySheet* Renderer::GetCustomPropertiesForWrite()
{
    ShaderPropertySheet* sheet = GetCustomProperties();
    if (sheet != nullptr && sheet->GetRefCount() == 1)
        return sheet;
    ShaderPropertySheet* copy = sheet != nullptr ? new ShaderPropertySheet(*sheet) : new ShaderPropertySheet();
    // Released only after the copy is made, since dropping the reference may delete the sheet
    // being copied.
    if (sheet != nullptr)
        sheet->UnrefAndDelete();
    m_Data.settings.propertyBlock = copy;
    return copy;
}

void Renderer::ReleasePropertyBlock()
{
    if (m_Data.settings.propertyBlock != nullptr)
        m_Data.settings.propertyBlock->UnrefAndDelete();
    m_Data.settings.propertyBlock = nullptr;
}

// The mode is kept in the settings and, while registered, in the scene node, so both are written.
// Only the low two bits count: 5 is stored as 1.
void Renderer::SetCastShadows(uint32_t mode)
{
    uint32_t& flags = m_Data.settings.flags;
    flags = (flags & ~kRendererShadowCastingMask) | ((mode & 3u) << kRendererShadowCastingShift);
    if (IsRegistered())
    {
        SceneNode& node = GetCullingScene().GetNodes()[m_SceneHandle];
        node.flags = (node.flags & ~kSceneNodeShadowCastingMask) | ((mode & 3u) << kSceneNodeShadowCastingShift);
    }
}

// The member outlives the node, so a value set while unregistered is applied by the next
// AddToScene.
void Renderer::SetSkipCulling(bool skip)
{
    m_SkipCulling = skip;
    if (!IsRegistered())
        return;
    SceneNode& node = GetCullingScene().GetNodes()[m_SceneHandle];
    if (skip)
        node.flags |= kSceneNodeSkipBoundsCulling;
    else
        node.flags &= ~kSceneNodeSkipBoundsCulling;
}

void Renderer::SetReceiveShadows(bool on)
{
    if (on)
        m_Data.settings.flags |= kRendererReceiveShadows;
    else
        m_Data.settings.flags &= ~kRendererReceiveShadows;
}

VELTO_IMPLEMENT_TRANSFERS(Renderer)

namespace
{
// Adapts the installer to the callback signature with a void pointer that the runtime registration
// expects; the argument is not used.
void InstallRendererAssetMarkerAtStartup(void*)
{
    InstallRendererAssetMarker();
}

void RemoveRendererAssetMarkerAtShutdown(void*)
{
    RemoveRendererAssetMarker();
}

// The unused-asset collection runs in every player that has renderers, so the
// marker is installed with the runtime rather than by whoever unloads first.
[[maybe_unused]] const int s_RendererAssetMarkerRegistered =
    RuntimeInitRegistration(0, &InstallRendererAssetMarkerAtStartup, &RemoveRendererAssetMarkerAtShutdown, 0, nullptr);
} // namespace
