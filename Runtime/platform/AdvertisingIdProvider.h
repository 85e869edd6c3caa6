#pragma once
// The device's advertising identifier and the user's tracking permission,
// handed to listeners (the analytics client asks for them). A request registers
// its listener, refreshes the answer from the shell and then answers every
// waiting listener once; without an advertising framework the identifier is
// empty and tracking disabled, and listeners are still answered. The
// process-wide provider is created by the runtime start-up callbacks and
// destroyed by the clean-up ones. Any thread; listeners run on the requesting
// thread with the provider's lock held, and may request again from inside.
#include <cstdint>
#include <list>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Threads/RecursiveLock.h"

class AdvertisingIdListener
{
public:
    virtual void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled,
                                 const core::string& errorText) = 0;

protected:
    ~AdvertisingIdListener() = default;
};

class AdvertisingIdProvider
{
public:
    // A pending request younger than this is not repeated.
    static constexpr double kPendingRequestLifetime = 120.0;

    // Registers the listener (not owned; null registers nothing), refreshes
    // unless a young request is pending, and answers the waiting listeners.
    // False only in the failed state, which this platform never enters.
    bool Request(AdvertisingIdListener* listener);
    // Reads the identifier and the tracking permission from the shell.
    bool Refresh();

    core::string GetAdvertisingId() const;
    bool IsTrackingEnabled() const;

private:
    void AnswerListeners();

    mutable RecursiveLock m_Lock;
    core::string m_AdvertisingId;
    bool m_TrackingEnabled = false;
    core::string m_ErrorText; // always empty here
    double m_RequestTime = 0.0;
    bool m_RequestPending = false;
    int32_t m_State = 0;
    std::list<AdvertisingIdListener*> m_Listeners;
};

// Null before the runtime start-up callbacks and after the clean-up ones.
AdvertisingIdProvider* GetAdvertisingIdProvider();
