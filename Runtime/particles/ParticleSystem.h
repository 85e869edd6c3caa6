#pragma once
// ParticleSystem (class ID 198): the particle component of scenes. It owns
// four records: the run-time state, the main settings, the module block and
// the particle storage; the last two are shared with render jobs through the
// storage's reference count and freed by whoever drops the last reference.
//
// Playback (Play, Stop, Clear, Emit, Simulate) runs on the main thread. Every
// frame the manager's active list is advanced in two player-loop phases:
// UpdateAllBegin (slot 67) prepares each system and hands one update job per
// system to the job system, sub-emitters after their parents; UpdateAllEnd
// (slot 78) completes the jobs, sends the particle messages and retires the
// systems that have finished. Anything that reads or changes a system between
// the two phases first completes its job with SyncJobs.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Random.h"
#include "Runtime/objects/Component.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/particles/ParticleSystemModules.h"

class Transform;
class ParticleSystem;

enum ParticleSystemPlayState : int32_t
{
    kParticleSystemStopped = 0,
    kParticleSystemPlaying = 1,
    kParticleSystemPaused = 2,
};

enum ParticleSystemStopBehavior : int32_t
{
    kParticleStopEmittingAndClear = 0,
    kParticleStopEmitting = 1,
};

enum ParticleUpdateFlags : uint32_t
{
    kParticleUpdateFixedStep = 1,
    kParticleUpdateProcedural = 2,
};

enum ParticleSimulateFlags : uint32_t
{
    kParticleSimulateFixedStep = 1,
    kParticleSimulateRestart = 2,
};

// One sub-emitter of one update: the child, what it inherits and, for birth
// entries, the child's emission window.
struct SubEmitterEntry
{
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    float duration = 0.0f;
    uint32_t properties = 0;
    ParticleSystem* system = nullptr;
};

// The data of one update of one system. The sub-emitter entries are grouped
// birth, collision, death.
struct ParticleSystemUpdateContext
{
    ParticleSystem* system = nullptr;
    const ParticleSystemMainSettings* mainSettings = nullptr;
    ParticleSystemRuntimeState* state = nullptr;
    SubEmitterEntry* subEmitters = nullptr;
    uint64_t subEmitterCount = 0;
    SubEmitterEntry* birthSubEmitters = nullptr;
    uint64_t birthCount = 0;
    SubEmitterEntry* collisionSubEmitters = nullptr;
    uint64_t collisionCount = 0;
    SubEmitterEntry* deathSubEmitters = nullptr;
    uint64_t deathCount = 0;
    // The wind sources of this update (ExternalForcesModule), read by every
    // sub-step; the field time is taken once per update.
    ForceField* forceFields = nullptr;
    uint64_t forceFieldCount = 0;
    float forceFieldTime = 0.0f;
    // The collision planes of this update (CollisionModule::PrepareUpdate).
    std::vector<CollisionPlane> collisionPlanes;

    // Fills the sub-emitter entries from the system's SubModule; the
    // children are marked as sub-emitters of this frame.
    void BuildSubEmitterLists();
    // One entry of those lists: the child's storage made ready for what its
    // modules need, its emission stopped for this frame, the entry filled.
    static void PrepareSubEmitter(SubEmitterEntry& record, ParticleSystem& child, uint32_t properties);
    void ReleaseSubEmitterLists();
};

// The record a parent particle's birth, collision or death hands to a
// sub-emitter.
struct SubEmitterEmitCommand
{
    EmissionState* emissionState = nullptr;
    Vector3f position;
    Vector3f velocity;
    uint32_t color = 0xFFFFFFFFu;
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f rotation;
    Vector3f axisOfRotation;
    uint64_t count = 0;
    uint64_t continuousCount = 0;
    int32_t subEmitterIndex = 0;
    float stepLength = 0.0f;
    float time = 0.0f;
    float parentPendingTime = 0.0f;
    // How long ago the event happened.
    float age = 0.0f;
};

// The export record of one particle for render jobs and lights.
struct ParticleRecord
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f emitterVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f size;
    uint32_t color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleRecord) == 30 * 4, "thirty four-byte values");

// The single global record of the particle core.
struct ParticleSystemManager
{
    ParticleSystemManager();
    ~ParticleSystemManager();

    dynamic_array<ParticleSystem*> activeSystems;
    uint32_t geometryFence = 0;
    uint32_t trailGeometryFence = 0;
    // Particle geometry jobs were handed to the device since the last wait:
    // they read particle storage, so nothing changes it before they end.
    bool geometryJobsPending = false;
    JobSyncPoint geometryJobs;
    JobSyncPoint trailGeometryJobs;
    RandomState seedGenerator;
    float frameDeltaTime = 1.0f;
};

// Null outside the class's initialisation and cleanup.
ParticleSystemManager* GetParticleSystemManager();

class ParticleSystem : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleSystem, Velto::Component)
    // The component base, then version 5 with the main settings inline and
    // the 22 modules (ParticleSystemBlock.h). A read waits for the system's
    // jobs first, and afterwards flags the reloaded settings and a change of
    // scalingMode for the next update.
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 198;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    void CleanupBeforeDestroy() override;
    // Plays when the world is playing and playOnAwake is set.
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    void Deactivate(int32_t mode) override;

    void Play(bool allowPrewarm = true);
    void Stop(int32_t stopBehaviour);
    void Clear();
    // Emits count particles now at the current transform; count < 1 does
    // nothing and a count beyond the particle limit is cut to it.
    void Emit(int32_t count);
    // Advances by t at once (flags: ParticleSimulateFlags); ends paused.
    void Simulate(float t, uint32_t flags);
    void SyncJobs(bool alsoRenderFences);
    static void SyncAll();
    static void SyncRenderFences();
    static void SetRenderJobFenceA(JobSyncPoint fence);
    static void SetRenderJobFenceB(JobSyncPoint fence);

    void AddToActiveList();
    void RemoveFromActiveList();

    // The player-loop phases (slots 67 and 78).
    static void UpdateAllBegin();
    static void UpdateAllEnd();
    // Update, completion and preparation of one system on the main thread.
    static void UpdateImmediate(ParticleSystem& system, uint32_t flags, float dt);
    // The renderer settings the bounds read (ComputeBounds), main thread.
    void CaptureRendererForBounds();
    void RefreshTransform();
    void FinishUpdate();
    // The transform's change notification (mask of change bits).
    void OnTransformChanged(int32_t mask);

    void ComputeSimulationTransform(Transform& transform, ParticleSystemRuntimeState& out) const;
    // The emitter's world-to-local matrix the mesh shape sources take their
    // pose relative to: the source renderer's transform without scale while
    // the shape module follows one, the system's own transform otherwise.
    Matrix4x4f GetEmitterWorldToLocal() const;
    // Holds the shape module's mesh data for an emission pass; only a
    // skinned-mesh source takes its pose relative to the emitter, so only it
    // pays for the emitter's matrix.
    void AcquireShapeMeshData();
    AABB GetWorldBounds() const;
    size_t EstimateMaxParticleCount() const;
    void ReserveForEstimatedCount();
    // The most particles the system keeps alive: maxNumParticles, cut to what
    // its storage may hold (ParticleArrays::ParticleLimit). The first time in
    // the system's life the stored limit asks for more, one error says so.
    size_t GetParticleLimit();
    void ResetModuleRandomStreams();
    void SetPlayOnAwakeRecursive(bool playOnAwake);
    ParticleSystem* FindRootSystem();
    bool IsProceduralEligible() const;
    void EnsurePlayingForEmit();

    bool IsPlaying() const { return m_State->playState == kParticleSystemPlaying; }
    bool IsPaused() const { return m_State->playState == kParticleSystemPaused; }
    bool IsStopped() const { return m_State->playState == kParticleSystemStopped; }
    size_t GetParticleCount() const { return m_Particles->count(); }

    ParticleArrays& GetParticles() { return *m_Particles; }
    const ParticleArrays& GetParticles() const { return *m_Particles; }
    ParticleSystemMainSettings& GetMainSettings() { return *m_MainSettings; }
    const ParticleSystemMainSettings& GetMainSettings() const { return *m_MainSettings; }
    ParticleSystemRuntimeState& GetState() { return *m_State; }
    const ParticleSystemRuntimeState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }

    // Accessors of the animation bindings (no validation).
    uint32_t GetRandomSeed() const { return uint32_t(m_MainSettings->randomSeed); }
    float GetStartDelay() const { return m_MainSettings->startDelay.scalar; }
    void SetStartDelay(float value);
    float GetSimulationSpeed() const { return m_MainSettings->simulationSpeed; }
    void SetSimulationSpeed(float value) { m_MainSettings->simulationSpeed = value; }
    bool GetLooping() const { return m_MainSettings->looping; }
    void SetLooping(bool value) { m_MainSettings->looping = value; }
    float GetLengthInSec() const { return m_MainSettings->lengthInSec; }

    // Registers the property binding (custom type 27) with the animation
    // module when one is present.
    static void PostInitializeClass();

    int32_t lastCollisionQuality = 0;
    int32_t collisionInterval = 0;
    int32_t collisionCountdown = 0;
    int32_t raycastBudget = 0;
    int32_t activeIndex = -1;
    bool jobScheduled = false;
    JobSyncPoint updateFence;

private:
    static void InitializeClass();
    static void CleanupClass();
    void ClearParticles();
    void PrewarmIfNeeded();

    ParticleArrays* m_Particles;
    // Set by the first GetParticleLimit that cut maxNumParticles; the job of
    // a parent system asks for its sub-emitters too.
    std::atomic<bool> m_ParticleLimitReported{false};
    ParticleSystemMainSettings* m_MainSettings;
    ParticleSystemRuntimeState* m_State;
    ParticleSystemModules* m_Modules;
};

// Drops one holder's reference to a system's storage and module block (the
// component's, or a render job's after a Retain); the last one frees both.
void ReleaseParticleStorage(ParticleArrays* particles, ParticleSystemModules* modules);

// One update of the context's system (flags: ParticleUpdateFlags).
void UpdateParticleSystem(ParticleSystemUpdateContext& context, uint32_t flags, uint32_t raycastBudget, float dt);
// Switches on the optional particle arrays the enabled modules need.
void EnsureParticleArrays(ParticleSystem& system);
// Emits up to total particles at playback time t at the end of a step of
// length d; rateCount of them are spread over the step.
void EmitParticles(ParticleSystemUpdateContext& context, uint32_t rateCount, uint32_t total, float t, float d,
                   float extra);
// The steps of EmitParticles, shared with the sub-emitter emission: room for
// total new particles in a block from a multiple of four (total is cut to the
// room; n is the old count), their start values and partial-step advance,
// and the gap in front of the block closed.
size_t AllocateNewParticles(ParticleSystem& system, ParticleArrays& particles, uint32_t& total, size_t& n);
void InitializeNewParticles(ParticleSystemUpdateContext& context, const EmissionState& emission, bool world,
                            const Vector3f& emitterVelocity, const Matrix4x4f& matrix, ParticleArrays& particles,
                            size_t first, uint32_t rateCount, float d, float t, float extra, size_t& killCounter);
void CompactNewParticles(ParticleArrays& particles, size_t first, size_t n);
// Modules, ageing and the post-step work of the particles from `from`.
void ParticleUpdateParticlesForSubEmitter(ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t from,
                                          size_t* killCounter, float dt);
// Removes particle index, firing the context's death sub-emitters first.
void KillParticle(ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t index, size_t& count);
// The bounds of the particles in simulation space, into the state.
void ComputeBounds(ParticleSystem& system);
void ExportParticles(const ParticleArrays& particles, ParticleRecord* out, size_t count, size_t first);
// Emits into a sub-emitter for one event of a parent particle.
void EmitFromSubEmitterCommand(ParticleSystem& sub, const SubEmitterEmitCommand& command);
// Builds the command of one event (kind 0 birth, 1 collision, 2 death) and
// hands it to the sub-emitter.
void MakeAndSubmitSubEmitterCommand(EmissionState& emissionState, ParticleSystem& sub,
                                    ParticleSystemUpdateContext& context, ParticleArrays& particles, int kind,
                                    int32_t subEmitterIndex, size_t index, float time, float stepLength, float age);
// The longest startLifetime chain below a system.
float GetLongestSubEmitterLifetime(const ParticleSystem& system, float lifetime);
// The prewarm window of a restart by t: ok, its duration, and the system's
// time and emission remainder set.
bool ComputePrewarmWindow(ParticleSystem& system, float t, float& duration);
void ConsumeStartDelay(float& delay, float& d);

// The particle system as other engine code reaches it
// (ModuleRegistry::ParticleSystem, owned by this module from start-up to
// shutdown): completes every pending update job and waits for the render
// fences. Main thread.
class IParticleSystem
{
public:
    virtual void SyncAll() = 0;

protected:
    ~IParticleSystem() = default;
};

// Class and module registration (the class, the module life-cycle lists and
// the camera service).
void RegisterParticleSystemClass();
void RegisterParticleSystemModule();
void RegisterParticleServices();
void UnregisterParticleServices();
