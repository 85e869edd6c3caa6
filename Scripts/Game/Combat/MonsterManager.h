#pragma once
// tovanix.MonsterManager: the registry of the battle's monsters: `active`
// (live, in spawn order), `pool` (released, inactive) and `dying` (removed
// from play but still animating). The game clock runs TickAll once per step
// and LateTickAll once per frame. Reached through the static instance.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Monster.h"

namespace tovanix
{
class MonsterManager : public VeltoEngine::MonoBehaviour
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;

    Ref<MonsterList> active;
    Ref<MonsterList> pool;
    Ref<MonsterList> dying;
    bool ready = false;

    struct StaticFields
    {
        Ref<MonsterManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<MonsterManager> get_Instance() { return Statics<MonsterManager>().Instance; }

    // The three lists, made on first use (engine-made components run no constructor).
    void EnsureLists();
    // The start-up message: publishes the instance, follows the pause event.
    void Awake() { Register(); }
    void OnDestroy() { Unregister(); }
    void Register();
    void Unregister();
    void OnPauseChanged(bool paused);
    bool IsReady() { return ready; }

    void Add(Ref<Monster> monster);
    void Remove(Ref<Monster> monster);
    void AddDying(Ref<Monster> monster);
    void RemoveDying(Ref<Monster> monster);
    int32_t GetCount() { return active->Count(); }
    int32_t GetDyingCount() { return dying->Count(); }

    // Every monster in `active` (then `dying`) when the pass starts, each
    // once; one that leaves during its own step does not make the next miss.
    void TickAll();
    void LateTickAll();
    // The level restart: every monster leaves the field (pooled, a boss
    // destroyed) and the lists are emptied.
    void ReleaseAll();
    void Release(Ref<Monster> monster);
    // The level has ended: every active monster hops.
    void HopAll();
    // Saved battles: the monsters' saved states come with the combat units.
    virtual void LoadAll();

    static void DescribeClass(ambrel::ClassBuilder<MonsterManager>& c);

private:
    void TickList(MonsterList* list, bool late);
    void LeaveField(Ref<Monster> monster);
};
} // namespace tovanix
