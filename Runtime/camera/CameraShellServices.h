#pragma once
// The camera registry's owner service for the shell (IScreenCameraService,
// Runtime/platform/ShellGraphicsServices.h): when the main display's rendering
// is set up, every on-screen camera whose aspect follows the screen
// recomputes it. Main thread.
void RegisterCameraShellServices();
void UnregisterCameraShellServices();
