// hellocube: the engine's player with HelloCube's script images (the
// engine's, the UI library's and its own). Its options and exit status are
// the player's (Classes/PlayerMain.cpp).
#include "Classes/PlayerMain.h"
#include "HelloCubeImage.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !VeltoEngine::UI::RegisterUIImage() ||
        !hello::RegisterHelloCubeImage())
        return 1;
    return RunPlayer(argc, argv);
}
