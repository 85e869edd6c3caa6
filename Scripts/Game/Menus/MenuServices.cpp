#include "Scripts/Game/Menus/MenuServices.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
void MenuServicesRaise(Ref<MenuHandler> handlers)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}
} // namespace

void DialogEndGame::add_Restarting(Ref<MenuHandler> handler)
{
    auto& statics = Statics<DialogEndGame>();
    statics.Restarting = System::Delegate::Combine(statics.Restarting, handler);
}
void DialogEndGame::remove_Restarting(Ref<MenuHandler> handler)
{
    auto& statics = Statics<DialogEndGame>();
    statics.Restarting = System::Delegate::Remove(statics.Restarting, handler);
}
void DialogEndGame::RaiseRestarting()
{
    MenuServicesRaise(Statics<DialogEndGame>().Restarting);
}

bool DialogEndGame::IsShown()
{
    RaiseNotBuiltYet("DialogEndGame::IsShown");
}

void DialogEndGame::DescribeClass(ambrel::ClassBuilder<DialogEndGame>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DialogEndGame, busy, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(DialogEndGame, hideLives, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_FIELD(DialogEndGame, hideScore, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticField("Restarting", &s_Statics.Restarting, ambrel::kFieldPrivate)
        .VELTO_METHOD(DialogEndGame, IsShown, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(DialogEndGame, IsOpenOrPending);
}

} // namespace tovanix
