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

void GemsPool::SetFirstEmitters(bool active)
{
    Ref<Array<VeltoEngine::GameObject>> group = firstGroup;
    for (int32_t i = 0; group.GetObject() != nullptr && i < group->Count(); ++i)
        if (VeltoEngine::Object::Exists((*group)[i]))
            (*group)[i]->SetActive(active);
}

void GemsPool::SetSecondEmitters(bool active)
{
    Ref<Array<VeltoEngine::GameObject>> group = secondGroup;
    for (int32_t i = 0; group.GetObject() != nullptr && i < group->Count(); ++i)
        if (VeltoEngine::Object::Exists((*group)[i]))
            (*group)[i]->SetActive(active);
}

void GemsPool::ShowLivesOnPile()
{
    const int32_t lives = GameStatus::get_Instance()->GetLives();
    if (lives <= 0)
    {
        SetFirstEmitters(false);
        SetSecondEmitters(false);
    }
    else if (lives == Level::get_Instance()->startLives)
    {
        SetFirstEmitters(false);
        SetSecondEmitters(true);
    }
    else
    {
        SetFirstEmitters(true);
        SetSecondEmitters(false);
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
