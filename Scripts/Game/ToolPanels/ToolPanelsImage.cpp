#include "Scripts/Game/ToolPanels/ToolPanelsImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/EngineLog.h"
#include "Scripts/Game/ToolPanels/ProgressBackupPanel.h"
#include "Scripts/UI/UIImage.h"

namespace tovanix
{
void DescribeToolPanelClassesForContent(ambrel::ImageBuilder& image)
{
    // The panels' fields are the UI library's controls, whose image must be
    // loaded before these classes register, whatever order the data lists
    // the images in. Without it the panels stay out and the rest of the game
    // image still loads.
    if (RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), VeltoEngine::UI::kUIImageName) == nullptr)
    {
        VELTO_LOG_ERROR("The progress backup panel is left out: the script image %s did not load",
                        VeltoEngine::UI::kUIImageName);
        return;
    }
    image.Add<ProgressBackupPanel>("tovanix", "ProgressBackupPanel");
    image.Add<LevelStateToggles>("tovanix", "LevelStateToggles");
}

void DescribeToolPanelClasses([[maybe_unused]] ambrel::ImageBuilder& image)
{
#ifndef NDEBUG
    // The backup tools reach any player's stored progress: never in release builds.
    DescribeToolPanelClassesForContent(image);
#endif
}
} // namespace tovanix
