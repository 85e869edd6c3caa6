#include "Runtime/platform/AdvertisingIdProvider.h"

#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/core/Utilities/LazyStatic.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
// The one state in which a request fails; nothing here enters it.
constexpr int32_t kAdvertisingStateFailed = 1;

LazyStatic<AdvertisingIdProvider> s_AdvertisingIdProvider(kMemManager, 16);

int RegisterAdvertisingIdProvider()
{
    s_AdvertisingIdProvider.Register("", "", LazyStaticBase::kCreateAtRuntimeInit, 0);
    return 0;
}

[[maybe_unused]] const int s_AdvertisingIdProviderRegistered = RegisterAdvertisingIdProvider();
} // namespace

bool AdvertisingIdProvider::Request(AdvertisingIdListener* listener)
{
    bool refresh = true;
    {
        RecursiveLockScope lock(m_Lock);
        if (listener != nullptr)
            m_Listeners.push_back(listener);
        if (m_RequestPending)
        {
            if (ElapsedRealtime() - m_RequestTime < kPendingRequestLifetime)
                refresh = false;
            else
                m_RequestPending = false;
        }
    }
    if (refresh)
        Refresh();
    AnswerListeners();
    RecursiveLockScope lock(m_Lock);
    return m_State != kAdvertisingStateFailed;
}

bool AdvertisingIdProvider::Refresh()
{
    // Asked outside the lock; only the stores are guarded.
    const ShellCallbacks& shell = GetShellCallbacks();
    const char* identifier = shell.advertisingIdentifier != nullptr ? shell.advertisingIdentifier() : nullptr;
    const bool tracking = shell.advertisingTrackingEnabled != nullptr && shell.advertisingTrackingEnabled();
    RecursiveLockScope lock(m_Lock);
    m_AdvertisingId = identifier != nullptr ? identifier : "";
    m_TrackingEnabled = tracking;
    return true;
}

void AdvertisingIdProvider::AnswerListeners()
{
    RecursiveLockScope lock(m_Lock);
    // The waiting listeners leave the list before any is called: one that
    // requests again from inside its call adds to a fresh list and is answered
    // by that request, not a second time by this walk.
    std::list<AdvertisingIdListener*> waiting;
    waiting.swap(m_Listeners);
    // Copies, so that a nested request's refresh cannot change the texts a
    // listener of this walk is reading.
    const core::string identifier = m_AdvertisingId;
    const bool tracking = m_TrackingEnabled;
    const core::string error = m_ErrorText;
    for (AdvertisingIdListener* listener : waiting)
        listener->OnAdsIdReceived(identifier, tracking, error);
}

core::string AdvertisingIdProvider::GetAdvertisingId() const
{
    RecursiveLockScope lock(m_Lock);
    return m_AdvertisingId;
}

bool AdvertisingIdProvider::IsTrackingEnabled() const
{
    RecursiveLockScope lock(m_Lock);
    return m_TrackingEnabled;
}

AdvertisingIdProvider* GetAdvertisingIdProvider()
{
    return s_AdvertisingIdProvider.Get();
}
