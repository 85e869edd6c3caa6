#pragma once
// The queues into which the application delegate puts what the platform
// delivers: received local notifications (each a copy of the kit's), received
// remote notifications (records built from a copy of their payload), the
// device token of the last registration and the text of the last failed
// registration. The delegate hands each over after posting its notification
// event; script code reads them. The queues grow while notifications arrive;
// only ClearLocalNotifications empties the local one. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/kit/LocalNotifications.h"
#include "Runtime/platform/ApplicationInfo.h"

// A received remote notification. From the payload's "aps" dictionary: the
// alert body ("alert" as text, or its dictionary's "body"), has-action (the
// alert dictionary's "show-view", 1 by default), the badge number ("badge",
// 0 by default) and the sound name ("sound"); every other key of the payload
// goes into the user info, which is absent when there is none.
struct RemoteNotificationRecord
{
    std::optional<std::string> alertBody;
    int32_t hasAction = 1;
    int32_t badgeNumber = 0;
    std::optional<std::string> soundName;
    std::optional<PropertyListValue> userInfo;
};

class NotificationQueues
{
public:
    // Keeps a copy of the delivered notification.
    static void QueueLocalNotification(const kit::LocalNotification& notification);
    // The payload is outside data: a payload that is not a dictionary gives
    // a record with the defaults.
    static void QueueRemoteNotification(const PropertyListValue& payload);
    static void StoreDeviceToken(const std::string& token);
    // An empty text is stored as "unknown error".
    static void StoreRegistrationError(const std::string& error);

    static const std::vector<std::unique_ptr<kit::LocalNotification>>& LocalNotifications();
    static const std::vector<RemoteNotificationRecord>& RemoteNotifications();
    static const std::string& DeviceToken();
    static const std::string& RegistrationError();
    // Sets the application's badge number to 0, then takes the received
    // local notifications from the front one by one, cancelling each with
    // the application's scheduler (a repeating one stops), until none is
    // left.
    static void ClearLocalNotifications();
    // Empties everything (tests).
    static void Reset();
};

// The record a payload gives (the algorithm of QueueRemoteNotification).
RemoteNotificationRecord MakeRemoteNotificationRecord(const PropertyListValue& payload);
