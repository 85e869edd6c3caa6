/*
 * Switches two groups of emitter objects according to the player's remaining lives, and passes a
 * drop's launch and set-up calls on to the Template component on its own game object. The lives
 * display reads GameStatus and Level afresh on each call and keeps no state, so it must be called
 * again after lives change. The two drop methods share one lookup that reports a missing
 * component.
 */
#include "Scripts/Game/Combat/CombatServices.h"

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kCombatServicesVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
}

void GemsPool::SetFirstEmitters(bool active)
{
    // The local ref keeps the loop on one array even if SetActive runs code that reassigns the
    // field. A null array does nothing.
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
    // With startLives 20: 20 lights the second group, 19 the first, 0 or less neither.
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

namespace
{
// Logs an error naming caller and drop when the component is missing, but still returns the ref,
// so callers must test it.
Ref<Template> CollectiblePickup(VeltoEngine::MonoBehaviour* collectible, const char* caller)
{
    Ref<Template> pickup = OwnComponent<Template>(collectible->get_gameObject());
    if (!VeltoEngine::Object::Exists(pickup))
        VeltoEngine::Debug::LogAsError(
            Ref<System::Object>(Text(std::string(caller) + ": the drop \"" +
                                     Utf8(collectible->get_gameObject()->get_name()) + "\" has no power-up pickup")));
    return pickup;
}
} // namespace

void Collectible::ThrowFrom(VeltoEngine::Vector3 direction)
{
    if (Ref<Template> pickup = CollectiblePickup(this, "Collectible::ThrowFrom()"))
        pickup->Launch(direction);
}
void Collectible::SetUp(Ref<Monster> monster)
{
    if (Ref<Template> pickup = CollectiblePickup(this, "Collectible::SetUp()"))
        pickup->OnDropped(monster);
}
void Collectible::DescribeClass(ambrel::ClassBuilder<Collectible>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_METHOD(Collectible, ThrowFrom, kCombatServicesVirtual)
        .VELTO_METHOD(Collectible, SetUp, kCombatServicesVirtual);
}

} // namespace tovanix
