#pragma once
// tovanix.DebugWindow: the debug tools' window in a level scene. Its options
// (money and lives cheats, health bars, the automatic player and its search
// settings) persist in the preferences. The newest window is
// DebugWindow::Instance. Members whose behaviour is not built yet are virtual
// and raise NotSupportedException naming themselves. Main thread only.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class DebugWindow : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(DebugWindow)
    bool doubleMoney = false;
    bool extraMoney = false;
    bool infiniteLives = false;
    // Damaged monsters show their health bars only while this is on.
    bool showHealthBars = false;
    int32_t maxAutoRestarts = 0;
    // Static toggles the automatic player reads.
    static inline bool sellWeakestTower = false;
    static inline bool coinMoves = false;
    virtual void ReapplyAutoPlayer();
    static void DescribeClass(ambrel::ClassBuilder<DebugWindow>& c);
};
} // namespace tovanix
