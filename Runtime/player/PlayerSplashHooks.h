#pragma once
// Connects the engine splash screen to the shell and the render phase: the
// shell starts it when graphics come up, asks whether it has finished, forces
// its fade and freezes its clock while the first scene loads; the render phase
// draws it every frame until it is done. Main thread, at start-up; entries
// already set (by tests) are kept.
void InstallSplashHooks();
// Draws the splash over the frame while it runs (once the shell has started
// it); nothing before or after.
void RenderSplashFrame();
