#pragma once
// Connects the graphics device module to the player: registers the GLES back
// end, whose owner services the shell reaches the device through. Main
// thread, at start-up.
void InstallGfxDeviceHooks();
