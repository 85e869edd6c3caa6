// velto_player_low_memory_script: the engine's player with the engine's script
// image and a test script that, once the engine runs, subscribes a handler to
// the scripts' low-memory event (Application.lowMemory) and prints
//   low memory script: subscribed
//   low memory script: handler ran
// the second each time the engine calls Application.CallLowMemory. The events
// file sends "memorywarning"; the ctest check reads the lines. Options and
// exit status are the player's.
#include <cstdio>

#include "Classes/PlayerMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/platform/InputManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
bool g_Subscribed = false;

void OnTick(long)
{
    if (g_Subscribed)
        return;
    // The data folder lists no assemblies: the engine's is opened here, as a
    // script manager would at start-up.
    if (InputManagerInstance() == nullptr || RuntimeApiDomainGet() == nullptr ||
        RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") == nullptr)
        return;
    Statics<VeltoEngine::Application>().lowMemoryHandlers = VeltoEngine::Application::LowMemoryHandler::FromLambda(
        []
        {
            std::printf("low memory script: handler ran\n");
            std::fflush(stdout);
        });
    g_Subscribed = true;
    std::printf("low memory script: subscribed\n");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage())
        return 1;
    SetPlayerTickObserver(&OnTick);
    return RunPlayer(argc, argv);
}
