/*
 * Connects plug-in objects to the shell's notifications and fans render messages out to several
 * delegates. Registration goes through Observe, which subscribes a listener only to selectors it
 * answers and later delivers the notification to Receive with that selector. A render delegate
 * joins the life-cycle notifications when it is told of the main display. The array delegate
 * registers as one listener and repeats what it receives to those of its elements that answer.
 */
#include "Classes/Velto/RenderPluginDelegate.h"

#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/Application.h"
#include "Platform/kit/NotificationCenter.h"

namespace
{
void Observe(ShellListener* listener, const char* selector, const char* name)
{
    // Asked once, at registration; a selector the listener starts to answer later is not picked up
    // without registering again.
    if (!listener->RespondsTo(selector))
        return;
    // The handler outlives this call, so it owns a copy of the selector. The listener is captured
    // as a plain pointer and has to stay alive for as long as it is registered.
    const std::string sel = selector;
    kit::NotificationCenter::Default().AddObserver(
        listener, name, [listener, sel](const kit::Notification& n) { listener->Receive(sel, n); });
}

// Parallel to the names array in RegisterLifeCycleListener: entry i here is sent for notification
// i there, so both lists must keep the same order and length.
const char* const kLifeCycleSelectors[] = {"didFinishLaunching:", "didBecomeActive:",     "willResignActive:",
                                           "didEnterBackground:", "willEnterForeground:", "willTerminate:"};
} // namespace

void RegisterLifeCycleListener(ShellListener* listener)
{
    if (listener == nullptr)
        return;
    const char* const names[] = {
        kit::kApplicationDidFinishLaunchingNotification,  kit::kApplicationDidBecomeActiveNotification,
        kit::kApplicationWillResignActiveNotification,    kit::kApplicationDidEnterBackgroundNotification,
        kit::kApplicationWillEnterForegroundNotification, kit::kApplicationWillTerminateNotification};
    for (size_t i = 0; i < 6; ++i)
        Observe(listener, kLifeCycleSelectors[i], names[i]);
}

void RegisterAppDelegateListener(ShellListener* listener)
{
    if (listener == nullptr)
        return;
    // Includes the life-cycle set, so a listener registered here needs no separate call to
    // RegisterLifeCycleListener.
    RegisterLifeCycleListener(listener);
    Observe(listener, "didRegisterForRemoteNotificationsWithDeviceToken:",
            "kVeltoDidRegisterForRemoteNotificationsWithDeviceToken");
    Observe(listener, "didFailToRegisterForRemoteNotificationsWithError:",
            "kVeltoDidFailToRegisterForRemoteNotificationsWithError");
    Observe(listener, "didReceiveRemoteNotification:", "kVeltoDidReceiveRemoteNotification");
    Observe(listener, "didReceiveLocalNotification:", "kVeltoDidReceiveLocalNotification");
    Observe(listener, "onOpenURL:", "kVeltoOnOpenURL");
    Observe(listener, "applicationDidReceiveMemoryWarning:", kit::kApplicationDidReceiveMemoryWarningNotification);
    Observe(listener, "applicationSignificantTimeChange:", kit::kApplicationSignificantTimeChangeNotification);
    Observe(listener, "applicationWillChangeStatusBarFrame:", kit::kApplicationWillChangeStatusBarFrameNotification);
    Observe(listener,
            "applicationWillChangeStatusBarOrientation:", kit::kApplicationWillChangeStatusBarOrientationNotification);
}

namespace
{
// Selector first, notification name second. Registering and unregistering both walk this table, so
// a pair added here is covered by both.
const char* const kViewControllerPairs[][2] = {
    {"viewWillLayoutSubviews:", "kVeltoViewWillLayoutSubviews"},
    {"viewDidLayoutSubviews:", "kVeltoViewDidLayoutSubviews"},
    {"viewWillDisappear:", "kVeltoViewWillDisappear"},
    {"viewDidDisappear:", "kVeltoViewDidDisappear"},
    {"viewWillAppear:", "kVeltoViewWillAppear"},
    {"viewDidAppear:", "kVeltoViewDidAppear"},
    {"interfaceWillChangeOrientation:", "kVeltoInterfaceWillChangeOrientation"},
    {"interfaceDidChangeOrientation:", "kVeltoInterfaceDidChangeOrientation"}};
} // namespace

void RegisterViewControllerListener(ShellListener* listener)
{
    if (listener == nullptr)
        return;
    for (const auto& pair : kViewControllerPairs)
        Observe(listener, pair[0], pair[1]);
}

void UnregisterViewControllerListener(ShellListener* listener)
{
    // Removes by name without asking RespondsTo, so the result does not depend on what the
    // listener answers by now.
    for (const auto& pair : kViewControllerPairs)
        kit::NotificationCenter::Default().RemoveObserver(listener, pair[1]);
}

void RenderPluginDelegate::MainDisplayInited(VeltoDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    // Passes this object itself, so the virtual RespondsTo of the derived class decides which
    // notifications it gets.
    RegisterLifeCycleListener(this);
}

bool RenderPluginArrayDelegate::RespondsTo(std::string_view selector) const
{
    // A fixed list that does not depend on the elements, which are asked individually when a
    // message is passed on. Matching is exact, including the colon, which the two messages without
    // an argument do not have. Since didFinishLaunching: is absent, Observe never subscribes the
    // array to it.
    return selector == "mainDisplayInited:" || selector == "onBeforeMainDisplaySurfaceRecreate:" ||
           selector == "onAfterMainDisplaySurfaceRecreate" || selector == "onFrameResolved" ||
           selector == "didBecomeActive:" || selector == "willResignActive:" || selector == "didEnterBackground:" ||
           selector == "willEnterForeground:" || selector == "willTerminate:";
}

void RenderPluginArrayDelegate::MainDisplayInited(VeltoDisplaySurfaceBase* surface)
{
    // The base call stores the surface and registers the array before the elements hear of the
    // display.
    RenderPluginDelegate::MainDisplayInited(surface);
    // Loops over a copy of the list, here and in the other forwarding methods. An element may call
    // SetDelegateArray from within its callback; the copy keeps the iteration valid and its shared
    // pointers keep the elements alive, and the new list applies from the next message.
    for (const auto& d : std::vector(m_Delegates))
        if (d->RespondsTo("mainDisplayInited:"))
            d->MainDisplayInited(surface);
}

void RenderPluginArrayDelegate::OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // Every element gets the same params pointer, so a change one makes is seen by those after it.
    for (const auto& d : std::vector(m_Delegates))
        if (d->RespondsTo("onBeforeMainDisplaySurfaceRecreate:"))
            d->OnBeforeMainDisplaySurfaceRecreate(params);
}

void RenderPluginArrayDelegate::OnAfterMainDisplaySurfaceRecreate()
{
    for (const auto& d : std::vector(m_Delegates))
        if (d->RespondsTo("onAfterMainDisplaySurfaceRecreate"))
            d->OnAfterMainDisplaySurfaceRecreate();
}

void RenderPluginArrayDelegate::OnFrameResolved()
{
    for (const auto& d : std::vector(m_Delegates))
        if (d->RespondsTo("onFrameResolved"))
            d->OnFrameResolved();
}

void RenderPluginArrayDelegate::Receive(std::string_view selector, const kit::Notification& notification)
{
    // didFinishLaunching: is not forwarded.
    if (selector == "didFinishLaunching:")
        return;
    // The selector is passed on unchanged, so an element sees the same one as if it had been
    // registered directly.
    for (const auto& d : std::vector(m_Delegates))
        if (d->RespondsTo(selector))
            d->Receive(selector, notification);
}

RenderPluginDelegate* ShellRenderDelegate()
{
    VeltoAppController* controller = VeltoAppController::Current();
    // Null without a current controller as well as without a delegate, so callers need a single
    // check, as PreparePresentMTL does.
    return controller != nullptr ? controller->RenderDelegate() : nullptr;
}
