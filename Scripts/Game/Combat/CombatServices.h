#pragma once
// The combat classes the battle flow calls, as far as it calls them: the
// power-up manager, the gem pool, the tower menu and the tower research (the
// power-up manager, the tower menu and the tower research in their own
// headers, included here). Members whose behaviour comes with the combat
// units are virtual and raise NotSupportedException naming themselves; tests
// derive doubles.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class Tower;
// A class that keeps its own static instance, published by its Awake (a
// double derived from it publishes itself the same way).
#define TOVANIX_STATIC_INSTANCE(Class)                                                                                 \
    struct StaticFields                                                                                                \
    {                                                                                                                  \
        Ref<Class> Instance;                                                                                           \
    };                                                                                                                 \
    static inline StaticFields s_Statics;                                                                              \
    static Ref<Class> get_Instance()                                                                                   \
    {                                                                                                                  \
        return Statics<Class>().Instance;                                                                              \
    }                                                                                                                  \
    static bool HasLiveInstance()                                                                                      \
    {                                                                                                                  \
        return VeltoEngine::Object::Exists(get_Instance());                                                            \
    }                                                                                                                  \
    void Awake()                                                                                                       \
    {                                                                                                                  \
        Statics<Class>().Instance = Ref<Class>(this);                                                                  \
    }

class Gem;
class Monster;

// The depth swing of one bobbing thing over the pile: the depth at rest and
// the angle in radians.
class GemBob : public System::Object
{
public:
    float baseDepth = 0.0f;
    float angle = 0.0f;

    // Turns the angle on by step (kept within one turn) and gives the depth
    // it bobs to, amplitude at most from the rest depth.
    float Advance(float step, float amplitude);
    static void DescribeClass(ambrel::ClassBuilder<GemBob>& c);
};

// One place in the pile's ring, with the bobbing of the gem in it.
class GemPoolSlot : public System::Object
{
public:
    Ref<GemBob> bob;
    VeltoEngine::Vector3 position;
    Ref<VeltoEngine::GameObject> gemObject;
    Ref<Gem> gem;

    void SetGem(Ref<VeltoEngine::GameObject> object);
    Ref<VeltoEngine::GameObject> GetGemObject() { return gemObject; }
    Ref<Gem> GetGem() { return gem; }
    static void DescribeClass(ambrel::ClassBuilder<GemPoolSlot>& c);
};

// The level's pile of gems (the player's lives): a ring of slots the
// monsters raid, with an alarm sound per gem taken.
class GemsPool : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> gemPrefab;
    int32_t capacity = 10;
    float ringRadius = 1.0f;
    float bobAmplitude = 0.1f;
    float bobPeriod = 2.0f;
    // Depth swing of the money text over the pile.
    float textBobAmplitude = 0.1f;
    float pickupRadius = 0.5f;
    Ref<Array<VeltoEngine::AudioSource>> alarmSounds;
    int32_t gemsLeft = 10;
    // The money value last written into the text.
    int32_t shownMoney = 0;
    float angularSpeed = 3.14159265f;
    // The local scale of the first gem, given to gems parked on the field.
    VeltoEngine::Vector3 gemScale = VeltoEngine::Vector3(1.0f, 1.0f, 1.0f);
    // The money text (the first text among the pile's children, or none), its
    // place, and its bobbing.
    Ref<VeltoEngine::TextMesh> moneyText;
    VeltoEngine::Vector3 textPosition;
    Ref<GemBob> textBob;

    Ref<Array<GemPoolSlot>> slots;
    Ref<VeltoEngine::GameObject> homeContainer;
    Ref<VeltoEngine::GameObject> looseContainer;
    Ref<GameClockHandler> tickHandler;
    bool started = false;
    bool ready = false;
    Ref<Array<VeltoEngine::GameObject>> firstGroup;
    Ref<Array<VeltoEngine::GameObject>> secondGroup;

    void Awake() { Setup(); }
    void Start();
    void OnDisable();
    void OnDestroy() { OnDisable(); }
    void Setup();
    // Fills the ring with gems made from the prefab.
    void Populate();
    bool IsReady() { return started; }
    void SetFirstEmitters(bool active);
    void SetSecondEmitters(bool active);
    // Lost, full lives, or a partial result, from the hub's lives.
    void ShowLivesOnPile();
    virtual void ResetLevel();
    virtual void RestoreSavedState();
    // What a raiding boss asks of the pile.
    virtual int32_t GetGemsLeft();
    virtual Ref<VeltoEngine::GameObject> TakeGem();
    // Offers the first gem of the pile to the monster.
    bool TryGiveGem(Ref<Monster> monster);
    // A carried gem comes loose at the monster (it died or threw it off).
    virtual void ParkLooseGem(Ref<VeltoEngine::GameObject> gem);
    // A gem back in the pile; a missing object is made anew.
    void ReturnGem(Ref<VeltoEngine::GameObject> gem);
    // Lost gems rebuilt and loose ones brought home (a level restart).
    void Reset();
    void SaveState();
    void LoadState();
    int32_t FindOccupiedSlot();
    int32_t FindFreeSlot();
    void Tick();
    // The editor's gizmo: a red wire sphere of the pickup radius at the pile.
    void DrawGizmo();
    void OnDrawGizmos() { DrawGizmo(); }

    static void DescribeClass(ambrel::ClassBuilder<GemsPool>& c);

protected:
    // Plays the alarm of the index-th gem taken (clamped to the sounds there are).
    virtual void PlayAlarm(int32_t index);

private:
    Ref<VeltoEngine::GameObject> MakeGem(int32_t slot, VeltoEngine::Vector3 position);
    // The text shows the level's displayed money, rewritten when it changes.
    void ShowMoney(bool always);
    Ref<System::String> LooseKey(int32_t index);
};

class Monster;

// One gem a monster carries, with the pile it belongs to. `previousState`
// is the gem's state before the pick-up (0: it lay in the pile).
class CarriedGem : public System::Object
{
public:
    Ref<Monster> monster;
    Ref<VeltoEngine::GameObject> gem;
    Ref<GemsPool> pile;
    int32_t previousState = 0;

    // Starts the gem's flight onto the monster (a gem object may be absent).
    static Ref<CarriedGem> Make(Ref<Monster> monster, Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile);
    // Stores the name of the pile's object under the monster's key.
    void Save(Ref<System::String> prefix, int32_t index);
    // Takes a replacement gem from the saved pile for the monster; false when
    // the pile is unknown or empty.
    // The key of a saved carried gem's pile name.
    static Ref<System::String> PileKey(Ref<System::String> prefix, int32_t index);
    static bool Load(Ref<Monster> monster, Ref<System::String> prefix, int32_t index);
    static void DescribeClass(ambrel::ClassBuilder<CarriedGem>& c);
};

// The collectible component of a monster's drop object: the front the event
// hub throws a drop through. It hands the throw and the dropping monster to
// the power-up pickup on its own object; a drop object without one logs an
// error naming it and is left where it fell.
class Collectible : public VeltoEngine::MonoBehaviour
{
public:
    // Picks a random sideways throw from the direction (the pickup's launch).
    virtual void ThrowFrom(VeltoEngine::Vector3 direction);
    // Takes the monster that dropped it (the pickup's drop hook).
    virtual void SetUp(Ref<Monster> monster);
    static void DescribeClass(ambrel::ClassBuilder<Collectible>& c);
};

} // namespace tovanix

// Classes that moved to files of their own; callers of this header keep them.
#include "Scripts/Game/Combat/TowerMenu.h"
#include "Scripts/Game/Combat/TowerResearch.h"
