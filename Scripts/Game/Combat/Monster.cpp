/*
 * Holds a monster's run-time state and applies what other code does to it: damage, slows, stuns,
 * throws, path changes and health scaling. The state sits in one MonsterState record that State()
 * makes on first use, so these calls work before Setup has run. Calls that move a monster off its
 * walk only choose a state number and fill in the data for it (a MonsterJump, a timer, a
 * velocity); the per-step update works from those. Damage goes through ApplyDamage, which also
 * sets how fast the shown health follows. The rest turns the state into sprite frames, overlay,
 * alpha and health bar.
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

// The frame's texture coordinates on a quad of the monster; a prefab may
// lack the quad, and a scene without a sprite batch draws no sprites.
void MonsterShowFrame(Ref<VeltoEngine::MeshFilter> quad, int32_t frame)
{
    if (!VeltoEngine::Object::Exists(quad))
        return;
    Ref<SpriteManager> sprites = SpriteManager::get_Instance();
    if (VeltoEngine::Object::Exists(sprites))
        quad->get_mesh()->set_uv(sprites->GetFrameUVs(frame));
}

} // namespace

// ---- HealthBarStrip ----
bool HealthBarStrip::IsShown()
{
    return get_gameObject()->get_activeSelf();
}

void HealthBarStrip::SetShown(bool shown)
{
    get_gameObject()->SetActive(shown);
}

void HealthBarStrip::SetFraction(float fraction)
{
    // The cast drops the fraction, so the last frame needs a full 1.0. With 8 frames of width
    // 0.125, a fraction of 0.5 gives 3.5, frame 3, and u from 0.375 to 0.5; 1.0 gives frame 7 and
    // u from 0.875 to 1.0.
    const int32_t index = static_cast<int32_t>(static_cast<float>(frames - 1) * fraction);
    // frameIndex starts at -1, which no fraction from 0 to 1 yields, so the first call writes the
    // coordinates even for frame 0.
    if (index == frameIndex)
        return;
    frameIndex = index;
    leftU = static_cast<float>(index) * frameWidth;
    rightU = static_cast<float>(index + 1) * frameWidth;
    WriteFrameUVs();
}

void HealthBarStrip::WriteFrameUVs()
{
    Ref<VeltoEngine::MeshFilter> filter = GetComponent<VeltoEngine::MeshFilter>();
    if (!VeltoEngine::Object::Exists(filter))
        return;
    Ref<VeltoEngine::Mesh> quad = filter->get_mesh();
    Ref<Array<Vector3>> corners = quad->get_vertices();
    Ref<Array<VeltoEngine::Vector2>> uvs = quad->get_uv();
    const int32_t count = corners->Count();
    // The loops below index both arrays with one counter and read corner 0 up front, so an empty
    // quad or arrays of unequal length are left as they are.
    if (count == 0 || uvs->Count() != count)
        return;
    // Left and right are told apart by position, so the quad's vertex order
    // does not matter.
    float minX = (*corners)[0].x;
    float maxX = minX;
    for (int32_t i = 1; i < count; ++i)
    {
        minX = std::fmin(minX, (*corners)[i].x);
        maxX = std::fmax(maxX, (*corners)[i].x);
    }
    const float middle = 0.5f * (minX + maxX);
    for (int32_t i = 0; i < count; ++i)
        (*uvs)[i].x = (*corners)[i].x < middle ? leftU : rightU;
    quad->set_uv(uvs);
}

void HealthBarStrip::DescribeClass(ambrel::ClassBuilder<HealthBarStrip>& c)
{
    // These three follow from the last fraction shown and are not serialized; a new strip starts
    // at frame -1 and works them out again.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(HealthBarStrip, frames)
        .VELTO_FIELD(HealthBarStrip, frameWidth)
        .VELTO_FIELD(HealthBarStrip, frameIndex, kRunTime)
        .VELTO_FIELD(HealthBarStrip, leftU, kRunTime)
        .VELTO_FIELD(HealthBarStrip, rightU, kRunTime)
        .VELTO_METHOD(HealthBarStrip, IsShown)
        .VELTO_METHOD(HealthBarStrip, SetShown)
        .VELTO_METHOD(HealthBarStrip, SetFraction);
}

// ---- MonsterState ----
Ref<MonsterState> MonsterState::MakeInitial()
{
    Ref<MonsterState> fresh = New<MonsterState>();
    fresh->pathName = Text("");
    fresh->waveName = Text("");
    return fresh;
}

void MonsterState::DescribeClass(ambrel::ClassBuilder<MonsterState>& c)
{
    c.VELTO_FIELD(MonsterState, alive)
        .VELTO_FIELD(MonsterState, released)
        .VELTO_FIELD(MonsterState, hopRising)
        .VELTO_FIELD(MonsterState, isBoss)
        .VELTO_FIELD(MonsterState, gemTarget)
        .VELTO_FIELD(MonsterState, waveNumber)
        .VELTO_FIELD(MonsterState, frame)
        .VELTO_FIELD(MonsterState, drainRate)
        .VELTO_FIELD(MonsterState, progress)
        .VELTO_FIELD(MonsterState, shownHealth)
        .VELTO_FIELD(MonsterState, health)
        .VELTO_FIELD(MonsterState, reward)
        .VELTO_FIELD(MonsterState, hopHeight)
        .VELTO_FIELD(MonsterState, hopSpeed)
        .VELTO_FIELD(MonsterState, verticalVelocity)
        .VELTO_FIELD(MonsterState, hopWait)
        .VELTO_FIELD(MonsterState, scale)
        .VELTO_FIELD(MonsterState, spinAngle)
        .VELTO_FIELD(MonsterState, baseScale)
        .VELTO_FIELD(MonsterState, timer)
        .VELTO_FIELD(MonsterState, frameTimer)
        .VELTO_FIELD(MonsterState, returnDuration)
        .VELTO_FIELD(MonsterState, spinSpeed)
        .VELTO_FIELD(MonsterState, hurtTimer)
        .VELTO_FIELD(MonsterState, pathName)
        .VELTO_FIELD(MonsterState, waveName)
        .VELTO_FIELD(MonsterState, stateNumber)
        .VELTO_FIELD(MonsterState, resumeState)
        .VELTO_FIELD(MonsterState, initialScale)
        .VELTO_FIELD(MonsterState, workPosition)
        .VELTO_FIELD(MonsterState, hopBase)
        .VELTO_FIELD(MonsterState, position)
        .VELTO_FIELD(MonsterState, displayPosition)
        .VELTO_FIELD(MonsterState, velocity);
}

// ---- records ----
MonsterState* Monster::State()
{
    // A fresh record brings its own position and scale, so the centre and hit radius may differ
    // from what was last indexed. The field owns the record: a pointer from here must not be kept
    // across an assignment to `state`.
    if (state.GetObject() == nullptr)
    {
        state = MonsterState::MakeInitial();
        NoteGeometryChanged();
    }
    return state.Get();
}

Monster::ModifierList* Monster::Modifiers()
{
    if (speedModifiers.GetObject() == nullptr)
        speedModifiers = New<ModifierList>();
    return speedModifiers.Get();
}

Monster::GemList* Monster::Gems()
{
    if (carriedGems.GetObject() == nullptr)
        carriedGems = New<GemList>();
    return carriedGems.Get();
}

MonsterJump* Monster::Jump()
{
    if (jump.GetObject() == nullptr)
        jump = New<MonsterJump>();
    return jump.Get();
}

SpeedModifier* Monster::AreaSlow()
{
    // Factor 1 with no time left is the idle slow, which IsSlowed does not count. Make takes the
    // factor first, while ApplyAreaSlow takes the time first.
    if (areaSlow.GetObject() == nullptr)
        areaSlow = SpeedModifier::Make(1.0f, 0.0f);
    return areaSlow.Get();
}

void Monster::Start()
{
    // A monster the wave started at its spawn has run both already.
    if (started)
        return;
    Setup();
    Activate();
}

// ---- queries ----
Vector3 Monster::GetCenter()
{
    // Uses the position in the state record, whereas GetPosition reads the transform.
    return State()->position + centerOffset;
}

float Monster::GetRadius()
{
    return radius * State()->scale;
}

Vector3 Monster::GetPosition()
{
    return get_transform()->get_position();
}

bool Monster::IsSlowed()
{
    return Modifiers()->Count() > 0 || AreaSlow()->timeLeft > 0.0f;
}

// ---- damage ----
bool Monster::ApplyDamage(float amount)
{
    MonsterState* s = State();
    // Written as a negated comparison so that a NaN health is refused along with 0. Since a dead
    // monster is refused here, a second hit cannot report the same kill again.
    if (s->released || !(s->health > 0.0f))
        return false;
    s->health -= amount;
    // The drain rate closes the whole gap between shown and real health in healthDrainTime. Shown
    // 10, health 10 and a hit of 4 over 1 second give health 6 and rate 4. It is taken before the
    // clamp to 0, so overkill drains faster: health 3 hit for 10 gives a rate of 10.
    s->drainRate = (s->shownHealth - s->health) / healthDrainTime;
    if (s->health <= 0.0f)
    {
        s->health = 0.0f;
        return true;
    }
    return false;
}

bool Monster::TakeDamageAndSlow(float amount, float slowTime, float slowFactor)
{
    // ApplyDamage returns false both for a survivor and for a monster that was already dead or
    // released. This test separates the two, so that a dead one gets no slow added.
    if (State()->released || !(State()->health > 0.0f))
        return false;
    if (ApplyDamage(amount))
        return true; // a killing hit never slows
    if (slowTime > 0.0f)
    {
        Modifiers()->Add(SpeedModifier::Make(slowFactor, slowTime));
        // Timed slows pile up in the list, but the look has to change just for the first; with a
        // second one running it is already on.
        if (Modifiers()->Count() == 1)
            SetSlowed(true);
    }
    return false;
}

bool Monster::TakeDamageAndStun(float amount)
{
    // The stun is entered before the damage is dealt, so it applies even when this hit kills.
    EnterHurt();
    return TakeDamageAndSlow(amount, 0.0f, 0.0f);
}

void Monster::EnterHurt()
{
    MonsterState* s = State();
    // A hit during a stun only restarts the timer. Saving the state again would store kMonsterHurt
    // in resumeState, and the end of the stun would lead back into the stun.
    if (s->stateNumber != kMonsterHurt)
    {
        s->resumeState = s->stateNumber;
        s->stateNumber = kMonsterHurt;
        // SetHurt reads this field, so it must be set first. With firstFrame 8 and frameCount 4
        // the hurt picture is sheet frame 12.
        s->frame = frameCount;
        SetHurt(true);
    }
    s->hurtTimer = stunTime;
}

void Monster::ApplyAreaSlow(float time, float factor)
{
    // There is one area slow per monster: a new one replaces the factor and time of the last
    // instead of adding to the list.
    AreaSlow()->factor = factor;
    AreaSlow()->timeLeft = time;
    SetSlowed(true);
}

bool Monster::ThrowSpinning(Vector3 origin)
{
    MonsterState* s = State();
    // Only the two lowest states, returning to the path and on the path, can be thrown from; a
    // monster that is jumping, hurt or exiting is refused, as is a boss.
    if (s->isBoss || s->stateNumber > kMonsterOnPath)
        return false;
    ReleaseGems();
    MonsterJump* j = Jump();
    j->height = 1.5f;
    j->distance = 1.5f;
    // The throw leads away from the origin along the ground, turned by up to 45 degrees to either
    // side so that a group does not fly off in one line.
    Vector3 away = s->position - origin;
    away.y = 0.0f;
    const float turn = VeltoEngine::Random::Range(-45.0f, 45.0f);
    away = VeltoEngine::Quaternion::RotateVector(VeltoEngine::Quaternion::AngleAxis(turn, Vector3::Up()), away);
    j->direction = Vector3::NormalizeVector(away);
    j->target = s->position + j->direction * j->distance;
    j->timeLeft = 1.0f;
    j->duration = 1.0f;
    // The flight lasts 1 second, so the speed equals the distance: 1.5 units in 1 second.
    j->speed = j->distance;
    s->stateNumber = kMonsterThrown;
    s->spinSpeed = VeltoEngine::Random::RangeInt(0, 100) < 50 ? -800.0f : 800.0f;
    return true;
}

// ---- path and wave ----
void Monster::SetPath(Ref<RNS> value)
{
    path = value;
    pathObject = value->get_gameObject();
    State()->pathName = pathObject->get_name();
    // A new path starts at its beginning. Callers that want another progress must set it after
    // this call, as SwitchPathKeepProgress and LaunchOntoPath do.
    State()->progress = 0.0f;
}

void Monster::SetPathObject(Ref<VeltoEngine::GameObject> value, bool snap)
{
    SetPath(value->GetComponent<RNS>());
    if (snap)
    {
        // SetPath has just set progress to 0, so the snap puts the monster at the path's start.
        // Without it the monster stays where it stands.
        State()->position = path->GetPointAtNormalized(State()->progress);
        NoteGeometryChanged();
    }
}

void Monster::SwitchPathKeepProgress(Ref<VeltoEngine::GameObject> value)
{
    // Read before SetPath clears it. What carries over is the fraction, not the distance: 0.4 of
    // the old path becomes 0.4 of the new one, however long each is.
    const float kept = State()->progress;
    SetPath(value->GetComponent<RNS>());
    State()->progress = kept;
}

void Monster::SetWave(Ref<Wave> value)
{
    wave = value;
    State()->waveName = value->get_gameObject()->get_name();
}

void Monster::KnockOffPath(float angle, float speedValue)
{
    MonsterState* s = State();
    s->stateNumber = kMonsterReturningToPath;
    // Set together with stateNumber so that resumeState no longer names a state from before the
    // knock.
    s->resumeState = kMonsterReturningToPath;
    s->timer = s->returnDuration;
    const Vector3 turned =
        VeltoEngine::Quaternion::RotateVector(VeltoEngine::Quaternion::AngleAxis(angle, Vector3::Up()), s->velocity);
    // speedValue multiplies the current velocity rather than replacing its length: a velocity of
    // length 1 and a value of 2 give length 2.
    s->velocity = turned * speedValue;
}

void Monster::LaunchOntoPath(Ref<VeltoEngine::GameObject> target, float progressCentre, float progressSpread,
                             float height, float time)
{
    MonsterState* s = State();
    // The jump starts from the end of the old path, so that point must be read before
    // SetPathObject swaps the path. The old path must be set.
    s->progress = 1.0f;
    s->position = path->GetPointAtNormalized(1.0f);
    NoteGeometryChanged();
    SetPathObject(target, false);
    // Centre 0.9 and spread 0.2 pick from 0.7 to 1.1, and the clamp holds the landing point on the
    // path.
    s->progress = VeltoEngine::Mathf::ClampFloat(
        progressCentre + VeltoEngine::Random::Range(-progressSpread, progressSpread), 0.0f, 1.0f);
    MonsterJump* j = Jump();
    j->target = path->GetPointAtNormalized(s->progress);
    j->direction = j->target - s->position;
    // The length has to be taken before the direction is normalized, since the speed below needs
    // it: 3 units in 2 seconds give 1.5. The time must not be 0.
    j->distance = Vector3::LengthOfVector(j->direction);
    j->direction = Vector3::NormalizeVector(j->direction);
    j->timeLeft = time;
    j->duration = time;
    j->height = height;
    j->speed = j->distance / time;
    s->stateNumber = kMonsterLaunched;
}

void Monster::ScaleMaxHealth(float factor)
{
    maxHealth *= factor;
    // Raising the maximum also heals fully, and shown health jumps along so the bar has nothing to
    // drain. A maximum of 10 scaled by 1.5 leaves all three values at 15.
    State()->shownHealth = maxHealth;
    State()->health = maxHealth;
}

void Monster::AddMaxHealth(float amount)
{
    maxHealth += amount;
    State()->shownHealth = maxHealth;
    State()->health = maxHealth;
}

// ---- presentation ----
void Monster::SetFrame(int32_t frame)
{
    MonsterShowFrame(bodyMesh, frame);
    MonsterShowFrame(shadowMesh, shadowFrame);
}

void Monster::SetHurt(bool on)
{
    if (on)
        SetFrame(firstFrame + State()->frame);
}

void Monster::ApplyScale(float value)
{
    // Every scale change of the hit radius is applied here.
    NoteGeometryChanged();
    // A 3D model keeps its size. The geometry note comes before this return because GetRadius
    // multiplies by the state's scale for such a monster too.
    if (VeltoEngine::Object::Exists(modelRenderer))
        return;
    const Vector3 scaled(value, value, value);
    if (VeltoEngine::Object::Exists(body))
        body->get_transform()->set_localScale(scaled);
    // A hidden overlay is skipped here; SetSlowed gives it the current scale when it turns it on.
    if (VeltoEngine::Object::Exists(slowOverlay) && slowOverlay->get_activeSelf())
        slowOverlay->get_transform()->set_localScale(scaled);
}

void Monster::SetSlowed(bool on)
{
    if (!VeltoEngine::Object::Exists(slowOverlay))
        return;
    if (on)
    {
        if (!slowOverlay->get_activeSelf())
        {
            slowOverlay->SetActive(true);
            const float s = State()->scale;
            slowOverlay->get_transform()->set_localScale(Vector3(s, s, s));
        }
    }
    else if (slowOverlay->get_activeSelf())
    {
        slowOverlay->SetActive(false);
    }
}

void Monster::SetVisible(bool on)
{
    // This flag is more than looks: a boss that is not alive refuses gems, and a walking step is
    // not taken.
    State()->alive = on;
    if (VeltoEngine::Object::Exists(modelRenderer))
        modelRenderer->set_enabled(on);
}

void Monster::PlayDeathEffect()
{
    if (deathEffect == 0)
        return;
    Ref<FxManager> effects = FxManager::get_Instance();
    if (VeltoEngine::Object::Exists(effects))
        effects->PlayAt(deathEffect, State()->displayPosition + effectOffset);
}

void Monster::SetAlpha(float alpha)
{
    if (vertexColors.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < vertexColors->Count(); ++i)
        (*vertexColors)[i].a = alpha;
    if (VeltoEngine::Object::Exists(shadowMesh))
        shadowMesh->get_mesh()->set_colors(vertexColors);
}

void Monster::DestroyOwnedMeshes()
{
    if (ownedMeshes.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < ownedMeshes->Count(); ++i)
        if (VeltoEngine::Object::Exists((*ownedMeshes)[i]))
            VeltoEngine::Object::Destroy((*ownedMeshes)[i], 0.0f);
    // Dropping the array makes a second call do nothing.
    ownedMeshes = nullptr;
}

void Monster::UpdateHealthBar()
{
    if (!VeltoEngine::Object::Exists(healthBar))
        return;
    MonsterState* s = State();
    // The debug window carries the player's show-health-bars setting; without
    // a window it is off.
    const bool barsOn = DebugWindow::HasLiveInstance() && DebugWindow::get_Instance()->showHealthBars;
    // The exact comparison with maxHealth works because a full heal assigns that very value. A
    // monster at full health or at 0 shows no bar; 4 of 10 shows frame 2 of 8.
    if (barsOn && s->health > 0.0f && s->health != maxHealth)
    {
        if (!healthBar->IsShown())
            healthBar->SetShown(true);
        healthBar->SetFraction(s->health / maxHealth);
    }
    else if (healthBar->IsShown())
    {
        healthBar->SetShown(false);
    }
}

void Monster::ResetHealth()
{
    MonsterState* s = State();
    s->health = maxHealth;
    if (VeltoEngine::Object::Exists(healthBar))
        healthBar->SetShown(false);
    // shownHealth is not touched, so the rate turns negative when it lies below the maximum: shown
    // 0, maximum 10 and a drain time of 1 give -10.
    s->drainRate = (s->shownHealth - s->health) / healthDrainTime;
}

} // namespace tovanix
