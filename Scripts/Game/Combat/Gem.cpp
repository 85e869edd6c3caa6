/*
 * Runs a gem as a state machine stepped by the game clock: Tick reads the state and either moves
 * the gem, scales it or looks for takers. Calls such as BeginPickup, Swallow, Eject and Scatter
 * set the state, timer and end points, and Tick plays them out. A gem that comes to rest goes
 * through OnLanded, which offers it to a close monster or starts ReturnHome; that flight ends by
 * handing the gem to the pool. The states share one timer and target, so a change of state must
 * set whatever its branch in Tick reads.
 */
#include "Scripts/Game/Combat/Gem.h"

#include <cmath>

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr int32_t kGemPickupSound = 29;
constexpr int32_t kGemHomeSound = 24;
constexpr int32_t kGemDroppedSound = 41;

void GemPlaySound(int32_t sound)
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(sound);
}

int32_t GemLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}

// Height is left out, so a gem in the air is judged by its place on the x-z plane.
float GemGroundDistance(VeltoEngine::Vector3 a, VeltoEngine::Vector3 b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

bool GemAutoPlayerExists()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    return VeltoEngine::Object::Exists(status) && VeltoEngine::Object::Exists(status->GetAutoPlayerComponent());
}
} // namespace

void Gem::Init()
{
    // A second run could take a half-shrunk scale as the base scale, so the work is done once.
    if (initialised)
        return;
    initialised = true;
    // Only the x scale is read and then applied to all axes: (2, 1, 1) becomes (2, 2, 2).
    SetScale(get_transform()->get_localScale().x);
    baseScale = scale;
    coinMotion = get_gameObject()->GetComponent<GemLikeCoin>();
    if (VeltoEngine::Object::Exists(coinMotion))
        coinMotion->SetLanded(GemLikeCoinLanded::Create<&Gem::OnLanded>(Ref<Gem>(this)));
}

void Gem::OnEnable()
{
    if (tickHandler.GetObject() == nullptr)
        tickHandler = GameClockHandler::Create<&Gem::Tick>(Ref<Gem>(this));
    // Removing before adding keeps the handler registered once, even if the gem is enabled twice.
    // The same handler object is reused, so the removal refers to the one added earlier.
    GameClock::RemoveStepped(tickHandler);
    GameClock::AddStepped(tickHandler);
}

void Gem::OnDisable()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

void Gem::SetState(int32_t value)
{
    state = value;
    // Only coming home has side effects; other values are just stored. The base scale is restored
    // because a swallow or a boss's pick-up may have shrunk the gem.
    if (value == kGemAtHome)
    {
        set_enabled(true);
        if (VeltoEngine::Object::Exists(coinMotion))
            coinMotion->set_enabled(false);
        SetScale(baseScale);
    }
}

void Gem::SetScale(float value)
{
    scale = value;
    get_transform()->set_localScale(VeltoEngine::Vector3(value, value, value));
}

VeltoEngine::Vector3 Gem::Position()
{
    return get_transform()->get_position();
}

void Gem::MoveTo(VeltoEngine::Vector3 position)
{
    get_transform()->set_position(position);
}

VeltoEngine::Vector3 Gem::CarryPoint()
{
    // Needs a live carrier: Tick tests for one before calling, and AttachTo has just set it.
    return carrier->GetDisplayPosition() + carryOffset;
}

void Gem::GiveTriggerSphere()
{
    Ref<VeltoEngine::GameObject> object = get_gameObject();
    // A collider of any kind counts, so repeated calls add no second sphere and a prefab's own
    // collider is kept.
    if (VeltoEngine::Object::Exists(object->GetComponent<VeltoEngine::Collider>()))
        return;
    Ref<VeltoEngine::SphereCollider> sphere = object->AddComponent<VeltoEngine::SphereCollider>();
    if (!VeltoEngine::Object::Exists(sphere))
        return;
    sphere->set_isTrigger(true);
    sphere->set_radius(triggerRadius);
}

// Only the sphere a lying gem is given goes: a collider of another kind that
// the prefab brings stays with the gem.
void Gem::DestroyTapCollider()
{
    Ref<VeltoEngine::SphereCollider> sphere = get_gameObject()->GetComponent<VeltoEngine::SphereCollider>();
    if (VeltoEngine::Object::Exists(sphere))
        VeltoEngine::Object::DestroyNoDelay(sphere);
}

// Puts the gem on the monster at once; BeginPickup reaches the same carried state through a
// flight.
void Gem::AttachTo(Ref<Monster> monster)
{
    DestroyTapCollider();
    carrier = monster;
    state = kGemCarried;
    MoveTo(CarryPoint());
}

void Gem::BeginPickup(Ref<Monster> monster)
{
    DestroyTapCollider();
    carrier = monster;
    // The hidden variant shrinks the gem to nothing on its way to a boss; for other monsters it
    // keeps its size.
    state = monster->IsBoss() ? kGemPickingUpHidden : kGemPickingUp;
    timer = flyDuration;
}

void Gem::Swallow(Ref<Monster> monster)
{
    DestroyTapCollider();
    carrier = monster;
    state = kGemSwallowing;
    timer = flyDuration;
    // The centre is fixed at this moment, so the gem flies to where the monster was. A pick-up
    // instead asks for the carry point on each step.
    target = monster->GetCenter();
}

void Gem::Eject(Ref<Monster> monster)
{
    const VeltoEngine::Vector3 centre = monster->GetCenter();
    MoveTo(centre);
    start = centre;
    state = kGemEjected;
    timer = growDuration;
    // The random angle is in degrees and becomes radians for a target one unit from the centre at
    // the same height. An angle of 90 degrees gives an offset of about (0, 0, -1).
    const float angle = VeltoEngine::Random::Range(0.0f, 360.0f) * 3.14159265f / 180.0f;
    target = centre + VeltoEngine::Vector3(std::cos(angle), 0.0f, -std::sin(angle));
    carrier = nullptr;
}

void Gem::Release()
{
    // The carrier's centre and boss flag must be read before the carrier is cleared. The renderer
    // is switched on again because Tick switches it off when a boss's pick-up ends.
    if (VeltoEngine::Object::Exists(carrier))
    {
        MoveTo(carrier->GetCenter());
        if (carrier->IsBoss())
        {
            visible = true;
            if (VeltoEngine::Object::Exists(renderer))
                renderer->set_enabled(true);
        }
    }
    carrier = nullptr;
    // OnLanded drops calls in most states, so the lying state has to be set before it is called
    // below.
    state = kGemLying;
    const bool atPile = VeltoEngine::Object::Exists(pool) &&
                        GemGroundDistance(Position(), pool->get_transform()->get_position()) <= pool->ringRadius;
    // A gem at the pile, off the field or in a game with an auto player is settled at once.
    // Otherwise it stays on the ground with a trigger sphere.
    if (atPile || !IsInsideField() || GemAutoPlayerExists())
        OnLanded();
    else
    {
        GiveTriggerSphere();
        GemPlaySound(kGemDroppedSound);
    }
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
        helper->ApplyDepthHeightToTransform(get_transform());
}

void Gem::Scatter(Ref<Monster> monster, VeltoEngine::Vector3 point)
{
    target = point;
    start = Position();
    state = kGemScattered;
    // Without a hop on the object the gem grows in where it is and comes to
    // rest when its grow-in ends.
    if (VeltoEngine::Object::Exists(coinMotion) && VeltoEngine::Object::Exists(monster))
        coinMotion->LaunchFrom(monster);
    // A positive timer means the gem is still growing in; Tick leaves a scattered gem alone once
    // it reaches zero.
    timer = growDuration;
    visible = true;
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_enabled(true);
    carrier = nullptr;
}

bool Gem::IsInsideField()
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return false;
    const VeltoEngine::Vector3 a = level->GetScreenTopLeft();
    const VeltoEngine::Vector3 b = level->GetScreenBottomRight();
    const VeltoEngine::Vector3 p = Position();
    // The top left corner has the smallest x and the largest z, and the edges count as inside.
    // With corners at x, z of (-5, 3) and (5, -3), the point (5, 0) is inside and (5.1, 0) is not.
    return a.x <= p.x && p.x <= b.x && b.z <= p.z && p.z <= a.z;
}

void Gem::OnLanded()
{
    const bool hopping = VeltoEngine::Object::Exists(coinMotion) && coinMotion->get_enabled();
    // Accepts a lying gem, or a scattered one whose hop is absent, switched off or finished. A
    // call in another state or in mid-hop changes nothing.
    if (state != kGemLying && !(state == kGemScattered && (!hopping || coinMotion->IsLanded())))
        return;
    if (hopping)
        coinMotion->set_enabled(false);
    DestroyTapCollider();
    if (!VeltoEngine::Object::Exists(pool))
        return;
    const VeltoEngine::Vector3 here = Position();
    Ref<MonsterManager> manager = MonsterManager::get_Instance();
    Ref<Monster> nearest = VeltoEngine::Object::Exists(manager) ? manager->GetNearestGemTarget(here) : nullptr;
    if (VeltoEngine::Object::Exists(nearest))
    {
        const float toMonster = VeltoEngine::Vector3::DistanceBetween(nearest->GetCenter(), here);
        const float toHome = VeltoEngine::Vector3::DistanceBetween(home, here);
        // The monster must beat the way home by more than the pickup radius: with home 5 away and
        // a radius of 0.5, it has to be closer than 4.5.
        if (toMonster < toHome - pool->pickupRadius)
        {
            GemPlaySound(kGemPickupSound);
            // A monster that refuses leaves the gem lying for the next one.
            nearest->TryTakeGem(get_gameObject(), pool);
            return;
        }
    }
    AchievementTracker::get_Instance()->CountGemEvent();
    ReturnHome();
}

void Gem::ReturnHome()
{
    const VeltoEngine::Vector3 here = Position();
    const float distance = VeltoEngine::Vector3::DistanceBetween(home, here);
    state = kGemReturning;
    timer = returnDuration;
    // A constant velocity covers the way in returnDuration: 6 units in 2 seconds gives a speed of
    // 3. At zero distance there is no direction to normalise, so the velocity is zero.
    velocity = distance > 0.0f ? (home - here).Normalized() * (distance / returnDuration) : VeltoEngine::Vector3();
    GemPlaySound(kGemHomeSound);
}

void Gem::StepEased(VeltoEngine::Vector3 goal)
{
    const VeltoEngine::Vector3 here = Position();
    // The step is a share of the remaining gap, not of the whole path: with a flyDuration of 1 and
    // 0.75 left, the gem covers a quarter of what remains. The share grows towards 1, so the gem
    // also catches up with a moving goal.
    MoveTo(here + (goal - here) * (1.0f - timer / flyDuration));
}

void Gem::LandingTest()
{
    if (VeltoEngine::Object::Exists(pool) &&
        VeltoEngine::Vector3::DistanceBetween(Position(), pool->get_transform()->get_position()) <= pool->ringRadius)
        OnLanded();
    else
        GiveTriggerSphere();
}

void Gem::CheckScatter()
{
    const bool away = VeltoEngine::Object::Exists(pool) &&
                      GemGroundDistance(Position(), pool->get_transform()->get_position()) > pool->ringRadius;
    if (away && IsInsideField() && !GemAutoPlayerExists())
    {
        GiveTriggerSphere();
        // It keeps hopping; the hop's landing calls OnLanded.
        if (VeltoEngine::Object::Exists(coinMotion) && coinMotion->get_enabled() && !coinMotion->IsLanded())
            return;
        // No hop is in the air, so no later landing will settle the gem; it becomes a lying one
        // here.
        state = kGemLying;
        return;
    }
    // Setting the state first lets OnLanded pass its test even while the hop is unfinished.
    state = kGemLying;
    OnLanded();
}

void Gem::Tick()
{
    const int32_t levelState = GemLevelState();
    // Two gates are used below: raids, pick-ups, swallowing and the flight home need a running
    // level, while ejected and scattered gems move in any state but paused.
    const bool running = levelState == kLevelRunning;
    const bool notPaused = levelState != kLevelPaused;
    const float dt = GameClock::GetDeltaTime();
    switch (state)
    {
    case kGemAtHome:
        MoveTo(home);
        break;
    case kGemCarried:
        if (VeltoEngine::Object::Exists(carrier))
            MoveTo(CarryPoint());
        break;
    case kGemLying:
        if (running && VeltoEngine::Object::Exists(pool))
        {
            Ref<MonsterManager> manager = MonsterManager::get_Instance();
            if (!VeltoEngine::Object::Exists(manager))
                break;
            Ref<MonsterManager::DistanceList> touching = New<MonsterManager::DistanceList>();
            // Monsters within the trigger radius are tried in list order; one that refuses passes
            // the chance to the next.
            manager->CollectTouching(touching, Position(), triggerRadius);
            for (int32_t i = 0; i < touching->Count(); ++i)
            {
                // Taking the gem changes its state: stop at the first taker.
                if ((*touching)[i]->monster->TryTakeGem(get_gameObject(), pool))
                {
                    GemPlaySound(kGemPickupSound);
                    break;
                }
            }
        }
        break;
    case kGemReturning:
        if (!running)
            break;
        timer -= dt;
        if (timer > 0.0f)
        {
            MoveTo(Position() + velocity * dt);
            break;
        }
        // Summed steps rarely end exactly at home, so the place is set directly. State and scale
        // are restored before the pool is told, so it receives a finished gem.
        MoveTo(home);
        SetState(kGemAtHome);
        if (VeltoEngine::Object::Exists(pool))
            pool->ReturnGem(get_gameObject());
        break;
    case kGemSwallowing:
        if (!running)
            break;
        timer -= dt;
        if (timer > 0.0f)
        {
            StepEased(target);
            SetScale(baseScale * timer / flyDuration);
            break;
        }
        MoveTo(target);
        SetScale(0.0f);
        // This state has no branch of its own here, so the gem stays at zero scale until another
        // call changes its state.
        state = kGemSwallowed;
        break;
    case kGemPickingUp:
    case kGemPickingUpHidden:
        // Without a live carrier the timer stands still and the gem stays where it is.
        if (!running || !VeltoEngine::Object::Exists(carrier))
            break;
        timer -= dt;
        if (timer > 0.0f)
        {
            StepEased(CarryPoint());
            if (state == kGemPickingUpHidden)
                SetScale(baseScale * timer / flyDuration);
            break;
        }
        MoveTo(CarryPoint());
        if (state == kGemPickingUpHidden)
            SetScale(0.0f);
        state = kGemCarried;
        if (carrier->IsBoss())
        {
            visible = false;
            if (VeltoEngine::Object::Exists(renderer))
                renderer->set_enabled(false);
        }
        break;
    case kGemEjected:
        if (!notPaused)
            break;
        timer -= dt;
        if (timer > 0.0f)
        {
            // Unlike StepEased this interpolates between two fixed points: with half the time
            // left, the gem is halfway and at half its size.
            MoveTo(start + (target - start) * (1.0f - timer / growDuration));
            SetScale(baseScale * (1.0f - timer / growDuration));
            break;
        }
        MoveTo(target);
        SetScale(baseScale);
        // Must come before LandingTest, which may call OnLanded, and that ignores an ejected gem.
        state = kGemLying;
        LandingTest();
        break;
    case kGemScattered:
        // A timer at zero means the gem has grown in and may still be hopping. Without this test
        // CheckScatter would run again on each tick.
        if (!notPaused || timer <= 0.0f)
            break;
        timer -= dt;
        if (timer <= 0.0f)
        {
            timer = 0.0f;
            SetScale(baseScale);
            CheckScatter();
            break;
        }
        SetScale(baseScale * (1.0f - timer / growDuration));
        break;
    default:
        break;
    }
}

void Gem::DescribeClass(ambrel::ClassBuilder<Gem>& c)
{
    // Marks state that belongs to a running game as private and not serialized; durations, the
    // trigger radius, the carry offset and the renderer go without it.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Gem, returnDuration)
        .VELTO_FIELD(Gem, triggerRadius)
        .VELTO_FIELD(Gem, scale, kRunTime)
        .VELTO_FIELD(Gem, pool, kRunTime)
        .VELTO_FIELD(Gem, state, kRunTime)
        .VELTO_FIELD(Gem, timer, kRunTime)
        .VELTO_FIELD(Gem, velocity, kRunTime)
        .VELTO_FIELD(Gem, carrier, kRunTime)
        .VELTO_FIELD(Gem, carryOffset)
        .VELTO_FIELD(Gem, home, kRunTime)
        .VELTO_FIELD(Gem, target, kRunTime)
        .VELTO_FIELD(Gem, start, kRunTime)
        .VELTO_FIELD(Gem, slot, kRunTime)
        .VELTO_FIELD(Gem, flyDuration)
        .VELTO_FIELD(Gem, growDuration)
        .VELTO_FIELD(Gem, visible, kRunTime)
        .VELTO_FIELD(Gem, renderer)
        .VELTO_FIELD(Gem, baseScale, kRunTime)
        .VELTO_FIELD(Gem, initialised, kRunTime)
        .VELTO_FIELD(Gem, tickHandler, kRunTime)
        .VELTO_FIELD(Gem, coinMotion, kRunTime)
        .VELTO_METHOD(Gem, GetState)
        .VELTO_METHOD(Gem, SetState)
        .VELTO_METHOD(Gem, SetScale)
        .VELTO_METHOD(Gem, IsLost)
        .VELTO_METHOD(Gem, OnLanded)
        .VELTO_METHOD(Gem, ReturnHome);
}
} // namespace tovanix
