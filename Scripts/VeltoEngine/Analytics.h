#pragma once
// VeltoEngine.Analytics.Analytics: custom analytics events, by name alone or
// with one text parameter. The natives come with the analytics module; until
// then the calls raise MissingMethodException.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class Analytics : public System::Object
{
public:
    // The send result (0 = accepted).
    static int32_t CustomEvent(Ref<System::String> name);
    static int32_t CustomEventWithText(Ref<System::String> name, Ref<System::String> key, Ref<System::String> value);

    static void DescribeClass(ambrel::ClassBuilder<Analytics>& c);
};
} // namespace VeltoEngine
