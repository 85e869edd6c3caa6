#include "Runtime/player/PlayerShaderHooks.h"

#include "Runtime/player/PlayerServices.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderProgram.h"

namespace
{
template <typename Hook>
void PlayerShaderSetIfEmpty(Hook& hook, Hook value)
{
    if (hook == nullptr)
        hook = value;
}

// Finding the error shader makes its runtime the one unsupported shaders use.
void PlayerShaderSystemStart() { Shader::GetErrorShader(); }
} // namespace

void InstallShaderHooks()
{
    PlayerServiceHooks services = GetPlayerServiceHooks();
    PlayerShaderSetIfEmpty<void (*)()>(services.createGlobalShaderPropertySheet, &CreateGlobalPassApplyContext);
    PlayerShaderSetIfEmpty<void (*)()>(services.destroyGlobalShaderPropertySheet, &DestroyGlobalPassApplyContext);
    PlayerShaderSetIfEmpty<void (*)()>(services.initializeShaderSystem, &PlayerShaderSystemStart);
    PlayerShaderSetIfEmpty<void (*)()>(services.shutdownShaderSystem, &Shader::ReleaseDefaultRuntime);
    PlayerShaderSetIfEmpty<void (*)(double)>(services.setShaderTimeValues, &SetBuiltinTimeParameters);
    PlayerShaderSetIfEmpty<void (*)()>(services.processShaderReloads, &Shader::ProcessPendingFixups);
    SetPlayerServiceHooks(services);
}
