/*
 * Runs two kinds of tower shot from launch to Finish. The sniper shot fixes its aim point at
 * launch, moves a tracer by lowering a texture coordinate on each Update, and deals damage only
 * when the tracer has run out, to whatever then stands near that point. The sprite beam works the
 * other way round: damage comes first, in Launch, and the rest is a picture that TravelStep times
 * and animates and OnFrameStepsDone draws. In both, SubscribeClock has to run before the launch,
 * because it prepares the transform, arrays or sprite length used later.
 */
#include "Scripts/Game/Combat/TowerBulletSniper.h"

#include <algorithm>
#include <cmath>

#include "Scripts/Game/Combat/TowerBulletParts.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
using VeltoEngine::Vector3;

namespace
{
// Texture units between two columns of the strip.
constexpr float kSniperColumnStep = 0.08f;
} // namespace

// Fetches the strip's arrays once, so Update can rewrite the same ones every frame. Without a
// MeshFilter they are not filled, and Update then skips the drawing but still times the shot.
void TowerBulletSniper::SubscribeClock()
{
    cachedTransform = get_transform();
    if (queryHits.GetObject() == nullptr)
        queryHits = New<DistanceList>();
    Ref<VeltoEngine::MeshFilter> filter = GetComponent<VeltoEngine::MeshFilter>();
    if (VeltoEngine::Object::Exists(filter))
    {
        stripMesh = filter->get_mesh();
        stripUv = stripMesh->get_uv();
        stripColors = stripMesh->get_colors();
    }
    tracerU = 1.0f;
    tracerSpeed = 4.0f;
}

// Weapon, target and tower are used unchecked and must exist. The aim point is not followed
// afterwards, so a monster that walks away before the tracer arrives can be missed.
float TowerBulletSniper::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    owner = tower;
    targetPoint = target->GetCenter();
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    cachedTransform->set_position(startPoint);
    const Vector3 toTarget = targetPoint - startPoint;
    const float distance = Vector3::LengthOfVector(toTarget);
    direction = Vector3::NormalizeVector(toTarget);
    damage = weapon->damage;
    tracerSpeed = weapon->bulletParamA;
    cachedTransform->set_rotation(bulletparts::AlongDirection(direction));
    // Share of the strip that lies before the target: a distance of 2.15 gives about 0.5. Past the
    // strip's length the value exceeds 1, so no column is hidden and the tracer simply runs
    // longer.
    tailFraction = distance / kStripLength;
    return distance;
}

// Draws the tracer where it is, then moves it. tracerU falls from 1 to -tailFraction, so with
// tailFraction 0.5 and speed 4 the shot lasts 1.5 / 4 = 0.375 seconds.
void TowerBulletSniper::Update()
{
    if (state == BulletFinished)
        return;
    const int32_t vertexCount = stripUv.GetObject() != nullptr ? stripUv->get_Length() : 0;
    if (vertexCount > 1 && stripColors.GetObject() != nullptr && stripColors->get_Length() == vertexCount)
    {
        // The vertices are taken as two rows of equal length: i is the v = 0 edge and half + i the
        // v = 1 edge of one column. With 20 vertices and tailFraction 0.5, columns 0 to 5 stay
        // visible (5 / 10 is not above 0.5) and 6 to 9 get alpha 0.
        const int32_t half = vertexCount / 2;
        for (int32_t i = 0; i < half; ++i)
        {
            const float u = tracerU + kSniperColumnStep * static_cast<float>(i);
            (*stripUv)[i] = VeltoEngine::Vector2(u, 0.0f);
            (*stripUv)[half + i] = VeltoEngine::Vector2(u, 1.0f);
            // Columns beyond the target are hidden.
            const float alpha = static_cast<float>(i) / static_cast<float>(half) > tailFraction ? 0.0f : 1.0f;
            (*stripColors)[i].a = alpha;
            (*stripColors)[half + i].a = alpha;
        }
        stripMesh->set_uv(stripUv);
        stripMesh->set_colors(stripColors);
    }
    // The tracer runs also without a strip to draw, so the shot still ends.
    tracerU -= tracerSpeed * GameClock::GetDeltaTime();
    if (tracerU > -tailFraction)
        return;
    Ref<MonsterManager> monsters = bulletparts::Monsters();
    if (monsters.GetObject() != nullptr)
    {
        // The search is centred on the stored aim point, not on the original target, so another
        // monster standing there takes the hit.
        monsters->CollectInRangeSorted(queryHits, targetPoint, hitRadius);
        if (queryHits->Count() > 0)
        {
            // The monster is copied out and the list emptied before the damage, so the reused list
            // does not hold on to monsters between shots.
            Ref<Monster> hit = (*queryHits)[0]->monster;
            queryHits->Clear();
            // The sniper's kill is not credited to the tower.
            hit->TakeDamage(GetDamage(hit));
        }
    }
    // Reached with or without a hit, so a miss ends the shot too.
    Finish();
}

void TowerBulletSniper::OnDrawGizmos()
{
    EffectGizmos::DrawSphere(targetPoint, hitRadius);
}

void TowerBulletSniper::DescribeClass(ambrel::ClassBuilder<TowerBulletSniper>& c)
{
    // hitRadius and tracerSpeed are registered without this flag. A stored tracerSpeed does not
    // affect a launched shot, since SubscribeClock and Launch both overwrite it.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletSniper">)
        .VELTO_FIELD(TowerBulletSniper, tracerU, kRunTime)
        .VELTO_FIELD(TowerBulletSniper, tailFraction, kRunTime)
        .VELTO_FIELD(TowerBulletSniper, hitRadius)
        .VELTO_FIELD(TowerBulletSniper, stripMesh, kRunTime)
        .VELTO_FIELD(TowerBulletSniper, stripUv, kRunTime)
        .VELTO_FIELD(TowerBulletSniper, stripColors, kRunTime)
        .VELTO_FIELD(TowerBulletSniper, queryHits, kRunTime)
        .VELTO_FIELD(TowerBulletSniper, tracerSpeed)
        .VELTO_METHOD(TowerBulletSniper, OnDrawGizmos);
}

void BeamSprite::DescribeClass(ambrel::ClassBuilder<BeamSprite>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(BeamSprite, firstSprite)
        .VELTO_FIELD(BeamSprite, frameCount)
        .VELTO_FIELD(BeamSprite, frameTime)
        .VELTO_FIELD(BeamSprite, width);
}

// Splits lengthRange evenly between the sprites: a range of 6 with 3 sprites gives 2 units each,
// the divisor LaunchAt uses to choose one. Without sprites the beam still does its damage and runs
// its time, but draws nothing.
void TowerBulletSpriteBeam::SubscribeClock()
{
    TowerBulletBase::SubscribeClock();
    if (HasSprites())
        lengthPerSprite = lengthRange / static_cast<float>(sprites->get_Length());
    else
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Sprite beam has no sprites"), get_gameObject());
    // Kept in a field so that UnsubscribeClock can remove this same handler.
    frameEndHandler =
        GameClockHandler::Create<&TowerBulletSpriteBeam::OnFrameStepsDone>(Ref<TowerBulletSpriteBeam>(this));
    GameClock::AddFrameStepsDone(frameEndHandler);
}

void TowerBulletSpriteBeam::UnsubscribeClock()
{
    TowerBulletBase::UnsubscribeClock();
    if (frameEndHandler.GetObject() != nullptr)
        GameClock::RemoveFrameStepsDone(frameEndHandler);
    frameEndHandler = nullptr;
}

// When the target is gone, the beam is still shown, towards the targetPoint already stored, and
// nobody is damaged.
float TowerBulletSpriteBeam::Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> tower)
{
    if (!VeltoEngine::Object::Exists(target))
        return LaunchAt(weapon, tower, targetPoint);
    bulletparts::CreditKill(target->TakeDamageAndStun(weapon->damage), tower);
    return LaunchAt(weapon, tower, target->GetCenter());
}

float TowerBulletSpriteBeam::LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> tower, Vector3 point)
{
    timeLeft = duration;
    owner = tower;
    targetPoint = point;
    startPoint = tower->get_transform()->get_position() + weapon->bulletOffset;
    // Shifted before anything is measured, so distance, angle and midpoint all belong to the
    // shifted start.
    startPoint.x += xOffset;
    const float distance = Vector3::DistanceBetween(startPoint, targetPoint);
    const Vector3 half = Vector3::NormalizeVector(targetPoint - startPoint) * (distance / 2.0f);
    // The angle to the x axis carries no sign, so the z side supplies it: a beam along +z becomes
    // -90 degrees, one along -z stays at 90.
    angle = Vector3::AngleDegrees(half, Vector3(1.0f, 0.0f, 0.0f));
    if (Vector3::AngleDegrees(half, Vector3(0.0f, 0.0f, 1.0f)) < 90.0f)
        angle = -angle;
    midPoint = startPoint + half;
    size.x = distance;
    if (!HasSprites())
        return distance;
    // Halves go to the even neighbour (the default rounding mode).
    const float choice = std::nearbyint(distance / lengthPerSprite);
    const float last = static_cast<float>(sprites->get_Length() - 1);
    // With 2 units per sprite and 3 sprites, distance 3 gives 1.5 and index 2, distance 5 gives
    // 2.5 and also 2, and distance 9 gives 4 and is held at 2.
    spriteIndex = static_cast<int32_t>(std::clamp(choice, 0.0f, last));
    Ref<BeamSprite> entry = (*sprites)[spriteIndex];
    size.z = entry->width;
    // A random first frame lets beams launched together show different phases of the animation.
    frame = VeltoEngine::Random::RangeInt(0, entry->frameCount);
    return distance;
}

void TowerBulletSpriteBeam::TravelStep()
{
    const float delta = GameClock::GetDeltaTime();
    timeLeft -= delta;
    if (timeLeft <= 0.0f)
    {
        Finish();
        return;
    }
    if (!HasSprites())
        return;
    Ref<BeamSprite> entry = (*sprites)[spriteIndex];
    frameTimer += delta;
    // The timer restarts from zero and drops the excess, so at most one frame passes per step:
    // with frameTime 0.05 and steps of 0.02 the picture changes on every third step.
    if (frameTimer >= entry->frameTime)
    {
        frame += 1;
        frameTimer = 0.0f;
        if (frame >= entry->frameCount)
            frame = 0;
    }
}

// Only reads what LaunchAt and TravelStep left behind. The last argument is the share of time
// left: 0.25 seconds of a duration of 1 gives 0.25.
void TowerBulletSpriteBeam::OnFrameStepsDone()
{
    if (state != BulletTravel || !HasSprites())
        return;
    Ref<BulletsSpriteManager> batch = BulletsSpriteManager::get_Instance();
    if (!VeltoEngine::Object::Exists(batch))
        return;
    Ref<BeamSprite> entry = (*sprites)[spriteIndex];
    batch->DrawStretchedRotated(size, entry->firstSprite + frame, midPoint, angle, timeLeft / duration);
}

void TowerBulletSpriteBeam::DescribeClass(ambrel::ClassBuilder<TowerBulletSpriteBeam>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<TowerBulletBase>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Tower/TowerBulletLaser">)
        .VELTO_FIELD(TowerBulletSpriteBeam, lengthRange)
        .VELTO_FIELD(TowerBulletSpriteBeam, duration)
        .VELTO_FIELD(TowerBulletSpriteBeam, sprites)
        .VELTO_FIELD(TowerBulletSpriteBeam, midPoint, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, lengthPerSprite, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, timeLeft, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, angle, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, spriteIndex, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, size, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, frame, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, frameTimer, kRunTime)
        .VELTO_FIELD(TowerBulletSpriteBeam, xOffset)
        .VELTO_FIELD(TowerBulletSpriteBeam, frameEndHandler, kRunTime)
        .VELTO_METHOD(TowerBulletSpriteBeam, OnFrameStepsDone);
}
} // namespace tovanix
