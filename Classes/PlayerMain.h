#pragma once
// The player program's body: reads its own options (see PlayerMain.cpp),
// connects the engine's player to the shell's entry table and runs the shell.
// The engine-only player (velto_player) calls it from main; the game's program
// registers its script images first.
int RunPlayer(int argc, char** argv);
