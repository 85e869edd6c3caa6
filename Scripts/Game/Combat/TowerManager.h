#pragma once
// tovanix.TowerManager: the registry of placed towers (static instance).
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerManager : public VeltoEngine::MonoBehaviour
{
public:
    using TowerList = System::Collections::Generic::List<Tower>;
    Ref<TowerList> towers;
    bool ready = false;

    struct StaticFields
    {
        Ref<TowerManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<TowerManager> get_Instance() { return Statics<TowerManager>().Instance; }

    void Awake();
    void Start() { ready = true; }
    TowerList* Towers();

    void Register(Ref<Tower> tower) { Towers()->Add(tower); }
    void Unregister(Ref<Tower> tower) { Towers()->Remove(tower); }
    int32_t GetTowerCount() { return Towers()->Count(); }
    bool IsReady() { return ready; }
    // The first spawn of a monster type wakes every tower; the last one gone
    // puts them to sleep (list order).
    void WakeAll();
    void SleepAll();
    // The sum of the towers' invested money.
    float SumInvestedMoney();
    void EndLevel();
    // Removes every placed tower and empties the list (a level restart).
    void ResetLevel();
    virtual void RestoreSavedState();
    // Whether some link tower overlaps more than four others.
    virtual bool HasLinkCluster();

    static void DescribeClass(ambrel::ClassBuilder<TowerManager>& c);
};
} // namespace tovanix
