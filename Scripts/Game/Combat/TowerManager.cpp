#include "Scripts/Game/Combat/TowerManager.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
void TowerManager::Awake()
{
    Towers();
    StaticFields& statics = Statics<TowerManager>();
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<TowerManager>(this);
}

TowerManager::TowerList* TowerManager::Towers()
{
    if (towers.GetObject() == nullptr)
        towers = New<TowerList>();
    return towers.Get();
}

void TowerManager::WakeAll()
{
    Ref<TowerList> list = towers;
    for (int32_t index = 0; list.GetObject() != nullptr && index < list->Count(); ++index)
    {
        Ref<Tower> tower = (*list)[index];
        tower->Wake();
    }
}

void TowerManager::SleepAll()
{
    Ref<TowerList> list = towers;
    for (int32_t index = 0; list.GetObject() != nullptr && index < list->Count(); ++index)
    {
        Ref<Tower> tower = (*list)[index];
        tower->Sleep();
    }
}

float TowerManager::SumInvestedMoney()
{
    float sum = 0.0f;
    Ref<TowerList> list = towers;
    for (int32_t index = 0; list.GetObject() != nullptr && index < list->Count(); ++index)
        sum += static_cast<float>((*list)[index]->GetInvestedMoney());
    return sum;
}

void TowerManager::EndLevel()
{
    Ref<TowerList> list = towers;
    for (int32_t index = 0; list.GetObject() != nullptr && index < list->Count(); ++index)
    {
        Ref<Tower> tower = (*list)[index];
        tower->EndLevel();
    }
}

void TowerManager::ResetLevel()
{
    Ref<TowerList> list = Towers();
    for (int32_t index = 0; index < list->Count(); ++index)
    {
        Ref<Tower> tower = (*list)[index];
        if (VeltoEngine::Object::Exists(tower))
            VeltoEngine::Object::Destroy(tower->get_gameObject(), 0.0f);
    }
    list->Clear();
}

void TowerManager::RestoreSavedState()
{
    RaiseNotBuiltYet("TowerManager::RestoreSavedState");
}

bool TowerManager::HasLinkCluster()
{
    RaiseNotBuiltYet("TowerManager::HasLinkCluster");
}

void TowerManager::DescribeClass(ambrel::ClassBuilder<TowerManager>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerManager, towers, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(TowerManager, ready, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(TowerManager, GetTowerCount)
        .VELTO_METHOD(TowerManager, WakeAll)
        .VELTO_METHOD(TowerManager, SleepAll)
        .VELTO_METHOD(TowerManager, SumInvestedMoney)
        .VELTO_METHOD(TowerManager, EndLevel)
        .VELTO_METHOD(TowerManager, ResetLevel)
        .VELTO_METHOD(TowerManager, RestoreSavedState, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(TowerManager, HasLinkCluster, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
