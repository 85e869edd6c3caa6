#pragma once
// tovanix.Tower: the script component of every defensive building and the
// base of the tower kinds. A tower is placed on a build spot, paid for,
// constructed, and then fires through its main range: the range calls Fire
// after a clock step when a monster it may hit is inside and the weapon has
// reloaded; the shot leaves `attackDelay` seconds later at the monster
// furthest along its path at that moment. A tower has four levels (0..3),
// each with its own model and weapon object; a level comes from a paid,
// timed upgrade or for free after enough kills. Boosters multiply the
// weapon's values while their buff lasts.
//
// All timing runs on game-clock steps (GameClock::GetDeltaTime); the muzzle
// coroutines wait engine time. Main thread only. Calls into the level
// (TowerMenu, GameStatus, sounds, effects) can re-enter, so state is read
// again after them.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
class Animation;
class Collider;
class Material;
} // namespace VeltoEngine

namespace System::Collections
{
class IEnumerator;
}

namespace tovanix
{
class Monster;
class MonsterDistance;
class TowerAnimation;
class TowerPlace;
class TowerRange;
class TowerWeapon;

// The saveable state of a tower, stored as XML text.
class TowerRecord : public System::Object
{
public:
    bool placing = false;
    int32_t level = 0;
    int32_t totalKills = 0;
    int32_t killsToNextLevel = 0;
    int32_t investedMoney = 0;
    int32_t buildIndex = 0;
    float weaponTimer = 0.0f;
    float upgradeTimer = 0.0f;
    Ref<System::String> prefabName;
    Ref<System::String> placeName;
    VeltoEngine::Vector2 constructionOffset{};
    VeltoEngine::Vector3 position{};
    int32_t state = 0;

    static void DescribeClass(ambrel::ClassBuilder<TowerRecord>& c);
};

// A shot waiting for its delay.
class TowerPendingShot : public System::Object
{
public:
    float delay = 0.0f;
    VeltoEngine::Vector3 targetPosition{};

    static Ref<TowerPendingShot> Make(float delay, VeltoEngine::Vector3 targetPosition);
    static void DescribeClass(ambrel::ClassBuilder<TowerPendingShot>& c);
};

class Tower;
using TowerEventHandler = System::Action<Ref<Tower>>;
using TowerModelReplacedHandler = System::Action<>;

enum TowerState : int32_t
{
    TowerConstructing = 0,
    TowerActive = 1,
    TowerUpgrading = 2,
};

class Tower : public VeltoEngine::MonoBehaviour
{
public:
    using TowerList = System::Collections::Generic::List<Tower>;
    using ShotList = System::Collections::Generic::List<TowerPendingShot>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    static constexpr int32_t kLevelCount = 4;
    static constexpr int32_t kMaxLevel = 3;
    static constexpr int32_t kBuiltSound = 39;
    static constexpr int32_t kSelectSound = 43;
    static constexpr int32_t kUpgradeFxId = 33;
    // The scaffold's clip and the texture its offset is written to.
    static constexpr const char* kScaffoldClip = "Construction";
    static constexpr const char* kScaffoldTexture = "_MainTex";
    static constexpr const char* kPlaceTag = "TowerPlace";
    // Kills needed at each level for a free level.
    static constexpr int32_t kKillsPerLevel[kLevelCount] = {20, 40, 80, 0};

    Ref<VeltoEngine::Transform> centerPoint;
    int32_t towerType = 0;
    float attackDelay = 0.5f;
    float muzzleFxDelay = 0.5f;
    Ref<Array<int32_t>> levelCosts;
    Ref<Array<VeltoEngine::GameObject>> weaponPrefabs;
    Ref<Array<VeltoEngine::GameObject>> modelPrefabs;
    int32_t placeSoundId = 3;
    int32_t fireSoundId = 4;
    int32_t upgradeSoundId = 27;
    Ref<VeltoEngine::GameObject> constructionSitePrefab;
    int32_t builtFxId = 16;
    float constructionAnimSpeed = 1.0f;
    float upgradeDuration = 1.0f;
    Ref<VeltoEngine::GameObject> buffIconPrefab;
    Ref<Array<VeltoEngine::Vector3>> buffIconOffsets;
    bool drawRangeGizmo = false;
    Ref<TowerModelReplacedHandler> modelReplaced;
    Ref<Array<int32_t>> killsPerLevel;
    int32_t buffCount = 0;
    Ref<VeltoEngine::GameObject> placeObject;
    Ref<TowerPlace> place;
    Ref<VeltoEngine::GameObject> model;
    Ref<TowerRange> range;
    Ref<TowerRange> blockedRange;
    Ref<VeltoEngine::GameObject> weaponObject;
    Ref<TowerWeapon> weapon;
    Ref<TowerAnimation> towerAnimation;
    Ref<VeltoEngine::GameObject> constructionSite;
    Ref<VeltoEngine::Animation> constructionAnimation;
    Ref<VeltoEngine::Renderer> constructionRenderer;
    Ref<VeltoEngine::Material> constructionMaterial;
    Ref<VeltoEngine::Transform> anchor;
    bool initialized = false;
    bool upgradeBought = false;
    bool selectable = true;
    int32_t killCount = 0;
    Ref<VeltoEngine::GameObject> buffIcon;
    Ref<VeltoEngine::GameObject> highlight;
    // The tutorial's pointer over the tower (none when not shown).
    Ref<VeltoEngine::GameObject> pointer;
    Ref<TowerList> buffSources;
    Ref<TowerRecord> record;
    Ref<ShotList> pendingShots;
    Ref<GameClockHandler> tickHandler;

    struct StaticFields
    {
        Ref<TowerEventHandler> KillScored;
        Ref<TowerEventHandler> Upgraded;
    };
    static inline StaticFields s_Statics;
    static void add_KillScored(Ref<TowerEventHandler> handler);
    static void remove_KillScored(Ref<TowerEventHandler> handler);
    static void add_Upgraded(Ref<TowerEventHandler> handler);
    static void remove_Upgraded(Ref<TowerEventHandler> handler);

    // Engine messages.
    void Awake() { OnAwake(); }
    void Start() { OnStart(); }
    void OnDestroy() { OnStop(); }
    void OnDrawGizmos() { OnDrawRangeGizmo(); }
    // While a preview is dragged, the spots its collider meets.
    void OnTriggerEnter(Ref<VeltoEngine::Collider> other) { ConsiderPlace(other, false); }
    void OnTriggerStay(Ref<VeltoEngine::Collider> other) { ConsiderPlace(other, true); }
    void OnTriggerExit(Ref<VeltoEngine::Collider> other);
    // The end of a drag (Drag's release and drop messages): a released
    // preview is built on the spot it stands on and paid for, or removed when
    // it stands on none; a preview dropped for another is removed.
    void OnDragReleased(bool released);
    void OnDragDropped();

    // The operations the kinds override, in slot order.
    virtual void OnAwake();
    virtual void OnStart();
    virtual void OnStop();
    virtual void Tick();
    virtual void UpdateActive();
    virtual void UpdateUpgrading();
    virtual void UpdateConstructing();
    virtual void OnDrawRangeGizmo();
    virtual void StartUpgrade();
    virtual void Fire();
    virtual bool Upgrade(bool playFx);
    virtual void SleepIfNoTargets();
    virtual void WakeIfTargets();
    virtual void Sell();
    virtual void FireAtTarget();
    virtual void FireAtPosition(VeltoEngine::Vector3 point);
    virtual void Build(bool paid);
    virtual void AddBuff(Ref<Tower> booster);
    virtual void RemoveBuff(Ref<Tower> booster);

    int32_t GetTowerType() { return towerType; }
    int32_t GetLevelIndex() { return Record()->level; }
    // The cost of the current level; a level outside the costs raises.
    int32_t GetLevelCost();
    // The next level's cost; 0 above level 2.
    int32_t GetNextLevelCost();
    bool CanUpgrade() { return Record()->level < kMaxLevel; }
    int32_t GetState() { return Record()->state; }
    void SetState(int32_t value) { Record()->state = value; }
    bool IsUpgrading() { return Record()->state == TowerUpgrading; }
    bool IsBuilt() { return Record()->state != TowerConstructing; }
    bool IsPlacing() { return Record()->placing; }
    bool IsReady();
    int32_t GetKillsToNextLevel() { return Record()->killsToNextLevel; }
    int32_t GetTotalKills() { return Record()->totalKills; }
    float GetRemainingKillFraction();
    float GetUpgradeProgress() { return Record()->upgradeTimer / upgradeDuration; }
    int32_t GetInvestedMoney() { return Record()->investedMoney; }
    int32_t GetBuildIndex() { return Record()->buildIndex; }
    void SetBuildIndex(int32_t value) { Record()->buildIndex = value; }
    Ref<System::String> GetPrefabName() { return Record()->prefabName; }
    void SetPrefabName(Ref<System::String> value) { Record()->prefabName = value; }
    int32_t GetKillCount() { return killCount; }
    void SetKillCount(int32_t value) { killCount = value; }
    // Virtual so that doubles of the tap selection can stand in.
    virtual bool IsSelectable() { return selectable; }
    void SetSelectable(bool value) { selectable = value; }
    // A copy of the pointer object above the tower (offset by the object's own
    // position), a child of the model so that it follows it; showing again
    // replaces the earlier copy.
    void ShowPointer(Ref<VeltoEngine::GameObject> pointerObject);
    void HidePointer();
    void SetInitialized(bool value) { initialized = value; }
    int32_t GetBuffCount() { return buffCount; }
    Ref<TowerWeapon> GetWeapon() { return weapon; }
    Ref<TowerRange> GetRange() { return range; }
    Ref<TowerAnimation> GetTowerAnimation() { return towerAnimation; }
    // Calls fn on every charge sprite of the current model's animation (none
    // without an animation); defined where TowerAnimation is complete.
    template <typename Fn>
    void ForEachChargeSprite(Fn fn);
    Ref<TowerPlace> GetPlace() { return place; }
    float GetRangeRadius();
    float GetWeaponRange();
    VeltoEngine::Vector3 GetWeaponOffset();
    Ref<System::String> GetPlaceName();
    // Type 0 hits monster kind 0, type 1 kind 1, type 2 kinds 0 and 1.
    bool CanTarget(Ref<Monster> monster);
    bool CanTargetObject(Ref<VeltoEngine::GameObject> object);
    void GetMonstersInRange(Ref<DistanceList> out);
    // A shot of this tower killed a monster.
    void OnKill();
    virtual void Select();
    void Disarm();
    void HideRangeIfShown();
    void PlaceOn(Ref<TowerPlace> target);
    void BeginPlacing(int32_t buildIndex);
    void DisableRangeTrigger();
    void SetRangeArmed(bool armed);
    void AttachHighlight(Ref<VeltoEngine::GameObject> prefab);
    void RemoveHighlight();
    void SaveState(Ref<System::String> key);
    void RestoreState(Ref<TowerRecord> saved);
    // A saved record checked against this tower's own tables before
    // RestoreState: a level past its tables, invested money beyond what its
    // levels cost, negative kills or timers that are not numbers are clamped,
    // each adding to damage (the caller logs one line for the record).
    void CheckSavedRecord(Ref<TowerRecord> saved, std::string& damage);
    void BuildModels();
    void SetConstructionVisible(bool show);
    void SetChargeSpritesActive(bool active);
    void PlayMuzzleFx();
    void PlayFxAt(VeltoEngine::Vector3 point);
    void PlayUpgradeFx();
    void DestroyTower();
    void Cleanup();
    Ref<System::Collections::IEnumerator> DelayedMuzzleFx();
    Ref<System::Collections::IEnumerator> DelayedFxAt(VeltoEngine::Vector3 point);
    // The placement indicator while a preview is dragged.
    void UpdatePlacementIndicator();
    void OnValidate() {}

    TowerRecord* Record();
    TowerList* BuffSources();
    ShotList* PendingShots();
    Ref<VeltoEngine::Transform> Anchor();

    static void DescribeClass(ambrel::ClassBuilder<Tower>& c);

protected:
    // Takes the spot unless the current one is nearer; a kept spot still
    // refreshes the indicator when asked.
    void ConsiderPlace(Ref<VeltoEngine::Collider> other, bool refreshWhenKept);
    // Instantiates the current level's model and weapon under the anchor.
    void SpawnLevelParts();
    void AddWeaponBuff(Ref<Tower> booster, bool multiply);
    // Advances the scaffold clip by one step; true once its fourth play has
    // ended. A scaffold without its clip logs and drops the animation.
    bool AdvanceScaffold();
    // Whether a level change is allowed now: not constructing, not
    // upgrading, below the top level.
    bool CanChangeLevel();
    // The level change shared by the kinds: the next level's model and
    // weapon, the range animated to it, money and kill counter updated and
    // buffCount reset. Buffs are the caller's business.
    void ChangeLevel(bool playFx);
    void PlaySound(int32_t soundId);
    bool AnyTargetInRange();
};
} // namespace tovanix
