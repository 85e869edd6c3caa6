#pragma once
// VeltoEngine.Analytics: the script side of custom analytics events.
//
// AnalyticsApi is the static front: an event is a name and optionally a
// dictionary of named values, which it converts to the native parameter kinds
// and hands to the one VeltoAnalyticsHandler, answering the handler's result
// code unchanged (0 accepted, 1 no analytics service, 2 to 5 refusals of the
// service). Both wrappers keep one native pointer in their first field: the
// event data its native custom event, the handler a counted reference to the
// engine's analytics object (empty when the engine has no analytics).
//
// Main thread. Errors: an empty or null event name and a parameter value of an
// unsupported type raise ArgumentException; a float outside the decimal range
// raises OverflowException; in each case nothing is sent.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Decimal.h"
#include "Platform/corlib/Dictionary.h"

namespace VeltoEngine
{
using AnalyticsParameters = System::Collections::Generic::Dictionary<System::String, System::Object>;

// The parameters of one custom event, kept natively.
class CustomEventData : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void Ctor(Ref<System::String> name);
    // Releases the native event; adding to it afterwards raises
    // NullReferenceException.
    void Dispose();
    void Finalize();

    // Each adds one parameter and answers false when its name is taken.
    bool AddString(Ref<System::String> key, Ref<System::String> value);
    bool AddBool(Ref<System::String> key, bool value);
    bool AddChar(Ref<System::String> key, char16_t value);
    bool AddByte(Ref<System::String> key, uint8_t value);
    bool AddSByte(Ref<System::String> key, int8_t value);
    bool AddInt16(Ref<System::String> key, int16_t value);
    bool AddUInt16(Ref<System::String> key, uint16_t value);
    bool AddInt32(Ref<System::String> key, int32_t value);
    bool AddUInt32(Ref<System::String> key, uint32_t value);
    bool AddInt64(Ref<System::String> key, int64_t value);
    bool AddUInt64(Ref<System::String> key, uint64_t value);
    // The decimal's value as the nearest double.
    bool AddDecimal(Ref<System::String> key, System::Decimal value);
    bool AddDouble(Ref<System::String> key, double value);
    // Rounded to 7 significant digits on its way to a double, as the class
    // library's decimal conversion rounds it: 0.1f is reported as 0.1.
    bool AddSingle(Ref<System::String> key, float value);

    // Adds every entry in the dictionary's order, each by the exact type of
    // its value; a null value is reported as the text "null" and an enum
    // value as its member name.
    void AddParameters(Ref<AnalyticsParameters> parameters);

    static void DescribeClass(ambrel::ClassBuilder<CustomEventData>& c);
};

class VeltoAnalyticsHandler : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void Ctor();
    void Dispose();
    void Finalize();

    int32_t SendCustomEventName(Ref<System::String> name);
    int32_t SendCustomEvent(Ref<CustomEventData> eventData);

    static void DescribeClass(ambrel::ClassBuilder<VeltoAnalyticsHandler>& c);
};

class AnalyticsApi : public System::Object
{
public:
    struct StaticFields
    {
        Ref<VeltoAnalyticsHandler> s_Handler;
    };
    static inline StaticFields s_Statics;

    static int32_t SendEvent(Ref<System::String> name);
    // A null dictionary sends the event without parameters.
    static int32_t SendEvent(Ref<System::String> name, Ref<AnalyticsParameters> parameters);
    // The one handler, made on first use and kept for the process.
    static Ref<VeltoAnalyticsHandler> GetHandler();

    static void DescribeClass(ambrel::ClassBuilder<AnalyticsApi>& c);
};

void DescribeAnalyticsApiClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
