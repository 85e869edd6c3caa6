#pragma once
// tovanix.Monster: the enemy unit. It walks an RNS path by advancing a
// progress fraction from 0 to 1, loses health to weapons and power-ups, is
// slowed by timed speed factors, may carry gems, and either dies (once its
// shown health has drained to 0) or reaches its path end and walks out of
// view. It has no per-frame update of its own: MonsterManager runs Tick once
// per game-clock step and LateTick once per frame. Monsters are pooled.
// Its state number is a MonsterStateNumber (below).
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/MonsterMotion.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
class Wave;

// The strip health bar above a monster: a quad over one texture of equal
// frames, frame (int)((frames - 1) x fraction) shown.
class HealthBarStrip : public VeltoEngine::MonoBehaviour
{
public:
    int32_t frames = 8;
    float frameWidth = 0.125f;
    int32_t frameIndex = -1;
    float leftU = 0.0f;
    float rightU = 0.0f;

    bool IsShown();
    void SetShown(bool shown);
    // Shows frame (int)((frames - 1) x fraction); the quad's texture
    // coordinates are written only when the frame changes.
    void SetFraction(float fraction);

    static void DescribeClass(ambrel::ClassBuilder<HealthBarStrip>& c);

private:
    // The quad's left vertices get leftU, its right ones rightU.
    void WriteFrameUVs();
};

// A monster's state (`MonsterState::stateNumber`, `resumeState`). Saved levels
// and scripts hold the number, so the values never change.
enum MonsterStateNumber : int32_t
{
    kMonsterReturningToPath = 0,
    kMonsterOnPath = 1,
    kMonsterLaunched = 2, // jumping onto a new path
    kMonsterHopping = 3,
    kMonsterLandedOffPath = 4, // a jump that did not start in kMonsterLaunched
    kMonsterIdle = 5,          // never entered by the plain monster
    kMonsterGrabbing = 6,      // boss only
    kMonsterThrown = 7,        // dies when it lands
    kMonsterExiting = 8,
    kMonsterHurt = 9,          // resumeState is restored when the stun ends
    kMonsterTransforming = 10, // boss only
};

// What a saved level must restore of one monster.
class MonsterState : public System::Object
{
public:
    bool alive = true;
    bool released = false;
    bool hopRising = true;
    bool isBoss = false;
    bool gemTarget = false;
    int32_t waveNumber = 0;
    int32_t frame = 0;
    float drainRate = 1.0f;
    float progress = 0.0f;
    float shownHealth = 0.0f;
    float health = 0.0f;
    float reward = 0.0f;
    float hopHeight = 0.6f;
    float hopSpeed = 0.0f;
    float verticalVelocity = 0.0f;
    float hopWait = 0.0f;
    float scale = 1.0f;
    float spinAngle = 0.0f;
    float baseScale = 1.0f;
    float timer = 0.0f;
    float frameTimer = 0.0f;
    float returnDuration = 8.0f;
    float spinSpeed = 0.0f;
    float hurtTimer = 0.0f;
    Ref<System::String> pathName;
    Ref<System::String> waveName;
    int32_t stateNumber = kMonsterOnPath;
    int32_t resumeState = kMonsterOnPath;
    VeltoEngine::Vector3 initialScale{};
    VeltoEngine::Vector3 workPosition{};
    VeltoEngine::Vector3 hopBase{};
    VeltoEngine::Vector3 position{};
    VeltoEngine::Vector3 displayPosition{};
    VeltoEngine::Vector3 velocity{1.0f, 0.0f, 0.0f};

    static Ref<MonsterState> MakeInitial();
    static void DescribeClass(ambrel::ClassBuilder<MonsterState>& c);
};

class Monster : public VeltoEngine::MonoBehaviour
{
public:
    using ModifierList = System::Collections::Generic::List<SpeedModifier>;
    using GemList = System::Collections::Generic::List<CarriedGem>;

    // Prefab tuning.
    float stunTime = 0.2f;
    float speed = 0.01f;
    float minSpeed = 0.0f;
    float maxHealth = 10.0f;
    int32_t monsterType = 0;
    float healthDrainTime = 1.0f;
    float minScale = 0.5f;
    float radius = 1.0f;
    int32_t firstFrame = 0;
    int32_t shadowFrame = 0;
    int32_t frameCount = 1;
    float frameTime = 1.0f;
    VeltoEngine::Vector3 centerOffset{};
    VeltoEngine::Vector3 exitVelocity{0.0f, 0.0f, -0.5f};
    int32_t deathSound = 0;
    int32_t hitSound = 0;
    bool spawnSound = false;
    int32_t deathEffect = 0;
    // References.
    Ref<HealthBarStrip> healthBar;
    Ref<VeltoEngine::MeshFilter> shadowMesh;
    Ref<VeltoEngine::GameObject> slowOverlay;
    Ref<VeltoEngine::GameObject> body;
    // Set on a 3D-model monster: no sprite frames, no health scaling.
    Ref<VeltoEngine::Renderer> modelRenderer;
    Ref<MonsterState> state;
    Ref<ScaleObjGrow> spawnEffect;
    Ref<VeltoEngine::GameObject> dropPrefab;
    Ref<ModifierList> speedModifiers;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<MonsterJump> jump;
    Ref<SpeedModifier> areaSlow;
    Ref<RNS> path;
    Ref<VeltoEngine::GameObject> pathObject;
    Ref<Wave> wave;
    Ref<GemList> carriedGems;
    bool started = false;
    int32_t tickCount = 0;
    Ref<VeltoEngine::MeshFilter> bodyMesh;
    Ref<VeltoEngine::Transform> bodyTransform;
    Ref<Array<VeltoEngine::Color>> vertexColors;
    VeltoEngine::Vector3 effectOffset{0.0f, 0.001f, 0.0f};
    // The per-instance copies of the body and shadow meshes: they stay with
    // the pooled object and go when it is destroyed.
    Ref<Array<VeltoEngine::Mesh>> ownedMeshes;

    // The run-time records, made on first use (a pooled or engine-made
    // monster may be asked before its set-up).
    MonsterState* State();
    ModifierList* Modifiers();
    GemList* Gems();
    MonsterJump* Jump();
    SpeedModifier* AreaSlow();

    // Engine messages: set-up and activation on start.
    void Start();

    // Queries.
    VeltoEngine::Vector3 GetCenter();
    // Counts the changes of any monster's centre (its position or centre
    // offset) or hit radius (its radius, scale or state) made through this
    // class: MonsterManager's range index is stale once it moves. Code that
    // writes those fields directly calls NoteGeometryChanged.
    static uint32_t GeometryVersion() { return s_GeometryVersion; }
    static void NoteGeometryChanged() { ++s_GeometryVersion; }
    static inline uint32_t s_GeometryVersion = 0;
    virtual float GetRadius();
    virtual void SetRadius(float value)
    {
        radius = value;
        NoteGeometryChanged();
    }
    virtual int32_t GetHitSound() { return hitSound; }
    float GetScale() { return State()->scale; }
    float GetProgress() { return State()->progress; }
    float GetHealth() { return State()->health; }
    void SetHealth(float value) { State()->health = value; }
    float GetReward() { return State()->reward; }
    void SetReward(float value) { State()->reward = value; }
    int32_t GetWaveNumber() { return State()->waveNumber; }
    void SetWaveNumber(int32_t value) { State()->waveNumber = value; }
    bool IsBoss() { return State()->isBoss; }
    void SetBoss(bool value) { State()->isBoss = value; }
    bool IsGemTarget() { return State()->gemTarget; }
    void SetGemTarget(bool value) { State()->gemTarget = value; }
    Ref<System::String> GetWaveName() { return State()->waveName; }
    void SetWaveName(Ref<System::String> value) { State()->waveName = value; }
    Ref<VeltoEngine::GameObject> GetDropPrefab() { return dropPrefab; }
    void SetDropPrefab(Ref<VeltoEngine::GameObject> value) { dropPrefab = value; }
    Ref<RNS> GetPath() { return path; }
    Ref<Wave> GetWave() { return wave; }
    Ref<ScaleObjGrow> GetSpawnEffect() { return spawnEffect; }
    VeltoEngine::Vector3 GetDisplayPosition() { return State()->displayPosition; }
    void SetPosition(VeltoEngine::Vector3 value)
    {
        State()->position = value;
        NoteGeometryChanged();
    }
    // The transform's position (where coins and drops appear).
    VeltoEngine::Vector3 GetPosition();
    int32_t GetMonsterType() { return monsterType; }
    int32_t GetStateNumber() { return State()->stateNumber; }
    int32_t GetGemCount() { return Gems()->Count(); }
    bool IsCarryingGems() { return GetGemCount() > 0; }
    bool IsSlowed();

    // Damage and slows: true exactly when this call brought health to 0.
    bool TakeDamage(float amount) { return TakeDamageAndSlow(amount, 0.0f, 0.0f); }
    bool TakeDamageAndSlow(float amount, float slowTime, float slowFactor);
    bool TakeDamageAndStun(float amount);
    void Stun() { EnterHurt(); }
    bool Drain(float amount) { return ApplyDamage(amount); }
    void ApplyAreaSlow(float time, float factor);
    bool ThrowSpinning(VeltoEngine::Vector3 origin);

    // Path and wave.
    void SetPath(Ref<RNS> value);
    void SetPathObject(Ref<VeltoEngine::GameObject> value, bool snap);
    void SwitchPathKeepProgress(Ref<VeltoEngine::GameObject> value);
    void SetWave(Ref<Wave> value);
    void KnockOffPath(float angle, float speedValue);
    void LaunchOntoPath(Ref<VeltoEngine::GameObject> target, float progressCentre, float progressSpread, float height,
                        float time);
    void ScaleMaxHealth(float factor);
    void AddMaxHealth(float amount);

    // Gems.
    virtual bool TryTakeGem(Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile);
    virtual void ReleaseGems();
    // The gems are lost with the monster (a release or a level restart).
    virtual void DropGems();

    // Life cycle.
    virtual void Setup();
    virtual void Activate();
    virtual void Tick();
    virtual void UpdateGrabbing() {}
    virtual void UpdateTransforming() {}
    virtual void ResetHealth();
    virtual void SyncAnimation(float) {}
    virtual void LateTick() { UpdateHealthBar(); }
    virtual void SetFrame(int32_t frame);
    virtual void SetVisible(bool on);
    virtual void PlayDeathEffect();
    virtual void SetSlowed(bool on);
    virtual void SetHurt(bool on);
    virtual void RefreshSkin(bool) {}
    virtual void StartHop();
    virtual void Die();
    void ReachEnd();
    void Release();
    void MarkReleased() { State()->released = true; }
    void ResetFromTemplate(Ref<Monster> source, Ref<ScaleObjGrow> sourceEffect);
    void PauseSpawnEffect();
    void ResumeSpawnEffect();
    void ApplyScale(float value);
    void SetAlpha(float alpha);
    void UpdateHealthBar();
    void UpdateReturnToPath(float dt);
    void OnDestroy() { DestroyOwnedMeshes(); }
    // The editor's wire sphere of the monster's hit circle (GetRadius, so the
    // boss's unscaled one); the player draws no gizmos.
    void DrawGizmos();
    void DestroyOwnedMeshes();

    // Saved battles.
    void SaveState(Ref<System::String> key);
    void LoadState(Ref<System::String> key, Ref<MonsterState> saved);

    static void DescribeClass(ambrel::ClassBuilder<Monster>& c);

protected:
    bool ApplyDamage(float amount);
    void EnterHurt();
    // Steps 1 to 4 of the on-path step; false when the monster is not
    // walking (not alive, released) or has died in step 3.
    bool WalkStep(float dt, bool returning);
    void UpdateOnPath();
    void UpdateJump();
    void UpdateHop();
    void UpdateHurt();
    void UpdateExit();
    void UpdateFrameAnimation(float dt);
    float HealthScale();
    void DestroySpawnEffect();
};
} // namespace tovanix
