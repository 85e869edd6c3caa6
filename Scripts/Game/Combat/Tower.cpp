#include "Scripts/Game/Combat/Tower.h"

#include "Scripts/Game/Combat/Monster.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
bool Tower::CanTarget(Ref<Monster> monster)
{
    const int32_t kind = monster->GetMonsterType();
    switch (towerType)
    {
    case 0:
        return kind == 0;
    case 1:
        return kind == 1;
    case 2:
        return kind == 0 || kind == 1;
    default:
        return false;
    }
}

int32_t Tower::GetLevelCost()
{
    return (*levelCosts)[level];
}

int32_t Tower::GetNextLevelCost()
{
    if (level > 2)
        return 0;
    return (*levelCosts)[level + 1];
}

void Tower::Wake()
{
    RaiseNotBuiltYet("Tower::Wake");
}

void Tower::Sleep()
{
    RaiseNotBuiltYet("Tower::Sleep");
}

void Tower::EndLevel()
{
    RaiseNotBuiltYet("Tower::EndLevel");
}

void Tower::Sell()
{
    RaiseNotBuiltYet("Tower::Sell");
}

bool Tower::IsSelectable()
{
    RaiseNotBuiltYet("Tower::IsSelectable");
}

void Tower::Select()
{
    RaiseNotBuiltYet("Tower::Select");
}

void Tower::DescribeClass(ambrel::ClassBuilder<Tower>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Tower, towerType)
        .VELTO_FIELD(Tower, levelCosts)
        .VELTO_FIELD(Tower, level, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Tower, investedMoney, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Tower, state, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Tower, rangeArmed, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Tower, killCount, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(Tower, totalKills, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(Tower, OnKill)
        .VELTO_METHOD(Tower, GetTowerType)
        .VELTO_METHOD(Tower, GetLevelCost)
        .VELTO_METHOD(Tower, GetNextLevelCost)
        .VELTO_METHOD(Tower, GetInvestedMoney)
        .VELTO_METHOD(Tower, Wake, kVirtual)
        .VELTO_METHOD(Tower, Sleep, kVirtual)
        .VELTO_METHOD(Tower, EndLevel, kVirtual)
        .VELTO_METHOD(Tower, Sell, kVirtual)
        .VELTO_METHOD(Tower, IsSelectable, kVirtual)
        .VELTO_METHOD(Tower, Select, kVirtual);
}

} // namespace tovanix
