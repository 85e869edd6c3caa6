#pragma once
// VeltoAppController: the application delegate of the shell. At launch it
// starts the engine without graphics, picks the rendering API, and builds the
// window, the rendering view, the main display and the UI (splash screen); on
// the first activation it starts the engine proper (graphics, display list,
// first scene, game UI, display link). It maps every life-cycle event onto the
// engine's focus, pause, memory-warning and shutdown calls and owns the quit
// path. Frame driving and the rendering-API choice are in
// VeltoAppController_Rendering.cpp, view handling in VeltoAppController_ViewHandling.cpp.
// Everything runs on the main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Classes/Velto/DisplaySurface.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/LocalNotifications.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/platform/GlesContextBridge.h"

namespace metal
{
class Bundle;
class CommandQueue;
class Device;
} // namespace metal
namespace kit
{
class DisplayLink;
class GLContext;
class View;
class ViewController;
class WebViewController;
class Window;
} // namespace kit
class VeltoView;
class DisplayConnection;
class RenderPluginDelegate;
struct VeltoFrameStats;

// Module-level shell flags, all false at process start.
struct ShellFlagSet
{
    bool iOS7OrLater = false, iOS8OrLater = false, iOS81OrLater = false, iOS82OrLater = false, iOS83OrLater = false,
         iOS9OrLater = false, iOS91OrLater = false, iOS10OrLater = false;
    bool appReady = false;
    bool startScheduled = false;
    bool pausedBeforeResign = false;
    bool inBackground = false;
    bool suppressPresent = false;
    bool rendererReady = false;
};
ShellFlagSet& ShellFlags();

// Root view controllers: 0 follows the device, 1 to 4 keep one orientation.
class VeltoViewControllerBase;

class VeltoAppController : public kit::ApplicationDelegate
{
public:
    VeltoAppController();
    ~VeltoAppController() override;
    // The running controller (null before one exists).
    static VeltoAppController* Current();

    // Application delegate.
    bool WillFinishLaunching(kit::Application&, const kit::LaunchOptions&) override { return true; }
    bool DidFinishLaunching(kit::Application& app, const kit::LaunchOptions& options) override;
    void DidBecomeActive(kit::Application& app) override;
    void WillResignActive(kit::Application& app) override;
    void DidEnterBackground(kit::Application& app) override;
    void WillEnterForeground(kit::Application& app) override;
    void DidReceiveMemoryWarning(kit::Application& app) override;
    void WillTerminate(kit::Application& app) override;
    bool OpenURL(kit::Application& app, const std::string& url, const std::string* source,
                 const std::string* annotation) override;
    int SupportedInterfaceOrientations(kit::Application&) override { return 30; }
    // Notification events: each posts its "kVelto…" notification with the
    // controller as object (a received notification as the payload: the
    // kit's local notification, the remote payload's property list), then
    // hands the data to the engine's notification queues.
    void DidReceiveLocalNotification(kit::Application&, const kit::LocalNotification& notification) override
    {
        DidReceiveLocalNotification(notification);
    }
    void DidReceiveLocalNotification(const kit::LocalNotification& notification);
    void DidReceiveRemoteNotification(const PropertyListValue& payload);
    // Calls the handler, when given, once with 1 (no new data).
    void DidReceiveRemoteNotification(const PropertyListValue& payload, const std::function<void(int)>& completion);
    void DidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void DidFailToRegisterForRemoteNotificationsWithError(const std::string& error);

    // Override points (empty here).
    virtual void ShouldAttachRenderDelegate() {}
    virtual void PreStartVelto() {}

    void StartVelto();
    void RemoveSnapshotView();

    // Rendering.
    bool Paused() const;
    void SetPaused(bool paused);
    void CreateDisplayLink();
    void DestroyDisplayLink();
    void RepaintDisplayLink();
    void Repaint();
    void ProcessTouchEvents();
    void CallbackGfxInited();
    void CallbackPresent(const VeltoFrameStats* stats);
    void CallbackFramerateChange(int32_t targetFps);
    void SelectRenderingAPI();
    int32_t RenderingAPI() const;

    // View handling.
    // Makes the rendering view the root view, shown by the controller.
    virtual void WillStartWithViewController(kit::ViewController* controller);
    // Override point before the root controller changes (empty here).
    virtual void WillTransitionToViewController(kit::ViewController* /*to*/, kit::ViewController* /*from*/) {}
    // The controller at the top of the window's chain.
    kit::ViewController* TopMostController() const;
    void CreateUI();
    void ShowGameUI();
    void CheckOrientationRequest();
    void OrientInterface(int32_t orientation);
    void UpdateAppOrientation(int32_t orientation);
    void InterfaceWillChangeOrientationTo(int32_t orientation);
    void InterfaceDidChangeOrientationFrom(int32_t orientation);
    kit::ViewController* CreateRootViewController();
    kit::ViewController* CreateRootViewControllerForOrientation(int32_t orientation);
    void TransitionToViewController(kit::ViewController* controller);
    std::unique_ptr<kit::View> CreateSnapshotView();

    kit::Window* GetWindow() const { return m_Window.get(); }
    // A page inside the application, over the game on this window (the kit's
    // web view with its "Close" button). Showing pauses a running engine;
    // closing resumes a paused one, also one paused before the page came.
    // Without a web framework (this machine) the page is the error page.
    // Answers the page's controller, which lives as long as this controller;
    // null before the window exists.
    kit::WebViewController* ShowWebPage(const std::string& url);
    // The page last shown; null before the first.
    kit::WebViewController* WebPage() const { return m_WebPage.get(); }
    VeltoView* GetVeltoView() const { return m_VeltoView.get(); }
    kit::DisplayLink* VeltoDisplayLink() const { return m_DisplayLink.get(); }
    kit::View* RootView() const { return m_RootView; }
    kit::ViewController* RootViewController() const { return m_RootController; }
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    int32_t InterfaceOrientation() const { return m_CurOrientation; }
    kit::View* SnapshotView() const { return m_SnapshotView.get(); }
    RenderPluginDelegate* RenderDelegate() const { return m_RenderDelegate.get(); }
    void SetRenderDelegate(std::shared_ptr<RenderPluginDelegate> delegate) { m_RenderDelegate = std::move(delegate); }
    const std::function<void()>& QuitHandler() const { return m_QuitHandler; }
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    // Touch passes that reached the run loop (tests).
    int64_t TouchPassCount() const { return m_TouchPasses; }
    // Frames the engine presented that reached the displays (the frame
    // statistics callback ran and the shell swapped).
    int64_t PresentedFrameCount() const { return m_PresentedFrames; }
    bool ProcessesTouchEvents() const;

private:
    std::unique_ptr<VeltoView> m_VeltoView;
    std::unique_ptr<kit::DisplayLink> m_DisplayLink;
    std::unique_ptr<kit::Window> m_Window;
    // After the window: its views leave the window before the window goes.
    std::unique_ptr<kit::WebViewController> m_WebPage;
    kit::View* m_RootView = nullptr;
    kit::ViewController* m_RootController = nullptr;
    std::unique_ptr<kit::View> m_SnapshotView;
    DisplayConnection* m_MainDisplay = nullptr;
    std::array<std::unique_ptr<VeltoViewControllerBase>, 5> m_ViewControllerForOrientation;
    int32_t m_CurOrientation = 0;
    std::shared_ptr<RenderPluginDelegate> m_RenderDelegate;
    std::function<void()> m_QuitHandler;
    int64_t m_TouchPasses = 0;
    int64_t m_PresentedFrames = 0;
};

// Shell set-up before anything else of the engine: version flags, and the
// console callback when stdout is not a file.
void InitShell();
int ShellConsolePrint(int kind, const char* format, va_list args);
// The process entry (the player executable's main calls it). Returns 0.
int ShellMain(int argc, char** argv);
// The quit path the engine's loop step takes after shutting the engine down.
void ShellQuit();
void ShellStopDisplayLink();
kit::ViewController* ShellRootViewController();
VeltoView* ShellVeltoView();
int32_t ShellContentOrientation();
void ShellPostViewControllerNotification(const char* name);
// The Info file's "UILaunchStoryboardName", or null.
const char* ShellLaunchStoryboardName();

// One engine frame: the main surface's context current, input, player loop.
void RunEngineFrame();

// Engine-to-shell functions.
void NotifyGfxInited();
void NotifyPresent(const VeltoFrameStats* stats);
void NotifyFramerateChange(int32_t rate);
void InitMainDisplayRendering();
int32_t ShellSelectedRenderingAPI();
kit::GLContext* SelectedGLESContext();
RenderSurfaceBase* MainDisplayRenderColor();
RenderSurfaceBase* MainDisplayRenderDepth();
void UseMainDisplayRenderBuffers();
// Metal bundle loads the API choice attempted.
int32_t MetalBundleLoadAttempts();
// The Metal framework bundle and system device the API choice loaded when it
// selected Metal (not retained for the caller), or null.
metal::Bundle* MetalBundle();
metal::Device* MetalDevice();
// The main display's Metal surface command queue; null unless that surface is
// a Metal one.
metal::CommandQueue* MetalCommandQueue();
// Resets the shell's module state between test runs.
void ResetShellModuleState();
