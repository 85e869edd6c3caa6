#pragma once
// A stand-in for the analytics service: an analytics object that keeps a copy
// of every event it is sent and answers a chosen code, and the source that
// plays its manager for as long as a test installs it.
#include <string>
#include <vector>

#include "Runtime/analytics/UserCustomEvent.h"
#include "Runtime/memory/MemoryManager.h"

class RecordingAnalytics : public VeltoAnalytics
{
public:
    struct Sent
    {
        bool byName;
        UserCustomEvent event;
    };

    static inline int s_Destroyed = 0;

    int32_t SendCustomEvent(const UserCustomEvent& event) override
    {
        m_Sent.push_back(Sent{false, event});
        return m_Result;
    }
    int32_t SendCustomEventName(const core::string& name) override
    {
        m_Sent.push_back(Sent{true, UserCustomEvent(name)});
        return m_Result;
    }

    int32_t m_Result = 0;
    std::vector<Sent> m_Sent;

protected:
    ~RecordingAnalytics() override { ++s_Destroyed; }
};

// Installs the object as the one the analytics manager hands out (null: no
// manager) and puts the previous source back on destruction.
class ScopedAnalyticsSource
{
public:
    explicit ScopedAnalyticsSource(RecordingAnalytics* analytics)
        : m_Previous(GetVeltoAnalyticsSource())
        , m_PreviousObject(s_Current)
    {
        s_Current = analytics;
        SetVeltoAnalyticsSource(analytics != nullptr ? &Current : nullptr);
    }
    ~ScopedAnalyticsSource()
    {
        s_Current = m_PreviousObject;
        SetVeltoAnalyticsSource(m_Previous);
    }
    ScopedAnalyticsSource(const ScopedAnalyticsSource&) = delete;
    ScopedAnalyticsSource& operator=(const ScopedAnalyticsSource&) = delete;

private:
    static VeltoAnalytics* Current() { return s_Current; }
    static inline RecordingAnalytics* s_Current = nullptr;
    VeltoAnalyticsSource m_Previous;
    RecordingAnalytics* m_PreviousObject;
};

inline RecordingAnalytics* NewRecordingAnalytics()
{
    return VELTO_NEW(RecordingAnalytics, VeltoAnalytics::kLabel);
}
