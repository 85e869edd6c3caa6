/*
 * Registers the services module's own services through one start-up call.
 */
#include "Runtime/player/PlayerServices.h"

#include "Runtime/services/Screenshot.h"

void InstallEngineServiceHooks()
{
    RegisterServicesServices();
}
