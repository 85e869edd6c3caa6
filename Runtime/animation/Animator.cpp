/*
 * Connects an avatar, a controller and a playable graph to the scene objects they animate. Prepare
 * calls Rebind when nothing is bound, and Rebind builds in a fixed order: avatar data set, graph,
 * controller playable, value bindings, then the playables' own allocations. Several change
 * messages just clear the bindings and leave the rebuild to a later Prepare. Clips, controller
 * playables and evaluation flags are gathered by walking m_BoundOutputs. Scripts reached from here
 * can rebind or destroy the Animator, so code around such calls keeps an instance ID or playable
 * handles and resolves them again.
 */
#include "Runtime/animation/Animator.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Avatar.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/director/PlayableOutput.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

// Lets the bare instance ID inside AvatarReference be stored under the type name of an object
// pointer; TransferValue below hands the ID itself to the pointer transfer.
template <>
struct SerializeTraits<AvatarReference>
{
    static const char* TypeName() { return "PPtr<Avatar>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AvatarReference& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}

namespace
{
// The exact spelling counts: GetOwnOutputNameHash hashes this text, and CreateGraph creates the
// graph's own output under that hash.
constexpr const char* kOwnOutputName = "AnimatorOuput";
// Renderer events on the object event list.
constexpr int32_t kRendererBecameVisible = 0;
constexpr int32_t kRendererBecameInvisible = 1;
// Raised on the Animator's own event list when its bindings go.
constexpr int32_t kAnimatorBindingsCleared = 3;
// The graph's time update modes.
constexpr int32_t kGraphScaledDelta = 1;
constexpr int32_t kGraphUnscaledDelta = 2;

sorvik::float3 ToFloat3(const Vector3f& v)
{
    return sorvik::float3{v.x, v.y, v.z, 0.0f};
}

sorvik::float4 ToFloat4(const Quaternionf& q)
{
    return sorvik::float4{q.x, q.y, q.z, q.w};
}

AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    if (playable == nullptr || playable->GetOutputType() != kPlayableOutputTypeAnimation)
        return nullptr;
    return AnimationPlayableCast<AnimationPlayable>(playable);
}

// Deallocate, then allocate, every animation playable of the tree, inputs
// first.
void RebindTree(Playable* playable, const AnimatorEvaluationInfo& info, int32_t depth = 0)
{
    // The depth limit bounds the recursion when inputs form a very long chain or a loop; the other
    // tree walks here use the same limit.
    if (playable == nullptr || depth > 256)
        return;
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        RebindTree(playable->GetInput(i), info, depth + 1);
    if (AnimationPlayable* animation = AsAnimationPlayable(playable))
    {
        // The old allocation has to go before Allocate makes one for the new info. Clearing both
        // flags records that the tree is up to date; OnOutputSourceChanged tests NeedsRebind to
        // decide whether a new source forces a full rebuild.
        animation->DeallocateBindings();
        animation->Allocate(info);
        animation->SetNeedsRebind(false);
        animation->SetChildNeedsRebind(false);
    }
}

void UnbindTree(Playable* playable, int32_t depth = 0)
{
    if (playable == nullptr || depth > 256)
        return;
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        UnbindTree(playable->GetInput(i), depth + 1);
    if (AnimationPlayable* animation = AsAnimationPlayable(playable))
        animation->DeallocateBindings();
}

void CollectControllerPlayablesOf(Playable* playable, dynamic_array<AnimatorControllerPlayable*>& out,
                                  int32_t depth = 0)
{
    if (playable == nullptr || depth > 256)
        return;
    if (auto* controller = AnimationPlayableCast<AnimatorControllerPlayable>(playable))
    {
        // Two outputs or two mixer inputs can lead to the same controller playable. Listing it
        // once keeps a trigger or a state message from being sent to it twice.
        for (AnimatorControllerPlayable* known : out)
            if (known == controller)
                return;
        out.PushBack(controller);
        // Its sub-graph is its own: nothing below it is another controller's.
        return;
    }
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        CollectControllerPlayablesOf(playable->GetInput(i), out, depth + 1);
}

bool SameHandle(const PlayableHandle& a, const PlayableHandle& b)
{
    return a.node == b.node && a.version == b.version;
}

PlayableOutput* ResolveOutput(const PlayableHandle& handle)
{
    return static_cast<PlayableOutput*>(ResolvePlayableHandleTarget(handle));
}

void AnimatorOnTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.m_Int);
}

void AnimatorOnControllerModified(Object* receiver, int32_t, MessageData&)
{
    auto* animator = static_cast<Animator*>(receiver);
    // Controller playables on script outputs stay, so none may keep records
    // that point into a constant its controller has dropped.
    dynamic_array<PlayableHandle> playables(kMemTempAlloc);
    // Handles are copied first and resolved one by one, so a playable that goes away during the
    // walk is skipped instead of being reached through a stale pointer.
    for (AnimatorControllerPlayable* playable : animator->GetControllerPlayables())
        playables.PushBack(playable->GetHandle());
    for (const PlayableHandle& handle : playables)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(ResolvePlayable(handle)))
            playable->OnControllerModified();
    animator->ClearBindings();
    // Setting the same controller again detaches the Animator's own playable, so the next Rebind
    // creates a fresh one from the changed controller.
    animator->SetController(animator->GetController());
}

void AnimatorOnOverrideClip(Object* receiver, int32_t, MessageData&)
{
    static_cast<Animator*>(receiver)->OnOverrideClipChanged();
}

void AnimatorOnClearBindings(Object* receiver, int32_t, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

// Loaded scripts replace the classes the bindings and behaviours reached:
// every Animator binds again, as a load does.
void RebindAllAnimators()
{
    // Collects IDs before rebinding anything: a rebind can end with an Animator destroyed, so each
    // ID is resolved again just before its use.
    dynamic_array<InstanceID> animators(kMemTempAlloc);
    FindInstanceIDsOfType(Animator::GetClassInfoStatic(), animators, false);
    for (InstanceID id : animators)
        if (auto* animator = ObjectCast<Animator>(ResolveInstanceID(id)))
            animator->RebindFromEvent();
}

void AnimatorOnDidAddComponent(Object* receiver, int32_t, MessageData& data)
{
    // A new renderer may decide visibility, so the watch list is built again from scratch.
    if (ObjectCast<Renderer>(static_cast<Object*>(data.m_Pointer)) != nullptr)
        static_cast<Animator*>(receiver)->InitializeVisibility();
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Animator, "Animator", "", Animator::kClassID, kClassFlagsNone,
                                            &Animator::InitializeClass, nullptr, &Animator::CleanupClass)

uint32_t Animator::GetOwnOutputNameHash()
{
    return Crc32End(Crc32Update(Crc32Begin(), kOwnOutputName, std::strlen(kOwnOutputName)));
}

void Animator::InitializeClass()
{
    sorvik::RegisterStateMachineBehaviourMethods();
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kOnTransformChanged, &AnimatorOnTransformChanged,
                             GetMessageParameterClass(kMessageParameterInt));
    registry.RegisterHandler(GetClassInfoStatic(), kDidModifyAnimatorController, &AnimatorOnControllerModified,
                             nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), sorvik::kDidModifyOverrideClip, &AnimatorOnOverrideClip, nullptr);
    // For changed or deleted motions and changed avatars, clearing is enough: the old data is no
    // longer referred to, and Prepare binds again when the Animator is next processed.
    registry.RegisterHandler(GetClassInfoStatic(), kDidModifyMotion, &AnimatorOnClearBindings, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kDidDeleteMotion, &AnimatorOnClearBindings, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), sorvik::kDidModifyAvatar, &AnimatorOnClearBindings, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kOnDidAddComponent, &AnimatorOnDidAddComponent,
                             kOnDidAddComponent.GetParameterClass());
    // Unregistering first keeps a repeated class initialization from leaving the callback
    // registered twice.
    GetEngineCallbacks().ScriptsLoaded.Unregister(&RebindAllAnimators);
    GetEngineCallbacks().ScriptsLoaded.Register(&RebindAllAnimators);
}

void Animator::CleanupClass()
{
    GetEngineCallbacks().ScriptsLoaded.Unregister(&RebindAllAnimators);
}

void Animator::RebindFromEvent()
{
    if ((m_StateFlags & kWriteBackRunning) != 0)
        return;
    // Rebind can end with this object destroyed. The ID is taken beforehand, and after each step
    // that may run other code the members, m_StateFlags included, are touched only if the ID still
    // resolves to this object.
    const InstanceID id = GetInstanceID();
    m_StateFlags |= kRebindingFromEvent;
    Rebind();
    if (ResolveInstanceID(id) != this)
        return;
    InitializeVisibility();
    if (ResolveInstanceID(id) == this)
        m_StateFlags &= ~static_cast<uint32_t>(kRebindingFromEvent);
}

Animator::Animator(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_AvatarAllocator(label)
    , m_BindingsAllocator(label)
    , m_AvatarSetArena(256, label)
    , m_ClipUsers(this)
    , m_ControllerUsers(this)
    , m_AvatarUsers(this)
    , m_ScriptControllerUsers(this)
{
}

Animator::~Animator()
{
    // The renderers hold this pointer as callback data, so the callbacks must be removed before
    // the memory goes.
    ReleaseWatchedRenderers();
    ClearBindings();
}

void Animator::Reset()
{
    Super::Reset();
    m_ApplyRootMotion = false;
    m_CullingMode = static_cast<int32_t>(AnimatorCullingMode::AlwaysEvaluate);
    m_UpdateMode = static_cast<int32_t>(AnimatorUpdateMode::ScaledFrame);
    m_HasTransformHierarchy = true;
}

RuntimeAnimatorController* Animator::GetController() const
{
    return ObjectCast<RuntimeAnimatorController>(ResolveInstanceID(m_Controller.GetInstanceID()));
}

Avatar* Animator::GetAvatar() const
{
    return ObjectCast<Avatar>(ResolveInstanceID(m_Avatar.instanceID));
}

void Animator::SetAvatar(Avatar* avatar)
{
    // The data set may borrow the old avatar's constant, so it is released before the reference
    // changes. Binding to the new avatar is left to the next Rebind.
    ClearBindings();
    m_Avatar.instanceID = avatar != nullptr ? avatar->GetInstanceID() : 0;
}

void Animator::SetController(RuntimeAnimatorController* controller)
{
    ClearBindings();
    // The playable was created for the old controller. CreateControllerPlayable keeps a playable
    // it finds, so without this step the new controller would not be picked up.
    DetachControllerPlayable();
    m_Controller = controller;
}

AnimatorControllerPlayable* Animator::GetControllerPlayable() const
{
    return static_cast<AnimatorControllerPlayable*>(ResolvePlayable(m_ControllerPlayable));
}

AnimationPlayableOutput* Animator::GetOwnOutput() const
{
    return static_cast<AnimationPlayableOutput*>(ResolveOutput(m_OwnOutput));
}

PlayableGraph* Animator::GetGraph() const
{
    return PlayableGraph::Resolve(m_Graph);
}

// ---- Life cycle --------------------------------------------------------------------

void Animator::CleanupBeforeDestroy()
{
    // Goes before the graph is destroyed, because ReleaseBindings resolves the playables through
    // their handles to free what they allocated for the bindings.
    ClearBindings();
    if (PlayableGraph* graph = GetGraph())
    {
        DetachControllerPlayable();
        if (AnimationPlayableOutput* own = GetOwnOutput())
        {
            own->SetTarget(nullptr);
            own->SetSourcePlayable(nullptr);
        }
        PlayableGraph::Destroy(graph->GetHandle());
    }
    m_Graph = NullGraphHandle();
    m_OwnOutput = NullGraphHandle();
    // Outputs of scripts let this target go; each removes itself from the list.
    dynamic_array<AnimatorBoundOutput> outputs(m_BoundOutputs);
    // Walks a copy, since the outputs remove themselves from m_BoundOutputs while it runs.
    for (const AnimatorBoundOutput& bound : outputs)
        if (PlayableOutput* output = ResolveOutput(bound.output))
            output->OnObjectDestroyed(this);
    m_BoundOutputs.Clear();
    m_ScriptControllerUsers.Clear();
    ReleaseWatchedRenderers();
    Super::CleanupBeforeDestroy();
}

void Animator::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    if ((m_StateFlags & kWriteBackRunning) != 0)
        return;
    Rebind();
    InitializeVisibility();
}

void Animator::Deactivate(int32_t mode)
{
    Super::Deactivate(mode);
    // What the bindings wrote into renderers' property blocks goes with them.
    for (InstanceID id : m_BoundObjects)
        if (auto* renderer = ObjectCast<Renderer>(ResolveInstanceID(id)))
            renderer->ReleasePropertyBlock();
    m_BoundObjects.Clear();
    ClearBindings();
    ReleaseWatchedRenderers();
}

void Animator::AddToManager()
{
    PlayableGraph* graph = GetGraph();
    // Without a controller playable the graph is left alone here; CreateControllerPlayable starts
    // it later if the Animator is in the manager by then.
    if (graph != nullptr && GetControllerPlayable() != nullptr)
        graph->Play();
}

void Animator::RemoveFromManager()
{
    if (PlayableGraph* graph = GetGraph())
        graph->Stop();
}

void Animator::OnTransformChanged(int32_t mask)
{
    // Without a data set there is nothing to keep in step: CreateAvatarDataSet reads the full pose
    // itself when it builds one.
    if (!m_AvatarDataSet.initialized || m_AvatarDataSet.memory == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    sorvik::xform& avatarX = m_AvatarDataSet.memory->m_AvatarX;
    if ((mask & (kTransformChangedPosition | kTransformChangedRotation)) != 0)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        // One call reads both values, but just the parts named in the mask are copied. A mask with
        // the position bit alone leaves the stored rotation as it was.
        if ((mask & kTransformChangedPosition) != 0)
            avatarX.t = ToFloat3(position);
        if ((mask & kTransformChangedRotation) != 0)
            avatarX.q = ToFloat4(rotation);
    }
    if ((mask & kTransformChangedScale) != 0)
        avatarX.s = ToFloat3(transform->GetLossyScale());
}

// ---- Binding -----------------------------------------------------------------------

void Animator::Rebind()
{
    // While the write-back runs the bindings are in use, so neither Rebind nor ClearBindings may
    // replace them. An inactive object also returns before clearing, which leaves its state
    // untouched.
    if ((m_StateFlags & kWriteBackRunning) != 0)
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ClearBindings();
    CreateAvatarDataSet();
    // Happens without a usable avatar when there is no transform hierarchy, or when the empty
    // constant could not be created. The Animator then stays unbound.
    if (m_AvatarDataSet.avatarConstant == nullptr)
        return;
    // The order matters: the controller playable lives in the graph, the bindings collect clips
    // from the outputs' sources, and BindPlayables hands out evaluation info that points into the
    // finished bindings.
    CreateGraph();
    CreateControllerPlayable();
    CreateBindings();
    BindPlayables();
    CollectBoundObjects();
}

void Animator::CollectBoundObjects()
{
    m_BoundObjects.Clear();
    const AnimatedValueBindings* bindings = m_ControllerBindings.bindings;
    if (bindings == nullptr)
        return;
    const Object* previous = nullptr;
    bool first = true;
    for (uint64_t i = 0; i < bindings->floatCurveCount; ++i)
    {
        const CurveTarget& curve = bindings->floatCurves[i];
        // Skips a target equal to the one just added, so curve targets A, A, B, A give the list A,
        // B, A. The first flag is needed because previous starts as null, and a null target in
        // first place would otherwise look like a repeat.
        if (curve.kind != kRendererMaterialBindingCustomType || (!first && curve.target == previous))
            continue;
        m_BoundObjects.PushBack(curve.target != nullptr ? curve.target->GetInstanceID() : 0);
        previous = curve.target;
        first = false;
    }
}

void Animator::ClearBindings()
{
    if ((m_StateFlags & kWriteBackRunning) != 0)
        return;
    // Listeners are told while the bindings still exist. The job fence comes next, since running
    // jobs may still use the memory released below.
    InvokeEvent(kAnimatorBindingsCleared);
    WaitJobSyncPoint(m_JobFence);
    ReleaseAvatarDataSet();
    ReleaseBindings();
    // Outside the manager the controller playable is destroyed too, and its playback state goes
    // with it. While the Animator is in the manager the playable survives, so clearing and
    // rebinding does not restart the controller.
    if (!IsAddedToManager() && GetGraph() != nullptr)
    {
        GetGraph()->Stop();
        DetachControllerPlayable();
    }
}

// Binds on demand and reports whether the Animator can be processed. It can return false after
// trying, for example on an inactive object, and the next call tries again. The bitwise speed
// comparison treats a NaN as equal to the same NaN, where a plain comparison would write it on
// each call.
bool Animator::Prepare()
{
    if (!IsBound())
        Rebind();
    // Both passes come here for every Animator each frame: when the
    // controller playable already runs at the Animator's speed (to the bit),
    // the write changes nothing and the controller's ID lookup is spared.
    if (AnimatorControllerPlayable* playable = GetControllerPlayable())
        if (std::bit_cast<uint64_t>(playable->GetSpeed()) != std::bit_cast<uint64_t>(static_cast<double>(m_Speed)) &&
            GetController() != nullptr)
            playable->SetSpeed(m_Speed);
    return IsBound();
}

void Animator::CreateAvatarDataSet()
{
    AvatarDataSet& set = m_AvatarDataSet;
    Avatar* avatar = GetAvatar();
    const sorvik::AvatarConstant* constant = avatar != nullptr ? avatar->GetConstant() : nullptr;
    if (constant != nullptr)
    {
        // Borrowed: the avatar's change message releases the data set before
        // the constant goes.
        set.avatarConstant = const_cast<sorvik::AvatarConstant*>(constant);
        m_AvatarUsers.AddMutual(avatar->GetUserList());
    }
    else
    {
        // Without an avatar the Animator runs generic, on an empty avatar
        // constant when it has a transform hierarchy.
        if (!m_HasTransformHierarchy)
            return;
        // This constant is owned, not borrowed: ReleaseAvatarDataSet destroys it because of the
        // flag set below. The same flag makes UpdateEvaluationInfo report such an Animator as not
        // humanoid.
        set.avatarConstant = sorvik::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1,
                                                          sorvik::xform{}, m_AvatarAllocator);
        if (set.avatarConstant == nullptr)
            return;
        set.ownsAvatarConstant = true;
    }
    {
        // A dry run of the creations that follow, against an allocator that adds up sizes, so that
        // the arena can reserve its memory in one go. A record added to the arena below needs its
        // matching pair here, or the reserved size will fall short.
        sorvik::memory::SizingAllocator sizing(m_AvatarAllocator);
        sorvik::DestroyAvatarMemory(sorvik::CreateAvatarMemory(sizing), sizing);
        sorvik::DestroyAvatarEvalInput(sorvik::CreateAvatarEvalInput(*set.avatarConstant, sizing), sizing);
        sorvik::DestroyAvatarEvalOutput(sorvik::CreateAvatarEvalOutput(*set.avatarConstant, sizing), sizing);
        sorvik::DestroyAvatarEvalWorkspace(
            sorvik::CreateAvatarEvalWorkspace(*set.avatarConstant, m_HasTransformHierarchy, sizing), sizing);
        m_AvatarSetArena.Reserve(sizing.GetSize());
    }
    set.memory = sorvik::CreateAvatarMemory(m_AvatarSetArena);
    set.input = sorvik::CreateAvatarEvalInput(*set.avatarConstant, m_AvatarSetArena);
    set.output = sorvik::CreateAvatarEvalOutput(*set.avatarConstant, m_AvatarSetArena);
    set.workspace = sorvik::CreateAvatarEvalWorkspace(*set.avatarConstant, m_HasTransformHierarchy, m_AvatarSetArena);
    Transform* root = GetAvatarRoot();
    // With a hierarchy the whole skeleton is matched to transforms below the root; without one
    // just the exposed transforms are bound. A null root skips both.
    if (root != nullptr)
        set.hierarchy = m_HasTransformHierarchy ? BindSkeletonToHierarchy(*root, *set.avatarConstant, m_AvatarAllocator)
                                                : BindExposedTransforms(*root, *set.avatarConstant, m_AvatarAllocator);
    if (GameObject* gameObject = GetGameObject())
        if (Transform* transform = gameObject->GetTransform(); transform != nullptr && set.memory != nullptr)
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            set.memory->m_AvatarX.t = ToFloat3(position);
            set.memory->m_AvatarX.q = ToFloat4(rotation);
            set.memory->m_AvatarX.s = ToFloat3(transform->GetLossyScale());
        }
    // A missing hierarchy binding is accepted when there is a transform hierarchy. In the other
    // mode it is required, because CreateBindings dereferences it without a further test.
    set.initialized = set.memory != nullptr && set.input != nullptr && set.output != nullptr &&
                      set.workspace != nullptr && (m_HasTransformHierarchy || set.hierarchy != nullptr);
}

void Animator::ReleaseAvatarDataSet()
{
    AvatarDataSet& set = m_AvatarDataSet;
    // The transform bindings and the workspace's values come from the avatar allocator and are
    // freed through it. The records come from the arena, so they are destroyed before the arena
    // gives up its memory.
    ReleaseSkeletonTransformBindings(set.hierarchy, m_AvatarAllocator);
    // The workspace's bound values are the heap's; its records the arena's.
    if (set.workspace != nullptr)
        sorvik::ResetWorkspaceBindings(*set.workspace, m_AvatarAllocator);
    sorvik::DestroyAvatarEvalOutput(set.output, m_AvatarSetArena);
    sorvik::DestroyAvatarEvalWorkspace(set.workspace, m_AvatarSetArena);
    sorvik::DestroyAvatarEvalInput(set.input, m_AvatarSetArena);
    sorvik::DestroyAvatarMemory(set.memory, m_AvatarSetArena);
    m_AvatarSetArena.Release();
    // A borrowed constant belongs to the avatar and is merely forgotten.
    if (set.ownsAvatarConstant)
        sorvik::DestroyAvatarConstant(set.avatarConstant, m_AvatarAllocator);
    // Clears initialized along with the pointers; OnTransformChanged and CreateBindings test it
    // before they use the memory or the workspace.
    set = AvatarDataSet{};
    m_AvatarUsers.Clear();
}

Transform* Animator::GetAvatarRoot()
{
    GameObject* gameObject = GetGameObject();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    const Avatar* avatar = GetAvatar();
    const sorvik::AvatarConstant* constant = avatar != nullptr ? avatar->GetConstant() : nullptr;
    // Without skeleton names there is nothing to search by.
    if (own == nullptr || constant == nullptr || constant->m_SkeletonNameIDCount == 0 ||
        constant->m_AvatarSkeleton.IsNull())
        return own;
    // The avatar's skeleton may begin below this object or at it, so the root is searched by name
    // hash. When no transform matches, the Animator's own transform serves as the root.
    Transform* found = FindAvatarRootByNameHash(*own, *constant->m_AvatarSkeleton.Get(), m_HasTransformHierarchy);
    return found != nullptr ? found : own;
}

void Animator::CreateGraph()
{
    // The graph outlives a rebind. It is created once and destroyed in CleanupBeforeDestroy, so
    // what is set up below is not repeated on later calls.
    if (GetGraph() != nullptr)
        return;
    PlayableGraph* graph = PlayableGraph::Create();
    if (graph == nullptr)
        return;
    m_Graph = graph->GetHandle();
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, GetOwnOutputNameHash());
    if (output != nullptr)
    {
        m_OwnOutput = output->GetHandle();
        output->SetTarget(this);
        if (AnimatorControllerPlayable* playable = GetControllerPlayable())
            output->SetSourcePlayable(playable);
    }
    graph->SetTimeUpdateMode(GetUpdateModeValue() == AnimatorUpdateMode::UnscaledFrame ? kGraphUnscaledDelta
                                                                                       : kGraphScaledDelta);
    SyncGraphEvaluationStage();
}

void Animator::SyncGraphEvaluationStage()
{
    if (PlayableGraph* graph = GetGraph())
        graph->SetEvaluationStage(GetUpdateModeValue() == AnimatorUpdateMode::FixedStep ? 0 : 3);
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = GetController();
    PlayableGraph* graph = GetGraph();
    if (controller == nullptr || graph == nullptr)
        return;
    // A playable that survived ClearBindings is kept with its state; creating, connecting and
    // linking to the controller's user list happen just for a new one.
    if (GetControllerPlayable() == nullptr)
    {
        AnimatorControllerPlayable* playable = AnimatorControllerPlayable::Create(*graph);
        if (playable == nullptr)
            return;
        playable->SetController(controller);
        m_ControllerPlayable = playable->GetHandle();
        if (AnimationPlayableOutput* own = GetOwnOutput())
            own->SetSourcePlayable(playable);
        m_ControllerUsers.AddMutual(controller->GetUserList());
    }
    // Before the Animator is in the manager the graph is not started from here; AddToManager does
    // that.
    if (IsAddedToManager())
        graph->Play();
}

void Animator::DetachControllerPlayable()
{
    AnimatorControllerPlayable* playable = GetControllerPlayable();
    PlayableGraph* graph = GetGraph();
    // A handle that no longer resolves skips the destruction, but the handle and the controller
    // link are cleared in either case.
    if (playable != nullptr && graph != nullptr)
    {
        DestroyPlayable(*graph, m_ControllerPlayable);
        if (AnimationPlayableOutput* own = GetOwnOutput())
            own->SetSourcePlayable(nullptr);
    }
    m_ControllerPlayable = NullPlayableHandle();
    m_ControllerUsers.Clear();
}

// Finds the animation playable that an output really plays. The output's port picks the input of a
// first pass-through playable, and later ones are followed through input 0. With port 2, a
// pass-through of three inputs leads to its input 2; with two inputs it leads nowhere and the
// result is null. The depth limit ends a loop of pass-through playables.
AnimationPlayable* Animator::EffectiveSource(Playable* source, int32_t port)
{
    Playable* playable = source;
    int32_t input = port;
    for (int32_t depth = 0; playable != nullptr && depth < 256; ++depth)
    {
        if (playable->GetOutputType() == kPlayableOutputTypeAnimation)
            return AsAnimationPlayable(playable);
        // A playable of another kind passes its input through.
        if (input < 0 || input >= playable->GetInputCount())
            return nullptr;
        playable = playable->GetInput(input);
        input = 0;
    }
    return nullptr;
}

void Animator::CreateBindings()
{
    RuntimeAnimatorController* controller = GetController();
    m_Clips.Clear();
    // Clips are gathered from all bound outputs, so that one merged set covers everything this
    // Animator may play.
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
    {
        PlayableOutput* output = ResolveOutput(bound.output);
        if (AnimationPlayable* source =
                output != nullptr ? EffectiveSource(output->GetLiveSourcePlayable(), output->GetSourceOutputPort())
                                  : nullptr)
            source->CollectClips(m_Clips);
    }
    const AnimationSetBindings* set = nullptr;
    ControllerBindingSet& bindings = m_ControllerBindings;
    if (controller != nullptr && m_BoundOutputs.size() == 1 && SameHandle(m_BoundOutputs[0].output, m_OwnOutput))
    {
        // Only the own output: the controller's set is shared.
        set = controller->GetAnimationSet();
        bindings.setLabel = kMemAnimation;
        // A null destroySet marks the set as borrowed, and ReleaseBindings then leaves it alone.
        // The controller's set can be used just when the own output is the sole one, since it
        // knows nothing of clips played by script outputs.
        bindings.destroySet = nullptr;
    }
    else if (!m_Clips.empty())
    {
        set = BuildAnimationSetBindings(m_Clips.data(), m_Clips.size(), m_AvatarAllocator);
        // The label is kept with the set so that ReleaseBindings can make an allocator with the
        // same label to destroy it.
        bindings.setLabel = m_AvatarAllocator.GetLabel();
        bindings.destroySet = &DestroyAnimationSetBindings;
        // A controller played by a script output must reach this Animator
        // when it changes, as its own controller does.
        for (const AnimatorBoundOutput& bound : m_BoundOutputs)
            if (PlayableOutput* output = ResolveOutput(bound.output))
                if (AnimationPlayable* source =
                        EffectiveSource(output->GetLiveSourcePlayable(), output->GetSourceOutputPort()))
                    source->RegisterUsers(m_ClipUsers);
        for (AnimationClip* clip : m_Clips)
            if (clip != nullptr)
                clip->AddUser(m_ClipUsers);
    }
    // Stored ahead of the early returns below, so a set built here is still found and freed by
    // ReleaseBindings when the rest of the binding fails.
    bindings.set = set;
    if (set == nullptr || !m_AvatarDataSet.initialized)
        return;
    // Drops the bindings and workspace values of an earlier call before new ones take their place.
    ReleaseAnimatedValueBindings(bindings.bindings, m_BindingsAllocator);
    bindings.bindings = nullptr;
    sorvik::ResetWorkspaceBindings(*m_AvatarDataSet.workspace, m_AvatarAllocator);
    GameObject* gameObject = GetGameObject();
    Transform* root = GetAvatarRoot();
    if (gameObject == nullptr || root == nullptr)
        return;
    if (m_HasTransformHierarchy)
        bindings.bindings = BindAnimationSet(*set, *root, *m_AvatarDataSet.avatarConstant,
                                             m_AllowConstantClipSamplingOptimization, m_BindingsAllocator);
    else
        bindings.bindings =
            BindAnimationSetToSkeleton(*set, *root, *m_AvatarDataSet.avatarConstant, *m_AvatarDataSet.hierarchy,
                                       m_AllowConstantClipSamplingOptimization, m_BindingsAllocator);
    if (bindings.bindings == nullptr || bindings.bindings->values == nullptr ||
        bindings.bindings->values->constant == nullptr)
        return;
    const sorvik::AvatarConstant& avatar = *m_AvatarDataSet.avatarConstant;
    // Clips with motion or root curves give their motion to "OnAnimatorMove"
    // even while the Animator does not apply it itself.
    const bool rootMotion = m_ApplyRootMotion || sorvik::IsHuman(avatar) || avatar.m_RootMotionBoneIndex >= 0 ||
                            set->animationSet->m_HasRootMotion;
    sorvik::PrepareWorkspaceBindings(*m_AvatarDataSet.workspace, rootMotion, *bindings.bindings->values->constant,
                                     m_AvatarAllocator);
    // Starts the workspace from the default values, so a slot that nothing has written yet holds
    // its default.
    if (m_AvatarDataSet.workspace->m_Values != nullptr && bindings.bindings->values->defaults != nullptr)
        sorvik::ValueArrayCopy(*bindings.bindings->values->defaults, *m_AvatarDataSet.workspace->m_Values);
    // Has to come before the scratch output is created, which is shaped by the root motion and
    // humanoid flags computed here.
    UpdateEvaluationInfo();
    m_BlendScratch = sorvik::CreateAnimationEvaluationOutput(
        *bindings.bindings->values->constant, m_EvaluationInfo.hasRootMotion, m_EvaluationInfo.isHumanoid,
        m_AvatarDataSet.input->m_SingleLayer != 0, m_AvatarAllocator);
}

void Animator::ReleaseBindings()
{
    m_Clips.Clear();
    ControllerBindingSet& bindings = m_ControllerBindings;
    // The bindings go before the set they were built from. The playables are unbound afterwards,
    // the own one through its handle and the others by way of the outputs.
    ReleaseAnimatedValueBindings(bindings.bindings, m_BindingsAllocator);
    bindings.bindings = nullptr;
    if (bindings.destroySet != nullptr && bindings.set != nullptr)
    {
        sorvik::memory::SorvikAllocator setAllocator(static_cast<MemoryLabel>(bindings.setLabel));
        bindings.destroySet(const_cast<AnimationSetBindings*>(bindings.set), setAllocator);
    }
    bindings.set = nullptr;
    bindings.destroySet = nullptr;
    if (AnimatorControllerPlayable* playable = GetControllerPlayable())
        UnbindTree(playable);
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (PlayableOutput* output = ResolveOutput(bound.output))
            UnbindTree(EffectiveSource(output->GetLiveSourcePlayable(), output->GetSourceOutputPort()));
    m_ClipUsers.Clear();
    sorvik::DestroyAnimationEvaluationOutput(m_BlendScratch, m_AvatarAllocator);
    m_BlendScratch = nullptr;
    m_EvaluationInfo = AnimatorEvaluationInfo{};
}

void Animator::UpdateEvaluationInfo()
{
    AnimatorEvaluationInfo info;
    const AnimatedValueBindings* bindings = m_ControllerBindings.bindings;
    const AnimationSetBindings* set = m_ControllerBindings.set;
    if (bindings == nullptr || bindings->values == nullptr || set == nullptr)
    {
        // Without bindings the info is reset to blank, so no pointers into released bindings
        // remain in it.
        m_EvaluationInfo = info;
        return;
    }
    info.valuesConstant = bindings->values->constant;
    info.defaultValues = bindings->values->defaults;
    info.animationSet = set->animationSet;
    info.floatBindings = set->floatBindings;
    info.floatBindingCount = set->floatBindingCount;
    const sorvik::AvatarEvalWorkspace* workspace = m_AvatarDataSet.workspace;
    const sorvik::AvatarConstant* avatar = m_AvatarDataSet.avatarConstant;
    info.isHumanoid = avatar != nullptr && !m_AvatarDataSet.ownsAvatarConstant && sorvik::IsHuman(*avatar);
    info.hasRootMotion = workspace != nullptr && workspace->m_RootMotion != nullptr;
    // A second human pose is reported just for humanoids whose evaluation input is not limited to
    // a single layer.
    info.hasSecondHumanPose =
        info.isHumanoid && m_AvatarDataSet.input != nullptr && m_AvatarDataSet.input->m_SingleLayer == 0;
    if (info.isHumanoid)
    {
        const sorvik::HumanConstant& human = *avatar->m_Human.Get();
        info.humanHasLeftFingers = human.hasLeftHand;
        info.humanHasRightFingers = human.hasRightHand;
    }
    // Starts true and is narrowed output by output: one output without an animation source, or
    // whose source does not supply an absolute root, makes it false. Two outputs of which one
    // supplies the root therefore give false, and no outputs at all give true.
    info.rootFromPlayables = true;
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
    {
        PlayableOutput* output = ResolveOutput(bound.output);
        AnimationPlayable* source =
            output != nullptr ? EffectiveSource(output->GetLiveSourcePlayable(), output->GetSourceOutputPort())
                              : nullptr;
        info.rootFromPlayables = info.rootFromPlayables && source != nullptr && source->SuppliesAbsoluteRoot();
    }
    m_EvaluationInfo = info;
}

void Animator::BindPlayables()
{
    UpdateEvaluationInfo();
    // The info has been refreshed by now, so even this early return leaves it matching the missing
    // bindings.
    if (m_ControllerBindings.bindings == nullptr)
        return;
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
    {
        PlayableOutput* output = ResolveOutput(bound.output);
        AnimationPlayable* source =
            output != nullptr ? EffectiveSource(output->GetLiveSourcePlayable(), output->GetSourceOutputPort())
                              : nullptr;
        if (source == nullptr)
            continue;
        // The whole tree allocates for the new info before the source playable is given it to
        // bind.
        RebindTree(source, m_EvaluationInfo);
        source->BindEvaluationInfo(m_EvaluationInfo, nullptr);
    }
    // Cached here so that FireStateMachineBehaviours can return at once for Animators without
    // behaviours.
    m_HasStateMachineBehaviours = false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_HasStateMachineBehaviours = m_HasStateMachineBehaviours || playable->HasBehaviours();
}

void Animator::CollectControllerPlayables()
{
    m_ControllerPlayables.Clear();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (PlayableOutput* output = ResolveOutput(bound.output))
            CollectControllerPlayablesOf(output->GetLiveSourcePlayable(), m_ControllerPlayables);
    // The controllers that script outputs play reach this Animator whatever
    // its bindings: a clip one of them lists may be destroyed while they are
    // released, and the playable, which outlives them, must hear of it.
    m_ScriptControllerUsers.Clear();
    // The own controller is left out because CreateControllerPlayable already linked it through
    // m_ControllerUsers.
    const AnimatorControllerPlayable* own = GetControllerPlayable();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        if (playable != own)
            if (RuntimeAnimatorController* controller = playable->GetController())
            {
                bool linked = false;
                // Several playables may play the same controller; the search keeps the link to one
                // per controller.
                for (size_t i = 0; i < m_ScriptControllerUsers.GetCount() && !linked; ++i)
                    linked = m_ScriptControllerUsers.GetOtherOwner(i) == controller;
                if (!linked)
                    m_ScriptControllerUsers.AddMutual(controller->GetUserList());
            }
        playable->SetBehaviourAnimator(this);
        const int32_t layers = playable->IsInitialized() ? playable->GetLayerCount() : 0;
        // The maximum only grows: after a controller with three layers, one with two leaves it at
        // 3.
        if (layers > m_MaxLayerCount)
            m_MaxLayerCount = layers;
    }
}

void Animator::OnOverrideClipChanged()
{
    // The overrides are refreshed before the release and rebuild, so that CreateBindings collects
    // the replacement clips. The avatar data set and the controller playables stay, which makes
    // this lighter than a full Rebind.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->RefreshOverrideClips();
    ReleaseBindings();
    CreateBindings();
    // Repeated here because CreateBindings can return before it reaches its own call, and the
    // playables below must not receive outdated info.
    UpdateEvaluationInfo();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        RebindTree(playable, m_EvaluationInfo);
        playable->BindEvaluationInfo(m_EvaluationInfo, nullptr);
    }
}

void Animator::WriteDefaultValues()
{
    const AnimatedValueBindings* bindings = m_ControllerBindings.bindings;
    if (!IsBound() || bindings->values == nullptr || bindings->values->defaults == nullptr)
        return;
    const sorvik::ValueArray& defaults = *bindings->values->defaults;
    WriteFloatCurves(*bindings, defaults);
    WriteObjectCurves(*bindings, defaults);
    const AvatarDataSet& set = m_AvatarDataSet;
    // For a humanoid the avatar's default pose is written first and the transform curves after it,
    // so a default held by a curve wins for a transform that both reach.
    if (m_EvaluationInfo.isHumanoid && m_HasTransformHierarchy && set.hierarchy != nullptr)
        if (const sorvik::SkeletonPose* pose = set.avatarConstant->m_DefaultPose.Get())
            WriteSkeletonPoseToTransforms(*set.hierarchy, *pose, 1);
    WriteTransformCurves(*bindings, defaults, nullptr);
}

// ---- Bound outputs -----------------------------------------------------------------

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    const PlayableHandle handle = output.GetHandle();
    // An output that is already listed changes nothing, so the bindings are not released for it.
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (SameHandle(bound.output, handle))
            return;
    AnimatorBoundOutput entry;
    entry.output = handle;
    AnimationPlayable* source = EffectiveSource(output.GetLiveSourcePlayable(), output.GetSourceOutputPort());
    // The source is remembered by handle because RemoveBoundOutput compares it with the controller
    // playable later, when the output may already play something else.
    entry.source = source != nullptr ? source->GetHandle() : NullPlayableHandle();
    entry.sourcePort = output.GetSourceOutputPort();
    m_BoundOutputs.PushBack(entry);
    // The new output can bring in clips that the current set does not cover, so the bindings are
    // dropped here. The new entry is already listed, so the release unbinds its tree as well.
    ReleaseBindings();
    SetBoundPlayStates();
    CollectControllerPlayables();
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    const PlayableHandle handle = output.GetHandle();
    for (size_t i = 0; i < m_BoundOutputs.size(); ++i)
    {
        if (!SameHandle(m_BoundOutputs[i].output, handle))
            continue;
        // When the output that played the own controller playable goes, the handle is forgotten
        // without destroying the playable. The validity test is needed because two null handles
        // also compare as the same.
        if (SameHandle(m_BoundOutputs[i].source, m_ControllerPlayable) && IsPlayableHandleValid(m_ControllerPlayable))
        {
            m_ControllerPlayable = NullPlayableHandle();
            m_ControllerUsers.Clear();
        }
        m_BoundOutputs.Erase(i);
        break;
    }
    CollectControllerPlayables();
}

void Animator::OnOutputSourceChanged(Playable* source, int32_t sourcePort)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    AnimationPlayable* reached = EffectiveSource(source, sourcePort);
    if (reached == nullptr)
        return;
    if (reached->NeedsRebind() && IsBound())
    {
        // The defaults go out through the old bindings, the only ones that know which values the
        // previous source animated. After ReleaseBindings, values the new source does not animate
        // would keep their last animated state.
        WriteDefaultValues();
        ReleaseBindings();
        CreateBindings();
        BindPlayables();
    }
    if (IsBound())
        UpdateEvaluationInfo();
    CollectControllerPlayables();
}

// ---- Visibility --------------------------------------------------------------------

void Animator::ReleaseWatchedRenderers()
{
    for (InstanceID id : m_Renderers)
        if (Object* renderer = ResolveInstanceID(id))
            renderer->RemoveEventCallback(&Animator::OnRendererEvent, this);
    m_Renderers.Clear();
}

bool Animator::AnyWatchedRendererVisible() const
{
    for (InstanceID id : m_Renderers)
        if (const Renderer* renderer = ObjectCast<Renderer>(ResolveInstanceID(id)))
            if (renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::InitializeVisibility()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ReleaseWatchedRenderers();
    if (GetCullingModeValue() == AnimatorCullingMode::AlwaysEvaluate)
    {
        // This mode ignores visibility, so no renderers are watched and no callbacks are
        // registered.
        m_Visible = true;
        return;
    }
    dynamic_array<Transform*> pending(kMemTempAlloc);
    if (Transform* root = gameObject->GetTransform())
        pending.PushBack(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.PopBack();
        // Children are pushed last to first so that they are popped in their own order. An
        // explicit stack replaces recursion, so deep hierarchies do not use up the call stack.
        for (size_t i = transform->GetChildrenCount(); i-- > 0;)
            pending.PushBack(transform->GetChild(i));
        GameObject* owner = transform->GetGameObject();
        // Finds at most one renderer per game object.
        auto* renderer = owner != nullptr
                             ? static_cast<Renderer*>(owner->FindComponentOfType(Renderer::GetClassInfoStatic()))
                             : nullptr;
        if (renderer == nullptr)
            continue;
        m_Renderers.PushBack(renderer->GetInstanceID());
        renderer->AddEventCallback(&Animator::OnRendererEvent, this);
    }
    m_Visible = AnyWatchedRendererVisible();
}

void Animator::OnRendererEvent(void* userData, Object* renderer, int32_t eventCode)
{
    auto& self = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    case kRendererBecameVisible:
        self.SetVisible(true);
        break;
    case kRendererBecameInvisible:
        // One renderer leaving view does not hide the Animator while another one is still visible,
        // so the whole list is asked.
        self.SetVisible(self.AnyWatchedRendererVisible());
        break;
    case kObjectEventDestroy:
    {
        const InstanceID id = renderer != nullptr ? renderer->GetInstanceID() : 0;
        for (size_t i = 0; i < self.m_Renderers.size(); ++i)
            if (self.m_Renderers[i] == id)
            {
                // Removes the entry by moving the last one into its place; the order of the list
                // carries no meaning.
                self.m_Renderers[i] = self.m_Renderers.back();
                self.m_Renderers.PopBack();
                break;
            }
        // The renderer is on its way out: it no longer counts.
        bool visible = false;
        for (InstanceID each : self.m_Renderers)
            if (const Renderer* other = ObjectCast<Renderer>(ResolveInstanceID(each)))
                visible = visible || (other != renderer && other->IsVisibleInScene());
        self.SetVisible(visible);
        break;
    }
    default:
        break;
    }
}

void Animator::SetVisible(bool visible)
{
    const bool becameVisible = !m_Visible && visible;
    m_Visible = visible;
    if (!IsAddedToManager())
        return;
    PlayableGraph* graph = GetGraph();
    // On the change to visible the Animator is brought up to date at once instead of showing an
    // old pose. This is skipped if the graph's last step was 0 or nothing can be bound.
    if (becameVisible && graph != nullptr && graph->GetLastDeltaTime() != 0.0 && Prepare())
    {
        // Reads m_FirstEval before the line below sets it. The update pass is added if updates
        // were stopped while invisible or if nothing has been evaluated yet; in other cases
        // evaluating alone is enough.
        const bool forceUpdate =
            GetCullingModeValue() == AnimatorCullingMode::StopWhenInvisible || m_AvatarDataSet.memory->m_FirstEval;
        m_AvatarDataSet.memory->m_FirstEval = true;
        m_AvatarDataSet.memory->m_SkeletonPoseOutputReady = false;
        if (GetControllerPlayable() != nullptr)
        {
            Animator* self = this;
            const InstanceID id = GetInstanceID();
            if (forceUpdate)
                ProcessAnimators(&self, 1, true, false, true);
            // Behaviours run during processing may destroy this Animator. The ID is compared after
            // each pass, and members are not touched once it no longer resolves to this object.
            if (ResolveInstanceID(id) != self)
                return;
            ProcessAnimators(&self, 1, false, true, true);
            if (ResolveInstanceID(id) != self)
                return;
        }
    }
    SetBoundPlayStates();
}

void Animator::SetBoundPlayStates()
{
    // Invisibility pauses the sources just in the StopWhenInvisible mode; in the other modes they
    // are set to play regardless of m_Visible.
    const bool play = m_Visible || GetCullingModeValue() != AnimatorCullingMode::StopWhenInvisible;
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (PlayableOutput* output = ResolveOutput(bound.output))
            if (Playable* source = output->GetLiveSourcePlayable())
                source->SetPlayState(play ? 1 : 0);
}

// ---- Script operations -------------------------------------------------------------

int32_t Animator::StringToHash(const char* text)
{
    // Null gives 0. The unsigned checksum is returned as a signed value, and methods such as Play
    // and SetTrigger cast it back, so hashes above the signed range appear negative but still
    // match.
    if (text == nullptr)
        return 0;
    return static_cast<int32_t>(Crc32End(Crc32Update(Crc32Begin(), text, std::strlen(text))));
}

void Animator::Play(int32_t layer, int32_t stateNameHash, float normalizedTime)
{
    // Needs the Animator's own controller and playable, even though the state change then goes to
    // all collected controller playables, those of script outputs included.
    if (m_Controller.IsNull() || GetControllerPlayable() == nullptr || m_ControllerPlayables.empty())
        return;
    // Scripts reached from a state change may edit the list: walk a copy of
    // the handles.
    dynamic_array<PlayableHandle> handles(kMemTempAlloc);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        handles.PushBack(playable->GetHandle());
    for (const PlayableHandle& handle : handles)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(ResolvePlayable(handle)))
            playable->GotoState(layer, static_cast<uint32_t>(stateNameHash), false, normalizedTime, 0.0f, 0.0f);
}

int32_t Animator::SetTrigger(int32_t hash)
{
    if (m_BoundOutputs.empty())
        return 64;
    int32_t result = 0;
    // The call goes to all controllers and their result bits are combined, so results of 0 and 2
    // give 2 and one controller's report is not hidden by another's success. ResetTrigger does the
    // same.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        result |= playable->SetTrigger(static_cast<uint32_t>(hash));
    return result;
}

int32_t Animator::ResetTrigger(int32_t hash)
{
    if (m_BoundOutputs.empty())
        return 64;
    int32_t result = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        result |= playable->ResetTrigger(static_cast<uint32_t>(hash));
    return result;
}

bool Animator::FireStateMachineBehaviours(uint32_t mask)
{
    if (!m_HasStateMachineBehaviours)
        return false;
    const InstanceID id = GetInstanceID();
    // A behaviour may rebind this Animator, which rebuilds the list: walk the
    // handles and look each playable up again.
    dynamic_array<PlayableHandle> handles(kMemTempAlloc);
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        handles.PushBack(playable->GetHandle());
    bool sent = false;
    for (const PlayableHandle& handle : handles)
    {
        // Has no upper bound in the loop header, since the layer count is asked anew after each
        // round of scripts. The break moves on to the next handle, whereas a lost Animator or lost
        // bindings end the whole walk.
        for (int32_t layer = 0;; ++layer)
        {
            if (ResolveInstanceID(id) != this || !IsBound())
                return sent;
            auto* playable = static_cast<AnimatorControllerPlayable*>(ResolvePlayable(handle));
            if (playable == nullptr || !playable->HasBehaviours() || playable->GetFirstEval() == 0 ||
                layer >= playable->GetLayerCount())
                break;
            for (int32_t which = 0; which < 3; ++which)
            {
                playable = static_cast<AnimatorControllerPlayable*>(ResolvePlayable(handle));
                if (playable == nullptr || ResolveInstanceID(id) != this || !IsBound())
                    return sent;
                // Just the messages the caller asks for are looked at: pending bits 5 with mask 4
                // leave 4, so the message for bit 1 is not sent in this call.
                const uint32_t bits = static_cast<uint32_t>(playable->GetPendingStateMessages(layer, which)) & mask;
                if (bits == 0)
                    continue;
                AnimatorStateInfo info;
                if (!playable->GetAnimatorStateInfo(layer, playable->GetPendingStateInfoKind(layer, which), info))
                    continue;
                // Sends one message per set bit, lowest first, up to 16. The playable is resolved
                // again before each one because the previous message may have destroyed it, the
                // Animator or the bindings.
                for (uint32_t bit = 1; bit <= 16; bit <<= 1)
                {
                    if ((bits & bit) == 0)
                        continue;
                    playable = static_cast<AnimatorControllerPlayable*>(ResolvePlayable(handle));
                    if (playable == nullptr || ResolveInstanceID(id) != this || !IsBound())
                        return sent;
                    // The call stands left of the || so that it still runs once sent is already
                    // true.
                    sent = playable->SendStateMessage(info, layer, bit) || sent;
                }
            }
        }
    }
    return sent;
}

void Animator::ProcessOutputs(bool update, bool evaluate)
{
    Animator* self = this;
    // Runs the shared batch path for this single Animator; the two switches select the update pass
    // and the evaluation pass.
    ProcessAnimators(&self, 1, update, evaluate, false);
}

// ---- Stored form -------------------------------------------------------------------

template <typename TransferFunction>
void Animator::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    TransferField(transfer, "m_Avatar", m_Avatar);
    TransferField(transfer, "m_Controller", m_Controller);
    TransferField(transfer, "m_CullingMode", m_CullingMode);
    TransferField(transfer, "m_UpdateMode", m_UpdateMode);
    // Compiled just for the reader that can handle older versions; the other transfers do not
    // contain this branch.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Version 2 and older stored a physics switch in place of the update
        // mode; an update mode stored beside it does not count.
        if (transfer.IsVersionAtMost(2))
        {
            bool animatePhysics = false;
            TransferField(transfer, "m_AnimatePhysics", animatePhysics);
            const bool fixedStep = transfer.DidReadLastField() && animatePhysics;
            // Overwrites whatever was read into m_UpdateMode above. Version 2 data with the switch
            // on gives FixedStep; with the switch off or missing it gives ScaledFrame.
            m_UpdateMode =
                static_cast<int32_t>(fixedStep ? AnimatorUpdateMode::FixedStep : AnimatorUpdateMode::ScaledFrame);
        }
    }
    TransferField(transfer, "m_ApplyRootMotion", m_ApplyRootMotion, kSwitchMetaFlags);
    TransferField(transfer, "m_LinearVelocityBlending", m_LinearVelocityBlending, kSwitchMetaFlags);
    // The switches above are single bytes, and the alignment keeps the following data at its place
    // in the stored form. Moving fields across these calls changes the layout.
    TransferAlign(transfer);
    TransferField(transfer, "m_HasTransformHierarchy", m_HasTransformHierarchy, kSwitchMetaFlags);
    TransferField(transfer, "m_AllowConstantClipSamplingOptimization", m_AllowConstantClipSamplingOptimization,
                  kSwitchMetaFlags);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Animator)
