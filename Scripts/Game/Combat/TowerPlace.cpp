/*
 * Keeps the build spots of a level, shows or hides them as they become free or taken, and plays
 * the reveal in which they grow one by one. The manager's Awake fills its list from the child
 * transforms and subscribes to GameStatus; Start then prepares the reveal and disables the
 * component, which keeps Update idle. The battle-started signal enables it again through
 * OnCameraReady and StartReveal, and Update then handles one spot per step until it disables
 * itself and raises Revealed. The bulk methods for colours, markers and free flags walk the same
 * list and skip null or destroyed entries.
 */
#include "Scripts/Game/Combat/TowerPlace.h"

#include "Scripts/Game/Menus/MenuButtons.h"

#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
// A missing renderer is ignored silently, so colouring the marker of a spot that has none does
// nothing.
void TowerPlaceTint(Ref<VeltoEngine::Renderer> renderer, VeltoEngine::Color color)
{
    if (VeltoEngine::Object::Exists(renderer))
        renderer->get_material()->SetColor(Text(TowerPlace::kColorProperty), color);
}

// No live Level counts as not running, so the reveal waits instead of failing while the level is
// absent.
bool TowerPlaceLevelRuns()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) && level->GetState() == kLevelRunning;
}
} // namespace

// ---- spot ----

void TowerPlace::Start()
{
    // SetColor relies on this lookup: a call made before Start finds no renderer and changes
    // nothing.
    spotRenderer =
        Cast<VeltoEngine::Renderer>(get_gameObject()->GetComponentInChildren(TypeOf<VeltoEngine::Renderer>(), false));
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
        helper->ApplyDepthHeightToTransform(get_transform());
}

// Moves visibility and flag together. SetFreeFlag changes the flag alone, so after it the two may
// differ until the next SetFree.
void TowerPlace::SetFree(bool value)
{
    get_gameObject()->SetActive(value);
    free = value;
}

// Virtual so that a spot can add its own reaction to being taken; Release has no such hook and
// only reverses the state.
void TowerPlace::Occupy()
{
    SetFree(false);
}

void TowerPlace::SetColor(VeltoEngine::Color color)
{
    TowerPlaceTint(spotRenderer, color);
}

void TowerPlace::SetMarkerColor(VeltoEngine::Color color)
{
    TowerPlaceTint(marker, color);
}

void TowerPlace::SpawnMarker(Ref<VeltoEngine::GameObject> prefab, VeltoEngine::Vector3 localPosition)
{
    Ref<VeltoEngine::GameObject> copy = VeltoEngine::Object::Instantiate(prefab);
    // Parenting comes before the position, so localPosition is an offset from the spot.
    copy->get_transform()->SetParent(get_transform(), false);
    copy->get_transform()->set_localPosition(localPosition);
    // One reference is kept, so a second SpawnMarker makes SetMarkerColor and DestroyMarker act on
    // the newer copy. Call DestroyMarker first if the older marker should go.
    marker = Cast<VeltoEngine::Renderer>(copy->GetComponentInChildren(TypeOf<VeltoEngine::Renderer>(), true));
}

// The marker reference stays set after the destroy; later calls rely on Exists to see that the
// object is gone.
void TowerPlace::DestroyMarker()
{
    if (VeltoEngine::Object::Exists(marker))
        VeltoEngine::Object::Destroy(marker->get_gameObject(), 0.0f);
}

void TowerPlace::SaveState(Ref<System::String> prefix)
{
    // The caller's prefix must differ for each spot, as it is all that separates their keys:
    // prefix "spot3" stores 1 under "spot3_free" when the spot is free, otherwise 0.
    SaveManager::SetInt(Text(Utf8(prefix) + kFreeSuffix), free ? 1 : 0);
}

void TowerPlace::LoadState(Ref<System::String> prefix)
{
    Ref<System::String> key = Text(Utf8(prefix) + kFreeSuffix);
    const int32_t value = SaveManager::ReadIntOrReset(key, 0);
    // Restores through SetFree, not Occupy, so loading a taken TowerPlaceTrigger hides it without
    // firing its effect again.
    SetFree(value != 0);
    SaveManager::DeleteKey(key);
}

// The three fields are marked as not serialized, so a spot begins with the defaults of its
// declaration, and its free state persists only through SaveState and LoadState.
void TowerPlace::DescribeClass(ambrel::ClassBuilder<TowerPlace>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerPlace, spotRenderer, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(TowerPlace, marker, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(TowerPlace, free, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(TowerPlace, SetFree)
        .VELTO_METHOD(TowerPlace, SetFreeFlag)
        .VELTO_METHOD(TowerPlace, IsFree)
        .VELTO_METHOD(TowerPlace, Occupy, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(TowerPlace, Release)
        .VELTO_METHOD(TowerPlace, SetColor)
        .VELTO_METHOD(TowerPlace, SetMarkerColor)
        .VELTO_METHOD(TowerPlace, SpawnMarker)
        .VELTO_METHOD(TowerPlace, DestroyMarker)
        .VELTO_METHOD(TowerPlace, SaveState)
        .VELTO_METHOD(TowerPlace, LoadState);
}

// Repeats the base behaviour instead of calling TowerPlace::Occupy, so a change to the base method
// has to be made here too.
void TowerPlaceTrigger::Occupy()
{
    SetFree(false);
    // The trigger field accepts any MonoBehaviour, but only an enabled ClickEffect is fired. With
    // anything else the spot is still occupied, just without an effect.
    if (Ref<ClickEffect> effect = Cast<ClickEffect>(Ref<System::Object>(trigger));
        VeltoEngine::Object::Exists(effect) && effect->get_enabled())
        effect->Activate();
}

void TowerPlaceTrigger::DescribeClass(ambrel::ClassBuilder<TowerPlaceTrigger>& c)
{
    c.Parent<TowerPlace>().VELTO_FIELD(TowerPlaceTrigger, trigger);
}

// ---- manager ----

void TowerPlaceManager::add_Revealed(Ref<RevealedHandler> handler)
{
    StaticFields& statics = Statics<TowerPlaceManager>();
    statics.Revealed = System::Delegate::Combine(statics.Revealed, handler);
}

// Removing a handler that was never added changes nothing; removing the last one leaves null,
// which Update tests before invoking.
void TowerPlaceManager::remove_Revealed(Ref<RevealedHandler> handler)
{
    StaticFields& statics = Statics<TowerPlaceManager>();
    statics.Revealed = System::Delegate::Remove(statics.Revealed, handler);
}

// Creates the list on first use, so a query that arrives before Awake sees zero spots, not a null
// list. The places field keeps the returned raw pointer alive.
TowerPlaceManager::PlaceList* TowerPlaceManager::Places()
{
    if (places.GetObject() == nullptr)
        places = New<PlaceList>();
    return places.Get();
}

void TowerPlaceManager::Awake()
{
    StaticFields& statics = Statics<TowerPlaceManager>();
    // A second manager is reported but still replaces Instance, so the latest one to awake is the
    // one callers get.
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<TowerPlaceManager>(this);
    Ref<VeltoEngine::Transform> own = get_transform();
    PlaceList* list = Places();
    // After the refill a list index equals the child index. Null entries preserve that match,
    // which is why the loops over this list test Exists.
    list->Clear();
    // A child without a spot adds a null entry, as the scene data has it.
    for (int32_t i = 0; i < own->get_childCount(); ++i)
        list->Add(own->GetChild(i)->GetComponent<TowerPlace>());
    // A non-zero value suppresses the reveal: both ResetAppearance and StartReveal check it, and
    // the spots keep the state they have.
    revealDone = SaveManager::ReadIntOrReset(Text(keys::kResumeFlag), 0);
    // The delegate is kept in a field so that OnDestroy can unsubscribe the very same one.
    cameraReadyHandler = GameStatusHandler::Create<&TowerPlaceManager::OnCameraReady>(Ref<TowerPlaceManager>(this));
    GameStatus::add_BattleStarted(cameraReadyHandler);
}

// Without the removal GameStatus would go on calling a destroyed manager. Instance is not cleared
// here, so HasLiveInstance is the test to use before get_Instance.
void TowerPlaceManager::OnDestroy()
{
    if (cameraReadyHandler.GetObject() != nullptr)
        GameStatus::remove_BattleStarted(cameraReadyHandler);
    cameraReadyHandler = nullptr;
}

void TowerPlaceManager::Start()
{
    ResetAppearance();
}

void TowerPlaceManager::ResetAppearance()
{
    revealIndex = 0;
    // Update works with this copy, so changing revealStepTime during a reveal has no effect until
    // the next reset.
    stepTime = revealStepTime;
    PlaceList* list = Places();
    // The count test guards the access to entry 0 below. If any of the three conditions fails, no
    // spot is hidden or scaled.
    if (revealDone == 0 && revealStepTime > 0.0f && list->Count() > 0)
    {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (VeltoEngine::Object::Exists((*list)[i]))
                (*list)[i]->SetFree(false);
        Ref<TowerPlace> first = (*list)[0];
        if (VeltoEngine::Object::Exists(first))
        {
            // The first spot is active but has no size, so Update can grow it from nothing. It
            // already counts as free from this moment.
            first->SetFree(true);
            first->get_transform()->set_localScale(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f));
        }
    }
    set_enabled(false);
}

// With autoReveal off the signal is ignored, and the reveal waits for an explicit StartReveal
// call.
void TowerPlaceManager::OnCameraReady()
{
    if (autoReveal)
        StartReveal();
}

void TowerPlaceManager::StartReveal()
{
    // These conditions mirror those in ResetAppearance and must stay in step with them: spots
    // hidden there but refused here would stay hidden.
    if (revealDone != 0 || revealStepTime <= 0.0f)
        return;
    set_enabled(true);
    // This sound belongs to the first spot; Update plays the one for each later spot as its turn
    // comes.
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->Play(kRevealSound);
}

void TowerPlaceManager::Update()
{
    PlaceList* list = Places();
    // While the level is not running the timer stands still, so a half-grown spot keeps its size
    // and continues later.
    if (revealIndex >= list->Count() || !TowerPlaceLevelRuns())
        return;
    revealTimer += VeltoEngine::Time::get_deltaTime();
    Ref<TowerPlace> current = (*list)[revealIndex];
    // With a step of 0.2 s and frames of 0.1 s, the first frame gives scale 0.1 / 0.2 = 0.5; the
    // second reaches 0.2, fails this test and sets full size below. A null entry still uses up its
    // whole step.
    if (revealTimer < stepTime)
    {
        const float grown = revealTimer / stepTime;
        if (VeltoEngine::Object::Exists(current))
            current->get_transform()->set_localScale(VeltoEngine::Vector3(grown, grown, grown));
        return;
    }
    if (VeltoEngine::Object::Exists(current))
        current->get_transform()->set_localScale(VeltoEngine::Vector3(1.0f, 1.0f, 1.0f));
    revealIndex += 1;
    // Any overshoot is dropped, so at most one spot is finished per frame: a 0.5 s frame with a
    // 0.2 s step completes one spot, not two.
    revealTimer = 0.0f;
    if (revealIndex >= list->Count())
    {
        // Disabled before the handlers run, so a handler that starts or resets the reveal has the
        // last word on the enabled state.
        set_enabled(false);
        if (Ref<RevealedHandler> handlers = Statics<TowerPlaceManager>().Revealed)
            handlers->Invoke();
        return;
    }
    Ref<TowerPlace> next = (*list)[revealIndex];
    if (VeltoEngine::Object::Exists(next))
    {
        // Later spots are shrunk only when their turn comes; SkipReveal depends on this.
        next->SetFree(true);
        next->get_transform()->set_localScale(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f));
    }
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->PlayWithPitch(kRevealSound, VeltoEngine::Random::Range(0.5f, 1.5f));
}

void TowerPlaceManager::SkipReveal()
{
    PlaceList* list = Places();
    // Only the current spot can be partly grown: earlier ones are at full size and later ones have
    // not been shrunk yet, so restoring this one is enough.
    if (revealIndex < list->Count() && VeltoEngine::Object::Exists((*list)[revealIndex]))
        (*list)[revealIndex]->get_transform()->set_localScale(VeltoEngine::Vector3(1.0f, 1.0f, 1.0f));
    // An index at the end makes Update return at once even if the component is enabled again.
    // Revealed is not raised on this path.
    revealIndex = list->Count();
    set_enabled(false);
    SetAllFree(true);
}

void TowerPlaceManager::SetAllFree(bool value)
{
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->SetFree(value);
}

// Alters what CountFree and GetFreePlace report while the objects stay visible or hidden as they
// were.
void TowerPlaceManager::SetAllFreeFlags(bool value)
{
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->SetFreeFlag(value);
}

// Counts by flag, not by visibility, so spots still waiting for their turn in the reveal are left
// out.
int32_t TowerPlaceManager::CountFree()
{
    PlaceList* list = Places();
    int32_t count = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]) && (*list)[i]->IsFree())
            ++count;
    return count;
}

// n counts from zero among the free spots only. With spots 1 and 3 free out of four, n = 1 passes
// spot 1, drops to 0 and returns spot 3. A negative n, or one not below CountFree, gives null.
Ref<TowerPlace> TowerPlaceManager::GetFreePlace(int32_t n)
{
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<TowerPlace> place = (*list)[i];
        if (!VeltoEngine::Object::Exists(place) || !place->IsFree())
            continue;
        if (n == 0)
            return place;
        --n;
    }
    return nullptr;
}

// Occupied spots are found too. If names repeat, the first in child order wins.
Ref<TowerPlace> TowerPlaceManager::FindPlaceByName(Ref<System::String> name)
{
    const std::string wanted = Utf8(name);
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        Ref<TowerPlace> place = (*list)[i];
        if (VeltoEngine::Object::Exists(place) && Utf8(place->get_gameObject()->get_name()) == wanted)
            return place;
    }
    return nullptr;
}

void TowerPlaceManager::SpawnMarkerOnAll(Ref<VeltoEngine::GameObject> prefab, VeltoEngine::Vector3 localPosition)
{
    // Tested once before the loop, so a missing prefab logs one error instead of one per spot.
    if (!VeltoEngine::Object::Exists(prefab))
    {
        VeltoEngine::Debug::LogAsError(
            Ref<System::Object>(Text("TowerPlaceManager::SpawnMarkerOnAll(): no marker prefab")));
        return;
    }
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->SpawnMarker(prefab, localPosition);
}

void TowerPlaceManager::SpawnMarkerOn(Ref<TowerPlace> place, Ref<VeltoEngine::GameObject> prefab,
                                      VeltoEngine::Vector3 localPosition)
{
    if (!VeltoEngine::Object::Exists(prefab))
    {
        VeltoEngine::Debug::LogAsError(
            Ref<System::Object>(Text("TowerPlaceManager::SpawnMarkerOn(): no marker prefab")));
        return;
    }
    PlaceList* list = Places();
    // Searches the list instead of using place directly, so a spot that this manager does not hold
    // gets no marker. A null place matches nothing, because null entries are skipped first.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]) && (*list)[i].GetObject() == place.GetObject())
            (*list)[i]->SpawnMarker(prefab, localPosition);
}

void TowerPlaceManager::SetAllColors(VeltoEngine::Color color)
{
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->SetColor(color);
}

void TowerPlaceManager::SetAllMarkerColors(VeltoEngine::Color color)
{
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (VeltoEngine::Object::Exists((*list)[i]))
            (*list)[i]->SetMarkerColor(color);
}

void TowerPlaceManager::HideNamedChildOnAll()
{
    PlaceList* list = Places();
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        if (!VeltoEngine::Object::Exists((*list)[i]))
            continue;
        Ref<VeltoEngine::Transform> child = (*list)[i]->get_transform()->Find(Text(kHighlightChild));
        // A spot without such a child is passed over.
        if (child.GetObject() != nullptr)
            child->get_gameObject()->SetActive(false);
    }
}

// Walks the transform's children and not the list, so it works before Awake has filled the list
// and also renames children without a TowerPlace. The first child becomes "TowerPlace0".
void TowerPlaceManager::RenamePlaces()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    for (int32_t i = 0; i < own->get_childCount(); ++i)
        own->GetChild(i)->get_gameObject()->set_name(Text(std::string(kPlaceTag) + std::to_string(i)));
}

void TowerPlaceManager::DescribeClass(ambrel::ClassBuilder<TowerPlaceManager>& c)
{
    // Fields with this flag are working state rebuilt at run time. Only revealStepTime and
    // autoReveal go without it, which leaves them as the settings of the scene. The context menu
    // attribute below belongs to RenamePlaces, so keep the two together.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerPlaceManager, revealStepTime)
        .VELTO_FIELD(TowerPlaceManager, revealDone, kRunTime)
        .VELTO_FIELD(TowerPlaceManager, places, kRunTime)
        .VELTO_FIELD(TowerPlaceManager, revealIndex, kRunTime)
        .VELTO_FIELD(TowerPlaceManager, stepTime, kRunTime)
        .VELTO_FIELD(TowerPlaceManager, revealTimer, kRunTime)
        .VELTO_FIELD(TowerPlaceManager, autoReveal)
        .VELTO_FIELD(TowerPlaceManager, cameraReadyHandler, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("Revealed", &s_Statics.Revealed, ambrel::kFieldPrivate)
        .VELTO_METHOD(TowerPlaceManager, OnCameraReady)
        .VELTO_METHOD(TowerPlaceManager, GetAutoReveal)
        .VELTO_METHOD(TowerPlaceManager, SetAutoReveal)
        .VELTO_METHOD(TowerPlaceManager, StartReveal, kVirtual)
        .VELTO_METHOD(TowerPlaceManager, SkipReveal, kVirtual)
        .VELTO_METHOD(TowerPlaceManager, ResetAppearance, kVirtual)
        .VELTO_METHOD(TowerPlaceManager, SetAllFree)
        .VELTO_METHOD(TowerPlaceManager, SetAllFreeFlags)
        .VELTO_METHOD(TowerPlaceManager, CountFree)
        .VELTO_METHOD(TowerPlaceManager, GetFreePlace)
        .VELTO_METHOD(TowerPlaceManager, FindPlaceByName)
        .VELTO_METHOD(TowerPlaceManager, SpawnMarkerOnAll)
        .VELTO_METHOD(TowerPlaceManager, SpawnMarkerOn)
        .VELTO_METHOD(TowerPlaceManager, SetAllColors)
        .VELTO_METHOD(TowerPlaceManager, SetAllMarkerColors)
        .VELTO_METHOD(TowerPlaceManager, HideNamedChildOnAll)
        .VELTO_METHOD(TowerPlaceManager, RenamePlaces)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Enumerate Places">)
        .VELTO_METHOD(TowerPlaceManager, GetPlaceCount);
}
} // namespace tovanix
