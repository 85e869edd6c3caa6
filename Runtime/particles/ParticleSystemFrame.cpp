// The per-frame phases of the particle systems: the begin phase prepares the
// active systems on the main thread and schedules one update job each, every
// sub-emitter after its parent and depending on its parent's job; the end
// phase completes the jobs, sends the particle messages and retires finished
// systems.
#include <algorithm>
#include <vector>

#include "Runtime/Mono/IPhysics.h"
#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/transform/Transform.h"

// Declared here because FinishUpdate needs its address, both to register it and to recognise an
// entry that is already registered.
void ParticleLightsCullingCallback(void*, void*, void*, void*, int32_t);

namespace
{
// Lets TrackRigidbody find the body class through the registry. If no class is registered under
// this ID, systems simply count as untracked.
constexpr int32_t kRigidbodyClassID = 54;

// One row of the scheduling list for a root and its sub-emitters. Rows are handled from front to
// back, so a parent's row has to stand before its child's. A null system marks a row that a deeper
// occurrence of the same system has replaced. The root and its direct children both have depth 0,
// and grandchildren have depth 1.
struct HierarchyEntry
{
    ParticleSystem* system;
    // Points at the parent's fence instead of copying it, because the list is built before the
    // parent's job is submitted. It is read when the child's turn comes, and it is null for the
    // root.
    JobSyncPoint* parentFence;
    int32_t depth;
};

// Collects what the update needs from other objects before UpdateParticleSystem runs.
// ScheduleUpdateJobs and UpdateImmediate both call it. The sub-emitter lists have to be built
// first, because the last loop walks them to prepare the children's shapes.
void PrepareModules(ParticleSystemUpdateContext& context)
{
    if (context.system->GetModules().sub.enabled)
        context.BuildSubEmitterLists();
    if (context.system->GetModules().collision.enabled)
        context.system->GetModules().collision.PrepareUpdate(context);
    if (context.system->GetModules().lights.enabled)
    {
        const GameObject* gameObject = context.system->GetGameObject();
        const auto* renderer =
            gameObject != nullptr ? static_cast<const ParticleGeometryRenderer*>(
                                        gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()))
                                  : nullptr;
        // The lights module is told whether particles are drawn as meshes. A system without a
        // GameObject or renderer counts as not mesh-drawn.
        context.system->GetModules().lights.PrepareUpdate(renderer != nullptr &&
                                                          renderer->GetSettings().renderMode == kParticleRenderMesh);
    }
    if (context.system->GetModules().externalForces.enabled)
    {
        ExternalForcesModule::AllocateForceFields(context);
        ExternalForcesModule::FillForceFields(context);
    }
    // Mesh data for this system's pass and for the children it emits into
    // from its job; a child's own preparation then finds its data held.
    if (context.system->GetModules().shape.enabled)
        context.system->AcquireShapeMeshData();
    for (uint64_t k = 0; k < context.subEmitterCount; ++k)
        if (ParticleSystem* child = context.subEmitters[k].system)
            if (child->GetModules().shape.enabled)
                child->AcquireShapeMeshData();
}

// Entry point of the scheduled job. It takes over the context that ScheduleUpdateJobs allocated
// and frees it once the update is done, so nothing may use the context after submission.
void UpdateJob(void* data)
{
    auto* context = static_cast<ParticleSystemUpdateContext*>(data);
    const ParticleSystemManager* manager = GetParticleSystemManager();
    const float dt = manager != nullptr ? manager->frameDeltaTime : 0.0f;
    // The budget is raised to at least 0 before the unsigned cast, because -1 would otherwise turn
    // into 4294967295 raycasts.
    UpdateParticleSystem(*context, 0, uint32_t(std::max(context->system->raycastBudget, 0)), dt);
    VELTO_DELETE(context, kMemTempJobAlloc);
}

// Sub-emitters found through the SubModule of a system, in gathered order.
size_t ListSubEmitters(const ParticleSystem& system, std::vector<ParticleSystem*>& out)
{
    const SubModule& sub = system.GetModules().sub;
    // The buffer gets its full size up front because GatherSubEmitters writes through a raw
    // pointer. It is then cut to the number actually gathered. The three per-kind counters are
    // needed for the call but are not used afterwards.
    out.assign(sub.CountSubEmitters(), nullptr);
    size_t birth = 0, collision = 0, death = 0;
    const size_t count = sub.GatherSubEmitters(out.data(), nullptr, birth, collision, death);
    out.resize(count);
    return count;
}

// Depth bound of the walks below: references are meant to form a tree, and
// a cycle must not recurse without end.
constexpr int32_t kMaxSubEmitterDepth = 32;

// Flags the systems named by this system's SubModule, so that UpdateAllBegin does not take them as
// roots and they are updated through their parent instead.
void MarkSubEmitters(ParticleSystem& system, int32_t depth)
{
    if (!system.GetModules().sub.enabled || depth > kMaxSubEmitterDepth)
        return;
    std::vector<ParticleSystem*> children;
    ListSubEmitters(system, children);
    for (ParticleSystem* child : children)
    {
        // Naming itself makes no system a sub-emitter (it would never update).
        if (child == &system)
            continue;
        ParticleSystemRuntimeState& state = child->GetState();
        // With emission stopped, UpdateAllEnd can retire the sub-emitter once its last particle is
        // gone.
        state.stopEmitting = true;
        state.proceduralSuspended = true;
        state.isSubEmitterThisFrame = true;
        // UpdateAllBegin calls this function for the systems in the active list, so a child in
        // that list marks its own children. Recursion is needed just for children outside it.
        if (child->activeIndex < 0)
            MarkSubEmitters(*child, depth + 1);
    }
}

// Adds the sub-emitters below a system depth first, keeping one live row per system at its deepest
// position. Suppose A names C and B, and B also names C. C is first added at depth 0, then found
// again under B at depth 1; the old row is nulled and a new one follows B. C's job thus depends on
// B's, the later of its two parents.
void GatherSubEmitterHierarchy(ParticleSystem& system, std::vector<HierarchyEntry>& list, int32_t depth)
{
    if (!system.GetModules().sub.enabled || depth > kMaxSubEmitterDepth)
        return;
    std::vector<ParticleSystem*> children;
    ListSubEmitters(system, children);
    for (ParticleSystem* child : children)
    {
        if (child == nullptr || child == &system)
            continue;
        bool held = false;
        for (HierarchyEntry& entry : list)
        {
            if (entry.system != child)
                continue;
            // A row at the same or a greater depth already places the child late enough, so the
            // new find is dropped. A shallower row is emptied rather than erased, which leaves the
            // order of the other rows unchanged.
            if (entry.depth < depth)
                entry.system = nullptr;
            else
                held = true;
        }
        if (held)
            continue;
        list.push_back({child, &system.updateFence, depth});
        GatherSubEmitterHierarchy(*child, list, depth + 1);
    }
}

// Schedules one root and everything below it. The caller passes a list that holds just the root's
// row, and t becomes the stop time of the sub-emitters.
void ScheduleUpdateJobs(std::vector<HierarchyEntry>& list, std::vector<JobSyncPoint>& waitList, JobBatcher& batcher,
                        double t)
{
    GatherSubEmitterHierarchy(*list[0].system, list, 0);
    for (size_t i = 0; i < list.size(); ++i)
    {
        ParticleSystem* system = list[i].system;
        if (system == nullptr)
            continue;
        // Rows after the first are sub-emitters. They must be playing to receive particles from
        // their parent, but must not emit on their own. The flag is set after
        // EnsurePlayingForEmit, so it ends up true whatever that call does to it.
        if (i > 0)
        {
            system->EnsurePlayingForEmit();
            system->GetState().stopEmitting = true;
            system->GetState().stopTime = t;
        }
        // Allocated on the heap because the job may run after this function has returned.
        // UpdateJob deletes it.
        auto* context = VELTO_NEW(ParticleSystemUpdateContext, kMemTempJobAlloc);
        context->system = system;
        context->mainSettings = &system->GetMainSettings();
        context->state = &system->GetState();
        PrepareModules(*context);
        // A sub-emitter that already has a job was scheduled ahead of this system, for example
        // through another root. This system's job is about to emit into it, so the earlier job
        // must finish first; otherwise both could change the same particles at once.
        for (uint64_t k = 0; k < context->subEmitterCount; ++k)
        {
            ParticleSystem* sub = context->subEmitters[k].system;
            if (sub == nullptr || !sub->jobScheduled)
                continue;
            EngineLog("Sub-emitters must be children of the system that spawns them", 0, "", 0, kLogModeError,
                      system->GetInstanceID(), 0, nullptr);
            sub->jobScheduled = false;
            WaitJobSyncPoint(sub->updateFence);
        }
        system->jobScheduled = true;
        // A parent's row comes earlier in the list, so its fence has been filled by the time it is
        // copied here. A root gets an empty sync point and waits for nothing.
        const JobSyncPoint dependency = list[i].parentFence != nullptr ? *list[i].parentFence : JobSyncPoint{};
        batcher.Submit(system->updateFence, &UpdateJob, context, dependency);
        const ParticleSystemModules& modules = system->GetModules();
        // These jobs must be finished before the begin phase returns, so UpdateAllBegin waits for
        // the fences collected here. Collision type 1 is the type that DistributeCollisionBudget
        // hands raycasts to. The fence is copied after Submit has set it.
        if (modules.trigger.enabled || (modules.collision.enabled && modules.collision.type == 1))
            waitList.push_back(system->updateFence);
    }
}

// Decides how many collision raycasts the systems may spend this frame. Quality 0 gets one per
// particle outside the shared budget, while higher values share the budget of the current quality
// level. It must run before the jobs are submitted, because UpdateJob reads raycastBudget.
void DistributeCollisionBudget(dynamic_array<ParticleSystem*>& systems)
{
    std::vector<ParticleSystem*> budgeted;
    for (ParticleSystem* system : systems)
    {
        const CollisionModule& collision = system->GetModules().collision;
        const int32_t q = collision.quality;
        // Changing the quality restarts the cycle. Quality 2 waits out a countdown of 4 before its
        // first turn, while other values have an interval of 0 and are due each frame.
        if (q != system->lastCollisionQuality)
        {
            system->collisionInterval = q == 2 ? 4 : 0;
            system->collisionCountdown = system->collisionInterval;
            system->lastCollisionQuality = q;
        }
        // Cleared first so that a system not due this frame does not keep the amount it had last
        // time.
        system->raycastBudget = 0;
        GameObject* gameObject = system->GetGameObject();
        const bool needs = collision.enabled && collision.type == 1 && system->collisionCountdown == 0 &&
                           gameObject != nullptr && gameObject->IsActiveInHierarchy();
        if (needs)
        {
            if (q >= 1)
                budgeted.push_back(system);
            else
                system->raycastBudget = int32_t(std::min<size_t>(system->GetParticleCount(), INT32_MAX));
        }
        // With an interval of 4 the countdown runs 4, 3, 2, 1, 0 and the system is due at 0, which
        // is one frame in five. It advances even when the system did not need raycasts.
        system->collisionCountdown =
            system->collisionCountdown != 0 ? system->collisionCountdown - 1 : system->collisionInterval;
    }
    if (budgeted.empty())
        return;
    const QualitySettings* quality = GetQualitySettings();
    int64_t budget = quality != nullptr ? quality->GetCurrentLevel().particleRaycastBudget : 0;
    // The first pass gives out an equal share, capped by particle count. With a budget of 100 and
    // systems of 10 and 200 particles the share is 50, so they get 10 and 50 and 40 remain. The
    // early return above keeps the divisor from being zero.
    const int64_t share = std::max<int64_t>(0, budget / int64_t(budgeted.size()));
    for (ParticleSystem* system : budgeted)
    {
        system->raycastBudget = int32_t(std::min<int64_t>(share, int64_t(system->GetParticleCount())));
        budget = std::max<int64_t>(0, budget - system->raycastBudget);
    }
    // The second pass offers what remains to systems that have more particles than raycasts, in
    // list order. In the example above the first system needs nothing more and the second takes
    // the 40, ending at 90.
    for (ParticleSystem* system : budgeted)
    {
        const int64_t extra = std::min<int64_t>(int64_t(system->GetParticleCount()) - system->raycastBudget, budget);
        system->raycastBudget += int32_t(extra);
        budget -= extra;
    }
}

// Records the velocity and position of a non-kinematic body found through the GameObject's
// parents, for systems simulated in world space. In the other cases rigidbodyTracked is cleared,
// so the next successful call starts afresh.
void TrackRigidbody(ParticleSystem& system)
{
    ParticleSystemRuntimeState& state = system.GetState();
    GameObject* gameObject = system.GetGameObject();
    if (system.GetMainSettings().moveWithTransform != kParticleSimulationWorld || gameObject == nullptr)
    {
        state.rigidbodyTracked = false;
    }
    else
    {
        const ClassRegistry* registry = GetClassRegistry();
        const RuntimeClassInfo* bodyClass = registry != nullptr ? registry->FindByClassID(kRigidbodyClassID) : nullptr;
        Velto::Component* body = bodyClass != nullptr ? FindComponentInParents(*gameObject, bodyClass) : nullptr;
        IPhysics* physics = ModuleRegistry::Physics();
        if (body == nullptr || physics == nullptr)
        {
            state.rigidbodyTracked = false;
        }
        else if (!physics->IsRigidbodyKinematic(reinterpret_cast<Rigidbody*>(body)))
        {
            state.rigidbodyVelocity = physics->GetRigidbodyVelocity(reinterpret_cast<Rigidbody*>(body));
            GameObject* bodyObject = body->GetGameObject();
            Transform* bodyTransform = bodyObject != nullptr ? bodyObject->GetTransform() : nullptr;
            const Vector3f position = bodyTransform != nullptr ? bodyTransform->GetPosition() : Vector3f();
            // The old position must be taken before rigidbodyPosition is overwritten, and the flag
            // tested before it is set. A body that moved from x = 3 to x = 5 gets 3 as its
            // previous position. On the first update, or when tracking resumes, both positions are
            // the current one, so no false jump appears.
            state.rigidbodyPreviousPosition =
                state.firstUpdateAfterPlay || !state.rigidbodyTracked ? position : state.rigidbodyPosition;
            state.rigidbodyTracked = true;
            state.rigidbodyPosition = position;
        }
        else
        {
            state.rigidbodyTracked = false;
        }
    }
    const InheritVelocityModule& inherit = system.GetModules().inheritVelocity;
    // Independent of the body found above: inheriting in mode 0 needs the per-particle emitter
    // velocity, so it is switched on here, before the update runs.
    if (inherit.enabled && inherit.m_Mode == 0 && !system.GetParticles().usesEmitterVelocity)
        system.GetParticles().EnableEmitterVelocity();
}

// The parameter class comes from the message itself, so the argument must point to an object of
// that class or be null. Collision messages pass the other GameObject, and trigger messages pass
// null.
void DispatchParticleMessage(GameObject& receiver, const ScriptMessageId& message, void* argument)
{
    MessageData data;
    data.m_ParameterClass = message.GetParameterClass();
    data.m_Pointer = argument;
    receiver.DispatchMessage(message, data);
}

// The system with this ID when it still exists (a handler may have destroyed it).
ParticleSystem* LiveSystem(InstanceID id)
{
    return ObjectCast<ParticleSystem>(FindInstanceIDInMemory(id));
}
} // namespace

// Copies the renderer settings that matter for bounds into the run-time state, so code reading the
// state need not search the GameObject. The copy is reset first, so after a renderer is removed
// present reads false instead of keeping old values.
void ParticleSystem::CaptureRendererForBounds()
{
    ParticleSystemRuntimeState::BoundsRenderer& out = m_State->boundsRenderer;
    out = ParticleSystemRuntimeState::BoundsRenderer();
    GameObject* gameObject = GetGameObject();
    const auto* renderer = gameObject != nullptr
                               ? static_cast<const ParticleGeometryRenderer*>(
                                     gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()))
                               : nullptr;
    if (renderer == nullptr)
        return;
    const ParticleRendererSettings& settings = renderer->GetSettings();
    out.present = true;
    out.renderMode = settings.renderMode;
    out.velocityScale = settings.velocityScale;
    out.lengthScale = settings.lengthScale;
    out.pivot = settings.pivot;
}

// Brings the state in line with the Transform before an update. The previous position must be
// saved before the matrix is recomputed, and the inverse taken after it. Without a Transform the
// old matrix stays, so the previous and current positions are equal.
void ParticleSystem::RefreshTransform()
{
    CaptureRendererForBounds();
    m_State->previousPosition = m_State->simulationToWorld.GetPosition();
    GameObject* gameObject = GetGameObject();
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        ComputeSimulationTransform(*transform, *m_State);
    InverseOfAffine(m_State->simulationToWorld, m_State->worldToSimulation);
    TrackRigidbody(*this);
}

// Begins the frame: mark sub-emitters, refresh transforms, share out raycasts, then schedule one
// tree per root. Nothing happens when no time has passed or play is not active.
void ParticleSystem::UpdateAllBegin()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    const TimeManager* time = TimeManagerInstance();
    if (manager == nullptr || time == nullptr)
        return;
    const float dt = time->GetActiveDeltaTime();
    if (dt == 0.0f || !PlayStateActive())
        return;
    // Stored before any job is submitted, since UpdateJob takes its time step from the manager.
    manager->frameDeltaTime = dt;
    dynamic_array<ParticleSystem*>& active = manager->activeSystems;
    // Clearing and marking need separate loops. A child can stand before or after its parent in
    // the active list, and clearing it later would wipe the parent's mark.
    for (ParticleSystem* system : active)
        system->m_State->isSubEmitterThisFrame = false;
    for (size_t i = 0; i < active.size(); ++i)
        MarkSubEmitters(*active[i], 0);
    std::vector<ParticleSystem*> roots;
    for (ParticleSystem* system : active)
    {
        system->RefreshTransform();
        if (!system->m_State->isSubEmitterThisFrame)
            roots.push_back(system);
    }
    DistributeCollisionBudget(active);
    std::vector<JobSyncPoint> waitList;
    waitList.reserve(active.size());
    std::vector<HierarchyEntry> hierarchy;
    hierarchy.reserve(16);
    SyncRenderFences();
    const double now = time->GetActiveTime();
    JobBatcher batcher(0, 100);
    for (ParticleSystem* root : roots)
    {
        // The list is reused between roots to keep its storage. The root's row has no parent
        // fence, so its job depends on no other.
        hierarchy.clear();
        hierarchy.push_back({root, nullptr, 0});
        ScheduleUpdateJobs(hierarchy, waitList, batcher, now);
    }
    batcher.Kick();
    // Waits from the last submitted job back to the first. The decrement inside the condition
    // keeps the unsigned index valid, and an empty list skips the loop.
    for (size_t i = waitList.size(); i-- > 0;)
        WaitJobSyncPoint(waitList[i]);
}

// Ends the frame: completes each system's jobs, then drops systems that are finished. The index
// moves on just when a system stays in its slot. After a removal the same slot can hold a system
// not yet handled, so it is looked at again.
void ParticleSystem::UpdateAllEnd()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    size_t i = 0;
    while (i < manager->activeSystems.size())
    {
        ParticleSystem* system = manager->activeSystems[i];
        const InstanceID id = system->GetInstanceID();
        system->SyncJobs(false);
        // A message handler may have destroyed this or another system.
        system = LiveSystem(id);
        if (system == nullptr || i >= manager->activeSystems.size() || manager->activeSystems[i] != system)
            continue;
        // A system stays active while it has particles or may still emit. Both must be over before
        // it is stopped and removed.
        if (system->m_Particles->count() != 0 || !system->m_State->stopEmitting)
        {
            ++i;
            continue;
        }
        system->m_State->playState = kParticleSystemStopped;
        system->RemoveFromActiveList();
    }
}

// Runs a whole update at once on the calling thread, with no raycasts. The context lives on the
// stack, so nothing has to free it. FinishUpdate can run handlers that destroy the system, so
// callers must not rely on the reference afterwards.
void ParticleSystem::UpdateImmediate(ParticleSystem& system, uint32_t flags, float dt)
{
    system.RefreshTransform();
    ParticleSystemUpdateContext context;
    context.system = &system;
    context.mainSettings = system.m_MainSettings;
    context.state = system.m_State;
    PrepareModules(context);
    UpdateParticleSystem(context, flags, 0, dt);
    system.FinishUpdate();
}

// Runs after the particle update: sends the messages, clears the trigger lists, and refreshes the
// renderer bounds and light callback. A handler may destroy this system, so it is looked up by ID
// after each dispatch. Past the first dispatch use self, not this or the modules reference.
void ParticleSystem::FinishUpdate()
{
    const InstanceID selfID = GetInstanceID();
    // The extra restriction holds while handlers run. The previous value is put back before the
    // early return below, so it is restored even when the system is gone.
    const uint32_t restrictions = SetCallbackRestrictions(GetCallbackRestrictions() | 1u);
    ParticleSystem* self = this;
    const ParticleSystemModules& modules = *m_Modules;
    if (modules.collision.enabled && modules.collision.collisionMessages)
    {
        // Neighbouring events with the same object are merged into one round of messages. IDs 7,
        // 7, 9, 7 give three rounds: for 7, for 9 and again for 7.
        InstanceID lastHandled = 0;
        for (size_t i = 0; self != nullptr && i < self->m_Particles->collisionEvents.size(); ++i)
        {
            const InstanceID other = self->m_Particles->collisionEvents[i].secondObjectID;
            if (other == lastHandled)
                continue;
            lastHandled = other;
            auto* component = ObjectCast<Velto::Component>(FindInstanceIDInMemory(other));
            GameObject* otherObject = component != nullptr ? component->GetGameObject() : nullptr;
            GameObject* ownObject = self->GetGameObject();
            if (otherObject == nullptr || ownObject == nullptr)
                continue;
            // The system's own GameObject is told first, and its handler may destroy either side.
            // Both are therefore found again before the other object gets its message, which is
            // skipped if one has vanished.
            const InstanceID otherObjectID = otherObject->GetInstanceID();
            DispatchParticleMessage(*ownObject, kOnParticleCollision, otherObject);
            self = LiveSystem(selfID);
            otherObject = ObjectCast<GameObject>(FindInstanceIDInMemory(otherObjectID));
            ownObject = self != nullptr ? self->GetGameObject() : nullptr;
            if (otherObject != nullptr && ownObject != nullptr)
                DispatchParticleMessage(*otherObject, kOnParticleCollision, ownObject);
            self = LiveSystem(selfID);
        }
    }
    if (self != nullptr && self->m_Modules->trigger.enabled)
    {
        if (GameObject* ownObject = self->GetGameObject())
            DispatchParticleMessage(*ownObject, kOnParticleTrigger, nullptr);
        self = LiveSystem(selfID);
        if (self != nullptr)
        {
            ParticleArrays& p = *self->m_Particles;
            // Trigger handlers can change particle ages, so they are capped afterwards. An age of
            // 250 becomes 100.00001, still just past 100 percent, and smaller values stay as they
            // are.
            for (size_t i = 0; i < p.count(); ++i)
                p.agePercent[i] = std::min(p.agePercent[i], 100.00001f);
        }
    }
    SetCallbackRestrictions(restrictions);
    if (self == nullptr)
        return;
    ParticleArrays& p = *self->m_Particles;
    // Cleared after the trigger message, so its handler still finds this update's particles in the
    // lists.
    p.triggerInside.Clear();
    p.triggerOutside.Clear();
    p.triggerEnter.Clear();
    p.triggerExit.Clear();
    // Culling reads the renderer's bounds; an emitter that stands still has
    // no transform change that would bring them up to date.
    if (GameObject* gameObject = self->GetGameObject())
    {
        if (auto* renderer = static_cast<ParticleGeometryRenderer*>(
                gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic())))
        {
            renderer->GetRendererData().worldBounds = self->GetWorldBounds();
            renderer->MarkTransformDirty();
        }
    }
    // The flag is consumed here, so one scaling change marks the Transform once, not on each later
    // update.
    if (self->m_State->scalingChanged)
    {
        self->m_State->scalingChanged = false;
        GameObject* gameObject = self->GetGameObject();
        if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
            transform->MarkChanged(8);
    }
    if (self->m_Modules->lights.enabled)
    {
        auto& lightCulling = GetEngineCallbacks().LightCulling;
        bool registered = false;
        // Systems with lights share one callback entry. It is added when the first of them
        // finishes an update, and the search for the same function with null user data stops later
        // ones from adding it again.
        for (uint32_t i = 0; i < lightCulling.GetCount(); ++i)
            registered = registered || (lightCulling.GetEntry(i).function ==
                                            reinterpret_cast<void (*)()>(&ParticleLightsCullingCallback) &&
                                        lightCulling.GetEntry(i).userData == nullptr);
        if (!registered)
            lightCulling.Register(&ParticleLightsCullingCallback);
    }
}
