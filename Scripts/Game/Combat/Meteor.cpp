/*
 * Drops a meteor along a slanted line onto a point on the field, drains the monsters it touches
 * there, then fades out and destroys its object. `Aim` must come before the first tick, as it sets
 * the target and the starting point. On the game clock `Tick` runs `Fall` while `state` is 0;
 * `Impact` sets it to 1 and `Fade` takes over. Movement happens in the `position` field, which
 * `Tick` copies to the transform at its end. `Draw` is called separately once the frame's steps
 * are done, and adds the shadow during the fall.
 */
#include "Scripts/Game/Combat/Meteor.h"

#include <cmath>

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Material.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

// Without a level the answer is "not started", which keeps the meteor still.
int32_t MeteorLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}
} // namespace

void Meteor::Awake()
{
    cachedTransform = get_transform();
    // Made unit length because `Draw` multiplies it by a distance.
    shadowDirection.NormalizeInPlace();
    Ref<HelperClass> helper = HelperClass::get_Instance();
    // Scales the lift in place, so it must run only once per meteor: a height range of 10 and a
    // base height of 2 multiply it by 11.
    if (VeltoEngine::Object::Exists(helper))
        shadowLift = shadowLift * (helper->heightRange + 0.5f * helper->baseHeight);
    fadeTimer = fadeDuration;
}

void Meteor::SubscribeClock()
{
    Ref<System::Array> found =
        get_gameObject()->GetComponentsInternal(TypeOf<VeltoEngine::Renderer>(), true, true, false, false, nullptr);
    renderers = Ref<Array<VeltoEngine::Renderer>>::FromObject(found.GetObject());
    // Both handlers are made together, so testing one is enough here and in `UnsubscribeClock`.
    if (tickHandler.GetObject() == nullptr)
    {
        tickHandler = GameClockHandler::Create<&Meteor::Tick>(Ref<Meteor>(this));
        drawHandler = GameClockHandler::Create<&Meteor::Draw>(Ref<Meteor>(this));
    }
    // Taken off first so that subscribing twice does not make the meteor fall at double speed or
    // draw its shadow twice.
    GameClock::RemoveStepped(tickHandler);
    GameClock::RemoveFrameStepsDone(drawHandler);
    GameClock::AddStepped(tickHandler);
    GameClock::AddFrameStepsDone(drawHandler);
}

void Meteor::UnsubscribeClock()
{
    if (tickHandler.GetObject() == nullptr)
        return;
    GameClock::RemoveStepped(tickHandler);
    GameClock::RemoveFrameStepsDone(drawHandler);
}

void Meteor::Aim(Vector3 corner, float angle)
{
    // `Aim` may be called before `Awake` has stored the transform.
    if (cachedTransform.GetObject() == nullptr)
        cachedTransform = get_transform();
    // With the corner at z 5, a meteor at z 7 is aimed at 4.9 and one at z 3 keeps its own depth.
    const Vector3 p = cachedTransform->get_position();
    // A meteor spawned beyond the top edge lands just inside it.
    target = Vector3(p.x, p.y, p.z < corner.z ? p.z : corner.z - 0.1f);
    // `angle` is in radians and its tangent must not be 0. The length of `h` cancels out in the
    // normalizing, leaving only the direction: for 45 degrees and a positive `h` it is about
    // (0.71, 0, 0.71).
    const float h = kApproachHeight - target.z;
    approach = Vector3(h / std::tan(angle), 0.0f, h).Normalized();
    // `approach` holds the direction up to here and the starting point from here on,
    // `kApproachLength` away from the target.
    approach = target + approach * kApproachLength;
    position = approach;
    cachedTransform->set_position(position);
}

void Meteor::Tick()
{
    const int32_t level = MeteorLevelState();
    // A meteor already falling when the level ends still lands and fades; in other states, such as
    // paused, it hangs where it is.
    if (level != kLevelRunning && level != kLevelEnded)
        return;
    const float dt = GameClock::GetDeltaTime();
    if (state == 0)
        Fall(dt);
    else
        Fade(dt);
    // The fade may have destroyed the meteor.
    if (VeltoEngine::Object::Exists(cachedTransform))
        cachedTransform->set_position(position);
}

void Meteor::Fall(float dt)
{
    // At speed 20 and a step of 0.05 seconds it moves 1 unit; the landing is handled in the same
    // tick that reaches the target.
    position = Vector3::StepTowards(position, target, speed * dt);
    if (Vector3::Equal(position, target))
        Impact();
}

void Meteor::Impact()
{
    Ref<SoundPlayer> sound = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(sound))
        sound->Play(impactSound);
    // Snapped to the exact target before the effect and the hit search use it.
    position = target;
    Ref<AbilityManager> manager = AbilityManager::get_Instance();
    if (VeltoEngine::Object::Exists(manager))
        manager->Shake(0.0f, 1.0f);
    Ref<FxManager> fx = FxManager::get_Instance();
    if (VeltoEngine::Object::Exists(trail))
    {
        // The trail stops emitting even without an effects manager. It is handed over to one if
        // possible, because the meteor's own object is destroyed after the fade.
        FxManager::SetEmitInChildren(trail, false);
        if (VeltoEngine::Object::Exists(fx))
            fx->Adopt(trail);
    }
    if (VeltoEngine::Object::Exists(fx))
        fx->PlayAt(impactEffect, position);
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    // A landing after the level has ended keeps its sound, shake and effect but harms no monster.
    if (MeteorLevelState() == kLevelRunning && VeltoEngine::Object::Exists(monsters))
    {
        Ref<MonsterManager::DistanceList> hits = New<MonsterManager::DistanceList>();
        monsters->CollectTouching(hits, position, radius);
        Ref<Level> level = Level::get_Instance();
        const bool counted = !(VeltoEngine::Object::Exists(level) && level->IsTutorial());
        for (int32_t i = 0; i < hits->Count(); ++i)
        {
            Ref<Monster> monster = (*hits)[i]->monster;
            if (!VeltoEngine::Object::Exists(monster))
                continue;
            // `Drain` stands first so that the damage is dealt in a tutorial or without a tracker
            // too; the other tests only decide whether the event is counted.
            if (monster->Drain(damage) && counted && AchievementTracker::HasInstance())
                AchievementTracker::get_Instance()->CountPowerUpEvent();
        }
    }
    state = 1;
}

// Alpha follows the time left: 0.5 of 2 seconds gives 0.25. A duration of 0 destroys the meteor on
// the first step, before the division is reached.
void Meteor::Fade(float dt)
{
    fadeTimer -= dt;
    if (fadeTimer > 0.0f)
    {
        colour.a = fadeTimer / fadeDuration;
        Ref<Array<VeltoEngine::Renderer>> list = renderers;
        for (int32_t i = 0; list.GetObject() != nullptr && i < list->Count(); ++i)
        {
            Ref<VeltoEngine::Renderer> renderer = As<VeltoEngine::Renderer>((*list)[i]);
            if (!VeltoEngine::Object::Exists(renderer))
                continue;
            Ref<VeltoEngine::Material> material = renderer->get_material();
            if (VeltoEngine::Object::Exists(material))
                material->SetColor(Text(kFadeColour), colour);
        }
        return;
    }
    VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

// The shadow starts far out along `shadowDirection` and closes in with the remaining distance, 10
// units off at 10 units to go, and ends at the lifted target. After the impact it is no longer
// drawn.
void Meteor::Draw()
{
    if (state != 0)
        return;
    const float d = Vector3::DistanceBetween(position, target);
    Ref<SpriteManager> sprites = SpriteManager::get_Instance();
    if (VeltoEngine::Object::Exists(sprites))
        sprites->AddScaled(shadowSprite, target + shadowLift + shadowDirection * d, 1.0f, 1.0f);
}

void Meteor::DrawGizmos()
{
    EffectGizmos::DrawSphere(position, radius);
}

void Meteor::DescribeClass(ambrel::ClassBuilder<Meteor>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Meteor">)
        .VELTO_FIELD(Meteor, speed)
        .VELTO_FIELD(Meteor, shadowSprite)
        .VELTO_FIELD(Meteor, trail)
        .VELTO_FIELD(Meteor, impactEffect)
        .VELTO_FIELD(Meteor, impactSound)
        .VELTO_FIELD(Meteor, radius)
        .VELTO_FIELD(Meteor, damage)
        .VELTO_FIELD(Meteor, fadeDuration)
        .VELTO_FIELD(Meteor, approach, kRunTime)
        .VELTO_FIELD(Meteor, target, kRunTime)
        .VELTO_FIELD(Meteor, position, kRunTime)
        .VELTO_FIELD(Meteor, shadowLift)
        .VELTO_FIELD(Meteor, shadowDirection)
        .VELTO_FIELD(Meteor, cachedTransform, kRunTime)
        .VELTO_FIELD(Meteor, state, kRunTime)
        .VELTO_FIELD(Meteor, fadeTimer, kRunTime)
        .VELTO_FIELD(Meteor, renderers, kRunTime)
        .VELTO_FIELD(Meteor, colour, kRunTime)
        .VELTO_FIELD(Meteor, tickHandler, kRunTime)
        .VELTO_FIELD(Meteor, drawHandler, kRunTime)
        .VELTO_METHOD(Meteor, Aim)
        .VELTO_METHOD(Meteor, GetPosition)
        .VELTO_METHOD(Meteor, SetPosition)
        .VELTO_METHOD(Meteor, Tick)
        .VELTO_METHOD(Meteor, Draw)
        .VELTO_METHOD(Meteor, DrawGizmos);
}
} // namespace tovanix
