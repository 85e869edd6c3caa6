#include "Runtime/services/BuildSettings.h"

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/ObjectTransfer.h"

namespace
{
bool BuildSettingsLoadedForShell() { return BuildSettingsInstance() != nullptr; }

int32_t BuildSettingsGraphicsApis(int32_t* out, int32_t max)
{
    const BuildSettings* settings = BuildSettingsInstance();
    if (settings == nullptr || out == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t api : settings->m_GraphicsAPIs)
    {
        if (count >= max)
            break;
        out[count++] = api;
    }
    return count;
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(BuildSettings, "BuildSettings", "", 141, kClassFlagsNone,
                                            &BuildSettings::InitializeClass, nullptr, &BuildSettings::CleanupClass)

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::InitializeClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    hooks.buildSettingsLoaded = &BuildSettingsLoadedForShell;
    hooks.graphicsApiList = &BuildSettingsGraphicsApis;
    SetShellServiceHooks(hooks);
}

void BuildSettings::CleanupClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    if (hooks.buildSettingsLoaded == &BuildSettingsLoadedForShell)
        hooks.buildSettingsLoaded = nullptr;
    if (hooks.graphicsApiList == &BuildSettingsGraphicsApis)
        hooks.graphicsApiList = nullptr;
    SetShellServiceHooks(hooks);
}

template <typename TransferFunction>
void BuildSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "scenes", m_Scenes);
    TransferAlign(transfer);
    TransferField(transfer, "m_GraphicsAPIs", m_GraphicsAPIs);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(BuildSettings)

BuildSettings* BuildSettingsInstance()
{
    return static_cast<BuildSettings*>(GetManagerFromTable(kBuildSettingsSlot));
}
