#pragma once
// The engine services module's entries in the platform's and the
// screenshot code's tables: the screenshot request and capture and the screen
// size of a capture. The player's own start-up, frame phases and shutdown call
// the modules they link directly.
// Main thread, at start-up; entries already set (by tests) are kept.
void InstallEngineServiceHooks();
