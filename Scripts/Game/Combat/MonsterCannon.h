#pragma once
// How monsters enter their paths. MonsterCannon shoots a monster from the end
// of its path onto another path, landing near a set fraction of it, with a
// muzzle effect. MonsterOutAngle, on a spawn path, picks the angle and speed
// at which each new monster drifts off before it is pulled back.
#include <cstdint>

#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class Monster;

class MonsterCannonTarget : public System::Object
{
public:
    Ref<VeltoEngine::GameObject> targetPath;
    float progressCentre = 0.0f;
    float progressSpread = 0.0f;
    float arcHeight = 0.0f;
    float flightTime = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<MonsterCannonTarget>& c);
};

// The cannon's muzzle: the effect shown at each shot and where it appears.
class MonsterCannonMuzzle : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> effectPrefab;
    VeltoEngine::Vector3 localPosition{};

    static void DescribeClass(ambrel::ClassBuilder<MonsterCannonMuzzle>& c);
};

class MonsterCannon : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<MonsterCannonTarget>> targets;
    Ref<VeltoEngine::GameObject> cannonObject;
    Ref<MonsterCannonMuzzle> muzzle;

    void Start();
    void Fire(Ref<Monster> monster);

    static void DescribeClass(ambrel::ClassBuilder<MonsterCannon>& c);
};

class OutAngleRange : public System::Object
{
public:
    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    float minSpeed = 0.0f;
    float maxSpeed = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<OutAngleRange>& c);
};

class MonsterOutAngle : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<OutAngleRange>> ranges;

    // (angle in degrees, speed).
    VeltoEngine::Vector2 Pick();

    static void DescribeClass(ambrel::ClassBuilder<MonsterOutAngle>& c);
};
} // namespace tovanix
