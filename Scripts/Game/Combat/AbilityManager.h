#pragma once
// tovanix.AbilityManager: everything after a pickup is collected. It puts
// collected pickups into the HUD's power-up buttons (or a first-in,
// first-out queue when they are full), fires them by type, runs the three
// timed effects itself on its per-frame update (earthquake, money rain,
// meteor shower), starts and ends the effects that live in objects of their
// own (slow cloud, storm cloud, tornado, monster crasher), tells the game
// through static events when power-ups are collected, started and ended,
// and saves and restores running power-ups with an interrupted level.
//
// The `prefab` of the slow cloud, storm cloud, tornado and crasher records is
// also the running marker of that power-up: set when it is fired, cleared
// when it ends, saved only while set. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Particles.h"

namespace tovanix
{
class GUIButtonPowerUp;

using PowerUpEventHandler = System::Action<int32_t>;

class AbilityManager : public SingletonBehaviour<AbilityManager>
{
public:
    using TemplateList = System::Collections::Generic::List<Template>;

    static constexpr int32_t kFireSound = 28;
    static constexpr int32_t kEarthquakeSound = 46;
    static constexpr int32_t kSlowCloudSound = 6;
    static constexpr int32_t kBoostKey = 32;
    static constexpr float kMeteorAngle = 1.0471976f;

    Ref<VeltoEngine::GameObject> dustPrefab;
    Ref<Array<GUIButtonPowerUp>> slots;
    Ref<TemplateList> queue;
    bool queueWhenFull = true;
    Ref<EarthquakeSettings> earthquake;
    Ref<MoneyRainSettings> moneyRain;
    Ref<MeteorShowerSettings> meteorShower;
    Ref<VeltoEngine::GameObject> slowCloudInstance;
    Ref<SlowCloudSettings> slowCloud;
    Ref<VeltoEngine::GameObject> stormCloudInstance;
    Ref<StormCloudSettings> stormCloud;
    Ref<VeltoEngine::GameObject> tornadoInstance;
    Ref<TornadoSettings> tornado;
    Ref<VeltoEngine::GameObject> crasherInstance;
    Ref<CrasherSettings> crasher;
    float earthquakeTimer = 0.0f;
    bool earthquakeActive = false;
    float moneyRainTimer = 0.0f;
    float coinsLeft = 0.0f;
    bool moneyRainActive = false;
    float meteorTimer = 0.0f;
    float meteorsLeft = 0.0f;
    bool meteorShowerActive = false;
    VeltoEngine::Vector3 cameraRest{0.0f, 0.0f, 0.0f};
    Ref<Array<VeltoEngine::ParticleEmitter>> dustEmitters;

    struct EventFields
    {
        Ref<PowerUpEventHandler> PowerUpCollected;
        Ref<PowerUpEventHandler> PowerUpStarted;
        Ref<PowerUpEventHandler> PowerUpEnded;
    };
    static inline EventFields s_Events;
    static void add_PowerUpCollected(Ref<PowerUpEventHandler> handler);
    static void remove_PowerUpCollected(Ref<PowerUpEventHandler> handler);
    static void add_PowerUpStarted(Ref<PowerUpEventHandler> handler);
    static void remove_PowerUpStarted(Ref<PowerUpEventHandler> handler);
    static void add_PowerUpEnded(Ref<PowerUpEventHandler> handler);
    static void remove_PowerUpEnded(Ref<PowerUpEventHandler> handler);
    static void RaisePowerUpCollected(int32_t type);
    static void RaisePowerUpStarted(int32_t type);
    static void RaisePowerUpEnded(int32_t type);

    // The records, made with their defaults on first use.
    Ref<EarthquakeSettings> Earthquake() { return EnsureRecord(earthquake); }
    Ref<MoneyRainSettings> MoneyRain() { return EnsureRecord(moneyRain); }
    Ref<MeteorShowerSettings> MeteorShower() { return EnsureRecord(meteorShower); }
    Ref<SlowCloudSettings> SlowCloud() { return EnsureRecord(slowCloud); }
    Ref<StormCloudSettings> StormCloud() { return EnsureRecord(stormCloud); }
    Ref<TornadoSettings> Tornado() { return EnsureRecord(tornado); }
    Ref<CrasherSettings> Crasher() { return EnsureRecord(crasher); }
    Ref<TemplateList> Queue() { return EnsureRecord(queue); }

    void StartHook() override;
    void Update();

    // Storage and firing.
    bool Collect(Ref<Template> pickup);
    Ref<GUIButtonPowerUp> FindFreeSlot();
    Ref<Template> DequeueNext();
    void Activate(Ref<Template> pickup);

    // Earthquake.
    void StartEarthquake();
    void StopEarthquake();
    void Shake(float damage, float duration);
    bool IsEarthquakeActive() { return earthquakeActive; }
    void SetEarthquakeActive(bool flag);
    void SetDustEmitting(bool flag);
    void UpdateEarthquake();
    // Money rain.
    void StartMoneyRain();
    void StopMoneyRain();
    void UpdateMoneyRain();
    // Meteor shower.
    void AimMeteorShower(Ref<Template> pickup);
    void StartMeteorShower();
    void StopMeteorShower();
    void UpdateMeteorShower();
    // The effects living in objects of their own.
    void StartSlowCloud();
    void OnSlowCloudFinished();
    void StartStormCloud();
    void StopStormCloud();
    void OnStormCloudFinished();
    void StartTornado();
    void StopTornado();
    void OnTornadoFinished();
    void StartCrasher();
    void OnCrasherFinished();

    // Stops the running power-ups that can be stopped early: the meteor
    // shower and any earthquake, the storm cloud (idle at once, without an
    // ended report) and the tornado (it shrinks away, then reports its end).
    // Money rain, the slow cloud and the crasher run on. The kill challenge
    // calls it when its time is up.
    void StopAll();

    // Ends and clears the active power-ups (a level restart).
    virtual void ResetAll();
    // The level has ended: a running shake stops.
    virtual void CancelActive();

    void SaveState();
    void LoadState();

    static void DescribeClass(ambrel::ClassBuilder<AbilityManager>& c);

private:
    static void PlaySound(int32_t sound);
};
} // namespace tovanix
