#pragma once
// The player's side of the shell's scripting service ("ShellScripting",
// ShellOwnerServices.h): the shell's focus and pause messages to the active
// objects, the memory warning, and the display list and its change notice of
// VeltoEngine.Display; and the first scene's preload ("FirstScenePreload"): the
// scene manager's queued load of "level0" the shell holds back behind the
// splash. Main thread only.

// Registers both services (player start-up) and clears them (shutdown, tests).
void RegisterPlayerShellServices();
void UnregisterPlayerShellServices();
