/*
 * Drives the player from process start to termination. ShellMain prepares the runtime and hands a
 * controller factory to the kit, whose application events then call the controller. Start-up has
 * two stages: DidFinishLaunching brings up the engine without graphics, the window and the main
 * display, and the first activation schedules StartVelto for graphics, the first level and the
 * display link. The events share one flag set, which decides whether an activation starts, resumes
 * or leaves the player alone. Free functions reach the controller through a global pointer and
 * cope with its absence.
 */
#include "Classes/VeltoAppController/VeltoAppController.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/UI/VeltoViewController.h"
#include "Classes/Velto/DeviceSettings.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GameControllerInput.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/MotionSensors.h"
#include "Classes/Velto/RenderPluginDelegate.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/ShellServices.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/View.h"
#include "Platform/kit/web/WebViewController.h"
#include "Runtime/platform/NotificationQueues.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// Shared by the application events and, through ShellFlags, by other code. The events here read
// appReady but do not set it.
ShellFlagSet g_Flags;
// Set by the constructor and cleared by the destructor, so it is null before the first controller
// and after the last; the free functions below check for that.
VeltoAppController* g_Current = nullptr;

// Flushing each line keeps the progress trace complete when stdout is a pipe or a file and the
// process ends abruptly.
void Trace(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The largest side of the main screen, in pixels, that a game's settings may
// ask for: its surfaces are made at that size.
constexpr double kMaxScreenPixels = 8192.0;

// On the desktop the game chooses the size of the simulated device's screen,
// and so of the window showing it, through its player settings' default
// screen width and height, in points like the screen's bounds (the window is
// the screen's size in pixels, the points times the device's scale). A device
// a host chose keeps its own screen; a size the surfaces cannot be made at is
// refused with a line, and the device's screen stays.
void SizeMainScreenFromPlayerSettings()
{
    int32_t width = 0, height = 0;
    // A false answer from DefaultScreenSize leaves the device's own screen without a message.
    if (kit::DeviceScreenChosen() || !DefaultScreenSize(&width, &height))
        return;
    const kit::DeviceProfile& device = kit::CurrentDevice();
    const double scale = device.screenScale;
    // The limit applies to pixels, not points: at scale 3 a width of 2730 gives 8190 and passes,
    // while 3000 gives 9000 and is refused. Zero and negative sizes fail the first two tests.
    if (width < 1 || height < 1 || width * scale > kMaxScreenPixels || height * scale > kMaxScreenPixels)
    {
        std::fprintf(stderr,
                     "-> the player settings' default screen size %d x %d points is not used: at scale %g each "
                     "side must be 1 to %g pixels; the screen stays %g x %g points\n",
                     width, height, scale, kMaxScreenPixels, device.screenWidth, device.screenHeight);
        return;
    }
    kit::SizeUnchosenDeviceScreen(width, height);
}

// Gives the engine its way back into the shell. The table is filled locally and handed over in one
// call, so a half-filled one is never installed.
void InstallShellCallbacks()
{
    ShellCallbacks callbacks;
    callbacks.displayRenderingSize = &DisplayRenderingSize;
    callbacks.displaySystemSize = &DisplaySystemSize;
    callbacks.destroyAllDisplaySurfaces = &DestroyAllDisplaySurfaces;
    callbacks.shellQuit = &ShellQuit;
    callbacks.shellStopDisplayLink = &ShellStopDisplayLink;
    callbacks.selectedRenderingApi = &ShellSelectedRenderingAPI;
    callbacks.selectedGLESContext = &SelectedGLESContext;
    callbacks.mainDisplayGLESContext = &MainDisplayGLESContext;
    callbacks.initMainDisplayRendering = &InitMainDisplayRendering;
    callbacks.notifyPresent = &NotifyPresent;
    callbacks.startMotionSensors = &StartMotionSensors;
    callbacks.updateMotionSensors = &UpdateMotionSensors;
    callbacks.isGyroAvailable = &MotionSensorsGyroAvailable;
    callbacks.pollGameControllers = &PollGameControllers;
    callbacks.screenDPI = &GetScreenDPI;
    callbacks.deviceModel = &GetDeviceModelIdentifier;
    callbacks.deviceUniqueIdentifier = &GetVendorIdentifier;
    callbacks.deviceName = &GetDeviceName;
    callbacks.deviceSystemName = &GetSystemName;
    callbacks.deviceSystemVersion = &GetSystemVersion;
    callbacks.systemLanguage = &GetSystemLanguage;
    callbacks.launchStoryboardName = &ShellLaunchStoryboardName;
    callbacks.advertisingIdentifier = &GetAdvertisingIdentifier;
    callbacks.advertisingTrackingEnabled = &IsAdvertisingTrackingEnabled;
    callbacks.keyboardShow = &KeyboardShow;
    callbacks.keyboardSetParams = &KeyboardSetParams;
    callbacks.keyboardHide = &KeyboardHide;
    callbacks.keyboardSetText = &KeyboardSetText;
    callbacks.keyboardGetText = &KeyboardGetText;
    callbacks.keyboardIsActive = &KeyboardIsActive;
    callbacks.keyboardIsDone = &KeyboardIsDone;
    callbacks.keyboardWasCanceled = &KeyboardWasCanceled;
    callbacks.keyboardSetInputHidden = &KeyboardSetInputHidden;
    callbacks.keyboardExists = &KeyboardExists;
    callbacks.keyboardGetSelection = &KeyboardGetSelection;
    callbacks.notifyFramerateChange = &NotifyFramerateChange;
    SetShellCallbacks(callbacks);
}
} // namespace

ShellFlagSet& ShellFlags()
{
    return g_Flags;
}

VeltoAppController* VeltoAppController::Current()
{
    return g_Current;
}

VeltoAppController::VeltoAppController()
{
    // Set before the callbacks and services are installed, since several of them find the
    // controller through this pointer.
    g_Current = this;
    InstallShellCallbacks();
    RegisterDeviceSettingsServices();
    RegisterShellServices();
}

VeltoAppController::~VeltoAppController()
{
    // If another controller has been constructed since, the pointer is that one's and stays.
    if (g_Current == this)
        g_Current = nullptr;
    UnregisterShellServices();
    UnregisterDeviceSettingsServices();
    // The display link goes before the views and the displays, so no frame tick can reach them
    // while they are being torn down.
    DestroyDisplayLink();
    if (m_RootView != nullptr)
        m_RootView->RemoveFromSuperview();
    m_SnapshotView.reset();
    DisplayManager::Destroy();
}

// Has to run before code that reads the version flags. Each flag is a lower bound, so they add up:
// version 8.3 sets those for 7, 8, 8.1, 8.2 and 8.3 and leaves 9, 9.1 and 10 false.
void InitShell()
{
    // First, so that an exception anywhere in the start-up is trapped too.
    InstallUncaughtExceptionHandler();
    const std::string version = kit::CurrentDevice().systemVersion;
    ShellFlagSet& f = g_Flags;
    f.iOS7OrLater = kit::CompareVersions(version, "7.0") >= 0;
    f.iOS8OrLater = kit::CompareVersions(version, "8.0") >= 0;
    f.iOS81OrLater = kit::CompareVersions(version, "8.1") >= 0;
    f.iOS82OrLater = kit::CompareVersions(version, "8.2") >= 0;
    f.iOS83OrLater = kit::CompareVersions(version, "8.3") >= 0;
    f.iOS9OrLater = kit::CompareVersions(version, "9.0") >= 0;
    f.iOS91OrLater = kit::CompareVersions(version, "9.1") >= 0;
    f.iOS10OrLater = kit::CompareVersions(version, "10.0") >= 0;
    std::fputc('\n', stdout);
    // ftell fails on a stream without a position, such as a pipe. In that case log output is
    // routed through ShellConsolePrint to stderr; with stdout sent to a regular file no callback
    // is installed.
    if (std::ftell(stdout) < 0)
        SetShellLogCallback([](int kind, const char* format, va_list args)
                            { return ShellConsolePrint(kind, format, args) != 0; });
}

int ShellConsolePrint(int, const char* format, va_list args)
{
    // Printing consumes an argument list, so a copy is used and the caller may still walk its own.
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(stderr, format, copy);
    va_end(copy);
    // The callback installed in InitShell turns this into true for every message.
    return 1;
}

int ShellMain(int argc, char** argv)
{
    RecordStartupTime();
    InitShell();
    static const int kModuleMarker = 0;
    InitRuntimeFromCommandLine(argc, argv);
    std::fprintf(stderr, "-> registered mono modules %p\n", static_cast<const void*>(&kModuleMarker));
    InitShellFeatureFlags();
    // Writing to a pipe or socket whose other end has closed then fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    kit::MainOptions options;
    // Options may come in any order. "-bundle" takes the next argument and steps over it, so a
    // path is not read as an option; as the last argument it is ignored. Started in /work/run,
    // "-bundle ../game/./app" gives /work/game/app.
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) == "-batchmode" || std::string(argv[i]) == "-headless")
            options.headless = true;
        // The application bundle (its "Data" folder is the engine's data);
        // the executable's folder by default.
        // Made absolute here: the engine resolves relative paths against its
        // data folder, not the folder the player was started in.
        else if (std::string(argv[i]) == "-bundle" && i + 1 < argc)
            options.bundlePath = std::filesystem::absolute(argv[++i]).lexically_normal().string();
    }
    // The controller is created through this factory, not before, so its constructor runs with the
    // exception handler, the version flags and the runtime already set up.
    kit::ApplicationMain(
        argc, argv, [] { return std::make_unique<VeltoAppController>(); }, options);
    return 0;
}

// The steps depend on each other: the engine's settings give the screen size, the screen sizes the
// window, and the chosen rendering API prepares the view class before a view is made. Engine
// graphics wait for StartVelto.
bool VeltoAppController::DidFinishLaunching(kit::Application&, const kit::LaunchOptions& options)
{
    Trace("-> applicationDidFinishLaunching()");
    // The notification the application was launched for, when the launch
    // carries one: the kit's record.
    const auto launchNotification = options.values.find("localNotification");
    // The launch value is an untyped pointer, so whoever fills "localNotification" must store a
    // kit::LocalNotification there. It is queued before the engine starts.
    if (launchNotification != options.values.end() && launchNotification->second != nullptr)
        NotificationQueues::QueueLocalNotification(
            *static_cast<const kit::LocalNotification*>(launchNotification->second));
    if (!kit::IsGeneratingDeviceOrientationNotifications())
        kit::BeginGeneratingDeviceOrientationNotifications();
    if (!InitEngineWithoutGraphics(kit::Bundle::Main().Path().c_str()))
        return true; // the process has ended (a test's exit handler returned)
    // The settings are read: the screen takes the game's size, then the
    // desktop window opens at it, before the rendering API's first context.
    SizeMainScreenFromPlayerSettings();
    kit::OpenMainWindow();
    SelectRenderingAPI();
    VeltoRenderingView::InitializeForAPI(RenderingAPI());
    kit::Screen* screen = kit::ScreenList::Instance().MainScreen();
    m_Window = std::make_unique<kit::Window>(screen->Bounds(), screen);
    m_VeltoView = VeltoView::InitFromMainScreen();
    DisplayManager::Initialize();
    m_MainDisplay = DisplayManager::Instance().MainDisplay();
    // The display receives plain pointers; the window and the view stay owned by the controller.
    m_MainDisplay->CreateWithWindow(m_Window.get(), m_VeltoView.get());
    CreateUI();
    PreStartVelto();
    KeyboardDelegate::Initialize();
    return true;
}

// Covers two cases. With the engine ready it resumes the player and restores focus; otherwise it
// schedules the start, once. An activation between scheduling and readiness only removes the
// snapshot and clears inBackground.
void VeltoAppController::DidBecomeActive(kit::Application&)
{
    Trace("-> applicationDidBecomeActive()");
    RemoveSnapshotView();
    if (g_Flags.appReady)
    {
        // Resumes only a pause made by WillResignActive. If the game was already paused when it
        // lost focus, pausedBeforeResign is true and the game stays paused.
        if (IsPlayerPaused() && !g_Flags.pausedBeforeResign)
        {
            NoteBecomeActive();
            VeltoPause(0);
        }
        SetApplicationFocus(true);
    }
    else if (!g_Flags.startScheduled)
    {
        // Set before the deferred call runs, so a second activation in the meantime does not
        // schedule another start.
        g_Flags.startScheduled = true;
        kit::RunLoop::Main().PerformAfter(0.0, [this] { StartVelto(); });
    }
    g_Flags.inBackground = false;
}

void VeltoAppController::StartVelto()
{
    // Starting twice is reported as an assertion failure. The return matters because an installed
    // handler lets execution continue.
    if (g_Flags.appReady)
    {
        ShellAssertionFailure("[VeltoAppController startVelto:] called after Velto has been initialized");
        return;
    }
    // On failure no level is loaded and no display link is created here, so this path starts no
    // frames.
    if (!InitEngineGraphics(0))
        return;
    DisplayManager::Instance().UpdateDisplayListInVelto();
    LoadFirstLevel();
    ShowGameUI();
    // Created after the level is loaded and the game's UI is shown, so ticks from this link find
    // both in place.
    CreateDisplayLink();
    SetApplicationFocus(true);
}

// Pauses the player and covers it with a snapshot, unless it is already paused or its background
// behaviour is neither 0 nor 1. In those cases it loses focus but is not paused here.
void VeltoAppController::WillResignActive(kit::Application&)
{
    Trace("-> applicationWillResignActive()");
    if (g_Flags.appReady)
    {
        SetApplicationFocus(false);
        // Recorded before VeltoPause(1) below; read afterwards it would always look paused, and
        // DidBecomeActive would never resume. It follows the focus change, so a pause the game
        // makes while handling that counts as its own.
        g_Flags.pausedBeforeResign = IsPlayerPaused();
        const int32_t behaviour = AppInBackgroundBehavior();
        if (!g_Flags.pausedBeforeResign && (behaviour == 0 || behaviour == 1))
        {
            NoteResignActive();
            Repaint();
            VeltoPause(1);
            kit::RunLoop::Main().PerformAfter(0.0,
                                              [this]
                                              {
                                                  // This runs in a later turn of the run loop. If the
                                                  // application became active again in between,
                                                  // inBackground is false and no snapshot is put over
                                                  // the running game.
                                                  if (!g_Flags.inBackground || m_RootView == nullptr)
                                                      return;
                                                  m_SnapshotView = CreateSnapshotView();
                                                  if (m_SnapshotView)
                                                      m_RootView->AddSubview(m_SnapshotView.get());
                                              });
        }
    }
    // Set when the application stops being active, not in DidEnterBackground, which only traces.
    // The deferred snapshot above depends on it.
    g_Flags.inBackground = true;
}

void VeltoAppController::DidEnterBackground(kit::Application&)
{
    Trace("-> applicationDidEnterBackground()");
}

void VeltoAppController::WillEnterForeground(kit::Application&)
{
    Trace("-> applicationWillEnterForeground()");
    // Before the engine is ready there is no surface to renew here; StartVelto sets up graphics
    // later.
    if (g_Flags.appReady && m_VeltoView)
        m_VeltoView->RecreateGLESSurfaceIfNeeded();
}

void VeltoAppController::DidReceiveMemoryWarning(kit::Application&)
{
    Trace("WARNING -> applicationDidReceiveMemoryWarning()");
    HandleMemoryWarning();
}

void VeltoAppController::WillTerminate(kit::Application&)
{
    Trace("-> applicationWillTerminate()");
    // How many frames reached the displays: what a person watching saw.
    const std::string presented = "-> frames presented: " + std::to_string(m_PresentedFrames);
    Trace(presented.c_str());
    // No frame may run once the engine is gone: a tick due in this same turn
    // of the run loop would otherwise recreate the display's surfaces (the
    // quality settings that sized them are gone) without a device.
    DestroyDisplayLink();
    ShutdownEngine();
    StopMotionSensors();
}

// Turns the request into a notification. A missing source or annotation leaves its key out rather
// than storing an empty text, so observers have to test for the key. The result is true whether or
// not anyone observes.
bool VeltoAppController::OpenURL(kit::Application&, const std::string& url, const std::string* source,
                                 const std::string* annotation)
{
    kit::Notification notification{"kVeltoOnOpenURL", this, {}, nullptr};
    notification.userInfo["url"] = url;
    if (source != nullptr)
        notification.userInfo["sourceApplication"] = *source;
    if (annotation != nullptr)
        notification.userInfo["annotation"] = *annotation;
    kit::NotificationCenter::Default().Post(notification);
    return true;
}

void VeltoAppController::DidReceiveLocalNotification(const kit::LocalNotification& notification)
{
    // The notification carries a pointer to the caller's object, so an observer that needs the
    // contents later must copy them. The engine's queue is filled separately, after the post.
    kit::NotificationCenter::Default().Post(
        kit::Notification{"kVeltoDidReceiveLocalNotification", this, {}, &notification});
    NotificationQueues::QueueLocalNotification(notification);
}

void VeltoAppController::DidReceiveRemoteNotification(const PropertyListValue& payload)
{
    kit::NotificationCenter::Default().Post(
        kit::Notification{"kVeltoDidReceiveRemoteNotification", this, {}, &payload});
    NotificationQueues::QueueRemoteNotification(payload);
}

void VeltoAppController::DidReceiveRemoteNotification(const PropertyListValue& payload,
                                                      const std::function<void(int)>& completion)
{
    // The overload without a completion posts and queues the payload. The completion then runs at
    // once, without waiting for a script to read the queue; an empty one is skipped, as calling it
    // would throw.
    DidReceiveRemoteNotification(payload);
    if (completion)
        completion(1);
}

void VeltoAppController::DidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token)
{
    // The token reaches observers through the post and is also stored, so it can still be read by
    // code that was not observing. Registration errors below follow the same pattern.
    kit::NotificationCenter::Default().Post(kit::Notification{
        "kVeltoDidRegisterForRemoteNotificationsWithDeviceToken", this, {{"deviceToken", token}}, nullptr});
    NotificationQueues::StoreDeviceToken(token);
}

void VeltoAppController::DidFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    kit::NotificationCenter::Default().Post(
        kit::Notification{"kVeltoDidFailToRegisterForRemoteNotificationsWithError", this, {{"error", error}}, nullptr});
    NotificationQueues::StoreRegistrationError(error);
}

// Deferred like the adding of the snapshot, so the view is taken down in a later turn rather than
// inside the activation event. The check covers activations that have no snapshot to remove.
void VeltoAppController::RemoveSnapshotView()
{
    kit::RunLoop::Main().PerformAfter(0.0,
                                      [this]
                                      {
                                          if (m_SnapshotView)
                                          {
                                              m_SnapshotView->RemoveFromSuperview();
                                              m_SnapshotView.reset();
                                          }
                                      });
}

// Null when the entry is missing or is not a string. Otherwise the pointer leads into the bundle's
// stored value, so it is valid only while that entry is.
const char* ShellLaunchStoryboardName()
{
    const kit::InfoValue* value = kit::Bundle::Main().Find("UILaunchStoryboardName");
    return value != nullptr && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value).c_str()
                                                                           : nullptr;
}

// With a quit handler installed, the handler decides what happens and this function may return.
// Without one, or without a controller, the process exits with status 0.
void ShellQuit()
{
    g_Flags.inBackground = true;
    VeltoAppController* controller = VeltoAppController::Current();
    if (controller == nullptr || !controller->QuitHandler())
    {
        // The process ends here: the shell's own parts stop first, as on
        // termination, rather than in the exit's static destruction.
        StopMotionSensors();
        std::exit(0);
    }
    // The handler may replace itself; call a copy.
    std::function<void()> handler = controller->QuitHandler();
    handler();
}

// Installed as an engine callback, so it may be called when no controller exists; it then does
// nothing.
void ShellStopDisplayLink()
{
    if (VeltoAppController* controller = VeltoAppController::Current())
        controller->DestroyDisplayLink();
}

kit::ViewController* ShellRootViewController()
{
    return g_Current != nullptr ? g_Current->RootViewController() : nullptr;
}

VeltoView* ShellVeltoView()
{
    return g_Current != nullptr ? g_Current->GetVeltoView() : nullptr;
}

// Gives 0 while there is no view. The shell's orientation source passes this value on to the kit.
int32_t ShellContentOrientation()
{
    return ShellVeltoView() != nullptr ? ShellVeltoView()->ContentOrientation() : 0;
}

// The root view controller goes along as the notification's object; it is null when there is no
// controller.
void ShellPostViewControllerNotification(const char* name)
{
    kit::NotificationCenter::Default().Post(name, ShellRootViewController());
}
