/*
 * Runs the tornado as a three-state machine driven by the stepped game clock: Tick hands each step
 * to Grow, Act or Shrink. One timer, growTimer, counts up while growing and down while shrinking,
 * and its share of growDuration is the scale, so the object can turn back at any size. Act steers,
 * collects the touched monsters into a reused list and throws them. Restart resets state, timers,
 * target and calibration and is used by both Init and Show.
 */
#include "Scripts/Game/Combat/TornadoObject.h"

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/TiltSteering.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

int32_t TornadoLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}
} // namespace

void TornadoObject::Init()
{
    cachedTransform = get_transform();
    // The full scale has to be read before Restart sets the local scale to zero.
    fullScale = cachedTransform->get_localScale();
    Restart();
}

void TornadoObject::SubscribeClock()
{
    if (tickHandler.GetObject() == nullptr)
        tickHandler = GameClockHandler::Create<&TornadoObject::Tick>(Ref<TornadoObject>(this));
    // Removing first leaves a single subscription however often the object is enabled; the handler
    // is made once and kept so that the removal finds it.
    GameClock::RemoveStepped(tickHandler);
    GameClock::AddStepped(tickHandler);
}

void TornadoObject::UnsubscribeClock()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

void TornadoObject::Restart()
{
    TiltSteering::ReadCorners(topLeft, bottomRight);
    EnsureRecord(hits)->Clear();
    state = kGrowing;
    growTimer = 0.0f;
    lifeLeft = lifetime;
    target = TiltSteering::AimPoint();
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    cachedTransform->set_position(target);
    position = target;
    cachedTransform->set_localScale(Vector3(0.0f, 0.0f, 0.0f));
    TiltSteering::Calibrate(calibration, orientation);
}

void TornadoObject::Show(bool show)
{
    if (show)
        Restart();
    get_gameObject()->SetActive(show);
}

bool TornadoObject::IsShown()
{
    return get_gameObject()->get_activeSelf();
}

void TornadoObject::EndNow()
{
    // growTimer stays as it is: ended at 0.1 of a 0.2 growth, the tornado shrinks from half size.
    state = kShrinking;
}

void TornadoObject::Tick()
{
    const int32_t level = TornadoLevelState();
    const float dt = GameClock::GetDeltaTime();
    if (level == kLevelRunning)
    {
        if (state == kGrowing)
            Grow(dt);
        else if (state == kActive)
            Act(dt);
        else
            Shrink(dt);
    }
    else if (level == kLevelWaiting && state == kShrinking)
    {
        // Growth and action stand still while the level waits; only this last phase runs out, so
        // the end is still reported.
        Shrink(dt);
    }
}

void TornadoObject::Grow(float dt)
{
    growTimer += dt;
    if (growTimer >= growDuration)
    {
        // Capped so the scale cannot pass full size; a later shrink also starts from this value.
        growTimer = growDuration;
        state = kActive;
    }
    // A growDuration of zero gives full size at once instead of a division by zero.
    cachedTransform->set_localScale(fullScale * (growDuration > 0.0f ? growTimer / growDuration : 1.0f));
}

void TornadoObject::Act(float dt)
{
    lifeLeft -= dt;
    if (!(lifeLeft > 0.0f))
    {
        state = kShrinking;
        growTimer = growDuration;
        return;
    }
    TiltSteering::Steer(calibration, orientation, tilt, target, tiltSpeed, dt, topLeft, bottomRight);
    position = TiltSteering::Follow(cachedTransform, target, 2.0f);
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!VeltoEngine::Object::Exists(monsters))
        return;
    Ref<MonsterManager::DistanceList> found = EnsureRecord(hits);
    monsters->CollectTouching(found, position, radius);
    Ref<Level> level = Level::get_Instance();
    // Without a level hits count as well; only a tutorial level keeps them out of the achievement.
    const bool counted = !(VeltoEngine::Object::Exists(level) && level->IsTutorial());
    for (int32_t i = 0; i < found->Count(); ++i)
    {
        Ref<Monster> monster = (*found)[i]->monster;
        // ThrowSpinning stands before counted in the chain, so monsters are thrown in a tutorial
        // too, and a refused throw is not counted.
        if (VeltoEngine::Object::Exists(monster) && monster->ThrowSpinning(position) && counted &&
            AchievementTracker::HasInstance())
            AchievementTracker::get_Instance()->CountTornadoHit();
    }
    // The entries are dropped now so that the list does not hold on to monsters between steps.
    found->Clear();
}

void TornadoObject::Shrink(float dt)
{
    growTimer -= dt;
    if (!(growTimer > 0.0f))
    {
        growTimer = growDuration;
        // The manager is told before the object is destroyed, and the return keeps the scaling
        // below off a destroyed object.
        Ref<AbilityManager> manager = AbilityManager::get_Instance();
        if (VeltoEngine::Object::Exists(manager))
            manager->OnTornadoFinished();
        VeltoEngine::Object::DestroyNoDelay(get_gameObject());
        return;
    }
    cachedTransform->set_localScale(fullScale * (growDuration > 0.0f ? growTimer / growDuration : 0.0f));
}

void TornadoObject::DrawGizmos()
{
    EffectGizmos::DrawSphere(position, radius);
}

void TornadoObject::DescribeClass(ambrel::ClassBuilder<TornadoObject>& c)
{
    // Fields with these flags are not serialized, which leaves the first four, the tuning values,
    // as the prefab's settings.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Tornado Object">)
        .VELTO_FIELD(TornadoObject, lifetime)
        .VELTO_FIELD(TornadoObject, tiltSpeed)
        .VELTO_FIELD(TornadoObject, radius)
        .VELTO_FIELD(TornadoObject, growDuration)
        .VELTO_FIELD(TornadoObject, state, kRunTime)
        .VELTO_FIELD(TornadoObject, growTimer, kRunTime)
        .VELTO_FIELD(TornadoObject, lifeLeft, kRunTime)
        .VELTO_FIELD(TornadoObject, topLeft, kRunTime)
        .VELTO_FIELD(TornadoObject, bottomRight, kRunTime)
        .VELTO_FIELD(TornadoObject, target, kRunTime)
        .VELTO_FIELD(TornadoObject, position, kRunTime)
        .VELTO_FIELD(TornadoObject, fullScale, kRunTime)
        .VELTO_FIELD(TornadoObject, tilt, kRunTime)
        .VELTO_FIELD(TornadoObject, calibration, kRunTime)
        .VELTO_FIELD(TornadoObject, hits, kRunTime)
        .VELTO_FIELD(TornadoObject, cachedTransform, kRunTime)
        .VELTO_FIELD(TornadoObject, orientation, kRunTime)
        .VELTO_FIELD(TornadoObject, tickHandler, kRunTime)
        .VELTO_METHOD(TornadoObject, Show)
        .VELTO_METHOD(TornadoObject, IsShown)
        .VELTO_METHOD(TornadoObject, EndNow)
        .VELTO_METHOD(TornadoObject, Tick)
        .VELTO_METHOD(TornadoObject, DrawGizmos);
}
} // namespace tovanix
