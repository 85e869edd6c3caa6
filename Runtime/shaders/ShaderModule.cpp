#include "Runtime/shaders/ShaderModule.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/shaders/ShaderVariantCollection.h"
#include "Runtime/shaders/WindZoneList.h"

void ShaderPropertyNamesStartup(void*)
{
    // Names interned before this point were queued; creating the table
    // resolves them.
    InitPropertyNameTable();
}

void ShaderPropertyNamesShutdown(void*)
{
    CleanupPropertyNameTable();
}

void ShaderSystemStartup(void*)
{
    // Registers the builtin keywords first, then the tags with their fixed IDs.
    ShaderTagRegistry::Initialize();
}

void ShaderSystemShutdown(void*)
{
    ShaderTagRegistry::Cleanup();
}

namespace
{
// The two do not depend on each other: tags and keywords are texts of their
// own, not property names.
[[maybe_unused]] const int s_ShaderPropertyNamesRegistered =
    RuntimeInitRegistration(0, &ShaderPropertyNamesStartup, &ShaderPropertyNamesShutdown, 0, nullptr);
[[maybe_unused]] const int s_ShaderSystemRegistered =
    RuntimeInitRegistration(0, &ShaderSystemStartup, &ShaderSystemShutdown, 0, nullptr);
[[maybe_unused]] const int s_WindZoneListRegistered =
    RuntimeInitRegistration(0, &WindZoneListStartup, &WindZoneListShutdown, 0, nullptr);

// The device asks the global pass state whether rendering is jobified before
// it hands out more than one graphics job thread.
class ShaderStateGraphicsJobThreads final : public IGraphicsJobThreadsService
{
public:
    bool Enabled() override
    {
        const PassApplyContext* global = GetGlobalPassApplyContext();
        return global != nullptr && global->graphicsJobs != 0;
    }
};

ShaderStateGraphicsJobThreads s_GraphicsJobThreads;
} // namespace

void RegisterShaderModule()
{
    (void)s_ShaderPropertyNamesRegistered;
    (void)s_ShaderSystemRegistered;
    (void)s_WindZoneListRegistered;
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    ShaderVariantCollection::RegisterClass();
    RegisterShaderModuleServices();
}

void RegisterShaderModuleServices()
{
    GraphicsJobThreadsServiceSlot().Register(&s_GraphicsJobThreads);
}
