/*
 * Collects named, typed parameters into a custom event and holds the hook through which callers
 * reach the analytics object. The typed adders wrap their value in a tagged entry and pass it to
 * one shared routine, which keeps the lookup map, the insertion order and the byte total in step.
 */
#include "Runtime/analytics/UserCustomEvent.h"

// ---- UserCustomEvent ----

UserCustomEvent::UserCustomEvent(const core::string& name)
    : m_Name(name, kMemDefault)
{
}

UserCustomEvent::~UserCustomEvent() = default;

// The map, the order list and the byte total change together or not at all. An int32 named
// \"score\" adds 5 + 4 = 9 bytes.
bool UserCustomEvent::Add(const core::string& name, const UserCustomEventValue& value, size_t valueSize)
{
    // A duplicate is refused before anything is touched; otherwise its name would stand twice in
    // m_Order and be written twice.
    if (m_Parameters.find(name) != m_Parameters.end())
        return false;
    m_Parameters.emplace(core::string(name, kMemDefault), value);
    m_Order.emplace_back(name, kMemDefault);
    m_ByteSize += name.size() + valueSize;
    return true;
}

bool UserCustomEvent::AddInt32(const core::string& name, int32_t value)
{
    UserCustomEventValue entry;
    entry.tag = UserCustomEventValue::kInt32;
    entry.int32Value = value;
    return Add(name, entry, sizeof(int32_t));
}

bool UserCustomEvent::AddUInt32(const core::string& name, uint32_t value)
{
    UserCustomEventValue entry;
    entry.tag = UserCustomEventValue::kUInt32;
    entry.uint32Value = value;
    return Add(name, entry, sizeof(uint32_t));
}

bool UserCustomEvent::AddInt64(const core::string& name, int64_t value)
{
    UserCustomEventValue entry;
    entry.tag = UserCustomEventValue::kInt64;
    entry.int64Value = value;
    return Add(name, entry, sizeof(int64_t));
}

bool UserCustomEvent::AddDouble(const core::string& name, double value)
{
    UserCustomEventValue entry;
    entry.tag = UserCustomEventValue::kDouble;
    entry.doubleValue = value;
    return Add(name, entry, sizeof(double));
}

bool UserCustomEvent::AddBool(const core::string& name, bool value)
{
    UserCustomEventValue entry;
    entry.tag = UserCustomEventValue::kBool;
    entry.boolValue = value;
    return Add(name, entry, 1);
}

bool UserCustomEvent::AddString(const core::string& name, const core::string& value)
{
    UserCustomEventValue entry;
    entry.tag = UserCustomEventValue::kString;
    entry.text = value;
    // The text's own length is counted, so an empty string costs only its name.
    return Add(name, entry, value.size());
}

const UserCustomEventValue* UserCustomEvent::FindParameter(const core::string& name) const
{
    // The pointer leads into the map, so it stays valid while more parameters are added and ends
    // with the event.
    ParameterMap::const_iterator found = m_Parameters.find(name);
    return found != m_Parameters.end() ? &found->second : nullptr;
}

// ---- VeltoAnalytics ----

VeltoAnalytics::~VeltoAnalytics() = default;

int32_t VeltoAnalytics::SendCustomEventName(const core::string& name)
{
    UserCustomEvent event(name);
    return SendCustomEvent(event);
}

namespace
{
VeltoAnalyticsSource s_VeltoAnalyticsSource = nullptr;
} // namespace

void SetVeltoAnalyticsSource(VeltoAnalyticsSource source)
{
    s_VeltoAnalyticsSource = source;
}

VeltoAnalyticsSource GetVeltoAnalyticsSource()
{
    return s_VeltoAnalyticsSource;
}
