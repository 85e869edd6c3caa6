/*
 * Drives particle emitters and short effects: a two-phase switch, a timer that stops emission, a
 * stream of sparks that home in on a target, and a rising, fading quad. In the stream,
 * HomingSparkStream owns a fixed ring of HomingSpark records, refills one at each launch and steps
 * the active ones every frame; a spark clears its own active flag when it ends. Awake must build
 * the ring before Update runs. The other effects cache what they need in Start or use assigned
 * references.
 */
#include "Scripts/Game/Effects/ParticleEffects.h"

#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Color;
using VeltoEngine::Vector3;

// Sparks fly this many units per second along their direction.
constexpr float kSparkSpeed = 1.5f;
// A spark this close (squared distance) to its target stops.
constexpr float kSparkReachSquared = 0.2f;
// Steering of the last second: at most this turn and length change per step.
constexpr float kSparkTurn = 0.14f;
// The direction is not kept at unit length: steering may lengthen it towards the distance to the
// target, and the spark then flies faster.
constexpr float kSparkLengthChange = 1.0f;
// In seconds. The first half is straight flight and the second half is steered, as Step tests for
// less than 1 left.
constexpr float kSparkLife = 2.0f;

void ParticleSetEmit(Ref<Array<VeltoEngine::ParticleEmitter>> emitters, bool emit)
{
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *emitters)
        emitter->set_emit(emit);
}

void ParticleSetEnabled(Ref<Array<VeltoEngine::Renderer>> renderers, bool enabled)
{
    for (Ref<VeltoEngine::Renderer> renderer : *renderers)
        renderer->set_enabled(enabled);
}
} // namespace

// ---- TwoPhaseEffect ----

void TwoPhaseEffect::Begin()
{
    animation->PlayByName(Text(kRunClip));
    source->PlayNow();
    ParticleSetEmit(emitters, true);
}

// The new emitters start before the old ones stop, so there is no gap in between. The order also
// decides overlaps: an emitter in both arrays ends up off, and a renderer in both ends up hidden.
void TwoPhaseEffect::Finish()
{
    source->Stop();
    SoundPlayer::get_Instance()->Play(kFinishSound);
    ParticleSetEmit(emittersAfter, true);
    ParticleSetEmit(emitters, false);
    ParticleSetEnabled(renderersShow, true);
    ParticleSetEnabled(renderersHide, false);
}

void TwoPhaseEffect::DescribeClass(ambrel::ClassBuilder<TwoPhaseEffect>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TwoPhaseEffect, animation)
        .VELTO_FIELD(TwoPhaseEffect, source)
        .VELTO_FIELD(TwoPhaseEffect, emittersAfter)
        .VELTO_FIELD(TwoPhaseEffect, emitters)
        .VELTO_FIELD(TwoPhaseEffect, renderersShow)
        .VELTO_FIELD(TwoPhaseEffect, renderersHide)
        .VELTO_METHOD(TwoPhaseEffect, Begin)
        .VELTO_METHOD(TwoPhaseEffect, Finish);
}

// ---- EmitterLifeTime ----

void EmitterLifeTime::Start()
{
    // The emitters are gathered once, so one added to the object later is not stopped by the
    // timer.
    Ref<System::Array> found = get_gameObject()->GetComponentsInternal(TypeOf<VeltoEngine::ParticleEmitter>(), true,
                                                                       true, false, false, nullptr);
    lifeEmitters = Ref<Array<VeltoEngine::ParticleEmitter>>::FromObject(found.GetObject());
}

void EmitterLifeTime::Update()
{
    // Zero or less means the timer is idle, which is why emission is switched off once and not on
    // every later frame.
    if (lifeTime <= 0.0f)
        return;
    lifeTime -= VeltoEngine::Time::get_deltaTime();
    if (lifeTime > 0.0f)
        return;
    // Clears the overshoot: 0.01 s left minus a frame of 0.016 s would otherwise stay at -0.006.
    lifeTime = 0.0f;
    ParticleSetEmit(lifeEmitters, false);
}

void EmitterLifeTime::DescribeClass(ambrel::ClassBuilder<EmitterLifeTime>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Inne/EmitterLifeTime">)
        .VELTO_FIELD(EmitterLifeTime, lifeTime)
        .VELTO_FIELD(EmitterLifeTime, lifeEmitters, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(EmitterLifeTime, SetLifeTime);
}

// ---- HomingSpark ----

void HomingSpark::Step(float dt)
{
    // The move comes first, so the distance test and the particle both use the new position.
    position = position + direction * (dt * kSparkSpeed);
    const Vector3 toTarget = targetPosition - position;
    life -= dt;
    // The comparison is on squared length, which saves a root: 0.2 means about 0.45 units. The
    // step that ends a spark emits no particle.
    if (Vector3::LengthSquaredOfVector(toTarget) < kSparkReachSquared || life <= 0.0f)
    {
        active = false;
        return;
    }
    // Both limits apply per step. With a direction of length 1 and a target 3 units away, one step
    // can stretch the direction to length 2, which doubles the speed from 1.5 to 3 units a second.
    if (life < 1.0f)
        direction = Vector3::RotateTowards(direction, toTarget, kSparkTurn, kSparkLengthChange);
    // The size before the drift: the two draws in one fixed order (as function
    // arguments their order would be the compiler's), the one the sample's
    // recorded runs were made with.
    const float size = VeltoEngine::Random::get_value() * 0.5f;
    // A random direction of length 0.2; the size drawn above lies between 0 and 0.5.
    const Vector3 drift = VeltoEngine::Random::get_onUnitSphere() * 0.2f;
    emitter->EmitOne(position, drift, size, 0.4f, Color(1.0f, 1.0f, 1.0f, 1.0f));
}

void HomingSpark::DescribeClass(ambrel::ClassBuilder<HomingSpark>& c)
{
    c.VELTO_FIELD(HomingSpark, active)
        .VELTO_FIELD(HomingSpark, direction)
        .VELTO_FIELD(HomingSpark, position)
        .VELTO_FIELD(HomingSpark, targetPosition)
        .VELTO_FIELD(HomingSpark, emitter)
        .VELTO_FIELD(HomingSpark, life);
}

// ---- HomingSparkStream ----

void HomingSparkStream::Awake()
{
    // A new array holds empty references, so each slot gets its record here. The records are then
    // reused and launching allocates nothing.
    sparks = Array<HomingSpark>::New(kSparkCount);
    for (Ref<HomingSpark>& spark : *sparks)
        spark = New<HomingSpark>();
    nextSpark = 0;
}

void HomingSparkStream::Start()
{
    // The first spark therefore leaves one launch interval after Start, not at once.
    lastLaunchTime = VeltoEngine::Time::get_time();
}

void HomingSparkStream::Update()
{
    const float now = VeltoEngine::Time::get_time();
    if (now > lastLaunchTime + kLaunchInterval)
    {
        // Set to the current time, not moved on by one interval, so a long frame launches a single
        // spark and missed ones are not made up. This keeps the launch rate within what the ring
        // is sized for.
        lastLaunchTime = now;
        // The ring holds five times the sparks that can live at once (ten a
        // second for two seconds), so the reused record is always spent.
        Ref<HomingSpark> spark = (*sparks)[nextSpark];
        spark->emitter = emitter;
        // Every spark leaves along world +Z, wherever the target is, and turns towards it in its
        // last second.
        spark->direction = Vector3(0.0f, 0.0f, 1.0f);
        spark->position = origin->get_transform()->get_position();
        // The target's position is copied at launch; a spark in flight does not follow a target
        // that moves afterwards.
        spark->targetPosition = target->get_transform()->get_position();
        spark->life = kSparkLife;
        spark->active = true;
        // Wraps to slot 0 after the last record.
        nextSpark = (nextSpark + 1) % kSparkCount;
    }
    // The stepping comes after the launch, so a new spark already moves and emits in the frame it
    // was launched.
    const float dt = VeltoEngine::Time::get_deltaTime();
    for (Ref<HomingSpark> spark : *sparks)
        if (spark->active)
            spark->Step(dt);
}

int32_t HomingSparkStream::ActiveCount()
{
    int32_t count = 0;
    for (Ref<HomingSpark> spark : *sparks)
        count += spark->active ? 1 : 0;
    return count;
}

void HomingSparkStream::DescribeClass(ambrel::ClassBuilder<HomingSparkStream>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(HomingSparkStream, origin)
        .VELTO_FIELD(HomingSparkStream, target)
        .VELTO_FIELD(HomingSparkStream, emitter)
        .VELTO_FIELD(HomingSparkStream, sparks, kRunTime)
        .VELTO_FIELD(HomingSparkStream, nextSpark, kRunTime)
        .VELTO_FIELD(HomingSparkStream, lastLaunchTime, kRunTime);
}

// ---- FXTowerSell ----

void FXTowerSell::Start()
{
    cachedTransform = get_transform();
    // Vertical scale gained per second: a rise of 1 over 0.5 s gives 2. The duration must not be
    // zero, here and in Update's fade.
    riseRate = rise / duration;
    scale = cachedTransform->get_localScale();
    sizeSource = Cast<GUIQuad>(get_gameObject()->GetComponentInChildren(TypeOf<GUIQuad>(), false));
    if (!VeltoEngine::Object::Exists(sizeSource))
        Raise<System::NullReferenceException>("FXTowerSell: no GUIQuad among the children gives the effect's size");
    // Shifts the object by half the quad's width along world x: a width of 2 moves it by -1.
    cachedTransform->set_position(cachedTransform->get_position() - Vector3(sizeSource->size.x * 0.5f, 0.0f, 0.0f));
    Ref<VeltoEngine::MeshFilter> filter = Cast<VeltoEngine::MeshFilter>(
        get_gameObject()->GetComponentInChildren(TypeOf<VeltoEngine::MeshFilter>(), false));
    if (!VeltoEngine::Object::Exists(filter))
        Raise<System::NullReferenceException>("FXTowerSell: no MeshFilter among the children");
    mesh = filter->get_mesh();
    timeLeft = duration;
    // One colour per vertex, the layout the mesh's colour array needs; white leaves the fade to
    // alpha alone.
    colors = Array<Color>::New(mesh->get_vertices()->Count());
    for (Color& colour : *colors)
        colour = Color(1.0f, 1.0f, 1.0f, 1.0f);
}

void FXTowerSell::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    timeLeft -= dt;
    if (timeLeft > 0.0f)
    {
        // The stretch is scaled by frame time and adds up to about the full rise over the
        // duration.
        scale.y += riseRate * dt;
        cachedTransform->set_localScale(scale);
        // Fades linearly: with a duration of 2 and 0.5 s left, alpha is 0.25.
        SetAlpha(timeLeft / duration);
    }
    else
        VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

// Rewrites alpha in the cached array and hands the whole array to the mesh. Start must have run,
// as it creates both.
void FXTowerSell::SetAlpha(float alpha)
{
    for (Color& colour : *colors)
        colour.a = alpha;
    mesh->set_colors(colors);
}

void FXTowerSell::DescribeClass(ambrel::ClassBuilder<FXTowerSell>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Inne/FXTowerSell">)
        .VELTO_FIELD(FXTowerSell, rise)
        .VELTO_FIELD(FXTowerSell, duration)
        .VELTO_FIELD(FXTowerSell, scale, kRunTime)
        .VELTO_FIELD(FXTowerSell, riseRate, kRunTime)
        .VELTO_FIELD(FXTowerSell, sizeSource, kRunTime)
        .VELTO_FIELD(FXTowerSell, colors, kRunTime)
        .VELTO_FIELD(FXTowerSell, mesh, kRunTime)
        .VELTO_FIELD(FXTowerSell, timeLeft, kRunTime)
        .VELTO_FIELD(FXTowerSell, cachedTransform, kRunTime)
        .VELTO_METHOD(FXTowerSell, SetAlpha);
}
} // namespace tovanix
