/*
 * Runs a monster from setup to removal: gems, walking, jumps, hops, the exit, death and reuse of a
 * pooled copy. Tick switches on stateNumber; the update for that state moves position or
 * workPosition, one of them is copied to displayPosition, and the transform is written once at the
 * end. Both walking states go through WalkStep, which advances scale, health, slowing and
 * progress, and can end in Die. Setup must run before Activate, and Tick does nothing until
 * Activate has set started. Death and a finished exit both end in Release.
 */
#include "Scripts/Game/Combat/Monster.h"

#include <cmath>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Combat/MonsterCannon.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/PathSwitch.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr int32_t kSpawnSoundId = 55;
constexpr float kGravity = 9.81f;

// The depth-height rule of the battlefield (no helper in the scene leaves the
// height as it is).
// The height is returned, not written into the point: a point that had one
// component written in memory and is then copied whole is reloaded before the
// write has landed, which stalls the walking step of every monster.
float MonsterGroundHeight(float y, float z)
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    return VeltoEngine::Object::Exists(helper) ? helper->DepthHeightAt(z) : y;
}

void MonsterSnapToGround(Vector3& point)
{
    point.y = MonsterGroundHeight(point.y, point.z);
}

int32_t MonsterLevelState()
{
    // Unlike the sound helper below, this needs its singleton to exist: a monster can tick only in
    // a scene with a Level.
    return Level::get_Instance()->GetState();
}

void MonsterPlaySound(int32_t sound)
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(sound);
}

Ref<Gem> MonsterGemOf(Ref<VeltoEngine::GameObject> object)
{
    if (!VeltoEngine::Object::Exists(object))
        return nullptr;
    return Cast<Gem>(object->GetComponentInChildren(TypeOf<Gem>(), true));
}

} // namespace

// ---- gems ----
bool Monster::TryTakeGem(Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile)
{
    MonsterState* s = State();
    // A gem is taken only by a live, empty-handed monster walking on its path. One that is
    // hopping, launched, hurt or returning to the path refuses, and the caller learns it from the
    // false result.
    if (s->released || !s->alive || Gems()->Count() > 0 || s->stateNumber != kMonsterOnPath)
        return false;
    Gems()->Add(CarriedGem::Make(Ref<Monster>(this), gem, pile));
    return true;
}

void Monster::ReleaseGems()
{
    GemList* gems = Gems();
    for (int32_t i = 0; i < gems->Count(); ++i)
    {
        Ref<CarriedGem> carried = (*gems)[i];
        // The object goes back to its pile first, and then its Gem component is told that it is
        // free. A carried gem whose pile is gone still gets the second step.
        if (VeltoEngine::Object::Exists(carried->pile))
            carried->pile->ParkLooseGem(carried->gem);
        if (Ref<Gem> gem = MonsterGemOf(carried->gem); gem.GetObject() != nullptr)
            gem->Release();
    }
    gems->Clear();
}

void Monster::DropGems()
{
    GemList* gems = Gems();
    for (int32_t i = gems->Count() - 1; i >= 0; --i)
    {
        Ref<CarriedGem> carried = (*gems)[i];
        // Here the gem is lost for good: it is marked as lost while its component can still be
        // reached, and then its object is destroyed. ReleaseGems, by contrast, gives it back.
        if (Ref<Gem> gem = MonsterGemOf(carried->gem); gem.GetObject() != nullptr)
            gem->SetLost();
        if (VeltoEngine::Object::Exists(carried->gem))
            VeltoEngine::Object::Destroy(carried->gem, 0.0f);
    }
    gems->Clear();
}

// ---- life cycle ----
void Monster::Setup()
{
    MonsterState* s = State();
    vertexColors = Array<VeltoEngine::Color>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        (*vertexColors)[i] = VeltoEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    cachedTransform = get_transform();
    spawnEffect = GetComponent<ScaleObjGrow>();
    // The scale the effect grows towards becomes the monster's full-health scale. The effect must
    // therefore be on the object before Setup runs.
    if (VeltoEngine::Object::Exists(spawnEffect))
        s->baseScale = spawnEffect->target;
    s->shownHealth = maxHealth;
    s->health = maxHealth;
    s->initialScale = cachedTransform->get_localScale();
    // This is the take-off speed that just reaches hopHeight, the root of 2 x gravity x height,
    // with 19.62 being twice kGravity. A height of 1 gives about 4.43. A change to kGravity needs
    // the same change here.
    s->hopSpeed = std::sqrt(s->hopHeight * 19.62f);
    s->verticalVelocity = s->hopSpeed;
    // Both speeds are divided in place, so Setup may run only once per set of authored values.
    // ResetFromTemplate copies them afresh before it calls Setup again.
    speed /= 100.0f;
    minSpeed /= 100.0f;
    GameStatus::get_Instance()->OnMonsterSpawned(Ref<Monster>(this));
    // Read after the spawn notification, so a transform moved during that call is where the
    // monster starts.
    s->position = cachedTransform->get_position();
    NoteGeometryChanged();
    if (!VeltoEngine::Object::Exists(modelRenderer) && VeltoEngine::Object::Exists(body))
    {
        bodyTransform = body->get_transform();
        bodyMesh = body->GetComponent<VeltoEngine::MeshFilter>();
    }
}

void Monster::Activate()
{
    // A missing path is reported but does not stop activation; the walking states need one to run.
    if (!VeltoEngine::Object::Exists(path))
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Monster started without a path: " + Utf8(get_name())),
                                                  Ref<VeltoEngine::Object>(this));
    started = true;
    if (!VeltoEngine::Object::Exists(modelRenderer))
    {
        SetFrame(firstFrame);
        // The filters' own instances: the frames are written to them, never
        // to the prefab's shared meshes.
        ownedMeshes = Array<VeltoEngine::Mesh>::New(2);
        if (VeltoEngine::Object::Exists(bodyMesh))
            (*ownedMeshes)[0] = bodyMesh->get_mesh();
        if (VeltoEngine::Object::Exists(shadowMesh))
            (*ownedMeshes)[1] = shadowMesh->get_mesh();
        if (VeltoEngine::Object::Exists(slowOverlay))
            slowOverlay->SetActive(false);
    }
    if (spawnSound)
        MonsterPlaySound(kSpawnSoundId);
}

void Monster::Tick()
{
    if (!started)
        return;
    ++tickCount;
    MonsterState* s = State();
    const int32_t levelState = MonsterLevelState();
    // While paused no state advances, and the transform is just written again with the last
    // displayPosition.
    if (levelState != kLevelPaused)
    {
        // Walking, launches, grabbing and throws wait for a running level. Hops, the exit, the
        // hurt pause and the transformation go on in every state but paused.
        const bool running = levelState == kLevelRunning;
        const float dt = GameClock::GetDeltaTime();
        switch (s->stateNumber)
        {
        case kMonsterReturningToPath:
            if (running)
                UpdateReturnToPath(dt);
            s->displayPosition = s->position;
            break;
        case kMonsterOnPath:
            if (running)
                UpdateOnPath();
            s->displayPosition = s->position;
            break;
        case kMonsterLaunched:
            if (running)
                UpdateJump();
            // In flight, position holds the straight line and workPosition the same point at
            // ground height, so the latter is shown.
            s->displayPosition = s->workPosition;
            break;
        case kMonsterHopping:
            UpdateHop();
            s->displayPosition = s->position;
            break;
        case kMonsterLandedOffPath:
            UpdateJump();
            s->displayPosition = s->workPosition;
            break;
        case kMonsterIdle:
            s->displayPosition = s->position;
            break;
        case kMonsterGrabbing:
            if (running)
                UpdateGrabbing();
            s->displayPosition = s->position;
            break;
        case kMonsterThrown:
            if (running)
            {
                UpdateJump();
                s->spinAngle += s->spinSpeed * dt;
                cachedTransform->set_rotation(VeltoEngine::Quaternion::AngleAxis(s->spinAngle, Vector3::Up()));
                // UpdateJump sets timeLeft to 0 on landing and also moves the state on to
                // kMonsterLandedOffPath. This case is then not entered again, and the landing
                // kills the monster once.
                if (Jump()->timeLeft <= 0.0f)
                {
                    s->health = 0.0f;
                    Die();
                }
            }
            s->displayPosition = s->workPosition;
            break;
        case kMonsterExiting:
            UpdateExit();
            s->displayPosition = s->position;
            break;
        case kMonsterHurt:
            // displayPosition is left alone, so a hurt monster stays where it was last shown.
            UpdateHurt();
            break;
        case kMonsterTransforming:
            UpdateTransforming();
            break;
        default:
            break;
        }
    }
    // Setup caches the monster's own transform before it starts; looking it
    // up again every step is a native call per monster per step.
    VeltoEngine::Transform* own = cachedTransform.Get();
    if (own == nullptr)
        own = get_transform().Get();
    own->set_position(s->displayPosition);
}

float Monster::HealthScale()
{
    MonsterState* s = State();
    // The monster shrinks with its shown health, down to a floor. With a baseScale of 1, 5 of 20
    // health gives 0.25, which a minScale of 0.4 raises to 0.4.
    return std::fmax(s->baseScale * s->shownHealth / maxHealth, minScale);
}

void Monster::DestroySpawnEffect()
{
    if (VeltoEngine::Object::Exists(spawnEffect))
        VeltoEngine::Object::Destroy(spawnEffect, 0.0f);
    // With the effect gone, WalkStep turns to its health branch and the scale follows health.
    spawnEffect = nullptr;
}

bool Monster::WalkStep(float dt, bool returning)
{
    MonsterState* s = State();
    // A false result tells the caller that the monster is finished and must not be moved any
    // further in this step.
    if (!s->alive || s->released)
        return false;
    UpdateFrameAnimation(dt);
    // As long as the effect exists it owns the scale, and the health display waits. A monster
    // drained to zero during that time dies only after the effect has been removed.
    if (VeltoEngine::Object::Exists(spawnEffect))
    {
        const bool running = spawnEffect->get_enabled();
        if (running || returning)
        {
            s->scale = spawnEffect->Value;
            ApplyScale(s->scale);
        }
        if (!running)
            DestroySpawnEffect();
    }
    else if (s->shownHealth != s->health)
    {
        // A positive rate lowers the shown health and a negative one raises it. From 10 towards 6
        // at a rate of 8, steps of 0.25 show 8 and then 6.
        s->shownHealth -= s->drainRate * dt;
        const bool reached = s->drainRate > 0.0f ? s->shownHealth <= s->health : s->shownHealth >= s->health;
        if (reached)
        {
            // Snapping to the target removes any overshoot, which also makes the comparison that
            // enters this branch false on the next step.
            s->shownHealth = s->health;
            // Death comes when the display has run down, not at the moment of the hit.
            if (s->health == 0.0f)
            {
                Die();
                return false;
            }
        }
        s->scale = HealthScale();
        ApplyScale(s->scale);
    }
    const float length = path->GetTotalLength();
    if (IsSlowed())
    {
        float factor = 1.0f;
        SpeedModifier* area = AreaSlow();
        if (area->timeLeft > 0.0f)
        {
            // The area slow still counts in the step in which its time runs out, whereas an
            // expired entry of the list below is dropped without effect.
            area->timeLeft -= dt;
            factor = area->factor;
        }
        ModifierList* modifiers = Modifiers();
        // Walked backwards so that RemoveAt does not shift an entry that is still to be visited.
        for (int32_t i = modifiers->Count() - 1; i >= 0; --i)
        {
            SpeedModifier* modifier = (*modifiers)[i].Get();
            modifier->timeLeft -= dt;
            if (modifier->timeLeft > 0.0f)
                factor *= modifier->factor;
            else
                modifiers->RemoveAt(i);
        }
        // Slows multiply, with minSpeed as the floor: a speed of 0.05 under two factors of 0.5
        // gives 0.0125, and a minSpeed of 0.02 lifts that to 0.02. Dividing by the length then
        // turns distance into a fraction of the path.
        const float effective = std::fmax(factor * speed, minSpeed);
        s->progress += effective * dt / length;
        // The slowed look ends only when the last modifier and the area slow have both expired.
        if (modifiers->Count() == 0 && area->timeLeft <= 0.0f)
            SetSlowed(false);
    }
    else
    {
        s->progress += speed * dt / length;
    }
    return true;
}

void Monster::UpdateOnPath()
{
    const float dt = GameClock::GetDeltaTime();
    if (!WalkStep(dt, false))
        return;
    MonsterState* s = State();
    if (s->progress >= 1.0f)
    {
        // Clamped to exactly 1 so that the check after Assign works: any other value means the
        // monster was handed on to another path. If it is still 1, the cannon and then the exit
        // are tried.
        s->progress = 1.0f;
        Ref<GoToRandPath> onward = pathObject->GetComponent<GoToRandPath>();
        if (VeltoEngine::Object::Exists(onward))
        {
            onward->Assign(Ref<Monster>(this));
            if (s->progress != 1.0f)
                return;
        }
        // A cannon at the path's end shoots the monster onto another path
        // rather than letting it leave the field.
        Ref<MonsterCannon> cannon = pathObject->GetComponent<MonsterCannon>();
        if (VeltoEngine::Object::Exists(cannon) && cannon->targets.GetObject() != nullptr &&
            cannon->targets->Count() > 0)
        {
            cannon->Fire(Ref<Monster>(this));
            // The state shows whether the shot really launched the monster; if not, it leaves the
            // field as usual.
            if (State()->stateNumber == kMonsterLaunched)
                return;
        }
        ReachEnd();
        return;
    }
    // Stored component by component: see MonsterGroundHeight.
    const Vector3 point = path->GetPointAtNormalized(s->progress);
    const float height = MonsterGroundHeight(point.y, point.z);
    s->workPosition.x = s->position.x = point.x;
    s->workPosition.y = s->position.y = height;
    s->workPosition.z = s->position.z = point.z;
    NoteGeometryChanged();
}

void Monster::UpdateReturnToPath(float dt)
{
    if (!WalkStep(dt, true))
        return;
    MonsterState* s = State();
    s->timer -= dt;
    if (s->timer > 0.0f)
    {
        s->position = s->position + s->velocity * 0.5f;
        // Progress keeps advancing during the return, so the monster is pulled towards a moving
        // point. The share of the gap closed grows from 0 to 1: with a returnDuration of 2 and 0.5
        // left on the timer, it is 0.75.
        const Vector3 pull = path->GetPointAtNormalized(s->progress) - s->position;
        s->position = s->position + pull * (1.0f - s->timer / s->returnDuration);
        NoteGeometryChanged();
        MonsterSnapToGround(s->position);
        return;
    }
    s->workPosition = path->GetPointAtNormalized(s->progress);
    MonsterSnapToGround(s->workPosition);
    s->position = s->workPosition;
    NoteGeometryChanged();
    // From here on the monster walks normally. A leftover spawn effect is removed so that health
    // decides the scale at once.
    s->stateNumber = kMonsterOnPath;
    DestroySpawnEffect();
    s->scale = HealthScale();
    ApplyScale(s->scale);
}

void Monster::UpdateJump()
{
    MonsterState* s = State();
    if (!s->alive)
        return;
    MonsterJump* j = Jump();
    const float dt = GameClock::GetDeltaTime();
    j->timeLeft -= dt;
    const bool hasModel = VeltoEngine::Object::Exists(modelRenderer);
    if (j->timeLeft > 0.0f)
    {
        // speed x dt first, then the direction: saved levels and the
        // captures hold positions stepped in this order.
        s->position = s->position + j->direction * (j->speed * dt);
        NoteGeometryChanged();
        s->workPosition = s->position;
        // The arc lift, height x sin(pi x (1 - timeLeft / duration)), is
        // replaced by the ground height: the flight shows no arc.
        MonsterSnapToGround(s->workPosition);
        if (hasModel)
            modelRenderer->get_transform()->get_parent()->set_position(s->workPosition);
        return;
    }
    j->timeLeft = 0.0f;
    // Landing uses the stored target instead of the summed steps, so rounding in flight does not
    // shift the landing point.
    s->workPosition = j->target;
    MonsterSnapToGround(s->workPosition);
    if (hasModel)
        modelRenderer->get_transform()->get_parent()->set_localPosition(Vector3::Zero());
    s->position = s->workPosition;
    NoteGeometryChanged();
    // A launched monster goes on walking its path. Any other jump ends in kMonsterLandedOffPath,
    // where Tick keeps calling this method; with no time left, it holds the monster at the target.
    s->stateNumber = s->stateNumber == kMonsterLaunched ? kMonsterOnPath : kMonsterLandedOffPath;
}

void Monster::StartHop()
{
    MonsterState* s = State();
    // The random wait keeps monsters told to hop together from moving in step.
    s->hopWait = VeltoEngine::Random::Range(0.0f, 1.0f);
    if (s->stateNumber == kMonsterLaunched)
    {
        VeltoEngine::Debug::LogAsWarningWithContext(Text("A launched monster cannot hop: " + Utf8(get_name())),
                                                    Ref<VeltoEngine::Object>(this));
    }
    else if (s->stateNumber != kMonsterThrown && s->stateNumber != kMonsterExiting)
    {
        s->stateNumber = kMonsterHopping;
        s->frame = 0;
        SetFrame(firstFrame);
    }
    // The take-off point, to which every landing returns.
    s->hopBase = s->position;
}

void Monster::UpdateHop()
{
    MonsterState* s = State();
    const float dt = GameClock::GetDeltaTime();
    if (s->hopWait > 0.0f)
    {
        s->hopWait -= dt;
        return;
    }
    s->workPosition = s->position;
    if (s->hopRising)
    {
        // Constant deceleration over the step: velocity x dt minus half of gravity x dt squared.
        // The velocity is updated afterwards because the formula needs its value at the start of
        // the step.
        s->workPosition.y += s->verticalVelocity * dt + 0.5f * -kGravity * dt * dt;
        s->verticalVelocity += -kGravity * dt;
        if (s->verticalVelocity <= 0.0f)
        {
            // The top is set from hopBase and not from the summed steps, so errors do not build up
            // from hop to hop.
            s->workPosition = s->hopBase;
            s->workPosition.y += s->hopHeight;
            s->verticalVelocity = 0.0f;
            s->hopRising = false;
        }
    }
    else
    {
        s->workPosition.y -= s->verticalVelocity * dt + 0.5f * kGravity * dt * dt;
        s->verticalVelocity += kGravity * dt;
        // The landing is recognized by speed, not height: a fall from hopHeight ends at the
        // take-off speed. The next hop then waits for a new random time.
        if (s->verticalVelocity >= s->hopSpeed)
        {
            s->workPosition = s->hopBase;
            s->verticalVelocity = s->hopSpeed;
            s->hopRising = true;
            s->hopWait = VeltoEngine::Random::Range(0.0f, 1.0f);
        }
    }
    s->position = s->workPosition;
    NoteGeometryChanged();
}

void Monster::UpdateHurt()
{
    MonsterState* s = State();
    s->hurtTimer -= GameClock::GetDeltaTime();
    if (s->hurtTimer <= 0.0f)
    {
        // The monster takes up what it was doing before the hit, as stored in resumeState.
        s->stateNumber = s->resumeState;
        SetHurt(false);
    }
}

void Monster::ReachEnd()
{
    Ref<Monster> self(this);
    GameStatus::get_Instance()->OnMonsterEscaped(self);
    if (VeltoEngine::Object::Exists(wave))
        wave->OnMonsterReachedEnd();
    State()->stateNumber = kMonsterExiting;
    // Tied to the factor 2 in UpdateExit: 2 x 0.5 starts the shrinking at full scale. A different
    // duration needs a different factor there.
    State()->timer = 0.5f;
}

void Monster::UpdateExit()
{
    MonsterState* s = State();
    const float dt = GameClock::GetDeltaTime();
    s->timer -= dt;
    if (s->timer > 0.0f)
    {
        // A stopped engine clock (time scale 0) moves nothing rather than
        // dividing by zero.
        const float timeScale = VeltoEngine::Time::get_timeScale();
        if (timeScale > 0.0f)
        {
            // dt / timeScale first, then the velocity (the order the
            // captures were made with).
            s->position = s->position + exitVelocity * (dt / timeScale);
            NoteGeometryChanged();
        }
        // Shrinks in a straight line to nothing: 0.25 left on the timer gives half of baseScale.
        s->scale = s->baseScale * 2.0f * s->timer;
        ApplyScale(s->scale);
        // Looking at the first gem is enough, since TryTakeGem refuses a second. It shrinks along
        // with its carrier, relative to its own base scale.
        if (Gems()->Count() > 0)
            if (Ref<Gem> gem = MonsterGemOf((*Gems())[0]->gem); gem.GetObject() != nullptr)
                gem->SetScale(2.0f * s->timer * gem->GetBaseScale());
        return;
    }
    Release();
}

void Monster::UpdateFrameAnimation(float dt)
{
    MonsterState* s = State();
    if (frameCount < 2 || s->stateNumber == kMonsterHurt)
        return;
    s->frameTimer += dt;
    if (s->frameTimer >= frameTime)
    {
        // Starting again from zero means at most one new frame per step, however long dt was.
        s->frameTimer = 0.0f;
        s->frame = s->frame + 1;
        // With a frameCount of 4 the sequence is 0, 1, 2, 3, 0, counted from firstFrame.
        if (s->frame >= frameCount)
            s->frame = 0;
        SetFrame(firstFrame + s->frame);
    }
}

void Monster::Die()
{
    Ref<Monster> self(this);
    GameStatus::get_Instance()->OnMonsterKilled(self);
    PlayDeathEffect();
    // The gems must go back to their pile before Release hands the monster to the manager.
    ReleaseGems();
    if (VeltoEngine::Object::Exists(wave))
        wave->OnMonsterKilled();
    MonsterPlaySound(deathSound);
    Release();
}

void Monster::Release()
{
    MonsterManager::get_Instance()->Release(Ref<Monster>(this));
    // This flag stops WalkStep and makes TryTakeGem refuse from now on.
    State()->released = true;
}

void Monster::ResetFromTemplate(Ref<Monster> source, Ref<ScaleObjGrow> sourceEffect)
{
    dropPrefab = nullptr;
    monsterType = source->monsterType;
    healthDrainTime = source->healthDrainTime;
    speed = source->speed;
    // Setup divides the floor by 100 like the speed; the pooled copy's own
    // value is already divided, so it comes from the template too.
    minSpeed = source->minSpeed;
    maxHealth = source->maxHealth;
    minScale = source->minScale;
    radius = source->radius;
    firstFrame = source->firstFrame;
    shadowFrame = source->shadowFrame;
    frameCount = source->frameCount;
    frameTime = source->frameTime;
    centerOffset = source->centerOffset;
    exitVelocity = source->exitVelocity;
    deathSound = source->deathSound;
    hitSound = source->hitSound;
    deathEffect = source->deathEffect;
    // The fresh state must be in place before Setup, which writes health, scale and hop speed into
    // it.
    state = MonsterState::MakeInitial();
    NoteGeometryChanged();
    Modifiers()->Clear();
    jump = New<MonsterJump>();
    areaSlow = SpeedModifier::Make(1.0f, 0.0f);
    Gems()->Clear();
    // Cleared so that the copy cannot tick on half-restored values; Activate sets it again.
    started = false;
    tickCount = 0;
    vertexColors = Array<VeltoEngine::Color>::New(4);
    if (VeltoEngine::Object::Exists(body))
        body->get_transform()->set_localScale(Vector3::One());
    // A prefab without a scale-in effect gives its copies none either.
    if (VeltoEngine::Object::Exists(sourceEffect))
    {
        // Added before Setup, which takes baseScale from the effect's target.
        spawnEffect = get_gameObject()->AddComponent<ScaleObjGrow>();
        spawnEffect->CopySettingsFrom(sourceEffect);
    }
    Setup();
    Activate();
}

void Monster::PauseSpawnEffect()
{
    // A pause lasts only while the monster does not walk, because WalkStep destroys an effect it
    // finds disabled.
    if (VeltoEngine::Object::Exists(spawnEffect))
        spawnEffect->set_enabled(false);
}

void Monster::ResumeSpawnEffect()
{
    if (VeltoEngine::Object::Exists(spawnEffect))
        spawnEffect->set_enabled(true);
}

} // namespace tovanix
