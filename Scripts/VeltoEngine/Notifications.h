#pragma once
// VeltoEngine.iOS.LocalNotification and RemoteNotification: script objects
// that each wrap one native notification (a local one the script schedules,
// a received remote one the engine hands out). The wrapper holds only the
// native pointer; its properties read and write the platform notification
// through internal calls, which the notification natives provide (until they
// are registered, making a local notification raises MissingMethodException
// naming the missing call, and nothing is scheduled). The finalizer releases
// the native notification.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine::iOS
{
class LocalNotification : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void Ctor();
    void Finalize();

    static void DescribeClass(ambrel::ClassBuilder<LocalNotification>& c);
};

class RemoteNotification : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void Finalize();

    static void DescribeClass(ambrel::ClassBuilder<RemoteNotification>& c);
};

void DescribeNotificationClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::iOS
