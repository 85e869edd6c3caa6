/*
 * Runs an animator controller inside a playable graph. Setting a controller creates input, memory
 * and workspace records from its constant, then builds a tree of mixers, clip playables and poses
 * sized by its layers and states. Each frame PrepareFrame evaluates the state machines, which
 * drive that tree, and Evaluate then samples it, exchanging curve-driven parameters with the value
 * arrays around the sampling. Records, tree and curve map all depend on one constant, so they are
 * torn down and rebuilt together when it changes. The remaining methods read or edit parameters,
 * weights, states and play requests kept in the records.
 */
#include "Runtime/animation/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/RuntimeAnimatorController.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"

namespace
{
// The value constants store their type as a plain uint32_t, so the enum values are converted once
// here for the comparisons further down.
constexpr uint32_t kFloatType = static_cast<uint32_t>(sorvik::ValueType::Float);
constexpr uint32_t kIntType = static_cast<uint32_t>(sorvik::ValueType::Int);
constexpr uint32_t kBoolType = static_cast<uint32_t>(sorvik::ValueType::Bool);
constexpr uint32_t kTriggerType = static_cast<uint32_t>(sorvik::ValueType::Trigger);

// The words of a layer's play request.
enum PlayRequestWord : uint32_t
{
    // A request is kept as raw 32-bit words: word 0 is a hash, words 1 to 4 carry the bits of
    // floats and word 5 is 0 or 1. GotoState writes them and PrepareStateMachineInput reads them
    // back, so both depend on these positions.
    kRequestStateHash = 0,
    kRequestNormalizedTime = 1,
    kRequestTransitionDuration = 2,
    kRequestTransitionOffset = 3,
    kRequestFixedTime = 4,
    kRequestFixedTimeFlag = 5,
};

// Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, not 1. memcpy does
// this without breaking the aliasing rules, and WordFloat is its exact reverse.
uint32_t FloatWord(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

float WordFloat(uint32_t word)
{
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

void LogControllerWarning(const std::string& message, InstanceID instanceID)
{
    EngineLog(message.c_str(), 0, "", 0, kLogModeWarning, instanceID);
}

// A new behaviour of the source's script class with the source's fields. The
// script object is bound to its engine object before its constructor runs, as
// a behaviour made by the scripting interface is, so the constructor finds
// itself created properly.
MonoBehaviour* CopyBehaviour(MonoBehaviour& source)
{
    ScriptingClassPtr klass = source.GetScriptClass();
    // Without a script class, or when no script object can be made, there is nothing to bind and
    // the result is null. CollectBehaviours then stores an empty reference in that place.
    ScriptingObjectPtr wrapper = klass != nullptr ? NewScriptObject(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    auto* copy = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    copy->SetScriptClass(klass, wrapper);
    // The copy is of use only when it is bound to this very script object. If the binding did not
    // take, the engine object is destroyed again rather than handed out half made.
    if (copy->GetInstance() != wrapper)
    {
        DestroyObject(copy);
        return nullptr;
    }
    // An exception from the constructor is logged and the copy is kept. The fields are copied
    // after the constructor has run, because in the other order the constructor's initial values
    // would overwrite those taken from the source.
    System::Object* thrown = nullptr;
    RuntimeApiObjectInitCatch(wrapper, &thrown);
    if (thrown != nullptr)
        LogScriptException(reinterpret_cast<ScriptingExceptionPtr>(thrown), copy->GetInstanceID(), nullptr);
    CopyObjectFields(source, *copy);
    return copy;
}

// A state can be asked for by the hash of its full path, its name or its path, and a match on one
// of the three is enough. GotoState uses this to see whether the requested state is the one
// already playing.
bool StateHasHash(const sorvik::StateConstant& state, uint32_t hash)
{
    return state.m_FullPathID == hash || state.m_NameID == hash || state.m_PathID == hash;
}

// The state mixer a state-machine mixer shows at an input.
AnimationMixerPlayable* StateMixerAt(const AnimationStateMachineMixerPlayable& mixer, int32_t input)
{
    // Callers test the result for null, because an input of a state-machine mixer may be a pose
    // instead of a state mixer, as input 2 is when the tree is built.
    return AnimationPlayableCast<AnimationMixerPlayable>(mixer.GetInput(input));
}

AnimationPosePlayable* PoseAt(const AnimationPlayable& playable, int32_t input)
{
    return AnimationPlayableCast<AnimationPosePlayable>(playable.GetInput(input));
}

// Connects output 0 of the source and then clears the topology flag on both ends, so that building
// the tree is not taken for a change somebody has to react to. SetController and
// OnControllerModified raise m_NeedsRebind for the whole rebuild instead. The consumer must
// already have the port, which is why callers add an empty input first.
void ConnectQuietly(Playable* source, AnimationPlayable* consumer, int32_t port)
{
    ConnectPlayables(source, consumer, 0, port);
    consumer->SetTopologyChanged(false);
    if (AnimationPlayable* animation = AnimationPlayableCast<AnimationPlayable>(source))
        animation->SetTopologyChanged(false);
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable(int32_t outputType)
    : AnimationPlayable(outputType)
{
    AddKind(kKind);
    // The traversal must not advance the sub-graph: the state machines drive
    // the clip playables' times.
    SetFlag(kEvaluateInputs, false);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // The curve values come from m_Allocator and not from the record arena, so DestroyRecords
    // would not free them.
    sorvik::DestroyValueArray(m_CurveValues, m_Allocator);
    DestroyRecords();
}

AnimatorControllerPlayable* AnimatorControllerPlayable::Create(PlayableGraph& graph, int32_t outputType)
{
    return CreatePlayable<AnimatorControllerPlayable>(graph, outputType);
}

RuntimeAnimatorController* AnimatorControllerPlayable::GetController() const
{
    return m_Controller.Resolve();
}

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // Setting the controller already in use does nothing. The second half of the test is for null:
    // a reference to a destroyed controller also resolves to null, yet IsNull() is false for it.
    // SetController(nullptr) must go on in that case, or the old records and tree would stay
    // behind.
    if (controller == GetController() && (controller != nullptr || m_Controller.IsNull()))
        return;
    // The curve map indexes the old controller's parameters.
    DeallocateBindings();
    DestroyControllerGraph();
    DestroyRecords();
    ReleaseBehaviours();
    m_Controller = controller;
    // The records come before the tree, since BuildControllerGraph takes the number of layers and
    // states from m_Constant and evaluates the default states into m_Memory. The behaviours are
    // collected only when the records could be made.
    CreateRecords();
    BuildControllerGraph();
    if (IsInitialized())
        CollectBehaviours();
    m_NeedsRebind = true;
    // State machine messages call scripts from inside the update, so a controller with behaviours
    // is not offered to the jobs, whatever its own multi-threading setting says.
    m_CanEvaluateInJob = controller != nullptr && controller->GetMultiThreadedStateMachine() && !HasBehaviours();
}

void AnimatorControllerPlayable::OnControllerModified()
{
    if (m_Constant == nullptr)
        return;
    RuntimeAnimatorController* controller = GetController();
    const sorvik::ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant() : nullptr;
    if (constant == m_Constant)
    {
        // The records stay, but a clip the controller lists may be going
        // away (the message comes from its destruction): the playing states
        // must not keep it until the next binding.
        OnClipsModified();
        return;
    }
    // The same teardown order as in SetController: first the bindings and tree that refer to the
    // records, then the records themselves.
    DeallocateBindings();
    DestroyControllerGraph();
    DestroyRecords();
    ReleaseBehaviours();
    // A controller being destroyed has already let go of its constant: it
    // gets no records, and no warning that it is not valid.
    if (constant != nullptr)
    {
        CreateRecords();
        BuildControllerGraph();
        if (IsInitialized())
            CollectBehaviours();
    }
    m_NeedsRebind = true;
    // IsInitialized() has to be tested first. Records exist only when a controller supplied a
    // constant, so a true result also means that controller is not null and may be dereferenced.
    m_CanEvaluateInJob = IsInitialized() && controller->GetMultiThreadedStateMachine() && !HasBehaviours();
}

void AnimatorControllerPlayable::OnClipsModified()
{
    if (m_Memory == nullptr)
        return;
    // The table must be refreshed before the drop, because it is the list the playing clips are
    // compared with. Parameters, current states and times are left as they are.
    RefreshClipTable();
    DropClipsMissingFromTable();
}

void AnimatorControllerPlayable::CollectBehaviours()
{
    RuntimeAnimatorController* controller = GetController();
    if (controller == nullptr)
        return;
    // m_Behaviours gets exactly one entry for each of the controller's references, missing ones
    // included, because the behaviour description addresses it by position. With references A,
    // missing, C, index 2 must still reach C.
    for (const PPtr<MonoBehaviour>& reference : controller->GetBehaviours())
    {
        auto* source = ObjectCast<MonoBehaviour>(ResolveInstanceID(reference.GetInstanceID()));
        const MonoScriptCache* cache = source != nullptr ? source->GetScriptCache() : nullptr;
        // Behaviours whose script is marked as shared between animators are used directly, so
        // their fields are common to all playables of the controller. The others are copied to
        // give each playable its own fields. A source that does not resolve also goes this way and
        // leaves an empty reference.
        if (source == nullptr || (cache != nullptr && cache->sharedBetweenAnimators))
        {
            m_Behaviours.PushBack(PPtr<MonoBehaviour>(source));
            continue;
        }
        MonoBehaviour* copy = CopyBehaviour(*source);
        if (copy != nullptr)
        {
            // Hidden and never saved: the copy belongs to this playable.
            copy->SetHideFlags(kBehaviourCopyHideFlags);
            // Only copies are noted for destruction. The shared sources stay out of this list, so
            // ReleaseBehaviours does not touch them.
            m_BehaviourCopies.PushBack(copy->GetInstanceID());
        }
        m_Behaviours.PushBack(PPtr<MonoBehaviour>(copy));
    }
}

void AnimatorControllerPlayable::ReleaseBehaviours()
{
    // The copies go under the destruction rules, so their scripts see
    // OnDisable/OnDestroy as any destroyed behaviour does. A script run there
    // may come back here: the lists are taken out first.
    dynamic_array<InstanceID> copies(std::move(m_BehaviourCopies));
    // The member gets a newly made empty array, so nothing depends on the state in which the move
    // left the old one.
    m_BehaviourCopies = dynamic_array<InstanceID>(kMemDynamicArray);
    m_Behaviours.Clear();
    OwnerServiceSlot<IDestroyObjectWithRulesService>& rules = DestroyObjectWithRulesServiceSlot();
    for (InstanceID id : copies)
    {
        // Each ID is resolved just before its use, because a script run by an earlier destruction
        // may already have destroyed a later copy.
        Object* copy = ResolveInstanceID(id);
        if (copy == nullptr)
            continue;
        // The service may not be registered. The copies are then destroyed directly, so they do
        // not leak.
        if (rules.IsPresent())
            rules.Get().DestroyObjectWithRules(copy, false);
        else
            DestroyObject(copy);
    }
}

void AnimatorControllerPlayable::SetBehaviourAnimator(Animator* animator)
{
    // The ID is kept and not the object, with 0 for no Animator. The cached pointer belongs to the
    // former Animator and has to go with it.
    m_BehaviourAnimator = animator != nullptr ? animator->GetInstanceID() : 0;
    m_BehaviourAnimatorFound = nullptr;
}

Animator* AnimatorControllerPlayable::GetBehaviourAnimator() const
{
    if (m_BehaviourAnimator == 0)
        return nullptr;
    // The cached pointer is used only while no object has been removed from the ID map since it
    // was found. A removal of some quite different object also forces a new lookup: found at count
    // 41, it is returned while the count is 41 and resolved again at 42. This spares a lookup on
    // each of the many calls without keeping a dangling pointer.
    const uint64_t removals = InstanceIDMapRemovalCount();
    if (m_BehaviourAnimatorFound != nullptr && m_BehaviourAnimatorRemovals == removals)
        return m_BehaviourAnimatorFound;
    // Only a found Animator is kept: a missing one may still be loaded.
    m_BehaviourAnimatorFound = ObjectCast<Animator>(ResolveInstanceID(m_BehaviourAnimator));
    m_BehaviourAnimatorRemovals = removals;
    return m_BehaviourAnimatorFound;
}

bool AnimatorControllerPlayable::EventSink::IsAlive() const
{
    // A playable that was given no Animator counts as alive, since there is none to lose. One that
    // was given an Animator is alive as long as that Animator can still be found.
    return m_Owner.m_BehaviourAnimator == 0 || m_Owner.GetBehaviourAnimator() != nullptr;
}

void AnimatorControllerPlayable::EventSink::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex,
                                                                    int32_t messageBits)
{
    // The bits may hold both messages at once. Each is sent by its own call, enter before exit,
    // and without a state info, since these messages carry the path hash instead.
    for (uint32_t bit : {sorvik::kStateMachineEnterMessage, sorvik::kStateMachineExitMessage})
        if ((static_cast<uint32_t>(messageBits) & bit) != 0)
            m_Owner.SendBehaviourMessage(nullptr, fullPathID, layerIndex, bit);
}

// Calls one message on the behaviours attached to a path hash on a layer. The result is true when
// at least one script method ran without throwing, so false can mean that there was no Animator,
// no matching range or no method, or that each call threw.
bool AnimatorControllerPlayable::SendBehaviourMessage(const AnimatorStateInfo* state, uint32_t pathHash, int32_t layer,
                                                      uint32_t messageID)
{
    RuntimeAnimatorController* controller = GetController();
    Animator* animator = GetBehaviourAnimator();
    if (controller == nullptr || animator == nullptr || m_Behaviours.empty())
        return false;
    const StateMachineBehaviourVectorDescription& description = controller->GetBehaviourDescription();
    const StateBehaviourRange* range = nullptr;
    // Both parts of the key must match, because the same path hash can occur on several layers.
    // The first matching range is used and later ones are not looked at.
    for (const StateBehaviourRange& entry : description.m_StateMachineBehaviourRanges)
        if (entry.first.m_StateID == pathHash && entry.first.m_LayerIndex == layer)
        {
            range = &entry;
            break;
        }
    if (range == nullptr)
        return false;
    const InstanceID animatorID = animator->GetInstanceID();
    // The range covers positions in m_StateMachineBehaviourIndices, and the values found there
    // index m_Behaviours. With start 2 and count 3, positions 2, 3 and 4 are visited; if these
    // hold 5, 0 and 1, behaviours 5, 0 and 1 are called in that order.
    const uint32_t start = range->second.m_StartIndex;
    const uint32_t end = start + range->second.m_Count;
    const int32_t slot = sorvik::StateMachineBehaviourSlot(messageID);
    // This decides the arguments. Messages in the slots below this limit pass the Animator, the
    // state info and the layer; those in later slots pass the Animator and the path hash.
    const bool stateMessage = slot >= 0 && slot < sorvik::kFirstStateMachineBehaviourSlot + 5;
    AnimatorStateInfo info = state != nullptr ? *state : AnimatorStateInfo();
    // The script value of this playable: its handle's node and version.
    struct
    {
        void* node;
        int32_t version;
    } self{GetHandle().node, static_cast<int32_t>(GetHandle().version)};
    bool completed = false;
    for (uint32_t position = start; position < end; ++position)
    {
        // A script may have destroyed the Animator (or this playable with its
        // graph) in the call before.
        Animator* live = ObjectCast<Animator>(ResolveInstanceID(animatorID));
        // A lost Animator or playable, or the end of the index list, ends the whole loop. The
        // tests after this one concern a single behaviour and just move on to the next.
        if (live == nullptr || IsDestroyed() || position >= description.m_StateMachineBehaviourIndices.size())
            break;
        const uint32_t index = description.m_StateMachineBehaviourIndices[position];
        if (index >= m_Behaviours.size())
            continue;
        auto* behaviour = ObjectCast<MonoBehaviour>(ResolveInstanceID(m_Behaviours[index].GetInstanceID()));
        if (behaviour == nullptr || !behaviour->HasLiveInstance() || !behaviour->GetEnabled())
            continue;
        if (slot < 0)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "Unknow Message ID: %x", messageID);
            LogControllerWarning(text, animatorID);
            continue;
        }
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        // The method list may be shorter than the slot, or its entry may be empty. Both mean that
        // the script has no method for this message, and the behaviour is skipped without a
        // warning.
        ScriptingMethodPtr method = cache != nullptr && cache->methods.size() > static_cast<size_t>(slot)
                                        ? cache->GetMethod(slot).method
                                        : nullptr;
        if (method == nullptr)
            continue;
        ScriptCall call;
        call.InitForObject(behaviour->GetInstance(), method);
        call.PushObject(ScriptWrapperOf(live));
        if (stateMessage)
        {
            call.PushStruct(&info);
            call.PushInt32(layer);
        }
        else
            call.PushInt32(static_cast<int32_t>(pathHash));
        // The playable's handle is an extra last argument, pushed only for methods that declare
        // it. A state message then has four parameters (Animator, info, layer, playable) and a
        // state machine message three (Animator, hash, playable). Pushing it for the shorter form
        // would give the method more arguments than it takes.
        if (MethodParameterCount(method) == (stateMessage ? 4 : 3))
            call.PushStruct(&self);
        call.SetInstanceID(behaviour->GetInstanceID());
        ScriptingExceptionPtr exception = nullptr;
        call.Run(&exception);
        // A script that throws does not stop the others, and does not take back an earlier
        // success.
        completed = completed || exception == nullptr;
    }
    return completed;
}

// Reads the messages the last evaluation left in the state machine's output. For which, 0 is the
// current state, 1 the next one, and other values the exit messages. Without records or output
// there is nothing pending and the result is 0.
int32_t AnimatorControllerPlayable::GetPendingStateMessages(int32_t layer, int32_t which) const
{
    const sorvik::LayerConstant* constant = GetLayerConstant(layer);
    if (constant == nullptr || m_Workspace == nullptr ||
        constant->m_StateMachineIndex >= m_Workspace->m_StateMachineCount)
        return 0;
    const sorvik::StateMachineOutput* output = m_Workspace->m_StateMachineOutput[constant->m_StateMachineIndex];
    if (output == nullptr)
        return 0;
    const int32_t word = which == 0   ? output->currentMessages
                         : which == 1 ? output->nextMessages
                                      : output->exitMessages;
    // The result holds real message bits only: the kStateMessageNone marker is taken out, whether
    // it stands alone or together with others.
    return word == sorvik::kStateMessageNone ? 0 : word & ~sorvik::kStateMessageNone;
}

// Tells which state a pending message of GetPendingStateMessages is about. The result uses the
// numbering of GetAnimatorStateInfo: 0 for the current state, 1 for the next, 2 for the exit state
// and 3 for the interrupted one.
int32_t AnimatorControllerPlayable::GetPendingStateInfoKind(int32_t layer, int32_t which) const
{
    if (which == 2)
        return 3;
    const sorvik::LayerConstant* constant = GetLayerConstant(layer);
    bool completed = false;
    if (constant != nullptr && m_Workspace != nullptr &&
        constant->m_StateMachineIndex < m_Workspace->m_StateMachineCount)
        if (const sorvik::StateMachineOutput* output = m_Workspace->m_StateMachineOutput[constant->m_StateMachineIndex])
            completed = output->transitionCompleted;
    // When the transition was completed in this update, the roles have already moved on: the state
    // that was current is now the exit state (2), and the one that was next is now current (0).
    // Without a completed transition the answers are plainly 0 and 1.
    if (which == 0)
        return completed ? 2 : 0;
    return completed ? 0 : 1;
}

void AnimatorControllerPlayable::CreateRecords()
{
    RuntimeAnimatorController* controller = GetController();
    if (controller == nullptr)
        return;
    m_Constant = controller->GetControllerConstant();
    // m_Constant stays null here, and the playable remains uninitialized. The parameter, layer and
    // state methods test for that and return their failure values.
    if (m_Constant == nullptr)
    {
        LogControllerWarning("The Animator Controller (" + std::string(controller->GetName()) +
                                 ") you have used is not valid. Animations will not play",
                             controller->GetInstanceID());
        return;
    }
    {
        // A rehearsal: the three records are created and destroyed on an allocator that adds up
        // their sizes, so that the arena can be reserved in one piece. The calls must stay the
        // same as the real ones below, or the reserved size no longer fits the records.
        sorvik::memory::SizingAllocator sizing(m_Allocator);
        sorvik::DestroyControllerLayerInput(sorvik::CreateControllerLayerInput(*m_Constant, sizing), sizing);
        sorvik::DestroyControllerMemory(sorvik::CreateControllerMemory(*m_Constant, sizing), sizing);
        sorvik::DestroyControllerWorkspace(sorvik::CreateControllerWorkspace(*m_Constant, sizing), sizing);
        m_RecordArena.Reserve(sizing.GetSize());
    }
    m_LayerInput = sorvik::CreateControllerLayerInput(*m_Constant, m_RecordArena);
    m_Memory = sorvik::CreateControllerMemory(*m_Constant, m_RecordArena);
    m_Workspace = sorvik::CreateControllerWorkspace(*m_Constant, m_RecordArena);
    // Either all three records exist or none does. DestroyRecords also clears m_Constant, so a
    // partial failure looks just like having no controller constant.
    if (m_LayerInput == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
    {
        DestroyRecords();
        return;
    }
    // The state machines read the parameters and mark consumed triggers
    // through their workspaces.
    for (uint32_t i = 0; i < m_Workspace->m_StateMachineCount; ++i)
        if (sorvik::StateMachineWorkspace* workspace = m_Workspace->m_StateMachineWorkspace[i])
        {
            // m_Values of the constant is the parameter layout, not the current values. All
            // machines get the same flag array for triggers, so a trigger marked by one of them is
            // still marked when UpdateStateMachines looks after the last machine has run.
            workspace->values = m_Constant->m_Values.Get();
            workspace->triggerResetFlags = m_Workspace->m_BoolValues;
            workspace->triggerResetCount = m_Workspace->m_BoolValueCount;
            workspace->blendTrees.evaluator = &m_BlendTrees;
        }
}

void AnimatorControllerPlayable::DestroyRecords()
{
    sorvik::DestroyControllerLayerInput(m_LayerInput, m_RecordArena);
    sorvik::DestroyControllerMemory(m_Memory, m_RecordArena);
    sorvik::DestroyControllerWorkspace(m_Workspace, m_RecordArena);
    // The arena is released last, because the records being destroyed live in it. The pointers are
    // cleared so that another call, such as the destructor's after Release, finds nulls.
    // m_Constant is merely forgotten: it belongs to the controller.
    m_RecordArena.Release();
    m_LayerInput = nullptr;
    m_Memory = nullptr;
    m_Workspace = nullptr;
    m_Constant = nullptr;
}

AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    // Asked several times a frame: the first input is read from this
    // playable's ports and checked against the handle without reading the
    // handle's node (a live input holds its node, so it is the handle's
    // target exactly when its node and version are the handle's).
    Playable* mixer = GetInput(0);
    if (mixer == nullptr || mixer->IsDestroyed() || !mixer->IsNamedBy(m_LayerMixerHandle))
        return nullptr;
    // The cast needs no type check, because the handle was taken from the layer mixer that
    // BuildControllerGraph created.
    return static_cast<AnimationLayerMixerPlayable*>(mixer);
}

void AnimatorControllerPlayable::DestroyControllerGraph()
{
    Playable* mixer = ResolvePlayable(m_LayerMixerHandle);
    // The mixer is reached through its handle, since the graph may have destroyed it before this
    // call. Destroying its subtree removes the layers, states, clips and poses below it as well.
    if (mixer != nullptr && !mixer->IsDestroyed() && GetGraph() != nullptr)
        DestroySubtree(*GetGraph(), m_LayerMixerHandle);
    m_LayerMixerHandle = PlayableHandle{};
    // These lists hold bare pointers into the tree that has just gone, so they must be emptied in
    // the same step.
    m_StateMachineMixers.Clear();
    m_StateMachineMixerViews.Clear();
    m_MachineMixerEntries.Clear();
    m_StateClips.Clear();
}

void AnimatorControllerPlayable::BuildControllerGraph()
{
    DestroyControllerGraph();
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr || m_Constant == nullptr || m_Memory == nullptr)
        return;
    // The whole tree in one run of the graph's storage: the layer mixer, then
    // each layer's state machine mixer, its two state mixers each followed by
    // its inputs and its pose, in the order a frame's walk visits them.
    const uint32_t layerCount = m_Constant->m_LayerArray.size();
    // A layer's states: one clip playable each in both state mixers.
    auto stateCountOf = [this](uint32_t layerIndex) -> uint32_t
    {
        // A layer whose machine index lies past the array, or whose machine is null, counts as
        // having no states. It still gets its mixers, each with a pose as its sole input.
        const uint32_t j = m_Constant->m_LayerArray[layerIndex]->m_StateMachineIndex;
        const sorvik::StateMachineConstant* machine =
            j < m_Constant->m_StateMachineArray.size() ? m_Constant->m_StateMachineArray[j].Get() : nullptr;
        return machine != nullptr ? machine->m_StateConstantArray.size() : 0u;
    };
    {
        // This sum must follow what the loop further down creates. A layer with 3 states takes 12
        // playables: a state machine mixer, two state mixers, the mixer's pose, and for each state
        // mixer 3 clip playables and a pose.
        size_t bytes = PlayableStorageSize<AnimationLayerMixerPlayable>();
        for (uint32_t i = 0; i < layerCount; ++i)
        {
            const size_t stateCount = stateCountOf(i);
            bytes += PlayableStorageSize<AnimationStateMachineMixerPlayable>() +
                     2 * PlayableStorageSize<AnimationMixerPlayable>() + PlayableStorageSize<AnimationPosePlayable>() +
                     2 * (stateCount * PlayableStorageSize<AnimationClipPlayable>() +
                          PlayableStorageSize<AnimationPosePlayable>());
        }
        graph->ReservePlayableStorage(bytes);
    }
    AnimationLayerMixerPlayable* layerMixer = AnimationLayerMixerPlayable::Create(*graph, GetOutputType());
    if (layerMixer == nullptr)
        return;
    // The port is added once. On a later rebuild it is already there and takes the new mixer,
    // which GetLayerMixer expects at input 0.
    if (GetInputCount() == 0)
        SetInput(nullptr, -1);
    ConnectQuietly(layerMixer, this, 0);
    m_LayerMixerHandle = layerMixer->GetHandle();

    const uint32_t machineCount = m_Constant->m_StateMachineArray.size();
    // One row for each state machine, with one place for each of its motion sets. The places stay
    // null until a layer claims them. The views carry the same pointers, and their rows are what
    // the state machine evaluation receives as its mixers.
    m_StateMachineMixers.Resize(machineCount);
    m_StateMachineMixerViews.Resize(machineCount);
    for (uint32_t j = 0; j < m_StateMachineMixers.size() && j < m_StateMachineMixerViews.size(); ++j)
    {
        const sorvik::StateMachineConstant* machine = m_Constant->m_StateMachineArray[j].Get();
        m_StateMachineMixers[j].ResizeFill(machine != nullptr ? machine->m_MotionSetCount : 0u, nullptr);
        m_StateMachineMixerViews[j].ResizeFill(m_StateMachineMixers[j].size(), nullptr);
    }

    dynamic_array<Playable*> stateInputs[2] = {dynamic_array<Playable*>(kMemTempAlloc),
                                               dynamic_array<Playable*>(kMemTempAlloc)};
    // Every layer's mixer with its state mixers and their clips, whether or
    // not a later layer takes its place in m_StateMachineMixers.
    dynamic_array<MachineMixerEntry> builtMixers(kMemTempAlloc);
    // The clips of all layers go into one list, and an entry's first and count mark its part of
    // it. With two states per layer, the first layer's state mixers have the runs 0 to 1 and 2 to
    // 3, and the next layer starts at 4.
    dynamic_array<AnimationClipPlayable*> builtClips(kMemTempAlloc);
    for (uint32_t i = 0; i < layerCount; ++i)
    {
        const sorvik::LayerConstant& layer = *m_Constant->m_LayerArray[i];
        const uint32_t j = layer.m_StateMachineIndex;
        const uint32_t m = layer.m_StateMachineMotionSetIndex;
        // The mixers made here show no interrupted transition, so the memory must not claim one.
        // Otherwise GetAnimatorClipInfo would refuse the next state and each update would ask for
        // the evaluation info.
        if (sorvik::StateMachineMemory* stateMemory = GetStateMachineMemory(j))
            stateMemory->m_InInterruptedTransition = false;
        AnimationStateMachineMixerPlayable* mixer = AnimationStateMachineMixerPlayable::Create(*graph, GetOutputType());
        if (mixer == nullptr)
            continue;
        layerMixer->SetInput(nullptr, -1);
        ConnectQuietly(mixer, layerMixer, static_cast<int32_t>(i));
        // Layer 0 is the base and plays at full weight whatever weight is stored for it. The
        // stored weights matter from layer 1 on.
        layerMixer->SetInputWeight(static_cast<int32_t>(i), i == 0 ? 1.0f : m_Memory->m_LayerWeights.Get()[i]);

        const uint32_t stateCount = stateCountOf(i);
        // Made in walking order; connected below in the order the tree has
        // always been connected.
        AnimationMixerPlayable* states[2] = {nullptr, nullptr};
        for (int32_t s = 0; s < 2; ++s)
        {
            states[s] = AnimationMixerPlayable::Create(*graph, GetOutputType());
            stateInputs[s].Clear();
            if (states[s] == nullptr)
                continue;
            // One clip playable per state, then the pose shown when no clip
            // is weighted.
            for (uint32_t k = 0; k <= stateCount; ++k)
                stateInputs[s].PushBack(k < stateCount ? static_cast<Playable*>(AnimationClipPlayable::Create(*graph))
                                                       : static_cast<Playable*>(AnimationPosePlayable::Create(*graph)));
        }
        AnimationPosePlayable* pose = AnimationPosePlayable::Create(*graph, GetOutputType());
        Playable* inputs[3] = {states[0], states[1], pose};
        for (int32_t k = 0; k < 3; ++k)
        {
            mixer->SetInput(nullptr, -1);
            ConnectQuietly(inputs[k], mixer, k);
        }
        // Slot 2 is the pose connected above. It must not start as 0, because a current slot of 0
        // tells CollectAnimationEvents and GetAnimatorClipInfo that input 0 holds a frozen pose
        // and has no clips.
        mixer->SetCurrentSlot(2);
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);

        MachineMixerEntry built;
        built.mixer = mixer;
        built.machine = j;
        for (int32_t s = 0; s < 2; ++s)
        {
            AnimationMixerPlayable* state = states[s];
            if (state == nullptr)
                continue;
            built.states[s].state = state;
            built.states[s].first = static_cast<uint32_t>(builtClips.size());
            // The loop runs one past the states: with 3 states, inputs 0 to 2 are clip playables
            // and input 3 is the pose. That last input is why other methods take GetInputCount() -
            // 1 as the number of clips. All weights start at 0 and the state machine evaluation
            // sets them.
            for (uint32_t k = 0; k <= stateCount; ++k)
            {
                Playable* input = stateInputs[s][k];
                state->SetInput(nullptr, -1);
                ConnectQuietly(input, state, static_cast<int32_t>(k));
                state->SetInputWeight(static_cast<int32_t>(k), 0.0f);
                if (k < stateCount)
                    builtClips.PushBack(AnimationPlayableCast<AnimationClipPlayable>(input));
            }
            built.states[s].count = static_cast<uint32_t>(builtClips.size()) - built.states[s].first;
        }
        builtMixers.PushBack(built);
        // Two layers may name the same machine and motion set; the later one then takes the place.
        // A motion set past the row leaves the layer in the tree without being listed, so the
        // state machine does not drive it.
        if (j < m_StateMachineMixerViews.size() && m < m_StateMachineMixerViews[j].size())
        {
            m_StateMachineMixers[j][m] = mixer;
            m_StateMachineMixerViews[j][m] = mixer;
        }
    }

    // The flat run of the mixers as m_StateMachineMixers lists them.
    for (uint32_t j = 0; j < m_StateMachineMixers.size(); ++j)
        for (AnimationStateMachineMixerPlayable* mixer : m_StateMachineMixers[j])
        {
            if (mixer == nullptr)
                continue;
            MachineMixerEntry entry;
            entry.mixer = mixer;
            entry.machine = j;
            for (const MachineMixerEntry& built : builtMixers)
                if (built.mixer == mixer)
                    for (int32_t s = 0; s < 2; ++s)
                    {
                        // The runs are copied and renumbered, because a mixer replaced by a later
                        // layer is left out of m_StateClips. A run that began at 6 in the
                        // temporary list may begin at 0 here, while its count stays the same.
                        entry.states[s] = built.states[s];
                        entry.states[s].first = static_cast<uint32_t>(m_StateClips.size());
                        for (uint32_t k = 0; k < built.states[s].count; ++k)
                            m_StateClips.PushBack(builtClips[built.states[s].first + k]);
                    }
            m_MachineMixerEntries.PushBack(entry);
        }
    // While this count stays the same, no playable has lost a source since the lists were made,
    // and AfterStateMachineUpdate may compare inputs with the listed clips instead of casting each
    // one.
    m_StateClipsSourceLosses = PlayableSourceLossCount();

    // The default states' clips go into the clip playables.
    RefreshClipTable();
    for (uint32_t j = 0; j < machineCount && j < m_StateMachineMixerViews.size(); ++j)
    {
        const sorvik::StateMachineConstant* machine = m_Constant->m_StateMachineArray[j].Get();
        sorvik::StateMachineMemory* stateMemory = GetStateMachineMemory(j);
        if (machine == nullptr || stateMemory == nullptr || j >= m_Workspace->m_StateMachineCount)
            continue;
        sorvik::StateMachineInput input;
        PrepareStateMachineInput(j, 0.0f, input);
        // PrepareStateMachineInput has set the speed from m_LayerInput->m_Weight. The default
        // states are set up at normal speed instead, and with a time step of 0, so nothing
        // advances while the tree is built.
        input.speed = 1.0f;
        sorvik::StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[j];
        output.mixers = m_StateMachineMixerViews[j].data();
        sorvik::EvaluateStateMachineCurrentState(*machine, input, output, *stateMemory,
                                                 *m_Workspace->m_StateMachineWorkspace[j]);
    }
    ApplyLayerWeights();
}

// Gives null without records or for an index past the end, so callers may pass a layer's machine
// index as it is stored and test the result.
sorvik::StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(uint32_t machine) const
{
    if (m_Memory == nullptr || machine >= m_Memory->m_StateMachineCount)
        return nullptr;
    return m_Memory->m_StateMachineMemory.Get()[machine].Get();
}

const sorvik::LayerConstant* AnimatorControllerPlayable::GetLayerConstant(int32_t layer) const
{
    if (m_Constant == nullptr || layer < 0 || static_cast<uint32_t>(layer) >= m_Constant->m_LayerArray.size())
        return nullptr;
    return m_Constant->m_LayerArray[static_cast<uint32_t>(layer)].Get();
}

// A clip's position in the table is the clip ID that blend tree leaves use. A clip that does not
// resolve therefore keeps its place as null, with ID 0, instead of shifting those after it.
void AnimatorControllerPlayable::RefreshClipTable()
{
    m_ClipTable.Clear();
    m_ClipTableIDs.Clear();
    // Goes with the bare pointers below: once the removal count differs, they may point to
    // destroyed clips and the IDs have to be used.
    m_ClipTableRemovals = InstanceIDMapRemovalCount();
    if (RuntimeAnimatorController* controller = GetController())
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
        {
            AnimationClip* resolved = clip.Resolve();
            m_ClipTable.PushBack(resolved);
            m_ClipTableIDs.PushBack(resolved != nullptr ? resolved->GetInstanceID() : 0);
        }
}

void AnimatorControllerPlayable::DropClipsMissingFromTable()
{
    for (const dynamic_array<AnimationStateMachineMixerPlayable*>& sets : m_StateMachineMixers)
        for (AnimationStateMachineMixerPlayable* mixer : sets)
        {
            if (mixer == nullptr)
                continue;
            // Every state mixer, the one an interruption set aside included.
            for (int32_t slot = 0; slot < mixer->GetInputCount(); ++slot)
            {
                AnimationMixerPlayable* state = StateMixerAt(*mixer, slot);
                if (state == nullptr)
                    continue;
                for (int32_t k = 0; k < state->GetInputCount(); ++k)
                {
                    auto* clip = AnimationPlayableCast<AnimationClipPlayable>(state->GetInput(k));
                    if (clip == nullptr || clip->GetAnimationClip() == nullptr)
                        continue;
                    // Only pointers are compared, so a clip already on its way out is not read.
                    // The clip playable itself stays in the tree with no clip, and its place and
                    // weight remain valid for the state machine.
                    if (std::find(m_ClipTable.begin(), m_ClipTable.end(), clip->GetAnimationClip()) ==
                        m_ClipTable.end())
                        clip->SetClip(nullptr);
                }
            }
        }
}

bool AnimatorControllerPlayable::AnyTableClipHasEvents() const
{
    // The stored pointers are used only while no object has been removed since the table was
    // filled. After a removal each clip is looked up again by its ID, so a destroyed one comes out
    // as null and is skipped.
    const bool unchanged = InstanceIDMapRemovalCount() == m_ClipTableRemovals;
    for (size_t i = 0; i < m_ClipTable.size(); ++i)
    {
        const AnimationClip* clip =
            unchanged ? m_ClipTable[i] : ObjectCast<AnimationClip>(FindInstanceIDInMemory(m_ClipTableIDs[i]));
        if (clip != nullptr && clip->HasEvents())
            return true;
    }
    return false;
}

void AnimatorControllerPlayable::PrepareStateMachineInput(uint32_t machine, float deltaTime,
                                                          sorvik::StateMachineInput& input)
{
    input.deltaTime = deltaTime;
    input.clipTable = {m_ClipTable.data(), static_cast<uint32_t>(m_ClipTable.size())};
    input.speed = m_LayerInput->m_Weight;
    input.values = m_Memory->m_Values.Get();
    input.firstEvaluation = m_Memory->m_FirstEval;
    input.events = &m_EventSink;

    const sorvik::StateMachineConstant* constant = m_Constant->m_StateMachineArray[machine].Get();
    const uint32_t motionSets = constant != nullptr ? constant->m_MotionSetCount : 0u;
    m_MotionSetWeights.ResizeFill(motionSets, 0.0f);
    // The weights are shared by all machines, and the previous machine's values are still in them.
    // Motion sets that no layer claims must read as 0.
    std::fill(m_MotionSetWeights.begin(), m_MotionSetWeights.end(), 0.0f);
    const uint32_t layerCount = m_Constant->m_LayerArray.size();
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const sorvik::LayerConstant& layer = *m_Constant->m_LayerArray[l];
        if (layer.m_StateMachineIndex != machine || layer.m_StateMachineMotionSetIndex >= motionSets)
            continue;
        float weight = 0.0f;
        // Motion set 0 is the layer that owns the machine; the others belong to synced layers,
        // which influence timing only when they ask for it. With layer 0 on set 0, layer 1 on set
        // 1 affecting timing at weight 0.5, and layer 2 on set 2 not affecting it, the weights are
        // 1, 0.5 and 0.
        if (layer.m_StateMachineMotionSetIndex == 0)
        {
            weight = 1.0f;
            // The last layer running the machine's first motion set asks for
            // its play requests.
            const sorvik::ControllerLayerInputEntry& request = m_LayerInput->m_Layers[l];
            input.gotoRequest.stateID = request.words[kRequestStateHash];
            input.gotoRequest.normalizedTime = WordFloat(request.words[kRequestNormalizedTime]);
            input.gotoRequest.transitionDuration = WordFloat(request.words[kRequestTransitionDuration]);
            input.gotoRequest.transitionTime = WordFloat(request.words[kRequestTransitionOffset]);
            input.gotoRequest.fixedTime = WordFloat(request.words[kRequestFixedTime]);
            input.gotoRequest.fixedDuration = request.words[kRequestFixedTimeFlag] != 0;
            input.layerIndex = static_cast<int32_t>(l);
        }
        else if (layer.m_SyncedLayerAffectsTiming)
            weight = m_Memory->m_LayerWeights.Get()[l];
        m_MotionSetWeights[layer.m_StateMachineMotionSetIndex] = weight;
    }
    // The input borrows this array, as it does the clip table and the parameter values. The next
    // call for another machine refills the array, so an input must be evaluated before the next
    // one is prepared.
    input.motionSetWeights = m_MotionSetWeights.data();
}

void AnimatorControllerPlayable::PrepareFrame(PlayableTraversalNode& node)
{
    // The initialization test comes first because m_Memory is read last. During playback the state
    // machines are not advanced, and without a layer mixer there is no tree for them to drive.
    if (!IsInitialized() || GetLayerMixer() == nullptr || m_Memory->m_InPlayback)
        return;
    const float deltaTime = node.frameData != nullptr ? static_cast<float>(node.frameData->deltaTime) : 0.0f;
    // The first step with a non-zero time takes the mark from 0 to 1, and AdvanceFirstEval later
    // takes it to 2. An update with a zero step leaves it at 0, so it does not use up the first
    // real evaluation.
    if (deltaTime != 0.0f && m_Memory->m_FirstEval == 0)
        m_Memory->m_FirstEval = 1;
    UpdateStateMachines(deltaTime);

    // Tell the root of the animation tree above that this sub-graph wants a
    // rebind or a capture.
    Playable* root = this;
    // The walk goes up as long as the consumer is an animation playable, and stops below the first
    // of another kind. Without such a consumer the root is this playable itself, and the flags are
    // set here.
    while (Playable* consumer = root->GetOutputConsumer())
    {
        if (consumer->GetOutputType() != kPlayableOutputTypeAnimation)
            break;
        root = consumer;
    }
    if (AnimationPlayable* animationRoot = AnimationPlayableCast<AnimationPlayable>(root))
    {
        if (IsStale())
            animationRoot->SetChildNeedsRebind(true);
        if (m_NeedsEvaluationInfo)
            animationRoot->SetNeedsEvaluationInfo(true);
    }
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    m_NeedsEvaluationInfo = false;
    // The trigger marks are cleared once before the first machine and then gathered over all of
    // them. The triggers themselves are reset after the loop, so two machines can both take a
    // transition on the same trigger in one update. Clearing inside the loop would lose the marks
    // of the earlier machines.
    if (m_Workspace->m_BoolValues != nullptr)
        std::memset(m_Workspace->m_BoolValues, 0, m_Workspace->m_BoolValueCount);

    const uint32_t machineCount =
        std::min<uint32_t>(m_Constant->m_StateMachineArray.size(), m_Workspace->m_StateMachineCount);
    for (uint32_t j = 0; j < machineCount && j < m_StateMachineMixerViews.size(); ++j)
    {
        const sorvik::StateMachineConstant* machine = m_Constant->m_StateMachineArray[j].Get();
        sorvik::StateMachineMemory* stateMemory = GetStateMachineMemory(j);
        if (machine == nullptr || stateMemory == nullptr)
            continue;
        sorvik::StateMachineInput input;
        PrepareStateMachineInput(j, deltaTime, input);
        sorvik::StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[j];
        output.mixers = m_StateMachineMixerViews[j].data();
        sorvik::EvaluateStateMachine(*machine, input, output, *stateMemory, *m_Workspace->m_StateMachineWorkspace[j]);
        AfterStateMachineUpdate(j);
        // An abort skips the remaining machines. The triggers used so far and the layer weights
        // are still settled below for those that did run.
        if (sorvik::StateMachineAborted(input))
            break;
    }

    // Triggers a taken transition tested are consumed.
    if (const sorvik::ValueArrayConstant* layout = m_Constant->m_Values.Get())
        if (sorvik::ValueArray* values = m_Memory->m_Values.Get())
            for (const sorvik::ValueConstant& value : layout->m_ValueArray)
                if (value.m_Type == kTriggerType && value.m_Index < m_Workspace->m_BoolValueCount &&
                    m_Workspace->m_BoolValues[value.m_Index] != 0 && value.m_Index < values->m_BoolValues.size())
                    values->m_BoolValues[value.m_Index] = false;
    // Has to follow the machines, because it reads the motion set weights in their memory.
    ApplyLayerWeights();
}

void AnimatorControllerPlayable::AfterStateMachineUpdate(uint32_t machine)
{
    sorvik::StateMachineMemory& stateMemory = *GetStateMachineMemory(machine);
    const sorvik::StateMachineOutput& output = *m_Workspace->m_StateMachineOutput[machine];
    // Compares with the count taken when the tree was built. Once a playable has lost a source, a
    // listed pointer may no longer stand for a live clip playable, so the inputs are cast one by
    // one instead.
    const bool listedClipsHold = PlayableSourceLossCount() == m_StateClipsSourceLosses;
    for (const MachineMixerEntry& entry : m_MachineMixerEntries)
    {
        if (entry.machine != machine)
            continue;
        AnimationStateMachineMixerPlayable* mixer = entry.mixer;
        // An interruption shows the pose the layer had: it is captured at the
        // next binding of the evaluation info.
        if (output.interrupted)
            if (AnimationPosePlayable* pose = PoseAt(*mixer, 0))
                if (!pose->IsCaptureRequested())
                {
                    // A request already pending is not repeated. The flag is what gets the capture
                    // done: PrepareFrame passes it to the root of the animation tree, and
                    // BindEvaluationInfo clears it.
                    pose->RequestCapture();
                    m_NeedsEvaluationInfo = true;
                }
        // The traversal does not advance these clip playables, so their event
        // state and flags come from the state machine.
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            AnimationMixerPlayable* state = StateMixerAt(*mixer, slot);
            if (state == nullptr)
                continue;
            const int32_t messages = slot == 0 ? output.currentMessages : output.nextMessages;
            const int32_t clipInputs = state->GetInputCount() - 1;
            // The mixer exchanges its inputs when a transition ends, so slot 0 may hold the state
            // mixer that was built as the second one. The clip run is therefore chosen by the
            // mixer's identity and not by its slot.
            const StateClipRun* run = nullptr;
            if (listedClipsHold && state == entry.states[0].state)
                run = &entry.states[0];
            else if (listedClipsHold && state == entry.states[1].state)
                run = &entry.states[1];
            const int32_t listed = run != nullptr ? static_cast<int32_t>(run->count) : 0;
            AnimationClipPlayable* const* listedClips = run != nullptr ? m_StateClips.data() + run->first : nullptr;
            for (int32_t k = 0; k < clipInputs; ++k)
            {
                Playable* input = state->GetInput(k);
                // An input equal to the listed pointer is known to be a clip playable and needs no
                // cast. This matters because the loop visits each clip playable of the machine in
                // each update. An input that differs goes through the cast.
                AnimationClipPlayable* clip = k < listed && input == listedClips[k]
                                                  ? listedClips[k]
                                                  : AnimationPlayableCast<AnimationClipPlayable>(input);
                if (clip != nullptr)
                {
                    clip->SetEventState(clip->Fields().firstEvaluation);
                    clip->SetEventFlags(messages);
                }
            }
        }
    }
    // The evaluation info is wanted for as long as the interrupted transition lasts, not just in
    // the frame that requested the capture. An earlier machine's request is kept too.
    m_NeedsEvaluationInfo = m_NeedsEvaluationInfo || stateMemory.m_InInterruptedTransition;
    if (output.clipsRebound)
        m_ChildNeedsRebind = true;
    stateMemory.m_ResetPlayableGraph = false;
}

void AnimatorControllerPlayable::ApplyLayerWeights()
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (layerMixer == nullptr || m_Memory == nullptr)
        return;
    const uint32_t layerCount = std::min<uint32_t>(m_Constant->m_LayerArray.size(), m_Memory->m_LayerCount);
    for (uint32_t i = 0; i < layerCount; ++i)
    {
        const sorvik::LayerConstant& layer = *m_Constant->m_LayerArray[i];
        const float w = i == 0 ? 1.0f : m_Memory->m_LayerWeights.Get()[i];
        // Stays 0 when the machine has no weight for this motion set, which silences such a layer
        // in the mixer unless it is layer 0.
        float e = 0.0f;
        if (const sorvik::StateMachineMemory* stateMemory = GetStateMachineMemory(layer.m_StateMachineIndex))
            if (layer.m_StateMachineMotionSetIndex < stateMemory->m_MotionSetCount &&
                stateMemory->m_MotionSetAutoWeightArray.Get() != nullptr)
                e = stateMemory->m_MotionSetAutoWeightArray.Get()[layer.m_StateMachineMotionSetIndex];
        // The input weight combines the user's weight with the state machine's: a layer weight of
        // 0.5 and a motion set weight of 0.8 give 0.4. The layer entry below keeps the plain 0.5,
        // which CollectAnimationEvents uses. Layer 0 is 1 in both.
        layerMixer->SetInputWeight(static_cast<int32_t>(i), i == 0 ? 1.0f : w * e);
        if (AnimationLayerMixerPlayable::Layer* entry = layerMixer->GetLayer(static_cast<int32_t>(i)))
        {
            entry->weight = w;
            entry->additive = layer.m_LayerBlendingMode == 1;
        }
    }
}

void AnimatorControllerPlayable::Release()
{
    // The tree goes before the base class releases this playable, because destroying it needs the
    // graph. A later call from the destructor finds the records already null.
    DestroyControllerGraph();
    DestroyRecords();
    ReleaseBehaviours();
    AnimationPlayable::Release();
}

void AnimatorControllerPlayable::Evaluate(const AnimatorEvaluationInfo& info, const PlayableEvaluationInput& input,
                                          PlayableEvaluationOutput& output)
{
    if (!IsInitialized() || GetLayerMixer() == nullptr)
        return;
    PlayableEvaluationInput subGraphInput = input;
    // Declared outside the block below because subGraphInput keeps its address until the sub-graph
    // has been evaluated. Both are local copies, so the changes do not reach the caller's input.
    sorvik::AvatarEvalInput avatarInput;
    const sorvik::StateMachineMemory* first = GetStateMachineMemory(0);
    if (first != nullptr && first->m_CleanAfterTransition && input.avatarInput != nullptr)
    {
        // The transition's end makes its target match meaningless.
        avatarInput = *input.avatarInput;
        avatarInput.m_TargetIndex = -1;
        subGraphInput.avatarInput = &avatarInput;
    }
    // What no clip animates keeps the parameters' current values.
    const bool curves = !m_ParameterCurveMap.empty() && m_CurveValues != nullptr;
    if (curves)
    {
        // The parameters go in before the sampling and come back after it. A parameter at 2 that
        // no playing clip animates is read back as 2, while one that a clip sets to 3.5 comes back
        // as 3.5. Without this step the former would fall back to whatever the array held.
        WriteParametersToValues(*m_CurveValues);
        subGraphInput.valueSetOverride = m_CurveValues;
    }
    AnimationPlayable::Evaluate(info, subGraphInput, output);
    if (curves && output.output != nullptr && output.output->m_Values != nullptr)
        ReadParametersFromValues(*output.output->m_Values);
}

void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsInitialized())
        return;
    // Clips are added to what the list already holds, in the controller's order, and a reference
    // that does not resolve is added as null.
    if (RuntimeAnimatorController* controller = GetController())
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            clips.PushBack(clip.Resolve());
}

void AnimatorControllerPlayable::RegisterUsers(UserList& users)
{
    // Links the two user lists, so that what the controller sends to its users, such as the
    // message about a changed clip, can get to this side as well.
    if (RuntimeAnimatorController* controller = GetController())
        users.AddMutual(controller->GetUserList());
    AnimationPlayable::RegisterUsers(users);
}

void AnimatorControllerPlayable::BindEvaluationInfo(const AnimatorEvaluationInfo& info,
                                                    const PlayableEvaluationOutput* source)
{
    (void)source;
    m_TopologyChanged = false;
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (!IsInitialized() || layerMixer == nullptr)
        return;
    // Each layer is bound to its own output inside the layer mixer, not to the source passed in,
    // because the mixer blends the layers from those separate outputs.
    const int32_t count = layerMixer->GetInputCount();
    for (int32_t i = 0; i < count; ++i)
        if (AnimationPlayable* layer = layerMixer->GetAnimationInput(i))
            layer->BindEvaluationInfo(info, layerMixer->GetLayerOutput(i));
    // The request raised by an interruption has now been met. The early return above leaves it
    // standing, since nothing was bound.
    m_NeedsEvaluationInfo = false;
}

void AnimatorControllerPlayable::CollectAnimationEvents(dynamic_array<AnimatorEventRecord>& events, float weight)
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (!IsInitialized() || layerMixer == nullptr)
        return;
    // Every clip the states play comes from the clip table: when none of
    // those has an event (asked again each frame, since a script may add one),
    // the walk over the layers and states would find nothing.
    if (!AnyTableClipHasEvents())
        return;
    const uint32_t layerCount = m_Constant->m_LayerArray.size();
    for (uint32_t i = 0; i < layerCount; ++i)
    {
        const AnimationLayerMixerPlayable::Layer* entry = layerMixer->GetLayer(static_cast<int32_t>(i));
        // A layer at weight 0 raises no events, not even forced ones.
        if (entry == nullptr || entry->weight == 0.0f)
            continue;
        auto* mixer =
            AnimationPlayableCast<AnimationStateMachineMixerPlayable>(layerMixer->GetInput(static_cast<int32_t>(i)));
        if (mixer == nullptr)
            continue;
        const sorvik::LayerConstant& layer = *m_Constant->m_LayerArray[i];
        const sorvik::StateMachineOutput* output = layer.m_StateMachineIndex < m_Workspace->m_StateMachineCount
                                                       ? m_Workspace->m_StateMachineOutput[layer.m_StateMachineIndex]
                                                       : nullptr;
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            // While interrupted, input 0 holds the captured pose.
            if (slot == 0 && mixer->GetCurrentSlot() == 0)
                continue;
            AnimationMixerPlayable* state = StateMixerAt(*mixer, slot);
            if (state == nullptr)
                continue;
            const int32_t messages =
                output == nullptr ? 0 : (slot == 0 ? output->currentMessages : output->nextMessages);
            // With one of the two low message bits set, a clip that has a weight of its own is
            // asked for events even when its total weight is 0. An example is the next state at
            // the very start of a transition, when its slot still weighs 0.
            const bool forced = (messages & 3) != 0;
            // The weights multiply on the way down: layer 0.5, incoming weight 1 and slot 0.4 give
            // 0.2, and a clip at 0.5 within its state reports its events at 0.1.
            const float o = entry->weight * weight * mixer->GetInputWeight(slot);
            const int32_t clipInputs = state->GetInputCount() - 1;
            for (int32_t k = 0; k < clipInputs; ++k)
            {
                const float w = state->GetInputWeight(k);
                if (w == 0.0f)
                    continue;
                const float t = o * w;
                if (t != 0.0f || forced)
                    if (AnimationPlayable* clip = state->GetAnimationInput(k))
                        clip->CollectAnimationEvents(events, t);
            }
        }
    }
}

void AnimatorControllerPlayable::AllocateBindings(const AnimatorEvaluationInfo& info)
{
    // A repeated call while bound changes nothing, so the curve map and values stay until
    // DeallocateBindings has run.
    if (IsBound() || m_Constant == nullptr)
        return;
    DeallocateBindings();
    const sorvik::ValueArrayConstant* layout = m_Constant->m_Values.Get();
    const uint32_t parameterCount = layout != nullptr ? layout->m_ValueArray.size() : 0u;
    // One entry for each parameter, in layout order, with -1 for a parameter no curve drives. An
    // entry of 7 at position 2 means that the third parameter is driven by float binding 7.
    m_ParameterCurveMap.ResizeFill(parameterCount, -1);
    bool anyCurve = false;
    for (uint64_t i = 0; i < info.floatBindingCount && info.floatBindings != nullptr; ++i)
    {
        const GenericBinding& binding = info.floatBindings[i];
        if (binding.typeID != kAnimatorParameterCurveClassID)
            continue;
        const int32_t position = sorvik::FindValueIndex(layout, binding.attribute);
        // A curve for a parameter this controller does not have is passed over. When two bindings
        // name the same parameter, the later one stays.
        if (position >= 0 && static_cast<size_t>(position) < m_ParameterCurveMap.size())
        {
            m_ParameterCurveMap[static_cast<size_t>(position)] = static_cast<int32_t>(i);
            anyCurve = true;
        }
    }
    // An empty map is the sign that no curve drives a parameter, and Evaluate tests for it. A map
    // full of -1 would make each evaluation copy values for nothing.
    if (!anyCurve)
        m_ParameterCurveMap.Clear();
    else if (info.valuesConstant != nullptr && info.defaultValues != nullptr && IsInitialized())
    {
        // This array becomes the value override of the sub-graph. It starts from the defaults so
        // that its other values are defined, and then takes the current parameters on top.
        m_CurveValues = sorvik::CreateValueArray(*info.valuesConstant, m_Allocator);
        if (m_CurveValues != nullptr)
        {
            sorvik::ValueArrayCopy(*info.defaultValues, *m_CurveValues);
            WriteParametersToValues(*m_CurveValues);
        }
    }
    if (AnimationLayerMixerPlayable* layerMixer = GetLayerMixer())
        layerMixer->SetLayerConstants(m_Constant);
    // Resolved here, on the main thread: the update may run on a worker.
    RefreshClipTable();
    AnimationPlayable::AllocateBindings(info);
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    m_ParameterCurveMap.Clear();
    // The array was laid out for one binding's value constant, so it cannot be carried over to the
    // next binding.
    sorvik::DestroyValueArray(m_CurveValues, m_Allocator);
    m_CurveValues = nullptr;
    AnimationPlayable::DeallocateBindings();
}

void AnimatorControllerPlayable::WriteParametersToValues(sorvik::ValueArray& values) const
{
    const sorvik::ValueArrayConstant* layout = m_Constant->m_Values.Get();
    const sorvik::ValueArray* parameters = m_Memory->m_Values.Get();
    for (size_t p = 0; p < m_ParameterCurveMap.size(); ++p)
    {
        // Three kinds of index meet here: p is the parameter's place in the layout, slot its place
        // among the animated floats, and value.m_Index its place in the array of its own type.
        // With a float, a bool and another float, the last one has p 2 but can have m_Index 1.
        const int32_t slot = m_ParameterCurveMap[p];
        if (slot < 0 || static_cast<uint32_t>(slot) >= values.m_FloatValues.size())
            continue;
        const sorvik::ValueConstant& value = layout->m_ValueArray[static_cast<uint32_t>(p)];
        float& target = values.m_FloatValues[static_cast<uint32_t>(slot)];
        // Parameters of each type travel as floats: an integer 3 becomes 3.0 and true becomes 1.0.
        // An index past its array leaves the target as it was.
        if (value.m_Type == kFloatType && value.m_Index < parameters->m_FloatValues.size())
            target = parameters->m_FloatValues[value.m_Index];
        else if (value.m_Type == kIntType && value.m_Index < parameters->m_IntValues.size())
            target = static_cast<float>(parameters->m_IntValues[value.m_Index]);
        else if ((value.m_Type == kBoolType || value.m_Type == kTriggerType) &&
                 value.m_Index < parameters->m_BoolValues.size())
            target = parameters->m_BoolValues[value.m_Index] ? 1.0f : 0.0f;
    }
}

void AnimatorControllerPlayable::ReadParametersFromValues(const sorvik::ValueArray& values)
{
    const sorvik::ValueArrayConstant* layout = m_Constant->m_Values.Get();
    sorvik::ValueArray* parameters = m_Memory->m_Values.Get();
    for (size_t p = 0; p < m_ParameterCurveMap.size(); ++p)
    {
        const int32_t slot = m_ParameterCurveMap[p];
        if (slot < 0 || static_cast<uint32_t>(slot) >= values.m_FloatValues.size())
            continue;
        const sorvik::ValueConstant& value = layout->m_ValueArray[static_cast<uint32_t>(p)];
        const float source = values.m_FloatValues[static_cast<uint32_t>(slot)];
        // Integers are rounded to the nearest, with halves away from zero: 2.5 gives 3 and -2.5
        // gives -3. Truncating would turn a blended 2.999 into 2. For bools the comparison is
        // strict, so exactly 0.5 reads as false.
        if (value.m_Type == kFloatType && value.m_Index < parameters->m_FloatValues.size())
            parameters->m_FloatValues[value.m_Index] = source;
        else if (value.m_Type == kIntType && value.m_Index < parameters->m_IntValues.size())
            parameters->m_IntValues[value.m_Index] = static_cast<int32_t>(std::lround(source));
        // A curve between false (0) and true (1) switches half-way.
        else if ((value.m_Type == kBoolType || value.m_Type == kTriggerType) &&
                 value.m_Index < parameters->m_BoolValues.size())
            parameters->m_BoolValues[value.m_Index] = source > 0.5f;
    }
}

void AnimatorControllerPlayable::RefreshOverrideClips()
{
    if (m_Memory == nullptr || GetLayerMixer() == nullptr)
        return;
    // Only the clips are exchanged: states, times and weights go on as before. The table must be
    // filled anew first, since the loop below assigns from it by clip ID.
    RefreshClipTable();
    const uint32_t machineCount =
        std::min<uint32_t>(m_Constant->m_StateMachineArray.size(), static_cast<uint32_t>(m_StateMachineMixers.size()));
    for (uint32_t j = 0; j < machineCount; ++j)
    {
        const sorvik::StateMachineConstant* machine = m_Constant->m_StateMachineArray[j].Get();
        const sorvik::StateMachineMemory* stateMemory = GetStateMachineMemory(j);
        if (machine == nullptr || stateMemory == nullptr)
            continue;
        for (uint32_t m = 0; m < m_StateMachineMixers[j].size(); ++m)
        {
            AnimationStateMachineMixerPlayable* mixer = m_StateMachineMixers[j][m];
            if (mixer == nullptr)
                continue;
            for (int32_t slot = 0; slot < 2; ++slot)
            {
                // Input 0 shows the current state and input 1 the next one. An index that names no
                // state gives no blend tree, and that slot keeps its clips.
                const uint32_t index = slot == 0 ? stateMemory->m_CurrentStateIndex : stateMemory->m_NextStateIndex;
                const sorvik::StateConstant* state = sorvik::StateMachineGetState(*machine, index);
                const sorvik::BlendTreeConstant* tree =
                    state != nullptr ? sorvik::StateGetBlendTree(*state, m) : nullptr;
                AnimationMixerPlayable* stateMixer = StateMixerAt(*mixer, slot);
                if (tree == nullptr || stateMixer == nullptr)
                    continue;
                // One clip playable per leaf, in the tree's node order.
                const int32_t clipInputs = stateMixer->GetInputCount() - 1;
                // Counts just the nodes that carry a clip, because the clip playables have no gaps
                // for the blending nodes. For the nodes blend, clip 4, blend, clip 2, input 0 gets
                // table entry 4 and input 1 gets entry 2. An ID past the table sets no clip.
                int32_t next = 0;
                for (const sorvik::OffsetPtr<sorvik::BlendTreeNodeConstant>& node : tree->m_NodeArray)
                {
                    if (node.IsNull() || node->m_ClipID == sorvik::kNoClip || next >= clipInputs)
                        continue;
                    if (auto* clip = AnimationPlayableCast<AnimationClipPlayable>(stateMixer->GetInput(next)))
                        clip->SetClip(node->m_ClipID < m_ClipTable.size() ? m_ClipTable[node->m_ClipID] : nullptr);
                    // Advances even when the input was not a clip playable, so that the following
                    // leaves still meet their own inputs.
                    ++next;
                }
            }
        }
    }
}

void AnimatorControllerPlayable::AdvanceFirstEval()
{
    // Only the step from 1 to 2 is made here. A 0 means that no time has passed yet and must wait
    // for PrepareFrame.
    if (m_Memory != nullptr && m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(int32_t layer) const
{
    const sorvik::LayerConstant* constant = GetLayerConstant(layer);
    // The layer mixer stands for the whole tree: without it the listed mixer pointers may not be
    // used.
    if (constant == nullptr || GetLayerMixer() == nullptr ||
        constant->m_StateMachineIndex >= m_StateMachineMixers.size())
        return nullptr;
    const dynamic_array<AnimationStateMachineMixerPlayable*>& sets =
        m_StateMachineMixers[constant->m_StateMachineIndex];
    return constant->m_StateMachineMotionSetIndex < sets.size() ? sets[constant->m_StateMachineMotionSetIndex]
                                                                : nullptr;
}

// ---- Parameters -----------------------------------------------------------------------

int32_t AnimatorControllerPlayable::FindParameter(uint32_t id, uint32_t type, uint32_t secondType, int32_t& index,
                                                  int32_t* position) const
{
    // Accepts either of two types: the bool methods pass bool and trigger, the others the same
    // type twice. On success index is the place in the array of the value's own type, while
    // position is the place in the layout, which the curve map uses. On failure neither is
    // written.
    if (!IsInitialized() || m_Memory->m_Values.Get() == nullptr)
        return kParameterNotInitialized;
    const sorvik::ValueArrayConstant* layout = m_Constant->m_Values.Get();
    const int32_t found = sorvik::FindValueIndex(layout, id);
    if (found < 0)
        return kParameterDoesNotExist;
    const sorvik::ValueConstant& value = layout->m_ValueArray[static_cast<uint32_t>(found)];
    if (value.m_Type != type && value.m_Type != secondType)
        return kParameterTypeMismatch;
    index = static_cast<int32_t>(value.m_Index);
    if (position != nullptr)
        *position = found;
    return kParameterSucceeded;
}

bool AnimatorControllerPlayable::IsCurveDriven(int32_t position) const
{
    // An empty map, as before the first binding, means that no parameter is driven.
    return position >= 0 && static_cast<size_t>(position) < m_ParameterCurveMap.size() &&
           m_ParameterCurveMap[static_cast<size_t>(position)] != -1;
}

int32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialized())
        return kParameterNotInitialized;
    const int32_t position = sorvik::FindValueIndex(m_Constant->m_Values.Get(), id);
    if (position < 0)
        return kParameterDoesNotExist;
    return IsCurveDriven(position) ? kParameterIsControlledByCurve : kParameterSucceeded;
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    value = 0.0f;
    int32_t index = 0;
    const int32_t result = FindParameter(id, kFloatType, kFloatType, index);
    // Null without records, but then the result is not a success either, and the test below stops
    // before values is read. On each failure the caller gets a value of 0 together with the code.
    const sorvik::ValueArray* values = m_Memory != nullptr ? m_Memory->m_Values.Get() : nullptr;
    if (result != kParameterSucceeded || static_cast<uint32_t>(index) >= values->m_FloatValues.size())
        return result != kParameterSucceeded ? result : kParameterDoesNotExist;
    value = values->m_FloatValues[static_cast<uint32_t>(index)];
    return result;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    int32_t index = 0;
    int32_t position = -1;
    const int32_t result = FindParameter(id, kFloatType, kFloatType, index, &position);
    if (result != kParameterSucceeded)
        return result;
    // The next evaluation would overwrite the value with the curve's, so the call is refused with
    // its own code instead of appearing to work for a moment.
    if (IsCurveDriven(position))
        return kParameterIsControlledByCurve;
    sorvik::ValueArray& values = *m_Memory->m_Values.Get();
    if (static_cast<uint32_t>(index) >= values.m_FloatValues.size())
        return kParameterDoesNotExist;
    values.m_FloatValues[static_cast<uint32_t>(index)] = value;
    return result;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    value = 0;
    int32_t index = 0;
    // There is no conversion between types: asking for a float parameter as an integer gives
    // kParameterTypeMismatch and a value of 0.
    const int32_t result = FindParameter(id, kIntType, kIntType, index);
    const sorvik::ValueArray* values = m_Memory != nullptr ? m_Memory->m_Values.Get() : nullptr;
    if (result != kParameterSucceeded || static_cast<uint32_t>(index) >= values->m_IntValues.size())
        return result != kParameterSucceeded ? result : kParameterDoesNotExist;
    value = values->m_IntValues[static_cast<uint32_t>(index)];
    return result;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    int32_t index = 0;
    int32_t position = -1;
    const int32_t result = FindParameter(id, kIntType, kIntType, index, &position);
    if (result != kParameterSucceeded)
        return result;
    if (IsCurveDriven(position))
        return kParameterIsControlledByCurve;
    sorvik::ValueArray& values = *m_Memory->m_Values.Get();
    if (static_cast<uint32_t>(index) >= values.m_IntValues.size())
        return kParameterDoesNotExist;
    values.m_IntValues[static_cast<uint32_t>(index)] = value;
    return result;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    value = false;
    int32_t index = 0;
    // Triggers share the bool array and can be read as bools: true means set and not yet consumed.
    const int32_t result = FindParameter(id, kBoolType, kTriggerType, index);
    const sorvik::ValueArray* values = m_Memory != nullptr ? m_Memory->m_Values.Get() : nullptr;
    if (result != kParameterSucceeded || static_cast<uint32_t>(index) >= values->m_BoolValues.size())
        return result != kParameterSucceeded ? result : kParameterDoesNotExist;
    value = values->m_BoolValues[static_cast<uint32_t>(index)];
    return result;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    int32_t index = 0;
    int32_t position = -1;
    const int32_t result = FindParameter(id, kBoolType, kTriggerType, index, &position);
    if (result != kParameterSucceeded)
        return result;
    if (IsCurveDriven(position))
        return kParameterIsControlledByCurve;
    sorvik::ValueArray& values = *m_Memory->m_Values.Get();
    if (static_cast<uint32_t>(index) >= values.m_BoolValues.size())
        return kParameterDoesNotExist;
    // For a trigger, true arms it, and UpdateStateMachines puts it back to false once a transition
    // has used it. A plain bool keeps the value until it is set again or a curve takes over.
    values.m_BoolValues[static_cast<uint32_t>(index)] = value;
    return result;
}

void AnimatorControllerPlayable::ReportParameterResult(int32_t result, const std::string& name, uint32_t id) const
{
    RuntimeAnimatorController* controller = GetController();
    const InstanceID instanceID = controller != nullptr ? controller->GetInstanceID() : 0;
    // Without a name the hash is shown as a signed number, so 0xFFFFFFFF appears as "Hash -1".
    // This matches the signed form in which hashes are handed out in the state infos.
    const std::string shown = name.empty() ? "Hash " + std::to_string(static_cast<int32_t>(id)) : name;
    // The codes are tested as separate bits, so a result that combines several of them logs one
    // warning for each.
    if ((result & kParameterTypeMismatch) != 0)
        LogControllerWarning("Parameter type '" + shown + "' does not match.", instanceID);
    if ((result & kParameterDoesNotExist) != 0)
        LogControllerWarning("Parameter '" + shown + "' does not exist.", instanceID);
    if ((result & kParameterNotInitialized) != 0)
        LogControllerWarning("Animator has not been initialized.", instanceID);
    if ((result & kParameterIsControlledByCurve) != 0)
        LogControllerWarning("Parameter '" + shown + "' is controlled by a curve.", instanceID);
}

int32_t AnimatorControllerPlayable::GetParameterCount() const
{
    const sorvik::ValueArrayConstant* layout = IsInitialized() ? m_Constant->m_Values.Get() : nullptr;
    return layout != nullptr ? static_cast<int32_t>(layout->m_ValueArray.size()) : 0;
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    RuntimeAnimatorController* controller = GetController();
    const sorvik::ValueArrayConstant* layout = IsInitialized() ? m_Constant->m_Values.Get() : nullptr;
    if (layout == nullptr || controller == nullptr)
        return parameters;
    // These are the defaults stored in the controller, not the parameters' current values.
    const sorvik::ValueArray* defaults = m_Constant->m_DefaultValues.Get();
    for (const sorvik::ValueConstant& value : layout->m_ValueArray)
    {
        AnimatorControllerParameter parameter;
        parameter.name = controller->StringFromID(value.m_ID);
        parameter.type = static_cast<int32_t>(value.m_Type);
        // Defaults stored past their arrays read as zero.
        if (defaults != nullptr)
        {
            // One field is filled at most, the one that fits the type. A trigger gets none of them
            // and keeps what a new AnimatorControllerParameter holds.
            if (value.m_Type == kFloatType && value.m_Index < defaults->m_FloatValues.size())
                parameter.defaultFloat = defaults->m_FloatValues[value.m_Index];
            else if (value.m_Type == kIntType && value.m_Index < defaults->m_IntValues.size())
                parameter.defaultInt = defaults->m_IntValues[value.m_Index];
            else if (value.m_Type == kBoolType && value.m_Index < defaults->m_BoolValues.size())
                parameter.defaultBool = defaults->m_BoolValues[value.m_Index];
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::string AnimatorControllerPlayable::ResolveHash(uint32_t hash) const
{
    RuntimeAnimatorController* controller = GetController();
    return controller != nullptr ? controller->StringFromID(hash) : std::string();
}

// ---- Layers -------------------------------------------------------------------------

bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    // An uninitialized playable fails silently; only a bad index is logged. A true result also
    // tells the caller that m_Constant can be used and that the index lies within the layers.
    if (!IsInitialized())
        return false;
    if (layer >= 0 && static_cast<uint32_t>(layer) < m_Constant->m_LayerArray.size())
        return true;
    RuntimeAnimatorController* controller = GetController();
    LogControllerWarning("Invalid Layer Index '" + std::to_string(layer) + "'",
                         controller != nullptr ? controller->GetInstanceID() : 0);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() ? static_cast<int32_t>(m_Constant->m_LayerArray.size()) : 0;
}

std::string AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    RuntimeAnimatorController* controller = GetController();
    if (controller == nullptr || !ValidateLayerIndex(layer))
        return std::string();
    return controller->StringFromID(GetLayerConstant(layer)->m_Binding);
}

int32_t AnimatorControllerPlayable::GetLayerIndex(const std::string& name) const
{
    if (!IsInitialized())
        return -1;
    // Layers store their name as a CRC-32, so the given name is hashed and compared. The match is
    // exact, including upper and lower case. If two layers share a name, the lower index is
    // returned.
    const uint32_t id = Crc32End(Crc32Update(Crc32Begin(), name.data(), name.size()));
    const uint32_t count = m_Constant->m_LayerArray.size();
    for (uint32_t i = 0; i < count; ++i)
        if (m_Constant->m_LayerArray[i]->m_Binding == id)
            return static_cast<int32_t>(i);
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // When there is no weight to read, layer 0 still answers 1, the weight the base layer plays
    // at, and the others answer 0.
    if (!ValidateLayerIndex(layer) || static_cast<uint32_t>(layer) >= m_Memory->m_LayerCount)
        return layer == 0 ? 1.0f : 0.0f;
    return m_Memory->m_LayerWeights.Get()[layer];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    // The weight is stored as given, without clamping, and reaches the tree at the next
    // ApplyLayerWeights. For layer 0 it can be stored and read back, but the mixing does not use
    // it.
    if (ValidateLayerIndex(layer) && static_cast<uint32_t>(layer) < m_Memory->m_LayerCount)
        m_Memory->m_LayerWeights.Get()[layer] = weight;
}

// ---- States -------------------------------------------------------------------------

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    // The transition belongs to the state machine, so a synced layer gives the same answer as the
    // layer whose machine it shares.
    const sorvik::StateMachineMemory* stateMemory = GetStateMachineMemory(GetLayerConstant(layer)->m_StateMachineIndex);
    return stateMemory != nullptr && stateMemory->m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const
{
    info = AnimatorStateInfo{};
    if (!ValidateLayerIndex(layer))
        return false;
    const uint32_t machineIndex = GetLayerConstant(layer)->m_StateMachineIndex;
    const sorvik::StateMachineMemory* m = GetStateMachineMemory(machineIndex);
    const sorvik::StateMachineConstant* machine = m_Constant->m_StateMachineArray[machineIndex].Get();
    if (m == nullptr || machine == nullptr)
        return false;
    uint32_t index = sorvik::kNoState;
    float time = 0.0f;
    float length = 0.0f;
    float speedModifier = 0.0f;
    // The memory keeps the same four values for each role: 0 is the current state, 1 the next, 2
    // the exit state and 3 the interrupted one. GetPendingStateInfoKind returns numbers for this
    // switch.
    switch (which)
    {
    case 0:
        index = m->m_CurrentStateIndex;
        time = m->m_CurrentStatePreviousTime;
        length = m->m_CurrentStateDuration;
        speedModifier = m->m_CurrentStateSpeedModifier;
        break;
    case 1:
        if (!m->m_InTransition)
            return false;
        index = m->m_NextStateIndex;
        time = m->m_NextStatePreviousTime;
        length = m->m_NextStateDuration;
        speedModifier = m->m_NextStateSpeedModifier;
        break;
    case 2:
        index = m->m_ExitStateIndex;
        time = m->m_ExitStatePreviousTime;
        length = m->m_ExitStateDuration;
        speedModifier = m->m_ExitStateSpeedModifier;
        break;
    case 3:
        index = m->m_InterruptedStateIndex;
        time = m->m_InterruptedStatePreviousTime;
        length = m->m_InterruptedStateDuration;
        speedModifier = m->m_InterruptedStateSpeedModifier;
        break;
    default:
        return false;
    }
    // The exit and interrupted states have no flag of their own to test. When their index names no
    // state the lookup gives null and the call fails, with info left at its empty values.
    const sorvik::StateConstant* state = sorvik::StateMachineGetState(*machine, index);
    if (state == nullptr)
        return false;
    // The hashes are handed out as signed integers with the same bits, so a hash above 0x7FFFFFFF
    // shows as a negative number.
    info.m_Name = static_cast<int32_t>(state->m_NameID);
    info.m_Path = static_cast<int32_t>(state->m_PathID);
    info.m_FullPath = static_cast<int32_t>(state->m_FullPathID);
    info.m_NormalizedTime = time;
    info.m_Length = length;
    info.m_Speed = state->m_Speed;
    info.m_SpeedMultiplier = speedModifier;
    info.m_Tag = static_cast<int32_t>(state->m_TagID);
    info.m_Loop = state->m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    info = AnimatorTransitionInfo{};
    if (!ValidateLayerIndex(layer))
        return false;
    const uint32_t machineIndex = GetLayerConstant(layer)->m_StateMachineIndex;
    const sorvik::StateMachineMemory* m = GetStateMachineMemory(machineIndex);
    const sorvik::StateMachineConstant* machine = machineIndex < m_Constant->m_StateMachineArray.size()
                                                      ? m_Constant->m_StateMachineArray[machineIndex].Get()
                                                      : nullptr;
    if (m == nullptr || machine == nullptr || !m->m_InTransition)
        return false;
    // A play request's transition has no constant.
    const sorvik::TransitionConstant* transition = sorvik::StateMachineCurrentTransition(*machine, *m);
    if (transition != nullptr)
    {
        info.m_FullPath = static_cast<int32_t>(transition->m_FullPathID);
        info.m_UserName = static_cast<int32_t>(transition->m_UserID);
        info.m_Name = static_cast<int32_t>(transition->m_ID);
    }
    info.m_NormalizedTime = m->m_TransitionTime;
    // A transition without a constant came from a play request. It reports as coming from any
    // state, and its three name hashes keep their initial values.
    info.m_AnyState = transition == nullptr || sorvik::StateMachineTransitionFromAnyState(*m) ? 1 : 0;
    info.m_TransitionType = static_cast<int32_t>(m->m_TransitionType);
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, uint32_t hash) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const uint32_t machineIndex = GetLayerConstant(layer)->m_StateMachineIndex;
    const sorvik::StateMachineConstant* machine = machineIndex < m_Constant->m_StateMachineArray.size()
                                                      ? m_Constant->m_StateMachineArray[machineIndex].Get()
                                                      : nullptr;
    return machine != nullptr && sorvik::StateMachineFindState(*machine, hash) >= 0;
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layer, bool next,
                                                     std::vector<AnimatorClipInfo>& clips) const
{
    // Clips are appended to the list, which is not emptied here. True with nothing added means
    // that the state has no weighted clips, while false means that there is no such state to
    // report on.
    AnimationStateMachineMixerPlayable* mixer = ValidateLayerIndex(layer) ? GetStateMachineMixer(layer) : nullptr;
    const sorvik::StateMachineMemory* stateMemory =
        mixer != nullptr ? GetStateMachineMemory(GetLayerConstant(layer)->m_StateMachineIndex) : nullptr;
    if (stateMemory == nullptr || (next && stateMemory->m_InInterruptedTransition))
        return false;
    // This mixer swaps its inputs itself when a transition ends: input 0 is
    // always the current state, input 1 the next, each at its own weight.
    // While interrupted, input 0 holds the frozen pose, which has no clips.
    const int32_t slot = next ? 1 : 0;
    if (slot == 0 && mixer->GetCurrentSlot() == 0)
        return true;
    AnimationMixerPlayable* state = StateMixerAt(*mixer, slot);
    if (state == nullptr)
        return false;
    const float factor = mixer->GetInputWeight(slot);
    const int32_t clipInputs = state->GetInputCount() - 1;
    for (int32_t k = 0; k < clipInputs; ++k)
    {
        const float w = state->GetInputWeight(k);
        AnimationPlayable* input = state->GetAnimationInput(k);
        // The reported weight is the clip's share in the whole layer's state mix: a slot at 0.25
        // with a clip at 0.5 gives 0.125. Clips at weight 0 are left out. The layer's own weight
        // is not included.
        AnimationClip* clip = input != nullptr ? input->GetAnimationClip() : nullptr;
        if (clip != nullptr && w != 0.0f)
            clips.push_back({clip->GetInstanceID(), factor * w});
    }
    return true;
}

int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool next) const
{
    std::vector<AnimatorClipInfo> clips;
    // Builds the same list and counts it, so the number agrees with what GetAnimatorClipInfo would
    // append to an empty list.
    return GetAnimatorClipInfo(layer, next, clips) ? static_cast<int32_t>(clips.size()) : 0;
}

bool AnimatorControllerPlayable::GotoState(int32_t layer, uint32_t hash, bool fixedTime, float time,
                                           float transitionDuration, float transitionOffset)
{
    if (!IsInitialized() || m_Constant == nullptr)
        return false;
    const InstanceID instanceID = GetController() != nullptr ? GetController()->GetInstanceID() : 0;
    // Layer -1 leaves the choice to this method. Hash 0 then means layer 0; otherwise the first
    // layer whose machine knows the state is taken, and the loop ends as soon as layer is set.
    if (layer == -1)
    {
        if (hash == 0)
            layer = 0;
        else
        {
            const uint32_t count = m_Constant->m_LayerArray.size();
            for (uint32_t i = 0; i < count && layer == -1; ++i)
            {
                const sorvik::LayerConstant& candidate = *m_Constant->m_LayerArray[i];
                // Synced layers are passed over in the search, since a play request on them is
                // refused further down. Their states follow the layer that owns the machine.
                if (candidate.m_StateMachineMotionSetIndex != 0 ||
                    candidate.m_StateMachineIndex >= m_Constant->m_StateMachineArray.size())
                    continue;
                const sorvik::StateMachineConstant* machine =
                    m_Constant->m_StateMachineArray[candidate.m_StateMachineIndex].Get();
                if (machine != nullptr && sorvik::StateMachineFindState(*machine, hash) >= 0)
                    layer = static_cast<int32_t>(i);
            }
            if (layer == -1)
                LogControllerWarning("Animator.GotoState: State could not be found", instanceID);
        }
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const sorvik::LayerConstant& constant = *GetLayerConstant(layer);
    if (constant.m_StateMachineIndex >= m_Constant->m_StateMachineArray.size() ||
        constant.m_StateMachineIndex >= m_Memory->m_StateMachineCount)
    {
        LogControllerWarning("Animator.GotoState: Cannot find statemachine", instanceID);
        return false;
    }
    // Only the layer on motion set 0 has its request words read by PrepareStateMachineInput, so a
    // request stored on another layer would have no effect.
    if (constant.m_StateMachineMotionSetIndex != 0)
    {
        LogControllerWarning("Calling Animator.GotoState on Synchronize layer", instanceID);
        return false;
    }
    sorvik::StateMachineMemory& stateMemory = *GetStateMachineMemory(constant.m_StateMachineIndex);
    // Negative infinity stands for a time the caller left open. If the requested state is already
    // playing and no transition runs, the call succeeds without restarting it. In other cases the
    // state starts at 0. An explicit time of 0 skips this test and so does restart the state.
    if (time == -std::numeric_limits<float>::infinity())
    {
        const sorvik::StateConstant* current = sorvik::StateMachineGetState(
            *m_Constant->m_StateMachineArray[constant.m_StateMachineIndex], stateMemory.m_CurrentStateIndex);
        if (!stateMemory.m_InTransition && current != nullptr && StateHasHash(*current, hash))
            return true;
        time = 0.0f;
    }
    // The call only records the request: the state machine acts on it in the next update. Until
    // then a second call for the same layer replaces the first.
    stateMemory.m_ActiveGotoState = true;
    sorvik::ControllerLayerInputEntry& request = m_LayerInput->m_Layers[layer];
    request.words[kRequestStateHash] = hash;
    // One time word carries the value and the other is 0, with the flag telling which one counts.
    // A fixed time of 1.5 stores 0 as the normalized time, 1.5 as the fixed time and a flag of 1;
    // a normalized 0.5 stores 0.5, 0 and 0.
    request.words[kRequestNormalizedTime] = FloatWord(fixedTime ? 0.0f : time);
    request.words[kRequestTransitionDuration] = FloatWord(transitionDuration);
    request.words[kRequestTransitionOffset] = FloatWord(transitionOffset);
    request.words[kRequestFixedTime] = FloatWord(fixedTime ? time : 0.0f);
    request.words[kRequestFixedTimeFlag] = fixedTime ? 1u : 0u;
    return true;
}
