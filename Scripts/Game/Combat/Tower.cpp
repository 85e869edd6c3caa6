/*
 * Runs one tower from construction through firing, levelling and buffs. Tick, subscribed to the
 * stepped game clock by OnStart, picks one update by the state in the lazily made record. Fire
 * only queues a shot; UpdateActive counts it down and FireAtTarget chooses the monster when it
 * goes off. A level is gained by kills through OnKill or by purchase through StartUpgrade and
 * UpdateUpgrading; both end in Upgrade, which swaps model and weapon and then applies the buffs
 * again, since they were multiplied into the weapon that was replaced. BuildModels must have run
 * before anything that needs the weapon.
 */
#include "Scripts/Game/Combat/Tower.h"

#include <string>

#include "Platform/corlib/Coroutine.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerBooster.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerChargeSprite.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Time.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
using VeltoEngine::Vector3;

int32_t TowerLevelState()
{
    // Without a live level the answer is not started, so Tick does nothing.
    Ref<Level> level = Level::get_Instance();
    return Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}

void TowerLogError(const std::string& text, Ref<Object> context)
{
    VeltoEngine::Debug::LogAsErrorWithContext(Ref<System::Object>(Text(text)), context);
}

void TowerRaise(Ref<TowerEventHandler> handlers, Ref<Tower> tower)
{
    // The delegate was taken by value, so the list being invoked stays the same even if a handler
    // subscribes or unsubscribes meanwhile; an event without subscribers is null and is skipped.
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(tower);
}

Ref<TowerMenu> TowerLiveMenu()
{
    return TowerMenu::HasLiveInstance() ? TowerMenu::get_Instance() : nullptr;
}

void TowerChangeBuffedCount(Ref<Tower> booster, int32_t change)
{
    // The count belongs to the booster and follows how many buffs it has out; when the cast gives
    // null nothing is changed.
    if (Ref<TowerBooster> kind = Cast<TowerBooster>(booster))
        kind->SetBuffedCount(kind->GetBuffedCount() + change);
}
} // namespace

// ---- records ----

void TowerRecord::DescribeClass(ambrel::ClassBuilder<TowerRecord>& c)
{
    c.VELTO_FIELD(TowerRecord, placing)
        .VELTO_FIELD(TowerRecord, level)
        .VELTO_FIELD(TowerRecord, totalKills)
        .VELTO_FIELD(TowerRecord, killsToNextLevel)
        .VELTO_FIELD(TowerRecord, investedMoney)
        .VELTO_FIELD(TowerRecord, buildIndex)
        .VELTO_FIELD(TowerRecord, weaponTimer)
        .VELTO_FIELD(TowerRecord, upgradeTimer)
        .VELTO_FIELD(TowerRecord, prefabName)
        .VELTO_FIELD(TowerRecord, placeName)
        .VELTO_FIELD(TowerRecord, constructionOffset)
        .VELTO_FIELD(TowerRecord, position)
        .VELTO_FIELD(TowerRecord, state);
}

// The delay is in game-clock seconds and is counted down in place by UpdateActive.
Ref<TowerPendingShot> TowerPendingShot::Make(float delay, Vector3 targetPosition)
{
    Ref<TowerPendingShot> shot = New<TowerPendingShot>();
    shot->delay = delay;
    shot->targetPosition = targetPosition;
    return shot;
}

void TowerPendingShot::DescribeClass(ambrel::ClassBuilder<TowerPendingShot>& c)
{
    c.VELTO_FIELD(TowerPendingShot, delay).VELTO_FIELD(TowerPendingShot, targetPosition);
}

// ---- events ----

void Tower::add_KillScored(Ref<TowerEventHandler> handler)
{
    StaticFields& statics = Statics<Tower>();
    // Combine returns a new delegate and leaves the old one as it was, so the result has to be
    // stored back.
    statics.KillScored = System::Delegate::Combine(statics.KillScored, handler);
}
void Tower::remove_KillScored(Ref<TowerEventHandler> handler)
{
    StaticFields& statics = Statics<Tower>();
    statics.KillScored = System::Delegate::Remove(statics.KillScored, handler);
}
void Tower::add_Upgraded(Ref<TowerEventHandler> handler)
{
    StaticFields& statics = Statics<Tower>();
    statics.Upgraded = System::Delegate::Combine(statics.Upgraded, handler);
}
void Tower::remove_Upgraded(Ref<TowerEventHandler> handler)
{
    StaticFields& statics = Statics<Tower>();
    statics.Upgraded = System::Delegate::Remove(statics.Upgraded, handler);
}

// ---- lazily made state ----

TowerRecord* Tower::Record()
{
    // Made on first use, so methods reached before OnAwake find a record too. The raw pointer is
    // owned by the field: it holds good only until the field is given another record.
    if (record.GetObject() == nullptr)
        record = New<TowerRecord>();
    return record.Get();
}

Tower::TowerList* Tower::BuffSources()
{
    if (buffSources.GetObject() == nullptr)
        buffSources = New<TowerList>();
    return buffSources.Get();
}

Tower::ShotList* Tower::PendingShots()
{
    if (pendingShots.GetObject() == nullptr)
        pendingShots = New<ShotList>();
    return pendingShots.Get();
}

void Tower::ShowPointer(Ref<VeltoEngine::GameObject> pointerObject)
{
    if (!Object::Exists(pointerObject))
        return;
    // The old pointer goes first, so a tower shows at most one. A missing prefab returns before
    // this and leaves the current pointer in place.
    HidePointer();
    Ref<VeltoEngine::Transform> parent = Object::Exists(model) ? model->get_transform() : get_transform();
    // The prefab's own position serves as an offset from the anchor: an anchor at (3, 0, 2) and a
    // prefab at (0, 1.5, 0) put the pointer at (3, 1.5, 2).
    pointer = Object::InstantiateAtInParent(pointerObject,
                                            Anchor()->get_position() + pointerObject->get_transform()->get_position(),
                                            pointerObject->get_transform()->get_rotation(), parent);
}

void Tower::HidePointer()
{
    if (Object::Exists(pointer))
        Object::Destroy(pointer, 0.0f);
    pointer = nullptr;
}

Ref<VeltoEngine::Transform> Tower::Anchor()
{
    if (anchor.GetObject() == nullptr)
        anchor = get_transform();
    return anchor;
}

// ---- engine messages ----

void Tower::OnAwake()
{
    Record();
    BuffSources();
    PendingShots();
    // Each tower gets its own copy of the table; an array that is already there is kept.
    // BuildModels and ChangeLevel index it without a check, so it has to be filled before either
    // runs.
    if (killsPerLevel.GetObject() == nullptr)
    {
        killsPerLevel = Array<int32_t>::New(kLevelCount);
        for (int32_t i = 0; i < kLevelCount; ++i)
            (*killsPerLevel)[i] = kKillsPerLevel[i];
    }
    const int32_t costs = levelCosts.GetObject() != nullptr ? levelCosts->Count() : 0;
    const int32_t weapons = weaponPrefabs.GetObject() != nullptr ? weaponPrefabs->Count() : 0;
    // Too few entries are reported here and the tower goes on; ChangeLevel and the cost queries
    // index levelCosts directly and count on an entry for each level.
    if (costs < kLevelCount || weapons < kLevelCount)
        TowerLogError("Tower::OnAwake(): a tower needs 4 level costs and 4 weapon prefabs, it has " +
                          std::to_string(costs) + " and " + std::to_string(weapons),
                      Ref<Object>(this));
}

void Tower::OnStart()
{
    // A tower flagged as initialized skips this, so its models and record values are not set up
    // again.
    if (!initialized)
        BuildModels();
    // PlaceNewTower reaches this as well as the engine: subscribe once.
    if (tickHandler.GetObject() == nullptr)
    {
        tickHandler = GameClockHandler::Create<&Tower::Tick>(Ref<Tower>(this));
        GameClock::AddStepped(tickHandler);
    }
}

void Tower::OnStop()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
    // Clearing the handler is what lets a later OnStart subscribe again.
    tickHandler = nullptr;
}

void Tower::OnDrawRangeGizmo()
{
    // Drawn through the game's gizmo recorder; the player installs none.
    if (!drawRangeGizmo || !VeltoEngine::Application::get_isPlaying() || !VeltoEngine::Object::Exists(range) ||
        !VeltoEngine::Object::Exists(anchor))
        return;
    EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 0.0f, 1.0f, 0.125f));
    EffectGizmos::DrawSphere(anchor->get_position(), range->GetRadius());
}

// ---- step dispatch ----

void Tower::Tick()
{
    const int32_t levelState = TowerLevelState();
    // The state is read once, so a tower whose scaffold finishes in this step begins to fire in
    // the next one at the earliest.
    const int32_t state = Record()->state;
    if (levelState == kLevelRunning)
    {
        if (state == TowerConstructing)
            UpdateConstructing();
        else if (state == TowerActive || state == TowerUpgrading)
        {
            if (state == TowerActive)
                UpdateActive();
            else
                UpdateUpgrading();
            // The step may have ended the tower (a kill that sold it).
            if (Object::Exists(Ref<Object>(this)) && Object::Exists(towerAnimation))
                towerAnimation->Tick();
        }
    }
    else if (levelState == kLevelEnded)
    {
        // After the level's end scaffolds are still finished and animations still run, but no
        // pending shot or upgrade advances.
        if (state == TowerConstructing)
            UpdateConstructing();
        else if (Object::Exists(towerAnimation))
            towerAnimation->Tick();
    }
}

void Tower::UpdateActive()
{
    ShotList* shots = PendingShots();
    const float step = GameClock::GetDeltaTime();
    // Backwards, so removing a shot does not shift the ones still to be visited. With a delay of
    // 0.25 and steps of 0.125 a shot goes off in the second step; a delay of zero goes off in the
    // next step.
    for (int32_t i = shots->Count() - 1; i >= 0; --i)
    {
        // A shot can end the tower (a kill that sells it, a level end): the
        // list is read again after every shot.
        if (i >= shots->Count())
            continue;
        Ref<TowerPendingShot> shot = (*shots)[i];
        shot->delay -= step;
        if (shot->delay > 0.0f)
            continue;
        // Removed before it is fired: the shot can change the tower or the list, and must not be
        // found again.
        shots->RemoveAt(i);
        FireAtTarget();
        // After a shot that ended the tower no member may be touched, hence the return rather than
        // a break.
        if (!Object::Exists(Ref<Object>(this)))
            return;
    }
    if (Object::Exists(weapon))
        ForEachChargeSprite([&](Ref<TowerChargeSprite> sprite) { sprite->Update(weapon->GetChargeFraction()); });
}

void Tower::UpdateUpgrading()
{
    TowerRecord* r = Record();
    r->upgradeTimer += GameClock::GetDeltaTime();
    if (r->upgradeTimer < upgradeDuration)
        return;
    r->upgradeTimer = 0.0f;
    // The state has to leave TowerUpgrading before the call, or CanChangeLevel would refuse the
    // level.
    r->state = TowerActive;
    Upgrade(true);
    if (Ref<TowerMenu> menu = TowerLiveMenu())
        menu->CloseFor(Ref<Tower>(this));
    if (Object::Exists(range))
        range->Flash();
    PlaySound(upgradeSoundId);
}

// True once the scaffold clip has played four times from an offset of zero. The clip is moved by
// hand on the game clock, so construction stops with it; each full pass adds 0.25 to the texture
// offset, giving 0.25, 0.5, 0.75 and at 1.0 the end.
bool Tower::AdvanceScaffold()
{
    TowerRecord* r = Record();
    Ref<VeltoEngine::AnimationState> clip = constructionAnimation->StateByName(Text(kScaffoldClip));
    if (clip.GetObject() == nullptr)
    {
        TowerLogError("Tower::UpdateConstructing(): the scaffold has no clip " + std::string(kScaffoldClip),
                      Ref<Object>(this));
        // Dropping the animation sends the next UpdateConstructing down its branch without a
        // scaffold, so the tower becomes active instead of waiting forever and logging on each
        // step.
        constructionAnimation = nullptr;
        return false;
    }
    clip->set_time(clip->get_time() + GameClock::GetDeltaTime() * constructionAnimSpeed);
    if (clip->get_normalizedTime() < 1.0f)
        return false;
    r->constructionOffset.x += 0.25f;
    if (r->constructionOffset.x < 1.0f)
    {
        if (Object::Exists(constructionMaterial))
            constructionMaterial->SetTextureOffset(Text(kScaffoldTexture), r->constructionOffset);
        // Back to the start for the next pass; the offset, not the clip, remembers how far the
        // work has got.
        constructionAnimation->RewindByName(Text(kScaffoldClip));
        return false;
    }
    return true;
}

void Tower::UpdateConstructing()
{
    TowerRecord* r = Record();
    // While it is still being placed the tower does not build; construction starts once the flag
    // is cleared.
    if (r->placing)
        return;
    if (!Object::Exists(constructionAnimation))
    {
        // No scaffold to wait for: active at once, without the effect, the sound or the flash.
        r->state = TowerActive;
        if (Object::Exists(range))
            range->SetShown(false);
        SetChargeSpritesActive(true);
        return;
    }
    if (!AdvanceScaffold())
        return;
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->PlayAt(builtFxId, Anchor()->get_position());
    SetConstructionVisible(false);
    r->state = TowerActive;
    if (Object::Exists(range))
        range->Flash();
    PlaySound(kBuiltSound);
    // AddBuff leaves the icon hidden on a tower that is not built, so buffs given during
    // construction show here.
    if (buffCount > 0 && Object::Exists(buffIcon))
        buffIcon->SetActive(true);
    if (Object::Exists(towerAnimation))
        towerAnimation->SetBlinkVisible(false);
    SetChargeSpritesActive(true);
    // Last, because it returns while the state is still constructing, and because it may switch
    // off the charge sprites just switched on.
    SleepIfNoTargets();
}

// ---- fire cycle ----

void Tower::Fire()
{
    // Range and weapon are made unready at the start of the attack, not when the bullet leaves
    // attackDelay later.
    if (Object::Exists(range))
        range->SetArmed(false);
    if (Object::Exists(weapon))
        weapon->SetReady(false);
    if (Object::Exists(towerAnimation))
        towerAnimation->SetAttack();
    // No target is fixed yet: when the delay is over UpdateActive calls FireAtTarget, which looks
    // for a monster then. The delay runs only in the active state, so a shot waits out an upgrade.
    PendingShots()->Add(TowerPendingShot::Make(attackDelay, Vector3(0.0f, 0.0f, 0.0f)));
}

void Tower::FireAtTarget()
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!Object::Exists(monsters) || !Object::Exists(range) || !Object::Exists(weapon))
        return;
    Ref<Monster> target = monsters->GetFurthestInRange(Ref<Tower>(this), range->GetCenter(), range->GetRadius());
    // The monsters may have left or died during the delay; the shot is then dropped without
    // bullet, sound or effect.
    if (target.GetObject() == nullptr)
        return;
    Ref<VeltoEngine::GameObject> prefab = weapon->bulletPrefab;
    if (!Object::Exists(prefab))
    {
        TowerLogError("Tower::FireAtTarget(): the weapon has no bullet prefab", Ref<Object>(this));
        return;
    }
    Ref<VeltoEngine::Transform> origin = Anchor();
    Ref<VeltoEngine::GameObject> shot =
        Object::InstantiateAtInParent(prefab, origin->get_position(), VeltoEngine::Quaternion::Identity(), origin);
    Ref<TowerBulletBase> bullet = shot->GetComponent<TowerBulletBase>();
    if (bullet.GetObject() != nullptr)
        bullet->Launch(weapon, target, Ref<Tower>(this));
    PlaySound(fireSoundId);
    PlayMuzzleFx();
}

void Tower::FireAtPosition(Vector3 point)
{
    // Needs neither a monster nor a range to shoot, but the muzzle effect still does: PlayFxAt
    // shows nothing unless a target is in range.
    if (!Object::Exists(weapon))
        return;
    Ref<VeltoEngine::GameObject> prefab = weapon->bulletPrefab;
    if (!Object::Exists(prefab))
    {
        TowerLogError("Tower::FireAtPosition(): the weapon has no bullet prefab", Ref<Object>(this));
        return;
    }
    Ref<VeltoEngine::Transform> origin = Anchor();
    Ref<VeltoEngine::GameObject> shot =
        Object::InstantiateAtInParent(prefab, origin->get_position(), VeltoEngine::Quaternion::Identity(), origin);
    Ref<TowerBulletBase> bullet = shot->GetComponent<TowerBulletBase>();
    if (bullet.GetObject() != nullptr)
        bullet->LaunchAt(weapon, Ref<Tower>(this), point);
    PlaySound(fireSoundId);
    PlayMuzzleFx();
}

bool Tower::AnyTargetInRange()
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    return Object::Exists(monsters) && Object::Exists(range) &&
           monsters->AnyTargetInRange(Ref<Tower>(this), range->GetCenter(), range->GetRadius());
}

void Tower::PlayMuzzleFx()
{
    if (!Object::Exists(weapon))
        return;
    PlayFxAt(Anchor()->get_position() + weapon->muzzleFxOffset);
}

void Tower::PlayFxAt(Vector3 point)
{
    // An effect id of zero means none. The range is tested when the effect is due, so a delayed
    // effect is skipped if the targets have gone by then.
    if (!Object::Exists(weapon) || weapon->muzzleFxId == 0 || !AnyTargetInRange())
        return;
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->PlayAt(weapon->muzzleFxId, point);
}

Ref<System::Collections::IEnumerator> Tower::DelayedMuzzleFx()
{
    // Waits in engine time, not on the game clock. With a delay of zero the loop does not yield
    // and the effect plays on the first run.
    for (float waited = 0.0f; waited < muzzleFxDelay; waited += VeltoEngine::Time::get_deltaTime())
        co_yield nullptr;
    PlayMuzzleFx();
}

Ref<System::Collections::IEnumerator> Tower::DelayedFxAt(Vector3 point)
{
    for (float waited = 0.0f; waited < muzzleFxDelay; waited += VeltoEngine::Time::get_deltaTime())
        co_yield nullptr;
    // The point was fixed by the caller, while the effect id is taken from the weapon carried when
    // the wait is over.
    PlayFxAt(point);
}

void Tower::PlayUpgradeFx()
{
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->PlayAt(kUpgradeFxId, Anchor()->get_position());
}

void Tower::PlaySound(int32_t soundId)
{
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->Play(soundId);
}

// ---- queries ----

int32_t Tower::GetLevelCost()
{
    return (*levelCosts)[Record()->level];
}

int32_t Tower::GetNextLevelCost()
{
    const int32_t level = Record()->level;
    // Level index 3 is the last, so there is nothing further to pay for; this also keeps level + 1
    // inside a table of four.
    if (level > 2)
        return 0;
    return (*levelCosts)[level + 1];
}

bool Tower::IsReady()
{
    if (Object::Exists(towerAnimation) && towerAnimation->IsChangingLevel())
        return false;
    return IsBuilt();
}

float Tower::GetRemainingKillFraction()
{
    // Share of the kills still to be made for the next level: 4 left of 10 gives 0.4. The counter
    // can run below zero after a refused level, and the fraction then goes negative too.
    const int32_t level = Record()->level;
    if (level > kMaxLevel || killsPerLevel.GetObject() == nullptr || level >= killsPerLevel->Count())
        return 0.0f;
    const int32_t needed = (*killsPerLevel)[level];
    // A level without a kill target (the last) has nothing left to earn.
    if (needed <= 0)
        return 0.0f;
    return static_cast<float>(Record()->killsToNextLevel) / static_cast<float>(needed);
}

float Tower::GetRangeRadius()
{
    return Object::Exists(range) ? range->GetRadius() : 0.0f;
}

float Tower::GetWeaponRange()
{
    // Needs a weapon, unlike GetRangeRadius. The value is a diameter: BuildModels and ChangeLevel
    // pass it on to the range object as one.
    return weapon->range;
}

Vector3 Tower::GetWeaponOffset()
{
    return weapon->bulletOffset;
}

Ref<System::String> Tower::GetPlaceName()
{
    if (Record()->placing || !Object::Exists(place))
        return Text("");
    return place->get_gameObject()->get_name();
}

bool Tower::CanTarget(Ref<Monster> monster)
{
    const int32_t kind = monster->GetMonsterType();
    // Types 0 and 1 hit just the monster kind of the same number, type 2 hits both; any other type
    // hits nothing. SleepIfNoTargets and WakeIfTargets use the same pairing and must be changed
    // along with it.
    switch (towerType)
    {
    case 0:
        return kind == 0;
    case 1:
        return kind == 1;
    case 2:
        return kind == 0 || kind == 1;
    default:
        return false;
    }
}

bool Tower::CanTargetObject(Ref<VeltoEngine::GameObject> object)
{
    Ref<Monster> monster = object->GetComponent<Monster>();
    return monster.GetObject() != nullptr && CanTarget(monster);
}

void Tower::GetMonstersInRange(Ref<DistanceList> out)
{
    MonsterManager::get_Instance()->CollectInRangeSorted(out, range->GetCenter(), range->GetRadius());
}

// ---- kills and levels ----

void Tower::OnKill()
{
    TowerRecord* r = Record();
    r->totalKills += 1;
    killCount += 1;
    if (r->level <= 2)
    {
        // Counts down to zero: with 5 kills to go the fifth one levels the tower up at no charge,
        // though ChangeLevel still adds the level's cost to investedMoney.
        r->killsToNextLevel -= 1;
        // A refused level (constructing or upgrading) lets the counter run on
        // below zero until a level change resets it.
        if (r->killsToNextLevel == 0)
            Upgrade(true);
    }
    // Raised after a possible level change, so handlers see the new level.
    TowerRaise(Statics<Tower>().KillScored, Ref<Tower>(this));
}

void Tower::StartUpgrade()
{
    TowerRecord* r = Record();
    if (r->level > 2)
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (Object::Exists(status))
        status->PayUpgrade(Ref<Tower>(this));
    r->state = TowerUpgrading;
    // Kills already made shorten the wait: with 4 of 10 kills still to go and a duration of 5
    // seconds the timer starts at (1 - 0.4) * 5 = 3, leaving 2 seconds.
    r->upgradeTimer = (1.0f - GetRemainingKillFraction()) * upgradeDuration;
    // Remembered so that Upgrade can tell a bought level from one earned by kills.
    upgradeBought = true;
}

void Tower::SpawnLevelParts()
{
    const int32_t level = Record()->level;
    Ref<VeltoEngine::Transform> origin = Anchor();
    const Vector3 position = origin->get_position();
    // A level without a model is allowed and goes unreported: model and animation become null, and
    // the code that uses them tests for that.
    Ref<VeltoEngine::GameObject> modelPrefab =
        modelPrefabs.GetObject() != nullptr && level < modelPrefabs->Count() ? (*modelPrefabs)[level] : nullptr;
    if (Object::Exists(modelPrefab))
    {
        model =
            Object::InstantiateAtInParent(modelPrefab, position, modelPrefab->get_transform()->get_rotation(), origin);
        towerAnimation = Cast<TowerAnimation>(model->GetComponentInChildren(TypeOf<TowerAnimation>(), true));
    }
    else
    {
        model = nullptr;
        towerAnimation = nullptr;
    }
    Ref<VeltoEngine::GameObject> weaponPrefab =
        weaponPrefabs.GetObject() != nullptr && level < weaponPrefabs->Count() ? (*weaponPrefabs)[level] : nullptr;
    if (!Object::Exists(weaponPrefab))
    {
        TowerLogError("Tower::SpawnLevelParts(): no weapon prefab for level " + std::to_string(level),
                      Ref<Object>(this));
        // The fields are cleared so that later tests do not find the weapon of the level before;
        // without a weapon the tower neither fires nor takes weapon buffs.
        weaponObject = nullptr;
        weapon = nullptr;
        return;
    }
    weaponObject = Object::InstantiateAtInParent(weaponPrefab, position, VeltoEngine::Quaternion::Identity(), origin);
    weapon = weaponObject->GetComponent<TowerWeapon>();
    // The weapon finds its owner on its parent; an anchor below the tower
    // would hide it.
    if (weapon.GetObject() != nullptr)
        weapon->owner = Ref<Tower>(this);
}

void Tower::BuildModels()
{
    TowerRecord* r = Record();
    if (Object::Exists(blockedRange))
        blockedRange->set_enabled(false);
    SpawnLevelParts();
    // Set, not added: this is the cost of the current level alone, and ChangeLevel adds the later
    // ones. Costs of 100 and 150 give a new tower 100 after building and 250 after its first level
    // change.
    r->investedMoney =
        levelCosts.GetObject() != nullptr && r->level < levelCosts->Count() ? (*levelCosts)[r->level] : 0;
    r->killsToNextLevel = (*killsPerLevel)[r->level];
    ForEachChargeSprite([](Ref<TowerChargeSprite> sprite) { sprite->Init(); });
    const float diameter = Object::Exists(weapon) ? weapon->range : 1.0f;
    if (Object::Exists(range))
    {
        range->SetShown(false);
        range->SetDiameter(diameter);
    }
    if (Object::Exists(blockedRange))
    {
        blockedRange->SetDiameter(diameter);
        blockedRange->SetShown(true);
    }
}

bool Tower::CanChangeLevel()
{
    TowerRecord* r = Record();
    // A level can be gained only outside construction and upgrading, and from the first three
    // levels; index 3 is the last.
    return r->state != TowerConstructing && r->state != TowerUpgrading && r->level <= 2;
}

void Tower::ChangeLevel(bool playFx)
{
    TowerRecord* r = Record();
    // The buffs were multiplied into the old weapon and go with it. Clearing the count makes the
    // first AddBuff in Upgrade take the path that places the icon for the new model.
    buffCount = 0;
    // Raised before the spawn and the table reads below, all of which index by the new level.
    r->level += 1;
    if (Object::Exists(model))
        Object::Destroy(model, 0.0f);
    if (Object::Exists(weaponObject))
    {
        // The old weapon lives until the end of the frame: keep its reload
        // from re-arming the range meanwhile.
        if (Object::Exists(weapon))
            weapon->owner = nullptr;
        Object::Destroy(weaponObject, 0.0f);
    }
    SpawnLevelParts();
    if (Object::Exists(range) && Object::Exists(weapon))
        range->AnimateDiameterTo(weapon->range);
    if (Object::Exists(towerAnimation))
        towerAnimation->SetLevelChange();
    if (playFx)
        PlayUpgradeFx();
    r->investedMoney += (*levelCosts)[r->level];
    r->killsToNextLevel = (*killsPerLevel)[r->level];
}

bool Tower::Upgrade(bool playFx)
{
    if (!CanChangeLevel())
        return false;
    ChangeLevel(playFx);
    TowerList* sources = BuffSources();
    // Backwards, because entries of destroyed boosters are removed on the way.
    for (int32_t i = sources->Count() - 1; i >= 0; --i)
    {
        if (i >= sources->Count())
            continue;
        Ref<Tower> booster = (*sources)[i];
        if (!Object::Exists(booster))
        {
            sources->RemoveAt(i);
            continue;
        }
        // AddBuff raises the count again: the booster's count is unchanged.
        TowerChangeBuffedCount(booster, -1);
        AddBuff(booster);
    }
    // The local reference keeps the delegate alive even if a handler replaces the field. By now
    // the buffs are back on the new weapon.
    if (Ref<TowerModelReplacedHandler> handlers = modelReplaced)
        handlers->Invoke();
    ForEachChargeSprite([](Ref<TowerChargeSprite> sprite) { sprite->Init(); });
    SetChargeSpritesActive(true);
    if (upgradeBought)
    {
        if (AchievementTracker::HasInstance())
            AchievementTracker::get_Instance()->OnTowerUpgraded(Ref<Tower>(this));
        // Cleared so that a later level earned by kills is not reported as bought.
        upgradeBought = false;
    }
    // Last, when weapon, buffs and charge sprites are all in place.
    TowerRaise(Statics<Tower>().Upgraded, Ref<Tower>(this));
    return true;
}

// ---- buffs ----

void Tower::AddWeaponBuff(Ref<Tower> booster, bool multiply)
{
    // The booster's weapon is read as a set of factors, not as a weapon: rangeBuff scales the
    // range, and its fireInterval, damage and slowDuration scale the fields of the same name. A
    // fireInterval of 0.8 turns 1.0 into 0.8, a shorter interval.
    Ref<TowerWeapon> source = booster->weapon;
    if (!Object::Exists(weapon) || !Object::Exists(source))
        return;
    if (multiply)
    {
        weapon->range *= source->rangeBuff;
        weapon->fireInterval *= source->fireInterval;
        weapon->damage *= source->damage;
        weapon->slowDuration *= source->slowDuration;
    }
    else
    {
        // Undoes the branch above, provided the booster's weapon still has the factors it had when
        // the buff was added: 2 times 1.25 is 2.5, and 2.5 divided by 1.25 is 2 again.
        weapon->range /= source->rangeBuff;
        weapon->fireInterval /= source->fireInterval;
        weapon->damage /= source->damage;
        weapon->slowDuration /= source->slowDuration;
    }
    if (Object::Exists(range))
    {
        range->AnimateDiameterTo(weapon->range);
        range->Flash();
    }
}

void Tower::AddBuff(Ref<Tower> booster)
{
    TowerList* sources = BuffSources();
    // Upgrade calls this for boosters that are already listed, hence the test.
    if (!sources->Contains(booster))
        sources->Add(booster);
    TowerChangeBuffedCount(booster, 1);
    AddWeaponBuff(booster, true);
    const int32_t before = buffCount;
    buffCount += 1;
    // Only the first buff sets up the icon; further ones share it.
    if (before != 0)
        return;
    if (!Object::Exists(buffIcon))
    {
        if (!Object::Exists(buffIconPrefab))
            return;
        buffIcon =
            Object::InstantiateAt(buffIconPrefab, Vector3(0.0f, 0.0f, 0.0f), VeltoEngine::Quaternion::Identity());
    }
    Ref<VeltoEngine::Transform> icon = buffIcon->get_transform();
    // Attached to the tower itself first, so that the offset for the level is measured from the
    // tower; this also takes the icon out of an old model that is about to be destroyed.
    icon->SetParent(get_transform(), true);
    const int32_t level = Record()->level;
    if (buffIconOffsets.GetObject() != nullptr && level < buffIconOffsets->Count())
        icon->set_localPosition((*buffIconOffsets)[level]);
    // The icon twitches with the model: it hangs beside the twitching part.
    if (Object::Exists(towerAnimation) && Object::Exists(towerAnimation->GetTwitchPart()))
        icon->SetParent(towerAnimation->GetTwitchPart()->get_parent(), true);
    buffIcon->SetActive(IsBuilt());
}

void Tower::RemoveBuff(Ref<Tower> booster)
{
    TowerChangeBuffedCount(booster, -1);
    if (buffCount <= 0)
        return;
    BuffSources()->Remove(booster);
    AddWeaponBuff(booster, false);
    buffCount -= 1;
    // The icon is only hidden, not destroyed: the next first buff uses it again.
    if (buffCount == 0 && Object::Exists(buffIcon))
        buffIcon->SetActive(false);
}

// ---- idle handling ----

void Tower::SleepIfNoTargets()
{
    if (Record()->state == TowerConstructing)
        return;
    if (towerType < 0 || towerType > 2)
    {
        TowerLogError("Tower::SleepIfNoTargets(): unknown tower type " + std::to_string(towerType), Ref<Object>(this));
        return;
    }
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!Object::Exists(status))
        return;
    // Type 2 sleeps only when both monster kinds are gone: with none of kind 0 and three of kind
    // 1, a type 0 tower falls asleep and a type 2 tower stays awake. Without a game status nothing
    // is changed.
    const bool none = towerType == 2 ? status->GetEnemyCountOfType(0) == 0 && status->GetEnemyCountOfType(1) == 0
                                     : status->GetEnemyCountOfType(towerType) == 0;
    if (!none)
        return;
    if (Object::Exists(towerAnimation))
        towerAnimation->SetSleep();
    SetChargeSpritesActive(false);
}

void Tower::WakeIfTargets()
{
    if (Record()->state == TowerConstructing)
        return;
    if (towerType < 0 || towerType > 2)
    {
        TowerLogError("Tower::WakeIfTargets(): unknown tower type " + std::to_string(towerType), Ref<Object>(this));
        return;
    }
    // A tower without animation never sleeps, so it has nothing to wake from.
    if (!Object::Exists(towerAnimation) || !towerAnimation->IsSleeping())
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!Object::Exists(status))
        return;
    // The mirror of the sleep test: one monster of either kind is enough for type 2.
    const bool some = towerType == 2 ? status->GetEnemyCountOfType(0) > 0 || status->GetEnemyCountOfType(1) > 0
                                     : status->GetEnemyCountOfType(towerType) > 0;
    if (!some)
        return;
    towerAnimation->SetIdle();
    SetChargeSpritesActive(true);
}

void Tower::SetChargeSpritesActive(bool active)
{
    // Passes the weapon held at this moment, so the call in Upgrade has to come after
    // SpawnLevelParts has set the new one.
    ForEachChargeSprite([&](Ref<TowerChargeSprite> sprite) { sprite->SetActive(active, weapon); });
}

void Tower::DescribeClass(ambrel::ClassBuilder<Tower>& c)
{
    // Fields with these flags are not serialized. The range, blockedRange and anchor fields are
    // registered without them although they stand among the run-time ones, so their references can
    // be set in the prefab.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Tower, centerPoint)
        .VELTO_FIELD(Tower, towerType)
        .VELTO_FIELD(Tower, attackDelay)
        .VELTO_FIELD(Tower, muzzleFxDelay)
        .VELTO_FIELD(Tower, levelCosts)
        .VELTO_FIELD(Tower, weaponPrefabs)
        .VELTO_FIELD(Tower, modelPrefabs)
        .VELTO_FIELD(Tower, placeSoundId)
        .VELTO_FIELD(Tower, fireSoundId)
        .VELTO_FIELD(Tower, upgradeSoundId)
        .VELTO_FIELD(Tower, constructionSitePrefab)
        .VELTO_FIELD(Tower, builtFxId)
        .VELTO_FIELD(Tower, constructionAnimSpeed)
        .VELTO_FIELD(Tower, upgradeDuration)
        .VELTO_FIELD(Tower, buffIconPrefab)
        .VELTO_FIELD(Tower, buffIconOffsets)
        .VELTO_FIELD(Tower, drawRangeGizmo)
        .VELTO_FIELD(Tower, modelReplaced, kRunTime)
        .VELTO_FIELD(Tower, killsPerLevel, kRunTime)
        .VELTO_FIELD(Tower, buffCount, kRunTime)
        .VELTO_FIELD(Tower, placeObject, kRunTime)
        .VELTO_FIELD(Tower, place, kRunTime)
        .VELTO_FIELD(Tower, model, kRunTime)
        .VELTO_FIELD(Tower, range)
        .VELTO_FIELD(Tower, blockedRange)
        .VELTO_FIELD(Tower, weaponObject, kRunTime)
        .VELTO_FIELD(Tower, weapon, kRunTime)
        .VELTO_FIELD(Tower, towerAnimation, kRunTime)
        .VELTO_FIELD(Tower, constructionSite, kRunTime)
        .VELTO_FIELD(Tower, constructionAnimation, kRunTime)
        .VELTO_FIELD(Tower, constructionRenderer, kRunTime)
        .VELTO_FIELD(Tower, constructionMaterial, kRunTime)
        .VELTO_FIELD(Tower, anchor)
        .VELTO_FIELD(Tower, initialized, kRunTime)
        .VELTO_FIELD(Tower, upgradeBought, kRunTime)
        .VELTO_FIELD(Tower, selectable, kRunTime)
        .VELTO_FIELD(Tower, killCount, kRunTime)
        .VELTO_FIELD(Tower, buffIcon, kRunTime)
        .VELTO_FIELD(Tower, highlight, kRunTime)
        .VELTO_FIELD(Tower, pointer, kRunTime)
        .VELTO_FIELD(Tower, buffSources, kRunTime)
        .VELTO_FIELD(Tower, record, kRunTime)
        .VELTO_FIELD(Tower, pendingShots, kRunTime)
        .VELTO_FIELD(Tower, tickHandler, kRunTime)
        .StaticField("KillScored", &s_Statics.KillScored, ambrel::kFieldPrivate)
        .StaticField("Upgraded", &s_Statics.Upgraded, ambrel::kFieldPrivate)
        .VELTO_METHOD(Tower, OnAwake, kVirtual)
        .VELTO_METHOD(Tower, OnStart, kVirtual)
        .VELTO_METHOD(Tower, OnStop, kVirtual)
        .VELTO_METHOD(Tower, Tick, kVirtual)
        .VELTO_METHOD(Tower, UpdateActive, kVirtual)
        .VELTO_METHOD(Tower, UpdateUpgrading, kVirtual)
        .VELTO_METHOD(Tower, UpdateConstructing, kVirtual)
        .VELTO_METHOD(Tower, OnDrawRangeGizmo, kVirtual)
        .VELTO_METHOD(Tower, StartUpgrade, kVirtual)
        .VELTO_METHOD(Tower, Fire, kVirtual)
        .VELTO_METHOD(Tower, Upgrade, kVirtual)
        .VELTO_METHOD(Tower, SleepIfNoTargets, kVirtual)
        .VELTO_METHOD(Tower, WakeIfTargets, kVirtual)
        .VELTO_METHOD(Tower, Sell, kVirtual)
        .VELTO_METHOD(Tower, FireAtTarget, kVirtual)
        .VELTO_METHOD(Tower, FireAtPosition, kVirtual)
        .VELTO_METHOD(Tower, Build, kVirtual)
        .VELTO_METHOD(Tower, AddBuff, kVirtual)
        .VELTO_METHOD(Tower, RemoveBuff, kVirtual)
        .VELTO_METHOD(Tower, GetTowerType)
        .VELTO_METHOD(Tower, GetLevelIndex)
        .VELTO_METHOD(Tower, GetLevelCost)
        .VELTO_METHOD(Tower, GetNextLevelCost)
        .VELTO_METHOD(Tower, CanUpgrade)
        .VELTO_METHOD(Tower, GetState)
        .VELTO_METHOD(Tower, SetState)
        .VELTO_METHOD(Tower, IsUpgrading)
        .VELTO_METHOD(Tower, IsBuilt)
        .VELTO_METHOD(Tower, IsPlacing)
        .VELTO_METHOD(Tower, IsReady)
        .VELTO_METHOD(Tower, GetKillsToNextLevel)
        .VELTO_METHOD(Tower, GetTotalKills)
        .VELTO_METHOD(Tower, GetRemainingKillFraction)
        .VELTO_METHOD(Tower, GetUpgradeProgress)
        .VELTO_METHOD(Tower, GetInvestedMoney)
        .VELTO_METHOD(Tower, GetBuildIndex)
        .VELTO_METHOD(Tower, SetBuildIndex)
        .VELTO_METHOD(Tower, GetPrefabName)
        .VELTO_METHOD(Tower, SetPrefabName)
        .VELTO_METHOD(Tower, GetKillCount)
        .VELTO_METHOD(Tower, SetKillCount)
        .VELTO_METHOD(Tower, IsSelectable, kVirtual)
        .VELTO_METHOD(Tower, SetSelectable)
        .VELTO_METHOD(Tower, SetInitialized)
        .VELTO_METHOD(Tower, GetWeapon)
        .VELTO_METHOD(Tower, GetRange)
        .VELTO_METHOD(Tower, GetTowerAnimation)
        .VELTO_METHOD(Tower, GetRangeRadius)
        .VELTO_METHOD(Tower, GetWeaponRange)
        .VELTO_METHOD(Tower, GetWeaponOffset)
        .VELTO_METHOD(Tower, GetPlaceName)
        .VELTO_METHOD(Tower, CanTarget)
        .VELTO_METHOD(Tower, CanTargetObject)
        .VELTO_METHOD(Tower, GetMonstersInRange)
        .VELTO_METHOD(Tower, OnKill)
        .VELTO_METHOD(Tower, Select, kVirtual)
        .VELTO_METHOD(Tower, Disarm)
        .VELTO_METHOD(Tower, HideRangeIfShown)
        .VELTO_METHOD(Tower, PlaceOn)
        .VELTO_METHOD(Tower, BeginPlacing)
        .VELTO_METHOD(Tower, DisableRangeTrigger)
        .VELTO_METHOD(Tower, SetRangeArmed)
        .VELTO_METHOD(Tower, AttachHighlight)
        .VELTO_METHOD(Tower, RemoveHighlight)
        .VELTO_METHOD(Tower, SaveState)
        .VELTO_METHOD(Tower, RestoreState)
        .VELTO_METHOD(Tower, BuildModels)
        .VELTO_METHOD(Tower, SetConstructionVisible)
        .VELTO_METHOD(Tower, SetChargeSpritesActive)
        .VELTO_METHOD(Tower, PlayMuzzleFx)
        .VELTO_METHOD(Tower, PlayFxAt)
        .VELTO_METHOD(Tower, PlayUpgradeFx)
        .VELTO_METHOD(Tower, DestroyTower)
        .VELTO_METHOD(Tower, Cleanup)
        .VELTO_METHOD(Tower, DelayedMuzzleFx)
        .VELTO_METHOD(Tower, DelayedFxAt)
        .VELTO_METHOD(Tower, UpdatePlacementIndicator)
        .VELTO_METHOD(Tower, OnTriggerEnter)
        .VELTO_METHOD(Tower, OnTriggerStay)
        .VELTO_METHOD(Tower, OnDragReleased)
        .VELTO_METHOD(Tower, OnDragDropped)
        .VELTO_METHOD(Tower, OnTriggerExit)
        .VELTO_METHOD(Tower, OnValidate)
        .VELTO_METHOD(Tower, ShowPointer)
        .VELTO_METHOD(Tower, HidePointer);
}
} // namespace tovanix
