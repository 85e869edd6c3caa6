/*
 * Sends a monster from the end of its path onto a randomly chosen other path and, separately,
 * picks the angle and speed at which a monster drifts off. Start looks up the muzzle component
 * that Fire later uses for its effect. The monster does the launch itself through LaunchOntoPath;
 * the cannon only supplies the numbers of the chosen target. The DescribeClass methods register
 * the types and their fields with the class builder.
 */
#include "Scripts/Game/Combat/MonsterCannon.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
void MonsterCannonTarget::DescribeClass(ambrel::ClassBuilder<MonsterCannonTarget>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(MonsterCannonTarget, targetPath)
        .VELTO_FIELD(MonsterCannonTarget, progressCentre)
        .VELTO_FIELD(MonsterCannonTarget, progressSpread)
        .VELTO_FIELD(MonsterCannonTarget, arcHeight)
        .VELTO_FIELD(MonsterCannonTarget, flightTime);
}

void MonsterCannonMuzzle::DescribeClass(ambrel::ClassBuilder<MonsterCannonMuzzle>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MonsterCannonMuzzle, effectPrefab)
        .VELTO_FIELD(MonsterCannonMuzzle, localPosition);
}

void MonsterCannon::Start()
{
    // Without a cannon object the muzzle stays unset, and Fire then launches without an effect.
    if (VeltoEngine::Object::Exists(cannonObject))
        muzzle = cannonObject->GetComponent<MonsterCannonMuzzle>();
}

void MonsterCannon::Fire(Ref<Monster> monster)
{
    // With a null or empty target list the monster keeps its state, and from that its walking code
    // sees that no launch took place.
    if (targets.GetObject() == nullptr || targets->Count() < 1)
        return;
    Ref<MonsterCannonTarget> target = (*targets)[VeltoEngine::Random::RangeInt(0, targets->Count())];
    monster->LaunchOntoPath(target->targetPath, target->progressCentre, target->progressSpread, target->arcHeight,
                            target->flightTime);
    // Checked after the launch, so a cannon lacking a muzzle or an effect still shoots.
    if (!VeltoEngine::Object::Exists(muzzle) || !VeltoEngine::Object::Exists(muzzle->effectPrefab))
        return;
    Ref<VeltoEngine::GameObject> flash =
        VeltoEngine::Object::InstantiateInParent(muzzle->effectPrefab, cannonObject->get_transform(), false);
    // The position is relative to the cannon object, the flash's parent, so the effect keeps its
    // place on a cannon that is moved or turned.
    flash->get_transform()->set_localPosition(muzzle->localPosition);
}

void MonsterCannon::DescribeClass(ambrel::ClassBuilder<MonsterCannon>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Inne/MonsterCannon">)
        .VELTO_FIELD(MonsterCannon, targets)
        .VELTO_FIELD(MonsterCannon, cannonObject)
        .VELTO_FIELD(MonsterCannon, muzzle, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(MonsterCannon, Fire);
}

void OutAngleRange::DescribeClass(ambrel::ClassBuilder<OutAngleRange>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(OutAngleRange, minAngle)
        .VELTO_FIELD(OutAngleRange, maxAngle)
        .VELTO_FIELD(OutAngleRange, minSpeed)
        .VELTO_FIELD(OutAngleRange, maxSpeed);
}

VeltoEngine::Vector2 MonsterOutAngle::Pick()
{
    // A null array counts as empty, and both take the fallback below: angle 0 and a speed between
    // 0.04 and 0.08.
    const int32_t count = ranges.GetObject() != nullptr ? ranges->Count() : 0;
    if (count == 0)
        return VeltoEngine::Vector2(0.0f, VeltoEngine::Random::Range(0.04f, 0.08f));
    // A single range is taken without drawing an index, so that case uses two random numbers
    // instead of three.
    Ref<OutAngleRange> range = (*ranges)[count == 1 ? 0 : VeltoEngine::Random::RangeInt(0, count)];
    const float angle = VeltoEngine::Random::Range(range->minAngle, range->maxAngle);
    const float speedValue = VeltoEngine::Random::Range(range->minSpeed, range->maxSpeed);
    return VeltoEngine::Vector2(angle, speedValue);
}

void MonsterOutAngle::DescribeClass(ambrel::ClassBuilder<MonsterOutAngle>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(
            VeltoEngine::NewComponentMenuPath<"Scripts/Stage/MonsterOutAngle">)
        .VELTO_FIELD(MonsterOutAngle, ranges)
        .VELTO_METHOD(MonsterOutAngle, Pick);
}
} // namespace tovanix
