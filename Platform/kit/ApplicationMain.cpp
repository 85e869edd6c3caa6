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
volatile std::sig_atomic_t g_TerminateRequested = 0;
RunLoop* g_SignalLoop = nullptr;
// ApplicationMain's window opener while it runs.
std::function<void()> g_OpenMainWindow;

// Only sets a flag and wakes the loop: everything else happens on a turn.
void OnTerminateSignal(int)
{
    g_TerminateRequested = 1;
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
            if (g_TerminateRequested != 0)
            {
                g_TerminateRequested = 0;
                application.Terminate();
            }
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
