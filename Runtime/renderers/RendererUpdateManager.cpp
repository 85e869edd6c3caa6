/*
 * Recomputes the matrices and bounds of renderers whose transforms changed. Registration ties a
 * renderer type to a callback and a dispatch system, adding a renderer declares interest in its
 * transform, and UpdateAll gathers the changed transforms of each owned system and runs the
 * callback on them. UpdateRendererNow uses the same callback for a single renderer. The manager's
 * stamp, copied into each job, decides when a renderer's old matrix becomes its previous one.
 * Types have to be registered before their renderers are added, since adding looks up the system.
 */
#include "Runtime/renderers/RendererUpdateManager.h"

#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
RendererUpdateManager* s_RendererUpdateManager = nullptr;

void UpdateOneRenderer(RendererUpdateJob& job, Renderer& renderer, const Matrix4x4f& world, uint32_t transformType)
{
    RendererData& data = renderer.GetRendererData();
    // The previous matrix moves only on the first update under a new stamp, and before worldMatrix
    // is overwritten below. With a renderer at stamp 4 and a job at 5, the matrix from stamp 4
    // becomes the previous one; a second update at 5 skips this and keeps it.
    if (renderer.m_UpdateStamp != job.stamp)
    {
        // A freshly registered renderer shows no motion.
        data.previousWorldMatrix = renderer.m_UpdateStamp == -1 ? world : data.worldMatrix;
        renderer.m_UpdateStamp = job.stamp;
    }
    data.worldMatrix = world;
    // The draw's winding follows an odd number of mirrored axes.
    data.transformType = static_cast<int32_t>(transformType);
    AABB local;
    renderer.GetLocalAABBForUpdate(local);
    data.localBounds = local;
    TransformAxisAlignedBox(local, world, data.worldBounds);
    job.bounds[renderer.GetSceneHandle()] = data.worldBounds;
}

// Carried through the dispatch's untyped userData pointer. The batches of one gather share the
// same job, so callbacks should treat the job itself as read-only.
struct RendererUpdateGather
{
    RendererUpdateJob* job;
    RendererUpdateCallback callback;
};

void RendererUpdateGatherBatch(void* userData, uint32_t, const TransformTreeRef* items, uint32_t count)
{
    auto* gather = static_cast<RendererUpdateGather*>(userData);
    gather->callback(*gather->job, 0, items, count);
}
} // namespace

void DefaultRendererUpdate(RendererUpdateJob& job, uint32_t, const TransformTreeRef* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].m_Tree->m_Transforms[transforms[i].m_Index];
        if (transform == nullptr)
            continue;
        const Matrix4x4f world = transform->GetLocalToWorldMatrix();
        const uint32_t transformType = transform->GetTransformType();
        // An on-demand job names its renderer, so the other renderers of the game object stay
        // untouched and the registration and batching tests below are not applied.
        if (job.single != nullptr)
        {
            UpdateOneRenderer(job, *job.single, world, transformType);
            continue;
        }
        GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Renderer* renderer = ObjectCast<Renderer>(gameObject->GetComponentAtIndex(c));
            // Statically batched renderers follow their batch root instead.
            if (renderer != nullptr && renderer->IsRegistered() && renderer->GetStaticBatchInfo().subMeshCount == 0)
                UpdateOneRenderer(job, *renderer, world, transformType);
        }
    }
}

// Keeps one owner for each system: types with the same callback share it, and UpdateAll gathers
// only for owners, so a shared system is gathered once. If types 0 and 1 share system 3 with 0 as
// owner, giving 0 another callback makes 1 the owner of 3, and 0 looks for a different system.
// Without a dispatch the entry keeps system -1, and registering the same callback later tries
// again.
void RendererUpdateManager::RegisterRendererType(int32_t type, RendererUpdateCallback callback)
{
    if (type < 0 || type >= kTypeCount)
        return;
    TypeEntry& entry = m_Types[type];
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Registered again (a subclass after its base, a clean-up restoring the
    // default): the system this entry owned must stay gathered for the types
    // that share it, and the dispatch's few systems are not spent anew.
    int32_t freed = -1;
    if (entry.ownsSystem && entry.callback == callback)
    {
        m_ForcedMask = dispatch != nullptr ? dispatch->GetKindMask(8) : 0;
        return;
    }
    if (entry.ownsSystem)
    {
        freed = entry.system;
        for (int32_t i = 0; i < kTypeCount; ++i)
            if (i != type && m_Types[i].system == entry.system && !m_Types[i].ownsSystem)
            {
                m_Types[i].ownsSystem = true;
                freed = -1;
                break;
            }
    }
    entry.callback = callback;
    entry.system = -1;
    entry.ownsSystem = false;
    for (int32_t i = 0; i < kTypeCount; ++i)
        if (i != type && m_Types[i].ownsSystem && m_Types[i].callback == callback)
        {
            entry.system = m_Types[i].system;
            break;
        }
    if (entry.system == -1 && freed != -1)
    {
        // The system nobody else uses any more serves the new callback.
        entry.system = freed;
        entry.ownsSystem = true;
    }
    else if (entry.system == -1 && dispatch != nullptr)
    {
        entry.system = dispatch->RegisterSystem(15);
        entry.ownsSystem = entry.system != -1;
    }
    m_ForcedMask = dispatch != nullptr ? dispatch->GetKindMask(8) : 0;
}

void RendererUpdateManager::SetPreUpdateCallback(int32_t type, void (*callback)())
{
    if (type >= 0 && type < kTypeCount)
        m_Types[type].hooks.preUpdate = callback;
}

void RendererUpdateManager::SetEndUpdateCallback(int32_t type, void (*callback)(RendererUpdateJob& job))
{
    if (type >= 0 && type < kTypeCount)
        m_Types[type].hooks.endUpdate = callback;
}

int32_t RendererUpdateManager::GetSystemIndex(int32_t type) const
{
    return type >= 0 && type < kTypeCount ? m_Types[type].system : -1;
}

void RendererUpdateManager::OnRendererAdded(Renderer& renderer)
{
    const int32_t system = GetSystemIndex(renderer.GetRendererType());
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    Transform* transform = renderer.GetEffectiveTransform();
    if (system < 0 || dispatch == nullptr || transform == nullptr || transform->GetTransformTree() == nullptr)
        return;
    const TransformTreeRef ref = transform->GetTransformTreeRef();
    // Interest comes first: MarkTransformChanged keeps only the bits present in the interest mask,
    // so in the other order a transform nobody watched yet would be marked for nothing and the new
    // renderer would miss its first update.
    dispatch->SetSystemInterested(*ref.m_Tree, ref.m_Index, system, true);
    MarkTransformChanged(renderer);
}

void RendererUpdateManager::MarkTransformChanged(Renderer& renderer)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    Transform* transform = renderer.GetEffectiveTransform();
    if (dispatch == nullptr || transform == nullptr || transform->GetTransformTree() == nullptr)
        return;
    const TransformTreeRef ref = transform->GetTransformTreeRef();
    TransformTree& tree = *ref.m_Tree;
    // Forced systems that also watch this transform. A forced mask of 0b101 and interests of 0b110
    // leave 0b100.
    const uint32_t bits = m_ForcedMask & tree.m_InterestMasks[ref.m_Index];
    if (bits == 0)
        return;
    tree.m_ChangedMasks[ref.m_Index] |= bits;
    tree.m_CombinedChanged |= bits;
    dispatch->QueueTree(tree);
}

void RendererUpdateManager::OnRendererRemoved(Renderer& renderer)
{
    const int32_t system = GetSystemIndex(renderer.GetRendererType());
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    Transform* transform = renderer.GetEffectiveTransform();
    if (system < 0 || dispatch == nullptr || transform == nullptr || transform->GetTransformTree() == nullptr)
        return;
    // Another registered renderer of the same system on the game object keeps
    // the interest.
    if (GameObject* gameObject = renderer.GetGameObject())
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Renderer* other = ObjectCast<Renderer>(gameObject->GetComponentAtIndex(c));
            if (other != nullptr && other != &renderer && other->IsRegistered() &&
                GetSystemIndex(other->GetRendererType()) == system)
                return;
        }
    const TransformTreeRef ref = transform->GetTransformTreeRef();
    dispatch->SetSystemInterested(*ref.m_Tree, ref.m_Index, system, false);
}

void RendererUpdateManager::RunPreUpdateCallbacks()
{
    for (const TypeEntry& entry : m_Types)
        if (entry.hooks.preUpdate != nullptr)
            entry.hooks.preUpdate();
}

void RendererUpdateManager::UpdateAll(CullingScene& scene)
{
    // Runs before the gathering so that a transform marked by a hook is still picked up in this
    // pass.
    RunPreUpdateCallbacks();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr)
    {
        for (const TypeEntry& entry : m_Types)
        {
            if (!entry.ownsSystem || entry.callback == nullptr)
                continue;
            RendererUpdateJob job;
            job.bounds = scene.GetBounds();
            job.stamp = m_CurrentStamp;
            RendererUpdateGather gather{&job, entry.callback};
            dispatch->GatherChanged(entry.system, &RendererUpdateGatherBatch, &gather, nullptr);
        }
    }
    for (const TypeEntry& entry : m_Types)
    {
        if (entry.hooks.endUpdate == nullptr)
            continue;
        RendererUpdateJob job;
        job.bounds = scene.GetBounds();
        job.stamp = m_CurrentStamp;
        entry.hooks.endUpdate(job);
    }
    // Once per stamp, after the updates. With a last store at 4 and a current stamp of 5, the
    // first pass hands 4 to the scene and records 5; further passes at 5 skip it. The old stamp
    // has to be passed before it is replaced.
    if (m_LastStoreStamp < m_CurrentStamp)
    {
        scene.StorePreviousMatrices(m_LastStoreStamp);
        m_LastStoreStamp = m_CurrentStamp;
    }
}

void RendererUpdateManager::UpdateRendererNow(Renderer& renderer, CullingScene& scene)
{
    // No pending change means the stored data is current. Nothing here clears the changed bit, so
    // the next UpdateAll computes the renderer again; under the same stamp DefaultRendererUpdate
    // then leaves the previous matrix alone.
    if (IsTransformUnchanged(renderer))
        return;
    const int32_t type = renderer.GetRendererType();
    if (type < 0 || type >= kTypeCount || m_Types[type].callback == nullptr)
        return;
    Transform* transform = renderer.GetEffectiveTransform();
    if (transform == nullptr || transform->GetTransformTree() == nullptr)
        return;
    AABB scratch[2];
    RendererUpdateJob job;
    job.stamp = m_CurrentStamp;
    job.single = &renderer;
    // Slot -1 of an unregistered renderer is scratch[0].
    job.bounds = renderer.IsRegistered() ? scene.GetBounds() : scratch + 1;
    const TransformTreeRef ref = transform->GetTransformTreeRef();
    m_Types[type].callback(job, 0, &ref, 1);
}

// True only when a system watches the transform and has no change pending. An unwatched transform,
// as well as a missing system or tree, gives false, because no changed bit would vouch for the
// data; UpdateRendererNow then goes on to recompute where it can.
bool RendererUpdateManager::IsTransformUnchanged(const Renderer& renderer) const
{
    const int32_t system = GetSystemIndex(renderer.GetRendererType());
    Transform* transform = renderer.GetEffectiveTransform();
    if (system < 0 || transform == nullptr || transform->GetTransformTree() == nullptr)
        return false;
    const TransformTreeRef ref = transform->GetTransformTreeRef();
    // One bit per system in a 32-bit mask, so system 3 is 0x8 and the index has to stay below 32.
    const uint32_t bit = 1u << system;
    if ((ref.m_Tree->m_InterestMasks[ref.m_Index] & bit) == 0)
        return false;
    return (ref.m_Tree->m_ChangedMasks[ref.m_Index] & bit) == 0;
}

RendererUpdateManager& GetRendererUpdateManager()
{
    if (s_RendererUpdateManager == nullptr)
        s_RendererUpdateManager = new RendererUpdateManager();
    return *s_RendererUpdateManager;
}

// The registrations go with the manager; a later GetRendererUpdateManager creates one with an
// empty type table and stamps back at 0.
void DestroyRendererUpdateManager()
{
    delete s_RendererUpdateManager;
    s_RendererUpdateManager = nullptr;
}
