#pragma once
// The player's side of the shell's scripting service ("ShellScripting",
// ShellOwnerServices.h): the shell's focus and pause messages to the active
// objects, the memory warning, and the display list and its change notice of
// VeltoEngine.Display. Main thread only.

// Registers the service (player start-up) and clears it (shutdown, tests).
void RegisterPlayerShellServices();
void UnregisterPlayerShellServices();
