/*
 * Runs the combat power-ups from pickup to end. Collect puts a pickup into a free button slot,
 * queues it or fires it at once; Activate copies the pickup's settings into the manager's own
 * records, starts the effect and destroys the pickup. Earthquake, money rain and meteor shower are
 * counted down by Update while the level runs, whereas the storm cloud, tornado and crasher live
 * in spawned objects and have finish methods here that clear their records. A prefab left in a
 * record is what SaveState stores by name and LoadState uses to bring the effect back.
 */
#include "Scripts/Game/Combat/AbilityManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/GUIButtonPowerUp.h"
#include "Scripts/Game/Combat/Meteor.h"
#include "Scripts/Game/Combat/MonsterCrasherObject.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Combat/SlowCloudObject.h"
#include "Scripts/Game/Combat/StormCloudObject.h"
#include "Scripts/Game/Combat/TornadoObject.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// Used for the half sine that fades the earthquake's shaking in and out.
constexpr float kAbilityPi = 3.14159265f;

// Keys of the saved running power-ups.
constexpr const char* kKeyQuakeDuration = "PowerUps.EarthquakeDuration";
constexpr const char* kKeyQuakeShake = "PowerUps.EarthquakeShake";
constexpr const char* kKeyQuakeDamage = "PowerUps.EarthquakeDamage";
// Holds 1 or 0, as the flag is saved as an integer.
constexpr const char* kKeyRainBounds = "PowerUps.MoneyRainLevelBounds";
constexpr const char* kKeyRainDuration = "PowerUps.MoneyRainDuration";
constexpr const char* kKeyRainCount = "PowerUps.MoneyRainCount";
constexpr const char* kKeyRainMin = "PowerUps.MoneyRainAreaMin";
constexpr const char* kKeyRainMax = "PowerUps.MoneyRainAreaMax";
constexpr const char* kKeyMeteorDuration = "PowerUps.MeteorShowerDuration";
constexpr const char* kKeyMeteorCount = "PowerUps.MeteorShowerCount";
// Prefabs are stored by name alone, so a saved prefab has to be loadable as a resource under that
// same name.
constexpr const char* kKeyMeteorPrefab = "PowerUps.MeteorPrefab";
constexpr const char* kKeySlowCloud = "PowerUps.SlowCloudPrefab";
constexpr const char* kKeyStormCloud = "PowerUps.StormCloudPrefab";
constexpr const char* kKeyTornado = "PowerUps.TornadoPrefab";
constexpr const char* kKeyCrasher = "PowerUps.CrasherPrefab";
// Written only together with a crasher prefab, and may then hold an empty name.
constexpr const char* kKeyCrasherPath = "PowerUps.CrasherPath";

void LogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Text(text));
}

// Gives a null string for a missing object; SaveState turns that into empty text before storing
// it.
Ref<System::String> NameOf(Ref<VeltoEngine::GameObject> object)
{
    return VeltoEngine::Object::Exists(object) ? object->get_name() : Ref<System::String>();
}

// A missing object writes nothing, so the key is left untouched instead of receiving an empty
// name.
void SaveName(Ref<VeltoEngine::GameObject> object, const char* key)
{
    if (VeltoEngine::Object::Exists(object))
        HelperClass::SaveString(object->get_name(), Text(key));
}

// The null test has to come first, because Length is called through the reference.
bool IsEmpty(Ref<System::String> text)
{
    return text.GetObject() == nullptr || text->Length() == 0;
}

// A saved prefab name back as a GameObject resource; anything else (nothing
// found, or an asset of another kind) is logged and restores nothing.
Ref<VeltoEngine::GameObject> LoadPrefab(Ref<System::String> name)
{
    Ref<VeltoEngine::GameObject> prefab =
        As<VeltoEngine::GameObject>(VeltoEngine::Resources::Load(name, TypeOf<VeltoEngine::GameObject>()));
    if (!VeltoEngine::Object::Exists(prefab))
        LogError("A saved power-up names no prefab: " + name->ToUtf8());
    // May still be a missing prefab after the log, which is why LoadState tests the result again
    // before using it.
    return prefab;
}

// A saved path name back as the path of a scene object; an object without a
// path is logged and gives no path.
Ref<RNS> FindPath(Ref<System::String> name)
{
    // An empty name is the normal record of a crasher saved without a path, so it gives no path
    // without logging an error.
    if (IsEmpty(name))
        return nullptr;
    // The lookup goes by scene object name, so the path object must already be in the scene when
    // the state is loaded.
    Ref<VeltoEngine::GameObject> object = VeltoEngine::GameObject::Find(name);
    Ref<RNS> path = VeltoEngine::Object::Exists(object) ? object->GetComponent<RNS>() : Ref<RNS>();
    if (!VeltoEngine::Object::Exists(path))
    {
        LogError("A saved crasher names no path: " + name->ToUtf8());
        return nullptr;
    }
    return path;
}

Ref<VeltoEngine::Camera> MainCamera()
{
    return VeltoEngine::Camera::get_main();
}

// World point under the pointer, used as the centre of a meteor shower. Without a main camera it
// is the origin; without a helper the camera's point is returned with no depth or height applied.
Vector3 AimPointFromPointer()
{
    Ref<VeltoEngine::Camera> camera = MainCamera();
    if (!VeltoEngine::Object::Exists(camera))
        return Vector3(0.0f, 0.0f, 0.0f);
    Vector3 point = camera->ScreenToWorldPoint(VeltoEngine::Input::get_mousePosition());
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
        helper->ApplyDepthHeight(point);
    return point;
}

// A missing level counts as not running, which keeps Update idle.
bool LevelRunning()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) && level->GetState() == kLevelRunning;
}
} // namespace

// ---- events ----

void AbilityManager::add_PowerUpCollected(Ref<PowerUpEventHandler> handler)
{
    // Combine returns the joined handler list instead of changing the old one, so the result must
    // be assigned back. The lists are static and thus shared by the class, not held per instance.
    s_Events.PowerUpCollected = System::Delegate::Combine(s_Events.PowerUpCollected, handler);
}
void AbilityManager::remove_PowerUpCollected(Ref<PowerUpEventHandler> handler)
{
    // Removing the last handler leaves null, the case the raise methods test for.
    s_Events.PowerUpCollected = System::Delegate::Remove(s_Events.PowerUpCollected, handler);
}
void AbilityManager::add_PowerUpStarted(Ref<PowerUpEventHandler> handler)
{
    s_Events.PowerUpStarted = System::Delegate::Combine(s_Events.PowerUpStarted, handler);
}
void AbilityManager::remove_PowerUpStarted(Ref<PowerUpEventHandler> handler)
{
    s_Events.PowerUpStarted = System::Delegate::Remove(s_Events.PowerUpStarted, handler);
}
void AbilityManager::add_PowerUpEnded(Ref<PowerUpEventHandler> handler)
{
    s_Events.PowerUpEnded = System::Delegate::Combine(s_Events.PowerUpEnded, handler);
}
void AbilityManager::remove_PowerUpEnded(Ref<PowerUpEventHandler> handler)
{
    s_Events.PowerUpEnded = System::Delegate::Remove(s_Events.PowerUpEnded, handler);
}
void AbilityManager::RaisePowerUpCollected(int32_t type)
{
    // The local reference holds the list being invoked, so a listener that subscribes or
    // unsubscribes during the call changes only the next raise.
    if (Ref<PowerUpEventHandler> handlers = s_Events.PowerUpCollected)
        handlers->Invoke(type);
}
void AbilityManager::RaisePowerUpStarted(int32_t type)
{
    if (Ref<PowerUpEventHandler> handlers = s_Events.PowerUpStarted)
        handlers->Invoke(type);
}
void AbilityManager::RaisePowerUpEnded(int32_t type)
{
    if (Ref<PowerUpEventHandler> handlers = s_Events.PowerUpEnded)
        handlers->Invoke(type);
}

// Without a sound player the request is dropped silently, so effects start the same way with or
// without sound.
void AbilityManager::PlaySound(int32_t sound)
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(sound);
}

// ---- start-up and the per-frame driver ----

void AbilityManager::StartHook()
{
    // The base class start-up runs first and must not be skipped by the early return below.
    SingletonBehaviour<AbilityManager>::StartHook();
    // Without a dust prefab dustEmitters is not filled, and SetDustEmitting copes with a null
    // array.
    if (!VeltoEngine::Object::Exists(dustPrefab))
        return;
    Ref<VeltoEngine::GameObject> dust = VeltoEngine::Object::InstantiateInParent(dustPrefab, get_transform(), false);
    Ref<System::Array> found =
        dust->GetComponentsInternal(TypeOf<VeltoEngine::ParticleEmitter>(), true, true, true, false, nullptr);
    // The search returns an untyped array; it is kept as an array of emitters so that later quakes
    // need not search again.
    dustEmitters = Ref<Array<VeltoEngine::ParticleEmitter>>::FromObject(found.GetObject());
}

void AbilityManager::Update()
{
    // Outside the running state no timer moves, so the three timed effects pause and later go on
    // from where they were.
    if (!LevelRunning())
        return;
    // The three flags are independent: a quake, a money rain and a meteor shower can run in the
    // same frame.
    if (earthquakeActive)
        UpdateEarthquake();
    if (moneyRainActive)
        UpdateMoneyRain();
    if (meteorShowerActive)
        UpdateMeteorShower();
}

// ---- storage ----

Ref<GUIButtonPowerUp> AbilityManager::FindFreeSlot()
{
    // Slots are tried in array order and the first existing button without a living power-up wins.
    // A destroyed power-up counts as none, so its slot is free again. The result is null when no
    // button qualifies or there is no array.
    Ref<Array<GUIButtonPowerUp>> buttons = slots;
    for (int32_t i = 0; buttons.GetObject() != nullptr && i < buttons->Count(); ++i)
    {
        Ref<GUIButtonPowerUp> slot = (*buttons)[i];
        if (VeltoEngine::Object::Exists(slot) && !VeltoEngine::Object::Exists(slot->GetPowerUp()))
            return slot;
    }
    return nullptr;
}

// Returns false just when the pickup went into the queue. With full slots and queueWhenFull set,
// an earthquake is queued and gives false, while a money rain fires at once and gives true.
bool AbilityManager::Collect(Ref<Template> pickup)
{
    const int32_t type = pickup->GetPowerUpType();
    RaisePowerUpCollected(type);
    // A listener may have filled a slot or fired one: looked up afterwards.
    Ref<GUIButtonPowerUp> slot = FindFreeSlot();
    // Money rain is excepted because it needs no slot and so never has to wait for one.
    if (queueWhenFull && slot.GetObject() == nullptr && type != kPowerUpMoneyRain)
    {
        Queue()->Add(pickup);
        return false;
    }
    if (type == kPowerUpMoneyRain)
        Activate(pickup);
    else if (slot.GetObject() != nullptr)
        slot->SetPowerUp(pickup);
    return true;
}

// Takes waiting pickups in the order they were collected, oldest first, and gives null once none
// is left. The caller decides what to do with the pickup; it is already off the queue.
Ref<Template> AbilityManager::DequeueNext()
{
    Ref<TemplateList> waiting = Queue();
    while (waiting->Count() > 0)
    {
        Ref<Template> next = (*waiting)[0];
        // Removed before the existence test, so destroyed entries also leave the list and the loop
        // is sure to end.
        waiting->RemoveAt(0);
        // A queued pickup destroyed meanwhile is skipped.
        if (VeltoEngine::Object::Exists(next))
            return next;
    }
    return nullptr;
}

// Uses up a pickup. A case first copies the settings if the pickup has the matching class,
// otherwise the record keeps its earlier values, and only then starts the effect, because the
// start methods read the record and not the pickup.
void AbilityManager::Activate(Ref<Template> pickup)
{
    if (!VeltoEngine::Object::Exists(pickup))
        return;
    switch (pickup->GetPowerUpType())
    {
    case kPowerUpEarthquake:
        if (Ref<tovanix::Earthquake> quake = As<tovanix::Earthquake>(pickup))
        {
            // Copied value by value into the manager's record, since the pickup is destroyed at
            // the end of this method while the quake is still running.
            Ref<EarthquakeSettings> from = quake->Settings();
            Ref<EarthquakeSettings> to = Earthquake();
            to->duration = from->duration;
            to->shake = from->shake;
            to->damage = from->damage;
        }
        PlaySound(kFireSound);
        PlaySound(kEarthquakeSound);
        StartEarthquake();
        break;
    case kPowerUpMoneyRain:
        if (Ref<tovanix::MoneyRain> rain = As<tovanix::MoneyRain>(pickup))
        {
            Ref<MoneyRainSettings> from = rain->Settings();
            Ref<MoneyRainSettings> to = MoneyRain();
            to->duration = from->duration;
            to->count = from->count;
            to->useLevelBounds = from->useLevelBounds;
            to->areaMin = from->areaMin;
            to->areaMax = from->areaMax;
        }
        PlaySound(kFireSound);
        StartMoneyRain();
        break;
    case kPowerUpUpgradeAll:
        PlaySound(kFireSound);
        // An instant effect: it has no timer, record or saved state here.
        if (VeltoEngine::Object::Exists(TowerManager::get_Instance()))
            TowerManager::get_Instance()->UpgradeAll();
        break;
    case kPowerUpMeteorShower:
        // Must come before the start, as it sets the centre from where the pointer is at the
        // moment of firing.
        AimMeteorShower(pickup);
        PlaySound(kFireSound);
        StartMeteorShower();
        break;
    case kPowerUpSlowCloud:
        if (Ref<PowerUpSlowCloud> cloud = As<PowerUpSlowCloud>(pickup))
            SlowCloud()->prefab = cloud->Settings()->prefab;
        PlaySound(kFireSound);
        StartSlowCloud();
        break;
    case kPowerUpStormCloud:
        if (Ref<PowerUpStormCloud> cloud = As<PowerUpStormCloud>(pickup))
            StormCloud()->prefab = cloud->Settings()->prefab;
        PlaySound(kFireSound);
        StartStormCloud();
        break;
    case kPowerUpCrasher:
        if (Ref<PowerUpMonsterCrasher> vehicle = As<PowerUpMonsterCrasher>(pickup))
        {
            // Prefab and path are set together, because StartCrasher refuses to run without either
            // of them.
            Crasher()->prefab = vehicle->Settings()->prefab;
            Crasher()->path = vehicle->Settings()->path;
        }
        PlaySound(kFireSound);
        StartCrasher();
        break;
    case kPowerUpTornado:
        if (Ref<PowerUpTornado> twister = As<PowerUpTornado>(pickup))
            Tornado()->prefab = twister->Settings()->prefab;
        PlaySound(kFireSound);
        StartTornado();
        break;
    default:
        break;
    }
    // Tested again because starting an effect can raise events, and a listener may have destroyed
    // the pickup. A pickup of an unhandled type starts nothing but is used up all the same.
    if (VeltoEngine::Object::Exists(pickup))
        VeltoEngine::Object::DestroyNoDelay(pickup->get_gameObject());
}

// ---- earthquake ----

void AbilityManager::SetEarthquakeActive(bool flag)
{
    // Keeps the GUI camera's button flag in step with the quake's own state, so starting and
    // stopping go through here instead of writing the field alone.
    earthquakeActive = flag;
    Ref<GUICamera> gui = GUICamera::get_Instance();
    if (VeltoEngine::Object::Exists(gui))
        gui->SetPowerUpButtonFlag(flag);
}

void AbilityManager::SetDustEmitting(bool flag)
{
    // Null when there was no dust prefab at start-up; the loop then does nothing. Emitters
    // destroyed since then are skipped.
    Ref<Array<VeltoEngine::ParticleEmitter>> emitters = dustEmitters;
    for (int32_t i = 0; emitters.GetObject() != nullptr && i < emitters->Count(); ++i)
        if (VeltoEngine::Object::Exists((*emitters)[i]))
            (*emitters)[i]->set_emit(flag);
}

void AbilityManager::StartEarthquake()
{
    SetEarthquakeActive(true);
    // Starting again while a quake runs resets the countdown to the full duration.
    earthquakeTimer = Earthquake()->duration;
    Ref<VeltoEngine::Camera> camera = MainCamera();
    // The shaking is added to this fixed position in every frame, so the random offsets do not add
    // up and carry the camera away.
    if (VeltoEngine::Object::Exists(camera))
        cameraRest = camera->get_transform()->get_position();
    SetDustEmitting(true);
}

// Counts the quake down, and while time is left moves the camera and drains the monsters. A timer
// started from a zero duration is no longer positive here, so the divisions by the duration are
// not reached.
void AbilityManager::UpdateEarthquake()
{
    Ref<EarthquakeSettings> quake = Earthquake();
    const float dt = GameClock::GetDeltaTime();
    earthquakeTimer -= dt;
    if (earthquakeTimer > 0.0f)
    {
        // Holding the boost key doubles the swing for as long as it is down; the record itself is
        // not changed.
        float amplitude = quake->shake;
        if (VeltoEngine::Input::GetKeyInt(kBoostKey))
            amplitude = 2.0f * quake->shake;
        // A random offset within the amplitude, scaled by a half sine over the duration: 0 at the
        // start, full strength halfway, back towards 0 at the end. With duration 4 and 3 seconds
        // left the factor is sin(0.25 * pi), about 0.71, so a shake of 0.2 moves the camera by at
        // most about 0.14 along z.
        const float offset = VeltoEngine::Random::Range(-amplitude, amplitude) *
                             std::sin((1.0f - earthquakeTimer / quake->duration) * kAbilityPi);
        Ref<VeltoEngine::Camera> camera = MainCamera();
        if (VeltoEngine::Object::Exists(camera))
            camera->get_transform()->set_position(cameraRest + Vector3(0.0f, 0.0f, offset));
        // Spreads the damage over the duration, whatever the frame rate. With damage 30 and
        // duration 3, a frame of 0.02 s drains 0.02 * 30 / 3 = 0.2, which adds up to about 30 over
        // the whole quake.
        if (quake->damage > 0.0f && VeltoEngine::Object::Exists(MonsterManager::get_Instance()))
            MonsterManager::get_Instance()->DrainAll(dt * quake->damage / quake->duration);
        return;
    }
    // The quake ends without raising an ended event, just as it starts without a started one.
    SetEarthquakeActive(false);
    SetDustEmitting(false);
}

// Shakes the camera on behalf of another effect, without switching on the dust. If no quake runs,
// damage and duration overwrite the shared record, while the shake strength stays as it was.
void AbilityManager::Shake(float damage, float duration)
{
    Ref<EarthquakeSettings> quake = Earthquake();
    if (earthquakeActive)
    {
        // A running quake ignores the arguments and is only prolonged to at least half its own
        // duration. With duration 4, 1 second left becomes 2, while 3 seconds left stay 3.
        earthquakeTimer = std::max(earthquakeTimer, 0.5f * quake->duration);
        return;
    }
    quake->damage = damage;
    quake->duration = duration;
    SetEarthquakeActive(true);
    earthquakeTimer = duration;
    Ref<VeltoEngine::Camera> camera = MainCamera();
    if (VeltoEngine::Object::Exists(camera))
        cameraRest = camera->get_transform()->get_position();
}

void AbilityManager::StopEarthquake()
{
    // Makes the call harmless when nothing shakes, so StopMeteorShower can call it without
    // checking first.
    if (!earthquakeActive)
        return;
    SetEarthquakeActive(false);
    earthquakeTimer = 0.0f;
    SetDustEmitting(false);
}

// ---- money rain ----

void AbilityManager::StartMoneyRain()
{
    // Starting again while a rain is running does not add to it: time and coin count go back to
    // the record's full values.
    moneyRainActive = true;
    moneyRainTimer = MoneyRain()->duration;
    coinsLeft = MoneyRain()->count;
}

// Ends the rain early and raises no event; the ended event comes only from the timer running out
// in UpdateMoneyRain.
void AbilityManager::StopMoneyRain()
{
    moneyRainActive = false;
    moneyRainTimer = 0.0f;
}

// Drops at most one coin a frame, spread evenly over the duration. A slow frame that passes
// several due times is made up for in the following frames, but coins still left when the timer
// runs out are not dropped.
void AbilityManager::UpdateMoneyRain()
{
    Ref<MoneyRainSettings> rain = MoneyRain();
    moneyRainTimer -= GameClock::GetDeltaTime();
    // Written as a negated comparison so that a timer that is not a number also ends the rain.
    if (!(moneyRainTimer > 0.0f))
    {
        moneyRainActive = false;
        RaisePowerUpEnded(kPowerUpMoneyRain);
        return;
    }
    // A record without coins drops none (its slice would be infinite and
    // every frame would be due).
    if (!(rain->count > 0.0f) || !(coinsLeft > 0.0f))
        return;
    // A coin is due once the time left is no more than the slices of the coins left. With duration
    // 10 and count 5 a slice is 2 seconds: the first coin is due at once (5 * 2 >= 10), the second
    // when 8 seconds are left, the last when 2 are left.
    if (!(coinsLeft * (rain->duration / rain->count) >= moneyRainTimer))
        return;
    // Counted before the spawn, so a coin that cannot be made for lack of a coins manager is still
    // used up and is not tried again in the next frame.
    coinsLeft -= 1.0f;
    Vector3 low = rain->areaMin;
    Vector3 high = rain->areaMax;
    Ref<Level> level = Level::get_Instance();
    // The level's screen corners replace the record's own area only if the record asks for it and
    // a level exists.
    if (rain->useLevelBounds && VeltoEngine::Object::Exists(level))
    {
        low = level->GetScreenBottomRight();
        high = level->GetScreenTopLeft();
    }
    // Depth first, then across: the two draws in one fixed order (as function
    // arguments their order would be the compiler's), the one the sample's
    // recorded runs were made with.
    const float depth = VeltoEngine::Random::Range(low.z, high.z);
    const float across = VeltoEngine::Random::Range(low.x, high.x);
    // Only x and z are random; the height is always 0.
    const Vector3 point(across, 0.0f, depth);
    Ref<CoinsManager> coins = CoinsManager::get_Instance();
    if (!VeltoEngine::Object::Exists(coins))
        return;
    Ref<VeltoEngine::GameObject> made = coins->SpawnCoin(point);
    Ref<Coin> coin = VeltoEngine::Object::Exists(made) ? made->GetComponent<Coin>() : Ref<Coin>();
    if (!VeltoEngine::Object::Exists(coin))
        return;
    coin->AssignValue(coins->smallCoinValue);
    // Without a level the coin is given its own landing point as the place to fall from.
    coin->FallFrom(VeltoEngine::Object::Exists(level) ? level->GetScreenTopLeft() : point);
}

// ---- meteor shower ----

void AbilityManager::AimMeteorShower(Ref<Template> pickup)
{
    // Takes the shower's settings from the pickup but not its centre, which always comes from the
    // pointer. A pickup of another class changes the centre only.
    Ref<tovanix::MeteorShower> shower = As<tovanix::MeteorShower>(pickup);
    Ref<MeteorShowerSettings> to = MeteorShower();
    if (shower.GetObject() != nullptr)
    {
        Ref<MeteorShowerSettings> from = shower->Settings();
        to->count = from->count;
        to->duration = from->duration;
        to->spread = from->spread;
        to->meteorPrefab = from->meteorPrefab;
    }
    to->centre = AimPointFromPointer();
}

void AbilityManager::StartMeteorShower()
{
    Ref<MeteorShowerSettings> shower = MeteorShower();
    // Without a prefab the shower does not begin: the flag stays as it was and no started event is
    // raised.
    if (!VeltoEngine::Object::Exists(shower->meteorPrefab))
    {
        LogError("The meteor shower has no meteor prefab");
        return;
    }
    // Flag, timer and count are set before the event, so a listener already finds the shower
    // running.
    meteorShowerActive = true;
    meteorTimer = shower->duration;
    meteorsLeft = shower->count;
    RaisePowerUpStarted(kPowerUpMeteorShower);
}

// Ends the shower early without an ended event.
void AbilityManager::StopMeteorShower()
{
    meteorShowerActive = false;
    meteorTimer = 0.0f;
    StopEarthquake();
}

// Same countdown as the money rain, with meteors in place of coins: one a frame at most, and those
// left over when the timer runs out are not spawned.
void AbilityManager::UpdateMeteorShower()
{
    Ref<MeteorShowerSettings> shower = MeteorShower();
    meteorTimer -= GameClock::GetDeltaTime();
    if (!(meteorTimer > 0.0f))
    {
        meteorShowerActive = false;
        RaisePowerUpEnded(kPowerUpMeteorShower);
        return;
    }
    // Keeps a count of zero from reaching the division below.
    if (!(shower->count > 0.0f) || !(meteorsLeft > 0.0f))
        return;
    // With duration 6 and count 3 a slice is 2 seconds, so meteors are due with 6, 4 and 2 seconds
    // left.
    if (!(meteorsLeft * (shower->duration / shower->count) >= meteorTimer))
        return;
    // Checked before the count goes down, so a frame without a prefab uses up no meteor.
    if (!VeltoEngine::Object::Exists(shower->meteorPrefab))
        return;
    meteorsLeft -= 1.0f;
    // Drawn in two statements so that the order of the random draws is fixed.
    const float r1 = VeltoEngine::Random::Range(0.0f, shower->spread);
    const float r2 = VeltoEngine::Random::Range(0.0f, shower->spread);
    // Doubling a draw from 0 to spread and taking spread off gives an offset from -spread to
    // +spread. With spread 3, draws of 0, 1.5 and 3 give -3, 0 and +3. Both axes are independent,
    // so the hits fill a square around the centre, not a circle.
    const Vector3 point(shower->centre.x + 2.0f * r1 - shower->spread, shower->centre.y,
                        shower->centre.z + 2.0f * r2 - shower->spread);
    Ref<VeltoEngine::GameObject> made =
        VeltoEngine::Object::InstantiateAt(shower->meteorPrefab, point, VeltoEngine::Quaternion::Identity());
    Ref<Meteor> meteor = made->GetComponent<Meteor>();
    if (!VeltoEngine::Object::Exists(meteor))
        return;
    // The point handed to Aim combines the x of the level's bottom right corner with the z of its
    // top left one; without a level it is the origin.
    Vector3 corner(0.0f, 0.0f, 0.0f);
    Ref<Level> level = Level::get_Instance();
    if (VeltoEngine::Object::Exists(level))
        corner = Vector3(level->GetScreenBottomRight().x, 0.0f, level->GetScreenTopLeft().z);
    meteor->Aim(corner, kMeteorAngle);
}

// ---- the effects living in objects of their own ----

void AbilityManager::StartSlowCloud()
{
    // Slows the monsters once, at the start. The spawned instance serves here to carry the slow
    // time and factor, which are read from its component before it is destroyed in the same call.
    Ref<SlowCloudSettings> cloud = SlowCloud();
    if (!VeltoEngine::Object::Exists(cloud->prefab))
    {
        LogError("The slow cloud has no prefab");
        return;
    }
    // Clears away what an earlier slow cloud may have left before the field is overwritten, since
    // the reference would otherwise be lost.
    if (VeltoEngine::Object::Exists(slowCloudInstance))
        VeltoEngine::Object::DestroyNoDelay(slowCloudInstance);
    slowCloudInstance = VeltoEngine::Object::Instantiate(cloud->prefab);
    Ref<SlowCloudObject> settings = slowCloudInstance->GetComponent<SlowCloudObject>();
    if (VeltoEngine::Object::Exists(settings) && VeltoEngine::Object::Exists(MonsterManager::get_Instance()))
        MonsterManager::get_Instance()->SlowAll(settings->slowTime, settings->slowFactor);
    VeltoEngine::Object::DestroyNoDelay(slowCloudInstance);
    PlaySound(kSlowCloudSound);
}

void AbilityManager::OnSlowCloudFinished()
{
    // A cleared prefab marks the effect as over: SaveState writes no name for it, so a finished
    // cloud is not started again from a save.
    SlowCloud()->prefab = nullptr;
    RaisePowerUpEnded(kPowerUpSlowCloud);
}

void AbilityManager::StartStormCloud()
{
    Ref<StormCloudSettings> cloud = StormCloud();
    if (!VeltoEngine::Object::Exists(cloud->prefab))
    {
        LogError("The storm cloud has no prefab");
        return;
    }
    // Only one storm cloud exists at a time; a new one replaces the old without an ended event
    // from here.
    if (VeltoEngine::Object::Exists(stormCloudInstance))
        VeltoEngine::Object::DestroyNoDelay(stormCloudInstance);
    stormCloudInstance = VeltoEngine::Object::Instantiate(cloud->prefab);
    // The instance takes the prefab's own name.
    stormCloudInstance->set_name(cloud->prefab->get_name());
    RaisePowerUpStarted(kPowerUpStormCloud);
}

// Only asks the cloud to stop. The prefab stays in the record until OnStormCloudFinished clears
// it, so until then the cloud still counts as running when the state is saved.
void AbilityManager::StopStormCloud()
{
    if (!VeltoEngine::Object::Exists(StormCloud()->prefab) || !VeltoEngine::Object::Exists(stormCloudInstance))
        return;
    Ref<StormCloudObject> cloud = stormCloudInstance->GetComponent<StormCloudObject>();
    if (VeltoEngine::Object::Exists(cloud))
        cloud->Stop();
}

void AbilityManager::OnStormCloudFinished()
{
    // Cleared before the event, so a listener that starts a new storm cloud does not have its
    // prefab wiped afterwards.
    StormCloud()->prefab = nullptr;
    RaisePowerUpEnded(kPowerUpStormCloud);
}

void AbilityManager::StartTornado()
{
    Ref<TornadoSettings> twister = Tornado();
    if (!VeltoEngine::Object::Exists(twister->prefab))
    {
        LogError("The tornado has no prefab");
        return;
    }
    if (VeltoEngine::Object::Exists(tornadoInstance))
        VeltoEngine::Object::DestroyNoDelay(tornadoInstance);
    // Placed at the world origin but with the prefab's own rotation, which an identity rotation
    // would lose.
    tornadoInstance = VeltoEngine::Object::InstantiateAt(twister->prefab, Vector3(0.0f, 0.0f, 0.0f),
                                                         twister->prefab->get_transform()->get_rotation());
    tornadoInstance->set_name(twister->prefab->get_name());
    RaisePowerUpStarted(kPowerUpTornado);
}

void AbilityManager::StopTornado()
{
    // Both are needed: the prefab is null once the tornado has reported its end, even if its
    // object still exists.
    if (!VeltoEngine::Object::Exists(Tornado()->prefab) || !VeltoEngine::Object::Exists(tornadoInstance))
        return;
    Ref<TornadoObject> twister = tornadoInstance->GetComponent<TornadoObject>();
    if (VeltoEngine::Object::Exists(twister))
        twister->EndNow();
}

void AbilityManager::OnTornadoFinished()
{
    // Cleared before the event for the same reason as with the storm cloud.
    Tornado()->prefab = nullptr;
    RaisePowerUpEnded(kPowerUpTornado);
}

// Needs both a prefab and a path in the record. Unlike the storm cloud and the tornado, it raises
// no started event.
void AbilityManager::StartCrasher()
{
    Ref<CrasherSettings> vehicle = Crasher();
    if (!VeltoEngine::Object::Exists(vehicle->prefab))
    {
        LogError("The monster crasher has no prefab");
        return;
    }
    // A crasher without a path could never drive nor end: it is not started,
    // and the power-up counts as over.
    if (!VeltoEngine::Object::Exists(vehicle->path))
    {
        LogError("The monster crasher has no path");
        vehicle->prefab = nullptr;
        return;
    }
    // A crasher still on its way is told to crash instead of being destroyed from here.
    if (VeltoEngine::Object::Exists(crasherInstance))
    {
        Ref<MonsterCrasherObject> old =
            Cast<MonsterCrasherObject>(crasherInstance->GetComponentInChildren(TypeOf<MonsterCrasherObject>(), true));
        if (VeltoEngine::Object::Exists(old))
            old->Crash();
    }
    crasherInstance = VeltoEngine::Object::Instantiate(vehicle->prefab);
    crasherInstance->set_name(vehicle->prefab->get_name());
    // The driver is searched for among the children too, as it need not sit on the prefab's root
    // object.
    Ref<MonsterCrasherObject> driver =
        Cast<MonsterCrasherObject>(crasherInstance->GetComponentInChildren(TypeOf<MonsterCrasherObject>(), true));
    if (VeltoEngine::Object::Exists(driver))
        driver->SetPath(vehicle->path);
}

// Raises no ended event. The path may stay in the record, since it is saved only along with a
// prefab.
void AbilityManager::OnCrasherFinished()
{
    Crasher()->prefab = nullptr;
}

// ---- restart and level end ----

void AbilityManager::StopAll()
{
    // Also ends a running earthquake, whoever started it.
    StopMeteorShower();
    // The storm cloud and tornado are asked to end and finish by themselves. Money rain, slow
    // cloud and crasher are not touched by this method.
    StopStormCloud();
    StopTornado();
}

// Clears queue, spawned objects, button slots and timed effects at once, without raising any ended
// event from here. The settings records are not reset by this method itself.
void AbilityManager::ResetAll()
{
    Ref<TemplateList> waiting = Queue();
    // The queued objects are destroyed before the list is cleared, because clearing it alone would
    // leave them in the scene.
    for (int32_t i = 0; i < waiting->Count(); ++i)
        if (VeltoEngine::Object::Exists((*waiting)[i]))
            VeltoEngine::Object::DestroyNoDelay((*waiting)[i]->get_gameObject());
    waiting->Clear();

    // Goes over the addresses of the three fields so that one loop serves them; the crasher is
    // left out because it is ended through its driver.
    for (Ref<VeltoEngine::GameObject>* instance : {&slowCloudInstance, &stormCloudInstance, &tornadoInstance})
        if (VeltoEngine::Object::Exists(*instance))
            VeltoEngine::Object::DestroyNoDelay(*instance);
    if (VeltoEngine::Object::Exists(crasherInstance))
    {
        Ref<MonsterCrasherObject> driver =
            Cast<MonsterCrasherObject>(crasherInstance->GetComponentInChildren(TypeOf<MonsterCrasherObject>(), true));
        if (VeltoEngine::Object::Exists(driver))
            driver->Crash();
    }

    Ref<Array<GUIButtonPowerUp>> buttons = slots;
    for (int32_t i = 0; buttons.GetObject() != nullptr && i < buttons->Count(); ++i)
    {
        Ref<GUIButtonPowerUp> slot = (*buttons)[i];
        if (!VeltoEngine::Object::Exists(slot))
            continue;
        // Held in a local because the slot is emptied after the object has been destroyed. Slots
        // that are missing or hold nothing are passed over.
        Ref<Template> held = slot->GetPowerUp();
        if (!VeltoEngine::Object::Exists(held))
            continue;
        VeltoEngine::Object::DestroyNoDelay(held->get_gameObject());
        slot->SetPowerUp(nullptr);
    }

    // The timers need no reset: with the flags off Update ignores them, and the start methods set
    // them anew.
    moneyRainActive = false;
    earthquakeActive = false;
    meteorShowerActive = false;
}

// Ends the earthquake and nothing else; money rain, meteor shower and spawned objects go on.
void AbilityManager::CancelActive()
{
    StopEarthquake();
}

// ---- saving ----

void AbilityManager::SaveState()
{
    // Stores settings and prefab names, but no timers, active flags or remaining counts. An effect
    // brought back from a save therefore starts with its full duration.
    Ref<EarthquakeSettings> quake = Earthquake();
    HelperClass::SaveFloat(quake->duration, Text(kKeyQuakeDuration));
    HelperClass::SaveFloat(quake->shake, Text(kKeyQuakeShake));
    HelperClass::SaveFloat(quake->damage, Text(kKeyQuakeDamage));
    Ref<MoneyRainSettings> rain = MoneyRain();
    HelperClass::SaveInt(rain->useLevelBounds ? 1 : 0, Text(kKeyRainBounds));
    HelperClass::SaveFloat(rain->duration, Text(kKeyRainDuration));
    HelperClass::SaveFloat(rain->count, Text(kKeyRainCount));
    HelperClass::SaveVector3(rain->areaMin, Text(kKeyRainMin));
    HelperClass::SaveVector3(rain->areaMax, Text(kKeyRainMax));
    Ref<MeteorShowerSettings> shower = MeteorShower();
    HelperClass::SaveFloat(shower->duration, Text(kKeyMeteorDuration));
    HelperClass::SaveFloat(shower->count, Text(kKeyMeteorCount));
    SaveName(shower->meteorPrefab, kKeyMeteorPrefab);
    SaveName(SlowCloud()->prefab, kKeySlowCloud);
    SaveName(StormCloud()->prefab, kKeyStormCloud);
    SaveName(Tornado()->prefab, kKeyTornado);
    Ref<CrasherSettings> vehicle = Crasher();
    if (VeltoEngine::Object::Exists(vehicle->prefab))
    {
        SaveName(vehicle->prefab, kKeyCrasher);
        // A crasher without a path is stored with an empty path name.
        Ref<System::String> pathName = VeltoEngine::Object::Exists(vehicle->path)
                                           ? NameOf(vehicle->path->get_gameObject())
                                           : Ref<System::String>();
        // The path key is written even when the name is empty, so a path name from an earlier save
        // cannot be matched with this crasher.
        HelperClass::SaveString(pathName.GetObject() != nullptr ? pathName : Text(""), Text(kKeyCrasherPath));
    }
}

void AbilityManager::LoadState()
{
    // The plain settings are read before any effect is restarted, as StartMeteorShower takes its
    // timer and count from them. For money rain only the settings come back; the rain itself is
    // not started here.
    Ref<MoneyRainSettings> rain = MoneyRain();
    rain->duration = HelperClass::TakeFloat(Text(kKeyRainDuration));
    rain->count = HelperClass::TakeFloat(Text(kKeyRainCount));
    rain->useLevelBounds = HelperClass::TakeInt(Text(kKeyRainBounds)) != 0;
    HelperClass::LoadVector3(rain->areaMin, Text(kKeyRainMin), true);
    HelperClass::LoadVector3(rain->areaMax, Text(kKeyRainMax), true);
    Ref<MeteorShowerSettings> shower = MeteorShower();
    shower->duration = HelperClass::TakeFloat(Text(kKeyMeteorDuration));
    shower->count = HelperClass::TakeFloat(Text(kKeyMeteorCount));

    // The names are read in one go before the first restart, so that neither a prefab that fails
    // to load nor a listener called by a restart can come between the reads.
    Ref<System::String> meteorName = HelperClass::TakeString(Text(kKeyMeteorPrefab));
    Ref<System::String> slowName = HelperClass::TakeString(Text(kKeySlowCloud));
    Ref<System::String> stormName = HelperClass::TakeString(Text(kKeyStormCloud));
    Ref<System::String> tornadoName = HelperClass::TakeString(Text(kKeyTornado));
    Ref<System::String> crasherName = HelperClass::TakeString(Text(kKeyCrasher));
    Ref<System::String> pathName = HelperClass::TakeString(Text(kKeyCrasherPath));

    if (!IsEmpty(meteorName))
        if (Ref<VeltoEngine::GameObject> prefab = LoadPrefab(meteorName); VeltoEngine::Object::Exists(prefab))
        {
            shower->meteorPrefab = prefab;
            // Unlike the effects below, the shower restarts only if it is already marked as
            // active; otherwise just its prefab is put back.
            if (meteorShowerActive)
                StartMeteorShower();
        }
    if (!IsEmpty(slowName))
        if (Ref<VeltoEngine::GameObject> prefab = LoadPrefab(slowName); VeltoEngine::Object::Exists(prefab))
        {
            // The prefab must be in the record before the start method runs, which otherwise logs
            // an error and returns. The storm cloud and tornado below follow the same order.
            SlowCloud()->prefab = prefab;
            StartSlowCloud();
        }
    if (!IsEmpty(stormName))
        if (Ref<VeltoEngine::GameObject> prefab = LoadPrefab(stormName); VeltoEngine::Object::Exists(prefab))
        {
            StormCloud()->prefab = prefab;
            StartStormCloud();
        }
    if (!IsEmpty(tornadoName))
        if (Ref<VeltoEngine::GameObject> prefab = LoadPrefab(tornadoName); VeltoEngine::Object::Exists(prefab))
        {
            Tornado()->prefab = prefab;
            StartTornado();
        }
    if (!IsEmpty(crasherName))
        if (Ref<VeltoEngine::GameObject> prefab = LoadPrefab(crasherName); VeltoEngine::Object::Exists(prefab))
        {
            Crasher()->prefab = prefab;
            // May be null, if no path was saved or it is no longer in the scene; StartCrasher then
            // logs it and clears the prefab again.
            Crasher()->path = FindPath(pathName);
            StartCrasher();
        }
}

void AbilityManager::DescribeClass(ambrel::ClassBuilder<AbilityManager>& c)
{
    // For state that belongs to the current run, such as timers, flags, spawned instances and the
    // queue: private and kept out of serialization. Prefabs, slots and settings records are
    // registered without it.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    // Marks the methods registered as virtual: StartHook, ResetAll and CancelActive.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // The events are registered by the address of their static storage, the same variables that
    // the add, remove and raise methods use.
    c.Parent<SingletonBehaviour<AbilityManager>>()
        .VELTO_FIELD(AbilityManager, dustPrefab)
        .VELTO_FIELD(AbilityManager, slots)
        .VELTO_FIELD(AbilityManager, queue, kRunTime)
        .VELTO_FIELD(AbilityManager, queueWhenFull)
        .VELTO_FIELD(AbilityManager, earthquake)
        .VELTO_FIELD(AbilityManager, moneyRain)
        .VELTO_FIELD(AbilityManager, meteorShower)
        .VELTO_FIELD(AbilityManager, slowCloudInstance, kRunTime)
        .VELTO_FIELD(AbilityManager, slowCloud)
        .VELTO_FIELD(AbilityManager, stormCloudInstance, kRunTime)
        .VELTO_FIELD(AbilityManager, stormCloud)
        .VELTO_FIELD(AbilityManager, tornadoInstance, kRunTime)
        .VELTO_FIELD(AbilityManager, tornado)
        .VELTO_FIELD(AbilityManager, crasherInstance, kRunTime)
        .VELTO_FIELD(AbilityManager, crasher)
        .VELTO_FIELD(AbilityManager, earthquakeTimer, kRunTime)
        .VELTO_FIELD(AbilityManager, earthquakeActive, kRunTime)
        .VELTO_FIELD(AbilityManager, moneyRainTimer, kRunTime)
        .VELTO_FIELD(AbilityManager, coinsLeft, kRunTime)
        .VELTO_FIELD(AbilityManager, moneyRainActive, kRunTime)
        .VELTO_FIELD(AbilityManager, meteorTimer, kRunTime)
        .VELTO_FIELD(AbilityManager, meteorsLeft, kRunTime)
        .VELTO_FIELD(AbilityManager, meteorShowerActive, kRunTime)
        .VELTO_FIELD(AbilityManager, cameraRest, kRunTime)
        .VELTO_FIELD(AbilityManager, dustEmitters, kRunTime)
        .StaticField("PowerUpCollected", &s_Events.PowerUpCollected, ambrel::kFieldPrivate)
        .StaticField("PowerUpStarted", &s_Events.PowerUpStarted, ambrel::kFieldPrivate)
        .StaticField("PowerUpEnded", &s_Events.PowerUpEnded, ambrel::kFieldPrivate)
        .VELTO_METHOD(AbilityManager, StartHook, kVirtual)
        .VELTO_METHOD(AbilityManager, Collect)
        .VELTO_METHOD(AbilityManager, FindFreeSlot)
        .VELTO_METHOD(AbilityManager, DequeueNext)
        .VELTO_METHOD(AbilityManager, Activate)
        .VELTO_METHOD(AbilityManager, StartEarthquake)
        .VELTO_METHOD(AbilityManager, StopEarthquake)
        .VELTO_METHOD(AbilityManager, Shake)
        .VELTO_METHOD(AbilityManager, IsEarthquakeActive)
        .VELTO_METHOD(AbilityManager, SetEarthquakeActive)
        .VELTO_METHOD(AbilityManager, StartMoneyRain)
        .VELTO_METHOD(AbilityManager, StopMoneyRain)
        .VELTO_METHOD(AbilityManager, StartMeteorShower)
        .VELTO_METHOD(AbilityManager, StopMeteorShower)
        .VELTO_METHOD(AbilityManager, StartSlowCloud)
        .VELTO_METHOD(AbilityManager, OnSlowCloudFinished)
        .VELTO_METHOD(AbilityManager, StartStormCloud)
        .VELTO_METHOD(AbilityManager, StopStormCloud)
        .VELTO_METHOD(AbilityManager, OnStormCloudFinished)
        .VELTO_METHOD(AbilityManager, StartTornado)
        .VELTO_METHOD(AbilityManager, StopTornado)
        .VELTO_METHOD(AbilityManager, OnTornadoFinished)
        .VELTO_METHOD(AbilityManager, StartCrasher)
        .VELTO_METHOD(AbilityManager, OnCrasherFinished)
        .VELTO_METHOD(AbilityManager, ResetAll, kVirtual)
        .VELTO_METHOD(AbilityManager, StopAll)
        .VELTO_METHOD(AbilityManager, CancelActive, kVirtual)
        .VELTO_METHOD(AbilityManager, SaveState)
        .VELTO_METHOD(AbilityManager, LoadState);
}
} // namespace tovanix
