/*
 * Connects script requests to the desktop and the view, and handles exceptions nobody caught.
 * Three static service objects are placed in the engine's service slots by RegisterShellServices
 * and taken out again by UnregisterShellServices. A URL passes through a chain of checks before
 * the launcher sees it, and the first one to fail decides the result. View requests look up the
 * current view on each call, so the services may outlive it.
 */
#include "Classes/VeltoAppController/ShellServices.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/UI/VeltoView.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/URLOpening.h"
#include "Platform/kit/UncaughtException.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Compares ASCII ranges directly, so the answer does not depend on the locale as isalpha's would.
bool IsSchemeCharacter(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool HasControlCharacter(const std::string& text)
{
    for (const char c : text)
    {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

class ShellViewService final : public IShellViewService
{
public:
    int32_t GetDeviceOrientation() override
    {
        // Reading the orientation starts the notifications on demand; the check keeps repeated
        // reads from beginning them again.
        if (!kit::IsGeneratingDeviceOrientationNotifications())
            kit::BeginGeneratingDeviceOrientationNotifications();
        return kit::DeviceOrientation();
    }
    void StopDeviceOrientationNotifications() override
    {
        if (kit::IsGeneratingDeviceOrientationNotifications())
            kit::EndGeneratingDeviceOrientationNotifications();
    }
    // Before the view exists (or after it is gone) there is nothing to switch.
    bool IsMultipleTouchEnabled() override
    {
        const VeltoView* view = ShellVeltoView();
        return view != nullptr && view->IsMultipleTouchEnabled();
    }
    void SetMultipleTouchEnabled(bool enabled) override
    {
        if (VeltoView* view = ShellVeltoView())
            view->SetMultipleTouchEnabled(enabled);
    }
};

class ShellTrapService final : public IShellTrapService
{
public:
    [[noreturn]] void Trap() override { ShellTrap(); }
};

// The host is held the way its content is shown.
int ContentOrientationSource()
{
    return ShellContentOrientation();
}

ShellURLOpener s_URLOpener(&kit::OpenURLOnDesktop, &kit::HasDisplay);
ShellViewService s_ShellView;
ShellTrapService s_ShellTrap;
} // namespace

std::string URLScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string();
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        if (!IsSchemeCharacter(c, i == 0))
            return std::string();
        scheme.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return scheme;
}

ShellURLOpenResult ShellURLOpener::Open(const char* url)
{
    const std::string text = url != nullptr ? url : "";
    // Checked before anything is logged, so a URL written to the log below cannot break its line.
    if (HasControlCharacter(text))
    {
        VELTO_LOG_ERROR("Application.OpenURL: the URL contains control characters; not opened");
        return ShellURLOpenResult::kRefusedMalformed;
    }
    const std::string scheme = URLScheme(text);
    if (scheme.empty())
    {
        VELTO_LOG_ERROR("Application.OpenURL: the URL has no scheme; only http, https and mailto URLs are opened");
        return ShellURLOpenResult::kRefusedScheme;
    }
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
    {
        VELTO_LOG_ERROR("Application.OpenURL: the scheme '%s' is refused; only http, https and mailto URLs are opened",
                        scheme.c_str());
        return ShellURLOpenResult::kRefusedScheme;
    }
    // Comes after the scheme check, so a headless run refuses the same schemes and records only
    // URLs that would have been launched. A null query counts as no display.
    if (m_HasDisplay == nullptr || !m_HasDisplay())
    {
        kit::RecordURLOpening(text);
        VELTO_LOG("Application.OpenURL: no display (batch or headless run); '%s' not opened", text.c_str());
        return ShellURLOpenResult::kRefusedNoDisplay;
    }
    std::string error;
    // A null launcher also ends in kFailed, with an empty error text in the log line.
    if (m_Launch == nullptr || !m_Launch(text, error))
    {
        VELTO_LOG_ERROR("Application.OpenURL: '%s' could not be opened: %s", text.c_str(), error.c_str());
        return ShellURLOpenResult::kFailed;
    }
    return ShellURLOpenResult::kOpened;
}

namespace
{
kit::UncaughtExceptionHandler s_PreviousUncaughtHandler = nullptr;

void ShellUncaughtExceptionHandler(const kit::UncaughtExceptionInfo& exception)
{
    std::string stack;
    for (const std::string& symbol : exception.callStackSymbols)
        stack += (stack.empty() ? "" : "\n") + symbol;
    // Logged before the earlier handler is called, since that one may not return.
    VELTO_LOG_ERROR("Uncaught exception: %s: %s\n%s", exception.name.c_str(), exception.reason.c_str(), stack.c_str());
    if (s_PreviousUncaughtHandler != nullptr)
        s_PreviousUncaughtHandler(exception);
}
} // namespace

void InstallUncaughtExceptionHandler()
{
    const kit::UncaughtExceptionHandler current = kit::GetUncaughtExceptionHandler();
    // Without this check a second installation would save the handler as its own predecessor, and
    // the next exception would recurse without end.
    if (current == &ShellUncaughtExceptionHandler)
        return;
    s_PreviousUncaughtHandler = current;
    kit::SetUncaughtExceptionHandler(&ShellUncaughtExceptionHandler);
}

void ShellTrap()
{
    // _Exit need not write out buffered output, so every open output stream is flushed first;
    // otherwise the last log lines could be lost.
    std::fflush(nullptr);
    std::_Exit(kUncaughtScriptExceptionExitStatus);
}

void RegisterShellServices()
{
    // Device orientation is answered from the view's content orientation, so GetDeviceOrientation
    // above reports how the content is shown.
    kit::SetDeviceOrientationSource(&ContentOrientationSource);
    URLOpenerServiceSlot().Register(&s_URLOpener);
    ShellViewServiceSlot().Register(&s_ShellView);
    ShellTrapServiceSlot().Register(&s_ShellTrap);
}

void UnregisterShellServices()
{
    // Undone in the reverse order of registration, with the same object addresses.
    ShellTrapServiceSlot().Unregister(&s_ShellTrap);
    ShellViewServiceSlot().Unregister(&s_ShellView);
    URLOpenerServiceSlot().Unregister(&s_URLOpener);
    kit::SetDeviceOrientationSource(nullptr);
}
