#pragma once
// kit::Application: the process's application object and its delegate. The
// back end (an SDL window, or the test host) reports life-cycle events; the
// application turns them into delegate calls and the matching notifications,
// always on the main run loop: SDL focus loss and gain are resign and become
// active, minimise and restore are background and foreground, and a window
// close, SIGINT or SIGTERM terminate (exit status 0) on a turn of the run loop,
// never inside a signal handler (unless the loop is stuck: TerminationRequests).
// Main thread only.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kit
{
class Application;
class LocalNotificationScheduler;
struct LocalNotification;

struct LaunchOptions
{
    // e.g. "localNotification" (a LocalNotification); the value is a record of
    // the sender.
    std::map<std::string, const void*> values;
};

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool WillFinishLaunching(Application&, const LaunchOptions&) { return true; }
    virtual bool DidFinishLaunching(Application&, const LaunchOptions&) { return true; }
    virtual void DidBecomeActive(Application&) {}
    virtual void WillResignActive(Application&) {}
    virtual void DidEnterBackground(Application&) {}
    virtual void WillEnterForeground(Application&) {}
    virtual void DidReceiveMemoryWarning(Application&) {}
    virtual void WillTerminate(Application&) {}
    virtual bool OpenURL(Application&, const std::string& /*url*/, const std::string* /*source*/,
                         const std::string* /*annotation*/)
    {
        return false;
    }
    // Bit (1 << code) per allowed orientation code 1 to 4.
    virtual int SupportedInterfaceOrientations(Application&) { return 30; }
    // A scheduled local notification fired (on the main run loop).
    virtual void DidReceiveLocalNotification(Application&, const LocalNotification&) {}
};

// Notification names posted after the delegate call of the same meaning.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;
extern const char* const kApplicationDidReceiveMemoryWarningNotification;
extern const char* const kApplicationSignificantTimeChangeNotification;
extern const char* const kApplicationWillChangeStatusBarFrameNotification;
extern const char* const kApplicationWillChangeStatusBarOrientationNotification;

class Application
{
public:
    enum class State
    {
        NotRunning,
        Inactive,
        Active,
        Background,
        Terminated
    };

    // The running application (null outside ApplicationMain and the test host).
    static Application* Shared();

    explicit Application(std::unique_ptr<ApplicationDelegate> delegate);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ApplicationDelegate* Delegate() const { return m_Delegate.get(); }
    State GetState() const { return m_State; }
    bool IsIgnoringInteractionEvents() const { return m_IgnoringInput; }
    void SetIgnoringInteractionEvents(bool ignoring) { m_IgnoringInput = ignoring; }
    int StatusBarOrientation() const { return m_StatusBarOrientation; }
    void SetStatusBarOrientation(int orientation) { m_StatusBarOrientation = orientation; }
    bool IdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void SetIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    // Events, each handled at once on the calling (main) thread; a back end
    // posts them to the run loop. Events that make no sense in the current
    // state are ignored (no activation after termination, no double resign).
    void Launch(const LaunchOptions& options);
    void Activate();
    void Resign();
    void EnterBackground();
    void EnterForeground();
    void MemoryWarning();
    // Calls WillTerminate once, then the exit handler (exit(0) by default).
    void Terminate();
    bool OpenURL(const std::string& url, const std::string* source, const std::string* annotation);

    // Replaces exit(0) at termination (the test host records it instead).
    void SetExitHandler(std::function<void(int)> handler) { m_Exit = std::move(handler); }

    // The local notifications scheduled in this process, on the main run
    // loop (made on first use).
    LocalNotificationScheduler& LocalNotifications();

private:
    std::unique_ptr<ApplicationDelegate> m_Delegate;
    State m_State = State::NotRunning;
    bool m_IgnoringInput = false;
    bool m_IdleTimerDisabled = false;
    int m_StatusBarOrientation = 0;
    std::function<void(int)> m_Exit;
    std::unique_ptr<LocalNotificationScheduler> m_LocalNotifications;
};

struct MainOptions
{
    bool headless = false;  // no window: surfaceless GL, capture only
    std::string bundlePath; // empty: the executable's folder
};

// What a termination signal (SIGINT, SIGTERM) does under ApplicationMain.
// The first asks for the application to terminate on the run loop's next
// turn. A second one before that turn, or one arriving while the loop has not
// turned for kStuckSeconds (a script caught in a loop, which would never come
// to the request), ends the process at once, as the signal's default does.
// Times are seconds on any one clock; every member is async-signal-safe
// (lock-free atomics only), so the signal handler calls Signal itself.
class TerminationRequests
{
public:
    static constexpr double kStuckSeconds = 5.0;

    // A signal at now: true when the process must end at once.
    bool Signal(double now);
    // The loop turned at now: true when a request waits, which it takes.
    bool Turned(double now);
    // Starts over (nothing asked, the loop turned at now).
    void Reset(double now);

private:
    std::atomic<int> m_Pending{0};
    std::atomic<double> m_LastTurn{0.0};
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
};

// Runs the application: makes the delegate, launches, activates and turns the
// main run loop until the application terminates. Unless headless, the
// desktop window that shows the main screen opens during the launch, when the
// delegate asks for it (OpenMainWindow), or right after the launch when it
// did not. Returns the exit status (0).
int ApplicationMain(int argc, char** argv, std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate,
                    const MainOptions& options = {});
// Opens ApplicationMain's desktop window at the main screen's size in pixels
// (its points times its scale), so a frame is shown pixel for pixel. Call it
// after the main screen has its size and before the first GL context is made
// (opening the window chooses the display contexts live on). Does nothing
// when headless, outside ApplicationMain, or once the window is open.
void OpenMainWindow();
} // namespace kit
