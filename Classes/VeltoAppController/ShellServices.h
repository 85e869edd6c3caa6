#pragma once
// The shell's owner services (Runtime/platform/ShellOwnerServices.h):
//  - "URLOpener": Application.OpenURL on the desktop, filtered (below);
//  - "ShellView": the device's orientation and the rendering view's
//    multiple-touch switch;
//  - "ShellTrap": the breakpoint trap that ends the process after an
//    unhandled script exception.
// The application controller registers them for its lifetime. Main thread
// only, except the trap, which may end the process from any thread.
#include <string>

#include "Runtime/platform/ShellOwnerServices.h"

enum class ShellURLOpenResult
{
    kOpened,
    kRefusedScheme,    // not http, https or mailto, or no scheme at all
    kRefusedMalformed, // control characters
    kRefusedNoDisplay, // a batch or headless run
    kFailed,           // the desktop started nothing
};

// A URL from script code may name any handler the desktop knows (file:,
// javascript:, a custom application's scheme), so only web addresses and
// mail are handed on: http, https and mailto. Anything else is refused with
// an error that names the scheme. Without a display nothing is started, since
// a batch run must not spawn desktop programs; the kit records the command
// instead. The launcher is what starts the program (the kit's desktop opening
// outside tests), with the URL as one argument.
class ShellURLOpener final : public IURLOpenerService
{
public:
    using Launcher = bool (*)(const std::string& url, std::string& error);
    using DisplayQuery = bool (*)();
    ShellURLOpener(Launcher launch, DisplayQuery hasDisplay)
        : m_Launch(launch)
        , m_HasDisplay(hasDisplay)
    {
    }

    void OpenURL(const char* url) override { Open(url); }
    ShellURLOpenResult Open(const char* url);

private:
    Launcher m_Launch;
    DisplayQuery m_HasDisplay;
};

// The URL's scheme in lower case (the text before the first ':' when it is a
// letter followed by letters, digits, '+', '-' or '.'); empty when none.
std::string URLScheme(const std::string& url);

// The player's exit status after an uncaught script exception.
inline constexpr int kUncaughtScriptExceptionExitStatus = 6;

// Where an uncaught script exception ends the process: flushes the standard
// streams and exits at once with kUncaughtScriptExceptionExitStatus, without
// running exit handlers (the engine's threads are still running). A breakpoint
// trap here would end a desktop run with a signal that a script or a test
// cannot tell from a crash; the report logged before names the exception and
// where it came from.
[[noreturn]] void ShellTrap();

// Puts the shell's handler into the kit's uncaught-exception slot, keeping the
// handler that was there: an exception escaping a run-loop turn is logged
// once, as "Uncaught exception: <name>: <reason>" and its call stack, then
// handed to that earlier handler. Installing again changes nothing.
void InstallUncaughtExceptionHandler();

void RegisterShellServices();
void UnregisterShellServices();
