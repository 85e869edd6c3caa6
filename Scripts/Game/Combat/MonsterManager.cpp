#include "Scripts/Game/Combat/MonsterManager.h"

#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void MonsterManager::EnsureLists()
{
    if (active.GetObject() == nullptr)
        active = New<MonsterList>();
    if (pool.GetObject() == nullptr)
        pool = New<MonsterList>();
    if (dying.GetObject() == nullptr)
        dying = New<MonsterList>();
}

void MonsterManager::Register()
{
    EnsureLists();
    StaticFields& statics = Statics<MonsterManager>();
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<MonsterManager>(this);
    GameStatus::add_PauseChanged(GameStatusPauseHandler::Create<&MonsterManager::OnPauseChanged>(Ref<MonsterManager>(this)));
}

void MonsterManager::Unregister()
{
    GameStatus::remove_PauseChanged(
        GameStatusPauseHandler::Create<&MonsterManager::OnPauseChanged>(Ref<MonsterManager>(this)));
}

void MonsterManager::OnPauseChanged(bool)
{
    ready = true;
}

void MonsterManager::Add(Ref<Monster> monster)
{
    EnsureLists();
    active->Add(monster);
}

void MonsterManager::Remove(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
}

void MonsterManager::AddDying(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
    dying->Add(monster);
}

void MonsterManager::RemoveDying(Ref<Monster> monster)
{
    EnsureLists();
    dying->Remove(monster);
}

void MonsterManager::TickList(MonsterList* list, bool late)
{
    // Visit the monsters present when the pass starts, each once: a monster
    // that leaves the list during its own step is not followed by a skip.
    int32_t toVisit = list->Count();
    for (int32_t index = 0; toVisit > 0 && index < list->Count(); --toVisit)
    {
        Ref<Monster> monster = (*list)[index];
        if (late)
            monster->LateTick();
        else
            monster->Tick();
        if (index < list->Count() && (*list)[index].GetObject() == monster.GetObject())
            ++index;
    }
}

void MonsterManager::TickAll()
{
    EnsureLists();
    Ref<MonsterList> live = active;
    TickList(live.Get(), false);
    Ref<MonsterList> leaving = dying;
    TickList(leaving.Get(), false);
}

void MonsterManager::LateTickAll()
{
    EnsureLists();
    Ref<MonsterList> live = active;
    TickList(live.Get(), true);
}

void MonsterManager::LeaveField(Ref<Monster> monster)
{
    monster->DropGems();
    if (monster->IsBoss())
    {
        VeltoEngine::Object::Destroy(monster->get_gameObject(), 0.0f);
        return;
    }
    monster->get_gameObject()->SetActive(false);
    pool->Add(monster);
}

void MonsterManager::Release(Ref<Monster> monster)
{
    EnsureLists();
    active->Remove(monster);
    LeaveField(monster);
}

void MonsterManager::ReleaseAll()
{
    EnsureLists();
    for (MonsterList* list : {active.Get(), dying.Get()})
    {
        for (int32_t index = list->Count() - 1; index >= 0; --index)
        {
            if (index >= list->Count())
                continue; // a monster's leaving removed others
            Ref<Monster> monster = (*list)[index];
            LeaveField(monster);
            list->Remove(monster);
        }
    }
}

void MonsterManager::HopAll()
{
    EnsureLists();
    for (int32_t index = 0; index < active->Count(); ++index)
    {
        Ref<Monster> monster = (*active)[index];
        monster->StartHop();
    }
}

void MonsterManager::LoadAll()
{
    RaiseNotBuiltYet("MonsterManager::LoadAll");
}

void MonsterManager::DescribeClass(ambrel::ClassBuilder<MonsterManager>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MonsterManager, active, kRunTime)
        .VELTO_FIELD(MonsterManager, pool, kRunTime)
        .VELTO_FIELD(MonsterManager, dying, kRunTime)
        .VELTO_FIELD(MonsterManager, ready, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(MonsterManager, GetCount)
        .VELTO_METHOD(MonsterManager, GetDyingCount)
        .VELTO_METHOD(MonsterManager, TickAll)
        .VELTO_METHOD(MonsterManager, LateTickAll)
        .VELTO_METHOD(MonsterManager, ReleaseAll)
        .VELTO_METHOD(MonsterManager, HopAll)
        .VELTO_METHOD(MonsterManager, OnPauseChanged)
        .VELTO_METHOD(MonsterManager, LoadAll, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
