/*
 * Ties the animation system to the script runtime, to skinning and to the property bindings of
 * other modules. Startup creates the binding registry, hooks the creation of script class caches
 * and publishes the module object; Shutdown takes these down again. State-machine behaviour
 * messages are single bits, each mapped to a method slot whose checker decides whether a script's
 * method can receive it. For skinning without a transform hierarchy, MapBonesToSkeleton resolves
 * bone name hashes to skeleton nodes, and AnimatorSkinningJob turns node indices into bone
 * matrices.
 */
#include "Runtime/animation/SorvikAnimation.h"

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/Avatar.h"
#include "Runtime/animation/sorvik/Skeleton.h"
#include "Runtime/animation/sorvik/XformMath.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/RectTransformPropertyBinding.h"

namespace sorvik
{
ScriptMessageId kDidModifyAvatar("OnDidModifyAvatar", kMessageNoOptions);
ScriptMessageId kDidModifyOverrideClip("OnDidModifyOverrideClip", kMessageNoOptions);

namespace
{
// The one module object, created by Startup and deleted by Shutdown.
SorvikAnimation* s_SorvikAnimation = nullptr;

// The order is that of the message bits: entry i belongs to message 1 << i, so "OnStateIK" at
// index 4 answers message 16. State messages must stay ahead of state-machine ones for
// kStateMessageSlotCount to split them.
constexpr const char* kBehaviourMethodNames[7] = {"OnStateEnter",      "OnStateExit", "OnStateUpdate",
                                                  "OnStateMove",       "OnStateIK",   "OnStateMachineEnter",
                                                  "OnStateMachineExit"};
// The first five slots take state messages, the last two state-machine ones.
constexpr int32_t kStateMessageSlotCount = 5;

ScriptingClassPtr Int32Class()
{
    static ScriptingClassPtr s_Int32 = nullptr;
    // A failed look-up is not remembered: while the class is null, the next call tries again.
    if (s_Int32 == nullptr)
        s_Int32 = ClassByAssemblyName("mscorlib.dll", "System", "Int32");
    return s_Int32;
}

bool ParameterIs(ScriptingMethodPtr method, int32_t index, ScriptingClassPtr expected)
{
    // A null expected class counts as a mismatch, so a class that was not found can never pass as
    // a parameter's type.
    return expected != nullptr && ClassFromType(MethodParameterType(method, index)) == expected;
}

// A behaviour message method: found in the behaviour's class or a base below
// StateMachineBehaviour (whose empty methods count as absent). With the
// parameter counts the messages are sent with, the types must match; any
// other count is taken as found.
ScriptMethodEntry CheckBehaviourMethod(ScriptingMethodPtr method, bool stateMessage)
{
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    if (method == nullptr || classes == nullptr)
        return ScriptMethodEntry();
    if (classes->stateMachineBehaviour != nullptr && MethodDeclaringClass(method) == classes->stateMachineBehaviour)
        return ScriptMethodEntry();
    const int32_t count = MethodParameterCount(method);
    // State messages carry the animator, the state info and an Int32; state-machine messages carry
    // the animator and an Int32. Either may add a controller playable at the end, so 3 or 4 and 2
    // or 3 parameters are type-checked.
    const int32_t prepared = stateMessage ? 3 : 2;
    ScriptMethodEntry found;
    found.method = method;
    if (count != prepared && count != prepared + 1)
        return found;
    bool fits = ParameterIs(method, 0, classes->animator);
    if (stateMessage)
        fits = fits && ParameterIs(method, 1, classes->animatorStateInfo) && ParameterIs(method, 2, Int32Class());
    else
        fits = fits && ParameterIs(method, 1, Int32Class());
    if (count == prepared + 1)
        fits = fits && ParameterIs(method, prepared, classes->animatorControllerPlayable);
    // A method with a fitting count but a wrong type is treated as absent, so the message is not
    // sent to parameters it does not match.
    return fits ? found : ScriptMethodEntry();
}

// This and the next function fit the checker signature that registration takes; they differ only
// in the message kind they pass on.
ScriptMethodEntry CheckStateMessageMethod(ScriptingMethodPtr method, uint8_t, ScriptingClassPtr, int32_t)
{
    return CheckBehaviourMethod(method, true);
}

ScriptMethodEntry CheckStateMachineMessageMethod(ScriptingMethodPtr method, uint8_t, ScriptingClassPtr, int32_t)
{
    return CheckBehaviourMethod(method, false);
}

// Every new script class cache learns whether its class is a state-machine
// behaviour and whether one instance serves every Animator.
void OnScriptCacheCreated(MonoScriptCache* cache)
{
    const AnimationScriptingClasses* classes = AnimationScriptingClassesInstance();
    // Without the scripting classes both flags keep the values the cache already has.
    if (cache == nullptr || cache->klass == nullptr || classes == nullptr)
        return;
    cache->isStateMachineBehaviour =
        classes->stateMachineBehaviour != nullptr && IsSubclassOf(cache->klass, classes->stateMachineBehaviour);
    cache->sharedBetweenAnimators = classes->sharedBetweenAnimatorsAttribute != nullptr &&
                                    ClassHasAttribute(cache->klass, classes->sharedBetweenAnimatorsAttribute);
}
} // namespace

// Accepts exactly one message bit: 16 gives the first slot + 4, while 0 or a combination of bits
// gives -1.
int32_t StateMachineBehaviourSlot(uint32_t messageID)
{
    for (int32_t i = 0; i < 7; ++i)
        if (messageID == (1u << i))
            return kFirstStateMachineBehaviourSlot + i;
    return -1;
}

void RegisterStateMachineBehaviourMethods()
{
    // Uses the same bit index as StateMachineBehaviourSlot, so both must number the slots alike.
    for (int32_t i = 0; i < 7; ++i)
        RegisterBuiltinScriptMethod(kFirstStateMachineBehaviourSlot + i,
                                    i < kStateMessageSlotCount ? &CheckStateMessageMethod
                                                               : &CheckStateMachineMessageMethod,
                                    kBehaviourMethodNames[i]);
}

// Fills nodeIndices with one skeleton node per bone hash. It returns false without logging when
// the Animator has a transform hierarchy or no avatar skeleton, and logs an error when a bone is
// not found. In that last case the entries before the failing bone are already written, so the
// caller must ignore the array on false.
bool SorvikAnimation::MapBonesToSkeleton(Animator& animator, const int32_t* boneNameHashes, uint64_t count,
                                         int16_t* nodeIndices)
{
    if (animator.m_HasTransformHierarchy)
        return false;
    const sorvik::AvatarConstant* avatar = animator.GetAvatarDataSet().avatarConstant;
    if (avatar == nullptr || avatar->m_AvatarSkeleton.IsNull())
        return false;
    // No bones is a success, but only once the hierarchy and avatar checks above have passed.
    if (count == 0)
        return true;
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton.Get();
    for (uint64_t i = 0; i < count; ++i)
    {
        const int32_t node = SkeletonFindNode(skeleton, static_cast<uint32_t>(boneNameHashes[i]));
        if (node < 0)
        {
            const Avatar* owner = animator.GetAvatar();
            const std::string message = std::string("The input bones do not match the skeleton of the Avatar(") +
                                        (owner != nullptr ? owner->GetName() : "NULL") +
                                        ").\nPlease check if the Avatar is generated in optimized mode, or if the "
                                        "Avatar is valid for the attached SkinnedMeshRenderer.";
            EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError,
                      owner != nullptr ? owner->GetInstanceID() : 0);
            return false;
        }
        // Nodes are kept in 16 bits, which is also what the skinning job reads; negative values
        // mean "no node" there.
        nodeIndices[i] = static_cast<int16_t>(node);
    }
    return true;
}

namespace
{
// Writes the three axes and the translation as consecutive columns, so the translation lands in
// elements 12 to 14 and the last row is 0, 0, 0, 1.
Matrix4x4f ToMatrix(const AffineTransform& x)
{
    Matrix4x4f m;
    const float4* columns[4] = {&x.x, &x.y, &x.z, &x.t};
    for (int c = 0; c < 4; ++c)
    {
        m.m_Data[c * 4 + 0] = columns[c]->x;
        m.m_Data[c * 4 + 1] = columns[c]->y;
        m.m_Data[c * 4 + 2] = columns[c]->z;
        m.m_Data[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
    }
    return m;
}
} // namespace

// Writes one matrix per bone to the job's output and then destroys the job. It uses the evaluated
// pose when one is ready and otherwise builds one from the avatar's default pose. With space 0 the
// result is inverse root frame × bone × bind pose; with any other value it is the bone's global
// matrix alone. The job data must not be touched after this returns.
void AnimatorSkinningJob(void* data)
{
    auto* job = static_cast<AnimatorBoneMatrixJob*>(data);
    const AvatarDataSet& set = job->animator->GetAvatarDataSet();
    memory::SorvikAllocator scratch(kMemTempJobAlloc);
    const AvatarConstant* avatar = set.avatarConstant;
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    const AffinePose* global = nullptr;
    SkeletonPose* local = nullptr;
    AffinePose* made = nullptr;
    const SkeletonPose* localPose = nullptr;
    // The evaluated pose is borrowed from the workspace, so local and made stay null and nothing
    // of it is freed below.
    if (skeleton != nullptr && set.memory != nullptr && set.memory->m_SkeletonPoseOutputReady &&
        set.workspace != nullptr && set.workspace->m_GlobalMatrixPose != nullptr &&
        set.workspace->m_SkeletonPose != nullptr)
    {
        global = set.workspace->m_GlobalMatrixPose;
        localPose = set.workspace->m_SkeletonPose;
    }
    else if (skeleton != nullptr && set.memory != nullptr && skeleton->nodeCount > 0 &&
             !avatar->m_AvatarSkeletonPose.IsNull())
    {
        // Not evaluated yet: the avatar's own pose at the Animator's root.
        local = CreateSkeletonPose(*skeleton, scratch);
        // Each pose is created only if the one before succeeded. A failure anywhere leaves global
        // null, which leads to the identity output below.
        SkeletonPose* world = local != nullptr ? CreateSkeletonPose(*skeleton, scratch) : nullptr;
        made = world != nullptr ? CreateAffinePose(*skeleton, scratch) : nullptr;
        if (made != nullptr)
        {
            SkeletonPoseCopy(*avatar->m_AvatarSkeletonPose.Get(), *local);
            // Must follow the copy, which would overwrite it, and precede the global pass, which
            // places the nodes from the local pose.
            local->m_X[0] = set.memory->m_AvatarX;
            SkeletonPoseComputeGlobal(*skeleton, *local, *world);
            SkeletonPoseToAffine(*world, *made);
            global = made;
            localPose = local;
        }
        // Only this intermediate pose can go now: global and localPose still point into made and
        // local until the bone loop is done.
        DestroySkeletonPose(world, scratch);
    }
    const SharedMeshData* skin = job->bindPoseData;
    const int32_t bones = job->boneCount;
    if (global == nullptr)
    {
        EngineLog("no animated pose. thread failure.", 0, __FILE__, __LINE__, kLogModeError, 0);
        // The output is filled even on failure, so whoever reads it finds identity matrices and
        // not leftover memory.
        for (int32_t i = 0; i < bones; ++i)
            job->output[i].MakeIdentity();
    }
    else
    {
        const uint32_t nodes = global->m_X.size();
        const bool skipRoot = job->space != 0;
        Matrix4x4f rootSpace;
        // Stays identity when the root index is out of range, and the bones then remain in the
        // pose's own global space.
        rootSpace.MakeIdentity();
        const int32_t rootNode = job->rootSkeletonIndex;
        if (!skipRoot && rootNode >= 0 && static_cast<uint32_t>(rootNode) < nodes)
        {
            // The root bone's rigid world frame: its global rotation without
            // scale, and its global position.
            const float4 q = QuatNormalize(SkeletonGlobalRotation(*skeleton, *localPose, rootNode));
            const float4& t = global->m_X[rootNode].t;
            rootSpace.SetTRInverse(Vector3f(t.x, t.y, t.z), Quaternionf(q.x, q.y, q.z, q.w));
        }
        const uint64_t bindPoses = skin != nullptr ? skin->m_BindPoses.size() : 0;
        for (int32_t i = 0; i < bones; ++i)
        {
            const int16_t node = job->skeletonIndices[i];
            // A bone without a valid node gets identity, and the loop carries on with the others.
            if (node < 0 || static_cast<uint32_t>(node) >= nodes)
            {
                job->output[i].MakeIdentity();
                continue;
            }
            const Matrix4x4f bone = ToMatrix(global->m_X[node]);
            if (skipRoot)
            {
                job->output[i] = bone;
                continue;
            }
            Matrix4x4f placed;
            MultiplyAffine4x4(rootSpace, bone, placed);
            // Bones beyond the bind poses are placed without one. With 30 bones and 28 bind poses
            // this applies to bones 28 and 29; without mesh data it applies to every bone.
            if (static_cast<uint64_t>(i) < bindPoses)
                MultiplyAffine4x4(placed, skin->m_BindPoses[static_cast<size_t>(i)], job->output[i]);
            else
                job->output[i] = placed;
        }
    }
    // Runs after the last read of global and localPose, and with the same allocator that created
    // the poses.
    DestroyAffinePose(made, scratch);
    DestroySkeletonPose(local, scratch);
    // The job holds a reference to the mesh data, given back only now because the loop reads its
    // bind poses.
    if (job->bindPoseData != nullptr)
        job->bindPoseData->UnrefAndDelete();
    // The destructor is called by hand and the memory returned separately, so a job must be
    // allocated under kMemTempJobAlloc, the label used here.
    job->~AnimatorBoneMatrixJob();
    VELTO_FREE(kMemTempJobAlloc, job);
}

JobFunction SorvikAnimation::GetAnimatorBoneMatrixHook()
{
    return &AnimatorSkinningJob;
}

JobSyncPoint SorvikAnimation::GetEvaluationFence(Animator& animator)
{
    return animator.GetEvaluationFence();
}

void SorvikAnimation::RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                                      const IAnimationBinding* binding)
{
    // Without a registry the binding is silently dropped, so Startup creates the registry before
    // it registers anything.
    if (AnimationBindingRegistry* registry = AnimationBindingRegistry::Get())
        registry->Register(classInfo, customType, binding);
}

void SorvikAnimation::Startup()
{
    AnimationBindingRegistry::Create();
    // Unregistering first leaves a single registration of the callback when Startup runs twice.
    GetScriptCacheCreatedCallbacks().Unregister(&OnScriptCacheCreated);
    GetScriptCacheCreatedCallbacks().Register(&OnScriptCacheCreated);
    // A repeated Startup keeps the existing module object, so pointers to it stay valid.
    if (s_SorvikAnimation == nullptr)
    {
        s_SorvikAnimation = new SorvikAnimation();
        ModuleRegistry::SetAnimation(s_SorvikAnimation);
    }
    // The transform module comes before this one and cannot reach the module
    // registry, so the rectangle transform's binding (its local position z)
    // is registered here on its behalf.
    s_SorvikAnimation->RegisterBinding(UI::RectTransform::GetClassInfoStatic(),
                                       RectTransformPropertyBinding::kCustomType, &GetRectTransformPropertyBinding());
    // Likewise the script component's "m_Enabled" switch: the script runtime
    // is set up before the animation module.
    s_SorvikAnimation->RegisterBinding(MonoBehaviour::GetClassInfoStatic(), kMonoBehaviourBindingCustomType,
                                       &GetMonoBehaviourPropertyBinding());
}

void SorvikAnimation::Shutdown()
{
    GetScriptCacheCreatedCallbacks().Unregister(&OnScriptCacheCreated);
    if (s_SorvikAnimation != nullptr)
    {
        // Cleared before the delete so that the registry never holds a dangling pointer, and only
        // if it still names this object, so that another module set there is left alone.
        if (ModuleRegistry::Animation() == s_SorvikAnimation)
            ModuleRegistry::SetAnimation(nullptr);
        delete s_SorvikAnimation;
        s_SorvikAnimation = nullptr;
    }
    // Created first in Startup, the binding registry goes last.
    AnimationBindingRegistry::Destroy();
}
} // namespace sorvik
