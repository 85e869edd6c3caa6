#include "Runtime/player/PlayerShaderHooks.h"

#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// The error and clear shaders come from the built-in resource file.
Shader* PlayerBuiltinShader(const char* name)
{
    BuiltinResourceTable* table = BuiltinResourceTableInstance();
    return table != nullptr ? table->GetResource<Shader>(name) : nullptr;
}
} // namespace

void InstallShaderHooks()
{
    if (GetBuiltinShaderLookup() == nullptr)
        SetBuiltinShaderLookup(&PlayerBuiltinShader);
}
