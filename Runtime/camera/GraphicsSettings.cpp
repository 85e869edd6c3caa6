#include "Runtime/camera/GraphicsSettings.h"

#include "Runtime/objects/ManagerTable.h"
#include "Runtime/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, "GraphicsSettings", "", 30, kClassFlagsNone)

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
}

GraphicsSettings::~GraphicsSettings() = default;

template <typename TransferFunction>
void GraphicsSettings::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(GraphicsSettings)

GraphicsSettings* GraphicsSettingsInstance()
{
    return static_cast<GraphicsSettings*>(GetManagerFromTable(kGraphicsSettingsSlot));
}
