// tovanix: the game's program. It is the engine's player with the engine's
// and the game's script images registered before the script runtime starts,
// so the data folder's scenes can bring the game's behaviours to life. Its
// options and exit status are the player's (Classes/PlayerMain.cpp).
#include "Classes/PlayerMain.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !tovanix::RegisterGameImage())
        return 1;
    return RunPlayer(argc, argv);
}
