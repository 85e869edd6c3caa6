#include "Runtime/renderers/QualitySettings.h"

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/ObjectTransfer.h"

namespace
{
int32_t QualitySettingsAntiAliasing()
{
    const QualitySettings* settings = QualitySettingsInstance();
    return settings != nullptr ? settings->m_AntiAliasing : 0;
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(QualitySettings, "QualitySettings", "", 47, kClassFlagsNone,
                                            &QualitySettings::InitializeClass, nullptr, &QualitySettings::CleanupClass)

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

QualitySettings::~QualitySettings() = default;

void QualitySettings::InitializeClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    hooks.qualityAntiAliasing = &QualitySettingsAntiAliasing;
    SetShellServiceHooks(hooks);
}

void QualitySettings::CleanupClass()
{
    ShellServiceHooks hooks = GetShellServiceHooks();
    if (hooks.qualityAntiAliasing == &QualitySettingsAntiAliasing)
        hooks.qualityAntiAliasing = nullptr;
    SetShellServiceHooks(hooks);
}

template <typename TransferFunction>
void QualitySettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_CurrentQuality", m_CurrentQuality);
    TransferField(transfer, "m_AntiAliasing", m_AntiAliasing);
}

VELTO_IMPLEMENT_TRANSFERS(QualitySettings)

QualitySettings* QualitySettingsInstance()
{
    return static_cast<QualitySettings*>(GetManagerFromTable(kQualitySettingsSlot));
}
