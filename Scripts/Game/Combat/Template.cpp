/*
 * Runs a power-up pickup from its throw onto the field until it is lost or collected, and defines
 * the eight kinds built on that base. Init prepares the object, hooks Tick and Draw to the game
 * clock and raises Spawned, while Launch supplies the vector of the throw. Tick then drives the
 * state: thrown, hopping down the field, and finally vanishing off the field or collected after a
 * tap, which ends at the AbilityManager. Movement changes only `position`; Draw turns that into
 * the transform and the shadow. LoadState has to follow Init, which would otherwise overwrite the
 * restored hop.
 */
#include "Scripts/Game/Combat/Template.h"

#include <cmath>
#include <string>

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr float kPickupPi = 3.14159265f;

// Without a level the answer is kLevelNotStarted, so Tick does nothing instead of reading a
// missing object.
int32_t PickupLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}

// A null prefix counts as empty, so the key is then the suffix alone. With prefix "P1" and suffix
// ".PickupState" the result is "P1.PickupState".
Ref<System::String> Key(Ref<System::String> prefix, const char* suffix)
{
    return Text((prefix.GetObject() != nullptr ? prefix->ToUtf8() : std::string()) + suffix);
}

void SaveVector(Vector3 v, Ref<System::String> prefix, const char* x, const char* y, const char* z)
{
    HelperClass::SaveFloat(v.x, Key(prefix, x));
    HelperClass::SaveFloat(v.y, Key(prefix, y));
    HelperClass::SaveFloat(v.z, Key(prefix, z));
}

// The three reads go into named locals because C++ leaves the evaluation order of call arguments
// open; this way they run in x, y, z order. The suffixes must match those given to SaveVector.
Vector3 TakeVector(Ref<System::String> prefix, const char* x, const char* y, const char* z)
{
    const float vx = HelperClass::TakeFloat(Key(prefix, x));
    const float vy = HelperClass::TakeFloat(Key(prefix, y));
    const float vz = HelperClass::TakeFloat(Key(prefix, z));
    return Vector3(vx, vy, vz);
}
} // namespace

void EarthquakeSettings::DescribeClass(ambrel::ClassBuilder<EarthquakeSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(EarthquakeSettings, duration)
        .VELTO_FIELD(EarthquakeSettings, shake)
        .VELTO_FIELD(EarthquakeSettings, damage);
}
void MoneyRainSettings::DescribeClass(ambrel::ClassBuilder<MoneyRainSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(MoneyRainSettings, count)
        .VELTO_FIELD(MoneyRainSettings, duration)
        .VELTO_FIELD(MoneyRainSettings, useLevelBounds)
        .VELTO_FIELD(MoneyRainSettings, areaMin)
        .VELTO_FIELD(MoneyRainSettings, areaMax);
}
void MeteorShowerSettings::DescribeClass(ambrel::ClassBuilder<MeteorShowerSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(MeteorShowerSettings, count)
        .VELTO_FIELD(MeteorShowerSettings, duration)
        .VELTO_FIELD(MeteorShowerSettings, centre)
        .VELTO_FIELD(MeteorShowerSettings, spread)
        .VELTO_FIELD(MeteorShowerSettings, meteorPrefab);
}
void PrefabSettings::DescribeClass(ambrel::ClassBuilder<PrefabSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).Parent<System::Object>().VELTO_FIELD(PrefabSettings, prefab);
}
// Adds no field of its own: `prefab` is registered once in PrefabSettings and inherited. The storm
// cloud and tornado settings below work the same way.
void SlowCloudSettings::DescribeClass(ambrel::ClassBuilder<SlowCloudSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).Parent<PrefabSettings>();
}
void StormCloudSettings::DescribeClass(ambrel::ClassBuilder<StormCloudSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).Parent<PrefabSettings>();
}
void TornadoSettings::DescribeClass(ambrel::ClassBuilder<TornadoSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).Parent<PrefabSettings>();
}
void CrasherSettings::DescribeClass(ambrel::ClassBuilder<CrasherSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(CrasherSettings, prefab)
        .VELTO_FIELD(CrasherSettings, path);
}

// ---- events ----

void Template::add_Lost(Ref<TemplateEventHandler> handler)
{
    auto& statics = Statics<Template>();
    statics.Lost = System::Delegate::Combine(statics.Lost, handler);
}
void Template::remove_Lost(Ref<TemplateEventHandler> handler)
{
    auto& statics = Statics<Template>();
    statics.Lost = System::Delegate::Remove(statics.Lost, handler);
}
void Template::add_Spawned(Ref<TemplateEventHandler> handler)
{
    auto& statics = Statics<Template>();
    statics.Spawned = System::Delegate::Combine(statics.Spawned, handler);
}
void Template::remove_Spawned(Ref<TemplateEventHandler> handler)
{
    auto& statics = Statics<Template>();
    statics.Spawned = System::Delegate::Remove(statics.Spawned, handler);
}

// Raised once for a throw, at its first landing; the small hops that follow do not raise it again.
void Template::add_Landed(Ref<TemplateEventHandler> handler)
{
    auto& statics = Statics<Template>();
    statics.Landed = System::Delegate::Combine(statics.Landed, handler);
}
void Template::remove_Landed(Ref<TemplateEventHandler> handler)
{
    auto& statics = Statics<Template>();
    statics.Landed = System::Delegate::Remove(statics.Landed, handler);
}

// ---- start-up and launch ----

void Template::Init()
{
    // Gives the pickup's mesh the texture coordinates of its icon. The mesh is remembered in
    // `meshCopy` because this object owns it and has to destroy it in OnDestroy.
    Ref<VeltoEngine::MeshFilter> filter = OwnComponent<VeltoEngine::MeshFilter>(get_gameObject());
    Ref<SpriteManager> sprites = SpriteManager::get_Instance();
    if (VeltoEngine::Object::Exists(filter) && VeltoEngine::Object::Exists(sprites))
    {
        meshCopy = filter->get_mesh();
        if (VeltoEngine::Object::Exists(meshCopy))
            meshCopy->set_uv(sprites->GetFrameUVs(iconSprite));
    }
    cachedTransform = get_transform();
    position = cachedTransform->get_position();
    FindEffects();
    // The animation has to start switched off, since VanishStep reads its enabled flag as "still
    // disappearing".
    if (VeltoEngine::Object::Exists(vanishAnimation))
        vanishAnimation->set_enabled(false);
    cachedTransform->set_localScale(Vector3(0.0f, 0.0f, 0.0f));

    // The hop starts at the transform's present position with a full timer. `hopVector` is not
    // touched here, so a vector already set by Launch survives.
    hopStart = position;
    hopTimer = hopDuration;
    hopStep = driftStep;
    hopArc = hopHeight;

    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
    {
        // Turns both lifts from factors into world offsets. With a heightRange of 2 and a
        // baseHeight of 1, `lift` is multiplied by 3 and `shadowLift` by 2.5, as the shadow counts
        // only half the base height. Without a helper the values stay as they are.
        lift = lift * (helper->heightRange + helper->baseHeight);
        shadowLift = shadowLift * (helper->heightRange + 0.5f * helper->baseHeight);
    }
    // Draw multiplies this direction by a distance, so it needs length 1 for the shadow to swing
    // out by exactly the hop's arc.
    shadowDirection.NormalizeInPlace();

    Ref<SoundPlayer> sound = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(sound))
        sound->Play(kSpawnSound);

    Ref<Level> level = Level::get_Instance();
    // Read once and kept: FieldCheck compares against this value for the pickup's whole life and
    // does not follow a later change of the screen bounds.
    if (VeltoEngine::Object::Exists(level))
        fieldBottomZ = level->GetScreenBottomRight().z;
    active = true;

    // The two handlers are created once and kept, because the clock needs the same ones again for
    // removal. Removing before adding leaves a single subscription each, even if they were already
    // registered.
    if (tickHandler.GetObject() == nullptr)
    {
        tickHandler = GameClockHandler::Create<&Template::Tick>(Ref<Template>(this));
        drawHandler = GameClockHandler::Create<&Template::Draw>(Ref<Template>(this));
    }
    GameClock::RemoveStepped(tickHandler);
    GameClock::RemoveFrameStepsDone(drawHandler);
    GameClock::AddStepped(tickHandler);
    GameClock::AddFrameStepsDone(drawHandler);

    // Raised at the end, when position, timers and clock hooks are in place, so a listener can use
    // the pickup at once.
    if (Ref<TemplateEventHandler> handlers = Statics<Template>().Spawned)
        handlers->Invoke(Ref<Template>(this));
}

// Searches only for effects that are not set, so references assigned beforehand win. Both Init and
// LoadState call it, and a repeated call costs no new search once both are found.
void Template::FindEffects()
{
    if (!VeltoEngine::Object::Exists(popEffect))
        popEffect = Cast<ScaleObjGrow>(get_gameObject()->GetComponentInChildren(TypeOf<ScaleObjGrow>(), true));
    if (!VeltoEngine::Object::Exists(vanishAnimation))
        vanishAnimation =
            Cast<ScaleObjToZero>(get_gameObject()->GetComponentInChildren(TypeOf<ScaleObjToZero>(), true));
}

// Picks where the throw lands, relative to its start. The vector is perpendicular to `motion` in
// the ground plane, to a random side, then turned by up to 45 degrees either way. A motion of (0,
// 0, -1) gives (-1, 0, 0) or (1, 0, 0) before the turn, so the pickup leaves sideways rather than
// along the motion.
void Template::Launch(Vector3 motion)
{
    if (VeltoEngine::Random::get_value() < 0.5f)
        hopVector = Vector3(motion.z, 0.0f, -motion.x);
    else
        hopVector = Vector3(-motion.z, 0.0f, motion.x);
    hopVector.NormalizeInPlace();
    // Scaling comes after normalizing, so the distance depends only on the two launch limits and
    // not on how long `motion` was.
    hopVector = hopVector * VeltoEngine::Random::Range(launchDistanceMin, launchDistanceMax);
    const float angle = VeltoEngine::Random::Range(-45.0f, 45.0f);
    hopVector = VeltoEngine::Quaternion::AngleAxis(angle, Vector3(0.0f, 1.0f, 0.0f)) * hopVector;
    hopVector.y = 0.0f;
}

// Does nothing for most kinds; PowerUpMonsterCrasher overrides it to take over the monster's path.
void Template::OnDropped(Ref<Monster>) {}

// ---- the clock step ----

void Template::Tick()
{
    // Outside a running level the timers and the position stand still, and the pickup continues
    // where it stopped.
    if (!active || PickupLevelState() != kLevelRunning)
        return;
    const float dt = GameClock::GetDeltaTime();
    switch (state)
    {
    // No field check during the throw: it may cross or even touch down on ground that is not
    // solid, and is judged only from the next step on, as a hopping pickup.
    case kThrown:
        HopStep(dt);
        break;
    case kHopping:
        HopStep(dt);
        // The hop step may have moved the pickup; a tap arriving in between
        // is seen here too.
        if (state == kHopping)
            FieldCheck();
        break;
    case kVanishing:
    case kCollected:
        VanishStep(dt);
        break;
    default:
        break;
    }
}

// Moves along the current hop and, when its time is up, lands and sets up the next one. The
// position is computed from the hop's start each time rather than added up, so frame length does
// not bend the path.
void Template::HopStep(float dt)
{
    if (!(hopTimer > 0.0f))
        return;
    hopTimer -= dt;
    if (hopTimer > 0.0f)
    {
        // `a` runs from 0 at the start to 1 at landing. With a hopDuration of 0.5 and 0.25 left,
        // `a` is 0.5, so the pickup is halfway along `hopVector` and the sine is 1, adding the
        // full `hopArc` to z. At both ends the sine is about 0, so the arc joins the start and
        // landing points without a jump.
        const float a = 1.0f - hopTimer / hopDuration;
        position = hopStart + hopVector * a + Vector3(0.0f, 0.0f, 1.0f) * (hopArc * std::sin(a * kPickupPi));
        // Remembered before `state` changes below, since only the end of the throw is announced.
        return;
    }
    // Landed: the next hop is one small diagonal step down the field, to a
    // random side.
    const bool thrown = state == kThrown;
    hopTimer = 0.0f;
    // Set to the exact end point, which becomes the next start. Time beyond the landing is dropped
    // and the next hop gets its full duration.
    position = hopStart + hopVector;
    state = kHopping;
    hopStart = position;
    // Both choices have a negative z, so each hop leads further down the field. After normalizing,
    // a `hopStep` of 1 moves about 0.71 sideways and 0.71 down.
    hopVector = VeltoEngine::Random::get_value() > 0.5f ? Vector3(1.0f, 0.0f, -1.0f) : Vector3(-1.0f, 0.0f, -1.0f);
    hopVector.NormalizeInPlace();
    hopVector = hopVector * hopStep;
    hopTimer = hopDuration;
    if (!thrown)
        return;
    // Raised last: a listener may tap, throw in another pickup or destroy
    // this one, and the caller reads the state again.
    if (Ref<TemplateEventHandler> handlers = Statics<Template>().Landed)
        handlers->Invoke(Ref<Template>(this));
}

// Ends a hopping pickup that has left the solid part of the field or passed its bottom edge. It is
// tested at every step, so also in mid-hop and with the arc included in `position`.
void Template::FieldCheck()
{
    Ref<Level> level = Level::get_Instance();
    // With no level the ground counts as solid, which leaves the bottom edge as the only way to be
    // lost.
    const bool solid = !VeltoEngine::Object::Exists(level) || level->IsMaskSolidAt(position);
    if (solid && !(position.z < fieldBottomZ))
        return;
    // The state changes before Lost is raised, so a tap made by a listener is refused by OnTapped.
    state = kVanishing;
    if (VeltoEngine::Object::Exists(vanishAnimation))
        vanishAnimation->set_enabled(true);
    DestroyCollider();
    if (Ref<TemplateEventHandler> handlers = Statics<Template>().Lost)
        handlers->Invoke(Ref<Template>(this));
}

// Starts the flight to the level's power-up target. A pickup can be tapped during the throw as
// well as while hopping, but not once it is collected or lost.
void Template::OnTapped(Vector3)
{
    if (state == kCollected || state == kVanishing || !active)
        return;
    state = kCollected;
    float flight = 0.0f;
    if (VeltoEngine::Object::Exists(vanishAnimation))
    {
        vanishAnimation->set_enabled(true);
        flight = vanishAnimation->duration;
    }
    // Zero is the fallback when there is no target or no animation time: the pickup then
    // disappears on the spot and is still collected. The check on `flight` below also keeps the
    // division away from 0.
    flyVelocity = Vector3(0.0f, 0.0f, 0.0f);
    Ref<Level> level = Level::get_Instance();
    Ref<VeltoEngine::GameObject> target =
        VeltoEngine::Object::Exists(level) ? level->GetPowerUpTarget() : Ref<VeltoEngine::GameObject>();
    if (VeltoEngine::Object::Exists(target) && flight > 0.0f)
    {
        const Vector3 way = target->get_transform()->get_position() - position;
        // The speed is chosen so that the pickup arrives just as the animation ends: 6 units in
        // 0.5 seconds gives 12 units per second.
        flyVelocity = way.Normalized() * (way.Length() / flight);
    }
    Ref<SoundPlayer> sound = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(sound))
        sound->Play(kTapSound);
    DestroyCollider();
}

// Waits until the vanish animation is switched off, then retires the pickup. A collected one moves
// towards its target meanwhile, a lost one stays where it is. Without an animation the first call
// goes straight to the end.
void Template::VanishStep(float dt)
{
    if (VeltoEngine::Object::Exists(vanishAnimation) && vanishAnimation->get_enabled())
    {
        if (state == kCollected)
            position = position + flyVelocity * dt;
        return;
    }
    // Deactivated first: the manager may show or fire the pickup at once,
    // and a pickup of a full HUD simply stays deactivated.
    active = false;
    get_gameObject()->SetActive(false);
    if (state == kCollected)
    {
        Ref<AbilityManager> manager = AbilityManager::get_Instance();
        if (VeltoEngine::Object::Exists(manager))
            manager->Collect(Ref<Template>(this));
    }
}

// Called as soon as a pickup is tapped or lost, so that it cannot be hit during its disappearance.
// A missing collider is fine.
void Template::DestroyCollider()
{
    Ref<VeltoEngine::Collider> collider = OwnComponent<VeltoEngine::Collider>(get_gameObject());
    if (VeltoEngine::Object::Exists(collider))
        VeltoEngine::Object::DestroyNoDelay(collider);
}

void Template::Draw()
{
    if (!active)
        return;
    // The pickup takes its size from the vanish animation's transform, which also brings it up
    // from the zero scale set in Init. The scale is written only when it differs.
    if (VeltoEngine::Object::Exists(vanishAnimation))
    {
        const float s = vanishAnimation->get_transform()->get_localScale().x;
        if (cachedTransform->get_localScale().x != s)
            cachedTransform->set_localScale(Vector3(s, s, s));
    }
    // `lift` is added for display only and never goes back into `position`, so the field check and
    // the flight work with the unlifted point.
    cachedTransform->set_position(position + lift);
    Vector3 shadow = position + shadowLift;
    // In mid-hop the shadow swings away by the same sine as the arc: with half the time left it is
    // a full `hopArc` off. The test on `hopTimer` also keeps a zero duration out of the division.
    // Taps do not clear the timer, so a pickup caught in mid-hop keeps its shadow offset while it
    // flies.
    if (hopTimer > 0.0f)
        shadow = shadow + shadowDirection * (hopArc * std::sin((1.0f - hopTimer / hopDuration) * kPickupPi));
    Ref<SpriteManager> sprites = SpriteManager::get_Instance();
    if (VeltoEngine::Object::Exists(sprites))
        sprites->AddScaled(shadowSprite, shadow, 0.7f, 1.0f);
}

void Template::OnDestroy()
{
    // The handlers are created together, so one test covers both; it is null when Init never ran.
    // Without the removal the clock would go on calling a destroyed pickup.
    if (tickHandler.GetObject() != nullptr)
    {
        GameClock::RemoveStepped(tickHandler);
        GameClock::RemoveFrameStepsDone(drawHandler);
    }
    if (VeltoEngine::Object::Exists(meshCopy))
        VeltoEngine::Object::DestroyNoDelay(meshCopy);
}

// ---- the saved record ----

void Template::SaveState(Ref<System::String> prefix)
{
    HelperClass::SaveFloat(reservedA, Key(prefix, ".PickupA"));
    HelperClass::SaveFloat(reservedB, Key(prefix, ".PickupB"));
    HelperClass::SaveFloat(hopTimer, Key(prefix, ".PickupHopTimer"));
    SaveVector(hopVector, prefix, ".PickupHopX", ".PickupHopY", ".PickupHopZ");
    SaveVector(hopStart, prefix, ".PickupStartX", ".PickupStartY", ".PickupStartZ");
    SaveVector(position, prefix, ".PickupPosX", ".PickupPosY", ".PickupPosZ");
    HelperClass::SaveBool(reservedFlag, Key(prefix, ".PickupFlag"));
    // A missing effect is saved as switched off, so both flags are always written. An effect's own
    // state is stored only while it is on, and LoadState uses the same flag to decide whether to
    // read it; the two sides must change together.
    const bool popOn = VeltoEngine::Object::Exists(popEffect) && popEffect->get_enabled();
    const bool vanishOn = VeltoEngine::Object::Exists(vanishAnimation) && vanishAnimation->get_enabled();
    HelperClass::SaveBool(popOn, Key(prefix, ".PickupPopOn"));
    HelperClass::SaveBool(vanishOn, Key(prefix, ".PickupVanishOn"));
    if (popOn)
        popEffect->SaveState(prefix);
    if (vanishOn)
        vanishAnimation->SaveState(prefix);
    HelperClass::SaveInt(state, Key(prefix, ".PickupState"));
}

// Overwrites what Init set up, using the same key suffixes as SaveState. Spawned has already been
// raised by then, and a pickup restored while hopping does not raise Landed.
void Template::LoadState(Ref<System::String> prefix)
{
    reservedA = HelperClass::TakeFloat(Key(prefix, ".PickupA"));
    reservedB = HelperClass::TakeFloat(Key(prefix, ".PickupB"));
    hopTimer = HelperClass::TakeFloat(Key(prefix, ".PickupHopTimer"));
    hopVector = TakeVector(prefix, ".PickupHopX", ".PickupHopY", ".PickupHopZ");
    hopStart = TakeVector(prefix, ".PickupStartX", ".PickupStartY", ".PickupStartZ");
    position = TakeVector(prefix, ".PickupPosX", ".PickupPosY", ".PickupPosZ");
    HelperClass::TakeBool(reservedFlag, Key(prefix, ".PickupFlag"));
    FindEffects();
    // The two enabled flags stay stored.
    bool popOn = false;
    bool vanishOn = false;
    HelperClass::ReadBool(popOn, Key(prefix, ".PickupPopOn"));
    HelperClass::ReadBool(vanishOn, Key(prefix, ".PickupVanishOn"));
    if (VeltoEngine::Object::Exists(popEffect))
    {
        popEffect->set_enabled(popOn);
        if (popOn)
            popEffect->LoadState(prefix);
    }
    if (VeltoEngine::Object::Exists(vanishAnimation))
    {
        vanishAnimation->set_enabled(vanishOn);
        if (vanishOn)
        {
            vanishAnimation->LoadState(prefix);
            // Applies the restored size at once, so a half-shrunk pickup does not wait for the
            // next Draw at the zero scale from Init.
            const float s = vanishAnimation->get_transform()->get_localScale().x;
            get_transform()->set_localScale(Vector3(s, s, s));
        }
    }
    state = HelperClass::TakeInt(Key(prefix, ".PickupState"));
}

void Template::DescribeClass(ambrel::ClassBuilder<Template>& c)
{
    // Marks fields that Init rebuilds or that LoadState restores from its own record, and which
    // are therefore left out of serialization.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    // Init and OnDropped are the methods the power-up classes override; those classes list no
    // methods in their own descriptions.
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Template">)
        .VELTO_FIELD(Template, launchDistanceMin)
        .VELTO_FIELD(Template, launchDistanceMax)
        .VELTO_FIELD(Template, hopDuration)
        .VELTO_FIELD(Template, hopHeight)
        .VELTO_FIELD(Template, driftStep)
        .VELTO_FIELD(Template, iconSprite)
        .VELTO_FIELD(Template, shadowSprite)
        .VELTO_FIELD(Template, type)
        .VELTO_FIELD(Template, reservedA)
        .VELTO_FIELD(Template, reservedB)
        .VELTO_FIELD(Template, hopTimer)
        .VELTO_FIELD(Template, hopStep)
        .VELTO_FIELD(Template, hopArc)
        .VELTO_FIELD(Template, reservedFlag)
        .VELTO_FIELD(Template, hopVector)
        .VELTO_FIELD(Template, hopStart)
        .VELTO_FIELD(Template, flyVelocity)
        .VELTO_FIELD(Template, state)
        .VELTO_FIELD(Template, popEffect)
        .VELTO_FIELD(Template, vanishAnimation)
        .VELTO_FIELD(Template, lift)
        .VELTO_FIELD(Template, shadowLift)
        .VELTO_FIELD(Template, shadowDirection)
        .VELTO_FIELD(Template, fieldBottomZ, kRunTime)
        .VELTO_FIELD(Template, active, kRunTime)
        .VELTO_FIELD(Template, cachedTransform, kRunTime)
        .VELTO_FIELD(Template, position, kRunTime)
        .VELTO_FIELD(Template, meshCopy, kRunTime)
        .VELTO_FIELD(Template, tickHandler, kRunTime)
        .VELTO_FIELD(Template, drawHandler, kRunTime)
        .StaticField("Lost", &s_Statics.Lost, ambrel::kFieldPrivate)
        .StaticField("Spawned", &s_Statics.Spawned, ambrel::kFieldPrivate)
        .StaticField("Landed", &s_Statics.Landed, ambrel::kFieldPrivate)
        .VELTO_METHOD(Template, Init, kVirtual)
        .VELTO_METHOD(Template, Launch)
        .VELTO_METHOD(Template, OnDropped, kVirtual)
        .VELTO_METHOD(Template, GetPowerUpType)
        .VELTO_METHOD(Template, OnTapped)
        .VELTO_METHOD(Template, Tick)
        .VELTO_METHOD(Template, Draw)
        .VELTO_METHOD(Template, SaveState)
        .VELTO_METHOD(Template, LoadState);
}

// ---- the power-up classes ----

#define TOVANIX_PICKUP_CLASS(Class, Type)                                                                              \
    void Class::Init()                                                                                                 \
    {                                                                                                                  \
        Template::Init();                                                                                              \
        type = Type;                                                                                                   \
    }

// Each generated Init runs the whole base start-up first and then writes its type, replacing any
// value set beforehand. Base code and Spawned listeners run before that assignment.
TOVANIX_PICKUP_CLASS(Earthquake, kPowerUpEarthquake)
TOVANIX_PICKUP_CLASS(MoneyRain, kPowerUpMoneyRain)
TOVANIX_PICKUP_CLASS(UpgradeAllTowers, kPowerUpUpgradeAll)
TOVANIX_PICKUP_CLASS(MeteorShower, kPowerUpMeteorShower)
TOVANIX_PICKUP_CLASS(PowerUpSlowCloud, kPowerUpSlowCloud)
TOVANIX_PICKUP_CLASS(PowerUpStormCloud, kPowerUpStormCloud)
TOVANIX_PICKUP_CLASS(PowerUpMonsterCrasher, kPowerUpCrasher)
TOVANIX_PICKUP_CLASS(PowerUpTornado, kPowerUpTornado)
#undef TOVANIX_PICKUP_CLASS

void PowerUpMonsterCrasher::OnDropped(Ref<Monster> monster)
{
    // Without a monster the path already in the settings is kept.
    if (VeltoEngine::Object::Exists(monster))
        Settings()->path = monster->GetPath();
}

void Earthquake::DescribeClass(ambrel::ClassBuilder<Earthquake>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Earthquake">)
        .VELTO_FIELD(Earthquake, settings);
}
void MoneyRain::DescribeClass(ambrel::ClassBuilder<MoneyRain>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Money Rain">)
        .VELTO_FIELD(MoneyRain, settings);
}
// The only one of the eight kinds that registers no `settings` field.
void UpgradeAllTowers::DescribeClass(ambrel::ClassBuilder<UpgradeAllTowers>& c)
{
    c.Parent<Template>().AttributeWith<VeltoEngine::ComponentMenuPath>(
        VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Upgrade All Towers">);
}
void MeteorShower::DescribeClass(ambrel::ClassBuilder<MeteorShower>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Meteor Shower">)
        .VELTO_FIELD(MeteorShower, settings);
}
void PowerUpSlowCloud::DescribeClass(ambrel::ClassBuilder<PowerUpSlowCloud>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Power Up Slow Cloud">)
        .VELTO_FIELD(PowerUpSlowCloud, settings);
}
void PowerUpStormCloud::DescribeClass(ambrel::ClassBuilder<PowerUpStormCloud>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Power Up Storm Cloud">)
        .VELTO_FIELD(PowerUpStormCloud, settings);
}
void PowerUpMonsterCrasher::DescribeClass(ambrel::ClassBuilder<PowerUpMonsterCrasher>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Power Up Monster Crasher">)
        .VELTO_FIELD(PowerUpMonsterCrasher, settings);
}
void PowerUpTornado::DescribeClass(ambrel::ClassBuilder<PowerUpTornado>& c)
{
    c.Parent<Template>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Power Up Tornado">)
        .VELTO_FIELD(PowerUpTornado, settings);
}
} // namespace tovanix
