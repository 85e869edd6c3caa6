/*
 * Forwards custom events to AnalyticsApi::SendEvent and hands its result straight back; the text
 * variant first packs its single pair into a new one-entry dictionary.
 */
#include "Scripts/VeltoEngine/Analytics.h"

#include "Scripts/VeltoEngine/AnalyticsApi.h"

namespace VeltoEngine
{
int32_t Analytics::CustomEvent(Ref<System::String> name)
{
    return AnalyticsApi::SendEvent(name);
}

int32_t Analytics::CustomEventWithText(Ref<System::String> name, Ref<System::String> key, Ref<System::String> value)
{
    Ref<AnalyticsParameters> parameters = New<AnalyticsParameters>();
    // Wrapped again as Object, the value type shared by entries of every kind.
    parameters->set_Item(key, Ref<System::Object>(value.Get()));
    return AnalyticsApi::SendEvent(name, parameters);
}

void Analytics::DescribeClass(ambrel::ClassBuilder<Analytics>& c)
{
    c.Method<&Analytics::CustomEvent>("CustomEvent").Method<&Analytics::CustomEventWithText>("CustomEventWithText");
}
} // namespace VeltoEngine
