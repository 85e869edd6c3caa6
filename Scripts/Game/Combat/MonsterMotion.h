#pragma once
// The plain records of a monster's movement: the arc of a launch or throw,
// one timed speed factor, and the comparer that puts the monster furthest
// along its path first. MonsterJump is saved with the monster as XML, so its
// fields are plain public values.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class Monster;

class MonsterJump : public System::Object
{
public:
    float distance = 0.0f;
    float timeLeft = 0.0f;
    float duration = 0.0f;
    float height = 0.0f;
    float speed = 0.0f;
    VeltoEngine::Vector3 target{};
    VeltoEngine::Vector3 direction{};

    static void DescribeClass(ambrel::ClassBuilder<MonsterJump>& c);
};

class SpeedModifier : public System::Object
{
public:
    float factor = 1.0f;
    float timeLeft = 0.0f;

    static Ref<SpeedModifier> Make(float factor, float timeLeft);
    static void DescribeClass(ambrel::ClassBuilder<SpeedModifier>& c);
};

// -1 when the first monster is further along its path, 1 when less, 0 when
// equal. Both arguments must be monsters.
class MonsterProgressComparer : public System::Object
{
public:
    int32_t Compare(Ref<System::Object> a, Ref<System::Object> b);
    static int32_t CompareMonsters(Monster* a, Monster* b);
    static void DescribeClass(ambrel::ClassBuilder<MonsterProgressComparer>& c);
};
} // namespace tovanix
