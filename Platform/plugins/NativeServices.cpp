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
    std::vector<LocalNotification> notifications;
    std::map<std::string, std::string> locale;
};

NativeServicesState& NativeServicesData()
{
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

bool NativeServices::ComposeMail(const std::string&, const std::string&, const std::string&)
{
    return false;
}

void NativeServices::SetBusyIndicator(bool) {}

bool NativeServices::SaveToPhotoAlbum(const std::string&)
{
    return false;
}

void NativeServices::ScheduleNotification(const LocalNotification& notification)
{
    NativeServicesData().notifications.push_back(notification);
}

void NativeServices::ClearDeliveredNotifications() {}

void NativeServices::CancelNotifications()
{
    NativeServicesData().notifications.clear();
}

const std::vector<LocalNotification>& NativeServices::ScheduledNotifications()
{
    return NativeServicesData().notifications;
}

std::string NativeServices::LocaleValue(const std::string& key)
{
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
    const AlertButtonReceiver receiver = state.receiver;
    state = NativeServicesState();
    state.receiver = receiver;
}
} // namespace plugins
