#pragma once
// tovanix.Tower: a tower as far as the battle flow reads it: its type (0..2),
// level costs, level and invested money. Its behaviour (wake and sleep
// notifications, the level-end step, selling) comes with the combat units.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class Monster;
class Tower : public VeltoEngine::MonoBehaviour
{
public:
    int32_t towerType = 0;
    Ref<Array<int32_t>> levelCosts;
    int32_t level = 0;
    int32_t investedMoney = 0;
    int32_t state = 0; // 0 constructing, 1 active, 2 upgrading

    int32_t GetTowerType() { return towerType; }
    // Type 0 hits monster kind 0, type 1 kind 1, type 2 kinds 0 and 1.
    bool CanTarget(Ref<Monster> monster);
    // The cost of the current level; an index outside the costs raises.
    int32_t GetLevelCost();
    // The next level's cost; 0 above level 2.
    int32_t GetNextLevelCost();
    int32_t GetInvestedMoney() { return investedMoney; }
    int32_t GetState() { return state; }

    virtual void Wake();
    virtual void Sleep();
    virtual void EndLevel();
    virtual void Sell();
    // Whether taps select this tower (a flag set on the tower object).
    virtual bool IsSelectable();
    // Opens the tower menu for this tower when it can be selected.
    virtual void Select();

    // Stores the main range's armed flag; the weapon re-arms it when its
    // reload completes.
    void SetRangeArmed(bool armed) { rangeArmed = armed; }
    bool rangeArmed = true;
    // Kills credited to the tower; projectiles call OnKill when a shot kills.
    // Free levels earned by kills come with the tower's level changes.
    int32_t killCount = 0;
    int32_t totalKills = 0;
    void OnKill()
    {
        totalKills += 1;
        killCount += 1;
    }

    static void DescribeClass(ambrel::ClassBuilder<Tower>& c);
};

} // namespace tovanix
