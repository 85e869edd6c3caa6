#pragma once
// tovanix.AutoPlayer: the debug tools' bot that plays a battle level by
// itself, from the game's events. Members whose behaviour is not built yet are
// virtual and raise NotSupportedException naming themselves. Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class AutoPlayer : public VeltoEngine::MonoBehaviour
{
public:
    int32_t restartCount = 0;
    int32_t savedSpeed = 1;
    bool restartOnLifeLost = false;
    bool sellIdleTowerTypes = false;
    virtual void RequestRetry();
    virtual void StoreNextStage();
    static void DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c);
};

} // namespace tovanix
