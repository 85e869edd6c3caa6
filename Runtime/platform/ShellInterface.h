#pragma once
// The flat interface the application shell calls: engine start-up in two
// stages, the per-tick loop step, pause, focus, memory warnings and shutdown,
// the rendering-API preference, the display list, the screen size and
// orientation state, and small queries of player settings and device facts.
// Each function is thin; the work is done by the player (PlayerEntryTable) and
// the services of later subsystems (ShellServiceHooks), see ShellHooks.h.
// Main thread only.
#include <cstdint>

#include "Runtime/core/EngineLog.h"

// Start-up and shutdown.
void RecordStartupTime();
bool InitRuntimeFromCommandLine(int argc, const char* const* argv);
// End the process with status 1 on failure (see ShellExitProcess); answer
// false when a test's exit handler returned.
bool InitEngineWithoutGraphics(const char* bundlePath);
bool InitEngineGraphics(int32_t forceDirect);
void LoadFirstLevel();
void SetShellLogCallback(ConsolePrintCallback callback);
void ShutdownEngine();

// Frame.
void RunPlayerLoopFromShell();
void RunPlayerLoopStep(bool batchMode);
void UpdateFrameInput();
// TargetFrameRate, 30 when it is 0 or less, at most 60.
int32_t TargetFrameIntervalForDisplay();
void ShowDeferredKeyboard();

// Life cycle.
void SetApplicationFocus(bool focused);
void HandleMemoryWarning();
void WarnIfNotMainThread();
void VeltoPause(int32_t pause);
bool IsPlayerPaused();
void NoteResignActive();
void NoteBecomeActive();
int32_t AppInBackgroundBehavior();

// Rendering API and graphics.
int32_t ChooseRenderingAPIs(int32_t maxCount, int32_t* out);
int32_t VeltoSelectedRenderingAPI();
void FinishRendering();
// ProcessorCount is the core's (Runtime/core/Threads/SystemInfo.h).
bool DisableDepthAndStencilBuffers();
int32_t SurfaceMSAASamples();
bool UseSRGBSurface();
bool IsScreenshotRequested();
void CaptureScreenshot();

// Screen size and orientation.
void RequestedSurfaceSize(int32_t* outWidth, int32_t* outHeight);
int32_t UpdateScreenSizeAndOrientation(uint32_t width, uint32_t height, int32_t orientation);
bool OrientationPermitted(int32_t orientation);
bool IsOrientationChangePending();
int32_t OrientationToApply();
bool IsAutorotationRequested();
void ClearOrientationRequest();
bool UseOSAutorotation();

// Displays: at most 8 entries; a freed slot keeps its place.
struct DisplayListEntry
{
    void* display = nullptr;
    int32_t renderingWidth = 0;
    int32_t renderingHeight = 0;
};
constexpr int32_t kMaxDisplays = 8;
void RefreshDisplaysFromShell(void* const* screens, int32_t count);
void MarkDisplaySizeStale(void* screen);
DisplayListEntry* GetDisplayEntry(int32_t index);
int32_t DisplayListCount();
bool IsEngineRenderedDisplay(int32_t index);
int32_t DisplayRelativeMouse(int32_t display, int32_t* outX, int32_t* outY);
void ResetDisplayList();

// Clears the interface's own state (tests).
void ResetShellInterfaceState();
