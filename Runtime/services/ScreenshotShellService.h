#pragma once
// The screenshot manager's owner services: the shell's (IShellScreenshotService,
// Runtime/platform/ShellGraphicsServices.h: the shell asks at present time
// whether a capture is pending and hands over the framebuffer to read) and the
// capture's view of the engine (IScreenshotGraphicsService, Screenshot.h).
// Main thread.
void RegisterScreenshotServices();
void UnregisterScreenshotServices();
