#pragma once
// The queues into which the application delegate puts what the platform
// delivers: received local notifications, received remote notifications, the
// device token of the last registration and the text of the last failed
// registration. The delegate hands each over after posting its notification
// event; script code reads them. The queues grow while notifications arrive;
// only ClearLocalNotifications empties the local one. Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A received remote notification, built from a copy of its payload: the
// alert body, has-action (1 by default), the badge number (0 by default) and
// the sound name from their keys ("alert", "show-view", "badge", "sound"),
// every other key in the user info.
struct RemoteNotificationRecord
{
    std::string alertBody;
    int32_t hasAction = 1;
    int32_t badgeNumber = 0;
    std::string soundName;
    std::map<std::string, std::string> userInfo;
};

class NotificationQueues
{
public:
    // The local notification is the platform's opaque record, which the
    // platform keeps for the process; null is not queued.
    static void QueueLocalNotification(const void* notification);
    static void QueueRemoteNotification(const std::map<std::string, std::string>& payload);
    static void StoreDeviceToken(const std::string& token);
    // An empty text is stored as "unknown error".
    static void StoreRegistrationError(const std::string& error);

    static const std::vector<const void*>& LocalNotifications();
    static const std::vector<RemoteNotificationRecord>& RemoteNotifications();
    static const std::string& DeviceToken();
    static const std::string& RegistrationError();
    static void ClearLocalNotifications();
    // Empties everything (tests).
    static void Reset();
};
