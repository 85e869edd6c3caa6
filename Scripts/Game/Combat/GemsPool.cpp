// The gem pile and the gems monsters carry.
#include <algorithm>
#include <cmath>
#include <string>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr float kGemsTwoPi = 6.28318531f;
constexpr const char* kHomeContainerName = "Gems at home";
constexpr const char* kLooseContainerName = "Gems on the field";
constexpr const char* kLooseCountKey = "GemsPool.looseCount";
constexpr const char* kGemsLeftKey = "GemsPool.gemsLeft";

// Finds the gem script on an object or one of its children. A null or destroyed object gives null,
// so callers test the script alone instead of checking the object first.
Ref<Gem> GemOf(Ref<VeltoEngine::GameObject> object)
{
    if (!VeltoEngine::Object::Exists(object))
        return nullptr;
    return Cast<Gem>(object->GetComponentInChildren(TypeOf<Gem>(), true));
}

// Makes an empty child sitting exactly on the pile's origin; gems are then reparented between such
// containers with their world position kept.
Ref<VeltoEngine::GameObject> GemsMakeContainer(Ref<VeltoEngine::Transform> parent, const char* name)
{
    Ref<VeltoEngine::GameObject> container = New<VeltoEngine::GameObject>();
    container->set_name(Text(name));
    container->get_transform()->SetParent(parent, false);
    container->get_transform()->set_localPosition(VeltoEngine::Vector3());
    return container;
}

std::string GemsObjectName(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::Exists(object) ? Utf8(object->get_name()) : std::string();
}
} // namespace

// Moves the phase on by `step` radians and returns the depth for it: with a base depth of 2 and an
// amplitude of 0.1, an angle of a quarter turn gives 2.1. One subtraction is enough to wrap the
// angle as long as a single step is shorter than a full turn.
float GemBob::Advance(float step, float amplitude)
{
    angle += step;
    if (angle > kGemsTwoPi)
        angle -= kGemsTwoPi;
    return baseDepth + amplitude * std::sin(angle);
}

void GemBob::DescribeClass(ambrel::ClassBuilder<GemBob>& c)
{
    c.VELTO_FIELD(GemBob, baseDepth).VELTO_FIELD(GemBob, angle);
}

// Object and script are always replaced together, so the cached script cannot belong to another
// gem. Passing null empties the slot, since `GemOf` then yields null as well.
void GemPoolSlot::SetGem(Ref<VeltoEngine::GameObject> object)
{
    gemObject = object;
    gem = GemOf(object);
}

void GemPoolSlot::DescribeClass(ambrel::ClassBuilder<GemPoolSlot>& c)
{
    c.VELTO_FIELD(GemPoolSlot, bob)
        .VELTO_FIELD(GemPoolSlot, position)
        .VELTO_FIELD(GemPoolSlot, gemObject)
        .VELTO_FIELD(GemPoolSlot, gem);
}

// Has to run before `Start`, because `Populate` writes into the slot array and the text bob made
// here. A period of 2 seconds gives an angular speed of about 3.14 radians per second.
void GemsPool::Setup()
{
    angularSpeed = kGemsTwoPi / bobPeriod;
    // A negative capacity becomes 0 before it is used as the array size and as the first gem
    // count.
    capacity = std::max(capacity, 0);
    gemsLeft = capacity;
    slots = Array<GemPoolSlot>::New(capacity);
    textBob = New<GemBob>();
}

void GemsPool::Start()
{
    // The level may start the pile before the engine does: once only.
    if (started)
        return;
    // The gems must exist before the first tick, which hands them out and moves their homes.
    Populate();
    SetFirstEmitters(false);
    SetSecondEmitters(false);
    ready = true;
    started = true;
    // A pile without gems (no prefab) has nothing to step.
    if (!VeltoEngine::Object::Exists(gemPrefab))
        return;
    // The handler is kept once made, so that later removals name the same handler that was added.
    if (tickHandler.GetObject() == nullptr)
        tickHandler = GameClockHandler::Create<&GemsPool::Tick>(Ref<GemsPool>(this));
    // Removing before adding keeps the pile to one registration, otherwise a second subscription
    // would bob the gems at double speed.
    GameClock::RemoveStepped(tickHandler);
    GameClock::AddStepped(tickHandler);
}

void GemsPool::OnDisable()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

// Builds a gem at a world position and tells its script the pile, home and slot number. It does
// not enter the gem in the slot: the caller does that with `SetGem`. The prefab and the home
// container must exist by then.
Ref<VeltoEngine::GameObject> GemsPool::MakeGem(int32_t slot, VeltoEngine::Vector3 position)
{
    Ref<VeltoEngine::GameObject> object =
        VeltoEngine::Object::InstantiateAt(gemPrefab, position, gemPrefab->get_transform()->get_rotation());
    // Parented with the world position kept, since `position` is a world point.
    object->get_transform()->SetParent(homeContainer->get_transform(), true);
    if (Ref<Gem> gem = GemOf(object); gem.GetObject() != nullptr)
    {
        gem->SetPool(Ref<GemsPool>(this));
        gem->SetHome(position);
        gem->SetSlot(slot);
    }
    return object;
}

void GemsPool::Populate()
{
    // A pile without a prefab (a stand-in of a test level) has no gems.
    if (!VeltoEngine::Object::Exists(gemPrefab))
        return;
    // The containers are made with the gems: a pile with no prefab keeps no
    // children of its own.
    if (!VeltoEngine::Object::Exists(homeContainer))
        homeContainer = GemsMakeContainer(get_transform(), kHomeContainerName);
    if (!VeltoEngine::Object::Exists(looseContainer))
        looseContainer = GemsMakeContainer(get_transform(), kLooseContainerName);
    const VeltoEngine::Vector3 pile = get_transform()->get_position();
    Ref<HelperClass> helper = HelperClass::get_Instance();
    for (int32_t i = 0; i < capacity; ++i)
    {
        // Spreads the gems evenly round an ellipse half as deep as it is wide. With four gems, gem
        // 1 gets a quarter turn and stands at the pile's x, half of `ringRadius` further in z. A
        // capacity of 0 never enters the loop, so nothing is divided by it.
        const float a = static_cast<float>(i) * kGemsTwoPi / static_cast<float>(capacity);
        VeltoEngine::Vector3 point(ringRadius * std::cos(a) + pile.x, 0.0f, ringRadius * 0.5f * std::sin(a) + pile.z);
        // The height is settled before the point is used, as the same point becomes the gem's
        // position, the slot's resting place and the bob's base depth.
        if (VeltoEngine::Object::Exists(helper))
            helper->ApplyDepthHeight(point);
        Ref<GemPoolSlot> slot = New<GemPoolSlot>();
        slot->SetGem(MakeGem(i, point));
        slot->bob = New<GemBob>();
        slot->bob->baseDepth = point.z;
        // The starting phase equals the gem's angle on the ring: gem 1 of 4 starts at 90 degrees,
        // about 1.57 radians. Neighbours therefore bob out of step and the motion runs round the
        // ring like a wave.
        slot->bob->angle = static_cast<float>(i) * (360.0f / static_cast<float>(capacity)) * kGemsTwoPi / 360.0f;
        slot->position = point;
        (*slots)[i] = slot;
    }
    // Remembers the size of a gem at home, which `ParkLooseGem` puts back on a gem that lies on
    // the field.
    if (capacity > 0 && VeltoEngine::Object::Exists((*slots)[0]->gemObject))
        gemScale = (*slots)[0]->gemObject->get_transform()->get_localScale();
    moneyText =
        Cast<VeltoEngine::TextMesh>(get_gameObject()->GetComponentInChildren(TypeOf<VeltoEngine::TextMesh>(), true));
    if (VeltoEngine::Object::Exists(moneyText))
    {
        // The resting place of the text is stored because `Tick` rebuilds the position from it
        // each time, so the bobbing cannot drift.
        textPosition = moneyText->get_transform()->get_position();
        textBob->baseDepth = textPosition.z;
        ShowMoney(true);
    }
}

// Writes the player's money on the pile, but only when the number has changed, so the text is not
// rebuilt every tick. `always` forces the first write, when the remembered number may happen to
// match. Without a game status it shows 0.
void GemsPool::ShowMoney(bool always)
{
    if (!VeltoEngine::Object::Exists(moneyText))
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    const int32_t money = VeltoEngine::Object::Exists(status) ? static_cast<int32_t>(status->GetShownMoney()) : 0;
    if (!always && money == shownMoney)
        return;
    shownMoney = money;
    moneyText->set_text(Text(std::to_string(money)));
}

int32_t GemsPool::GetGemsLeft()
{
    // Counts only gems at home. Carried gems and gems lying on the field have already been
    // subtracted.
    return gemsLeft;
}

// Gives the lowest occupied slot, so gems leave the pile in slot order, or -1 when there is none.
// A slot whose gem object was destroyed counts as free, even though its reference is still set.
int32_t GemsPool::FindOccupiedSlot()
{
    for (int32_t i = 0; slots.GetObject() != nullptr && i < slots->Count(); ++i)
        if ((*slots)[i].GetObject() != nullptr && VeltoEngine::Object::Exists((*slots)[i]->gemObject))
            return i;
    return -1;
}

int32_t GemsPool::FindFreeSlot()
{
    for (int32_t i = 0; slots.GetObject() != nullptr && i < slots->Count(); ++i)
        if ((*slots)[i].GetObject() != nullptr && !VeltoEngine::Object::Exists((*slots)[i]->gemObject))
            return i;
    return -1;
}

void GemsPool::PlayAlarm(int32_t index)
{
    // The sounds may be fewer than the gems: the last one repeats.
    if (alarmSounds.GetObject() == nullptr || alarmSounds->Count() == 0)
        return;
    // With three sounds, index 4 plays sound 2.
    index = std::clamp(index, 0, alarmSounds->Count() - 1);
    Ref<VeltoEngine::AudioSource> sound = (*alarmSounds)[index];
    if (VeltoEngine::Object::Exists(sound))
        sound->Play(0);
}

// Takes a gem out without asking a monster. The object comes back still parented to the home
// container, so the caller has to attach it elsewhere. An empty pile gives null.
Ref<VeltoEngine::GameObject> GemsPool::TakeGem()
{
    const int32_t slot = FindOccupiedSlot();
    if (gemsLeft <= 0 || slot < 0)
        return nullptr;
    // The alarm comes before the count drops, so the index is the number of gems already gone:
    // with 5 of 5 left it is 0, with 3 of 5 left it is 2.
    PlayAlarm(capacity - gemsLeft);
    gemsLeft -= 1;
    // The object is read first, as clearing the slot drops the slot's reference to it.
    Ref<VeltoEngine::GameObject> object = (*slots)[slot]->gemObject;
    (*slots)[slot]->SetGem(nullptr);
    return object;
}

// Offers the monster the first gem at home. Slot and count change only once the monster has
// accepted, so a refusal leaves the pile as it was. Unlike `Tick` and `TakeGem`, this plays no
// alarm.
bool GemsPool::TryGiveGem(Ref<Monster> monster)
{
    const int32_t slot = FindOccupiedSlot();
    if (gemsLeft <= 0 || slot < 0)
        return false;
    Ref<VeltoEngine::GameObject> object = (*slots)[slot]->gemObject;
    if (!monster->TryTakeGem(object, Ref<GemsPool>(this)))
        return false;
    (*slots)[slot]->SetGem(nullptr);
    gemsLeft -= 1;
    return true;
}

// Lays a gem on the field where it is now. Being a child of the loose container is what makes
// `SaveState` and `Reset` find it. The slot and `gemsLeft` are not touched here, so a caller
// taking the gem from the pile must update both, as `LoadState` does.
void GemsPool::ParkLooseGem(Ref<VeltoEngine::GameObject> object)
{
    Ref<Gem> gem = GemOf(object);
    if (gem.GetObject() == nullptr || !VeltoEngine::Object::Exists(looseContainer))
        return;
    object->get_transform()->SetParent(looseContainer->get_transform(), true);
    // Set after the reparenting, because keeping the world placement can change the local scale.
    object->get_transform()->set_localScale(gemScale);
    gem->state = kGemLying;
}

// Puts a gem back in the pile, or makes a new one when `object` is null or destroyed, which is how
// `Reset` replaces gems that are not on the field. A full pile ignores the call.
void GemsPool::ReturnGem(Ref<VeltoEngine::GameObject> object)
{
    if (gemsLeft >= capacity || !VeltoEngine::Object::Exists(homeContainer))
        return;
    const int32_t free = FindFreeSlot();
    if (free < 0)
        return;
    gemsLeft += 1;
    if (!VeltoEngine::Object::Exists(object))
    {
        if (!VeltoEngine::Object::Exists(gemPrefab))
            return;
        (*slots)[free]->SetGem(MakeGem(free, (*slots)[free]->position));
        return;
    }
    Ref<Gem> gem = GemOf(object);
    // A gem goes back to the slot it came from if it can; the free slot found above is the
    // fallback, and serves directly for an object without a gem script.
    int32_t slot = gem.GetObject() != nullptr ? gem->GetSlot() : free;
    if (gem.GetObject() != nullptr)
        gem->SetState(kGemAtHome);
    object->get_transform()->SetParent(homeContainer->get_transform(), true);
    // A gem back in the pile loses the trigger sphere it had on the field.
    Ref<VeltoEngine::SphereCollider> tap = object->GetComponent<VeltoEngine::SphereCollider>();
    if (VeltoEngine::Object::Exists(tap))
        VeltoEngine::Object::DestroyNoDelay(tap);
    // Happens when the gem's own slot was filled meanwhile. A gem of slot 2 that finds it taken
    // while slot 0 is free moves to slot 0 and gets that slot's number and home, so its next
    // return leads there.
    if (slot < 0 || slot >= slots->Count() || VeltoEngine::Object::Exists((*slots)[slot]->gemObject))
    {
        VeltoEngine::Debug::LogAsErrorWithContext(Text("A gem came home to an occupied slot"),
                                                  Ref<VeltoEngine::Object>(this));
        slot = free;
        if (gem.GetObject() != nullptr)
        {
            gem->SetSlot(slot);
            gem->SetHome((*slots)[slot]->position);
        }
    }
    // Uses the slot's resting position without the bob; the next tick gives the gem its bobbing
    // home again.
    object->get_transform()->set_position((*slots)[slot]->position);
    (*slots)[slot]->SetGem(object);
}

// Refills the pile in two passes: gems lying on the field come back first as the same objects,
// then each one still short is made new. Gems on monsters are not collected here.
void GemsPool::Reset()
{
    if (VeltoEngine::Object::Exists(looseContainer))
    {
        Ref<VeltoEngine::Transform> loose = looseContainer->get_transform();
        // Goes backwards because `ReturnGem` moves each child out of this container, which would
        // shift the indices still to come in a forward walk.
        for (int32_t i = loose->get_childCount() - 1; i >= 0; --i)
            ReturnGem(loose->GetChild(i)->get_gameObject());
    }
    // `ReturnGem` raises `gemsLeft` itself, so the loop reads it once and counts on its own: 3
    // left of 5 makes two calls.
    for (int32_t i = gemsLeft; i < capacity; ++i)
        ReturnGem(nullptr);
    SetFirstEmitters(false);
    SetSecondEmitters(false);
}

void GemsPool::ResetLevel()
{
    Reset();
}

Ref<System::String> GemsPool::LooseKey(int32_t index)
{
    // The parent's name sets the keys of different piles apart: under a parent called North, gem 0
    // is stored as North.looseGem0.position. The name must be the same when loading, or the
    // positions are not found.
    Ref<VeltoEngine::Transform> parent = get_transform()->get_parent();
    return Text(GemsObjectName(parent.GetObject() != nullptr ? Ref<VeltoEngine::Object>(parent->get_gameObject())
                                                             : Ref<VeltoEngine::Object>(nullptr)) +
                ".looseGem" + std::to_string(index) + ".position");
}

// Stores the loose gems by position only, plus the number at home. Carried gems are stored
// separately, by `CarriedGem::Save`.
void GemsPool::SaveState()
{
    Ref<VeltoEngine::Transform> loose =
        VeltoEngine::Object::Exists(looseContainer) ? looseContainer->get_transform() : nullptr;
    const int32_t count = loose.GetObject() != nullptr ? loose->get_childCount() : 0;
    HelperClass::SaveInt(count, Text(kLooseCountKey));
    HelperClass::SaveInt(gemsLeft, Text(kGemsLeftKey));
    for (int32_t i = 0; i < count; ++i)
        HelperClass::SaveVector3(loose->GetChild(i)->get_position(), LooseKey(i));
}

// Rebuilds the saved pile out of the gems now at home: some are laid on the field, and the surplus
// is destroyed. Gems that `CarriedGem::Load` took earlier are already off the count; one taken
// afterwards would bring `gemsLeft` below the saved number.
void GemsPool::LoadState()
{
    // A stored count outside the pile's size is clamped rather than trusted.
    const int32_t count = HelperClass::TakeCount(Text(kLooseCountKey), capacity);
    const int32_t savedLeft = HelperClass::TakeCount(Text(kGemsLeftKey), capacity);
    for (int32_t i = 0; i < count; ++i)
    {
        VeltoEngine::Vector3 position;
        HelperClass::LoadVector3(position, LooseKey(i), true);
        const int32_t slot = FindOccupiedSlot();
        if (slot < 0)
            break;
        gemsLeft -= 1;
        Ref<VeltoEngine::GameObject> object = (*slots)[slot]->gemObject;
        object->get_transform()->set_position(position);
        ParkLooseGem(object);
        (*slots)[slot]->SetGem(nullptr);
    }
    // With 10 gems, 2 loose and 5 saved at home, 8 remain after the loop above and 3 are destroyed
    // here. When the saved number is higher than what is left, no gem is added. The break ends the
    // loop if the slots run out before the count does.
    while (savedLeft < gemsLeft)
    {
        const int32_t slot = FindOccupiedSlot();
        if (slot < 0)
            break;
        VeltoEngine::Object::Destroy((*slots)[slot]->gemObject, 0.0f);
        (*slots)[slot]->SetGem(nullptr);
        gemsLeft -= 1;
    }
}

void GemsPool::RestoreSavedState()
{
    LoadState();
}

void GemsPool::DrawGizmo()
{
    EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    // Draws the same radius that `Tick` uses to collect monsters.
    EffectGizmos::DrawSphere(get_transform()->get_position(), pickupRadius);
}

// Hands gems to monsters at the pile, then bobs the money text and the gem homes. While the level
// is paused none of this happens, so the bobbing stops too.
void GemsPool::Tick()
{
    Ref<Level> level = Level::get_Instance();
    if (VeltoEngine::Object::Exists(level) && level->GetState() == kLevelPaused)
        return;
    Ref<MonsterManager> manager = MonsterManager::get_Instance();
    const VeltoEngine::Vector3 pile = get_transform()->get_position();
    if (VeltoEngine::Object::Exists(manager))
    {
        Ref<MonsterManager::DistanceList> touching = New<MonsterManager::DistanceList>();
        // An empty pile has nothing to give, but monsters in range are still gathered so that they
        // get marked below.
        if (gemsLeft <= 0)
            manager->CollectUnclaimedInRange(touching, pile, pickupRadius);
        else
            manager->CollectTouching(touching, pile, pickupRadius);
        for (int32_t i = 0; i < touching->Count(); ++i)
        {
            Ref<Monster> monster = (*touching)[i]->monster;
            // Looked up again for each monster, since the one before may have taken the last gem.
            const int32_t slot = gemsLeft > 0 ? FindOccupiedSlot() : -1;
            if (slot >= 0)
            {
                const VeltoEngine::Vector3 centre = monster->GetCenter();
                const float dx = centre.x - pile.x;
                const float dz = centre.z - pile.z;
                const float half = pickupRadius * 0.5f;
                // An ordinary monster may take a gem as soon as it is collected, while a boss must
                // bring its centre within half the radius, measured on the ground plane. With a
                // radius of 2, a boss 1.5 away is held off and one 0.9 away is served.
                const bool close = !monster->IsBoss() || dx * dx + dz * dz <= half * half;
                if (close && monster->TryTakeGem((*slots)[slot]->gemObject, Ref<GemsPool>(this)))
                {
                    (*slots)[slot]->SetGem(nullptr);
                    // Before the decrement, as in `TakeGem`, so the first theft plays sound 0.
                    PlayAlarm(capacity - gemsLeft);
                    gemsLeft -= 1;
                }
            }
            // Applies to each monster collected, also one that got no gem, such as a boss still
            // too far from the centre.
            monster->SetGemTarget(true);
        }
    }
    // One step serves the text and all slots; each keeps its own angle and so its own phase.
    const float step = angularSpeed * GameClock::GetDeltaTime();
    if (VeltoEngine::Object::Exists(moneyText) && textBob.GetObject() != nullptr)
    {
        ShowMoney(false);
        VeltoEngine::Vector3 place = textPosition;
        place.z = textBob->Advance(step, textBobAmplitude);
        moneyText->get_transform()->set_position(place);
    }
    for (int32_t i = 0; slots.GetObject() != nullptr && i < slots->Count(); ++i)
    {
        Ref<GemPoolSlot> slot = (*slots)[i];
        if (slot.GetObject() == nullptr || slot->bob.GetObject() == nullptr)
            continue;
        // Advanced even for an empty slot, so a gem that comes back is in phase with its
        // neighbours.
        const float depth = slot->bob->Advance(step, bobAmplitude);
        if (VeltoEngine::Object::Exists(slot->gemObject) && slot->gem.GetObject() != nullptr)
        {
            // Only the gem's home is moved, not its transform; placing the object is left to the
            // gem script.
            VeltoEngine::Vector3 home = slot->position;
            home.z = depth;
            slot->gem->SetHome(home);
        }
    }
}

void GemsPool::DescribeClass(ambrel::ClassBuilder<GemsPool>& c)
{
    // Marks the fields built by `Setup`, `Start` and `Populate` or changed during play, which are
    // not serialized; the fields without it are the pile's settings.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GemsPool, gemPrefab)
        .VELTO_FIELD(GemsPool, capacity)
        .VELTO_FIELD(GemsPool, ringRadius)
        .VELTO_FIELD(GemsPool, bobAmplitude)
        .VELTO_FIELD(GemsPool, bobPeriod)
        .VELTO_FIELD(GemsPool, textBobAmplitude)
        .VELTO_FIELD(GemsPool, pickupRadius)
        .VELTO_FIELD(GemsPool, alarmSounds)
        .VELTO_FIELD(GemsPool, gemsLeft, kRunTime)
        .VELTO_FIELD(GemsPool, angularSpeed, kRunTime)
        .VELTO_FIELD(GemsPool, shownMoney, kRunTime)
        .VELTO_FIELD(GemsPool, gemScale, kRunTime)
        .VELTO_FIELD(GemsPool, moneyText, kRunTime)
        .VELTO_FIELD(GemsPool, textPosition, kRunTime)
        .VELTO_FIELD(GemsPool, textBob, kRunTime)
        .VELTO_FIELD(GemsPool, slots, kRunTime)
        .VELTO_FIELD(GemsPool, homeContainer, kRunTime)
        .VELTO_FIELD(GemsPool, looseContainer, kRunTime)
        .VELTO_FIELD(GemsPool, tickHandler, kRunTime)
        .VELTO_FIELD(GemsPool, started, kRunTime)
        .VELTO_FIELD(GemsPool, ready, kRunTime)
        .VELTO_FIELD(GemsPool, firstGroup)
        .VELTO_FIELD(GemsPool, secondGroup)
        .VELTO_METHOD(GemsPool, ShowLivesOnPile)
        .VELTO_METHOD(GemsPool, DrawGizmo)
        .VELTO_METHOD(GemsPool, OnDrawGizmos)
        .VELTO_METHOD(GemsPool, ResetLevel, kVirtual)
        .VELTO_METHOD(GemsPool, RestoreSavedState, kVirtual)
        .VELTO_METHOD(GemsPool, GetGemsLeft, kVirtual)
        .VELTO_METHOD(GemsPool, TakeGem, kVirtual)
        .VELTO_METHOD(GemsPool, ParkLooseGem, kVirtual)
        .VELTO_METHOD(GemsPool, PlayAlarm, ambrel::kMethodPrivate | ambrel::kMethodVirtual)
        .VELTO_METHOD(GemsPool, ReturnGem)
        .VELTO_METHOD(GemsPool, Reset)
        .VELTO_METHOD(GemsPool, SaveState)
        .VELTO_METHOD(GemsPool, LoadState);
}

// ---- carried gems ----
Ref<CarriedGem> CarriedGem::Make(Ref<Monster> monster, Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile)
{
    Ref<CarriedGem> carried = New<CarriedGem>();
    carried->monster = monster;
    carried->gem = gem;
    carried->pile = pile;
    // An object without a gem script still yields a record, but is neither parented to the monster
    // nor told of the pickup.
    if (Ref<Gem> script = GemOf(gem); script.GetObject() != nullptr)
    {
        gem->get_transform()->SetParent(monster->get_transform(), true);
        // Read before `BeginPickup`, so that the record holds the state the gem was in before this
        // monster took it.
        carried->previousState = script->GetState();
        script->BeginPickup(monster);
    }
    return carried;
}

void CarriedGem::Save(Ref<System::String> prefix, int32_t index)
{
    // Only the pile's name is stored, not which gem it was. The key must keep the form that
    // `PileKey` builds, since `Load` reads through that: prefix wave1 and index 0 give
    // wave1.gem0.pile.
    HelperClass::SaveString(
        Text(GemsObjectName(VeltoEngine::Object::Exists(pile) ? Ref<VeltoEngine::Object>(pile->get_gameObject())
                                                              : Ref<VeltoEngine::Object>(nullptr))),
        Text(Utf8(prefix) + ".gem" + std::to_string(index) + ".pile"));
}

Ref<System::String> CarriedGem::PileKey(Ref<System::String> prefix, int32_t index)
{
    return Text(Utf8(prefix) + ".gem" + std::to_string(index) + ".pile");
}

// Gives the monster a gem from the pile in place of the one it carried when saved. On failure it
// returns false and adds nothing to the monster's list.
bool CarriedGem::Load(Ref<Monster> monster, Ref<System::String> prefix, int32_t index)
{
    const std::string name = Utf8(HelperClass::TakeString(PileKey(prefix, index)));
    // Only the level's pile is looked up: a stored name picks no other object.
    Ref<Level> level = Level::get_Instance();
    Ref<GemsPool> pile = VeltoEngine::Object::Exists(level) ? level->GetGemsPool() : nullptr;
    if (!VeltoEngine::Object::Exists(pile) || GemsObjectName(pile->get_gameObject()) != name)
    {
        VeltoEngine::Debug::LogAsErrorWithContext(Text("A saved gem names an unknown pile: " + name),
                                                  Ref<VeltoEngine::Object>(monster));
        return false;
    }
    // Takes the first gem at home, lowers the pile's count and sounds the alarm like any theft;
    // null means the pile is empty.
    Ref<VeltoEngine::GameObject> object = pile->TakeGem();
    Ref<Gem> gem = GemOf(object);
    if (gem.GetObject() == nullptr)
        return false;
    Ref<CarriedGem> carried = New<CarriedGem>();
    carried->monster = monster;
    carried->gem = object;
    carried->pile = pile;
    // The gem has just come out of its slot, so this is its earlier state whatever it was when
    // saved.
    carried->previousState = kGemAtHome;
    gem->AttachTo(monster);
    object->get_transform()->SetParent(monster->get_transform(), true);
    gem->BeginPickup(monster);
    // Added last, when the gem is fully attached, so the list never holds a half-made record.
    monster->Gems()->Add(carried);
    return true;
}

void CarriedGem::DescribeClass(ambrel::ClassBuilder<CarriedGem>& c)
{
    c.VELTO_FIELD(CarriedGem, monster)
        .VELTO_FIELD(CarriedGem, gem)
        .VELTO_FIELD(CarriedGem, pile)
        .VELTO_FIELD(CarriedGem, previousState);
}
} // namespace tovanix
