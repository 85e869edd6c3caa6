#pragma once
// Power-up pickups. A killed monster carrying a power-up prefab drops one:
// the hub instantiates it at the monster, calls Launch with the reversed
// motion and then the drop hook. The pickup hops out sideways, keeps hopping
// down the field in small diagonal steps and vanishes when it leaves the
// playable area; a tap collects it: it shrinks while it flies to the HUD and
// is then handed to AbilityManager::Collect. `Template` is the base (type 0)
// and the eight power-up classes only fix their type after the base start-up
// and carry their settings record.
//
// The pickup steps on the game clock (only while the level runs) and draws
// once per frame. A collected or vanished pickup is deactivated, not
// destroyed: the manager destroys it when it is fired or the level restarts.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class Monster;
class RNS;
class Template;

// The power-up types, as carried by a pickup and by the manager's events.
enum PowerUpType : int32_t
{
    kPowerUpNone = 0,
    kPowerUpEarthquake = 1,
    kPowerUpMoneyRain = 2,
    kPowerUpUpgradeAll = 3,
    kPowerUpMeteorShower = 4,
    kPowerUpSlowCloud = 5,
    kPowerUpStormCloud = 6,
    kPowerUpCrasher = 7,
    kPowerUpTornado = 8,
};

// ---- settings records: each pickup class carries one, the manager one of each ----

class EarthquakeSettings : public System::Object
{
public:
    float duration = 1.0f;
    float shake = 0.1f;
    float damage = 15.0f;
    static void DescribeClass(ambrel::ClassBuilder<EarthquakeSettings>& c);
};

class MoneyRainSettings : public System::Object
{
public:
    float count = 10.0f;
    float duration = 10.0f;
    bool useLevelBounds = true;
    VeltoEngine::Vector3 areaMin{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 areaMax{0.0f, 0.0f, 0.0f};
    static void DescribeClass(ambrel::ClassBuilder<MoneyRainSettings>& c);
};

class MeteorShowerSettings : public System::Object
{
public:
    float count = 10.0f;
    float duration = 10.0f;
    VeltoEngine::Vector3 centre{0.0f, 0.0f, 0.0f};
    float spread = 1.0f;
    Ref<VeltoEngine::GameObject> meteorPrefab;
    static void DescribeClass(ambrel::ClassBuilder<MeteorShowerSettings>& c);
};

// The prefab of a slow cloud, storm cloud or tornado; in the manager it also
// marks the power-up as running.
class PrefabSettings : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> prefab;
    static void DescribeClass(ambrel::ClassBuilder<PrefabSettings>& c);
};
class SlowCloudSettings : public PrefabSettings
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SlowCloudSettings>& c);
};
class StormCloudSettings : public PrefabSettings
{
public:
    static void DescribeClass(ambrel::ClassBuilder<StormCloudSettings>& c);
};
class TornadoSettings : public PrefabSettings
{
public:
    static void DescribeClass(ambrel::ClassBuilder<TornadoSettings>& c);
};

class CrasherSettings : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> prefab;
    // The path of the monster that dropped the pickup.
    Ref<RNS> path;
    static void DescribeClass(ambrel::ClassBuilder<CrasherSettings>& c);
};

// The record in the field, made with its defaults when the field is empty.
template <typename T>
Ref<T> EnsureRecord(Ref<T>& field)
{
    if (field.GetObject() == nullptr)
        field = New<T>();
    return field;
}

// The object's component of the class, or null; a lookup answering with a
// component of another class counts as none.
template <typename T>
Ref<T> OwnComponent(Ref<VeltoEngine::GameObject> object)
{
    return As<T>(object->GetComponentOfType(TypeOf<T>()));
}

using TemplateEventHandler = System::Action<Ref<Template>>;

class Template : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kSpawnSound = 45;
    static constexpr int32_t kTapSound = 40;

    enum State : int32_t
    {
        kThrown = 0,
        kHopping = 1,
        kVanishing = 2,
        kCollected = 3,
    };

    float launchDistanceMin = 0.25f;
    float launchDistanceMax = 0.4f;
    float hopDuration = 1.0f;
    float hopHeight = 2.0f;
    float driftStep = 0.05f;
    int32_t iconSprite = 0;
    int32_t shadowSprite = 26;
    int32_t type = kPowerUpNone;
    float reservedA = 1.0f;
    float reservedB = 0.0f;
    float hopTimer = 0.0f;
    float hopStep = 0.0f;
    float hopArc = 0.0f;
    bool reservedFlag = false;
    VeltoEngine::Vector3 hopVector{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 hopStart{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 flyVelocity{0.0f, 0.0f, 0.0f};
    int32_t state = kThrown;
    Ref<ScaleObjGrow> popEffect;
    Ref<ScaleObjToZero> vanishAnimation;
    VeltoEngine::Vector3 lift{0.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 shadowLift{0.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 shadowDirection{1.0f, 0.0f, -1.0f};
    float fieldBottomZ = 0.0f;
    bool active = false;
    Ref<VeltoEngine::Transform> cachedTransform;
    VeltoEngine::Vector3 position{0.0f, 0.0f, 0.0f};
    Ref<VeltoEngine::Mesh> meshCopy;
    Ref<GameClockHandler> tickHandler;
    Ref<GameClockHandler> drawHandler;

    struct StaticFields
    {
        Ref<TemplateEventHandler> Lost;
        Ref<TemplateEventHandler> Spawned;
        Ref<TemplateEventHandler> Landed;
    };
    static inline StaticFields s_Statics;
    static void add_Lost(Ref<TemplateEventHandler> handler);
    static void remove_Lost(Ref<TemplateEventHandler> handler);
    static void add_Spawned(Ref<TemplateEventHandler> handler);
    static void remove_Spawned(Ref<TemplateEventHandler> handler);
    // Raised once per pickup, when its first hop (the throw) lands; the
    // later small hops raise nothing.
    static void add_Landed(Ref<TemplateEventHandler> handler);
    static void remove_Landed(Ref<TemplateEventHandler> handler);

    // The engine's start-up message runs the (virtual) start-up.
    void Start() { Init(); }
    virtual void Init();
    // The first hop, at right angles to the motion (only x and z are used).
    void Launch(VeltoEngine::Vector3 motion);
    // The drop hook, called after Launch by the dropper; nothing here.
    virtual void OnDropped(Ref<Monster> monster);
    int32_t GetPowerUpType() { return type; }
    int32_t GetState() { return state; }
    VeltoEngine::Vector3 GetPosition() { return position; }
    void OnTapped(VeltoEngine::Vector3 point);
    void OnDestroy();
    void Tick();
    void Draw();
    void SaveState(Ref<System::String> prefix);
    void LoadState(Ref<System::String> prefix);

    static void DescribeClass(ambrel::ClassBuilder<Template>& c);

private:
    void HopStep(float dt);
    void FieldCheck();
    void VanishStep(float dt);
    void FindEffects();
    void DestroyCollider();
};

class Earthquake : public Template
{
public:
    Ref<EarthquakeSettings> settings;
    Ref<EarthquakeSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<Earthquake>& c);
};
class MoneyRain : public Template
{
public:
    Ref<MoneyRainSettings> settings;
    Ref<MoneyRainSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<MoneyRain>& c);
};
class UpgradeAllTowers : public Template
{
public:
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<UpgradeAllTowers>& c);
};
class MeteorShower : public Template
{
public:
    Ref<MeteorShowerSettings> settings;
    Ref<MeteorShowerSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<MeteorShower>& c);
};
class PowerUpSlowCloud : public Template
{
public:
    Ref<SlowCloudSettings> settings;
    Ref<SlowCloudSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<PowerUpSlowCloud>& c);
};
class PowerUpStormCloud : public Template
{
public:
    Ref<StormCloudSettings> settings;
    Ref<StormCloudSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<PowerUpStormCloud>& c);
};
class PowerUpMonsterCrasher : public Template
{
public:
    Ref<CrasherSettings> settings;
    Ref<CrasherSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    // Keeps the dying monster's current path for the crasher.
    void OnDropped(Ref<Monster> monster) override;
    static void DescribeClass(ambrel::ClassBuilder<PowerUpMonsterCrasher>& c);
};
class PowerUpTornado : public Template
{
public:
    Ref<TornadoSettings> settings;
    Ref<TornadoSettings> Settings() { return EnsureRecord(settings); }
    void Init() override;
    static void DescribeClass(ambrel::ClassBuilder<PowerUpTornado>& c);
};
} // namespace tovanix
