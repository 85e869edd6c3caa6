/*
 * Keeps the application's life-cycle state and lets each event through only from the states it
 * fits. An accepted transition sets m_State first, then calls the delegate, then posts the
 * notification, so code called from either already sees the new state and a nested repeat of the
 * event returns at once. Launch stops at Inactive and needs a separate Activate, while
 * EnterBackground and EnterForeground pass through Inactive by themselves. Terminated is final: no
 * event leads out of it.
 */
#include "Platform/kit/Application.h"

#include <cstdlib>

#include "Platform/kit/LocalNotifications.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"

namespace kit
{
const char* const kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
const char* const kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
const char* const kApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";
const char* const kApplicationSignificantTimeChangeNotification = "ApplicationSignificantTimeChangeNotification";
const char* const kApplicationWillChangeStatusBarFrameNotification = "ApplicationWillChangeStatusBarFrameNotification";
const char* const kApplicationWillChangeStatusBarOrientationNotification =
    "ApplicationWillChangeStatusBarOrientationNotification";

namespace
{
Application* g_Shared = nullptr;
}

Application* Application::Shared()
{
    return g_Shared;
}

Application::Application(std::unique_ptr<ApplicationDelegate> delegate)
    : m_Delegate(std::move(delegate))
    , m_Exit([](int status) { std::exit(status); })
{
    g_Shared = this;
}

Application::~Application()
{
    // Released here rather than with the other members, so the scheduler goes while Shared() still
    // answers this object.
    m_LocalNotifications.reset();
    // A later Application may have taken the place; its registration must survive this destructor.
    if (g_Shared == this)
        g_Shared = nullptr;
}

LocalNotificationScheduler& Application::LocalNotifications()
{
    if (m_LocalNotifications == nullptr)
        m_LocalNotifications = std::make_unique<LocalNotificationScheduler>(RunLoop::Main());
    return *m_LocalNotifications;
}

void Application::Launch(const LaunchOptions& options)
{
    if (m_State != State::NotRunning)
        return;
    m_State = State::Inactive;
    // The bool answers of both calls are dropped: a delegate that returns false does not stop the
    // launch.
    m_Delegate->WillFinishLaunching(*this, options);
    m_Delegate->DidFinishLaunching(*this, options);
    NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, this);
}

void Application::Activate()
{
    if (m_State != State::Inactive)
        return;
    m_State = State::Active;
    m_Delegate->DidBecomeActive(*this);
    NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, this);
}

void Application::Resign()
{
    if (m_State != State::Active)
        return;
    m_State = State::Inactive;
    m_Delegate->WillResignActive(*this);
    NotificationCenter::Default().Post(kApplicationWillResignActiveNotification, this);
}

void Application::EnterBackground()
{
    // From Active the delegate sees WillResignActive, with its notification, before
    // DidEnterBackground.
    if (m_State == State::Active)
        Resign();
    // Checked after Resign, because the delegate or an observer may have changed the state during
    // it, for instance by terminating.
    if (m_State != State::Inactive)
        return;
    m_State = State::Background;
    m_Delegate->DidEnterBackground(*this);
    NotificationCenter::Default().Post(kApplicationDidEnterBackgroundNotification, this);
}

void Application::EnterForeground()
{
    if (m_State != State::Background)
        return;
    m_State = State::Inactive;
    m_Delegate->WillEnterForeground(*this);
    NotificationCenter::Default().Post(kApplicationWillEnterForegroundNotification, this);
    // Activate tests the state again, so it does nothing if the delegate or an observer terminated
    // the application just above.
    Activate();
}

void Application::MemoryWarning()
{
    if (m_State == State::NotRunning || m_State == State::Terminated)
        return;
    m_Delegate->DidReceiveMemoryWarning(*this);
    NotificationCenter::Default().Post(kApplicationDidReceiveMemoryWarningNotification, this);
}

void Application::Terminate()
{
    // NotRunning passes too, so an application can be terminated before its launch.
    if (m_State == State::Terminated)
        return;
    m_State = State::Terminated;
    m_Delegate->WillTerminate(*this);
    NotificationCenter::Default().Post(kApplicationWillTerminateNotification, this);
    // The default handler does not return. A replaced one may, and the object then lives on as
    // Terminated; an empty one skips this step.
    if (m_Exit)
        m_Exit(0);
}

bool Application::OpenURL(const std::string& url, const std::string* source, const std::string* annotation)
{
    // No state test here, unlike the events above: the delegate is asked in any state and its
    // answer is returned.
    return m_Delegate->OpenURL(*this, url, source, annotation);
}
} // namespace kit
