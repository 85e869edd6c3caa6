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
// comes first, after the line.
//
// With "-report-return" the player goes on after the end screen (the end
// dialog's continue, tapped through the events file, leaves for the level
// select) until the level select after the battle has come to rest: its
// stage map's reveal (or intro) has finished, or it has handed over to a
// stage the automatic player stored, starting that stage's cover. Then it
// stops and prints, after the result line, one line naming the scene and each
// marker's stage with the state it shows (StageState: 0 hidden, 1 completed,
// 2 open, 3 revealed, 4 completed and counted, 5 waiting), and the stage it
// goes on to when it handed over:
//   tovanix: scene StageSelect stages Stage_11 4 Stage_12 2 Stage_13 3 next Stage_12
// A run stopped before that prints, after the result line, a line saying so
// and exits 4. Main thread only; it reads the game's objects between player-loop passes
// and from inside the events it subscribes to, and changes none of them.
namespace tovanix::runreport
{
inline constexpr int kExitWon = 0;
inline constexpr int kExitLost = 3;
inline constexpr int kExitUnfinished = 4;

// Installs the tick observer (which also steps the stage option of
// Scripts/Game/StageStart.h); call before the player runs. With
// untilLevelSelect the run goes on to the level select after the end screen.
void Install(bool untilLevelSelect = false);
// The observer Install sets, for a host that watches the ticks itself and
// passes each one on.
void OnPlayerTick(long tick);
// After the player returned with its own status: prints the line for a run
// without a result and answers the program's exit status (a failed player
// start keeps its own status).
int Finish(int playerStatus);
} // namespace tovanix::runreport
