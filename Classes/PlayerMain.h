#pragma once
// The player program's body: reads its own options (see PlayerMain.cpp),
// connects the engine's player to the shell's entry table and runs the shell.
// The engine-only player (velto_player) calls it from main; the game's program
// registers its script images first.
int RunPlayer(int argc, char** argv);

// For the program that hosts the player: a function run after each display-link
// tick's events (main thread, between player-loop passes), the ticks counted so
// far, and a request to terminate at the next tick. Ticks are counted on every
// run, with or without "-frames" and "-events".
using PlayerTickObserver = void (*)(long tick);
void SetPlayerTickObserver(PlayerTickObserver observer);
long PlayerTickCount();
void RequestPlayerStop();
