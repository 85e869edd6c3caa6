// The Animator's update and evaluate passes. Each pass builds one job record
// per Animator (its bound outputs merged, the own controller playable first),
// runs the heavy part of every record in parallel on the job workers, and
// then calls into scripts on the main thread.
//
// Between two calls out, an Animator is reached only through its instance ID
// (a script may destroy it at once from "OnAnimatorMove") and used only while
// it is still bound (a script may deactivate or rebind it from anywhere); the
// records keep playables by handle, so nothing a script frees is read after.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationEvaluationScratch.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/animation/sorvik/RootMotion.h"
#include "Runtime/animation/sorvik/Skeleton.h"
#include "Runtime/animation/sorvik/XformMath.h"
#include "Runtime/core/Containers/ThreadScratch.h"
#include "Runtime/core/Jobs/JobParallelFor.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/director/PlayableOutput.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

struct AnimatorPass
{
    struct WeightedPlayable
    {
        float weight = 1.0f;
        PlayableHandle playable = NullPlayableHandle();
    };

    struct AnimatorJob
    {
        const TransformTree* tree = nullptr;
        InstanceID animatorID = 0;
        // Valid until the first call out of the pass.
        Animator* animator = nullptr;
        // The count of objects gone from the ID map when the job was made.
        uint64_t removals = 0;
        std::vector<WeightedPlayable> playables;
        // Filled on a worker, so it takes the job label; it is emptied and
        // its block freed when the pass ends.
        dynamic_array<AnimatorEventRecord> events{kMemTempJobAlloc};
    };

    // One transform hierarchy's jobs: a run of the sorted job pointers.
    struct Group
    {
        AnimatorJob* const* jobs = nullptr;
        size_t count = 0;
    };

    // What one pass fills. A pass borrows these lists from its thread, so a
    // frame reuses the capacity of the last one; a pass that a script starts
    // from inside another pass's callback borrows another set. The job
    // records stay in the list past its size, so that their playable lists
    // keep their capacity too.
    struct PassLists
    {
        std::vector<AnimatorJob> jobs;
        size_t jobCount = 0;
        std::vector<float> deltas;
        std::vector<AnimatorJob*> sorted;
        std::vector<Group> groups;

        AnimatorJob& AddJob()
        {
            if (jobCount == jobs.size())
                jobs.emplace_back();
            AnimatorJob& job = jobs[jobCount++];
            job.tree = nullptr;
            job.animatorID = 0;
            job.animator = nullptr;
            job.removals = 0;
            job.playables.clear();
            job.events.Clear();
            return job;
        }

        // The jobs' event lists are label TempJobAlloc blocks: none outlives
        // the pass.
        void EndPass()
        {
            for (size_t i = 0; i < jobCount; ++i)
                jobs[i].events.FreeStorage();
            jobCount = 0;
        }
    };

    class BorrowedPassLists
    {
    public:
        BorrowedPassLists() { m_Lists->jobCount = 0; }
        ~BorrowedPassLists() { m_Lists->EndPass(); }
        BorrowedPassLists(const BorrowedPassLists&) = delete;
        BorrowedPassLists& operator=(const BorrowedPassLists&) = delete;
        PassLists& operator*() const { return *m_Lists; }
        PassLists* operator->() const { return &*m_Lists; }

    private:
        ThreadScratch<PassLists> m_Lists;
    };

    // The Animator of the job when it still exists and is bound. While no
    // object has left the ID map since the job was made, the job's pointer is
    // still its Animator and the lookup is spared.
    static Animator* StillBound(const AnimatorJob& job)
    {
        if (InstanceIDMapRemovalCount() == job.removals)
            return job.animator->IsBound() ? job.animator : nullptr;
        auto* animator = ObjectCast<Animator>(ResolveInstanceID(job.animatorID));
        return animator != nullptr && animator->IsBound() ? animator : nullptr;
    }

    static bool IsStillBound(InstanceID id, Animator* expected)
    {
        return ResolveInstanceID(id) == expected && expected->IsBound();
    }

    // The same, for an Animator that was in the ID map under id when the
    // count of removals was removals: while none has left the map since, it
    // is still there and the lookup is spared.
    static bool IsStillBound(InstanceID id, Animator* expected, uint64_t removals)
    {
        if (InstanceIDMapRemovalCount() == removals)
            return expected->IsBound();
        return IsStillBound(id, expected);
    }

    static float PassDeltaTime(const Animator& animator)
    {
        float delta = 0.0f;
        if (!animator.m_BoundOutputs.empty())
            if (auto* output =
                    static_cast<PlayableOutput*>(ResolvePlayableHandleTarget(animator.m_BoundOutputs[0].output)))
                if (PlayableGraph* graph = output->GetGraph())
                    delta = static_cast<float>(graph->GetLastDeltaTime());
        if (animator.GetUpdateModeValue() == AnimatorUpdateMode::UnscaledFrame && PlayStateActive())
            if (const TimeManager* time = TimeManagerInstance())
                delta = time->GetFrameClock().unscaledDeltaTime;
        return delta;
    }

    static void BuildJobs(Animator* const* animators, size_t count, PassLists& lists, bool update, bool force)
    {
        for (size_t a = 0; a < count; ++a)
        {
            Animator* animator = animators[a];
            if (animator == nullptr || (!animator->GetEnabled() && !force))
                continue;
            // A change of its controller (or of a clip it lists) took the
            // controller playable, and with it the own output's source: the
            // update pass builds it again, or the Animator would stay still.
            if (update && animator->m_BoundOutputs.empty() && animator->GetController() != nullptr &&
                animator->GetControllerPlayable() == nullptr)
                animator->Prepare();
            if (animator->m_BoundOutputs.empty())
                continue;
            if (!animator->Prepare())
                continue;
            const sorvik::AvatarMemory& memory = *animator->m_AvatarDataSet.memory;
            const bool stopped =
                !animator->IsVisible() && animator->GetCullingModeValue() == AnimatorCullingMode::StopWhenInvisible;
            if (update ? (!memory.m_FirstEval && stopped) : !animator->IsVisible())
                continue;
            AnimatorJob& job = lists.AddJob();
            job.animator = animator;
            job.animatorID = animator->GetInstanceID();
            job.removals = InstanceIDMapRemovalCount();
            GameObject* gameObject = animator->GetGameObject();
            Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
            job.tree = transform != nullptr ? transform->GetTransformTree() : nullptr;
            for (const AnimatorBoundOutput& bound : animator->m_BoundOutputs)
            {
                auto* output = static_cast<PlayableOutput*>(ResolvePlayableHandleTarget(bound.output));
                // Only the outputs of graphs the manager plays ask for the
                // passes: a stopped or manually updated graph's output leaves
                // the Animator's pose alone.
                const PlayableGraph* graph = output != nullptr ? output->GetGraph() : nullptr;
                if (graph == nullptr || !graph->IsPlaying() || graph->GetTimeUpdateMode() == kPlayableTimeUpdateManual)
                    continue;
                Playable* source = output->GetLiveSourcePlayable();
                AnimationPlayable* effective =
                    source != nullptr ? Animator::EffectiveSource(source, output->GetSourceOutputPort()) : nullptr;
                if (effective == nullptr)
                    continue;
                WeightedPlayable weighted{output->GetWeight(), effective->GetHandle()};
                const bool own = effective == animator->GetControllerPlayable();
                if (own)
                    job.playables.insert(job.playables.begin(), weighted);
                else
                    job.playables.push_back(weighted);
            }
            if (job.playables.empty())
                --lists.jobCount;
        }
    }

    // Main thread, before the jobs: a tree whose bindings went stale is bound
    // again here, where clips may be resolved.
    static void PrepareJobTrees(AnimatorJob& job)
    {
        Animator& animator = *job.animator;
        for (const WeightedPlayable& weighted : job.playables)
        {
            auto* playable = static_cast<AnimationPlayable*>(ResolvePlayable(weighted.playable));
            if (playable == nullptr)
                continue;
            if (playable->IsStale() || playable->TreeNeedsRebind())
            {
                animator.UpdateEvaluationInfo();
                RebindTreeOf(*playable, animator.m_EvaluationInfo);
                playable->BindEvaluationInfo(animator.m_EvaluationInfo, nullptr);
            }
            else if (playable->GetNeedsEvaluationInfo())
                playable->BindEvaluationInfo(animator.m_EvaluationInfo, nullptr);
        }
    }

    static void RebindTreeOf(Playable& playable, const AnimatorEvaluationInfo& info, int32_t depth = 0)
    {
        if (depth > 256)
            return;
        for (int32_t i = 0; i < playable.GetInputCount(); ++i)
            if (Playable* input = playable.GetInput(i))
                RebindTreeOf(*input, info, depth + 1);
        if (playable.GetOutputType() != kPlayableOutputTypeAnimation)
            return;
        if (auto* animation = AnimationPlayableCast<AnimationPlayable>(&playable))
        {
            animation->DeallocateBindings();
            animation->Allocate(info);
            animation->SetNeedsRebind(false);
            animation->SetChildNeedsRebind(false);
        }
    }

    // Worker thread: samples one Animator's playables into its workspace and
    // computes its root motion; gathers the events its clips crossed.
    static void EvaluationJob(void* data, uint32_t index)
    {
        AnimatorJob& job = static_cast<AnimatorJob*>(data)[index];
        // The playables' temporaries come from the worker's arena and are
        // given back at once when the Animator is done.
        const AnimationEvaluationScratchScope scratchScope;
        Animator& animator = *job.animator;
        AvatarDataSet& set = animator.m_AvatarDataSet;
        const AnimatorEvaluationInfo& info = animator.m_EvaluationInfo;
        animator.m_DeltaPosition = sorvik::float3{};
        animator.m_Velocity = sorvik::float3{};
        animator.m_AngularVelocity = sorvik::float3{};
        animator.m_DeltaRotation = sorvik::QuatIdentity();
        sorvik::AvatarEvalWorkspace& workspace = *set.workspace;
        if (workspace.m_Values == nullptr || workspace.m_ValueMask == nullptr)
            return;
        sorvik::AnimationEvaluationOutput view;
        view.m_Values = workspace.m_Values;
        view.m_ValueMask = workspace.m_ValueMask;
        view.m_RootMotion = workspace.m_RootMotion;
        view.m_HumanPose = workspace.m_HumanPose;
        view.m_SecondHumanPose = set.input->m_SingleLayer != 0 ? nullptr : workspace.m_SecondHumanPose;
        sorvik::ResetAnimationEvaluationOutput(view, info.isHumanoid);

        PlayableEvaluationInput input;
        input.avatarInput = set.input;
        PlayableEvaluationOutput result{&view};
        bool first = true;
        bool footIK = false;
        for (const WeightedPlayable& weighted : job.playables)
        {
            auto* playable = static_cast<AnimationPlayable*>(ResolvePlayable(weighted.playable));
            if (playable == nullptr)
                continue;
            if (first)
            {
                PrepareEvaluationOutput(info, input, result);
                playable->Evaluate(info, input, result);
                footIK = footIK || result.applyFootIK;
                first = false;
                continue;
            }
            if (animator.m_BlendScratch == nullptr)
                continue;
            // Later outputs are evaluated apart and laid over the first with
            // their weight.
            PlayableEvaluationOutput scratch{animator.m_BlendScratch};
            PrepareEvaluationOutput(info, input, scratch);
            playable->Evaluate(info, input, scratch);
            footIK = footIK || scratch.applyFootIK;
            if (info.defaultValues != nullptr)
            {
                sorvik::InvertValueArrayMask(*view.m_ValueMask);
                sorvik::ValueArrayLayerBlend(*info.defaultValues, *scratch.output->m_Values,
                                             *scratch.output->m_ValueMask, false, *view.m_Values, *view.m_ValueMask,
                                             weighted.weight);
                sorvik::InvertValueArrayMask(*view.m_ValueMask);
            }
            if (view.m_RootMotion != nullptr && scratch.output->m_RootMotion != nullptr)
                sorvik::LerpRootMotionOutput(*view.m_RootMotion, *scratch.output->m_RootMotion, true, false,
                                             sorvik::HumanPoseMaskFull(), weighted.weight);
        }
        if (first)
            return;
        FinishEvaluationOutput(info, input, result);
        set.input->m_FootIK = footIK ? 1 : 0;
        sorvik::UpdateAvatarPivot(*set.avatarConstant, *set.input, *set.memory, *set.output, workspace);
        if (info.isHumanoid && workspace.m_RootMotion != nullptr)
        {
            const float scale = set.avatarConstant->m_Human.Get()->scale;
            workspace.m_RootMotion->targetX.t = workspace.m_RootMotion->targetX.t * scale;
        }
        if ((info.hasRootMotion || info.isHumanoid) && workspace.m_RootMotion != nullptr)
            ComputeRootMotionResults(animator);
        if ((animator.m_StateFlags & Animator::kFiringEvents) == 0)
            for (const WeightedPlayable& weighted : job.playables)
                if (auto* playable = static_cast<AnimationPlayable*>(ResolvePlayable(weighted.playable)))
                    playable->CollectAnimationEvents(job.events, 1.0f);
    }

    static void ComputeRootMotionResults(Animator& animator)
    {
        AvatarDataSet& set = animator.m_AvatarDataSet;
        const sorvik::RootMotionOutput& motion = *set.workspace->m_RootMotion;
        sorvik::xform& avatarX = set.memory->m_AvatarX;
        const sorvik::float4 r = sorvik::QuatNormalize(avatarX.q);
        // A humanoid's motion is in human scale units.
        const float h = animator.m_EvaluationInfo.isHumanoid ? set.avatarConstant->m_Human.Get()->scale : 1.0f;
        const sorvik::float3 s = avatarX.s * h;
        animator.m_DeltaPosition = sorvik::QuatRotate(r, sorvik::Mul(sorvik::RootMotionDeltaPosition(motion), s));
        animator.m_DeltaRotation = sorvik::QuatNormalize(sorvik::RootMotionDeltaRotation(motion));
        const sorvik::float3 velocity{motion.velocity.x, motion.velocity.y, motion.velocity.z, 0.0f};
        const sorvik::float3 angular{motion.angularVelocity.x, motion.angularVelocity.y, motion.angularVelocity.z,
                                     0.0f};
        animator.m_Velocity = sorvik::QuatRotate(r, sorvik::Mul(velocity, s));
        animator.m_AngularVelocity = sorvik::QuatRotate(r, angular);
        sorvik::ApplyMotionToAvatarRoot(*set.avatarConstant, *set.input, *set.workspace, *set.memory);
        const sorvik::float4 r2 = sorvik::QuatNormalize(avatarX.q);
        const sorvik::float3 pivot{set.memory->m_Pivot.x, set.memory->m_Pivot.y, set.memory->m_Pivot.z, 0.0f};
        animator.m_PivotPosition = avatarX.t + sorvik::QuatRotate(r2, sorvik::Mul(pivot, avatarX.s * h));
        animator.m_TargetPosition = avatarX.t + sorvik::QuatRotate(r2, sorvik::Mul(motion.targetX.t, avatarX.s));
        animator.m_TargetRotation = sorvik::QuatNormalize(sorvik::QuatMul(r2, motion.targetX.q));
    }

    // Worker thread: a humanoid Animator's human pose onto its human
    // skeleton, with the foot goals when asked for.
    static void HumanoidEvaluateJob(void* data, uint32_t index)
    {
        Animator& animator = *static_cast<AnimatorJob* const*>(data)[index]->animator;
        AvatarDataSet& set = animator.m_AvatarDataSet;
        // One layer in every controller: the evaluated pose is the only one.
        bool singleLayer = true;
        for (AnimatorControllerPlayable* playable : animator.m_ControllerPlayables)
            singleLayer = singleLayer && playable->GetLayerCount() <= 1;
        sorvik::EvaluateHumanoid(*set.avatarConstant, *set.input, *set.workspace, *set.memory, *set.output,
                                 singleLayer);
    }

    // Worker thread: the IK and the human bones into the avatar skeleton's
    // pose, where a pose is pending.
    static void HumanoidPoseJob(void* data, uint32_t index)
    {
        Animator& animator = *static_cast<AnimatorJob* const*>(data)[index]->animator;
        AvatarDataSet& set = animator.m_AvatarDataSet;
        if (set.output->m_PosePending == 0)
            return;
        sorvik::SolveHumanoidIK(*set.avatarConstant, *set.input, *set.workspace, *set.memory, *set.output,
                                set.output->m_FirstWrite != 0);
        sorvik::WriteHumanoidSkeleton(*set.avatarConstant, *set.input, *set.workspace, *set.memory, *set.output);
        set.output->m_PosePending = 0;
    }

    // An optimised Animator's skeleton pose from its values (the human bones
    // already placed), kept as local pose and world matrices for the skinned
    // meshes; the exposed transforms take their node's pose relative to the
    // root.
    static void WriteOptimizedSkeleton(Animator& animator, const AnimatedValueBindings& bindings)
    {
        AvatarDataSet& set = animator.m_AvatarDataSet;
        const sorvik::AvatarConstant& avatar = *set.avatarConstant;
        sorvik::AvatarEvalWorkspace& workspace = *set.workspace;
        const sorvik::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        const sorvik::SkeletonPose* defaultPose = avatar.m_DefaultPose.Get();
        if (skeleton == nullptr || defaultPose == nullptr || workspace.m_SkeletonPose == nullptr ||
            workspace.m_GlobalMatrixPose == nullptr || bindings.values == nullptr || skeleton->nodeCount == 0)
            return;
        sorvik::SkeletonPose& pose = *workspace.m_SkeletonPose;
        const bool human = animator.m_EvaluationInfo.isHumanoid;
        sorvik::SkeletonPoseFromValues(*skeleton, *defaultPose, *workspace.m_Values, bindings.values->skeletonMap, pose,
                                       human ? avatar.m_HumanSkeletonReverseIndexArray.Get() : nullptr, 0);
        if (!human)
            pose.m_X[0] = set.memory->m_AvatarX;
        sorvik::memory::SorvikAllocator scratch(kMemTempJobAlloc);
        sorvik::SkeletonPose* global = sorvik::CreateSkeletonPose(*skeleton, scratch);
        if (global == nullptr)
            return;
        sorvik::SkeletonPoseComputeGlobal(*skeleton, pose, *global);
        sorvik::SkeletonPoseToAffine(*global, *workspace.m_GlobalMatrixPose);
        if (const SkeletonTransformBindings* exposed = set.hierarchy)
        {
            const sorvik::xform& root = global->m_X[0];
            for (uint64_t i = 0; i < exposed->exposedCount; ++i)
            {
                const ExposedTransform& entry = exposed->exposed[i];
                if (entry.transform == nullptr || entry.node < 0 ||
                    static_cast<uint32_t>(entry.node) >= pose.m_X.size())
                    continue;
                const sorvik::xform local = sorvik::XformInvMul(root, global->m_X[entry.node]);
                const sorvik::float4 q = sorvik::QuatNormalize(local.q);
                entry.transform->SetLocalPositionNoNotify(Vector3f(local.t.x, local.t.y, local.t.z));
                entry.transform->SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
                entry.transform->SetLocalScaleNoNotify(Vector3f(local.s.x, local.s.y, local.s.z));
            }
        }
        sorvik::DestroySkeletonPose(global, scratch);
        set.memory->m_SkeletonPoseOutputReady = true;
    }

    // One Animator's sampled transforms (or optimised skeleton), when its
    // skeleton write is pending.
    static void WriteAnimator(Animator& animator)
    {
        const AnimatedValueBindings* bindings = animator.m_ControllerBindings.bindings;
        AvatarDataSet& set = animator.m_AvatarDataSet;
        const sorvik::AvatarEvalWorkspace* workspace = set.workspace;
        if (bindings == nullptr || workspace == nullptr || workspace->m_Values == nullptr ||
            set.output->m_SkeletonPending == 0)
            return;
        set.output->m_SkeletonPending = 0;
        if (!animator.m_HasTransformHierarchy)
        {
            WriteOptimizedSkeleton(animator, *bindings);
            return;
        }
        // The root (node 0) is written by the root-motion step.
        if (animator.m_EvaluationInfo.isHumanoid && set.hierarchy != nullptr && workspace->m_SkeletonPose != nullptr)
            WriteSkeletonPoseToTransforms(*set.hierarchy, *workspace->m_SkeletonPose, 1);
        GameObject* gameObject = animator.GetGameObject();
        const Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        WriteTransformCurves(*bindings, *workspace->m_Values, root);
    }

    // Worker thread: one transform hierarchy's Animators write their sampled
    // transforms.
    static void WriteGroupJob(void* data, uint32_t index)
    {
        const Group& group = static_cast<const Group*>(data)[index];
        for (size_t j = 0; j < group.count; ++j)
            WriteAnimator(*group.jobs[j]->animator);
    }

    // The humanoids' skeleton writes between IK layers, on the main thread:
    // two of them may share a transform hierarchy, which only one thread may
    // write at a time.
    static void WriteHumanoids(const std::vector<AnimatorJob*>& humans)
    {
        for (AnimatorJob* job : humans)
            WriteAnimator(*job->animator);
    }

    // Whether any controller the Animator plays runs the IK pass on layer.
    static bool HasIKLayer(const Animator& animator, int32_t layer)
    {
        for (AnimatorControllerPlayable* playable : animator.m_ControllerPlayables)
        {
            const RuntimeAnimatorController* controller = playable->GetController();
            const sorvik::ControllerConstant* constant =
                controller != nullptr ? controller->GetControllerConstant() : nullptr;
            if (constant != nullptr && layer < static_cast<int32_t>(constant->m_LayerArray.size()))
                if (const sorvik::LayerConstant* record = constant->m_LayerArray[static_cast<uint32_t>(layer)].Get())
                    if (record->m_IKPass)
                        return true;
        }
        return false;
    }

    // The humanoids' IK layers: for each layer with the IK pass, the scripts
    // ("OnAnimatorIK" with the layer, then "OnStateIK") set their goals on
    // the pose, which is solved and written again. The bones are written
    // first, so that the scripts see this frame's pose.
    static void HumanoidIKLayers(std::vector<AnimatorJob*>& humans)
    {
        WriteHumanoids(humans);
        int32_t layers = 0;
        for (const AnimatorJob* job : humans)
            layers = std::max(layers, job->animator->m_MaxLayerCount);
        std::vector<AnimatorJob*> pending;
        for (int32_t layer = 0; layer < layers; ++layer)
        {
            pending.clear();
            for (AnimatorJob* job : humans)
            {
                Animator* animator = StillBound(*job);
                if (animator == nullptr)
                    continue;
                job->animator = animator;
                sorvik::AvatarEvalOutput& output = *animator->m_AvatarDataSet.output;
                output.m_FirstWrite = 0;
                output.m_PosePending = 0;
                output.m_SkeletonPending = 0;
                if (!HasIKLayer(*animator, layer))
                    continue;
                animator->IKPass(layer);
                animator = StillBound(*job);
                if (animator == nullptr)
                    continue;
                animator->m_AvatarDataSet.output->m_PosePending = 1;
                animator->m_AvatarDataSet.output->m_SkeletonPending = 1;
                pending.push_back(job);
            }
            RunJobs(&HumanoidPoseJob, pending.data(), static_cast<uint32_t>(pending.size()));
            WriteHumanoids(pending);
        }
    }

    struct IndexedJobs
    {
        JobIndexedFunction function = nullptr;
        void* data = nullptr;
    };

    static void RunIndexedChunk(void* data, uint64_t begin, uint64_t end)
    {
        const auto& jobs = *static_cast<const IndexedJobs*>(data);
        for (uint64_t i = begin; i < end; ++i)
            jobs.function(jobs.data, static_cast<uint32_t>(i));
    }

    // One Animator (or hierarchy) is a few microseconds of work: a job record
    // and a wake-up for each would cost about as much again, so the workers
    // claim runs of neighbouring indices instead, and a worker that another
    // process holds back delays only the run it claimed.
    static void RunJobs(JobIndexedFunction function, void* data, uint32_t count)
    {
        if (count == 0)
            return;
        IndexedJobs jobs{function, data};
        RunParallelFor(&RunIndexedChunk, &jobs, count, 1);
    }

    static void UpdatePass(Animator* const* animators, size_t count, bool force)
    {
        BorrowedPassLists lists;
        BuildJobs(animators, count, *lists, true, force);
        const size_t jobCount = lists->jobCount;
        if (jobCount == 0)
            return;
        AnimatorJob* const jobs = lists->jobs.data();
        std::vector<float>& deltas = lists->deltas;
        deltas.clear();
        for (size_t i = 0; i < jobCount; ++i)
        {
            AnimatorJob& job = jobs[i];
            Animator& animator = *job.animator;
            AvatarDataSet& set = animator.m_AvatarDataSet;
            const float delta = PassDeltaTime(animator);
            deltas.push_back(delta);
            set.input->m_DeltaTime = delta;
            set.input->m_LinearVelocityBlending = animator.m_LinearVelocityBlending ? 1 : 0;
            WaitJobSyncPoint(animator.m_JobFence);
            set.memory->m_SkeletonPoseOutputReady = false;
            PrepareJobTrees(job);
        }
        RunJobs(&EvaluationJob, jobs, static_cast<uint32_t>(jobCount));

        {
            const uint32_t previous =
                SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
            for (size_t i = 0; i < jobCount; ++i)
            {
                AnimatorJob& job = jobs[i];
                if (Animator* animator = StillBound(job))
                    animator->FireAnimationEvents(job.events);
                if (Animator* animator = StillBound(job))
                    animator->FireStateMachineBehaviours(sorvik::kStateEnterMessage | sorvik::kStateExitMessage |
                                                         sorvik::kStateUpdateMessage);
            }
            SetCallbackRestrictions(previous);
        }
        for (size_t i = 0; i < jobCount; ++i)
        {
            Animator* animator = StillBound(jobs[i]);
            if (animator == nullptr)
                continue;
            animator->ApplyRootMotion();
            animator = StillBound(jobs[i]);
            if (animator == nullptr)
                continue;
            for (AnimatorControllerPlayable* playable : animator->m_ControllerPlayables)
                if (playable->GetController() != nullptr)
                    playable->AdvanceFirstEval();
            if (!animator->IsVisible())
                sorvik::ClearFirstEvalOnStep(*animator->m_AvatarDataSet.memory, deltas[i]);
        }
    }

    static void EvaluatePass(Animator* const* animators, size_t count, bool force)
    {
        BorrowedPassLists lists;
        BuildJobs(animators, count, *lists, false, force);
        const size_t jobCount = lists->jobCount;
        if (jobCount == 0)
            return;
        AnimatorJob* const jobs = lists->jobs.data();
        std::vector<float>& deltas = lists->deltas;
        deltas.clear();
        for (size_t i = 0; i < jobCount; ++i)
        {
            jobs[i].animator->m_AvatarDataSet.output->m_SkeletonPending = 1;
            deltas.push_back(PassDeltaTime(*jobs[i].animator));
        }
        // Humanoids first turn their human pose into their skeleton's pose.
        std::vector<AnimatorJob*> humans;
        for (size_t i = 0; i < jobCount; ++i)
            if (jobs[i].animator->m_EvaluationInfo.isHumanoid)
            {
                sorvik::AvatarEvalOutput& output = *jobs[i].animator->m_AvatarDataSet.output;
                output.m_FirstWrite = 1;
                output.m_PosePending = 1;
                humans.push_back(&jobs[i]);
            }
        if (!humans.empty())
        {
            RunJobs(&HumanoidEvaluateJob, humans.data(), static_cast<uint32_t>(humans.size()));
            RunJobs(&HumanoidPoseJob, humans.data(), static_cast<uint32_t>(humans.size()));
            bool anyIK = false;
            for (const AnimatorJob* job : humans)
                for (int32_t layer = 0; layer < job->animator->m_MaxLayerCount && !anyIK; ++layer)
                    anyIK = HasIKLayer(*job->animator, layer);
            if (anyIK)
            {
                const uint32_t previous =
                    SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
                HumanoidIKLayers(humans);
                SetCallbackRestrictions(previous);
            }
        }

        // Jobs of one transform hierarchy share a group, so no two workers
        // write one hierarchy: the jobs sorted by hierarchy, cut where it
        // changes. Within a hierarchy the jobs keep their order.
        std::vector<AnimatorJob*>& sorted = lists->sorted;
        sorted.clear();
        for (size_t i = 0; i < jobCount; ++i)
            sorted.push_back(&jobs[i]);
        std::sort(sorted.begin(), sorted.end(),
                  [](const AnimatorJob* a, const AnimatorJob* b)
                  {
                      if (a->tree != b->tree)
                          return std::less<const TransformTree*>()(a->tree, b->tree);
                      return std::less<const AnimatorJob*>()(a, b);
                  });
        std::vector<Group>& groups = lists->groups;
        groups.clear();
        for (size_t i = 0; i < sorted.size(); ++i)
        {
            if (groups.empty() || groups.back().jobs[0]->tree != sorted[i]->tree)
                groups.push_back(Group{&sorted[i], 0});
            ++groups.back().count;
        }
        // With one Animator to each hierarchy (the usual case) the groups
        // follow the jobs' own order, as the update part's loop did, so the
        // parallel loop hands each Animator to the thread that evaluated it.
        if (groups.size() == jobCount)
        {
            for (size_t i = 0; i < jobCount; ++i)
            {
                sorted[i] = &jobs[i];
                groups[i] = Group{&sorted[i], 1};
            }
        }
        RunJobs(&WriteGroupJob, groups.data(), static_cast<uint32_t>(groups.size()));

        const uint32_t previous =
            SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
        for (size_t i = 0; i < jobCount; ++i)
            if (Animator* animator = StillBound(jobs[i]))
                animator->WriteBack(deltas[i]);
        SetCallbackRestrictions(previous);
    }
};

void Animator::ProcessAnimators(Animator* const* animators, size_t count, bool update, bool evaluate, bool force)
{
    // The list may name Animators a script destroys during the update part:
    // the evaluate part looks them up again, unless no object left the ID
    // map in between. The caller's list itself is not read after a call out.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    dynamic_array<Animator*> live(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
        if (animators[i] != nullptr)
        {
            ids.PushBack(animators[i]->GetInstanceID());
            live.PushBack(animators[i]);
        }
    const uint64_t removals = InstanceIDMapRemovalCount();
    if (update)
        AnimatorPass::UpdatePass(animators, count, force);
    if (!evaluate)
        return;
    if (InstanceIDMapRemovalCount() != removals)
    {
        live.Clear();
        for (InstanceID id : ids)
            if (auto* animator = ObjectCast<Animator>(ResolveInstanceID(id)))
                live.PushBack(animator);
    }
    AnimatorPass::EvaluatePass(live.data(), live.size(), force);
}

void Animator::FireAnimationEvents(dynamic_array<AnimatorEventRecord>& events)
{
    if (events.empty() || (m_StateFlags & kFiringEvents) != 0)
        return;
    m_StateFlags |= kFiringEvents;
    const InstanceID id = GetInstanceID();
    const uint64_t removals = InstanceIDMapRemovalCount();
    for (const AnimatorEventRecord& record : events)
    {
        if (!AnimatorPass::IsStillBound(id, this, removals))
            break;
        if (record.clip != nullptr)
            AnimationClip::FireAnimationEvents(*record.clip, record, *this);
    }
    events.Clear();
    // Immediate destruction is refused while events fire, so the Animator is
    // still there to take its flag back.
    if (ResolveInstanceID(id) == this)
        m_StateFlags &= ~static_cast<uint32_t>(kFiringEvents);
}

void Animator::IKPass(int32_t layer)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || (m_StateFlags & kIKRunning) != 0)
        return;
    const InstanceID id = GetInstanceID();
    const uint64_t removals = InstanceIDMapRemovalCount();
    m_StateFlags |= kIKRunning;
    if (gameObject->HasMessageReceiver(kOnAnimatorIK))
    {
        MessageData data;
        data.m_ParameterClass = kOnAnimatorIK.GetParameterClass();
        data.m_Int = layer;
        gameObject->DispatchMessage(kOnAnimatorIK, data);
        // The script may have destroyed this Animator or its game object.
        if (!AnimatorPass::IsStillBound(id, this, removals))
        {
            if (ResolveInstanceID(id) == this)
                m_StateFlags &= ~static_cast<uint32_t>(kIKRunning);
            return;
        }
    }
    FireStateMachineBehaviours(sorvik::kStateIKMessage);
    if (ResolveInstanceID(id) == this)
        m_StateFlags &= ~static_cast<uint32_t>(kIKRunning);
}

void Animator::ApplyRootMotion()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    const InstanceID id = GetInstanceID();
    const uint64_t removals = InstanceIDMapRemovalCount();
    m_StateFlags |= kRootMotionRunning;
    bool scriptHandled = false;
    if (gameObject->HasMessageReceiver(kOnAnimatorMove))
    {
        MessageData data;
        gameObject->DispatchMessage(kOnAnimatorMove, data);
        scriptHandled = true;
        // The script may have destroyed this Animator or its game object.
        if (!AnimatorPass::IsStillBound(id, this, removals))
        {
            if (ResolveInstanceID(id) == this)
                m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
            return;
        }
        gameObject = GetGameObject();
    }
    {
        const uint32_t previous =
            SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
        const bool behaviourHandled = FireStateMachineBehaviours(sorvik::kStateMoveMessage);
        SetCallbackRestrictions(previous);
        scriptHandled = scriptHandled || behaviourHandled;
        if (!AnimatorPass::IsStillBound(id, this, removals))
        {
            if (ResolveInstanceID(id) == this)
                m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
            return;
        }
        gameObject = GetGameObject();
    }
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
        return;
    }
    // After a call-out that may destroy or rebind this Animator: its
    // transform again, or null once the step is over.
    auto transformAfterCallout = [&]() -> Transform*
    {
        if (!AnimatorPass::IsStillBound(id, this, removals))
        {
            if (ResolveInstanceID(id) == this)
                m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
            return nullptr;
        }
        GameObject* owner = GetGameObject();
        Transform* found = owner != nullptr ? owner->GetTransform() : nullptr;
        if (found == nullptr)
            m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
        return found;
    };
    const bool fixedStep = GetUpdateModeValue() == AnimatorUpdateMode::FixedStep;
    // Playables that supply an absolute root place it themselves: the
    // motion record's pose is where the root is, not a step to add.
    const sorvik::RootMotionOutput* motionRecord = m_AvatarDataSet.workspace->m_RootMotion;
    const AnimatorGenericRootBinding* rootBinding = m_EvaluationInfo.rootBinding;
    const bool rootFromPlayables =
        m_EvaluationInfo.rootFromPlayables && motionRecord != nullptr &&
        ((rootBinding != nullptr && rootBinding->rootIndex != -1) || m_EvaluationInfo.isHumanoid);
    if (rootFromPlayables)
    {
        const sorvik::xform& x = motionRecord->motionX;
        const sorvik::float4 q = sorvik::QuatNormalize(x.q);
        transform->SetLocalPositionNoNotify(Vector3f(x.t.x, x.t.y, x.t.z));
        transform->SetLocalRotationNoNotify(Quaternionf(q.x, q.y, q.z, q.w));
        SendAnimatedTransformChanges(*transform, fixedStep);
        transform = transformAfterCallout();
        if (transform == nullptr)
            return;
    }
    else if (!scriptHandled && m_ApplyRootMotion)
    {
        ApplyBuiltinRootMotion();
        transform = transformAfterCallout();
        if (transform == nullptr)
            return;
    }
    const AnimatedValueBindings& bindings = *m_ControllerBindings.bindings;
    if (!rootFromPlayables && HasRootTransformCurves(bindings, m_ApplyRootMotion) &&
        m_AvatarDataSet.workspace->m_Values != nullptr)
    {
        WriteRootTransform(bindings, *m_AvatarDataSet.workspace->m_Values, *transform, m_ApplyRootMotion, fixedStep);
        SendAnimatedTransformChanges(*transform, fixedStep);
        if (!AnimatorPass::IsStillBound(id, this, removals))
        {
            if (ResolveInstanceID(id) == this)
                m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
            return;
        }
    }
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    sorvik::xform& avatarX = m_AvatarDataSet.memory->m_AvatarX;
    avatarX.t = sorvik::float3{position.x, position.y, position.z, 0.0f};
    avatarX.q = sorvik::float4{rotation.x, rotation.y, rotation.z, rotation.w};
    m_StateFlags &= ~static_cast<uint32_t>(kRootMotionRunning);
}

void Animator::ApplyBuiltinRootMotion()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    const InstanceID id = GetInstanceID();
    const uint64_t removals = InstanceIDMapRemovalCount();
    const sorvik::xform avatarX = m_AvatarDataSet.memory->m_AvatarX;
    sorvik::float4 q = sorvik::QuatNormalize(avatarX.q);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(m_DeltaPosition.x, m_DeltaPosition.y, m_DeltaPosition.z);
    motion.targetRotation = Quaternionf(q.x, q.y, q.z, q.w);
    const sorvik::RootMotionOutput* record = m_AvatarDataSet.workspace->m_RootMotion;
    motion.gravityWeight = record != nullptr ? record->gravityWeight : 0.0f;
    motion.consumed = 0;
    MessageData data;
    data.m_ParameterClass = kOnAnimatorMoveBuiltin.GetParameterClass();
    data.m_Pointer = &motion;
    gameObject->DispatchMessage(kOnAnimatorMoveBuiltin, data);
    if (!AnimatorPass::IsStillBound(id, this, removals) || motion.consumed != 0)
        return;
    const bool moving = m_Velocity.x != 0.0f || m_Velocity.y != 0.0f || m_Velocity.z != 0.0f ||
                        m_AngularVelocity.x != 0.0f || m_AngularVelocity.y != 0.0f || m_AngularVelocity.z != 0.0f;
    gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (!moving || transform == nullptr)
        return;
    const sorvik::xform& now = m_AvatarDataSet.memory->m_AvatarX;
    q = sorvik::QuatNormalize(now.q);
    transform->SetPositionAndRotation(Vector3f(now.t.x, now.t.y, now.t.z), Quaternionf(q.x, q.y, q.z, q.w));
}

void Animator::WriteBack(float deltaTime)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !IsBound())
        return;
    m_StateFlags |= kWriteBackRunning;
    const AnimatedValueBindings& bindings = *m_ControllerBindings.bindings;
    const sorvik::ValueArray* values = m_AvatarDataSet.workspace->m_Values;
    if (values != nullptr)
    {
        WriteFloatCurves(bindings, *values);
        WriteObjectCurves(bindings, *values);
    }
    if (Transform* transform = gameObject->GetTransform())
        SendAnimatedTransformChanges(*transform, GetUpdateModeValue() == AnimatorUpdateMode::FixedStep);
    m_StateFlags &= ~static_cast<uint32_t>(kWriteBackRunning);
    if (m_AvatarDataSet.memory != nullptr)
        sorvik::ClearFirstEvalOnStep(*m_AvatarDataSet.memory, deltaTime);
}
