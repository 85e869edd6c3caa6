#pragma once
// A fixed-capacity list of at most kMaxCallback callbacks, called in registration
// order. No locking: registration, removal and invocation run on the thread that
// owns the event. Invoke reads the count before every step, so a callback may
// unregister itself or register another one while the list runs: a removal shifts
// later entries down (the entry right after the removed one is skipped in that
// pass) and an entry added during the pass is called in the same pass.
// Nothing here allocates.
#include <cstdint>

#include "Runtime/core/EngineLog.h"

inline constexpr uint32_t kMaxCallback = 64;

void ReportCallbackRegistrationFailed();

template <typename... Args>
class FixedCallbackList
{
public:
    using Callback = void (*)(Args...);
    using CallbackWithUserData = void (*)(const void* userData, Args...);

    struct CallbackEntry
    {
        void (*function)() = nullptr; // a Callback (kind 0) or a CallbackWithUserData (kind 1)
        const void* userData = nullptr;
        uint8_t kind = 0;
    };

    // Exactly one of the two functions is given. A full list refuses the entry
    // with a logged error and stays unchanged.
    void Register(Callback function, CallbackWithUserData functionWithUserData, const void* userData)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackRegistrationFailed();
            return;
        }
        CallbackEntry& entry = m_Entries[m_Count];
        if (function != nullptr)
        {
            entry.function = reinterpret_cast<void (*)()>(function);
            entry.kind = 0;
        }
        else
        {
            entry.function = reinterpret_cast<void (*)()>(functionWithUserData);
            entry.kind = 1;
        }
        entry.userData = userData;
        ++m_Count;
    }
    void Register(Callback function) { Register(function, nullptr, nullptr); }
    void Register(CallbackWithUserData function, const void* userData) { Register(nullptr, function, userData); }

    // Removes the first entry with this function and user data (the kind is not
    // compared); no match changes nothing.
    void Unregister(Callback function, const void* userData = nullptr)
    {
        UnregisterRaw(reinterpret_cast<void (*)()>(function), userData);
    }
    void Unregister(CallbackWithUserData function, const void* userData)
    {
        UnregisterRaw(reinterpret_cast<void (*)()>(function), userData);
    }

    void Invoke(Args... args)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const CallbackEntry entry = m_Entries[i];
            if (entry.kind == 1)
                reinterpret_cast<CallbackWithUserData>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<Callback>(entry.function)(args...);
        }
    }

    uint32_t GetCount() const { return m_Count; }
    const CallbackEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }

    void Clear()
    {
        for (CallbackEntry& entry : m_Entries)
            entry = CallbackEntry();
        m_Count = 0;
    }

private:
    void UnregisterRaw(void (*function)(), const void* userData)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
            {
                m_Entries[i] = CallbackEntry();
                --m_Count;
                RemoveAt(i);
                return;
            }
        }
    }

    // Called after the count was decremented: closes the gap at index.
    void RemoveAt(uint32_t index)
    {
        for (uint32_t i = index; i < m_Count; ++i)
            m_Entries[i] = m_Entries[i + 1];
        m_Entries[m_Count] = CallbackEntry();
    }

    CallbackEntry m_Entries[kMaxCallback] = {};
    uint32_t m_Count = 0;
};
