#pragma once
// Animator (class ID 95): plays state-machine animation on a game object. It
// evaluates nothing by itself: when it binds it builds a playable graph whose
// "AnimatorOuput" output targets it (the name is kept as the stored data
// spells it), with an AnimatorControllerPlayable for m_Controller as that
// output's source; every output that targets it (its own and any a script
// made) is one of its bound outputs, and the outputs run its two passes:
//
// - update: the graph has advanced the playables; each Animator's tree is
//   sampled into its workspace in a parallel job, then on the main thread its
//   clips' events fire and the root motion is applied ("OnAnimatorMove",
//   "OnAnimatorMoveBuiltin" or the Animator itself);
// - evaluate: for visible Animators the sampled transforms are written (one
//   job per transform hierarchy) and the animated properties written back on
//   the main thread. Humanoid Animators first turn their human pose into
//   their skeleton's pose (retargeting, foot goals, IK), and run their IK
//   layers ("OnAnimatorIK" per layer with the IK pass).
//
// The Animator evaluates against its Avatar's constant, bound below the
// transform whose children best match the avatar's skeleton names. Without
// an Avatar it runs generic: with m_HasTransformHierarchy on an empty avatar
// constant against its own transform; without it there is nothing to bind
// and it stays unbound. Without m_HasTransformHierarchy the skeleton's pose
// is kept for skinned meshes (the animation module's skinning job) and only
// the exposed transforms are written.
//
// Re-entrancy: scripts reached from a pass (events, "OnAnimatorMove",
// "OnAnimatorIK") may disable, rebind or destroy any Animator. The passes keep
// Animators by instance ID and look each one up again, and check that it is
// still bound, after every call out; job records hold no pointer that a call
// out could free.
//
// Main thread only, except the evaluation jobs, which read one Animator's
// data set, bindings and playables each.
#include <cstdint>

#include "Runtime/animation/AnimationPlayable.h"
#include "Runtime/animation/AnimationPlayableOutput.h"
#include "Runtime/animation/AnimatorBindings.h"
#include "Runtime/animation/RuntimeAnimatorController.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/serialize/TransferField.h"

class AnimatorControllerPlayable;
class Avatar;
class Transform;

// The stored reference to the skeleton description ("PPtr<Avatar>"), kept
// as an instance ID and resolved to an Avatar on binding.
struct AvatarReference
{
    InstanceID instanceID = 0;
    bool IsNull() const { return instanceID == 0; }
};

enum class AnimatorUpdateMode : int32_t
{
    ScaledFrame = 0,
    FixedStep = 1,
    UnscaledFrame = 2,
};

enum class AnimatorCullingMode : int32_t
{
    AlwaysEvaluate = 0,
    SkipWriteWhenInvisible = 1,
    StopWhenInvisible = 2,
};

// The avatar constant an Animator evaluates against and its per-Animator
// evaluation blocks.
struct AvatarDataSet
{
    sorvik::AvatarConstant* avatarConstant = nullptr;
    sorvik::AvatarEvalInput* input = nullptr;
    sorvik::AvatarEvalWorkspace* workspace = nullptr;
    sorvik::AvatarMemory* memory = nullptr;
    sorvik::AvatarEvalOutput* output = nullptr;
    SkeletonTransformBindings* hierarchy = nullptr;
    bool ownsAvatarConstant = false;
    bool initialized = false;
};

// The animation set the Animator plays and its curves bound to the scene.
struct ControllerBindingSet
{
    AnimatedValueBindings* bindings = nullptr;
    int32_t setLabel = kMemAnimation;
    // Null when the set belongs to the controller.
    void (*destroySet)(AnimationSetBindings*, sorvik::memory::Allocator&) = nullptr;
    const AnimationSetBindings* set = nullptr;
};

struct AnimatorBoundOutput
{
    PlayableHandle output;
    PlayableHandle source;
    int32_t sourcePort = 0;
};

class Animator : public Behaviour, public IAnimationOutputTarget
{
    VELTO_DECLARE_OBJECT_CLASS(Animator, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 95;
    static constexpr int16_t kVersion = 3;
    // Meta flags of the four stored switches.
    static constexpr uint32_t kSwitchMetaFlags = 0x800000;
    // CRC-32 of "AnimatorOuput".
    static uint32_t GetOwnOutputNameHash();

    // Re-entrancy marks.
    enum StateFlags : uint32_t
    {
        kRootMotionRunning = 2,
        kIKRunning = 4,
        kFiringEvents = 8,
        kWriteBackRunning = 16,
        kRebindingFromEvent = 64,
    };

    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;

    // Root motion off, culling 0, update mode 0, with a transform hierarchy.
    void Reset() override;
    void CleanupBeforeDestroy() override;
    // Rebinds and sets up visibility (unless a write-back is running).
    void OnLoaded(int32_t loadMode) override;
    void Deactivate(int32_t mode) override;

    AnimatorUpdateMode GetUpdateModeValue() const { return static_cast<AnimatorUpdateMode>(m_UpdateMode); }
    AnimatorCullingMode GetCullingModeValue() const { return static_cast<AnimatorCullingMode>(m_CullingMode); }
    RuntimeAnimatorController* GetController() const;
    Avatar* GetAvatar() const;
    // Clears the bindings; the next pass rebinds against the new avatar.
    void SetAvatar(Avatar* avatar);
    // Clears the bindings and drops the controller playable; the next pass
    // rebinds with the new controller.
    void SetController(RuntimeAnimatorController* controller);

    // Binding. Rebind is refused while a write-back runs and off an active
    // game object.
    void Rebind();
    void ClearBindings();
    // After a rebind: the renderers the material-property curves write, one
    // entry per run of curves on the same renderer.
    void CollectBoundObjects();
    // The rebind and visibility set-up of a load, run for every Animator when
    // scripts were loaded again.
    void RebindFromEvent();
    // Rebinds when unbound; true when bound afterwards.
    bool Prepare();
    bool IsBound() const { return m_AvatarDataSet.initialized && m_ControllerBindings.bindings != nullptr; }
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }

    // IAnimationOutputTarget.
    const Object* GetTargetObject() const override { return this; }
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    void AddBoundOutput(AnimationPlayableOutput& output) override;
    void RemoveBoundOutput(AnimationPlayableOutput& output) override;
    void OnOutputSourceChanged(Playable* source, int32_t sourcePort) override;
    void ProcessOutputs(bool update, bool evaluate) override;
    Animator* AsAnimator() override { return this; }

    // One pass over several Animators: their jobs run together. force skips
    // the enabled test (the catch-up of an Animator that became visible).
    static void ProcessAnimators(Animator* const* animators, size_t count, bool update, bool evaluate, bool force);

    // Script operations. Play and the triggers reach every controller
    // playable of the bound outputs.
    static int32_t StringToHash(const char* text);
    void Play(int32_t layer, int32_t stateNameHash, float normalizedTime);
    // 64 without bound outputs, 0 without controller playables, else the OR
    // of every controller playable's result.
    int32_t SetTrigger(int32_t hash);
    int32_t ResetTrigger(int32_t hash);

    // Visibility by the renderers of the hierarchy (culling modes 1 and 2).
    void InitializeVisibility();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }

    // The state messages of the bits in mask that the last update left, to
    // the behaviours of every controller playable; true when any call ran.
    bool FireStateMachineBehaviours(uint32_t mask);

    void OnTransformChanged(int32_t mask);
    void OnOverrideClipChanged();

    // Views for the passes, the script calls and tests.
    AnimatorControllerPlayable* GetControllerPlayable() const;
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    const dynamic_array<AnimatorBoundOutput>& GetBoundOutputs() const { return m_BoundOutputs; }
    AnimationPlayableOutput* GetOwnOutput() const;
    PlayableGraph* GetGraph() const;
    const AvatarDataSet& GetAvatarDataSet() const { return m_AvatarDataSet; }
    const ControllerBindingSet& GetControllerBindings() const { return m_ControllerBindings; }
    const AnimatorEvaluationInfo& GetEvaluationInfo() const { return m_EvaluationInfo; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    const JobSyncPoint& GetEvaluationFence() const { return m_JobFence; }
    const dynamic_array<InstanceID>& GetWatchedRenderers() const { return m_Renderers; }
    // Renderers whose material properties the bindings animate.
    const dynamic_array<InstanceID>& GetBoundObjects() const { return m_BoundObjects; }
    // World-space results of the last evaluation.
    const sorvik::float3& GetDeltaPosition() const { return m_DeltaPosition; }
    const sorvik::float4& GetDeltaRotation() const { return m_DeltaRotation; }
    const sorvik::float3& GetVelocity() const { return m_Velocity; }

    // Stored settings.
    AvatarReference m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    friend struct AnimatorPass;

    static void InitializeClass();
    static void CleanupClass();
    static void OnRendererEvent(void* userData, Object* renderer, int32_t eventCode);

    void CreateAvatarDataSet();
    void ReleaseAvatarDataSet();

public:
    // The transform the avatar's skeleton starts at: the best match of the
    // skeleton's names below (and including) the Animator's transform, else
    // the Animator's transform.
    Transform* GetAvatarRoot();

private:
    void CreateGraph();
    void CreateControllerPlayable();
    void DetachControllerPlayable();
    void CreateBindings();
    void ReleaseBindings();
    void BindPlayables();
    void UpdateEvaluationInfo();
    void CollectControllerPlayables();
    void WriteDefaultValues();
    void ReleaseWatchedRenderers();
    bool AnyWatchedRendererVisible() const;
    void SetBoundPlayStates();
    void SyncGraphEvaluationStage();
    // The playable an output's tree effectively starts at, past pass-through
    // playables; null when none is reached.
    static AnimationPlayable* EffectiveSource(Playable* source, int32_t port);

    // The passes' main-thread steps (Animator_Passes.cpp).
    void FireAnimationEvents(dynamic_array<AnimatorEventRecord>& events);
    void ApplyRootMotion();
    void ApplyBuiltinRootMotion();
    // A humanoid's IK layer: "OnAnimatorIK" (layer) to its scripts, then the
    // behaviours' "OnStateIK".
    void IKPass(int32_t layer);
    void WriteBack(float deltaTime);

    // The fields every pass reads of each Animator come first, in the order
    // the job building and Prepare read them, so that a walk over a hundred
    // Animators touches few lines of each (the Animators' other data pushes
    // them out of the cache between walks): the bound outputs, the
    // controller playable, the bindings and the flags, then the data set,
    // then what the evaluation job reads and writes.
    dynamic_array<AnimatorBoundOutput> m_BoundOutputs{kMemDynamicArray};
    PlayableHandle m_ControllerPlayable = NullPlayableHandle();
    ControllerBindingSet m_ControllerBindings;
    sorvik::AnimationEvaluationOutput* m_BlendScratch = nullptr;
    bool m_Visible = false;
    bool m_HasStateMachineBehaviours = false;
    uint32_t m_StateFlags = 0;
    float m_Speed = 1.0f;
    int32_t m_MaxLayerCount = 0;
    AvatarDataSet m_AvatarDataSet;
    AnimatorEvaluationInfo m_EvaluationInfo;
    sorvik::float3 m_DeltaPosition;
    sorvik::float4 m_DeltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    sorvik::float3 m_Velocity;
    sorvik::float3 m_AngularVelocity;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    JobSyncPoint m_JobFence;
    sorvik::float3 m_PivotPosition;
    sorvik::float3 m_TargetPosition;
    sorvik::float4 m_TargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    sorvik::memory::SorvikAllocator m_AvatarAllocator;
    sorvik::memory::SorvikAllocator m_BindingsAllocator;
    // The data set's memory, input, output and workspace records, made and
    // freed together and read by every pass: one block, sized by a first
    // build. (The workspace's bound values stay on the heap: each bind
    // remakes them.)
    sorvik::memory::ChainedAllocator m_AvatarSetArena;
    dynamic_array<InstanceID> m_Renderers{kMemDynamicArray};
    dynamic_array<InstanceID> m_BoundObjects{kMemDynamicArray};
    UserList m_ClipUsers;
    UserList m_ControllerUsers;
    // Linked with the Avatar's users while the data set borrows its constant.
    UserList m_AvatarUsers;
    // Linked with the controllers of the script outputs' controller playables.
    UserList m_ScriptControllerUsers;
    dynamic_array<AnimationClip*> m_Clips{kMemDynamicArray};
    PlayableHandle m_Graph = NullGraphHandle();
    PlayableHandle m_OwnOutput = NullGraphHandle();
};
