/*
 * Holds what the platform delivered until script code reads it, in one state object shared by the
 * static methods. A remote payload is first turned into a record, its "aps" entry read into typed
 * fields and its other entries copied into the user info, and then appended. Local notifications
 * are copied and appended. The accessors return references into the live state, so a caller sees
 * later changes and must copy what it wants to keep past a clear or reset.
 */
#include "Runtime/platform/NotificationQueues.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Platform/kit/Application.h"

namespace
{
struct NotificationQueueState
{
    // Held by pointer, so a notification keeps its address when the vector grows; the remote
    // records below are held by value and move on growth.
    std::vector<std::unique_ptr<kit::LocalNotification>> local;
    std::vector<RemoteNotificationRecord> remote;
    std::string deviceToken;
    std::string registrationError;
};

NotificationQueueState& State()
{
    static NotificationQueueState state;
    return state;
}

// A payload number as an integer value: booleans and integers as they are,
// reals truncated toward zero and clamped; text as its leading decimal
// digits (as the platform's integer value reads a string); anything else 0.
int32_t PayloadIntegerValue(const PropertyListValue& value)
{
    // Worked out in 64 bits so that one clamp at the end serves integers and text alike:
    // 3000000000 becomes 2147483647.
    int64_t number = 0;
    switch (value.kind)
    {
    case PropertyListValue::kBool:
        number = value.boolean ? 1 : 0;
        break;
    case PropertyListValue::kInteger:
        number = value.integer;
        break;
    case PropertyListValue::kReal:
        // Reals are limited before the cast, because converting NaN or a value outside the
        // integer's range is undefined. In range the fraction is dropped, so -3.9 gives -3.
        if (std::isnan(value.real))
            number = 0;
        else if (value.real >= 2147483647.0)
            number = std::numeric_limits<int32_t>::max();
        else if (value.real <= -2147483648.0)
            number = std::numeric_limits<int32_t>::min();
        else
            number = static_cast<int64_t>(value.real);
        break;
    case PropertyListValue::kString:
        // Text such as "12abc" gives 12 and "abc" gives 0. Digits past 64 bits saturate in strtoll
        // and are then clamped below.
        number = std::strtoll(value.text.c_str(), nullptr, 10);
        break;
    default:
        break;
    }
    if (number > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (number < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(number);
}

// The text a payload value stands for: a string as it is, numbers in
// decimal, anything else as no text.
std::optional<std::string> PayloadText(const PropertyListValue& value)
{
    switch (value.kind)
    {
    case PropertyListValue::kString:
        return value.text;
    case PropertyListValue::kInteger:
        return std::to_string(value.integer);
    case PropertyListValue::kBool:
        return std::string(value.boolean ? "1" : "0");
    // Reals end here too, so an alert body of 1.5 is left absent.
    default:
        return std::nullopt;
    }
}

bool PayloadBoolean(const PropertyListValue& value)
{
    // Follows the integer rule: the text "2" is true, while the text "yes" and the real 0.5 both
    // become 0 and so read as false.
    return PayloadIntegerValue(value) != 0;
}

void ReadApsEntry(const PropertyListValue& aps, RemoteNotificationRecord& record)
{
    if (aps.kind != PropertyListValue::kDict)
        return;
    if (const PropertyListValue* alert = aps.Find("alert"))
    {
        if (alert->kind == PropertyListValue::kDict)
        {
            // An alert dictionary without "body" leaves the alert text absent, and one without
            // "show-view" leaves has-action at its default of 1.
            if (const PropertyListValue* body = alert->Find("body"))
                record.alertBody = PayloadText(*body);
            if (const PropertyListValue* showView = alert->Find("show-view"))
                record.hasAction = PayloadBoolean(*showView) ? 1 : 0;
        }
        else
            record.alertBody = PayloadText(*alert);
    }
    if (const PropertyListValue* badge = aps.Find("badge"))
        record.badgeNumber = PayloadIntegerValue(*badge);
    if (const PropertyListValue* sound = aps.Find("sound"))
        record.soundName = PayloadText(*sound);
}
} // namespace

RemoteNotificationRecord MakeRemoteNotificationRecord(const PropertyListValue& payload)
{
    RemoteNotificationRecord record;
    if (payload.kind != PropertyListValue::kDict)
        return record;
    for (const PropertyListEntry& entry : payload.entries)
    {
        if (entry.first == "aps")
        {
            // The entry is consumed even when it is not a dictionary; it then changes no field and
            // does not reach the user info either.
            ReadApsEntry(entry.second, record);
            continue;
        }
        // Created at the first entry other than "aps", which lets a reader tell no user info from
        // an empty dictionary. Entries keep their payload order, and repeated keys are all kept.
        if (!record.userInfo)
        {
            record.userInfo.emplace();
            record.userInfo->kind = PropertyListValue::kDict;
        }
        record.userInfo->entries.push_back(entry);
    }
    return record;
}

void NotificationQueues::QueueLocalNotification(const kit::LocalNotification& notification)
{
    State().local.push_back(std::make_unique<kit::LocalNotification>(notification));
}

void NotificationQueues::QueueRemoteNotification(const PropertyListValue& payload)
{
    State().remote.push_back(MakeRemoteNotificationRecord(payload));
}

void NotificationQueues::StoreDeviceToken(const std::string& token)
{
    State().deviceToken = token;
}

void NotificationQueues::StoreRegistrationError(const std::string& error)
{
    State().registrationError = error.empty() ? std::string("unknown error") : error;
}

const std::vector<std::unique_ptr<kit::LocalNotification>>& NotificationQueues::LocalNotifications()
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
    kit::Application* application = kit::Application::Shared();
    // The badge is reset even when the queue is empty. Without an application the queue is still
    // emptied, but no badge is set and nothing is cancelled.
    if (application != nullptr)
        application->LocalNotifications().SetBadgeNumber(0);
    std::vector<std::unique_ptr<kit::LocalNotification>>& local = State().local;
    // Tests the live queue at each turn instead of walking it with an iterator, so an entry added
    // or removed during a cancel cannot invalidate the loop.
    while (!local.empty())
    {
        // Taken off the queue first: the cancel may not see it again.
        std::unique_ptr<kit::LocalNotification> front = std::move(local.front());
        local.erase(local.begin());
        if (application != nullptr)
            application->LocalNotifications().Cancel(front->scheduledID);
    }
}

void NotificationQueues::Reset()
{
    // Replaces the contents only: unlike ClearLocalNotifications it leaves the badge alone and
    // cancels nothing with the scheduler.
    State() = NotificationQueueState();
}
