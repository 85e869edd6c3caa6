#include "Runtime/services/PlayerSettings.h"

#include <cstring>

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/ObjectTransfer.h"

namespace
{
int32_t PlayerSettingsShellQuery(const char* name, bool* found)
{
    const PlayerSettings* settings = PlayerSettingsInstance();
    if (settings == nullptr)
    {
        if (found != nullptr)
            *found = false;
        return 0;
    }
    return settings->GetSettingByName(name, found);
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(PlayerSettings, "PlayerSettings", "", 129, kClassFlagsNone,
                                            &PlayerSettings::InitializeClass, nullptr, &PlayerSettings::CleanupClass)

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

PlayerSettings::~PlayerSettings() = default;

void PlayerSettings::Reset()
{
    Super::Reset();
    m_DefaultScreenOrientation = 0;
    m_AccelerometerFrequency = 0;
    m_IosAppInBackgroundBehavior = 0;
    m_DisableDepthAndStencilBuffers = 0;
    m_UseOSAutorotation = 0;
    m_ActiveColorSpace = 0;
}

int32_t PlayerSettings::GetSettingByName(const char* name, bool* found) const
{
    struct Entry
    {
        const char* name;
        int32_t value;
    };
    const Entry entries[] = {
        {"defaultScreenOrientation", m_DefaultScreenOrientation},
        {"accelerometerFrequency", m_AccelerometerFrequency},
        {"iosAppInBackgroundBehavior", m_IosAppInBackgroundBehavior},
        {"disableDepthAndStencilBuffers", m_DisableDepthAndStencilBuffers},
        {"useOSAutorotation", m_UseOSAutorotation},
        {"m_ActiveColorSpace", m_ActiveColorSpace},
    };
    for (const Entry& entry : entries)
    {
        if (name != nullptr && std::strcmp(name, entry.name) == 0)
        {
            if (found != nullptr)
                *found = true;
            return entry.value;
        }
    }
    if (found != nullptr)
        *found = false;
    return 0;
}

void PlayerSettings::InitializeClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    hooks.playerSetting = &PlayerSettingsShellQuery;
    SetShellServiceHooks(hooks);
}

void PlayerSettings::CleanupClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    if (hooks.playerSetting == &PlayerSettingsShellQuery)
        hooks.playerSetting = nullptr;
    SetShellServiceHooks(hooks);
}

template <typename TransferFunction>
void PlayerSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "defaultScreenOrientation", m_DefaultScreenOrientation);
    TransferField(transfer, "accelerometerFrequency", m_AccelerometerFrequency);
    TransferField(transfer, "iosAppInBackgroundBehavior", m_IosAppInBackgroundBehavior);
    TransferField(transfer, "disableDepthAndStencilBuffers", m_DisableDepthAndStencilBuffers);
    TransferField(transfer, "useOSAutorotation", m_UseOSAutorotation);
    TransferAlign(transfer);
    TransferField(transfer, "m_ActiveColorSpace", m_ActiveColorSpace);
}

VELTO_IMPLEMENT_TRANSFERS(PlayerSettings)

PlayerSettings* PlayerSettingsInstance()
{
    return static_cast<PlayerSettings*>(GetManagerFromTable(kPlayerSettingsSlot));
}
