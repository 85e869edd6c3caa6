#pragma once
// The game's small native plug-in packages, simulated: native alerts with
// their button event, the in-game web page, the mail composer, the busy
// indicator, the photo album, the remote-notification types and locale values
// (local notifications go through the engine's notification services). Off the
// device they show nothing and answer false or ""; every request is recorded
// so tests can see it, and a test can press an alert button or set a locale
// value. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace plugins
{
struct AlertRequest
{
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

struct MailRequest
{
    std::string to;
    std::string subject;
    std::string body;
    bool html = false;
};

class NativeServices
{
public:
    static void ShowAlert(const std::string& title, const std::string& message,
                          const std::vector<std::string>& buttons);
    static const std::vector<AlertRequest>& Alerts();
    // The one receiver of button taps (the game's facade installs it).
    using AlertButtonReceiver = void (*)(const std::string& buttonTitle);
    static void SetAlertButtonReceiver(AlertButtonReceiver receiver);
    // Test hook: the player taps the button with this title.
    static void PressAlertButton(const std::string& buttonTitle);

    static void OpenWebPage(const std::string& url, bool showControls);
    static const std::vector<std::string>& OpenedPages();
    // Off the device nothing opens (false); the request is recorded.
    static bool ComposeMail(const std::string& to, const std::string& subject, const std::string& body, bool html);
    static const std::vector<MailRequest>& MailRequests();
    // The busy indicator's label; hiding it clears the label.
    static void SetBusyIndicator(bool shown, const std::string& label);
    static bool IsBusyIndicatorShown();
    static const std::string& BusyIndicatorLabel();
    // Off the device nothing is copied (false); the path is recorded.
    static bool SaveToPhotoAlbum(const std::string& path);
    static const std::vector<std::string>& PhotoAlbumRequests();
    // The enabled remote-notification types as a bit mask: 0 off the device,
    // unless a test set one.
    static uint32_t RemoteNotificationTypes();
    static void SetRemoteNotificationTypes(uint32_t mask);

    // "" off the device, unless a test set a value for the key.
    static std::string LocaleValue(const std::string& key);
    static void SetLocaleValue(const std::string& key, const std::string& value);

    static void Reset();
};
} // namespace plugins
