#pragma once
// Connects render textures to the player: the temporary pool is made at
// start-up, aged once per frame (and emptied of free textures when a scene
// load completes), destroyed at shutdown; cameras learn a target texture's
// size and formats and make render textures the device's target through the
// textures module. Main thread, at start-up; entries already set (by tests)
// are kept.
void InstallRenderTextureHooks();
// The camera entries alone (a test world with cameras and render textures but
// no player services calls this).
void InstallCameraRenderTextureHooks();
