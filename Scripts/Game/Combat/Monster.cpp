#include "Scripts/Game/Combat/Monster.h"

#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
VeltoEngine::Vector3 Monster::GetPosition()
{
    return get_transform()->get_position();
}

void Monster::Tick()
{
    RaiseNotBuiltYet("Monster::Tick");
}

void Monster::LateTick()
{
    RaiseNotBuiltYet("Monster::LateTick");
}

void Monster::StartHop()
{
    RaiseNotBuiltYet("Monster::StartHop");
}

void Monster::DropGems()
{
    RaiseNotBuiltYet("Monster::DropGems");
}

void Monster::DescribeClass(ambrel::ClassBuilder<Monster>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Monster, maxHealth)
        .VELTO_FIELD(Monster, monsterType)
        .VELTO_FIELD(Monster, health, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, reward, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, progress, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, carriedGems, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, boss, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, path, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, dropPrefab, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Monster, wave, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(Monster, GetHealth)
        .VELTO_METHOD(Monster, GetReward)
        .VELTO_METHOD(Monster, GetProgress)
        .VELTO_METHOD(Monster, GetGemCount)
        .VELTO_METHOD(Monster, GetPosition)
        .VELTO_METHOD(Monster, Tick, kVirtual)
        .VELTO_METHOD(Monster, LateTick, kVirtual)
        .VELTO_METHOD(Monster, StartHop, kVirtual)
        .VELTO_METHOD(Monster, DropGems, kVirtual);
}
} // namespace tovanix
