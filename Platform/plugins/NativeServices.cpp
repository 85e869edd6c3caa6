/*
 * Stands in for the device's native services by recording what the game asks for in one shared
 * state, which can be read back through the accessors. Nothing is shown, opened or sent. Values
 * that would come from the device, such as locale entries and notification types, are set by the
 * caller, and Reset returns all but the alert receiver to defaults.
 */
#include "Platform/plugins/NativeServices.h"

#include <map>

namespace plugins
{
namespace
{
struct NativeServicesState
{
    std::vector<AlertRequest> alerts;
    NativeServices::AlertButtonReceiver receiver = nullptr;
    std::vector<std::string> pages;
    std::vector<MailRequest> mails;
    bool busyShown = false;
    std::string busyLabel;
    std::vector<std::string> photoAlbum;
    uint32_t remoteNotificationTypes = 0;
    std::map<std::string, std::string> locale;
};

NativeServicesState& NativeServicesData()
{
    // Created on first use and alive until exit, so references handed out by the accessors stay
    // valid; their contents change with later calls.
    static NativeServicesState state;
    return state;
}
} // namespace

void NativeServices::ShowAlert(const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons)
{
    NativeServicesData().alerts.push_back({title, message, buttons});
}

const std::vector<AlertRequest>& NativeServices::Alerts()
{
    return NativeServicesData().alerts;
}

void NativeServices::SetAlertButtonReceiver(AlertButtonReceiver receiver)
{
    NativeServicesData().receiver = receiver;
}

// Calls the receiver at once with the title as given. It is not compared with the buttons of a
// recorded alert, and the alert list stays as it was.
void NativeServices::PressAlertButton(const std::string& buttonTitle)
{
    if (NativeServicesData().receiver != nullptr)
        NativeServicesData().receiver(buttonTitle);
}

void NativeServices::OpenWebPage(const std::string& url, bool)
{
    NativeServicesData().pages.push_back(url);
}

const std::vector<std::string>& NativeServices::OpenedPages()
{
    return NativeServicesData().pages;
}

// Records the request and still answers false, so callers take their failure path while the
// request can be inspected.
bool NativeServices::ComposeMail(const std::string& to, const std::string& subject, const std::string& body, bool html)
{
    NativeServicesData().mails.push_back({to, subject, body, html});
    return false;
}

const std::vector<MailRequest>& NativeServices::MailRequests()
{
    return NativeServicesData().mails;
}

void NativeServices::SetBusyIndicator(bool shown, const std::string& label)
{
    NativeServicesData().busyShown = shown;
    // Hiding drops the label, so a label is never left over from an earlier showing.
    NativeServicesData().busyLabel = shown ? label : std::string();
}

bool NativeServices::IsBusyIndicatorShown()
{
    return NativeServicesData().busyShown;
}

const std::string& NativeServices::BusyIndicatorLabel()
{
    return NativeServicesData().busyLabel;
}

// Only the path is noted; the file itself is not opened, and the answer is false as for mail.
bool NativeServices::SaveToPhotoAlbum(const std::string& path)
{
    NativeServicesData().photoAlbum.push_back(path);
    return false;
}

const std::vector<std::string>& NativeServices::PhotoAlbumRequests()
{
    return NativeServicesData().photoAlbum;
}

uint32_t NativeServices::RemoteNotificationTypes()
{
    return NativeServicesData().remoteNotificationTypes;
}

void NativeServices::SetRemoteNotificationTypes(uint32_t mask)
{
    NativeServicesData().remoteNotificationTypes = mask;
}

std::string NativeServices::LocaleValue(const std::string& key)
{
    // Uses find because operator[] would insert an empty entry for each unknown key asked about.
    const auto found = NativeServicesData().locale.find(key);
    return found == NativeServicesData().locale.end() ? std::string() : found->second;
}

void NativeServices::SetLocaleValue(const std::string& key, const std::string& value)
{
    NativeServicesData().locale[key] = value;
}

void NativeServices::Reset()
{
    NativeServicesState& state = NativeServicesData();
    // The receiver is saved across the assignment, which resets every field, so code that
    // registered once keeps getting button presses after a Reset. Fields added to the state are
    // cleared here without further work.
    const AlertButtonReceiver receiver = state.receiver;
    state = NativeServicesState();
    state.receiver = receiver;
}
} // namespace plugins
