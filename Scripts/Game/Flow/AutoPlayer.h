#pragma once
// tovanix.AutoPlayer: the debug tools' bot that plays a battle level by
// itself, from the game's events. Members whose behaviour is not built yet are
// virtual and raise NotSupportedException naming themselves. Main thread only.
#include <cstdint>

#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class AutoPlayer : public VeltoEngine::MonoBehaviour
{
public:
    // The player created last; not cleared when it is destroyed.
    TOVANIX_STATIC_INSTANCE(AutoPlayer)
    int32_t restartCount = 0;
    int32_t bestWave = 0;
    int32_t attemptsSinceProgress = 0;
    int32_t retryLimit = 20;
    // Entry i: how often a line first got past wave i.
    Ref<System::Collections::Generic::List<int32_t>> waveReachCounts;
    // Per wave index: attempts that ended at that wave, and first arrivals.
    Ref<System::Collections::Generic::Dictionary<int32_t, int32_t>> waveAttemptCounts;
    int32_t savedSpeed = 1;
    bool restartOnLifeLost = false;
    bool sellIdleTowerTypes = false;
    virtual void RequestRetry();
    virtual void StoreNextStage();
    // Stores the limit, or 1 when it is 0 or less.
    virtual void SetRetryLimit(int32_t limit);
    static void DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c);
};

} // namespace tovanix
