/*
 * Splits each engine frame into `speed` game steps and calls the monsters and subscribed handlers
 * in a fixed order. SetSpeed and RequestRestart only leave a request in the shared statics; Update
 * takes up the speed before its steps, and LateUpdate carries out the restart after them.
 * Subscribers join through the Add and Remove pairs, which replace the stored multicast delegate.
 */
#include "Scripts/Game/Flow/GameClock.h"

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
// The speed is a divisor in Update, so it must be at least 1 before the first frame; deltaTime
// gets a usable value for readers that come before that frame.
void GameClock::StaticConstructor()
{
    s_Statics.deltaTime = 1.0f / 60.0f;
    s_Statics.speed = 1;
    s_Statics.requestedSpeed = 1;
}

void GameClock::SetSpeed(int32_t speed)
{
    // A speed below 1 would run no step (or divide by zero): it acts as 1.
    Statics<GameClock>().requestedSpeed = speed < 1 ? 1 : speed;
}

// Overwrites the per-step value with the whole frame's delta until the next Update divides it
// again.
void GameClock::UpdateDeltaTime()
{
    Statics<GameClock>().deltaTime = VeltoEngine::Time::get_deltaTime();
}

void GameClock::AddStepped(Ref<GameClockHandler> handler)
{
    // Combine returns a new delegate and leaves the old one as it was, so the result must be
    // stored back. Remove works alike and gives null once the last handler is gone, which is why
    // Update tests before invoking.
    StaticFields& statics = Statics<GameClock>();
    statics.Stepped = System::Delegate::Combine(statics.Stepped, handler);
}
void GameClock::RemoveStepped(Ref<GameClockHandler> handler)
{
    StaticFields& statics = Statics<GameClock>();
    statics.Stepped = System::Delegate::Remove(statics.Stepped, handler);
}
void GameClock::AddSteppedLate(Ref<GameClockHandler> handler)
{
    StaticFields& statics = Statics<GameClock>();
    statics.SteppedLate = System::Delegate::Combine(statics.SteppedLate, handler);
}
void GameClock::RemoveSteppedLate(Ref<GameClockHandler> handler)
{
    StaticFields& statics = Statics<GameClock>();
    statics.SteppedLate = System::Delegate::Remove(statics.SteppedLate, handler);
}
void GameClock::AddFrameStepsDone(Ref<GameClockHandler> handler)
{
    StaticFields& statics = Statics<GameClock>();
    statics.FrameStepsDone = System::Delegate::Combine(statics.FrameStepsDone, handler);
}
void GameClock::RemoveFrameStepsDone(Ref<GameClockHandler> handler)
{
    StaticFields& statics = Statics<GameClock>();
    statics.FrameStepsDone = System::Delegate::Remove(statics.FrameStepsDone, handler);
}

void GameClock::Update()
{
    StaticFields& statics = Statics<GameClock>();
    const float frameDelta = VeltoEngine::Time::get_deltaTime();
    if (statics.speed == statics.requestedSpeed)
    {
        statics.deltaTime = frameDelta / static_cast<float>(statics.speed);
    }
    else
    {
        // This frame's delta was scaled with the old speed.
        VeltoEngine::Time::set_timeScale(static_cast<float>(statics.requestedSpeed));
        // Dividing by the old speed keeps the step length even across a change. From speed 1 to 3
        // with a delta of 0.016, this frame runs three steps of 0.016; the next delta is about
        // 0.048 and is divided by 3.
        statics.deltaTime = frameDelta / static_cast<float>(statics.speed);
        statics.speed = statics.requestedSpeed;
    }
    // Handlers may change the fields: each is read again where it is used.
    for (statics.stepIndex = 0; statics.stepIndex < statics.speed; ++statics.stepIndex)
    {
        Ref<MonsterManager> monsters = MonsterManager::get_Instance();
        monsters->TickAll();
        // The towers' and shots' range queries of this step may use the
        // manager's grid of the monsters as they now stand.
        monsters->BeginStepQueries();
        if (Ref<GameClockHandler> stepped = statics.Stepped)
            stepped->Invoke();
        if (Ref<GameClockHandler> late = statics.SteppedLate)
            late->Invoke();
        // Closes the query window before the next step's TickAll moves the monsters again.
        monsters->EndStepQueries();
    }
    // Runs once per frame whatever the speed, unlike TickAll.
    MonsterManager::get_Instance()->LateTickAll();
    if (Ref<GameClockHandler> done = statics.FrameStepsDone)
        done->Invoke();
}

void GameClock::LateUpdate()
{
    StaticFields& statics = Statics<GameClock>();
    if (!statics.restartPending)
        return;
    // Cleared before the restart because the flag is static and outlives the scene: left set, it
    // would restart the level on each frame. A request made during Restart also survives this way.
    statics.restartPending = false;
    Level::get_Instance()->Restart();
}

void GameClock::DescribeClass(ambrel::ClassBuilder<GameClock>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Stepped", &s_Statics.Stepped)
        .StaticField("SteppedLate", &s_Statics.SteppedLate)
        .StaticField("FrameStepsDone", &s_Statics.FrameStepsDone)
        .StaticField("deltaTime", &s_Statics.deltaTime, ambrel::kFieldPrivate)
        .StaticField("speed", &s_Statics.speed, ambrel::kFieldPrivate)
        .StaticField("requestedSpeed", &s_Statics.requestedSpeed, ambrel::kFieldPrivate)
        .StaticField("restartPending", &s_Statics.restartPending, ambrel::kFieldPrivate)
        .StaticField("stepIndex", &s_Statics.stepIndex, ambrel::kFieldPrivate)
        .StaticConstructor<&GameClock::StaticConstructor>()
        .VELTO_METHOD(GameClock, GetDeltaTime)
        .VELTO_METHOD(GameClock, GetSpeed)
        .VELTO_METHOD(GameClock, SetSpeed)
        .VELTO_METHOD(GameClock, RequestRestart)
        .VELTO_METHOD(GameClock, IsRestartPending)
        .VELTO_METHOD(GameClock, UpdateDeltaTime);
}
} // namespace tovanix
