/*
 * Drives a vehicle backwards along a route, draining the monsters it touches until its power is
 * spent or the route begins. Awake subscribes to the game clock, and SetPath chooses the route and
 * places the object at its end. Each Tick then calls Drive while state is 0 and Finish once Crash
 * has set it to 1. Drive moves the object before RunOver collects monsters around the new
 * position.
 */
#include "Scripts/Game/Combat/MonsterCrasherObject.h"

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/PathSwitch.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

int32_t CrasherLevelState()
{
    // A scene without a level counts as not started, so Tick does nothing there.
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}
} // namespace

void MonsterCrasherObject::Awake()
{
    cachedTransform = get_transform();
    // Scaled once, in place: the default 5 becomes 0.05, the value Drive works with. Running this
    // twice on one object would slow it a hundredfold.
    speed /= 100.0f;
    audio = OwnComponent<VeltoEngine::AudioSource>(get_gameObject());
    // The two delegates are made once and kept in fields, so that Unsubscribe can remove the same
    // ones that were added here.
    if (tickHandler.GetObject() == nullptr)
    {
        tickHandler = GameClockHandler::Create<&MonsterCrasherObject::Tick>(Ref<MonsterCrasherObject>(this));
        pauseHandler =
            GameStatusPauseHandler::Create<&MonsterCrasherObject::OnPauseChanged>(Ref<MonsterCrasherObject>(this));
    }
    GameStatus::add_PauseChanged(pauseHandler);
    GameClock::AddStepped(tickHandler);
}

void MonsterCrasherObject::Unsubscribe()
{
    // Null handlers mean that Awake never subscribed, so there is nothing to remove.
    if (tickHandler.GetObject() == nullptr)
        return;
    GameStatus::remove_PauseChanged(pauseHandler);
    GameClock::RemoveStepped(tickHandler);
}

void MonsterCrasherObject::SetPath(Ref<RNS> p)
{
    // Follows the random continuations to the end of the route, at most
    // kMaxHandOvers of them: paths continuing into each other would loop.
    path = p;
    for (int32_t handOvers = 0; handOvers < kMaxHandOvers && VeltoEngine::Object::Exists(path); ++handOvers)
    {
        Ref<GoToRandPath> onward =
            Cast<GoToRandPath>(path->get_gameObject()->GetComponentInChildren(TypeOf<GoToRandPath>(), false));
        if (!VeltoEngine::Object::Exists(onward) || onward->paths.GetObject() == nullptr || onward->paths->Count() < 1)
            break;
        Ref<RNS> next = onward->GetRandomPath();
        if (!VeltoEngine::Object::Exists(next))
            break;
        path = next;
    }
    if (!VeltoEngine::Object::Exists(path))
        return;
    // Lets SetPath work even when it is called before Awake has cached the transform.
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    cachedTransform->set_position(path->GetPointAtNormalized(1.0f));
}

void MonsterCrasherObject::Crash()
{
    // A second call must not restart the clip, since Finish waits for it to end.
    if (state == 1)
        return;
    state = 1;
    Ref<VeltoEngine::Animation> clips = OwnComponent<VeltoEngine::Animation>(get_gameObject());
    if (VeltoEngine::Object::Exists(clips))
    {
        clips->StopAll();
        clips->PlayByName(Text(kCrashClip));
    }
}

void MonsterCrasherObject::Tick()
{
    // The crash also waits for a running level: Finish is reached from here alone.
    if (CrasherLevelState() != kLevelRunning)
        return;
    if (state == 0)
        Drive(GameClock::GetDeltaTime());
    else
        Finish();
}

void MonsterCrasherObject::Drive(float dt)
{
    // Without a path there is nothing to drive along.
    if (!VeltoEngine::Object::Exists(path))
        return;
    // Progress is a fraction of the current path, so the distance driven is divided by its length:
    // speed 0.05, a dt of 2 and a length of 10 take off 0.01. A path of zero length leaves
    // progress as it is.
    const float length = path->GetTotalLength();
    if (length > 0.0f)
        progress -= speed * dt / length;
    if (progress > kStartProgress)
    {
        position = path->GetPointAtNormalized(progress);
        Ref<HelperClass> helper = HelperClass::get_Instance();
        if (VeltoEngine::Object::Exists(helper))
            helper->ApplyDepthHeight(position);
        cachedTransform->set_position(position);
        RunOver();
        return;
    }
    // At the start of a path the vehicle backs onto a random one of those leading here, if there
    // is one.
    Ref<ReturnToRandPath> back = path->get_gameObject()->GetComponent<ReturnToRandPath>();
    Ref<RNS> previous = VeltoEngine::Object::Exists(back) ? back->GetRandomPath() : Ref<RNS>();
    if (VeltoEngine::Object::Exists(previous))
    {
        path = previous;
        // Adding 1 instead of setting it keeps the remainder: 0.04 becomes 1.04. This tick only
        // switches paths; the next one subtracts its step and moves the object.
        progress += 1.0f;
        return;
    }
    Crash();
}

void MonsterCrasherObject::RunOver()
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (!VeltoEngine::Object::Exists(monsters))
        return;
    Ref<MonsterManager::DistanceList> found = EnsureRecord(hits);
    monsters->CollectTouching(found, position, radius);
    for (int32_t i = 0; i < found->Count(); ++i)
    {
        Ref<Monster> monster = (*found)[i]->monster;
        if (!VeltoEngine::Object::Exists(monster))
            continue;
        // Read before Drain, because the price to pay is the health the monster had when it was
        // hit.
        const float h = monster->GetHealth();
        if (!(h > 0.0f))
            continue;
        if (monster->Drain(power) && AchievementTracker::HasInstance())
            AchievementTracker::get_Instance()->CountMonsterEvent();
        // With a power of 10 and monsters of 4, 3 and 5 health, power goes to 6, 3 and -2. The
        // third is still drained with the 3 that was left, and then the vehicle crashes.
        power -= h;
        if (!(power > 0.0f))
        {
            found->Clear();
            Crash();
            break;
        }
    }
    // The list lives on in hits between ticks; emptying it drops its references to the monsters.
    found->Clear();
}

void MonsterCrasherObject::Finish()
{
    Ref<VeltoEngine::Animation> clips = OwnComponent<VeltoEngine::Animation>(get_gameObject());
    // Called on each running tick after the crash, until the clip's normalized time reaches 1.
    Ref<VeltoEngine::AnimationState> crash =
        VeltoEngine::Object::Exists(clips) ? clips->StateByName(Text(kCrashClip)) : Ref<VeltoEngine::AnimationState>();
    // Without a crash clip the crash is over at once.
    if (crash.GetObject() != nullptr && crash->get_normalizedTime() < 1.0f)
        return;
    progress = 0.0f;
    // The manager's crasher entry gives up its prefab before this object is destroyed.
    Ref<AbilityManager> manager = AbilityManager::get_Instance();
    if (VeltoEngine::Object::Exists(manager))
        manager->Crasher()->prefab = nullptr;
    VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

void MonsterCrasherObject::OnPauseChanged(bool paused)
{
    if (!VeltoEngine::Object::Exists(audio))
        return;
    if (paused)
        audio->Pause();
    else
        audio->PlayNow();
}

void MonsterCrasherObject::DrawGizmos()
{
    EffectGizmos::DrawSphere(get_transform()->get_position(), radius);
}

void MonsterCrasherObject::DescribeClass(ambrel::ClassBuilder<MonsterCrasherObject>& c)
{
    // These fields hold state built while the game runs, so they are kept out of serialization;
    // speed, radius, power and progress are registered without these flags.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Monster Crasher Object">)
        .VELTO_FIELD(MonsterCrasherObject, speed)
        .VELTO_FIELD(MonsterCrasherObject, radius)
        .VELTO_FIELD(MonsterCrasherObject, power)
        .VELTO_FIELD(MonsterCrasherObject, progress)
        .VELTO_FIELD(MonsterCrasherObject, path, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, hits, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, position, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, state, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, cachedTransform, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, audio, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, tickHandler, kRunTime)
        .VELTO_FIELD(MonsterCrasherObject, pauseHandler, kRunTime)
        .VELTO_METHOD(MonsterCrasherObject, SetPath)
        .VELTO_METHOD(MonsterCrasherObject, GetPath)
        .VELTO_METHOD(MonsterCrasherObject, Crash)
        .VELTO_METHOD(MonsterCrasherObject, Tick)
        .VELTO_METHOD(MonsterCrasherObject, OnPauseChanged)
        .VELTO_METHOD(MonsterCrasherObject, DrawGizmos);
}
} // namespace tovanix
