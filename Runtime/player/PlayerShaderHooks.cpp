#include "Runtime/player/PlayerShaderHooks.h"

#include "Runtime/player/PlayerServices.h"
#include "Runtime/services/BuiltinResourceTable.h"
#include "Runtime/shaders/Material.h"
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

// The error and clear shaders come from the built-in resource file.
Shader* PlayerBuiltinShader(const char* name)
{
    BuiltinResourceTable* table = BuiltinResourceTableInstance();
    return table != nullptr ? table->GetResource<Shader>(name) : nullptr;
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
    PlayerShaderSetIfEmpty<void (*)()>(services.clearMaterialPropertySheets, &Material::ClearAllPropertySheets);
    SetPlayerServiceHooks(services);
    if (GetBuiltinShaderLookup() == nullptr)
        SetBuiltinShaderLookup(&PlayerBuiltinShader);
}
