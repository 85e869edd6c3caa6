/*
 * Runs the life cycle of the particle system component: creating and freeing its records, loading,
 * playing, stopping, clearing and emitting on request. The class hooks a begin and an end pass
 * into the player loop, and a shared manager lists the systems those passes and the light culling
 * concern. An update job may be working on a system's records at any time, so code that replaces
 * settings or tears a system down first waits through jobScheduled and updateFence. Play, Emit and
 * loading all derive their matrices, seeds and storage size from the helpers further down.
 */
#include "Runtime/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticlePropertyBindings.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleSystem, "ParticleSystem", "", 198, kClassFlagsNone,
                                            &ParticleSystem::InitializeClass, &ParticleSystem::PostInitializeClass,
                                            &ParticleSystem::CleanupClass)

namespace
{
constexpr int kParticleUpdateBeginSlot = 67;
constexpr int kParticleUpdateEndSlot = 78;

ParticleSystemManager* s_ParticleSystemManager = nullptr;

// The first float of a generator freshly seeded with seed.
float FirstFloatOfSeed(uint32_t seed)
{
    RandomState random;
    random.Seed(seed);
    return random.NextFloat();
}

double ParticleTimeNow()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetActiveTime() : 0.0;
}

// Runs both passes back to back, so work begun for a newly integrated scene is also ended before
// the callback returns.
void ParticleSceneIntegrated()
{
    ParticleSystem::UpdateAllBegin();
    ParticleSystem::UpdateAllEnd();
}

// Automatic seeds come from one generator shared by the systems, so two systems started together
// draw different positions in its sequence. Without a manager the seed is 0.
uint32_t NextSeed()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    return manager != nullptr ? manager->seedGenerator.Next() : 0u;
}
} // namespace

ParticleSystemManager::ParticleSystemManager()
    : activeSystems(kMemDynamicArray)
{
    activeSystems.Reserve(32);
    seedGenerator.Seed(uint32_t(std::time(nullptr)));
}

ParticleSystemManager::~ParticleSystemManager() = default;

ParticleSystemManager* GetParticleSystemManager()
{
    return s_ParticleSystemManager;
}

// Modules and storage share one lifetime: both go when Release reports true, and neither does
// otherwise. The modules pointer must therefore belong to these particles.
void ReleaseParticleStorage(ParticleArrays* particles, ParticleSystemModules* modules)
{
    if (particles != nullptr && particles->Release())
    {
        VELTO_DELETE(modules, kMemParticles);
        VELTO_DELETE(particles, kMemParticles);
    }
}

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
    , m_Particles(nullptr)
    , m_MainSettings(nullptr)
    , m_State(nullptr)
    , m_Modules(nullptr)
{
    // Under the particle label, in the order state, settings, modules, storage.
    m_State = VELTO_NEW(ParticleSystemRuntimeState, kMemParticles);
    m_MainSettings = VELTO_NEW(ParticleSystemMainSettings, kMemParticles);
    m_Modules = VELTO_NEW(ParticleSystemModules, kMemParticles);
    m_Particles = VELTO_NEW(ParticleArrays, kMemParticles);
}

namespace
{
// Waits for every update job still running, without completing any system:
// a parent's job may be writing into the system about to go, and completion
// would send messages from inside a destruction.
void WaitForRunningParticleJobs()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    // The flag stays set, so a later SyncJobs still finds the update and finishes it.
    for (ParticleSystem* system : manager->activeSystems)
        if (system->jobScheduled)
            WaitJobSyncPointKeep(system->updateFence);
}
} // namespace

ParticleSystem::~ParticleSystem()
{
    // Jobs still writing into the records must finish before they go, and
    // the active list must not keep a dangling entry.
    WaitForRunningParticleJobs();
    // Only waits: FinishUpdate is not called, because a system being destroyed must not run its
    // completion. After CleanupBeforeDestroy the flag is already clear and this is skipped.
    if (jobScheduled)
    {
        jobScheduled = false;
        WaitJobSyncPoint(updateFence);
    }
    RemoveFromActiveList();
    VELTO_DELETE(m_State, kMemParticles);
    VELTO_DELETE(m_MainSettings, kMemParticles);
    // The modules are not deleted directly as the state and settings are; their release is tied to
    // that of the storage.
    ReleaseParticleStorage(m_Particles, m_Modules);
}

void ParticleSystem::PostInitializeClass()
{
    // Animation clips reach the module settings by name.
    if (IAnimation* animation = ModuleRegistry::Animation())
        animation->RegisterBinding(GetClassInfoStatic(), ParticleSystemPropertyBinding::kCustomType,
                                   &GetParticleSystemPropertyBinding());
}

void ParticleSystem::InitializeClass()
{
    // Older data stored the simulation speed under its first name.
    RegisterFieldRename("ParticleSystem", "speed", "simulationSpeed");
    // A repeated initialization keeps the existing manager and with it the list of active systems.
    if (s_ParticleSystemManager == nullptr)
        s_ParticleSystemManager = VELTO_NEW(ParticleSystemManager, kMemParticles);
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnTransformChanged,
        [](Object* receiver, int32_t, MessageData& data)
        { static_cast<ParticleSystem*>(receiver)->OnTransformChanged(data.m_Int); },
        GetMessageParameterClass(kMessageParameterInt));
    // A mesh the shape module emits from changed or goes: the running update
    // finishes before the table it reads is rebuilt or forgotten.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnDidModifyMesh,
        [](Object* receiver, int32_t, MessageData&)
        {
            // The triangle table is read by the update job, so the job is completed before the
            // rebuild. Render fences are left alone.
            auto* system = static_cast<ParticleSystem*>(receiver);
            system->SyncJobs(false);
            system->GetModules().shape.BuildTriangleTable();
        },
        nullptr);
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnDidModifyMeshDelete,
        [](Object* receiver, int32_t, MessageData&)
        {
            auto* system = static_cast<ParticleSystem*>(receiver);
            system->SyncJobs(false);
            system->GetModules().shape.OnMeshDeleted();
        },
        nullptr);
    SetPlayerLoopSlot(kParticleUpdateBeginSlot, &ParticleSystem::UpdateAllBegin);
    SetPlayerLoopSlot(kParticleUpdateEndSlot, &ParticleSystem::UpdateAllEnd);
    FixedCallbackList<>& integrated = GetEngineCallbacks().SceneIntegrated;
    // Removing the callback first keeps a repeated initialization from registering it twice.
    integrated.Unregister(&ParticleSceneIntegrated);
    integrated.Register(&ParticleSceneIntegrated);
}

void ParticleLightsCullingCallback(void*, void*, void*, void*, int32_t);

void ParticleSystem::CleanupClass()
{
    GetEngineCallbacks().SceneIntegrated.Unregister(&ParticleSceneIntegrated);
    // A slot is cleared only while it still holds this class's function, so a replacement
    // installed by other code stays.
    if (GetPlayerLoopSlot(kParticleUpdateBeginSlot) == &ParticleSystem::UpdateAllBegin)
        SetPlayerLoopSlot(kParticleUpdateBeginSlot, nullptr);
    if (GetPlayerLoopSlot(kParticleUpdateEndSlot) == &ParticleSystem::UpdateAllEnd)
        SetPlayerLoopSlot(kParticleUpdateEndSlot, nullptr);
    if (s_ParticleSystemManager != nullptr)
    {
        // The sync points are members of the manager, so they are reset before it is deleted.
        ResetJobSyncPoint(s_ParticleSystemManager->geometryJobs);
        ResetJobSyncPoint(s_ParticleSystemManager->trailGeometryJobs);
        // Removes the light callback only when it was registered.
        GetEngineCallbacks().LightCulling.Unregister(&ParticleLightsCullingCallback);
        VELTO_DELETE(s_ParticleSystemManager, kMemParticles);
        s_ParticleSystemManager = nullptr;
    }
}

void ParticleSystem::OnTransformChanged(int32_t mask)
{
    // Bit 7: the hierarchy above changed (bit 4 clear: not only a sibling
    // order). The systems of one effect follow their root's play-on-awake.
    constexpr int32_t kParentChanged = 1 << 7;
    constexpr int32_t kSiblingsOnly = 1 << 4;
    SyncJobs(false);
    // A mask of 128 passes, while 144 (128 + 16) is only a change of sibling order and is ignored.
    if ((mask & kParentChanged) != 0 && (mask & kSiblingsOnly) == 0)
    {
        // The root's own setting is written back to itself and to the systems below it, replacing
        // whatever they held.
        ParticleSystem* root = FindRootSystem();
        root->SetPlayOnAwakeRecursive(root->m_MainSettings->playOnAwake);
    }
}

// Leaves the system out of the active list and without a job, so the destructor's same steps find
// nothing to do. The shape lets go of its mesh only after the jobs have ended, since they may
// still be reading from it.
void ParticleSystem::CleanupBeforeDestroy()
{
    WaitForRunningParticleJobs();
    if (jobScheduled)
    {
        jobScheduled = false;
        WaitJobSyncPoint(updateFence);
    }
    RemoveFromActiveList();
    m_Modules->shape.DetachFromMesh();
    m_Modules->shape.ReleaseMeshData();
    Super::CleanupBeforeDestroy();
}

void ParticleSystem::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    GameObject* gameObject = GetGameObject();
    // Load modes 16 and 0 and inactive objects stop here: they get no seeds, no transform and no
    // automatic play.
    if (loadMode == 16 || loadMode == 0 || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    m_Modules->initial.SeedRandom(*m_MainSettings);
    m_Modules->shape.Awake(*this, *m_MainSettings);
    m_Modules->force.SeedRandom(*m_MainSettings);
    m_Modules->noise.ResetScroll();
    m_Modules->collision.SeedRandom(*m_MainSettings);
    m_Modules->lights.SeedRandom(*m_MainSettings);
    if (Transform* transform = gameObject->GetTransform())
    {
        // The matrices must be current before Play, which may prewarm at once.
        // ComputeSimulationTransform does not fill worldToSimulation, so the inverse is taken
        // here.
        ComputeSimulationTransform(*transform, *m_State);
        InverseOfAffine(m_State->simulationToWorld, m_State->worldToSimulation);
    }
    m_State->proceduralSuspended = false;
    CaptureRendererForBounds();
    if (PlayStateActive() && m_MainSettings->playOnAwake)
        Play(true);
    // A system can come back with particles although it is not playing, and those still need
    // updates.
    if (m_Particles->count() != 0 || m_State->playState == kParticleSystemPlaying)
        AddToActiveList();
}

template <typename TransferFunction>
void ParticleSystem::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    constexpr bool kReads = std::is_same_v<TransferFunction, DirectBinaryRead> ||
                            std::is_same_v<TransferFunction, SwappedBinaryRead> ||
                            std::is_same_v<TransferFunction, TolerantBinaryRead>;
    // A running update or render job reads the settings the read replaces.
    if constexpr (kReads)
        SyncJobs(true);
    TransferSetVersion(transfer, ParticleSystemBlock::kVersion);
    // Kept from before the transfer, so that a read which changes the scaling mode can be told
    // from one that does not.
    const int32_t scalingBefore = m_MainSettings->scalingMode;
    TransferParticleSystemData(transfer, *m_MainSettings, *m_State, *m_Modules);
    if constexpr (kReads)
    {
        // Eligibility depends on the settings just read, so the stored answer is worked out again.
        m_State->proceduralMode = IsProceduralEligible();
        m_State->settingsReloaded = true;
        if (m_MainSettings->scalingMode != scalingBefore)
            m_State->scalingChanged = true;
    }
}

VELTO_IMPLEMENT_TRANSFERS(ParticleSystem)

void ParticleSystem::Reset()
{
    Super::Reset();
    SyncJobs(true);
    EnsureParticleGeometryRenderer(*this);
    m_MainSettings->Reset();
    // Drawn after the settings reset, which would otherwise replace the new seed.
    m_MainSettings->randomSeed = int32_t(NextSeed());
    m_Modules->ResetAll();
}

// The order matters: jobs end before the particles go, and stopEmitting is set before Clear, which
// moves the system to the stopped state only when that flag is set. needsRestart makes the next
// Play begin from the start.
void ParticleSystem::Deactivate(int32_t mode)
{
    SyncJobs(true);
    m_State->needsRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = ParticleTimeNow();
    Clear();
    RemoveFromActiveList();
    Super::Deactivate(mode);
}

// activeIndex is the system's position in the manager's list and is negative while it is not
// listed, so adding twice has no effect.
void ParticleSystem::AddToActiveList()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (activeIndex >= 0 || manager == nullptr)
        return;
    activeIndex = int32_t(manager->activeSystems.size());
    manager->activeSystems.PushBack(this);
}

// Removes in constant time by moving the last system into the gap. Taking A out of {A, B, C} gives
// {C, B} and sets C's activeIndex to 0, so the list order is not preserved.
void ParticleSystem::RemoveFromActiveList()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (activeIndex < 0 || manager == nullptr)
        return;
    dynamic_array<ParticleSystem*>& list = manager->activeSystems;
    const size_t index = size_t(activeIndex);
    activeIndex = -1;
    ParticleSystem* last = list.back();
    list.PopBack();
    // When this system is itself the last, popping it was enough; writing to its old slot would go
    // past the end.
    if (last != this)
    {
        list[index] = last;
        last->activeIndex = int32_t(index);
    }
}

// Completes a scheduled update on the calling thread. alsoRenderFences asks to wait for geometry
// jobs as well, which callers replacing settings or clearing particles need.
void ParticleSystem::SyncJobs(bool alsoRenderFences)
{
    if (jobScheduled)
    {
        // Cleared before the wait and FinishUpdate, so a message handler that calls SyncJobs on
        // this system again does not complete the same update twice.
        jobScheduled = false;
        WaitJobSyncPoint(updateFence);
        const TimeManager* time = TimeManagerInstance();
        if (time == nullptr || time->GetActiveDeltaTime() == 0.0f)
            return;
        FinishUpdate();
    }
    if (alsoRenderFences)
        SyncRenderFences();
}

void ParticleSystem::SyncAll()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    // A completion may send messages whose handlers change the list: index it
    // afresh on every pass.
    for (size_t i = 0; i < manager->activeSystems.size(); ++i)
        manager->activeSystems[i]->SyncJobs(false);
    SyncRenderFences();
}

void ParticleSystem::SyncRenderFences()
{
    ParticleSystemManager* manager = GetParticleSystemManager();
    if (manager == nullptr)
        return;
    if (manager->geometryJobsPending)
    {
        // The device completes a submission of geometry jobs when it closes
        // their chunk; it does so at once here.
        manager->geometryJobsPending = false;
        if (GfxDevice* device = CurrentGfxDevice())
            device->FinishPendingDynamicChunk();
    }
    uint32_t* fences[2] = {&manager->geometryFence, &manager->trailGeometryFence};
    JobSyncPoint* jobs[2] = {&manager->geometryJobs, &manager->trailGeometryJobs};
    for (int i = 0; i < 2; ++i)
    {
        // A fence of 0 means no submission is outstanding. Otherwise the device is waited on first
        // and the job group after it, and zeroing the fence makes the next call skip this pair.
        if (*fences[i] == 0)
            continue;
        if (IsGfxDeviceCreated())
            GetGfxDevice().WaitOnCpuFence(*fences[i]);
        *fences[i] = 0;
        if (jobs[i]->group != nullptr)
            WaitJobSyncPoint(*jobs[i]);
    }
}

void ParticleSystem::SetRenderJobFenceA(JobSyncPoint fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->geometryJobs = fence;
}

void ParticleSystem::SetRenderJobFenceB(JobSyncPoint fence)
{
    if (ParticleSystemManager* manager = GetParticleSystemManager())
        manager->trailGeometryJobs = fence;
}

// Starts the system or resumes it. needsRestart separates the two: with it set, seed, delay, time
// and emission state begin anew, and without it they carry on where they were. Inactive objects
// are ignored, and allowPrewarm lets the caller leave out the prewarm.
void ParticleSystem::Play(bool allowPrewarm)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ReserveForEstimatedCount();
    ParticleSystemRuntimeState& state = *m_State;
    // A child driven by its parent is only marked as playing and listed. Its particles come from
    // the parent's commands, so no delay, prewarm or emission state is set up, but needsRestart
    // stays on for a later Play of its own.
    if (state.isSubEmitterThisFrame)
    {
        if (state.playState == kParticleSystemPlaying)
            return;
        state.playState = kParticleSystemPlaying;
        state.needsRestart = true;
        AddToActiveList();
        if (m_MainSettings->autoRandomSeed)
            m_MainSettings->randomSeed = int32_t(NextSeed());
        return;
    }
    if (state.needsRestart)
    {
        // The new seed has to come first: the start delay, the emission generator and the module
        // streams below are all derived from it.
        if (m_MainSettings->autoRandomSeed)
            m_MainSettings->randomSeed = int32_t(NextSeed());
        // Set before the prewarm, whose failure is recognized by the state having gone back to
        // stopped.
        state.playState = kParticleSystemPlaying;
        if (m_MainSettings->prewarm)
        {
            if (allowPrewarm)
            {
                PrewarmIfNeeded();
                // A prewarm that could not run has stopped and cleared the
                // system; playing on would emit from a window it refused.
                if (state.playState == kParticleSystemStopped)
                    return;
            }
        }
        else
        {
            // The delay takes the first draw of the seed, so a fixed seed gives the same delay at
            // each start.
            state.startDelayRemaining =
                m_MainSettings->startDelay.Evaluate(0.0f, FirstFloatOfSeed(uint32_t(m_MainSettings->randomSeed)));
        }
        // A prewarm ends its window at the start of a cycle, so time 0 keeps
        // the prewarmed particles where they belong.
        state.time = 0.0f;
        state.loopCount = 0;
        state.proceduralSuspended = false;
        state.proceduralMode = IsProceduralEligible();
        state.settingsReloaded = false;
        state.pendingTime = 0.0f;
        state.emission.Reset(uint32_t(m_MainSettings->randomSeed));
        ResetModuleRandomStreams();
    }
    state.playState = kParticleSystemPlaying;
    state.stopEmitting = false;
    state.firstUpdateAfterPlay = true;
    AddToActiveList();
}

// Ends emission but lets living particles play out, unless clearing is requested or none are left.
// The play state is changed by Clear, not here.
void ParticleSystem::Stop(int32_t stopBehaviour)
{
    m_State->needsRestart = true;
    m_State->stopEmitting = true;
    m_State->stopTime = ParticleTimeNow();
    if (stopBehaviour == kParticleStopEmittingAndClear || m_Particles->count() == 0)
        Clear();
}

// Empties the storage and what refers to its particles, such as the trigger lists, pending
// emissions and lights, without touching the play state. Prewarming and clearing can differ in
// that state, which is why Clear sets it separately.
void ParticleSystem::ClearParticles()
{
    m_Particles->Resize(0);
    m_Particles->triggerInside.Clear();
    m_Particles->triggerOutside.Clear();
    m_Particles->triggerEnter.Clear();
    m_Particles->triggerExit.Clear();
    if (m_Particles->usesTriggerBits)
    {
        // Shrinking to zero and growing back resets each bit to false while keeping the length.
        const size_t bits = m_Particles->triggerInsideBits.size();
        m_Particles->triggerInsideBits.Resize(0, false);
        m_Particles->triggerInsideBits.Resize(bits, false);
    }
    m_State->pendingEmissions.Clear();
    m_State->stopTime = 0.0;
    m_Modules->lights.ReleaseLights();
}

void ParticleSystem::Clear()
{
    ClearParticles();
    if (m_State->stopEmitting)
        m_State->playState = kParticleSystemStopped;
    // The old bounds describe particles that no longer exist.
    ComputeBounds(*this);
}

// Sets an idle system to playing with stopEmitting on, so particles emitted by hand are simulated
// without the system's own emission starting. A system already playing keeps its flag.
void ParticleSystem::EnsurePlayingForEmit()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (m_State->playState != kParticleSystemPlaying)
    {
        m_State->playState = kParticleSystemPlaying;
        m_State->stopEmitting = true;
    }
    AddToActiveList();
}

// Emits up to count particles at once from the transform's present position, cut to the particle
// limit. Counts below 1 and inactive objects do nothing.
void ParticleSystem::Emit(int32_t count)
{
    if (count < 1)
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    EnsurePlayingForEmit();
    if (m_Particles->count() == 0)
        EnsureParticleArrays(*this);
    // Cut the request to the limit before any storage is reserved for it.
    const size_t limit = GetParticleLimit();
    const uint32_t wanted = uint32_t(std::min(size_t(count), limit));
    // The emission needs matrices for the transform as it is now, but the state's values belong to
    // the last update. They are saved here and put back after EmitParticles.
    const Matrix4x4f savedSimulationToWorld = m_State->simulationToWorld;
    const Matrix4x4f savedEmitterToSimulation = m_State->emitterToSimulation;
    const Matrix4x4f savedWorldToSimulation = m_State->worldToSimulation;
    const Matrix3x3f savedEmitterRotation = m_State->emitterRotation;
    const Vector3f savedShapeScale = m_State->shapeScale;
    const Vector3f savedParticleScale = m_State->particleScale;
    if (Transform* transform = gameObject->GetTransform())
    {
        ComputeSimulationTransform(*transform, *m_State);
        InverseOfAffine(m_State->simulationToWorld, m_State->worldToSimulation);
    }
    ParticleSystemUpdateContext context;
    context.system = this;
    context.mainSettings = m_MainSettings;
    context.state = m_State;
    if (m_Modules->shape.enabled)
        AcquireShapeMeshData();
    EmitParticles(context, 0, wanted, m_State->time, 0.0f, 0.0f);
    m_Modules->shape.ReleaseMeshData();
    m_State->simulationToWorld = savedSimulationToWorld;
    m_State->emitterToSimulation = savedEmitterToSimulation;
    m_State->worldToSimulation = savedWorldToSimulation;
    m_State->emitterRotation = savedEmitterRotation;
    m_State->shapeScale = savedShapeScale;
    m_State->particleScale = savedParticleScale;
}

void ParticleSystem::SetStartDelay(float value)
{
    m_MainSettings->startDelay.scalar = value;
    // The polynomial form is derived from the curve's values, so it has to be refreshed after the
    // scalar changes.
    m_MainSettings->startDelay.RefreshPolynomialForm();
}

// Fills simulationToWorld, emitterToSimulation, emitterRotation and the two scales from the
// emitter's transform. worldToSimulation is left to the caller, which inverts simulationToWorld
// afterwards as OnLoaded and Emit do.
void ParticleSystem::ComputeSimulationTransform(Transform& own, ParticleSystemRuntimeState& out) const
{
    // A mesh-renderer shape emits from where the renderer stands: its
    // transform, at unit scale, is the emitter while the shape follows it.
    Transform* source = m_Modules->shape.GetEmitterSourceTransform();
    Transform& transform = source != nullptr ? *source : own;
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    // A renderer that acts as the emitter overrides the scaling mode, which -1 stands for here.
    switch (source != nullptr ? -1 : m_MainSettings->scalingMode)
    {
    case -1:
        out.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        out.particleScale = Vector3f(1.0f, 1.0f, 1.0f);
        out.simulationToWorld.FromRotationTranslation(rotation, position);
        break;
    // The whole hierarchy's scale applies, to positions through the matrix and to particle sizes
    // through the lossy scale.
    case 0:
        out.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        out.simulationToWorld = transform.GetLocalToWorldMatrix();
        out.particleScale = transform.GetLossyScale();
        break;
    // Scale reaches the shape alone; particles and the simulation space stay at unit scale.
    case 2:
        out.particleScale = Vector3f(1.0f, 1.0f, 1.0f);
        out.simulationToWorld.FromRotationTranslation(rotation, position);
        out.shapeScale = transform.GetLossyScale();
        break;
    // Uses the transform's own scale and ignores that of its parents.
    default:
        out.particleScale = transform.GetLocalScale();
        out.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
        out.simulationToWorld.FromRotationTranslation(rotation, position);
        out.simulationToWorld.ScaleBy(out.particleScale);
        break;
    }
    out.emitterToSimulation = out.simulationToWorld;
    if (m_MainSettings->moveWithTransform == kParticleSimulationCustom)
    {
        // The particles live in the custom transform's space, so the emitter is expressed relative
        // to it. With the custom transform at x 10 and the emitter at x 12, both unrotated and
        // unscaled, emitterToSimulation moves by 2 and simulationToWorld by 10. An unset transform
        // leaves identity, which is world space.
        Matrix4x4f custom;
        custom.MakeIdentity();
        if (Transform* customTransform = m_MainSettings->moveWithCustomTransform.Resolve())
            custom = customTransform->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        InverseOfAffine(custom, inverse);
        // Has to run before the next line replaces simulationToWorld, which still holds the
        // emitter's matrix here.
        MultiplyAffine4x4(inverse, out.simulationToWorld, out.emitterToSimulation);
        out.simulationToWorld = custom;
    }
    QuaternionToMatrix3x3(transform.GetLocalRotation(), out.emitterRotation);
}

Matrix4x4f ParticleSystem::GetEmitterWorldToLocal() const
{
    Matrix4x4f worldToLocal;
    worldToLocal.MakeIdentity();
    // The rigid matrix leaves out scale, matching the unit scale ComputeSimulationTransform gives
    // a renderer source.
    if (Transform* source = m_Modules->shape.GetEmitterSourceTransform())
        return source->GetWorldToLocalRigidMatrix();
    const GameObject* gameObject = GetGameObject();
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        worldToLocal = transform->GetWorldToLocalMatrix();
    return worldToLocal;
}

void ParticleSystem::AcquireShapeMeshData()
{
    ShapeModule& shape = m_Modules->shape;
    if (shape.type == kShapeSkinnedMeshRenderer)
        shape.AcquireMeshData(GetEmitterWorldToLocal());
    else
        shape.AcquireMeshData(Matrix4x4f().MakeIdentity());
}

// World-space simulation keeps its bounds in world space already; otherwise the box is transformed
// and enclosed by a new axis-aligned one.
AABB ParticleSystem::GetWorldBounds() const
{
    const Vector3f center = (m_State->boundsMin + m_State->boundsMax) * 0.5f;
    const Vector3f extent = (m_State->boundsMax - m_State->boundsMin) * 0.5f;
    if (m_MainSettings->moveWithTransform == kParticleSimulationWorld)
        return AABB(center, extent);
    const Matrix4x4f& m = m_State->simulationToWorld;
    Vector3f worldExtent;
    // Absolute matrix entries give the extent of the turned box. A quarter turn about Z takes
    // extents (2, 1, 0) to (1, 2, 0).
    for (int row = 0; row < 3; ++row)
        worldExtent[row] = std::fabs(m.Get(row, 0)) * extent.x + std::fabs(m.Get(row, 1)) * extent.y +
                           std::fabs(m.Get(row, 2)) * extent.z;
    return AABB(m.MultiplyPoint3(center), worldExtent);
}

// Worst-case count of living particles: the highest rates over the longest lifetime, plus the
// fullest run of bursts. Lifetime 2 at rate 10 gives 20, and bursts of 30, 10 and 50 at times 0, 1
// and 3 add 60, from the window that starts at 1, so the result is 80.
size_t ParticleSystem::EstimateMaxParticleCount() const
{
    const ParticleSystemModules& modules = *m_Modules;
    const float lifetime = modules.initial.startLifetime.GetValueRange().second;
    const float rate =
        modules.emission.rateOverTime.GetValueRange().second + modules.emission.rateOverDistance.GetValueRange().second;
    const float base = std::ceil(std::max(lifetime * rate, 0.0f));
    // Bursts by time; the most particles alive at once from a window of one
    // lifetime that starts at a burst.
    const int32_t burstCount = std::clamp(modules.emission.m_BurstCount, 0, EmissionModule::kMaxBursts);
    ParticleSystemEmissionBurst bursts[EmissionModule::kMaxBursts];
    // A sorted copy lets the inner loop stop at the first burst past the window and leaves the
    // stored order as it is.
    std::copy(modules.emission.m_Bursts, modules.emission.m_Bursts + burstCount, bursts);
    std::sort(bursts, bursts + burstCount, [](const auto& a, const auto& b) { return a.time < b.time; });
    int64_t largest = 0;
    for (int32_t i = 0; i < burstCount; ++i)
    {
        // 64 bits, so several large burst counts cannot overflow the sum.
        int64_t sum = 0;
        for (int32_t j = i; j < burstCount && bursts[j].time <= bursts[i].time + lifetime; ++j)
            sum += std::max(bursts[j].maxCount, 0);
        largest = std::max(largest, sum);
    }
    const double total = double(base) + double(largest);
    // The negated comparison catches a total that is not a number. Such totals and huge ones
    // become SIZE_MAX / 2, which ReserveForEstimatedCount then cuts down.
    return total >= double(SIZE_MAX / 2) || !(total >= 0.0) ? SIZE_MAX / 2 : size_t(total);
}

// The configured maximum, with negatives taken as 0, cut to what the storage can hold. The atomic
// exchange lets the error be logged once per system, however often or from whichever thread this
// is called.
size_t ParticleSystem::GetParticleLimit()
{
    const int32_t stored = std::max(m_Modules->initial.maxNumParticles, 0);
    const size_t limit = m_Particles->ParticleLimit(size_t(stored));
    if (limit < size_t(stored) && !m_ParticleLimitReported.exchange(true))
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Particle system: maxParticles %d is more than a system can hold; it keeps at most %zu "
                      "particles (%zu particles and %zu MB of particle storage per system)",
                      stored, limit, ParticleArrays::kMaxParticleCount, ParticleArrays::kStorageByteBudget >> 20);
        EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID(), 0, nullptr);
    }
    return limit;
}

void ParticleSystem::ReserveForEstimatedCount()
{
    const size_t limit = GetParticleLimit();
    // At most 50000 are reserved ahead, so a generous estimate does not claim the memory up front.
    const size_t wanted = std::min(limit, std::min(EstimateMaxParticleCount(), size_t(50000)));
    // Rounds up to a multiple of 32: 33 becomes 64 and 0 stays 0.
    m_Particles->Reserve((wanted + 31) & ~size_t(31));
}

void ParticleSystem::ResetModuleRandomStreams()
{
    // The system, then its sub-emitters, each once: a child named twice, or
    // a chain that names itself again, must not be walked without end.
    ParticleSystem* visited[64];
    size_t visitedCount = 0;
    ParticleSystem* pending[64];
    size_t pendingCount = 0;
    pending[pendingCount++] = this;
    while (pendingCount != 0)
    {
        ParticleSystem* system = pending[--pendingCount];
        // Tested when a system is taken off the stack, not when it is put on, because two parents
        // can push the same child before either copy is handled. Once 64 systems are visited, the
        // rest of the stack is drained without seeding.
        if (std::find(visited, visited + visitedCount, system) != visited + visitedCount ||
            visitedCount == std::size(visited))
            continue;
        visited[visitedCount++] = system;
        // Each system is seeded from its own settings, so a child's streams do not depend on which
        // parent led to it.
        system->m_Modules->initial.SeedRandom(*system->m_MainSettings);
        system->m_Modules->shape.ResetSeed(*system->m_MainSettings);
        system->m_Modules->force.SeedRandom(*system->m_MainSettings);
        system->m_Modules->noise.ResetScroll();
        system->m_Modules->collision.SeedRandom(*system->m_MainSettings);
        system->m_Modules->lights.SeedRandom(*system->m_MainSettings);
        for (const SubEmitterData& entry : system->m_Modules->sub.subEmitters)
        {
            ParticleSystem* child = SubModule::ResolveEmitter(entry);
            if (child != nullptr && pendingCount < std::size(pending))
                pending[pendingCount++] = child;
        }
    }
}

// Descends through direct children that carry a particle system. A child without one ends that
// branch, which matches how FindRootSystem climbs.
void ParticleSystem::SetPlayOnAwakeRecursive(bool playOnAwake)
{
    m_MainSettings->playOnAwake = playOnAwake;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        GameObject* child = transform->GetChild(i)->GetGameObject();
        if (child == nullptr)
            continue;
        if (auto* system = static_cast<ParticleSystem*>(child->FindComponentOfType(GetClassInfoStatic())))
            system->SetPlayOnAwakeRecursive(playOnAwake);
    }
}

// Climbs while the direct parent also has a particle system. An object without one in between
// separates two effects, and the system itself is returned when its parent has none.
ParticleSystem* ParticleSystem::FindRootSystem()
{
    ParticleSystem* root = this;
    for (;;)
    {
        GameObject* gameObject = root->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        GameObject* parentObject = parent != nullptr ? parent->GetGameObject() : nullptr;
        auto* parentSystem = parentObject != nullptr
                                 ? static_cast<ParticleSystem*>(parentObject->FindComponentOfType(GetClassInfoStatic()))
                                 : nullptr;
        if (parentSystem == nullptr)
            return root;
        root = parentSystem;
    }
}

// The light culling callback of systems with lights (registered by the first
// update of such a system): called once per light type of a camera's cull,
// it appends the visible particle lights of that type of every playing
// system to the camera's extra lights and counts them in the type's counter.
void ParticleLightsCullingCallback(void* header, void*, void*, void* counter, int32_t lightType)
{
    auto* culling = static_cast<CameraVisibleLights*>(header);
    const ParticleSystemManager* manager = GetParticleSystemManager();
    if (culling == nullptr || manager == nullptr || counter == nullptr)
        return;
    std::vector<CameraLight>& extra = culling->extra.lights;
    // Remembered so that the counter grows by this call's lights only: a list going from 3 to 5
    // adds 2.
    const size_t before = extra.size();
    for (ParticleSystem* system : manager->activeSystems)
    {
        GameObject* gameObject = system->GetGameObject();
        if (!system->GetModules().lights.enabled || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            continue;
        // Light positions come from the particles, so a running update is completed before they
        // are collected.
        system->SyncJobs(false);
        system->GetModules().lights.CollectVisibleLights(*culling, lightType, extra);
    }
    *static_cast<int32_t*>(counter) += static_cast<int32_t>(extra.size() - before);
}

void RegisterParticleSystemClass()
{
    ParticleSystem::RegisterClass();
}
