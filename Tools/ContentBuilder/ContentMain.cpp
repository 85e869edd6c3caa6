// velto-content: the content tool with the Tovanix player's script images
// (the engine's, the UI library's and the game's); see ContentTool.h.
#include "Scripts/Game/GameImage.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/ContentBuilder/ContentTool.h"

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !VeltoEngine::UI::RegisterUIImage() ||
        !tovanix::RegisterGameImage())
        return 1;
    return RunContentTool(argc, argv, VELTO_CONTENT_SOURCE_DIR);
}
