#pragma once
// The screenshot manager's owner service for the shell (IShellScreenshotService,
// Runtime/platform/ShellGraphicsServices.h): the shell asks at present time
// whether a capture is pending and hands over the framebuffer to read. Main
// thread.
void RegisterScreenshotServices();
void UnregisterScreenshotServices();
