/*
 * Moves a tilt-steered cloud over the field and slows the monsters it touches until its lifetime
 * runs out. Init must run before Update, since it sets the target, the bounds and the calibration
 * that steering reads. Each running frame then steers the target, moves the cloud after it, and
 * collects and slows monsters around the new position. The final frame releases the particles,
 * reports to the ability manager and destroys the object.
 */
#include "Scripts/Game/Combat/SlowCloudObject.h"

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/TiltSteering.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace tovanix
{
void SlowCloudObject::Init()
{
    target = get_transform()->get_position() + offset;
    TiltSteering::ReadCorners(topLeft, bottomRight);
    TiltSteering::Calibrate(calibration, orientation);
}

void SlowCloudObject::Update()
{
    Ref<Level> level = Level::get_Instance();
    // With no level or one not running, nothing moves and no lifetime is spent.
    if (!VeltoEngine::Object::Exists(level) || level->GetState() != kLevelRunning)
        return;
    const float dt = GameClock::GetDeltaTime();
    // The setting itself is the countdown, so it holds the time left. From 10 in steps of 0.5, 19
    // frames slow monsters and the 20th reaches 0 and ends the cloud.
    lifetime -= dt;
    if (lifetime > 0.0f)
    {
        TiltSteering::Steer(calibration, orientation, tilt, target, tiltSpeed, dt, topLeft, bottomRight);
        position = TiltSteering::Follow(get_transform(), target, 1.0f);
        Ref<VeltoEngine::SphereCollider> sphere = OwnComponent<VeltoEngine::SphereCollider>(get_gameObject());
        Ref<MonsterManager> monsters = MonsterManager::get_Instance();
        // Steering and the countdown have already run by now, so a missing collider or manager
        // costs just the slowing.
        if (!VeltoEngine::Object::Exists(sphere) || !VeltoEngine::Object::Exists(monsters))
            return;
        // One list is kept and reused across frames; it is cleared after use so it does not hold
        // on to monsters.
        Ref<MonsterManager::DistanceList> found = EnsureRecord(hits);
        monsters->CollectTouching(found, get_transform()->get_position(), sphere->get_radius());
        for (int32_t i = 0; i < found->Count(); ++i)
            if (VeltoEngine::Object::Exists((*found)[i]->monster))
                (*found)[i]->monster->ApplyAreaSlow(slowTime, slowFactor);
        found->Clear();
        return;
    }
    Ref<VeltoEngine::Transform> transform = get_transform();
    if (transform->get_childCount() > 0)
    {
        // The particles are handed over before the object is destroyed, so that those already in
        // the air can outlast it.
        Ref<VeltoEngine::GameObject> particles = transform->GetChild(0)->get_gameObject();
        FxManager::SetEmitInChildren(particles, false);
        if (FxManager::HasLiveInstance())
            FxManager::get_Instance()->Adopt(particles);
    }
    Ref<AbilityManager> manager = AbilityManager::get_Instance();
    if (VeltoEngine::Object::Exists(manager))
        manager->OnSlowCloudFinished();
    VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

void SlowCloudObject::DescribeClass(ambrel::ClassBuilder<SlowCloudObject>& c)
{
    // Marks working state that is not saved, unlike the authored settings registered without it.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Power Up's/Slow Cloud Object">)
        .VELTO_FIELD(SlowCloudObject, lifetime)
        .VELTO_FIELD(SlowCloudObject, slowFactor)
        .VELTO_FIELD(SlowCloudObject, slowTime)
        .VELTO_FIELD(SlowCloudObject, offset)
        .VELTO_FIELD(SlowCloudObject, tiltSpeed)
        .VELTO_FIELD(SlowCloudObject, target, kRunTime)
        .VELTO_FIELD(SlowCloudObject, position, kRunTime)
        .VELTO_FIELD(SlowCloudObject, hits, kRunTime)
        .VELTO_FIELD(SlowCloudObject, topLeft, kRunTime)
        .VELTO_FIELD(SlowCloudObject, bottomRight, kRunTime)
        .VELTO_FIELD(SlowCloudObject, tilt, kRunTime)
        .VELTO_FIELD(SlowCloudObject, calibration, kRunTime)
        .VELTO_FIELD(SlowCloudObject, orientation, kRunTime)
        .VELTO_METHOD(SlowCloudObject, Update);
}
} // namespace tovanix
