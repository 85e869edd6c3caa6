#pragma once
// Connects render textures to cameras: they learn a target texture's size and
// formats and make render textures the device's target through the textures
// module. Main thread, at start-up; entries already set (by tests) are kept.
void InstallRenderTextureHooks();
// The camera entries alone (a test world with cameras and render textures but
// no player services calls this).
void InstallCameraRenderTextureHooks();
