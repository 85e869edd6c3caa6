/*
 * Gives ScreenOverlay a base SetShown that raises a not-built-yet error whatever its argument, and
 * registers that method as virtual for subclasses to override.
 */
#include "Scripts/Game/Menus/MenuServices.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
void ScreenOverlay::SetShown(bool)
{
    RaiseNotBuiltYet("ScreenOverlay::SetShown");
}

void ScreenOverlay::DescribeClass(ambrel::ClassBuilder<ScreenOverlay>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(ScreenOverlay, SetShown,
                                                        ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
