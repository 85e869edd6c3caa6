/*
 * Steps three independent components from their own Update calls. Wing is a small state machine:
 * the opening clip's own progress ends the opening, a countdown ends the beating, and the end of
 * the closing clip plus a second countdown ends the rest, while Resume and Rest force a change
 * from outside. PathEffectRunner turns a speed into a fraction of the path's length and relies on
 * Start having found the path. Run-time state is registered as not serialized, so it begins afresh
 * from the field defaults and Start.
 */
#include "Scripts/Game/Effects/AnimationPlayers.h"

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kPlayerRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// Wrap-mode values of the engine: once, loop, hold the last frame.
constexpr int32_t kWrapOnce = 1;
constexpr int32_t kWrapLoop = 2;
constexpr int32_t kWrapClampForever = 8;

// One random length serves both pauses: Update draws it once for the beating and once again for
// the rest.
float WingPause()
{
    return VeltoEngine::Random::Range(1.0f, 1.5f);
}
} // namespace

// ---- Wing ----

void Wing::Start()
{
    anim = GetComponent<VeltoEngine::Animation>();
    if (!VeltoEngine::Object::Exists(anim))
        return;
    struct ClipSetup
    {
        const char* name;
        int32_t wrap;
    };
    // The wrap modes carry the state machine. The held opening clip keeps its normalized time at 1
    // or above for Update to see, and the closing clip, played once, stops by itself, which lets
    // the rest countdown begin.
    for (const ClipSetup clip :
         {ClipSetup{kOpenClip, kWrapClampForever}, ClipSetup{kBeatClip, kWrapLoop}, ClipSetup{kCloseClip, kWrapOnce}})
    {
        Ref<VeltoEngine::AnimationState> clipState = anim->StateByName(Text(clip.name));
        clipState->set_layer(1);
        clipState->set_wrapMode(clip.wrap);
    }
    // The state still has its default, kWingResting, so this is the wait before the first opening.
    timer = 2.0f;
}

void Wing::Update()
{
    switch (state)
    {
    case kWingOpening:
        if (anim->StateByName(Text(kOpenClip))->get_normalizedTime() >= 1.0f)
        {
            timer = WingPause();
            anim->StopByName(Text(kOpenClip));
            anim->PlayByName(Text(kBeatClip));
            state = kWingBeating;
        }
        break;
    case kWingBeating:
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer <= 0.0f)
        {
            anim->StopByName(Text(kBeatClip));
            anim->PlayByName(Text(kCloseClip));
            timer = WingPause();
            state = kWingResting;
        }
        break;
    case kWingResting:
        // The countdown stands still until the closing clip is over. With a clip of 0.5 s and a
        // pause of 1.2 s, the wing opens again about 1.7 s after the beating stopped.
        if (anim->IsPlaying(Text(kCloseClip)))
            break;
        timer -= VeltoEngine::Time::get_deltaTime();
        if (timer <= 0.0f)
        {
            anim->PlayByName(Text(kOpenClip));
            state = kWingOpening;
        }
        break;
    default:
        break;
    }
}

// Skips the remainder of a rest, or wakes an idle wing. The comparison depends on the enum order:
// opening and beating lie below kWingResting and are left to go on.
void Wing::Resume()
{
    if (state < kWingResting)
        return;
    anim->PlayByName(Text(kOpenClip));
    state = kWingOpening;
}

// Cuts an opening or a beating short. A wing stopped with 0.4 s of beating left closes, then rests
// for those 0.4 s. An idle wing stays idle.
void Wing::Rest()
{
    if (state == kWingResting || state == kWingIdle)
        return;
    // The pause that follows uses what is left of the timer.
    anim->StopByName(Text(kBeatClip));
    anim->PlayByName(Text(kCloseClip));
    state = kWingResting;
}

void Wing::DescribeClass(ambrel::ClassBuilder<Wing>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Wing, anim, kPlayerRunTime)
        .VELTO_FIELD(Wing, timer, kPlayerRunTime)
        .VELTO_FIELD(Wing, state, kPlayerRunTime)
        .VELTO_METHOD(Wing, Resume)
        .VELTO_METHOD(Wing, Rest);
}

// ---- KeyAnimationPlayer ----

void KeyAnimationPlayer::Update()
{
    // The left arrow is tested first, so it wins when both keys go down in the same frame.
    if (VeltoEngine::Input::GetKeyDownInt(kLeftArrow))
        GetComponent<VeltoEngine::Animation>()->PlayByName(Text(kLeftClip));
    else if (VeltoEngine::Input::GetKeyDownInt(kRightArrow))
        GetComponent<VeltoEngine::Animation>()->PlayByName(Text(kRightClip));
}

void KeyAnimationPlayer::DescribeClass(ambrel::ClassBuilder<KeyAnimationPlayer>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(KeyAnimationPlayer, Idle);
}

// ---- PathEffectRunner ----

void PathEffectRunner::Start()
{
    // The path is the scene's: without one the runner has nothing to run on.
    if (!VeltoEngine::Object::Exists(pathObject))
    {
        DisableForUnusableData(Ref<VeltoEngine::Behaviour>(this), "PathEffectRunner.pathObject names no object");
        return;
    }
    path = pathObject->GetComponent<RNS>();
    if (!VeltoEngine::Object::Exists(path))
        DisableForUnusableData(Ref<VeltoEngine::Behaviour>(this), "PathEffectRunner.pathObject carries no RNS");
}

void PathEffectRunner::Update()
{
    // A path destroyed since Start.
    if (!VeltoEngine::Object::Exists(path))
    {
        DisableForUnusableData(Ref<VeltoEngine::Behaviour>(this), "PathEffectRunner.pathObject carries no RNS");
        return;
    }
    // Dividing by the length makes progress a fraction of the path. At speed 10 on a path 50 long,
    // a frame of 0.02 s adds 10 x 0.02 / 50 = 0.004, so one pass takes about 5 s.
    progress += speed * VeltoEngine::Time::get_deltaTime() / path->GetTotalLength();
    if (progress > 1.0f)
    {
        // The overshoot is dropped, so a pass begins exactly at the start point, and a runner that
        // stops here begins a whole new run when it is enabled again.
        progress = 0.0f;
        if (!loop)
            set_enabled(false);
    }
    // The wrap frame fires too, at the start point, also when it ends the run.
    point = path->GetPointAtNormalized(progress);
    Ref<FxManager> effects = FxManager::get_Instance();
    if (!VeltoEngine::Object::Exists(effects))
        Raise<System::NullReferenceException>("PathEffectRunner: no live effect pool");
    effects->PlayAt(effectId, point);
}

void PathEffectRunner::DescribeClass(ambrel::ClassBuilder<PathEffectRunner>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(PathEffectRunner, pathObject)
        .VELTO_FIELD(PathEffectRunner, speed)
        .VELTO_FIELD(PathEffectRunner, effectId)
        .VELTO_FIELD(PathEffectRunner, loop)
        .VELTO_FIELD(PathEffectRunner, path, kPlayerRunTime)
        .VELTO_FIELD(PathEffectRunner, progress, kPlayerRunTime)
        .VELTO_FIELD(PathEffectRunner, point, kPlayerRunTime);
}
} // namespace tovanix
