#pragma once
// VeltoEngine.Analytics.Analytics: custom analytics events, by name alone or
// with one text parameter, sent through AnalyticsApi (whose result code they
// answer: 0 accepted, 1 no analytics service, 2 to 5 refused by it).
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class Analytics : public System::Object
{
public:
    static int32_t CustomEvent(Ref<System::String> name);
    // A null value is reported as the text "null".
    static int32_t CustomEventWithText(Ref<System::String> name, Ref<System::String> key, Ref<System::String> value);

    static void DescribeClass(ambrel::ClassBuilder<Analytics>& c);
};
} // namespace VeltoEngine
