#pragma once
// The flat interface the application shell calls: engine start-up in two
// stages, the per-tick loop step, pause, focus, memory warnings and shutdown,
// the rendering-API preference, the display list, the screen size and
// orientation state, and small queries of player settings and device facts.
// Each function is thin; the work is done by the player (PlayerEntryTable,
// ShellHooks.h) and the owner services of the modules above this one
// (ShellOwnerServices.h, ShellGraphicsServices.h).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Runtime/core/Containers/EngineString.h"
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

// Frame. The shell's loop step runs in batch mode when "-batchmode" was given
// at start; batch mode also means no graphics device (InitEngineGraphics
// creates none).
void RunPlayerLoopFromShell();
bool ShellBatchModeAtStart();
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
// The player settings' default screen width and height, in the main screen's
// points (the desktop host sizes its simulated screen, and so its window, by
// them); false when no player settings are loaded.
bool DefaultScreenSize(int32_t* outWidth, int32_t* outHeight);

// Rendering API and graphics.
int32_t ChooseRenderingAPIs(int32_t maxCount, int32_t* out);
int32_t VeltoSelectedRenderingAPI();
void FinishRendering();
// Whether the OpenGL ES back end reports the extension; false without a
// device or under the "no-extensions" argument.
bool GLESHasExtension(const char* name);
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

// True while the first scene's load is held back behind the engine splash.
bool HasFirstSceneOperation();

// Input. SendAccelerometer may be called from the sensor queue's thread.
// Touch events of the rendering view: the touches that changed and every touch
// of the event; each touch carries its own phase.
struct PlatformTouch;
void SendTouchesBegan(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount);
void SendTouchesMoved(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount);
void SendTouchesEnded(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount);
void SendTouchesCancelled(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount);
void SendAccelerometer(float x, float y, float z, double timestamp);
// The latest motion values the script-side gyroscope reads; each vector's w is
// 0, the attitude a quaternion (identity until the sensors report).
struct ShellMotionVector
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
struct ShellMotionValues
{
    ShellMotionVector rotationRate, rotationRateUnbiased, gravity, userAcceleration;
    ShellMotionVector attitude{0.0f, 0.0f, 0.0f, 1.0f};
};
void SetGyroRotationRate(float x, float y, float z);
void SetGyroRotationRateUnbiased(float x, float y, float z);
void SetGyroGravity(float x, float y, float z);
void SetGyroUserAcceleration(float x, float y, float z);
void SetGyroAttitude(float x, float y, float z, float w);
const ShellMotionValues& LatestMotionValues();
// The latest position and compass reading the shell's location delegate
// delivered (zeros until then). Main thread.
struct ShellLocationValues
{
    double timestamp = 0.0; // seconds since 1970
    float latitude = 0.0f, longitude = 0.0f, altitude = 0.0f, horizontalAccuracy = 0.0f, verticalAccuracy = 0.0f;
};
struct ShellHeadingValues
{
    float magneticHeading = 0.0f, trueHeading = 0.0f; // degrees, turned to the content orientation
    float x = 0.0f, y = 0.0f, z = 0.0f;               // raw magnetic field; x and y turned
    double timestamp = 0.0;                           // seconds since 1970
};
void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy);
void SetLastHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp);
const ShellLocationValues& LatestLocationValues();
const ShellHeadingValues& LatestHeadingValues();
bool IsGyroAvailable();
int32_t AccelerometerFrequency();
void SetJoystickPosition(int32_t joystick, int32_t axis, float value);
void SetKeyState(int32_t key, bool down);
// The host's keyboard (InputManager::HostKeyChanged and HostTextTyped): the
// key state, and with the hardware-key setting on, GUI key events.
void HostKeyChanged(int32_t key, bool down);
// UTF-8; null or empty types nothing. True when the text became GUI key events.
bool HostTextTyped(const char* utf8);
// 0 for an empty or unknown name.
int32_t KeyCodeFromName(const char* name);

// Device and application facts; each device answer may be null.
const char* DeviceModel();
const char* DeviceUniqueIdentifier();
const char* DeviceName();
const char* DeviceSystemName();
const char* DeviceSystemVersion();
// The application folders, each copied on first use and kept for the process.
const char* BundlePath();
const char* DocumentsPath();
const char* LibraryPath();
const char* CachesPath();
core::string DocumentsPathString();
core::string CachesPathString();
// The extended attribute that marks a file as not to be backed up (one byte,
// 1), under its usual name; Linux keeps the attributes of unprivileged
// programs in the "user." space.
inline constexpr const char* kExcludedFromBackupAttribute = "user.com.apple.MobileBackup";
// Sets or removes the attribute; true when the system call succeeded.
bool SetExcludedFromBackup(const char* path, bool exclude);
// Null-terminated list of system font names for glyphs a dynamic font lacks,
// built once (Korean or Chinese readers get their own fonts first).
const char* const* FallbackFontNames();
// The Info file's launch storyboard name, asked once; null when absent.
const char* GetLaunchStoryboardName();
// The shell's form of GetLaunchStoryboardName.
const char* LaunchStoryboardName();

// Strings and header dictionaries for the web transport.
core::string EngineStringFromNSString(const char* utf8);
using HeaderDictionary = std::map<std::string, std::string>;
std::unique_ptr<HeaderDictionary> NewHeaderDictionary(int32_t capacity);
// A null dictionary is ignored.
void SetHeader(HeaderDictionary* dictionary, const core::string& key, const core::string& value);

// Clears the interface's own state (tests).
void ResetShellInterfaceState();
