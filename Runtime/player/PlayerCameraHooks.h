#pragma once
// Connects the camera module to the player: the rendering phase's off-screen
// and per-display camera passes go through the camera registry, the frame's
// previous view-projections are refreshed when a camera asks for motion
// vectors. Main thread, at start-up; entries already set (by tests) are kept.
void InstallCameraHooks();
