/*
 * Starts the runtime, then the engine, then the persistent manager. An engine failure returns null
 * before the manager is created, so callers must check the pointer.
 */
#include "Runtime/player/HeadlessStartup.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/player/PlayerStartup.h"

PersistentManager* StartHeadlessEngine()
{
    PlayerInitRuntime();
    if (!InitializeEngine())
    {
        ConsolePrintf("StartHeadlessEngine: InitializeEngine failed\n");
        return nullptr;
    }
    PersistentManager* persistent = CreatePersistentManager();
    if (persistent == nullptr)
        ConsolePrintf("StartHeadlessEngine: no persistent manager\n");
    return persistent;
}
