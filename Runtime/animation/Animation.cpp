#include "Runtime/animation/Animation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/animation/AnimationStateNetworkProvider.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Avatar.h"
#include "Runtime/animation/HumanCurveTable.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/transform/Transform.h"

namespace
{
AnimationUpdateLists* s_AnimationUpdateLists = nullptr;

// A stored clip reference may name an object of another class; it counts as
// no clip rather than being used as one.
AnimationClip* ResolveClip(const PPtr<AnimationClip>& reference)
{
    return ObjectCast<AnimationClip>(ResolveInstanceID(reference.GetInstanceID()));
}
AnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;

// The player-loop slots: inside the fixed-step loop, after the script
// FixedUpdate; and after the script Update and coroutines, before LateUpdate.
constexpr int kAnimationFixedUpdateSlot = 39;
constexpr int kAnimationUpdateSlot = 61;

double AnimationCurrentTime()
{
    return GetGameTimeSource().GetActiveTime();
}

void LegacyAnimationFixedUpdate()
{
    if (GetPlayStateActiveThisFrame() && s_AnimationUpdateLists != nullptr)
        s_AnimationUpdateLists->Update();
}

void LegacyAnimationUpdate()
{
    if (GetPlayStateActiveThisFrame() && s_AnimationUpdateLists != nullptr)
        s_AnimationUpdateLists->Update();
}

// Layer descending, then name descending by bytes (a prefix sorts after).
bool AnimationStateOrderBefore(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return a->GetName().compare(b->GetName()) > 0;
}
} // namespace

AnimationUpdateLists* GetAnimationUpdateLists()
{
    return s_AnimationUpdateLists;
}

void AnimationUpdateLists::Update()
{
    const TimeManager* timeManager = TimeManagerInstance();
    const bool inFixedStep = timeManager != nullptr && timeManager->IsInFixedStep();
    const double time = AnimationCurrentTime();
    AnimationListNode& chosen = inFixedStep ? physics : normal;
    // Move the whole list onto a local head; each component goes back onto the
    // chosen list before it runs, so one that unlinks itself or another during
    // the walk is neither visited twice nor lost.
    AnimationListNode local;
    if (chosen.IsLinked())
    {
        local.next = chosen.next;
        local.previous = chosen.previous;
        local.next->previous = &local;
        local.previous->next = &local;
        chosen.next = chosen.previous = &chosen;
    }
    while (local.IsLinked())
    {
        AnimationListNode* node = local.next;
        node->InsertBefore(chosen);
        node->owner->UpdateAnimation(time);
    }
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Animation, "Animation", "", 111, kClassFlagsNone,
                                            &Animation::InitializeClass, nullptr, &Animation::CleanupClass)

template <typename TransferFunction>
void Animation::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "m_Animation", m_Animation);
    TransferField(transfer, "m_Animations", m_Animations);
    TransferField(transfer, "m_WrapMode", m_WrapMode);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Version 2 had a visibility switch in place of the culling type.
        if (transfer.IsVersion(2))
        {
            bool onlyIfVisible = false;
            TransferField(transfer, "m_AnimateOnlyIfVisible", onlyIfVisible);
            m_CullingType = transfer.DidReadLastField() && onlyIfVisible ? kCullBasedOnRenderers : kCullAlwaysAnimate;
        }
    }
    TransferField(transfer, "m_PlayAutomatically", m_PlayAutomatically);
    TransferField(transfer, "m_AnimatePhysics", m_AnimatePhysics);
    TransferAlign(transfer);
    TransferField(transfer, "m_CullingType", m_CullingType);
    // Retired culling types animate by renderer visibility.
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kCullBasedOnRenderers;
    }
}

VELTO_IMPLEMENT_TRANSFERS(Animation)

void RegisterAnimationClasses()
{
    Motion::RegisterClass();
    RuntimeAnimatorController::RegisterClass();
    AnimatorController::RegisterClass();
    Avatar::RegisterClass();
    AnimationClip::RegisterClass();
    Animation::RegisterClass();
    Animator::RegisterClass();
}

void Animation::InitializeClass()
{
    AnimationClip::StateCallback = &Animation::OnClipChanged;
    HumanCurveTable::Build();
    sorvik::SorvikAnimation::Startup();
    if (s_AnimationStateNetworkProvider == nullptr)
    {
        s_AnimationStateNetworkProvider = new AnimationStateNetworkProvider();
        ModuleRegistry::SetAnimationStateNetworkProvider(s_AnimationStateNetworkProvider);
    }
    if (s_AnimationUpdateLists == nullptr)
        s_AnimationUpdateLists = new AnimationUpdateLists();
    SetPlayerLoopSlot(kAnimationFixedUpdateSlot, &LegacyAnimationFixedUpdate);
    SetPlayerLoopSlot(kAnimationUpdateSlot, &LegacyAnimationUpdate);
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::StateCallback = nullptr;
    HumanCurveTable::Release();
    sorvik::SorvikAnimation::Shutdown();
    if (s_AnimationStateNetworkProvider != nullptr)
    {
        if (ModuleRegistry::AnimationStateNetworkProvider() == s_AnimationStateNetworkProvider)
            ModuleRegistry::SetAnimationStateNetworkProvider(nullptr);
        delete s_AnimationStateNetworkProvider;
        s_AnimationStateNetworkProvider = nullptr;
    }
    SetPlayerLoopSlot(kAnimationFixedUpdateSlot, nullptr);
    SetPlayerLoopSlot(kAnimationUpdateSlot, nullptr);
    if (s_AnimationUpdateLists != nullptr)
    {
        while (s_AnimationUpdateLists->normal.IsLinked())
            s_AnimationUpdateLists->normal.next->Unlink();
        while (s_AnimationUpdateLists->physics.IsLinked())
            s_AnimationUpdateLists->physics.next->Unlink();
        delete s_AnimationUpdateLists;
        s_AnimationUpdateLists = nullptr;
    }
}

Animation::Animation(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
    m_ListNode.owner = this;
}

Animation::~Animation()
{
    MarkWatchesDestroyed();
    ReleaseRenderers();
    ReleaseBindings();
    DeleteAllStates();
    m_ListNode.Unlink();
}

void Animation::Reset()
{
    Super::Reset();
    m_Animation = PPtr<AnimationClip>();
    m_Animations.clear();
    m_WrapMode = 0;
    m_PlayAutomatically = true;
    m_AnimatePhysics = false;
    m_CullingType = kCullAlwaysAnimate;
}

void Animation::DeleteAllStates()
{
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

Animation::DestructionWatch::DestructionWatch(Animation& owner)
    : animation(&owner)
    , outer(owner.m_DestructionWatch)
{
    owner.m_DestructionWatch = this;
}

Animation::DestructionWatch::~DestructionWatch()
{
    // A marked watch's component is gone, and so is every outer watch's.
    if (!destroyed)
        animation->m_DestructionWatch = outer;
}

void Animation::MarkWatchesDestroyed()
{
    for (DestructionWatch* watch = m_DestructionWatch; watch != nullptr; watch = watch->outer)
        watch->destroyed = true;
    m_DestructionWatch = nullptr;
}

void Animation::CleanupBeforeDestroy()
{
    // Unregistering runs this on the main thread before the memory goes, also
    // when the rest of the object is freed later on the batch-deletion thread.
    MarkWatchesDestroyed();
    DeleteAllStates();
    m_ListNode.Unlink();
    Super::CleanupBeforeDestroy();
}

void Animation::ReleaseBindings()
{
    if (!m_BoundCurves.empty())
    {
        m_BoundCurves.clear();
        m_DirtyBits |= AnimationState::kDirtyRebind;
    }
    m_AffectedTransforms.clear();
    m_ActiveStateCount = 0;
}

void Animation::Deactivate(int32_t mode)
{
    StopAll();
    ReleaseBindings();
    Super::Deactivate(mode);
}

void Animation::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    ReleaseRenderers();
    if (m_CullingType == kCullBasedOnRenderers && !m_States.empty())
        ObserveRenderers();
    GameObject* gameObject = GetGameObject();
    if ((loadMode & (1 | 4 | 8)) != 0 && m_PlayAutomatically && gameObject != nullptr &&
        gameObject->IsActiveInHierarchy() && PlayStateActive())
        PlayDefaultAnimation(kStopAll);
}

void Animation::AddToManager()
{
    m_ListNode.Unlink();
    if (s_AnimationUpdateLists == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (PlayStateActive())
    {
        if (!GetEnabled() || m_States.empty() || !(m_Visible || m_CullingType == kCullAlwaysAnimate))
            return;
        m_InPhysicsList = m_AnimatePhysics;
        m_ListNode.InsertBefore(m_AnimatePhysics ? s_AnimationUpdateLists->physics : s_AnimationUpdateLists->normal);
        return;
    }
    m_InPhysicsList = false;
    m_ListNode.InsertBefore(s_AnimationUpdateLists->normal);
}

void Animation::RemoveFromManager()
{
    m_ListNode.Unlink();
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!PlayStateActive())
        return;
    const bool wasListed = m_ListNode.IsLinked();
    AddToManager();
    if (!wasListed && m_ListNode.IsLinked())
        UpdateAnimation(AnimationCurrentTime());
}

void Animation::ObserveRenderers()
{
    ReleaseRenderers();
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Depth first, each object before its children, children in order.
    std::vector<Transform*> pending;
    if (root != nullptr)
        pending.push_back(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        for (size_t i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(transform->GetChild(i));
        GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        auto* renderer = static_cast<Renderer*>(owner->FindComponentOfType(Renderer::GetClassInfoStatic()));
        if (renderer == nullptr)
            continue;
        m_ObservedRenderers.push_back(renderer);
        renderer->AddEventCallback(&Animation::OnRendererEvent, this);
    }
    RecomputeVisibility();
}

void Animation::ReleaseRenderers()
{
    for (Renderer* renderer : m_ObservedRenderers)
        renderer->RemoveEventCallback(&Animation::OnRendererEvent, this);
    m_ObservedRenderers.clear();
}

void Animation::RecomputeVisibility()
{
    const bool visible = std::any_of(m_ObservedRenderers.begin(), m_ObservedRenderers.end(),
                                     [](const Renderer* renderer) { return renderer->IsVisibleInScene(); });
    SetVisible(visible);
}

void Animation::OnRendererEvent(void* userData, Object* renderer, int32_t eventCode)
{
    auto& self = *static_cast<Animation*>(userData);
    switch (eventCode)
    {
    case kRendererEventBecameVisible:
        self.SetVisible(true);
        break;
    case kRendererEventBecameInvisible:
        self.RecomputeVisibility();
        break;
    case kObjectEventDestroy:
    {
        // The event list is released with the renderer: only the entry goes.
        std::vector<Renderer*>& observed = self.m_ObservedRenderers;
        auto it = std::find(observed.begin(), observed.end(), renderer);
        if (it != observed.end())
        {
            *it = observed.back();
            observed.pop_back();
        }
        self.RecomputeVisibility();
        break;
    }
    default:
        break;
    }
}

bool Animation::IsLegacyClip(AnimationClip& clip)
{
    if (clip.IsLegacy())
        return true;
    // The warning names the clip's object, not the component's.
    EngineLog(("The AnimationClip '" + std::string(clip.GetName()) + "' used by the Animation component '" + GetName() +
               "' must be marked as Legacy.")
                  .c_str(),
              0, "", 0, kLogModeWarning, clip.GetInstanceID());
    return false;
}

void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = AnimationCurrentTime();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = ResolveClip(reference);
        if (clip == nullptr || !IsLegacyClip(*clip))
            continue;
        auto* state = new AnimationState();
        state->Init(clip->GetName(), clip, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false, now);
        m_States.push_back(state);
    }
    if (m_CullingType == kCullBasedOnRenderers)
        ObserveRenderers();
    m_DirtyBits |= AnimationState::kDirtyRebind;
    AddToManager();
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateWithClip(const AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

int32_t Animation::GetStateCount()
{
    BuildAnimationStates();
    return int32_t(m_States.size());
}

AnimationState* Animation::GetStateAtIndex(int32_t index)
{
    BuildAnimationStates();
    if (m_DirtyBits & AnimationState::kDirtyResort)
        SortStates();
    for (AnimationState* state : m_States)
        if (state->GetDirtyBits() & AnimationState::kDirtyResort)
        {
            SortStates();
            break;
        }
    if (index < 0 || index >= int32_t(m_States.size()))
        return nullptr;
    return m_States[size_t(index)];
}

void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(), &AnimationStateOrderBefore);
    m_DirtyBits &= ~AnimationState::kDirtyResort;
    for (AnimationState* state : m_States)
        state->m_DirtyBits &= ~AnimationState::kDirtyResort;
    m_ActiveStateCount = 0;
}

void Animation::Play(const std::string& name, int32_t mode)
{
    if (mode == kPlayQueued)
        PlayQueuedByName(name);
    else
        CrossFadeByName(name, 0.0f, mode);
}

void Animation::PlayQueuedByName(const std::string& name)
{
    if (AnimationState* state = GetState(name))
        QueueState(*state, false, kStopSameLayer, 0.0f);
    else
        ReportNotFound(name);
}

void Animation::CrossFadeByName(const std::string& name, float fadeLength, int32_t mode)
{
    if (AnimationState* state = GetState(name))
        CrossFadeState(*state, mode, true, fadeLength);
    else
        ReportNotFound(name);
}

void Animation::ReportNotFound(const std::string& name)
{
    EngineLog(("The animation state " + name +
               " could not be played because it couldn't be found!\nPlease attach an animation clip with the name '" +
               name + "' or call this function only for existing animations.")
                  .c_str(),
              0, "", 0, kLogModeError, GetInstanceID());
}

void Animation::ReportNotAttached(const AnimationState& state)
{
    EngineLog(("The animation state " + state.GetName() +
               " could not be played because it is not attached to the animation component!\nYou have to provide "
               "an animation state that is attached to the same animation component.")
                  .c_str(),
              0, "", 0, kLogModeError, GetInstanceID());
}

void Animation::CrossFadeState(AnimationState& target, int32_t mode, bool processQueue, float fadeLength)
{
    const bool allLayers = (mode & kStopAll) != 0;
    const int32_t layer = target.GetLayer();
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != layer)
            continue;
        if (state == &target)
        {
            if (!state->IsEnabled())
            {
                state->m_LastUpdateTime = AnimationCurrentTime();
                state->SetFlag(AnimationState::kEnabled, true);
            }
            if (fadeLength > 0.001f)
            {
                state->StartFade(false, 1.0f, fadeLength);
            }
            else
            {
                state->m_Weight = 1.0f;
                state->m_Flags = uint16_t(state->m_Flags & ~(AnimationState::kFading | AnimationState::kStopWhenFaded |
                                                             AnimationState::kEndFadeStarted));
            }
            state->m_FadeLength = fadeLength;
            found = true;
        }
        else if (fadeLength > 0.001f)
        {
            state->StartFade(true, 0.0f, fadeLength);
        }
        else
        {
            state->Stop();
            state->m_Weight = 0.0f;
        }
    }
    if (processQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (allLayers || clone->GetLayer() == layer)
            {
                clone->Stop();
                clone->SetFlag(AnimationState::kDestructionPending, true);
                clone->SetFlag(AnimationState::kAutoDestroy, true);
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            }
            else
            {
                ++i;
            }
        }
    }
    if (!found)
        ReportNotAttached(target);
}

void Animation::QueueState(AnimationState& state, bool startNow, int32_t mode, float fadeLength)
{
    AnimationState* clone = CloneQueuedState(state);
    if (clone == nullptr)
    {
        ReportNotAttached(state);
        return;
    }
    clone->SetFlag(AnimationState::kAutoDestroy, true);
    if (startNow)
        CrossFadeState(*clone, mode, true, fadeLength);
    else
        m_Queue.push_back({mode, 0, fadeLength, clone});
}

AnimationState* Animation::CloneQueuedState(AnimationState& parent)
{
    BuildAnimationStates();
    if (std::find(m_States.begin(), m_States.end(), &parent) == m_States.end())
        return nullptr;
    auto* clone = new AnimationState();
    clone->Init(parent.GetName() + " - Queued Clone", parent.GetClip(), parent.GetWrapMode(), true,
                AnimationCurrentTime());
    // A clip-less parent gives no name through Init; the clone keeps its own.
    clone->m_Name = parent.GetName() + " - Queued Clone";
    clone->m_ParentName = parent.GetName();
    clone->m_Layer = parent.GetLayer();
    // Shared, not owned: the clone is rebound like every state on the next rebind.
    clone->m_Curves = parent.m_Curves;
    clone->SetFlag(AnimationState::kOwnsCurves, false);
    clone->ClearDirtyBits();
    m_States.push_back(clone);
    m_DirtyBits |= AnimationState::kDirtyResort;
    return clone;
}

float Animation::ComputeTimeLeft(int32_t layer) const
{
    float timeLeft = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || (layer >= 0 && state->GetLayer() != layer))
            continue;
        const float left = state->GetWrapMode() >= kWrapLoop ? std::numeric_limits<float>::infinity()
                                                             : state->GetRangeEnd() - float(state->GetTime());
        timeLeft = std::max(timeLeft, left);
    }
    return timeLeft;
}

bool Animation::ProcessQueue()
{
    bool started = false;
    float layerLeft = -1.0f;
    float allLeft = -1.0f;
    int32_t cachedLayer = -1;
    for (size_t i = 0; i < m_Queue.size();)
    {
        const QueuedState entry = m_Queue[i];
        float timeLeft;
        if (entry.mode == kStopAll)
        {
            if (allLeft < 0.0f)
                allLeft = ComputeTimeLeft(-1);
            timeLeft = allLeft;
        }
        else
        {
            const int32_t layer = entry.state->GetLayer();
            if (layer != cachedLayer || layerLeft < 0.0f)
            {
                layerLeft = ComputeTimeLeft(layer);
                cachedLayer = layer;
            }
            timeLeft = layerLeft;
        }
        if (entry.fadeLength >= timeLeft)
        {
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            CrossFadeState(*entry.state, entry.mode, false, entry.fadeLength);
            started = true;
            layerLeft = -1.0f;
            allLeft = -1.0f;
        }
        else
        {
            ++i;
        }
    }
    return started;
}

bool Animation::PlayDefaultAnimation(int32_t mode)
{
    AnimationClip* clip = ResolveClip(m_Animation);
    if (clip == nullptr)
        return false;
    AnimationState* state = GetStateWithClip(clip);
    if (state == nullptr)
    {
        EngineLog("Default clip could not be found in attached animations list.", 0, "", 0, kLogModeLog,
                  GetInstanceID());
        return false;
    }
    if (mode == kPlayQueued)
        QueueState(*state, false, kStopSameLayer, 0.0f);
    else
        CrossFadeState(*state, mode, true, 0.0f);
    return true;
}

void Animation::StopAll()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

void Animation::StopByName(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        const bool matches = state->IsClone() ? state->GetParentName() == name : state->GetName() == name;
        if (matches)
            state->Stop();
    }
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [&](const QueuedState& entry) { return entry.state->GetParentName() == name; }),
                  m_Queue.end());
}

void Animation::RewindAll()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

void Animation::RewindByName(const std::string& name)
{
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0);
}

bool Animation::IsAnyPlaying() const
{
    return std::any_of(m_States.begin(), m_States.end(), [](const AnimationState* s) { return s->IsEnabled(); });
}

bool Animation::IsPlayingByName(const std::string& name)
{
    if (AnimationState* state = GetState(name); state != nullptr && state->IsEnabled())
        return true;
    return std::any_of(m_States.begin(), m_States.end(),
                       [&](const AnimationState* s)
                       { return s->IsEnabled() && s->IsClone() && s->GetParentName() == name; });
}

void Animation::UpdateAnimation(double time)
{
    DestructionWatch watch(*this);
    std::vector<AnimationState*> stopped;
    bool needsSampling = false;
    // Event handlers run inside the advance and may add, stop or reorder
    // states: walk a copy and re-check each state against the live array.
    const std::vector<AnimationState*> walk = m_States;
    for (AnimationState* state : walk)
    {
        if (std::find(m_States.begin(), m_States.end(), state) == m_States.end())
            continue;
        const bool stoppedNow = state->IsEnabled() && state->UpdateAnimationState(time, this);
        if (watch.destroyed)
            return;
        if (stoppedNow && !state->HasFlag(AnimationState::kDestructionPending))
            stopped.push_back(state);
        if (state->GetClip() != nullptr && state->IsEnabled() && state->GetWeight() > kActiveWeight)
            needsSampling = true;
        m_DirtyBits |= state->GetDirtyBits();
        state->ClearDirtyBits();
    }
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (!state->HasFlag(AnimationState::kDestructionPending))
        {
            ++i;
            continue;
        }
        // A clone that stopped this update may also be in the scratch list.
        stopped.erase(std::remove(stopped.begin(), stopped.end(), state), stopped.end());
        m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                     [state](const QueuedState& entry) { return entry.state == state; }),
                      m_Queue.end());
        delete state;
        m_States.erase(m_States.begin() + std::ptrdiff_t(i));
        m_DirtyBits |= AnimationState::kDirtyResort;
        m_ActiveStateCount = 0;
    }
    if (ProcessQueue())
        needsSampling = true;
    // A state that ended this update writes its last pose once: just above the
    // activity threshold it alone gives its full value and barely moves others.
    for (AnimationState* state : stopped)
    {
        state->m_SavedWeight = state->m_Weight;
        const float wrapped = state->m_WrappedTime;
        state->m_Weight = 0.0001001f;
        state->m_WrappedTime = state->m_StopWrappedTime;
        state->m_StopWrappedTime = wrapped;
        state->SetFlag(AnimationState::kEnabled, true);
        needsSampling = true;
    }
    if (needsSampling)
        SampleAnimation();
    // The stopped states went with the component.
    if (watch.destroyed)
        return;
    for (AnimationState* state : stopped)
    {
        state->m_Weight = state->m_SavedWeight;
        std::swap(state->m_WrappedTime, state->m_StopWrappedTime);
        state->SetFlag(AnimationState::kEnabled, false);
    }
}

void Animation::OnClipChanged(AnimationClip* clip, ClipUserNode& users)
{
    for (ClipUserNode* node = users.next; node != &users; node = node->next)
        node->owner->OnClipChanged(clip);
    if (clip == nullptr)
    {
        while (users.next != &users)
            users.next->Unlink();
    }
}
