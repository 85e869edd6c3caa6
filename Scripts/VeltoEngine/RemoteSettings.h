#pragma once
// VeltoEngine.RemoteSettings: where script code hears that the analytics
// client fetched new remote settings. The engine calls CallOnUpdate by name
// on the main thread after each fetch; it raises the `updated` event. Nothing
// in this game subscribes; the class is here so the engine's call finds it.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine
{
class RemoteSettings : public System::Object
{
public:
    class UpdateCallback : public ScriptAction<UpdateCallback>
    {
    };

    struct StaticFields
    {
        // Null while nobody subscribes; subscribers combine into it directly
        // (the class has no add or remove accessor).
        Ref<UpdateCallback> updated;
    };
    static inline StaticFields s_Statics;

    // Runs the subscribers, the earliest first; one that throws ends the call
    // and the exception reaches the engine's invocation, which logs it.
    static void CallOnUpdate();

    static void DescribeClass(ambrel::ClassBuilder<RemoteSettings>& c);
};

void DescribeRemoteSettingsClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
