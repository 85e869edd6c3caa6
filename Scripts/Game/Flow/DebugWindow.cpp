#include "Scripts/Game/Flow/DebugWindow.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kDebugWindowVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
}

void DebugWindow::ReapplyAutoPlayer()
{
    RaiseNotBuiltYet("DebugWindow::ReapplyAutoPlayer");
}
void DebugWindow::DescribeClass(ambrel::ClassBuilder<DebugWindow>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DebugWindow, doubleMoney)
        .VELTO_FIELD(DebugWindow, extraMoney)
        .VELTO_FIELD(DebugWindow, infiniteLives)
        .VELTO_FIELD(DebugWindow, showHealthBars)
        .VELTO_FIELD(DebugWindow, maxAutoRestarts)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(DebugWindow, ReapplyAutoPlayer, kDebugWindowVirtual);
}

} // namespace tovanix
