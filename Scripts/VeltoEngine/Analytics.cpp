#include "Scripts/VeltoEngine/Analytics.h"

namespace VeltoEngine
{
int32_t Analytics::CustomEvent(Ref<System::String> name)
{
    static InternalCall<int32_t(System::String*)> s_Call(
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName(System.String)");
    return s_Call(name.Get());
}

int32_t Analytics::CustomEventWithText(Ref<System::String> name, Ref<System::String> key, Ref<System::String> value)
{
    static InternalCall<void*(System::String*)> s_Create(
        "VeltoEngine.Analytics.CustomEventData::InternalCreate(System.String)");
    static InternalCall<int32_t(void*, System::String*, System::String*)> s_AddString(
        "VeltoEngine.Analytics.CustomEventData::AddString(System.String,System.String)");
    static InternalCall<int32_t(void*)> s_Send(
        "VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent(VeltoEngine.Analytics.CustomEventData)");
    static InternalCall<void(void*)> s_Destroy("VeltoEngine.Analytics.CustomEventData::InternalDestroy()");
    void* data = s_Create(name.Get());
    s_AddString(data, key.Get(), value.Get());
    const int32_t result = s_Send(data);
    s_Destroy(data);
    return result;
}

void Analytics::DescribeClass(ambrel::ClassBuilder<Analytics>& c)
{
    c.Method<&Analytics::CustomEvent>("CustomEvent").Method<&Analytics::CustomEventWithText>("CustomEventWithText");
}
} // namespace VeltoEngine
