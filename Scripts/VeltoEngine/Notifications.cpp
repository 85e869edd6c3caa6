#include "Scripts/VeltoEngine/Notifications.h"

namespace VeltoEngine::iOS
{
void LocalNotification::Ctor()
{
    static InternalCall<void(System::Object*)> s_Init("VeltoEngine.iOS.LocalNotification::InitWrapper()");
    s_Init(this);
}

void LocalNotification::Finalize()
{
    // A wrapper whose constructor failed has nothing to release.
    if (m_Ptr == nullptr)
        return;
    static InternalCall<void(System::Object*)> s_Destroy("VeltoEngine.iOS.LocalNotification::Destroy()");
    s_Destroy(this);
}

void LocalNotification::DescribeClass(ambrel::ClassBuilder<LocalNotification>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &LocalNotification::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&LocalNotification::Ctor>()
        .Finalizer<&LocalNotification::Finalize>();
}

void RemoteNotification::Finalize()
{
    if (m_Ptr == nullptr)
        return;
    static InternalCall<void(System::Object*)> s_Destroy("VeltoEngine.iOS.RemoteNotification::Destroy()");
    s_Destroy(this);
}

void RemoteNotification::DescribeClass(ambrel::ClassBuilder<RemoteNotification>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &RemoteNotification::m_Ptr, ambrel::kFieldPrivate)
        .Finalizer<&RemoteNotification::Finalize>();
}

void DescribeNotificationClasses(ambrel::ImageBuilder& image)
{
    image.Add<LocalNotification>("VeltoEngine.iOS", "LocalNotification");
    image.Add<RemoteNotification>("VeltoEngine.iOS", "RemoteNotification");
}
} // namespace VeltoEngine::iOS
