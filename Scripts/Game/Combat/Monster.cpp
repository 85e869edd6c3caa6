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

Ref<System::String> MonsterKey(Ref<System::String> key, const char* suffix)
{
    return Text(Utf8(key) + suffix);
}

Ref<System::String> MonsterIndexedKey(Ref<System::String> key, const char* suffix, int32_t index)
{
    return Text(Utf8(key) + suffix + std::to_string(index));
}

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

constexpr const char* kGemCountSuffix = "_gems";
constexpr const char* kJumpSuffix = "_jump";
constexpr const char* kModifierCountSuffix = "_slows";
constexpr const char* kModifierFactorSuffix = "_slowFactor";
constexpr const char* kModifierTimeSuffix = "_slowTime";
constexpr const char* kEffectSuffix = "_pop";
constexpr const char* kEffectFlagSuffix = "_popOn";
constexpr const char* kAreaFactorSuffix = "_areaFactor";
constexpr const char* kAreaTimeSuffix = "_areaTime";
constexpr const char* kSpinSuffix = "_spin";
// Bounds of a saved monster's slows: far more than towers stack in play.
constexpr int32_t kMostSavedSlows = 64;
constexpr float kMostSlowFactor = 1.0e3f;
constexpr float kMostSlowTime = 1.0e6f;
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
    const int32_t index = static_cast<int32_t>(static_cast<float>(frames - 1) * fraction);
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
    if (s->released || !(s->health > 0.0f))
        return false;
    s->health -= amount;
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
    if (State()->released || !(State()->health > 0.0f))
        return false;
    if (ApplyDamage(amount))
        return true; // a killing hit never slows
    if (slowTime > 0.0f)
    {
        Modifiers()->Add(SpeedModifier::Make(slowFactor, slowTime));
        if (Modifiers()->Count() == 1)
            SetSlowed(true);
    }
    return false;
}

bool Monster::TakeDamageAndStun(float amount)
{
    EnterHurt();
    return TakeDamageAndSlow(amount, 0.0f, 0.0f);
}

void Monster::EnterHurt()
{
    MonsterState* s = State();
    if (s->stateNumber != kMonsterHurt)
    {
        s->resumeState = s->stateNumber;
        s->stateNumber = kMonsterHurt;
        s->frame = frameCount;
        SetHurt(true);
    }
    s->hurtTimer = stunTime;
}

void Monster::ApplyAreaSlow(float time, float factor)
{
    AreaSlow()->factor = factor;
    AreaSlow()->timeLeft = time;
    SetSlowed(true);
}

bool Monster::ThrowSpinning(Vector3 origin)
{
    MonsterState* s = State();
    if (s->isBoss || s->stateNumber > kMonsterOnPath)
        return false;
    ReleaseGems();
    MonsterJump* j = Jump();
    j->height = 1.5f;
    j->distance = 1.5f;
    Vector3 away = s->position - origin;
    away.y = 0.0f;
    const float turn = VeltoEngine::Random::Range(-45.0f, 45.0f);
    away = VeltoEngine::Quaternion::RotateVector(VeltoEngine::Quaternion::AngleAxis(turn, Vector3::Up()), away);
    j->direction = Vector3::NormalizeVector(away);
    j->target = s->position + j->direction * j->distance;
    j->timeLeft = 1.0f;
    j->duration = 1.0f;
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
    State()->progress = 0.0f;
}

void Monster::SetPathObject(Ref<VeltoEngine::GameObject> value, bool snap)
{
    SetPath(value->GetComponent<RNS>());
    if (snap)
    {
        State()->position = path->GetPointAtNormalized(State()->progress);
        NoteGeometryChanged();
    }
}

void Monster::SwitchPathKeepProgress(Ref<VeltoEngine::GameObject> value)
{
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
    s->resumeState = kMonsterReturningToPath;
    s->timer = s->returnDuration;
    const Vector3 turned =
        VeltoEngine::Quaternion::RotateVector(VeltoEngine::Quaternion::AngleAxis(angle, Vector3::Up()), s->velocity);
    s->velocity = turned * speedValue;
}

void Monster::LaunchOntoPath(Ref<VeltoEngine::GameObject> target, float progressCentre, float progressSpread,
                             float height, float time)
{
    MonsterState* s = State();
    s->progress = 1.0f;
    s->position = path->GetPointAtNormalized(1.0f);
    NoteGeometryChanged();
    SetPathObject(target, false);
    s->progress = VeltoEngine::Mathf::ClampFloat(
        progressCentre + VeltoEngine::Random::Range(-progressSpread, progressSpread), 0.0f, 1.0f);
    MonsterJump* j = Jump();
    j->target = path->GetPointAtNormalized(s->progress);
    j->direction = j->target - s->position;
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
    State()->shownHealth = maxHealth;
    State()->health = maxHealth;
}

void Monster::AddMaxHealth(float amount)
{
    maxHealth += amount;
    State()->shownHealth = maxHealth;
    State()->health = maxHealth;
}

// ---- gems ----
bool Monster::TryTakeGem(Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile)
{
    MonsterState* s = State();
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
    if (VeltoEngine::Object::Exists(spawnEffect))
        s->baseScale = spawnEffect->target;
    s->shownHealth = maxHealth;
    s->health = maxHealth;
    s->initialScale = cachedTransform->get_localScale();
    s->hopSpeed = std::sqrt(s->hopHeight * 19.62f);
    s->verticalVelocity = s->hopSpeed;
    speed /= 100.0f;
    minSpeed /= 100.0f;
    GameStatus::get_Instance()->OnMonsterSpawned(Ref<Monster>(this));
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
    if (levelState != kLevelPaused)
    {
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
    return std::fmax(s->baseScale * s->shownHealth / maxHealth, minScale);
}

void Monster::DestroySpawnEffect()
{
    if (VeltoEngine::Object::Exists(spawnEffect))
        VeltoEngine::Object::Destroy(spawnEffect, 0.0f);
    spawnEffect = nullptr;
}

bool Monster::WalkStep(float dt, bool returning)
{
    MonsterState* s = State();
    if (!s->alive || s->released)
        return false;
    UpdateFrameAnimation(dt);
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
        s->shownHealth -= s->drainRate * dt;
        const bool reached = s->drainRate > 0.0f ? s->shownHealth <= s->health : s->shownHealth >= s->health;
        if (reached)
        {
            s->shownHealth = s->health;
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
            area->timeLeft -= dt;
            factor = area->factor;
        }
        ModifierList* modifiers = Modifiers();
        for (int32_t i = modifiers->Count() - 1; i >= 0; --i)
        {
            SpeedModifier* modifier = (*modifiers)[i].Get();
            modifier->timeLeft -= dt;
            if (modifier->timeLeft > 0.0f)
                factor *= modifier->factor;
            else
                modifiers->RemoveAt(i);
        }
        const float effective = std::fmax(factor * speed, minSpeed);
        s->progress += effective * dt / length;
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
    s->workPosition = j->target;
    MonsterSnapToGround(s->workPosition);
    if (hasModel)
        modelRenderer->get_transform()->get_parent()->set_localPosition(Vector3::Zero());
    s->position = s->workPosition;
    NoteGeometryChanged();
    s->stateNumber = s->stateNumber == kMonsterLaunched ? kMonsterOnPath : kMonsterLandedOffPath;
}

void Monster::StartHop()
{
    MonsterState* s = State();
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
        s->workPosition.y += s->verticalVelocity * dt + 0.5f * -kGravity * dt * dt;
        s->verticalVelocity += -kGravity * dt;
        if (s->verticalVelocity <= 0.0f)
        {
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
        s->scale = s->baseScale * 2.0f * s->timer;
        ApplyScale(s->scale);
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
        s->frameTimer = 0.0f;
        s->frame = s->frame + 1;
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
    ReleaseGems();
    if (VeltoEngine::Object::Exists(wave))
        wave->OnMonsterKilled();
    MonsterPlaySound(deathSound);
    Release();
}

void Monster::Release()
{
    MonsterManager::get_Instance()->Release(Ref<Monster>(this));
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
    state = MonsterState::MakeInitial();
    NoteGeometryChanged();
    Modifiers()->Clear();
    jump = New<MonsterJump>();
    areaSlow = SpeedModifier::Make(1.0f, 0.0f);
    Gems()->Clear();
    started = false;
    tickCount = 0;
    vertexColors = Array<VeltoEngine::Color>::New(4);
    if (VeltoEngine::Object::Exists(body))
        body->get_transform()->set_localScale(Vector3::One());
    // A prefab without a scale-in effect gives its copies none either.
    if (VeltoEngine::Object::Exists(sourceEffect))
    {
        spawnEffect = get_gameObject()->AddComponent<ScaleObjGrow>();
        spawnEffect->CopySettingsFrom(sourceEffect);
    }
    Setup();
    Activate();
}

void Monster::PauseSpawnEffect()
{
    if (VeltoEngine::Object::Exists(spawnEffect))
        spawnEffect->set_enabled(false);
}

void Monster::ResumeSpawnEffect()
{
    if (VeltoEngine::Object::Exists(spawnEffect))
        spawnEffect->set_enabled(true);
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
    if (VeltoEngine::Object::Exists(modelRenderer))
        return;
    const Vector3 scaled(value, value, value);
    if (VeltoEngine::Object::Exists(body))
        body->get_transform()->set_localScale(scaled);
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
    s->drainRate = (s->shownHealth - s->health) / healthDrainTime;
}

// ---- saving ----
void Monster::SaveState(Ref<System::String> key)
{
    PrefsXml::StoreObject(key, Ref<System::Object>(State()));
    GemList* gems = Gems();
    HelperClass::SaveInt(gems->Count(), MonsterKey(key, kGemCountSuffix));
    for (int32_t i = 0; i < gems->Count(); ++i)
        (*gems)[i]->Save(key, i);
    PrefsXml::StoreObject(MonsterKey(key, kJumpSuffix), Ref<System::Object>(Jump()));
    ModifierList* modifiers = Modifiers();
    HelperClass::SaveInt(modifiers->Count(), MonsterKey(key, kModifierCountSuffix));
    for (int32_t i = 0; i < modifiers->Count(); ++i)
    {
        HelperClass::SaveFloat((*modifiers)[i]->factor, MonsterIndexedKey(key, kModifierFactorSuffix, i));
        HelperClass::SaveFloat((*modifiers)[i]->timeLeft, MonsterIndexedKey(key, kModifierTimeSuffix, i));
    }
    if (VeltoEngine::Object::Exists(spawnEffect) && spawnEffect->get_enabled())
    {
        HelperClass::SaveInt(1, MonsterKey(key, kEffectFlagSuffix));
        spawnEffect->SaveState(MonsterKey(key, kEffectSuffix));
    }
    HelperClass::SaveFloat(AreaSlow()->factor, MonsterKey(key, kAreaFactorSuffix));
    HelperClass::SaveFloat(AreaSlow()->timeLeft, MonsterKey(key, kAreaTimeSuffix));
    HelperClass::SaveFloat(State()->spinSpeed, MonsterKey(key, kSpinSuffix));
}

void Monster::LoadState(Ref<System::String> key, Ref<MonsterState> saved)
{
    state = saved;
    NoteGeometryChanged();
    MonsterState* s = State();
    Ref<VeltoEngine::GameObject> savedPath = MonsterManager::FindLevelPath(s->pathName);
    if (VeltoEngine::Object::Exists(savedPath))
        SwitchPathKeepProgress(savedPath);
    else
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Saved monster on an unknown path: " + Utf8(s->pathName)),
                                                  Ref<VeltoEngine::Object>(this));
    get_transform()->set_position(s->position);
    // The counts are outside data: no more gems than the level's pile holds,
    // no more slows than kMostSavedSlows, and the reading stops at the first
    // entry that is absent (one error for the record, none per entry).
    Ref<Level> level = Level::get_Instance();
    Ref<GemsPool> pile = VeltoEngine::Object::Exists(level) ? level->GetGemsPool() : nullptr;
    Ref<System::String> gemCountKey = MonsterKey(key, kGemCountSuffix);
    std::string gemDamage;
    const int32_t gemCount =
        SaveManager::CheckSavedNumber(HelperClass::TakeInt(gemCountKey), 0,
                                      VeltoEngine::Object::Exists(pile) ? pile->capacity : 0, "count", gemDamage);
    Gems()->Clear();
    for (int32_t i = 0; i < gemCount; ++i)
    {
        if (!SaveManager::HasKey(CarriedGem::PileKey(key, i)))
        {
            if (gemDamage.empty())
                gemDamage = "gem " + std::to_string(i) + " of " + std::to_string(gemCount) + " is absent";
            break;
        }
        if (!CarriedGem::Load(Ref<Monster>(this), key, i))
            break;
    }
    SaveManager::ReportDamagedRecord(gemCountKey, gemDamage);
    Ref<System::String> jumpKey = MonsterKey(key, kJumpSuffix);
    Ref<MonsterJump> savedJump = As<MonsterJump>(SaveManager::ReadRecordOrReset(jumpKey, TypeOf<MonsterJump>()));
    SaveManager::DeleteKey(jumpKey);
    jump = savedJump.GetObject() != nullptr ? savedJump : New<MonsterJump>();
    Modifiers()->Clear();
    Ref<System::String> modifierCountKey = MonsterKey(key, kModifierCountSuffix);
    std::string slowDamage;
    const int32_t modifierCount =
        SaveManager::CheckSavedNumber(HelperClass::TakeInt(modifierCountKey), 0, kMostSavedSlows, "count", slowDamage);
    for (int32_t i = 0; i < modifierCount; ++i)
    {
        Ref<System::String> factorKey = MonsterIndexedKey(key, kModifierFactorSuffix, i);
        if (!SaveManager::HasKey(factorKey))
        {
            if (slowDamage.empty())
                slowDamage = "slow " + std::to_string(i) + " of " + std::to_string(modifierCount) + " is absent";
            break;
        }
        const float factor = SaveManager::CheckSavedNumber(HelperClass::TakeFloat(factorKey), 0.0f, kMostSlowFactor,
                                                           1.0f, "slowFactor", slowDamage);
        const float timeLeft =
            SaveManager::CheckSavedNumber(HelperClass::TakeFloat(MonsterIndexedKey(key, kModifierTimeSuffix, i)), 0.0f,
                                          kMostSlowTime, 0.0f, "slowTime", slowDamage);
        Modifiers()->Add(SpeedModifier::Make(factor, timeLeft));
    }
    SaveManager::ReportDamagedRecord(modifierCountKey, slowDamage);
    const bool effectOn = HelperClass::TakeInt(MonsterKey(key, kEffectFlagSuffix)) != 0;
    if (VeltoEngine::Object::Exists(spawnEffect))
    {
        if (effectOn)
            spawnEffect->LoadState(MonsterKey(key, kEffectSuffix));
        else
            DestroySpawnEffect();
    }
    // A factor or time that is not a number would carry into the position.
    auto takeChecked = [&](const char* suffix, float low, float high, float fallback)
    {
        Ref<System::String> entry = MonsterKey(key, suffix);
        std::string damage;
        const float value =
            SaveManager::CheckSavedNumber(HelperClass::TakeFloat(entry), low, high, fallback, "value", damage);
        SaveManager::ReportDamagedRecord(entry, damage);
        return value;
    };
    AreaSlow()->factor = takeChecked(kAreaFactorSuffix, 0.0f, kMostSlowFactor, 1.0f);
    AreaSlow()->timeLeft = takeChecked(kAreaTimeSuffix, -kMostSlowTime, kMostSlowTime, 0.0f);
    s->spinSpeed = takeChecked(kSpinSuffix, -kMostSlowTime, kMostSlowTime, 0.0f);
    ApplyScale(s->scale);
}

void Monster::DrawGizmos()
{
    // The outline shows the body's scaled circle for every monster, also for
    // the boss, whose hit radius does not scale.
    EffectGizmos::DrawSphere(GetCenter(), radius * State()->scale);
}

void Monster::DescribeClass(ambrel::ClassBuilder<Monster>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Monster, stunTime)
        .VELTO_FIELD(Monster, speed)
        .VELTO_FIELD(Monster, minSpeed)
        .VELTO_FIELD(Monster, maxHealth)
        .VELTO_FIELD(Monster, monsterType)
        .VELTO_FIELD(Monster, healthDrainTime)
        .VELTO_FIELD(Monster, minScale)
        .VELTO_FIELD(Monster, radius)
        .VELTO_FIELD(Monster, firstFrame)
        .VELTO_FIELD(Monster, shadowFrame)
        .VELTO_FIELD(Monster, frameCount)
        .VELTO_FIELD(Monster, frameTime)
        .VELTO_FIELD(Monster, centerOffset)
        .VELTO_FIELD(Monster, exitVelocity)
        .VELTO_FIELD(Monster, deathSound)
        .VELTO_FIELD(Monster, hitSound)
        .VELTO_FIELD(Monster, spawnSound)
        .VELTO_FIELD(Monster, deathEffect)
        .VELTO_FIELD(Monster, healthBar)
        .VELTO_FIELD(Monster, shadowMesh)
        .VELTO_FIELD(Monster, slowOverlay)
        .VELTO_FIELD(Monster, body)
        .VELTO_FIELD(Monster, modelRenderer)
        .VELTO_FIELD(Monster, state, kRunTime)
        .VELTO_FIELD(Monster, spawnEffect, kRunTime)
        .VELTO_FIELD(Monster, dropPrefab)
        .VELTO_FIELD(Monster, speedModifiers, kRunTime)
        .VELTO_FIELD(Monster, cachedTransform, kRunTime)
        .VELTO_FIELD(Monster, jump, kRunTime)
        .VELTO_FIELD(Monster, areaSlow, kRunTime)
        .VELTO_FIELD(Monster, path, kRunTime)
        .VELTO_FIELD(Monster, pathObject, kRunTime)
        .VELTO_FIELD(Monster, wave, kRunTime)
        .VELTO_FIELD(Monster, carriedGems, kRunTime)
        .VELTO_FIELD(Monster, started, kRunTime)
        .VELTO_FIELD(Monster, tickCount, kRunTime)
        .VELTO_FIELD(Monster, bodyMesh, kRunTime)
        .VELTO_FIELD(Monster, bodyTransform, kRunTime)
        .VELTO_FIELD(Monster, vertexColors, kRunTime)
        .VELTO_FIELD(Monster, effectOffset, kRunTime)
        .VELTO_FIELD(Monster, ownedMeshes, kRunTime)
        .VELTO_METHOD(Monster, GetHitSound, kVirtual)
        .VELTO_METHOD(Monster, GetRadius, kVirtual)
        .VELTO_METHOD(Monster, DrawGizmos)
        .VELTO_METHOD(Monster, SetRadius, kVirtual)
        .VELTO_METHOD(Monster, Setup, kVirtual)
        .VELTO_METHOD(Monster, Activate, kVirtual)
        .VELTO_METHOD(Monster, Tick, kVirtual)
        .VELTO_METHOD(Monster, UpdateGrabbing, kVirtual)
        .VELTO_METHOD(Monster, UpdateTransforming, kVirtual)
        .VELTO_METHOD(Monster, ResetHealth, kVirtual)
        .VELTO_METHOD(Monster, TryTakeGem, kVirtual)
        .VELTO_METHOD(Monster, SyncAnimation, kVirtual)
        .VELTO_METHOD(Monster, LateTick, kVirtual)
        .VELTO_METHOD(Monster, SetFrame, kVirtual)
        .VELTO_METHOD(Monster, SetVisible, kVirtual)
        .VELTO_METHOD(Monster, PlayDeathEffect, kVirtual)
        .VELTO_METHOD(Monster, ReleaseGems, kVirtual)
        .VELTO_METHOD(Monster, SetSlowed, kVirtual)
        .VELTO_METHOD(Monster, SetHurt, kVirtual)
        .VELTO_METHOD(Monster, RefreshSkin, kVirtual)
        .VELTO_METHOD(Monster, StartHop, kVirtual)
        .VELTO_METHOD(Monster, Die, kVirtual)
        .VELTO_METHOD(Monster, DropGems, kVirtual)
        .VELTO_METHOD(Monster, GetCenter)
        .VELTO_METHOD(Monster, GetScale)
        .VELTO_METHOD(Monster, GetProgress)
        .VELTO_METHOD(Monster, GetHealth)
        .VELTO_METHOD(Monster, SetHealth)
        .VELTO_METHOD(Monster, GetReward)
        .VELTO_METHOD(Monster, SetReward)
        .VELTO_METHOD(Monster, GetWaveNumber)
        .VELTO_METHOD(Monster, SetWaveNumber)
        .VELTO_METHOD(Monster, IsBoss)
        .VELTO_METHOD(Monster, SetBoss)
        .VELTO_METHOD(Monster, GetGemCount)
        .VELTO_METHOD(Monster, IsCarryingGems)
        .VELTO_METHOD(Monster, IsSlowed)
        .VELTO_METHOD(Monster, GetPosition)
        .VELTO_METHOD(Monster, TakeDamage)
        .VELTO_METHOD(Monster, TakeDamageAndSlow)
        .VELTO_METHOD(Monster, TakeDamageAndStun)
        .VELTO_METHOD(Monster, Stun)
        .VELTO_METHOD(Monster, Drain)
        .VELTO_METHOD(Monster, ApplyAreaSlow)
        .VELTO_METHOD(Monster, ThrowSpinning)
        .VELTO_METHOD(Monster, KnockOffPath)
        .VELTO_METHOD(Monster, LaunchOntoPath)
        .VELTO_METHOD(Monster, ReachEnd)
        .VELTO_METHOD(Monster, Release)
        .VELTO_METHOD(Monster, SaveState)
        .VELTO_METHOD(Monster, LoadState);
}

// ---- motion records ----
Ref<SpeedModifier> SpeedModifier::Make(float factor, float timeLeft)
{
    Ref<SpeedModifier> modifier = New<SpeedModifier>();
    modifier->factor = factor;
    modifier->timeLeft = timeLeft;
    return modifier;
}

void SpeedModifier::DescribeClass(ambrel::ClassBuilder<SpeedModifier>& c)
{
    c.VELTO_FIELD(SpeedModifier, factor).VELTO_FIELD(SpeedModifier, timeLeft);
}

void MonsterJump::DescribeClass(ambrel::ClassBuilder<MonsterJump>& c)
{
    c.VELTO_FIELD(MonsterJump, distance)
        .VELTO_FIELD(MonsterJump, timeLeft)
        .VELTO_FIELD(MonsterJump, duration)
        .VELTO_FIELD(MonsterJump, height)
        .VELTO_FIELD(MonsterJump, speed)
        .VELTO_FIELD(MonsterJump, target)
        .VELTO_FIELD(MonsterJump, direction);
}

int32_t MonsterProgressComparer::CompareMonsters(Monster* a, Monster* b)
{
    const float pa = a->GetProgress();
    const float pb = b->GetProgress();
    if (pa > pb)
        return -1;
    if (pa < pb)
        return 1;
    return 0;
}

int32_t MonsterProgressComparer::Compare(Ref<System::Object> a, Ref<System::Object> b)
{
    return CompareMonsters(Cast<Monster>(a).Get(), Cast<Monster>(b).Get());
}

void MonsterProgressComparer::DescribeClass(ambrel::ClassBuilder<MonsterProgressComparer>& c)
{
    c.VELTO_METHOD(MonsterProgressComparer, Compare);
}
} // namespace tovanix
