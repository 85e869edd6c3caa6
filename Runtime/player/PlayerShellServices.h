#pragma once
// The player's side of the shell's scripting service ("ShellScripting",
// ShellOwnerServices.h): the shell's focus and pause messages to the active
// objects, the memory warning, and the display list and its change notice of
// VeltoEngine.Display; and the first scene's preload ("FirstScenePreload"): the
// scene manager's queued load of "level0" the shell holds back behind the
// splash. Main thread only.

// Registers the services (player start-up) and clears it (shutdown, tests).
void RegisterPlayerShellServices();
// The preload alone. Start-up does not call it yet: the held-back load finishes
// on the loading thread, so the frame it lands on varies between runs, and a
// seeded fake-clock run must stay the same to the byte until the shell waits
// for it deterministically.
void RegisterPlayerFirstScenePreload();
// Clears both.
void UnregisterPlayerShellServices();
