/*
 * Raises the settings-updated event to its script subscribers and registers the class and its
 * nested delegate type.
 */
#include "Scripts/VeltoEngine/RemoteSettings.h"

namespace VeltoEngine
{
void RemoteSettings::CallOnUpdate()
{
    // The local reference is both tested and invoked, so a handler that replaces the field
    // meanwhile does not affect this call.
    Ref<UpdateCallback> handlers = Statics<RemoteSettings>().updated;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void RemoteSettings::DescribeClass(ambrel::ClassBuilder<RemoteSettings>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("updated", &s_Statics.updated, ambrel::kFieldPublic)
        .Method<&RemoteSettings::CallOnUpdate>("CallOnUpdate", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void DescribeRemoteSettingsClasses(ambrel::ImageBuilder& image)
{
    image.Add<RemoteSettings>("VeltoEngine", "RemoteSettings");
    image.Add<RemoteSettings::UpdateCallback>("VeltoEngine", "RemoteSettings/UpdateCallback");
}
} // namespace VeltoEngine
