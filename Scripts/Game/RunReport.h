#pragma once
// The run report of the game's program ("-report"): watches one battle level
// from outside the game's scripts and, when its evaluation has shown the
// end-of-level screen, stops the player and prints one line:
//   tovanix: stage Stage_11 result won score 1234 lives 10/10 towers 5 restarts 1 kills 20 coins 3 ticks 2400 money 350
// (towers: placed over the run; kills and coins collected: of every attempt
// that ended, which the lifetime totals count; ticks: the player's
// display-link ticks, those of "-frames", from the start of the run; money:
// what the level's purse holds as it ends, in whole units).
// The exit status then says how the level ended: 0 won, 3 lost, and 4 when the
// player stopped (tick limit, quit) before the level ended, with a line saying
// so; a failure status of the player itself (see Classes/PlayerMain.cpp)
// comes first, after the line. Main thread only; it reads the game's objects between player-loop passes
// and from inside the events it subscribes to, and changes none of them.
namespace tovanix::runreport
{
inline constexpr int kExitWon = 0;
inline constexpr int kExitLost = 3;
inline constexpr int kExitUnfinished = 4;

// Installs the tick observer (which also steps the stage option of
// Scripts/Game/StageStart.h); call before the player runs.
void Install();
// The observer Install sets, for a host that watches the ticks itself and
// passes each one on.
void OnPlayerTick(long tick);
// After the player returned with its own status: prints the line for a run
// without a result and answers the program's exit status (a failed player
// start keeps its own status).
int Finish(int playerStatus);
} // namespace tovanix::runreport
