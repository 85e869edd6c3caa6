#pragma once
// The custom analytics event a VeltoEngine.Analytics.CustomEventData owns, and
// the engine analytics object a VeltoEngine.Analytics.VeltoAnalyticsHandler
// holds one reference to. The natives reach the object through the source the
// analytics manager installs (SetVeltoAnalyticsSource); while nothing is
// installed there is no analytics manager, handlers stay empty and their sends
// answer 1.
//
// Main thread, except the reference count of VeltoAnalytics, which the
// service's worker thread changes too (atomically, ThreadSharedObject).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"

// One parameter value with its tag.
struct UserCustomEventValue
{
    enum Tag : int32_t
    {
        kInt32 = 0,
        kUInt32 = 1,
        kInt64 = 2,
        kDouble = 3,
        kBool = 4,
        kString = 5,
    };

    Tag tag = kInt32;
    union
    {
        int32_t int32Value;
        uint32_t uint32Value;
        int64_t int64Value;
        double doubleValue;
        bool boolValue;
    };
    core::string text{kMemDefault}; // tag 5 only

    UserCustomEventValue()
        : int64Value(0)
    {
    }
};

// A custom analytics event: its name, its parameters by name and the running
// byte size the service's size limit is checked against (each parameter adds
// its name's length plus 4, 4, 8, 8, 1 or the text's length by tag).
class UserCustomEvent
{
public:
    // The block the natives allocate for one event (label Default).
    static constexpr size_t kAlignment = 16;

    explicit UserCustomEvent(const core::string& name);
    // A service keeps a copy of what it queues.
    UserCustomEvent(const UserCustomEvent&) = default;
    UserCustomEvent& operator=(const UserCustomEvent&) = default;
    virtual ~UserCustomEvent();

    // Each adds one parameter; false, changing nothing, when the name is
    // already present.
    bool AddInt32(const core::string& name, int32_t value);
    bool AddUInt32(const core::string& name, uint32_t value);
    bool AddInt64(const core::string& name, int64_t value);
    bool AddDouble(const core::string& name, double value);
    bool AddBool(const core::string& name, bool value);
    bool AddString(const core::string& name, const core::string& value);

    const core::string& GetName() const { return m_Name; }
    size_t GetByteSize() const { return m_ByteSize; }
    size_t GetParameterCount() const { return m_Parameters.size(); }
    // Null when the event has no parameter of that name.
    const UserCustomEventValue* FindParameter(const core::string& name) const;
    // The parameter names in the order they were added (the order the event
    // is written in).
    const std::vector<core::string>& GetParameterOrder() const { return m_Order; }

private:
    struct NameLess
    {
        bool operator()(const core::string& a, const core::string& b) const { return core::string::LessThan(a, b); }
    };
    using ParameterMap = std::map<core::string, UserCustomEventValue, NameLess,
                                  StlAllocator<std::pair<const core::string, UserCustomEventValue>, kMemDefault>>;

    bool Add(const core::string& name, const UserCustomEventValue& value, size_t valueSize);

    core::string m_Name;
    ParameterMap m_Parameters;
    std::vector<core::string> m_Order;
    size_t m_ByteSize = 0;
};

// The engine's analytics object. The analytics manager makes one on first use
// and hands it out; every holder owns one reference, and the last release
// destroys it and frees it under kMemCloudService (so an implementation is
// made with VELTO_NEW under that label, ThreadSharedObject its first base).
class VeltoAnalytics : public ThreadSharedObject
{
public:
    static constexpr MemoryLabel kLabel = kMemCloudService;

    // Sends a custom event: 2 when analytics is disabled, the code of the
    // custom-event limit check when it refuses, else 0 once a copy of the
    // event is queued. The caller keeps the event.
    virtual int32_t SendCustomEvent(const UserCustomEvent& event) = 0;
    // The same for an event with that name and no parameters (by default
    // built here and sent as above).
    virtual int32_t SendCustomEventName(const core::string& name);

    void Release() { Unref(kLabel); }

protected:
    VeltoAnalytics() = default;
    ~VeltoAnalytics() override;
};

// How the natives reach the analytics manager's object (made on first use);
// null, or a source answering null, when there is no analytics manager. The
// answer is borrowed: a holder adds its own reference.
using VeltoAnalyticsSource = VeltoAnalytics* (*)();
void SetVeltoAnalyticsSource(VeltoAnalyticsSource source);
VeltoAnalyticsSource GetVeltoAnalyticsSource();
