#include <time.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <functional>
#include <string>

#include "Platform/kit/Application.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/NativeWindow.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/View.h"

namespace kit
{
namespace
{
TerminationRequests g_Terminations;
RunLoop* g_SignalLoop = nullptr;
// ApplicationMain's window opener while it runs.
std::function<void()> g_OpenMainWindow;

// The real time (a stuck loop is stuck on the wall, whatever clock the loop
// itself runs on); clock_gettime is async-signal-safe.
double MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sets the request and wakes the loop: the rest happens on a turn, unless the
// loop does not turn, when the signal ends the process as its default would.
void OnTerminateSignal(int number)
{
    if (g_Terminations.Signal(MonotonicNow()))
    {
        signal(number, SIG_DFL);
        raise(number); // delivered when the handler returns
        return;
    }
    if (g_SignalLoop != nullptr)
        g_SignalLoop->Wake();
}

std::string ExecutableFolder(const char* argv0)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string result =
        length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(argv0 != nullptr ? argv0 : "");
    const size_t slash = result.rfind('/');
    return slash == std::string::npos ? std::string(".") : result.substr(0, slash);
}
} // namespace

bool TerminationRequests::Signal(double now)
{
    const bool stuck = now - m_LastTurn.load() >= kStuckSeconds;
    return m_Pending.exchange(1) != 0 || stuck;
}

bool TerminationRequests::Turned(double now)
{
    m_LastTurn.store(now);
    return m_Pending.exchange(0) != 0;
}

void TerminationRequests::Reset(double now)
{
    m_LastTurn.store(now);
    m_Pending.store(0);
}

int ApplicationMain(int argc, char** argv, std::function<std::unique_ptr<ApplicationDelegate>()> makeDelegate,
                    const MainOptions& options)
{
    Bundle::Main().Load(options.bundlePath.empty() ? ExecutableFolder(argc > 0 ? argv[0] : nullptr)
                                                   : options.bundlePath);
    RunLoop& loop = RunLoop::Main();
    ScreenList::Instance().Reset();
    // The window waits for the launch: the game's settings, read there, may
    // size the main screen first. It outlives the application, whose
    // delegate tears down the surfaces that present into it.
    std::unique_ptr<NativeWindow> window;
    Application application(makeDelegate());
    bool windowAsked = options.headless;
    g_OpenMainWindow = [&]
    {
        if (windowAsked)
            return;
        windowAsked = true;
        Screen* main = ScreenList::Instance().MainScreen();
        const Size pixels = main->PixelSize();
        window = NativeWindow::Open("Velto", static_cast<int>(std::lround(pixels.width)),
                                    static_cast<int>(std::lround(pixels.height)));
        if (!window)
            return;
        main->SetPresentTarget(window.get());
        loop.SetInputSource([&] { return window->PumpEvents(&application); });
    };
    int status = 0;
    application.SetExitHandler(
        [&](int code)
        {
            status = code;
            loop.Stop();
        });

    g_SignalLoop = &loop;
    g_Terminations.Reset(MonotonicNow());
    struct sigaction action
    {
    };
    action.sa_handler = &OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    loop.SetWakeHandler(
        [&]
        {
            if (g_Terminations.Turned(MonotonicNow()))
                application.Terminate();
        });
    loop.Post(
        [&]
        {
            application.Launch({});
            OpenMainWindow();
        });
    loop.Post([&] { application.Activate(); });
    loop.Run();

    loop.SetInputSource(nullptr);
    loop.SetWakeHandler(nullptr);
    g_OpenMainWindow = nullptr;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    g_SignalLoop = nullptr;
    ScreenList::Instance().MainScreen()->SetPresentTarget(nullptr);
    return status;
}

void OpenMainWindow()
{
    if (g_OpenMainWindow)
        g_OpenMainWindow();
}
} // namespace kit
