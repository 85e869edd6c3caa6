// Natives of VeltoEngine.Analytics.CustomEventData and
// VeltoEngine.Analytics.VeltoAnalyticsHandler. Both are native-handle
// wrappers: the event wrapper owns a UserCustomEvent, the handler one
// reference to the engine's VeltoAnalytics.
#include <new>

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/analytics/UserCustomEvent.h"
#include "Runtime/memory/MemoryManager.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

// ---- natives ----

namespace
{
// Gives null both for a null wrapper and for one whose handle is null, as it is after
// InternalDestroy, so callers need only one test. The cast is unchecked: the handle must be one
// that CustomEventDataInternalCreate stored.
UserCustomEvent* AnalyticsEventOf(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? static_cast<UserCustomEvent*>(NativeHandleOf(wrapper)) : nullptr;
}

// The handler's counterpart of AnalyticsEventOf. The pointer is borrowed from the reference the
// wrapper holds; no reference is added here, so a caller that keeps it must take its own.
VeltoAnalytics* AnalyticsObjectOf(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? static_cast<VeltoAnalytics*>(NativeHandleOf(wrapper)) : nullptr;
}

// Undoes creation in reverse order. The event was built with placement new in a labeled block, so
// its destructor is run by hand and the block goes back under the label it was allocated with; a
// plain delete would not match. The event must not be null.
void DestroyAnalyticsEvent(UserCustomEvent* event)
{
    event->~UserCustomEvent();
    FreeLabeled(event, kMemDefault);
}

// Checked before the parameter's name is converted.
UserCustomEvent& AnalyticsEventOrRaise(ScriptingObjectPtr self)
{
    UserCustomEvent* event = AnalyticsEventOf(self);
    // The raise must not return, because the pointer is dereferenced right after it.
    if (event == nullptr)
        RaiseNullReferenceException("UserCustomEvent has already been destroyed");
    return *event;
}

void CustomEventDataInternalCreate(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    if (self == nullptr)
        RaiseNullObjectException();
    // Converted before the block is allocated, so a conversion that throws leaves no memory to
    // give back.
    const core::string eventName = ScriptStringToEngineString(name);
    void* block = AllocateLabeled(sizeof(UserCustomEvent), UserCustomEvent::kAlignment, kMemDefault,
                                  kAllocateOptionNone, __FILE__, __LINE__);
    // Without memory the call ends quietly and the wrapper keeps the handle it had. If it had
    // none, the Add natives raise on it later.
    if (block == nullptr)
        return;
    UserCustomEvent* event = nullptr;
    try
    {
        event = new (block) UserCustomEvent(eventName);
    }
    catch (...)
    {
        // Placement new does not free the block when the constructor throws, so it is freed here
        // before the exception goes on.
        FreeLabeled(block, kMemDefault);
        throw;
    }
    // A second creation on one wrapper replaces its event rather than leak it.
    if (UserCustomEvent* previous = AnalyticsEventOf(self))
        DestroyAnalyticsEvent(previous);
    // Reached only with a fully built event, so a constructor that throws leaves the wrapper with
    // its earlier event.
    SetNativeHandle(self, event);
}

// Does nothing for a null wrapper or one without an event, so a second destroy of the same wrapper
// is harmless.
void CustomEventDataInternalDestroy(ScriptingObjectPtr self)
{
    UserCustomEvent* event = AnalyticsEventOf(self);
    if (event == nullptr)
        return;
    // Cleared before the event is destroyed, so the wrapper does not name freed memory while the
    // destructor runs.
    SetNativeHandle(self, nullptr);
    DestroyAnalyticsEvent(event);
}

int32_t CustomEventDataAddString(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr value)
{
    UserCustomEvent& event = AnalyticsEventOrRaise(self);
    // Both conversions are arguments of one call, and C++ leaves their order open, so neither may
    // depend on the other having run.
    return ScriptBooleanResult(event.AddString(ScriptStringToEngineString(name), ScriptStringToEngineString(value)));
}

int32_t CustomEventDataAddBool(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    UserCustomEvent& event = AnalyticsEventOrRaise(self);
    // A script boolean arrives as a 32-bit integer and is turned into a C++ bool before it is
    // stored.
    return ScriptBooleanResult(event.AddBool(ScriptStringToEngineString(name), ScriptBoolean(value)));
}

// Characters and every integer up to 32 bits travel as a signed 32-bit value.
template <typename Small>
int32_t CustomEventDataAddSmall(ScriptingObjectPtr self, ScriptingStringPtr name, Small value)
{
    UserCustomEvent& event = AnalyticsEventOrRaise(self);
    // The cast keeps the value of each type registered with this template: a byte 200 stays 200, a
    // signed byte -56 stays -56. The character 'A' is stored as 65, just like the integer 65.
    return ScriptBooleanResult(event.AddInt32(ScriptStringToEngineString(name), static_cast<int32_t>(value)));
}

// Kept apart from CustomEventDataAddSmall because its cast would change large values: 4000000000
// would be stored as -294967296.
int32_t CustomEventDataAddUInt32(ScriptingObjectPtr self, ScriptingStringPtr name, uint32_t value)
{
    UserCustomEvent& event = AnalyticsEventOrRaise(self);
    return ScriptBooleanResult(event.AddUInt32(ScriptStringToEngineString(name), value));
}

// Both 64-bit kinds keep their bits: an unsigned value above the signed range
// is stored as the negative number with the same bits.
template <typename Wide>
int32_t CustomEventDataAddWide(ScriptingObjectPtr self, ScriptingStringPtr name, Wide value)
{
    UserCustomEvent& event = AnalyticsEventOrRaise(self);
    // For example, the unsigned value 18446744073709551615 is stored as -1, while signed values
    // pass through unchanged.
    return ScriptBooleanResult(event.AddInt64(ScriptStringToEngineString(name), static_cast<int64_t>(value)));
}

int32_t CustomEventDataAddDouble(ScriptingObjectPtr self, ScriptingStringPtr name, double value)
{
    UserCustomEvent& event = AnalyticsEventOrRaise(self);
    return ScriptBooleanResult(event.AddDouble(ScriptStringToEngineString(name), value));
}

void VeltoAnalyticsHandlerInternalCreate(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullObjectException();
    VeltoAnalyticsSource source = GetVeltoAnalyticsSource();
    // The source is a function pointer that may be unset, and it may also return null. In both
    // cases the handler is left as it was; one that never had analytics answers 1 to its send
    // calls.
    VeltoAnalytics* analytics = source != nullptr ? source() : nullptr;
    if (analytics == nullptr)
        return;
    // The new reference is taken before the old one is released. If the source returns the object
    // this handler already holds, a count of 1 goes to 2 and back to 1; in the other order it
    // would reach 0 before it was taken again.
    analytics->AddRef();
    // A second creation on one handler gives back the reference it held.
    if (VeltoAnalytics* previous = AnalyticsObjectOf(self))
        previous->Release();
    SetNativeHandle(self, analytics);
}

void VeltoAnalyticsHandlerInternalDestroy(ScriptingObjectPtr self)
{
    VeltoAnalytics* analytics = AnalyticsObjectOf(self);
    if (analytics == nullptr)
        return;
    // Cleared first, because the release below may be the last one and the wrapper must not keep a
    // pointer to an object that is gone.
    SetNativeHandle(self, nullptr);
    analytics->Release();
}

int32_t VeltoAnalyticsHandlerSendCustomEventName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Tested before the handler is looked at, so a null name raises even when there is no
    // analytics to send to.
    if (name == nullptr)
        RaiseNullReferenceException("customEventName is null");
    VeltoAnalytics* analytics = AnalyticsObjectOf(self);
    // A null handler and one that holds no analytics both answer 1, and the name is not converted.
    if (analytics == nullptr)
        return 1;
    return analytics->SendCustomEventName(ScriptStringToEngineString(name));
}

// The event is checked first, so a missing one raises even without analytics.
int32_t VeltoAnalyticsHandlerSendCustomEvent(ScriptingObjectPtr self, ScriptingObjectPtr eventData)
{
    // Null when no event was passed and also when the event passed was already destroyed; both
    // raise the same exception.
    UserCustomEvent* event = AnalyticsEventOf(eventData);
    if (event == nullptr)
        RaiseNullReferenceException("UserCustomEvent is null");
    VeltoAnalytics* analytics = AnalyticsObjectOf(self);
    if (analytics == nullptr)
        return 1;
    // The event is lent by reference. Its wrapper still owns it and must still destroy it.
    return analytics->SendCustomEvent(*event);
}
} // namespace

// Ties each script method's name and parameter list to its native. The wrapper an instance method
// is called on is not in the list, though the native takes it as its first argument.
void RegisterAnalyticsNatives()
{
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::InternalCreate", "System.String",
                         &CustomEventDataInternalCreate);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::InternalDestroy", "", &CustomEventDataInternalDestroy);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddString", "System.String,System.String",
                         &CustomEventDataAddString);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddBool", "System.String,System.Boolean",
                         &CustomEventDataAddBool);
    // The template argument must match the script type named beside it, since it sets the width
    // and sign the argument is received with: System.SByte needs int8_t, System.Byte needs
    // uint8_t.
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddChar", "System.String,System.Char",
                         &CustomEventDataAddSmall<char16_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddByte", "System.String,System.Byte",
                         &CustomEventDataAddSmall<uint8_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddSByte", "System.String,System.SByte",
                         &CustomEventDataAddSmall<int8_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddInt16", "System.String,System.Int16",
                         &CustomEventDataAddSmall<int16_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddUInt16", "System.String,System.UInt16",
                         &CustomEventDataAddSmall<uint16_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddInt32", "System.String,System.Int32",
                         &CustomEventDataAddSmall<int32_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddUInt32", "System.String,System.UInt32",
                         &CustomEventDataAddUInt32);
    // Both 64-bit types share one template and end in AddInt64, so the stored event does not tell
    // which of the two was used.
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddInt64", "System.String,System.Int64",
                         &CustomEventDataAddWide<int64_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddUInt64", "System.String,System.UInt64",
                         &CustomEventDataAddWide<uint64_t>);
    RegisterEngineNative("VeltoEngine.Analytics.CustomEventData::AddDouble", "System.String,System.Double",
                         &CustomEventDataAddDouble);
    RegisterEngineNative("VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalCreate", "",
                         &VeltoAnalyticsHandlerInternalCreate);
    RegisterEngineNative("VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalDestroy", "",
                         &VeltoAnalyticsHandlerInternalDestroy);
    RegisterEngineNative("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", "System.String",
                         &VeltoAnalyticsHandlerSendCustomEventName);
    RegisterEngineNative("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent",
                         "VeltoEngine.Analytics.CustomEventData", &VeltoAnalyticsHandlerSendCustomEvent);
}
