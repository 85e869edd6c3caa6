/*
 * Runs a storm cloud that flies in from the right, is steered by tilt while it strikes random
 * monsters below it, and then goes idle. Restart puts it in kFlyingIn, Tick moves it on to kActive
 * and, when its life is spent, to kIdle; Stop can idle it earlier. Tick is driven by the game
 * clock, so the cloud needs SubscribeClock to advance. The object is kept when its run ends, and
 * Show(true) starts a new one.
 */
#include "Scripts/Game/Combat/StormCloudObject.h"

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/TiltSteering.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// A missing level counts as not running.
bool StormLevelRunning()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) && level->GetState() == kLevelRunning;
}
} // namespace

void StormCloudObject::Init()
{
    cachedTransform = get_transform();
    audio = OwnComponent<VeltoEngine::AudioSource>(get_gameObject());
    Restart();
}

// The handler is created once and kept, so that removal names the same one that was added.
// Removing before adding keeps a repeated call from registering Tick twice.
void StormCloudObject::SubscribeClock()
{
    if (tickHandler.GetObject() == nullptr)
        tickHandler = GameClockHandler::Create<&StormCloudObject::Tick>(Ref<StormCloudObject>(this));
    GameClock::RemoveStepped(tickHandler);
    GameClock::AddStepped(tickHandler);
}

void StormCloudObject::UnsubscribeClock()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

// Resets a run completely, whatever state the last one ended in. The corners and the aim point
// must be read before the flight is laid out from them.
void StormCloudObject::Restart()
{
    Ref<VeltoEngine::Animation> clips = OwnComponent<VeltoEngine::Animation>(get_gameObject());
    if (VeltoEngine::Object::Exists(clips))
        clips->StopAll();
    if (VeltoEngine::Object::Exists(body))
        body->set_localPosition(Vector3(0.0f, 0.0f, 0.0f));
    TiltSteering::ReadCorners(topLeft, bottomRight);
    target = TiltSteering::AimPoint();
    state = kFlyingIn;
    flyInTimer = 0.0f;
    strikeTimer = 0.0f;
    lifeLeft = lifetime;
    // The flight starts 2 units beyond the right edge, level with the target. With the edge at x =
    // 8 and the target at x = 1, it starts at 10 and flyInPath.x is -9, so halfway along is 5.5.
    flyInStart = Vector3(bottomRight.x + 2.0f, target.y, target.z);
    // Show can bring control here before Init has run, so the transform is fetched if it is still
    // missing.
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    cachedTransform->set_position(flyInStart);
    flyInPath = target - flyInStart;
    EnsureRecord(hits)->Clear();
    TiltSteering::Calibrate(calibration, orientation);
}

// Keeps the target's height and takes just x and z from the point. Before the first flight step
// the cloud is moved to the new start at once; later in the flight the next Tick places it on the
// new line, and once active it follows the new target.
void StormCloudObject::AimAt(Vector3 point)
{
    target = Vector3(point.x, target.y, point.z);
    flyInStart = Vector3(bottomRight.x + 2.0f, target.y, target.z);
    flyInPath = target - flyInStart;
    if (state == kFlyingIn && flyInTimer == 0.0f && cachedTransform.GetObject() != nullptr)
        cachedTransform->set_position(flyInStart);
}

void StormCloudObject::Show(bool show)
{
    // Restarting before activation means the cloud appears at its entry point, not where the last
    // run left it. Hiding leaves the state unchanged.
    if (show)
        Restart();
    get_gameObject()->SetActive(show);
}

bool StormCloudObject::IsShown()
{
    return get_gameObject()->get_activeSelf();
}

// Ends the run early without telling the ability manager, unlike running out of life in Tick. A
// second call does nothing, so the default clip is not started again.
void StormCloudObject::Stop()
{
    if (state == kIdle)
        return;
    Ref<VeltoEngine::Animation> clips = OwnComponent<VeltoEngine::Animation>(get_gameObject());
    if (VeltoEngine::Object::Exists(clips))
        clips->PlayDefault();
    state = kIdle;
}

void StormCloudObject::DestroySelf()
{
    VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

void StormCloudObject::BurnInRange()
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!VeltoEngine::Object::Exists(monsters))
        return;
    Ref<MonsterManager::DistanceList> found = EnsureRecord(hits);
    monsters->CollectTouching(found, cachedTransform->get_position() + offset, radius);
    const float dt = GameClock::GetDeltaTime();
    for (int32_t i = 0; i < found->Count(); ++i)
        if (VeltoEngine::Object::Exists((*found)[i]->monster))
            (*found)[i]->monster->Drain(damage * dt);
    found->Clear();
}

void StormCloudObject::Tick()
{
    if (state == kFlyingIn)
    {
        // The flight uses engine frame time and does not ask for a running level, so the cloud can
        // arrive before play starts. Steering and lifetime below use the game clock instead.
        flyInTimer += VeltoEngine::Time::get_deltaTime();
        if (flyInTimer >= flyInDuration)
        {
            // Clamping makes the last step use t = 1 exactly, however far the frame overshot.
            flyInTimer = flyInDuration;
            state = kActive;
        }
        // A duration of 0 counts as already arrived, which avoids dividing 0 by 0. Without a curve
        // the flight is linear.
        const float t = flyInDuration > 0.0f ? flyInTimer / flyInDuration : 1.0f;
        const float along = flyInCurve.GetObject() != nullptr ? flyInCurve->Evaluate(t) : t;
        cachedTransform->set_position(flyInStart + flyInPath * along);
        return;
    }
    // While the level is not running, lifeLeft and the strike timer both stand still.
    if (state != kActive || !StormLevelRunning())
        return;
    const float dt = GameClock::GetDeltaTime();
    lifeLeft -= dt;
    if (lifeLeft > 0.0f)
    {
        TiltSteering::Steer(calibration, orientation, tilt, target, tiltSpeed, dt, topLeft, bottomRight);
        position = TiltSteering::Follow(cachedTransform, target, 1.0f);
        StrikeStep(VeltoEngine::Time::get_deltaTime());
        return;
    }
    Ref<AbilityManager> manager = AbilityManager::get_Instance();
    // The manager is told while state is still kActive, and kIdle is set last, so a state set
    // during the callback does not survive it.
    if (VeltoEngine::Object::Exists(manager))
        manager->OnStormCloudFinished();
    Ref<VeltoEngine::Animation> clips = OwnComponent<VeltoEngine::Animation>(get_gameObject());
    if (VeltoEngine::Object::Exists(clips))
        clips->PlayDefault();
    state = kIdle;
}

// Strikes one random touching monster whenever the timer has run out. Restart leaves the timer at
// 0, so the first active step can strike at once. Overshoot is not carried over: an interval of
// 0.5 with frames of 0.2 strikes on every third frame, 0.6 apart.
void StormCloudObject::StrikeStep(float frameTime)
{
    if (strikeTimer > 0.0f)
        strikeTimer -= frameTime;
    if (strikeTimer > 0.0f)
        return;
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!VeltoEngine::Object::Exists(monsters))
        return;
    Ref<MonsterManager::DistanceList> found = EnsureRecord(hits);
    monsters->CollectTouching(found, cachedTransform->get_position() + offset, radius);
    // The timer is not restarted when nobody is in reach, so the search repeats each step and the
    // first monster to arrive is struck without delay.
    if (found->Count() == 0)
    {
        if (VeltoEngine::Object::Exists(lightning))
            lightning->set_emit(false);
        return;
    }
    if (VeltoEngine::Object::Exists(lightning))
        lightning->set_emit(true);
    Ref<Monster> struck = (*found)[VeltoEngine::Random::RangeInt(0, found->Count())]->monster;
    if (VeltoEngine::Object::Exists(struck))
    {
        // The bolt is aimed before the damage is dealt, while the monster's centre can still be
        // read.
        if (VeltoEngine::Object::Exists(bolt))
        {
            bolt->endPoint = struck->GetCenter();
            bolt->set_Playing(true);
        }
        // The damage may end the monster (and re-enter): read nothing of it after.
        struck->TakeDamageAndStun(damage);
    }
    found->Clear();
    strikeTimer = strikeInterval;
    // A sound still playing is left to finish, so quick strikes do not keep cutting it off.
    if (VeltoEngine::Object::Exists(audio) && !audio->get_isPlaying())
        audio->PlayNow();
}

// Draws the strike radius around the position that the last steering step returned.
void StormCloudObject::DrawGizmos()
{
    EffectGizmos::DrawSphere(position + offset, radius);
}

void StormCloudObject::DescribeClass(ambrel::ClassBuilder<StormCloudObject>& c)
{
    // Separates working state, which is not saved, from the authored settings registered before
    // it.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Storm Cloud Object">)
        .VELTO_FIELD(StormCloudObject, lifetime)
        .VELTO_FIELD(StormCloudObject, damage)
        .VELTO_FIELD(StormCloudObject, radius)
        .VELTO_FIELD(StormCloudObject, tiltSpeed)
        .VELTO_FIELD(StormCloudObject, offset)
        .VELTO_FIELD(StormCloudObject, strikeInterval)
        .VELTO_FIELD(StormCloudObject, lightning)
        .VELTO_FIELD(StormCloudObject, bolt)
        .VELTO_FIELD(StormCloudObject, flyInCurve)
        .VELTO_FIELD(StormCloudObject, flyInDuration)
        .VELTO_FIELD(StormCloudObject, body)
        .VELTO_FIELD(StormCloudObject, state, kRunTime)
        .VELTO_FIELD(StormCloudObject, flyInTimer, kRunTime)
        .VELTO_FIELD(StormCloudObject, strikeTimer, kRunTime)
        .VELTO_FIELD(StormCloudObject, lifeLeft, kRunTime)
        .VELTO_FIELD(StormCloudObject, target, kRunTime)
        .VELTO_FIELD(StormCloudObject, position, kRunTime)
        .VELTO_FIELD(StormCloudObject, topLeft, kRunTime)
        .VELTO_FIELD(StormCloudObject, bottomRight, kRunTime)
        .VELTO_FIELD(StormCloudObject, tilt, kRunTime)
        .VELTO_FIELD(StormCloudObject, flyInStart, kRunTime)
        .VELTO_FIELD(StormCloudObject, flyInPath, kRunTime)
        .VELTO_FIELD(StormCloudObject, calibration, kRunTime)
        .VELTO_FIELD(StormCloudObject, hits, kRunTime)
        .VELTO_FIELD(StormCloudObject, cachedTransform, kRunTime)
        .VELTO_FIELD(StormCloudObject, audio, kRunTime)
        .VELTO_FIELD(StormCloudObject, orientation, kRunTime)
        .VELTO_FIELD(StormCloudObject, tickHandler, kRunTime)
        .VELTO_METHOD(StormCloudObject, Show)
        .VELTO_METHOD(StormCloudObject, IsShown)
        .VELTO_METHOD(StormCloudObject, Stop)
        .VELTO_METHOD(StormCloudObject, DestroySelf)
        .VELTO_METHOD(StormCloudObject, BurnInRange)
        .VELTO_METHOD(StormCloudObject, Tick)
        .VELTO_METHOD(StormCloudObject, DrawGizmos);
}
} // namespace tovanix
