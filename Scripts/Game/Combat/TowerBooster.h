#pragma once
// tovanix.TowerBooster: the support tower whose weapon's values multiply
// those of the towers in its reach. Here only what the buffed towers keep up
// to date: how many towers carry its buff. Its own construction, upgrade and
// sale come with the tower kinds.
#include <cstdint>

#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerBooster : public Tower
{
public:
    int32_t buffedCount = 0;

    // Stores the count and reports it to the achievement tracker.
    void SetBuffedCount(int32_t value);
    int32_t GetBuffedCount() { return buffedCount; }

    static void DescribeClass(ambrel::ClassBuilder<TowerBooster>& c);
};
} // namespace tovanix
