/*
 * Draws a globe's stage markers from saved state and plays their unlocks one after another.
 * StageMap loads the markers, applies unlocks along their successor links, builds visuals and
 * holds the newly changed markers at the start of their entrance. StartReveal then walks
 * revealQueue, each entrance's finished event starting the next, and markers with a reward to show
 * gather in rewardQueue. RevealFinished is raised at the end of the walk, or after the showcase
 * finishes when there are rewards. Unlocks are written to SaveManager before the reveal, so
 * leaving the map early costs the entrance but not the unlock.
 */
#include "Scripts/Game/Menus/StageMap.h"

#include <limits>
#include <string>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr const char* kNoStateLog = "StageMap: no state stored for ";
constexpr const char* kBadStateLog = "StageMap: stored state out of range for ";
constexpr const char* kUnknownStageLog = "StageMap: the catalogue has no stage ";
constexpr const char* kNoVariantLog = "StageMap: the variants prefab has no child ";

// Null or destroyed objects give null here, so callers need to test just the returned component.
template <typename T>
Ref<T> MapComponentInChildren(Ref<VeltoEngine::GameObject> object)
{
    if (!VeltoEngine::Object::Exists(object))
        return nullptr;
    return Ref<T>::FromObject(object->GetComponentInChildren(TypeOf<T>(), true).GetObject());
}

void MapLog(const std::string& text, Ref<VeltoEngine::Object> context)
{
    VeltoEngine::Debug::LogAsWarningWithContext(Ref<System::Object>(Text(text)), context);
}

// Hidden and Revealed have no case of their own and share the locked variant. altCompleted matters
// for Completed alone; a CompletedCounted stage looks the same either way.
const char* MapVariantName(int32_t state, bool altCompleted)
{
    switch (state)
    {
    case StageState::Completed:
        return altCompleted ? PlanetStageIcon::kCompletedAltVariant : PlanetStageIcon::kCompletedVariant;
    case StageState::Open:
        return PlanetStageIcon::kOpenVariant;
    case StageState::CompletedCounted:
        return PlanetStageIcon::kCountedVariant;
    case StageState::Waiting:
        return PlanetStageIcon::kWaitingVariant;
    default:
        return PlanetStageIcon::kLockedVariant;
    }
}
// A marker's entrance is its TransitionEffect, a pop from nothing: this runs
// it from its start after startDelay seconds (enabling plays it; an effect
// already enabled is played again). A queued marker is held first with a
// delay that never passes, so it stays at the pop's start (scale zero) and
// cannot finish, and so cannot call the map, before the map has subscribed
// and begun it.
void RunAppear(Ref<TransitionEffect> effect, float startDelay)
{
    if (!VeltoEngine::Object::Exists(effect))
        return;
    // The delay has to be in place before the effect starts, because enabling it already plays it.
    effect->delay = startDelay;
    if (effect->get_enabled())
        effect->Play();
    else
        effect->set_enabled(true);
}

constexpr float kHeldAppear = std::numeric_limits<float>::max();
} // namespace

// ---- PlanetStageIcon ----

std::string PlanetStageIcon::KeyWith(const char* suffix)
{
    return Utf8(stageKey) + suffix;
}

// A marker whose stage is not in the catalogue has an empty stageKey. Its state is not saved,
// since the key would be the bare suffix, the same for each such marker.
void PlanetStageIcon::StoreState()
{
    if (Utf8(stageKey).empty())
        return;
    SaveManager::SetInt(KeyWith(keys::kStateSuffix).c_str(), state);
}

// Fills stageKey, state and justCompleted from the save. It must run before anything that changes
// the state, because StoreState does nothing until stageKey is set.
void PlanetStageIcon::LoadState()
{
    justCompleted = false;
    if (!LevelCatalogue::Contains(stageNumber))
    {
        // Nothing can be loaded or stored for it: the marker stays hidden.
        stageKey = Text("");
        state = StageState::Hidden;
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(Text(kUnknownStageLog + std::to_string(stageNumber))), Ref<Object>(this));
        return;
    }
    stageKey = LevelCatalogue::NameOf(stageNumber);
    // The default of -1 lies outside the accepted range from Hidden to Waiting, so a missing entry
    // can be told from a stored Hidden.
    const int32_t stored = SaveManager::ReadIntOrReset(KeyWith(keys::kStateSuffix).c_str(), -1);
    if (stored == -1)
    {
        // Hidden is written back as well, so the next load finds a valid value and does not log
        // again.
        MapLog(kNoStateLog + Utf8(stageKey) + " (stage " + std::to_string(stageNumber) + ")", Ref<Object>(this));
        state = StageState::Hidden;
        StoreState();
    }
    else if (stored < StageState::Hidden || stored > StageState::Waiting)
    {
        // A damaged value has no variant: read it as missing.
        MapLog(kBadStateLog + Utf8(stageKey) + ": " + std::to_string(stored), Ref<Object>(this));
        state = StageState::Hidden;
        StoreState();
    }
    else
    {
        state = stored;
    }
    const std::string completedKey = KeyWith(keys::kPlayedSuffix);
    if (SaveManager::ReadIntOrReset(completedKey.c_str(), -1) == 1)
    {
        // The flag is consumed by reading it: 1 becomes 0 in the save, so one completion starts
        // the unlocks and entrances for a single load of the map.
        SaveManager::SetInt(completedKey.c_str(), 0);
        justCompleted = true;
    }
}

// Rechecks a stage that was reached earlier but lacked enough unlocks. It opens without
// openPending and without joining revealQueue, so CreateVisual gives it its pulse at once instead
// of after an entrance.
void PlanetStageIcon::CheckRequirement(int32_t unlockCount)
{
    if (state != StageState::Waiting)
        return;
    if (unlockCount >= requirement)
        state = StageState::Open;
    StoreState();
}

// With a requirement of 3, a count of 2 gives Waiting and a count of 3 gives Open. openPending is
// set in both cases and keeps CreateVisual from adding the pulse before the entrance has finished.
void PlanetStageIcon::Open(int32_t unlockCount)
{
    state = unlockCount < requirement ? StageState::Waiting : StageState::Open;
    StoreState();
    openPending = true;
}

void PlanetStageIcon::Reveal()
{
    state = StageState::Revealed;
    StoreState();
}

Ref<PlanetStageIcon> PlanetStageIcon::MarkerOf(Ref<VeltoEngine::GameObject> object)
{
    return MapComponentInChildren<PlanetStageIcon>(object);
}

// Shows the markers one link beyond an opened stage, still in the locked look, and queues them so
// that they appear after it. It does not go further down the chain.
void PlanetStageIcon::RevealSuccessors(Ref<StageMap> map)
{
    if (successors.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < successors->get_Length(); ++i)
    {
        Ref<VeltoEngine::GameObject> object = (*successors)[i];
        Ref<PlanetStageIcon> successor = MarkerOf(object);
        // A stage reached from two predecessors keeps a state it already
        // has beyond Hidden; revealing it again would lock an open stage.
        if (!VeltoEngine::Object::Exists(successor) || successor->state != StageState::Hidden)
            continue;
        // The state and the queue entry go together: Build and StartReveal play entrances only for
        // queued markers.
        object->SetActive(true);
        successor->Reveal();
        map->revealQueue->Add(successor);
    }
}

// Opens one stage and queues it ahead of its own successors. The reward mark goes to the save, so
// it stays there until ShowPendingReward removes it.
void PlanetStageIcon::OpenSuccessor(Ref<PlanetStageIcon> successor, int32_t unlockCount, Ref<StageMap> map)
{
    successor->get_gameObject()->SetActive(true);
    successor->Open(unlockCount);
    map->revealQueue->Add(successor);
    successor->MarkRewardPending();
    successor->RevealSuccessors(map);
}

// Example with A just completed, B its Revealed successor with requirement 0 and C the Hidden
// successor of B: A queues itself, B becomes Open and is queued, then C becomes Revealed and is
// queued. The entrances therefore play as A, B, C.
void PlanetStageIcon::UnlockAfterCompletion(int32_t unlockCount, Ref<StageMap> map)
{
    map->revealQueue->Add(Ref<PlanetStageIcon>(this));
    if (successors.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < successors->get_Length(); ++i)
    {
        Ref<PlanetStageIcon> successor = MarkerOf((*successors)[i]);
        if (!VeltoEngine::Object::Exists(successor))
            continue;
        // Open, Waiting and completed successors keep their state, so a stage that is played again
        // does not reset what follows it.
        if (successor->state == StageState::Hidden || successor->state == StageState::Revealed)
            OpenSuccessor(successor, unlockCount, map);
    }
}

// Catches up successors of completed stages that are still Hidden, for example one whose state was
// missing from the save. Unlike UnlockAfterCompletion it leaves Revealed successors alone and does
// not queue this marker.
void PlanetStageIcon::UnlockFromCompleted(int32_t unlockCount, Ref<StageMap> map)
{
    if (successors.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < successors->get_Length(); ++i)
    {
        Ref<PlanetStageIcon> successor = MarkerOf((*successors)[i]);
        if (VeltoEngine::Object::Exists(successor) && successor->state == StageState::Hidden)
            OpenSuccessor(successor, unlockCount, map);
    }
}

// Replaces the marker's visual with the variant for its present state. It can be called again
// after a state change, and it must come after the change, since the variant is chosen here and
// not updated later.
void PlanetStageIcon::CreateVisual()
{
    if (VeltoEngine::Object::Exists(visual))
    {
        // Detached before it is destroyed, so searches through the marker's children find the new
        // visual and not the old one.
        visual->get_transform()->SetParent(nullptr, true);
        VeltoEngine::Object::DestroyNoDelay(visual);
    }
    visual = nullptr;
    Ref<VeltoEngine::GameObject> instance;
    if (VeltoEngine::Object::Exists(variantsPrefab))
    {
        instance = VeltoEngine::Object::Instantiate(variantsPrefab);
        if (!VeltoEngine::Object::Exists(instance))
        {
            // A prefab the engine refuses to clone (a damaged hierarchy) stays
            // unusable: the marker goes on without a visual, and the field is
            // cleared so that a later rebuild does not try and log it again.
            variantsPrefab = nullptr;
            LogUnusableData(Ref<VeltoEngine::Component>(this),
                            "PlanetStageIcon.variantsPrefab could not be instantiated; the marker shows no visual");
        }
    }
    if (VeltoEngine::Object::Exists(instance))
    {
        // The prefab holds the variants as named children. One is moved out to the marker and the
        // rest goes away with the instance.
        const char* name = MapVariantName(state, altCompleted);
        Ref<VeltoEngine::Transform> child = instance->get_transform()->Find(Text(name));
        if (VeltoEngine::Object::Exists(child))
        {
            visual = child->get_gameObject();
            // Placed on the marker first, because SetParent with true then keeps that world
            // position.
            child->set_position(get_transform()->get_position());
            child->SetParent(get_transform(), true);
        }
        else
        {
            VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(std::string(kNoVariantLog) + name)),
                                                      Ref<Object>(this));
        }
        // This has to follow the reparenting; a child still under the instance would be destroyed
        // with it.
        VeltoEngine::Object::DestroyNoDelay(instance);
    }
    // A Hidden marker is switched off as a whole. An Open one with openPending set gets its pulse
    // later, from FinishOpen.
    if (state == StageState::Hidden)
        get_gameObject()->SetActive(false);
    else if (state == StageState::Open && !openPending)
        AddPulse();
}

void PlanetStageIcon::MarkRewardPending()
{
    SaveManager::SetInt(KeyWith(keys::kRewardPendingSuffix).c_str(), 1);
}

// The mark is set for each opened successor, with or without a reward, so the prefab is tested
// too. Without one the marker never enters rewardQueue.
bool PlanetStageIcon::HasPendingReward()
{
    return VeltoEngine::Object::Exists(rewardPrefab) &&
           SaveManager::ReadIntOrReset(KeyWith(keys::kRewardPendingSuffix).c_str(), 0) == 1;
}

void PlanetStageIcon::ShowPendingReward()
{
    if (!HasPendingReward())
        return;
    Ref<UnlockShowcase> showcase = Statics<UnlockShowcase>().Instance;
    if (VeltoEngine::Object::Exists(showcase))
        showcase->Show(rewardPrefab);
    // Removing the mark keeps the same reward from being shown again on a later visit.
    SaveManager::DeleteKey(Text(KeyWith(keys::kRewardPendingSuffix)));
}

// Called when the marker's entrance is over. Waiting and Revealed markers get no pulse, and
// neither does the first stage, where OpenFirstStage clears pulseOnOpen and leaves the pulse to
// ShowFirstStageHint.
void PlanetStageIcon::FinishOpen()
{
    if (state == StageState::Open && pulseOnOpen)
        AddPulse();
    openPending = false;
}

void PlanetStageIcon::AddPulse()
{
    if (VeltoEngine::Object::Exists(visual))
        visual->AddComponent<StagePulse>();
}

// Authoring help from the context menu: turn the obelisk object as wanted, then store its local
// angles here. FaceLastOpenStage later applies globeEuler as the globe's local rotation. Without
// an obelisk the old value stays.
void PlanetStageIcon::CopyRotationFromObelisk()
{
    Ref<VeltoEngine::GameObject> obelisk = VeltoEngine::GameObject::Find(Text(kObeliskName));
    if (VeltoEngine::Object::Exists(obelisk))
        globeEuler = obelisk->get_transform()->LocalEulerDegrees();
}

void PlanetStageIcon::OnDrawGizmos()
{
    EffectGizmos::DrawSphere(get_transform()->get_position(), kGizmoRadius);
}

void PlanetStageIcon::DescribeClass(ambrel::ClassBuilder<PlanetStageIcon>& c)
{
    // Fields with kRunTime are kept out of serialized data; they are filled in play by LoadState,
    // CreateVisual and the unlock methods. The others hold the values set on the marker.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(PlanetStageIcon, variantsPrefab)
        .VELTO_FIELD(PlanetStageIcon, stageNumber)
        .VELTO_FIELD(PlanetStageIcon, requirement)
        .VELTO_FIELD(PlanetStageIcon, globeEuler)
        .VELTO_FIELD(PlanetStageIcon, preview)
        .VELTO_FIELD(PlanetStageIcon, rewardPrefab)
        .VELTO_FIELD(PlanetStageIcon, unlockedBy)
        .VELTO_FIELD(PlanetStageIcon, iconRenderer)
        .VELTO_FIELD(PlanetStageIcon, altCompleted)
        .VELTO_FIELD(PlanetStageIcon, downloadable)
        .VELTO_FIELD(PlanetStageIcon, downloadUrl)
        .VELTO_FIELD(PlanetStageIcon, successors)
        .VELTO_FIELD(PlanetStageIcon, visual, kRunTime)
        .VELTO_FIELD(PlanetStageIcon, stageKey, kRunTime)
        .VELTO_FIELD(PlanetStageIcon, state, kRunTime)
        .VELTO_FIELD(PlanetStageIcon, justCompleted, kRunTime)
        .VELTO_FIELD(PlanetStageIcon, openPending, kRunTime)
        .VELTO_FIELD(PlanetStageIcon, pulseOnOpen, kRunTime)
        .VELTO_METHOD(PlanetStageIcon, get_State)
        .VELTO_METHOD(PlanetStageIcon, get_Visual)
        .VELTO_METHOD(PlanetStageIcon, get_StageKey)
        .VELTO_METHOD(PlanetStageIcon, LoadState)
        .VELTO_METHOD(PlanetStageIcon, CheckRequirement)
        .VELTO_METHOD(PlanetStageIcon, Open)
        .VELTO_METHOD(PlanetStageIcon, Reveal)
        .VELTO_METHOD(PlanetStageIcon, UnlockAfterCompletion)
        .VELTO_METHOD(PlanetStageIcon, UnlockFromCompleted)
        .VELTO_METHOD(PlanetStageIcon, RevealSuccessors)
        .VELTO_METHOD(PlanetStageIcon, CreateVisual)
        .VELTO_METHOD(PlanetStageIcon, MarkRewardPending)
        .VELTO_METHOD(PlanetStageIcon, HasPendingReward)
        .VELTO_METHOD(PlanetStageIcon, ShowPendingReward)
        .VELTO_METHOD(PlanetStageIcon, FinishOpen)
        .VELTO_METHOD(PlanetStageIcon, AddPulse)
        .VELTO_METHOD(PlanetStageIcon, OnDrawGizmos)
        .VELTO_METHOD(PlanetStageIcon, CopyRotationFromObelisk)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Copy rotation from obelisk">);
}

// ---- StageMap ----

void StageMap::add_RevealFinished(Ref<StageMapHandler> handler)
{
    auto& statics = Statics<StageMap>();
    AddEventHandler(statics.RevealFinished, handler);
}

void StageMap::remove_RevealFinished(Ref<StageMapHandler> handler)
{
    auto& statics = Statics<StageMap>();
    RemoveEventHandler(statics.RevealFinished, handler);
}

void StageMap::RaiseRevealFinished()
{
    // The local reference keeps the handler list alive while it runs, even if a handler
    // unsubscribes. Without subscribers nothing is called.
    if (Ref<StageMapHandler> handlers = Statics<StageMap>().RevealFinished)
        handlers->Invoke();
}

// Creates the queues and handlers that Build and the reveal rely on, so it must run before them.
// unlockCount is read once here and does not follow later changes in the save.
void StageMap::Awake()
{
    unlockCount = SaveManager::ReadIntOrReset(keys::kPerfectCountKey, 0);
    revealQueue = New<StageMarkerList>();
    rewardQueue = New<StageMarkerList>();
    Ref<StageMap> self(this);
    stepHandler = TransitionFinishedHandler::Create<&StageMap::OnRevealStepFinished>(self);
    showcaseHandler = System::Action<>::Create<&StageMap::OnShowcaseFinished>(self);
    UnlockShowcase::add_Finished(showcaseHandler);
}

void StageMap::OnDestroy()
{
    // The event is static and outlives the map. If the handler stayed subscribed, the showcase
    // would go on calling a destroyed map.
    UnlockShowcase::remove_Finished(showcaseHandler);
}

void StageMap::Start()
{
    Build();
}

// The passes depend on their order, and each covers the whole array before the next begins.
// Without a stages array the queue stays empty, and StartReveal then reports the end at once.
void StageMap::Build()
{
    if (stages.GetObject() == nullptr)
        return;
    Ref<StageMap> self(this);
    const int32_t count = stages->get_Length();
    // Unlocking a stage reads and saves its successors, which may come later in the array. Were
    // they not loaded yet, they would have no key to save under, and their own load would then
    // overwrite the unlock.
    for (int32_t i = 0; i < count; ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]))
            (*stages)[i]->LoadState();
    for (int32_t i = 0; i < count; ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]))
            (*stages)[i]->CheckRequirement(unlockCount);
    // Runs before the pass over completed stages, so a just completed marker is queued ahead of
    // the successors it opens. The later pass then finds those successors no longer Hidden and
    // does not queue them twice.
    for (int32_t i = 0; i < count; ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]) && (*stages)[i]->justCompleted)
            (*stages)[i]->UnlockAfterCompletion(unlockCount, self);
    for (int32_t i = 0; i < count; ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]) && IsStageCompleted((*stages)[i]->state))
            (*stages)[i]->UnlockFromCompleted(unlockCount, self);
    // States are final from here on, so the variants, the icon materials and the globe's rotation
    // can be taken from them.
    CreateVisuals();
    FaceLastOpenStage();
    // Holding comes after CreateVisuals because the entrance is searched for among the marker's
    // children, which include the new visual.
    for (int32_t i = 0; i < revealQueue->Count(); ++i)
    {
        RunAppear(MapComponentInChildren<TransitionEffect>(revealQueue->get_Item(i)->get_gameObject()), kHeldAppear);
    }
}

// Expects a stages array; both callers check it first. Calling it again rebuilds each visual, as
// OpenFirstStage does after changing states.
void StageMap::CreateVisuals()
{
    for (int32_t i = 0; i < stages->get_Length(); ++i)
    {
        Ref<PlanetStageIcon> marker = (*stages)[i];
        if (!VeltoEngine::Object::Exists(marker))
            continue;
        marker->CreateVisual();
        if (!VeltoEngine::Object::Exists(marker->iconRenderer))
            continue;
        marker->iconRenderer->get_gameObject()->SetActive(true);
        if (IsStageOpenOrCompleted(marker->state))
            marker->iconRenderer->set_material(openMaterial);
    }
}

// Relies on the array running from the first stage to the last. With four markers of which 0 to 2
// pass the test, the loop skips 3 and turns the globe to 2. If none passes, the rotation stays as
// it is.
void StageMap::FaceLastOpenStage()
{
    if (!VeltoEngine::Object::Exists(globeObject))
        return;
    for (int32_t i = stages->get_Length() - 1; i >= 0; --i)
    {
        Ref<PlanetStageIcon> marker = (*stages)[i];
        if (VeltoEngine::Object::Exists(marker) && IsStageOpenOrCompleted(marker->state))
        {
            globeObject->get_transform()->set_localRotation(
                VeltoEngine::Quaternion::FromEulerVector(marker->globeEuler));
            return;
        }
    }
}

// The marker must be the front of revealQueue, since OnRevealStepFinished removes the front entry
// and not the marker of the effect that ended.
void StageMap::BeginStep(Ref<PlanetStageIcon> marker, float startDelay)
{
    Ref<TransitionEffect> effect = MapComponentInChildren<TransitionEffect>(marker->get_gameObject());
    if (!VeltoEngine::Object::Exists(effect))
    {
        // A marker without its entrance is revealed at once rather than
        // leaving the reveal waiting for an event that never comes.
        OnRevealStepFinished(nullptr);
        return;
    }
    // Subscribed before the effect starts, so that its end cannot be missed.
    effect->onFinished = System::Delegate::Combine(effect->onFinished, stepHandler);
    RunAppear(effect, startDelay);
}

// Needs the queue that Build fills. An empty queue still raises RevealFinished, so listeners need
// no separate case for a map without news. Only the first entrance waits kFirstRevealDelay; the
// later ones start with no delay.
void StageMap::StartReveal()
{
    if (revealQueue->Count() == 0)
    {
        RaiseRevealFinished();
        return;
    }
    BeginStep(revealQueue->get_Item(0), kFirstRevealDelay);
}

// Finishes the front marker and begins the next. effect is null when the marker had no entrance;
// BeginStep and this method then call each other directly, which ends because each round removes
// one entry.
void StageMap::OnRevealStepFinished(Ref<TransitionEffect> effect)
{
    // Unsubscribed after its single use, so playing the same effect again later does not advance
    // the queue.
    if (VeltoEngine::Object::Exists(effect))
        effect->onFinished = System::Delegate::Remove(effect->onFinished, stepHandler);
    if (VeltoEngine::Object::Exists(revealSound))
        revealSound->PlayNow();
    if (revealQueue->Count() == 0)
        return;
    Ref<PlanetStageIcon> marker = revealQueue->get_Item(0);
    revealQueue->RemoveAt(0);
    if (VeltoEngine::Object::Exists(marker))
    {
        marker->FinishOpen();
        if (marker->HasPendingReward())
            rewardQueue->Add(marker);
    }
    if (revealQueue->Count() > 0)
    {
        BeginStep(revealQueue->get_Item(0), 0.0f);
        return;
    }
    if (rewardQueue->Count() == 0)
    {
        RaiseRevealFinished();
        return;
    }
    // RevealFinished is not raised on this path; OnShowcaseFinished does it once the rewards have
    // been seen.
    for (int32_t i = 0; i < rewardQueue->Count(); ++i)
        rewardQueue->get_Item(i)->ShowPendingReward();
}

// The showcase's event is shared, so an empty rewardQueue means that this map is not waiting for
// it. The first event clears the whole queue, and later ones are then ignored. While nobody
// listens to RevealFinished the queue is kept.
void StageMap::OnShowcaseFinished()
{
    if (rewardQueue->Count() == 0 || Statics<StageMap>().RevealFinished.GetObject() == nullptr)
        return;
    rewardQueue->Clear();
    RaiseRevealFinished();
}

// Opens the first stage outside the normal completion path. It needs Awake for the queue and
// LoadState for the marker's key, and a live marker in the first place of the array.
void StageMap::OpenFirstStage()
{
    if (stages.GetObject() == nullptr || stages->get_Length() == 0)
        return;
    if (VeltoEngine::Object::Exists(globeObject))
        globeObject->SetActive(true);
    Ref<PlanetStageIcon> first = (*stages)[0];
    first->get_gameObject()->SetActive(true);
    // A count of 0 gives Open only for a requirement of 0 or less; otherwise the stage would start
    // as Waiting.
    first->Open(0);
    revealQueue->Add(first);
    first->RevealSuccessors(Ref<StageMap>(this));
    first->pulseOnOpen = false;
    CreateVisuals();
    // Played without stepHandler, so the end of this entrance does not advance revealQueue; that
    // needs StartReveal.
    RunAppear(MapComponentInChildren<TransitionEffect>(first->get_gameObject()), 0.0f);
    // Comes last, because RevealSuccessors may have activated the second marker just before. Its
    // state and its queue entry are left unchanged.
    if (stages->get_Length() > 1 && VeltoEngine::Object::Exists((*stages)[1]))
        (*stages)[1]->get_gameObject()->SetActive(false);
}

void StageMap::ShowFirstStageHint()
{
    if (stages.GetObject() == nullptr || stages->get_Length() == 0 || !VeltoEngine::Object::Exists(hint))
        return;
    Ref<PlanetStageIcon> first = (*stages)[0];
    first->AddPulse();
    AttachHint(first->get_transform());
}

// Hangs the hint under the marker's first child so that it moves with it; a marker without
// children shows no hint. The caller has already checked that hint exists.
void StageMap::AttachHint(Ref<VeltoEngine::Transform> markerTransform)
{
    if (markerTransform->get_childCount() == 0)
        return;
    Ref<VeltoEngine::Transform> parent = markerTransform->GetChild(0);
    Ref<VeltoEngine::Transform> hintTransform = hint->get_transform();
    // With false the hint does not keep its world position; the rotation and offset set next are
    // relative to the new parent.
    hintTransform->SetParent(parent, false);
    hintTransform->set_localRotation(VeltoEngine::Quaternion::Identity());
    hintTransform->set_localPosition(Vector3(kHintX, kHintY, kHintZ));
    hint->SetActive(true);
    // Only one of the two is shown, with SuperGUI taking precedence over a plain tween.
    if (Ref<SuperGUI> screen = hint->GetComponent<SuperGUI>(); VeltoEngine::Object::Exists(screen))
        screen->Show(true);
    else if (Ref<TweenBase> tween = hint->GetComponent<TweenBase>(); VeltoEngine::Object::Exists(tween))
        tween->Show(true);
    Ref<VeltoEngine::SphereCollider> sphere = parent->get_gameObject()->GetComponent<VeltoEngine::SphereCollider>();
    if (VeltoEngine::Object::Exists(sphere))
        sphere->set_radius(kHintColliderRadius);
}

// Ignores the stage states: true also activates markers that CreateVisual switched off as Hidden.
void StageMap::SetStagesActive(bool active)
{
    for (int32_t i = 0; i < stages->get_Length(); ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]))
            (*stages)[i]->get_gameObject()->SetActive(active);
}

// Takes the icon from the first child, so the icon must stand first there when the menu entry is
// used. A child without a Renderer clears the field, and CreateVisuals then skips the icon; a
// marker without children keeps its old one.
void StageMap::SetPathToIcons()
{
    for (int32_t i = 0; i < stages->get_Length(); ++i)
    {
        Ref<PlanetStageIcon> marker = (*stages)[i];
        if (VeltoEngine::Object::Exists(marker) && marker->get_transform()->get_childCount() > 0)
            marker->iconRenderer =
                marker->get_transform()->GetChild(0)->get_gameObject()->GetComponent<VeltoEngine::Renderer>();
    }
}

void StageMap::SetDownloadable(bool downloadable)
{
    for (int32_t i = 0; i < stages->get_Length(); ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]))
            (*stages)[i]->downloadable = downloadable;
}

void StageMap::InitUrl()
{
    for (int32_t i = 0; i < stages->get_Length(); ++i)
        if (VeltoEngine::Object::Exists((*stages)[i]))
            (*stages)[i]->downloadUrl = Text(kMarkerDownloadSource);
}

void StageMap::InitNames()
{
    const std::string oldPart = kOldNamePart;
    for (int32_t i = 0; i < stages->get_Length(); ++i)
    {
        Ref<PlanetStageIcon> marker = (*stages)[i];
        if (!VeltoEngine::Object::Exists(marker))
            continue;
        std::string name = Utf8(marker->get_gameObject()->get_name());
        // Replaces each occurrence and resumes behind the inserted text. Were the old part "a" and
        // the new one "aa", "a1" would become "aa1" and the search would go on at index 2;
        // resuming at 0 would never end.
        for (size_t at = name.find(oldPart); at != std::string::npos;
             at = name.find(oldPart, at + std::char_traits<char>::length(kNewNamePart)))
            name.replace(at, oldPart.size(), kNewNamePart);
        marker->get_gameObject()->set_name(Text(name));
    }
}

void StageMap::DescribeClass(ambrel::ClassBuilder<StageMap>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    // MethodAttributeWith belongs to the method registered directly before it, so a new method
    // must not be put between a method and its menu entry.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(StageMap, hint)
        .VELTO_FIELD(StageMap, globeObject)
        .VELTO_FIELD(StageMap, openMaterial)
        .VELTO_FIELD(StageMap, revealSound)
        .VELTO_FIELD(StageMap, stages)
        .VELTO_FIELD(StageMap, revealQueue, kRunTime)
        .VELTO_FIELD(StageMap, rewardQueue, kRunTime)
        .VELTO_FIELD(StageMap, unlockCount, kRunTime)
        .VELTO_FIELD(StageMap, stepHandler, kRunTime)
        .VELTO_FIELD(StageMap, showcaseHandler, kRunTime)
        .VELTO_METHOD(StageMap, add_RevealFinished)
        .VELTO_METHOD(StageMap, remove_RevealFinished)
        .VELTO_METHOD(StageMap, Awake)
        .VELTO_METHOD(StageMap, OnDestroy)
        .VELTO_METHOD(StageMap, Start)
        .VELTO_METHOD(StageMap, Build)
        .VELTO_METHOD(StageMap, StartReveal)
        .VELTO_METHOD(StageMap, OnRevealStepFinished)
        .VELTO_METHOD(StageMap, OnShowcaseFinished)
        .VELTO_METHOD(StageMap, OpenFirstStage)
        .VELTO_METHOD(StageMap, ShowFirstStageHint)
        .VELTO_METHOD(StageMap, SetStagesActive)
        .VELTO_METHOD(StageMap, SetPathToIcons)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"SetPathToIcons">)
        .VELTO_METHOD(StageMap, EnableDownload)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Enable Download">)
        .VELTO_METHOD(StageMap, DisableDownload)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Disable Download">)
        .VELTO_METHOD(StageMap, InitUrl)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Init URL">)
        .VELTO_METHOD(StageMap, InitNames)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Init Names">);
}
} // namespace tovanix
