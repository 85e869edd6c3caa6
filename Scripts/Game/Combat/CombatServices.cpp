#include "Scripts/Game/Combat/CombatServices.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kCombatServicesVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
}

void AbilityManager::add_PowerUpStarted(Ref<PowerUpHandler> handler)
{
    s_Events.PowerUpStarted = System::Delegate::Combine(s_Events.PowerUpStarted, handler);
}
void AbilityManager::remove_PowerUpStarted(Ref<PowerUpHandler> handler)
{
    s_Events.PowerUpStarted = System::Delegate::Remove(s_Events.PowerUpStarted, handler);
}
void AbilityManager::add_PowerUpEnded(Ref<PowerUpHandler> handler)
{
    s_Events.PowerUpEnded = System::Delegate::Combine(s_Events.PowerUpEnded, handler);
}
void AbilityManager::remove_PowerUpEnded(Ref<PowerUpHandler> handler)
{
    s_Events.PowerUpEnded = System::Delegate::Remove(s_Events.PowerUpEnded, handler);
}
void AbilityManager::RaisePowerUpStarted(int32_t type)
{
    if (Ref<PowerUpHandler> handlers = s_Events.PowerUpStarted)
        handlers->Invoke(type);
}
void AbilityManager::RaisePowerUpEnded(int32_t type)
{
    if (Ref<PowerUpHandler> handlers = s_Events.PowerUpEnded)
        handlers->Invoke(type);
}

void AbilityManager::ResetAll()
{
    RaiseNotBuiltYet("AbilityManager::ResetAll");
}

void AbilityManager::CancelActive()
{
    RaiseNotBuiltYet("AbilityManager::CancelActive");
}

void AbilityManager::DescribeClass(ambrel::ClassBuilder<AbilityManager>& c)
{
    c.Parent<SingletonBehaviour<AbilityManager>>()
        .StaticField("PowerUpStarted", &s_Events.PowerUpStarted, ambrel::kFieldPrivate)
        .StaticField("PowerUpEnded", &s_Events.PowerUpEnded, ambrel::kFieldPrivate)
        .VELTO_METHOD(AbilityManager, ResetAll, kCombatServicesVirtual)
        .VELTO_METHOD(AbilityManager, CancelActive, kCombatServicesVirtual);
}

void GemsPool::SetFirstGroupActive(bool active)
{
    Ref<Array<VeltoEngine::GameObject>> group = firstGroup;
    for (int32_t i = 0; group.GetObject() != nullptr && i < group->Count(); ++i)
        if (VeltoEngine::Object::Exists((*group)[i]))
            (*group)[i]->SetActive(active);
}

void GemsPool::SetSecondGroupActive(bool active)
{
    Ref<Array<VeltoEngine::GameObject>> group = secondGroup;
    for (int32_t i = 0; group.GetObject() != nullptr && i < group->Count(); ++i)
        if (VeltoEngine::Object::Exists((*group)[i]))
            (*group)[i]->SetActive(active);
}

void GemsPool::ShowResult()
{
    const int32_t lives = GameStatus::get_Instance()->GetLives();
    if (lives <= 0)
    {
        SetFirstGroupActive(false);
        SetSecondGroupActive(false);
    }
    else if (lives == Level::get_Instance()->startLives)
    {
        SetFirstGroupActive(false);
        SetSecondGroupActive(true);
    }
    else
    {
        SetFirstGroupActive(true);
        SetSecondGroupActive(false);
    }
}

void Collectible::ThrowFrom(VeltoEngine::Vector3)
{
    RaiseNotBuiltYet("Collectible::ThrowFrom");
}
void Collectible::SetUp(Ref<Monster>)
{
    RaiseNotBuiltYet("Collectible::SetUp");
}
void Collectible::DescribeClass(ambrel::ClassBuilder<Collectible>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_METHOD(Collectible, ThrowFrom, kCombatServicesVirtual)
        .VELTO_METHOD(Collectible, SetUp, kCombatServicesVirtual);
}

} // namespace tovanix
