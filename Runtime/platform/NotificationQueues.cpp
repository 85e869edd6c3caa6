#include "Runtime/platform/NotificationQueues.h"

#include <cstdlib>

namespace
{
struct NotificationQueueState
{
    std::vector<const void*> local;
    std::vector<RemoteNotificationRecord> remote;
    std::string deviceToken;
    std::string registrationError;
};

NotificationQueueState& State()
{
    static NotificationQueueState state;
    return state;
}

int32_t PayloadInteger(const std::string& text, int32_t fallback)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return fallback;
    return static_cast<int32_t>(value);
}
} // namespace

void NotificationQueues::QueueLocalNotification(const void* notification)
{
    if (notification != nullptr)
        State().local.push_back(notification);
}

void NotificationQueues::QueueRemoteNotification(const std::map<std::string, std::string>& payload)
{
    RemoteNotificationRecord record;
    for (const auto& [key, value] : payload)
    {
        if (key == "alert")
            record.alertBody = value;
        else if (key == "show-view")
            record.hasAction = value == "1" || value == "true" ? 1 : 0;
        else if (key == "badge")
            record.badgeNumber = PayloadInteger(value, 0);
        else if (key == "sound")
            record.soundName = value;
        else
            record.userInfo[key] = value;
    }
    State().remote.push_back(std::move(record));
}

void NotificationQueues::StoreDeviceToken(const std::string& token)
{
    State().deviceToken = token;
}

void NotificationQueues::StoreRegistrationError(const std::string& error)
{
    State().registrationError = error.empty() ? std::string("unknown error") : error;
}

const std::vector<const void*>& NotificationQueues::LocalNotifications()
{
    return State().local;
}
const std::vector<RemoteNotificationRecord>& NotificationQueues::RemoteNotifications()
{
    return State().remote;
}
const std::string& NotificationQueues::DeviceToken()
{
    return State().deviceToken;
}
const std::string& NotificationQueues::RegistrationError()
{
    return State().registrationError;
}
void NotificationQueues::ClearLocalNotifications()
{
    State().local.clear();
}
void NotificationQueues::Reset()
{
    State() = NotificationQueueState();
}
