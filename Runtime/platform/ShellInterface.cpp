/*
 * Carries calls between the native shell and the engine: start-up, the frame step, pause and
 * focus, screens, touches and sensor values. Many entries only forward to the player table, the
 * shell's callbacks or an owner service. The command-line step records batch mode, which graphics
 * start-up and the shell's loop read later; loading the first level may leave a held scene, which
 * the loop step finishes and releases. Folder paths, the font list and the storyboard name are
 * kept in file-level storage, so the pointers given out outlast the call.
 */
#include "Runtime/platform/ShellInterface.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/xattr.h>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/platform/AssetCatalogFileSystem.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/TouchTable.h"

namespace
{
// Raised when a resign or become-active event is queued, because that event sends the script
// message itself. The next VeltoPause then skips its own message and lowers the flag.
bool g_SuppressPauseMessage = false;
// Lets UpdateFrameInput initialize the touch table once, on the first frame that gets past its
// pause and splash checks.
bool g_TouchesReset = false;
bool g_Focused = false;
// Slots are not compacted. A display that goes away leaves a null handle, so the others keep their
// index.
DisplayListEntry g_Displays[kMaxDisplays];
// A false entry makes the next GetDisplayEntry ask the shell for that slot's size.
bool g_SizeQueried[kMaxDisplays];
// Counts the slots used so far, gaps included, so it does not fall when a display goes away.
int32_t g_DisplayCount = 0;
// The first scene's load while it is held back behind the engine splash.
void* g_FirstSceneOperation = nullptr;
ShellMotionValues g_Motion;
ShellLocationValues g_Location;
ShellHeadingValues g_Heading;
bool g_FallbackFontsBuilt = false;
const char* g_FallbackFonts[16];
bool g_StoryboardKnown = false;
std::string g_Storyboard;
// Tells a missing storyboard name from an empty one, which the string alone cannot.
bool g_StoryboardPresent = false;
// "-batchmode" as the process arguments gave it: the shell then runs headless,
// with no graphics device, and every loop step runs in batch mode.
bool g_BatchModeAtStart = false;

const PlayerEntryTable& Player()
{
    return GetPlayerEntryTable();
}
const ShellCallbacks& Shell()
{
    return GetShellCallbacks();
}

IEngineSplashService& Splash()
{
    return EngineSplashServiceSlot().Get();
}
IFirstScenePreloadService& FirstScenePreload()
{
    return FirstScenePreloadServiceSlot().Get();
}

bool SplashEnabled()
{
    return Splash().IsEnabled();
}

const char* AskShell(const char* (*query)())
{
    return query != nullptr ? query() : nullptr;
}

// A folder answer copied once on first use and kept for the process; the
// pointer stays valid because the string is never changed again.
const char* KeptFolder(std::string& kept, bool& known, core::string (*query)())
{
    // A separate flag marks the answer as known, so an empty folder is remembered too and not
    // asked for again.
    if (!known)
    {
        kept = query().c_str();
        known = true;
    }
    return kept.c_str();
}

struct ShellFolderCache
{
    std::string bundle, documents, library, caches;
    bool bundleKnown = false, documentsKnown = false, libraryKnown = false, cachesKnown = false;
};
ShellFolderCache g_Folders;

// Lets a start-up step report and leave in one return statement. The false is reached only when an
// installed exit handler comes back.
bool FailStartup(const char* text)
{
    ConsolePrintf("   %s\n", text);
    ShellExitProcess(1);
    return false;
}

// The found flag, not the value, selects the fallback, so a setting stored as 0 is answered as 0
// whatever the fallback is.
int32_t PlayerSetting(const char* name, int32_t fallback)
{
    bool found = false;
    const int32_t value = PlayerSettingsServiceSlot().Get().Setting(name, &found);
    return found ? value : fallback;
}

void SendToActiveObjects(const char* message, bool value)
{
    ShellScriptingServiceSlot().Get().SendMessageToActiveGameObjects(message, value);
}

// The "res:" file system over the bundle's "AssetCatalog" folder, mounted by
// start-up and removed before the file system root goes at shutdown.
std::unique_ptr<AssetCatalogFileSystemHandler> g_AssetCatalog;

void UnmountAssetCatalog()
{
    if (g_AssetCatalog == nullptr)
        return;
    // The root was given a raw pointer, so the handler must be unmounted before it is destroyed.
    // With no root left, only the handler is dropped.
    if (FileSystemRoot* root = FileSystemInstance())
        root->Unmount(g_AssetCatalog.get());
    g_AssetCatalog.reset();
}

void MountAssetCatalog(const std::string& bundle)
{
    // An earlier handler has to leave the root first; the assignment below would otherwise destroy
    // it while it is still mounted.
    UnmountAssetCatalog();
    FileSystemRoot* root = FileSystemInstance();
    if (root == nullptr)
        return;
    // A bundle of "/App" gives "/App/AssetCatalog"; an empty one gives the relative
    // "AssetCatalog".
    g_AssetCatalog = std::make_unique<AssetCatalogFileSystemHandler>(
        "res:", bundle.empty() ? std::string("AssetCatalog") : bundle + "/AssetCatalog");
    root->Mount(g_AssetCatalog.get());
}
} // namespace

void RecordStartupTime()
{
    ElapsedRealtime();
}

bool InitRuntimeFromCommandLine(int argc, const char* const* argv)
{
    ParseCommandLineFlags(argc, argv);
    // Read after the flags are parsed, and kept apart from the live batch mode because
    // RunPlayerLoopStep sets that again from its argument.
    g_BatchModeAtStart = IsBatchMode();
    // Recorded before the player's runtime starts, so thread checks made during its start already
    // have an identity to compare with.
    RecordMainThreadId();
    return Player().initRuntime != nullptr && Player().initRuntime(argc, argv);
}

bool InitEngineWithoutGraphics(const char* bundlePath)
{
    // A null path counts as empty and leads to the relative "Data" folder. A bundle of "/App"
    // gives "/App/Data" and "/App/Data/Managed".
    const std::string bundle = bundlePath != nullptr ? bundlePath : "";
    const std::string data = bundle.empty() ? std::string("Data") : bundle + "/Data";
    const std::string managed = data + "/Managed";
    if (Player().initScriptRuntime == nullptr || !Player().initScriptRuntime(managed.c_str()))
        return FailStartup("AMBREL intialization failed");
    // Placed before the engine's own start, so that "res:" is already mounted when
    // initEngineNoGraphics runs, provided the file system root exists.
    MountAssetCatalog(bundle);
    if (Player().initEngineNoGraphics == nullptr || !Player().initEngineNoGraphics(data.c_str(), bundle.c_str()))
        return FailStartup("engine intialization failed");
    // The allowed orientations, then the default one: 4 asks for automatic
    // rotation; 0 to 3 name portrait, upside down, landscape right and
    // landscape left.
    const int32_t setting = PlayerSetting("defaultScreenOrientation", 0);
    if (ScreenManager* screen = ScreenManagerInstance())
    {
        screen->InitAllowedOrientations();
        screen->RequestDefaultOrientation(setting);
    }
    else
    {
        // Without a screen manager the setting is translated here. Setting 2 becomes request 4 and
        // 3 stays 3, because the setting puts landscape right before landscape left; 4 becomes 5,
        // automatic rotation. A value outside 0 to 4 makes no request.
        static const int32_t kRequested[] = {1, 2, 4, 3, 5};
        if (setting >= 0 && setting <= 4)
            RequestOrientation(kRequested[setting]);
    }
    return true;
}

bool InitEngineGraphics(int32_t forceDirect)
{
    // The batch test comes first, so a headless start does not call CreateDevice and does not
    // count the missing device as a failure.
    if (!g_BatchModeAtStart && !ShellGraphicsDeviceServiceSlot().Get().CreateDevice(forceDirect != 0))
        return FailStartup("gfx device intialization failed");
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->GetLowerResBlitTexture();
    if (Player().initEngineGraphics == nullptr || !Player().initEngineGraphics())
        return FailStartup("gfx intialization failed");
    if (Shell().startMotionSensors != nullptr)
        Shell().startMotionSensors();
    TouchTable::Initialize();
    // The splash starts only after the device step and the engine's graphics start have succeeded.
    if (SplashEnabled())
        Splash().Start();
    return true;
}

void LoadFirstLevel()
{
    const bool vrDevice = VRDeviceServiceSlot().Get().IsDeviceRegistered();
    // The scene must not replace the splash before its first phase ends, so
    // its load is held back; without a loader that can hold a load back (or
    // when the preload could not start), the scene loads at once rather than
    // not at all.
    void* operation = nullptr;
    // With the splash off or a VR device registered, the operation stays null and the scene takes
    // the direct load below.
    if (SplashEnabled() && !vrDevice)
        operation = FirstScenePreload().Preload();
    // Stored even when null, so that the loop step does not pick up an operation from an earlier
    // load.
    g_FirstSceneOperation = operation;
    if (operation != nullptr)
        FirstScenePreload().AllowActivation(operation, false);
    else if (Player().loadFirstScene != nullptr)
        Player().loadFirstScene();
    ShellGraphicsDeviceServiceSlot().Get().RestartFrameTiming();
}

void SetShellLogCallback(ConsolePrintCallback callback)
{
    SetConsolePrintCallback(callback);
}

// The order matters: the catalogue handler leaves while the file system root still exists, the
// player stops while the device is still there, and the display surfaces go before the device. The
// runtime is cleaned up last.
void ShutdownEngine()
{
    UnmountAssetCatalog();
    if (Player().stopPlayer != nullptr)
        Player().stopPlayer();
    if (GetShellCallbacks().destroyAllDisplaySurfaces != nullptr)
        GetShellCallbacks().destroyAllDisplaySurfaces();
    ShellGraphicsDeviceServiceSlot().Get().TearDownDevice();
    if (Player().cleanupRuntime != nullptr)
        Player().cleanupRuntime();
}

void RunPlayerLoopFromShell()
{
    RunPlayerLoopStep(g_BatchModeAtStart);
}

bool ShellBatchModeAtStart()
{
    return g_BatchModeAtStart;
}

// Runs one frame, then moves a held first scene on by one stage, then acts on a quit or stop
// request. The scene takes at least two steps: one finishes the load and starts the splash's fade,
// a later one releases the operation.
void RunPlayerLoopStep(bool batchMode)
{
    // Set again for each step from the argument; batch mode also turns rendering off for the
    // frame.
    SetBatchMode(batchMode);
    if (Player().setRenderingEnabledThisFrame != nullptr)
        Player().setRenderingEnabledThisFrame(!batchMode);
    if (Player().playerLoop != nullptr)
        Player().playerLoop();
    // The frame may have finished the first scene's load; read the operation
    // again after it.
    void* operation = g_FirstSceneOperation;
    // Until the splash has passed its first phase a held scene is left alone, even if its read has
    // already finished.
    if (operation != nullptr && SplashEnabled() && Splash().PassedFirstPhase())
    {
        // Both answers are taken before either branch acts. A load that is allowed but not yet
        // done matches neither branch and is looked at again on the next step.
        const bool done = FirstScenePreload().IsDone(operation);
        const bool allowed = FirstScenePreload().IsActivationAllowed(operation);
        if (done)
        {
            // Cleared before the release, so no later step can use the operation once it is given
            // back.
            g_FirstSceneOperation = nullptr;
            FirstScenePreload().Release(operation);
            Splash().FreezeTimer(false);
        }
        else if (!allowed)
        {
            // The read runs on the loading thread and its activation in
            // time-sliced pumps, so left to the frames the scene would land on
            // a frame that varies with the machine's load. Finishing it here
            // makes a seeded run the same in every run; the splash's last
            // frame stays on screen meanwhile. Its release waits for the next
            // step, as for a load that finished by itself.
            FirstScenePreload().AllowActivation(operation, true);
            FirstScenePreload().FinishLoad(operation);
            Splash().StartFadeOut(0.5f);
            // The splash timer stays frozen until the done branch of a later step lets it run
            // again.
            Splash().FreezeTimer(true);
        }
    }
    // Script code asked to quit (both flags) or to stop (one).
    const InputManager* input = InputManagerInstance();
    // Quit is tested before stop and returns. With both flags set the engine is therefore shut
    // down once, and of the two shell callbacks only shellQuit is called.
    if (input != nullptr && input->GetShouldQuit())
    {
        ShutdownEngine();
        if (GetShellCallbacks().shellQuit != nullptr)
            GetShellCallbacks().shellQuit();
        return;
    }
    if (input != nullptr && input->GetStopRequested())
    {
        ShutdownEngine();
        if (GetShellCallbacks().shellStopDisplayLink != nullptr)
            GetShellCallbacks().shellStopDisplayLink();
    }
}

void UpdateFrameInput()
{
    // A state other than 0 skips the frame's input; a missing getPauseState counts as running.
    if (Player().getPauseState != nullptr && Player().getPauseState() != 0)
        return;
    // Neither the touch phases nor the motion sensors are updated here until the splash is over.
    if (!Splash().IsFinished())
        return;
    if (!g_TouchesReset)
    {
        TouchTable::Initialize();
        g_TouchesReset = true;
    }
    if (Shell().updateMotionSensors != nullptr)
        Shell().updateMotionSensors();
    TouchTable::UpdatePhases();
}

// Answers a rate, not a duration. A missing getter, 0 or a negative rate gives 30, and rates above
// 60 are cut: -1 gives 30, 45 stays 45, 120 gives 60.
int32_t TargetFrameIntervalForDisplay()
{
    int32_t rate = Player().getTargetFrameRate != nullptr ? Player().getTargetFrameRate() : -1;
    if (rate <= 0)
        rate = 30;
    return rate > 60 ? 60 : rate;
}

void ShowDeferredKeyboard()
{
    ShowPendingKeyboard();
}

void SetApplicationFocus(bool focused)
{
    // A focus change that comes before the build settings are loaded is dropped, not kept for
    // later.
    if (!BuildSettingsServiceSlot().Get().IsLoaded())
        return;
    g_Focused = focused;
    SendToActiveObjects("OnApplicationFocus", focused);
}

void HandleMemoryWarning()
{
    // The scripting service runs the engine's low-memory callbacks before the
    // script method (its null object runs them alone).
    ShellScriptingServiceSlot().Get().HandleLowMemory();
}

void WarnIfNotMainThread()
{
    if (!IsMainThread())
    {
        std::fputs("Warning: Calling VeltoPause functions should be done on the main thread!", stdout);
        std::fflush(stdout);
    }
}

// VeltoPause(1) sends true and sets state 2; VeltoPause(0) sends false and sets state 0. The
// message, unless suppressed, goes out before the state changes.
void VeltoPause(int32_t pause)
{
    WarnIfNotMainThread();
    if (!g_SuppressPauseMessage)
        SendToActiveObjects("OnApplicationPause", pause == 1);
    // Suppression covers one call only, so the flag is lowered whether or not a message was
    // skipped.
    g_SuppressPauseMessage = false;
    if (Player().setPauseState != nullptr)
        Player().setPauseState(pause != 0 ? 2 : 0);
    PlayerPrefs::Sync();
}

bool IsPlayerPaused()
{
    return Player().getPauseState != nullptr && Player().getPauseState() == 2;
}

void NoteResignActive()
{
    WarnIfNotMainThread();
    if (IsPlayerPaused() || IsBecomeActivePending())
        return;
    // The queued event now owns the script message: a VeltoPause(1) that follows changes the state
    // silently, and DeliverShellEvents sends the true.
    g_SuppressPauseMessage = true;
    MarkResignActive();
}

void NoteBecomeActive()
{
    WarnIfNotMainThread();
    // Mirrors NoteResignActive: only a paused player can become active, and a resign still waiting
    // for delivery blocks it. Through these two functions the pending flags are therefore never
    // both raised.
    if (!IsPlayerPaused() || IsResignActivePending())
        return;
    g_SuppressPauseMessage = true;
    MarkBecomeActive();
}

int32_t AppInBackgroundBehavior()
{
    return PlayerSetting("iosAppInBackgroundBehavior", 0);
}

bool DefaultScreenSize(int32_t* outWidth, int32_t* outHeight)
{
    bool widthFound = false, heightFound = false;
    const int32_t width = PlayerSettingsServiceSlot().Get().Setting("defaultScreenWidth", &widthFound);
    const int32_t height = PlayerSettingsServiceSlot().Get().Setting("defaultScreenHeight", &heightFound);
    // Both settings must exist. If one is missing, nothing is written and the caller's values stay
    // as they were.
    if (!widthFound || !heightFound)
        return false;
    if (outWidth != nullptr)
        *outWidth = width;
    if (outHeight != nullptr)
        *outHeight = height;
    return true;
}

int32_t ChooseRenderingAPIs(int32_t maxCount, int32_t* out)
{
    int32_t written = 0;
    if (out == nullptr || maxCount <= 0)
        return 0;
    {
        int32_t list[16];
        // The service is asked for no more entries than the local list holds, even when the caller
        // has room for more.
        const int32_t count = BuildSettingsServiceSlot().Get().GraphicsApiList(list, maxCount < 16 ? maxCount : 16);
        for (int32_t i = 0; i < count && i < maxCount; ++i)
        {
            // Codes are translated in list order and others are dropped, so 16, 5, 8 becomes 4, 2.
            // At most one entry is written per entry read, which keeps the output within maxCount.
            const int32_t api = list[i] == 16 ? 4 : list[i] == 11 ? 3 : list[i] == 8 ? 2 : 0;
            if (api != 0)
                out[written++] = api;
        }
    }
    // A usable buffer gets at least one entry: an empty list, or one with no known code, answers
    // 2.
    if (written == 0)
        out[written++] = 2;
    return written;
}

int32_t VeltoSelectedRenderingAPI()
{
    return GetShellCallbacks().selectedRenderingApi != nullptr ? GetShellCallbacks().selectedRenderingApi() : 0;
}

void FinishRendering()
{
    ShellGraphicsDeviceServiceSlot().Get().FinishRendering();
}

bool GLESHasExtension(const char* name)
{
    // The null test comes first, so the service is not asked about a null name.
    return name != nullptr && ShellGraphicsDeviceServiceSlot().Get().HasExtension(name);
}

bool DisableDepthAndStencilBuffers()
{
    return PlayerSetting("disableDepthAndStencilBuffers", 0) != 0;
}

int32_t SurfaceMSAASamples()
{
    const int32_t samples = QualitySettingsServiceSlot().Get().AntiAliasing();
    // Clamped to 0 to 4: -1 gives 0, 2 stays 2, 8 gives 4.
    return samples < 0 ? 0 : samples > 4 ? 4 : samples;
}

bool UseSRGBSurface()
{
    return PlayerSetting("m_ActiveColorSpace", 0) == 1;
}

bool IsScreenshotRequested()
{
    return ShellScreenshotServiceSlot().Get().IsScreenshotRequested();
}

void CaptureScreenshot()
{
    ShellScreenshotServiceSlot().Get().CaptureScreenshot();
}

void RequestedSurfaceSize(int32_t* outWidth, int32_t* outHeight)
{
    const IPhoneScreenState& s = GetScreenState();
    // Each side falls back separately. With a requested width of 1280 and no requested height, the
    // answer is 1280 by the current height.
    if (outWidth != nullptr)
        *outWidth = s.requestedWidth > 0 ? s.requestedWidth : s.width;
    if (outHeight != nullptr)
        *outHeight = s.requestedHeight > 0 ? s.requestedHeight : s.height;
}

int32_t UpdateScreenSizeAndOrientation(uint32_t width, uint32_t height, int32_t orientation)
{
    return SetScreenSizeAndOrientation(width, height, orientation);
}

bool OrientationPermitted(int32_t orientation)
{
    // The range test must come before the shift, which would be by -1 for code 0. It also refuses
    // 5, since automatic rotation is not a position. A mask of 5, binary 0101, permits codes 1 and
    // 3.
    return orientation >= 1 && orientation <= 4 && (GetScreenState().allowedOrientationMask >> (orientation - 1)) & 1;
}

bool IsOrientationChangePending()
{
    return GetScreenState().orientationChangePending;
}

int32_t OrientationToApply()
{
    // May answer 5 while automatic rotation is pending, so callers must expect more than the four
    // fixed orientations.
    return GetRequestedOrientation();
}

bool IsAutorotationRequested()
{
    // Looks at the request itself and not at the pending flag.
    return GetScreenState().requestedOrientation == 5;
}

void ClearOrientationRequest()
{
    // Once the flag is down, GetRequestedOrientation answers the current orientation again. The
    // requested resolution is kept.
    GetScreenState().orientationChangePending = false;
    GetScreenState().requestedOrientation = 0;
}

bool UseOSAutorotation()
{
    return PlayerSetting("useOSAutorotation", 0) != 0;
}

// Merges the shell's screens into the slots: screens that have gone are emptied first, then new
// ones take the first gap. With A and B listed, a refresh to B and C leaves B in slot 1 and puts C
// in slot 0.
void RefreshDisplaysFromShell(void* const* screens, int32_t count)
{
    NoteDisplaysChanged();
    // A null array counts as no screens and so empties the whole list.
    if (screens == nullptr || count < 0)
        count = 0;
    for (int32_t i = 0; i < g_DisplayCount; ++i)
    {
        bool present = false;
        for (int32_t j = 0; j < count && !present; ++j)
            present = screens[j] == g_Displays[i].display;
        if (!present)
            g_Displays[i] = DisplayListEntry();
    }
    for (int32_t j = 0; j < count; ++j)
    {
        void* screen = screens[j];
        if (screen == nullptr)
            continue;
        // Screens added earlier in this loop are found as well, so a handle given twice takes one
        // slot.
        bool listed = false;
        for (int32_t i = 0; i < g_DisplayCount && !listed; ++i)
            listed = g_Displays[i].display == screen;
        if (listed)
            continue;
        int32_t slot = -1;
        for (int32_t i = 0; i < g_DisplayCount && slot < 0; ++i)
            if (g_Displays[i].display == nullptr)
                slot = i;
        // The list grows only when there is no gap. Once kMaxDisplays slots are taken, a further
        // screen is left out.
        if (slot < 0 && g_DisplayCount < kMaxDisplays)
            slot = g_DisplayCount++;
        if (slot >= 0)
            g_Displays[slot] = DisplayListEntry{screen, 0, 0};
    }
    // Screens that stayed are asked for their size again too.
    for (bool& queried : g_SizeQueried)
        queried = false;
    // Gaps are passed on as null handles, so a position in this array equals the slot index.
    void* handles[kMaxDisplays];
    for (int32_t i = 0; i < g_DisplayCount; ++i)
        handles[i] = g_Displays[i].display;
    ShellScriptingServiceSlot().Get().RecreateDisplayList(handles, g_DisplayCount);
}

void MarkDisplaySizeStale(void* screen)
{
    // Null is refused because it would match the gaps. The old size stays in the entry until
    // GetDisplayEntry asks again.
    for (int32_t i = 0; i < g_DisplayCount; ++i)
        if (screen != nullptr && g_Displays[i].display == screen)
            g_SizeQueried[i] = false;
}

DisplayListEntry* GetDisplayEntry(int32_t index)
{
    if (index < 0 || index >= g_DisplayCount || g_Displays[index].display == nullptr)
        return nullptr;
    if (!g_SizeQueried[index])
    {
        // Marked before the call, so a query that comes back here for the same slot does not ask
        // again without end. A MarkDisplaySizeStale made during the call also keeps its effect.
        g_SizeQueried[index] = true;
        if (GetShellCallbacks().displayRenderingSize != nullptr)
            GetShellCallbacks().displayRenderingSize(g_Displays[index].display, &g_Displays[index].renderingWidth,
                                                     &g_Displays[index].renderingHeight);
    }
    // The shell's size query may have changed the list; look the slot up again.
    if (index >= g_DisplayCount || g_Displays[index].display == nullptr)
        return nullptr;
    // Points into the shared array, so a later refresh can empty or refill the entry the caller
    // holds.
    return &g_Displays[index];
}

int32_t DisplayListCount()
{
    return g_DisplayCount;
}

bool IsEngineRenderedDisplay(int32_t index)
{
    return index == 0;
}

int32_t DisplayRelativeMouse(int32_t, int32_t* outX, int32_t* outY)
{
    if (outX != nullptr)
        *outX = 0;
    if (outY != nullptr)
        *outY = 0;
    return 0;
}

void ResetDisplayList()
{
    for (int32_t i = 0; i < kMaxDisplays; ++i)
    {
        g_Displays[i] = DisplayListEntry();
        g_SizeQueried[i] = false;
    }
    g_DisplayCount = 0;
}

void ResetShellInterfaceState()
{
    ResetDisplayList();
    g_SuppressPauseMessage = false;
    g_TouchesReset = false;
    g_Focused = false;
    g_FirstSceneOperation = nullptr;
    g_Motion = ShellMotionValues();
    g_Location = ShellLocationValues();
    g_Heading = ShellHeadingValues();
    // Lowering the flag is enough: the next FallbackFontNames rebuilds the whole array. The
    // storyboard's flag below works the same way.
    g_FallbackFontsBuilt = false;
    g_StoryboardKnown = false;
    // Pointers that BundlePath and the other folder queries gave out earlier must not be used
    // after this.
    g_Folders = ShellFolderCache();
    g_BatchModeAtStart = false;
    UnmountAssetCatalog();
    ResetShellEventFlags();
    ResetScreenState();
}

bool HasFirstSceneOperation()
{
    return g_FirstSceneOperation != nullptr;
}

// The began, moved, ended and cancelled entries make the same call and pass no phase of their own,
// so the phase has to come from the touch records.
void SendTouchesBegan(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount)
{
    TouchTable::ProcessTouchEvents(touches, count, all, allCount);
}
void SendTouchesMoved(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount)
{
    TouchTable::ProcessTouchEvents(touches, count, all, allCount);
}
void SendTouchesEnded(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount)
{
    TouchTable::ProcessTouchEvents(touches, count, all, allCount);
}
void SendTouchesCancelled(const PlatformTouch* touches, size_t count, const PlatformTouch* all, size_t allCount)
{
    TouchTable::ProcessTouchEvents(touches, count, all, allCount);
}

void SendAccelerometer(float x, float y, float z, double timestamp)
{
    TouchTable::AddAccelerationSample(x, y, z, timestamp);
}

void SetGyroRotationRate(float x, float y, float z)
{
    // The three-axis values fill the fourth component with 0; only the attitude uses all four.
    g_Motion.rotationRate = {x, y, z, 0.0f};
}
void SetGyroRotationRateUnbiased(float x, float y, float z)
{
    g_Motion.rotationRateUnbiased = {x, y, z, 0.0f};
}
void SetGyroGravity(float x, float y, float z)
{
    g_Motion.gravity = {x, y, z, 0.0f};
}
void SetGyroUserAcceleration(float x, float y, float z)
{
    g_Motion.userAcceleration = {x, y, z, 0.0f};
}
void SetGyroAttitude(float x, float y, float z, float w)
{
    g_Motion.attitude = {x, y, z, w};
}
const ShellMotionValues& LatestMotionValues()
{
    return g_Motion;
}

void SetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                     float verticalAccuracy)
{
    // The values follow the order of the record's fields: the timestamp is first here but last in
    // the heading record.
    g_Location = ShellLocationValues{timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void SetLastHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp)
{
    g_Heading = ShellHeadingValues{magneticHeading, trueHeading, x, y, z, timestamp};
}

const ShellLocationValues& LatestLocationValues()
{
    return g_Location;
}
const ShellHeadingValues& LatestHeadingValues()
{
    return g_Heading;
}

bool IsGyroAvailable()
{
    return Shell().isGyroAvailable != nullptr && Shell().isGyroAvailable();
}

int32_t AccelerometerFrequency()
{
    return PlayerSetting("accelerometerFrequency", 0);
}

void SetJoystickPosition(int32_t joystick, int32_t axis, float value)
{
    // Without an input manager the value is dropped, as it is in SetKeyState and HostKeyChanged.
    if (InputManager* input = InputManagerInstance())
        input->SetJoystickPosition(joystick, axis, value);
}

void SetKeyState(int32_t key, bool down)
{
    if (InputManager* input = InputManagerInstance())
        input->SetKeyState(key, down);
}

void HostKeyChanged(int32_t key, bool down)
{
    if (InputManager* input = InputManagerInstance())
        input->HostKeyChanged(key, down);
}

bool HostTextTyped(const char* utf8)
{
    InputManager* input = InputManagerInstance();
    if (utf8 == nullptr || input == nullptr)
        return false;
    // The length is in bytes, not characters: "é" counts as 2 in UTF-8.
    return input->HostTextTyped(utf8, static_cast<int32_t>(std::strlen(utf8)));
}

int32_t KeyCodeFromName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    // The name table is the input manager's and answers without a manager.
    return KeyCodeFromName(std::string(name));
}

// The device queries pass on the shell's own pointer without a copy, and null when the callback is
// missing.
const char* DeviceModel()
{
    return AskShell(Shell().deviceModel);
}
const char* DeviceUniqueIdentifier()
{
    return AskShell(Shell().deviceUniqueIdentifier);
}
const char* DeviceName()
{
    return AskShell(Shell().deviceName);
}
const char* DeviceSystemName()
{
    return AskShell(Shell().deviceSystemName);
}
const char* DeviceSystemVersion()
{
    return AskShell(Shell().deviceSystemVersion);
}

const char* BundlePath()
{
    return KeptFolder(g_Folders.bundle, g_Folders.bundleKnown, &GetPlatformBundlePath);
}
const char* DocumentsPath()
{
    return KeptFolder(g_Folders.documents, g_Folders.documentsKnown, &GetPlatformDocumentsPath);
}
const char* LibraryPath()
{
    return KeptFolder(g_Folders.library, g_Folders.libraryKnown, &GetPlatformLibraryPath);
}
const char* CachesPath()
{
    return KeptFolder(g_Folders.caches, g_Folders.cachesKnown, &GetPlatformCachesPath);
}
core::string DocumentsPathString()
{
    return core::string(DocumentsPath());
}
core::string CachesPathString()
{
    return core::string(CachesPath());
}

bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (path == nullptr || path[0] == '\0')
    {
        VELTO_LOG_ERROR("SetExcludedFromBackup(): no path given");
        return false;
    }
    if (exclude)
    {
        const unsigned char value = 1;
        return ::setxattr(path, kExcludedFromBackupAttribute, &value, 1, 0) == 0;
    }
    // Removing an attribute that is not set fails, so this answers false for a path that was not
    // excluded.
    return ::removexattr(path, kExcludedFromBackupAttribute) == 0;
}

const char* const* FallbackFontNames()
{
    if (!g_FallbackFontsBuilt)
    {
        static const char* const kDefault[] = {"Hiragino Kaku Gothic ProN",
                                               "Heiti TC",
                                               "Heiti SC",
                                               "Apple SD Gothic Neo",
                                               ".Sukhumvit Set UI",
                                               "AppleGothic",
                                               "Noto Sans Yi",
                                               "Helvetica",
                                               "Helvetica Neue",
                                               "Arial Hebrew",
                                               "Kohinoor Devanagari",
                                               "Kohinoor Bangla",
                                               "Kohinoor Telugu",
                                               "Lao Sangam MN",
                                               ".LastResort"};
        static const char* const kKorean[] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC",
                                              "Heiti SC"};
        static const char* const kChinese[] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN",
                                               "Apple SD Gothic Neo"};
        constexpr size_t kCount = sizeof(kDefault) / sizeof(kDefault[0]);
        // The 15 default names leave the last of the 16 entries for the null that ends the list.
        static_assert(kCount < sizeof(g_FallbackFonts) / sizeof(g_FallbackFonts[0]), "room for the terminator");
        for (size_t i = 0; i < kCount; ++i)
            g_FallbackFonts[i] = kDefault[i];
        g_FallbackFonts[kCount] = nullptr;
        // Glyphs shared by several scripts look right in the reader's own
        // script's font first.
        const char* language = AskShell(Shell().systemLanguage);
        const char* const* first = nullptr;
        // Only the first two letters count, so "ko" and "ko-KR" choose the same list.
        if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
            first = kKorean;
        else if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
            first = kChinese;
        // Both lists hold the same four names as the first four defaults, so this only reorders
        // them. For Korean, "Apple SD Gothic Neo" moves from fourth to first and no font is lost.
        if (first != nullptr)
            for (size_t i = 0; i < 4; ++i)
                g_FallbackFonts[i] = first[i];
        // The order is fixed from here on; a later change of the system language has no effect
        // until the state is reset.
        g_FallbackFontsBuilt = true;
    }
    return g_FallbackFonts;
}

const char* GetLaunchStoryboardName()
{
    if (!g_StoryboardKnown)
    {
        const char* name = AskShell(Shell().launchStoryboardName);
        g_StoryboardPresent = name != nullptr;
        // Copied, so the answer does not depend on how long the shell keeps its text. A null
        // answer is remembered as well and not asked for again.
        g_Storyboard = name != nullptr ? name : "";
        g_StoryboardKnown = true;
    }
    return g_StoryboardPresent ? g_Storyboard.c_str() : nullptr;
}

const char* LaunchStoryboardName()
{
    return GetLaunchStoryboardName();
}

core::string EngineStringFromNSString(const char* utf8)
{
    // Null becomes an empty string, so callers cannot tell the two apart.
    return core::string(utf8 != nullptr ? utf8 : "");
}

std::unique_ptr<HeaderDictionary> NewHeaderDictionary(int32_t /*capacity*/)
{
    // The capacity is ignored, as the dictionary grows when headers are added. The caller owns the
    // result.
    return std::make_unique<HeaderDictionary>();
}

void SetHeader(HeaderDictionary* dictionary, const core::string& key, const core::string& value)
{
    // A key set twice keeps the later value. Copying through c_str() ends key and value at their
    // first zero byte.
    if (dictionary != nullptr)
        (*dictionary)[std::string(key.c_str())] = std::string(value.c_str());
}
