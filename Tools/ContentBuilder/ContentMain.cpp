// velto-content: the content tool with the Tovanix player's script images
// (the engine's, the UI library's and the game's) and the game's own steps
// (TovanixContent.h); see ContentTool.h.
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ToolPanels/ToolPanelsImage.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/ContentBuilder/ContentTool.h"
#include "Tools/ContentBuilder/TovanixContent.h"

int main(int argc, char** argv)
{
    // The game's image with its tool panels on the UI library's controls in
    // every build: their scene is part of the sample whichever build writes
    // it, and only a debug player opens it.
    tovanix::SetGameImageExtension(&tovanix::DescribeToolPanelClassesForContent);
    if (!VeltoEngine::RegisterVeltoEngineImage() || !VeltoEngine::UI::RegisterUIImage() ||
        !tovanix::RegisterGameImage())
        return 1;
    SetContentGameSteps(TovanixContentSteps());
    return RunContentTool(argc, argv, VELTO_CONTENT_SOURCE_DIR);
}
