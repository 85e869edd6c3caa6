// velto_player: the engine's player without script images of a game.
#include "Classes/PlayerMain.h"

int main(int argc, char** argv)
{
    return RunPlayer(argc, argv);
}
