#pragma once
// tovanix::IDEvent<A...>: the game's small event value, an ordered list of
// listeners (delegates taking A..., zero to four arguments).
//
//     IDEvent<int32_t> m_Done;                                        // a field
//     m_Done = m_Done + IDEVENT_LISTENER(int32_t, Screen, OnDone, self);
//     m_Done.Raise(3);                                                  // A, B, C in order
//
// The value holds one reference to its list, null until the first Add or
// Remove; copies share the list once it exists, so the operators return the
// changed value and callers store it back. The list never holds two equal
// listeners (same method on the same target).
//
// Raise walks the live list by position, reading the count again before
// every listener: a listener added during a raise runs in it, one that
// removes itself makes the next one skip this raise, and a clear ends it. A
// listener's exception leaves Raise. RaiseChecked (the safe raise) skips
// listeners whose target is gone and logs every failure, then goes on.
//
// An IDEvent is a plain member of script objects, never registered as a
// field: unregistered members keep their object scanned by the collector.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Object.h"

namespace tovanix
{
namespace idevent
{
// The method name recorded for a listener's native entry, or null.
const char* ListenerMethodName(const void* entry);
void RecordListenerMethodName(const void* entry, const char* name);
// The safe raise's log lines.
void LogSkippedListener(System::Delegate* listener);
void LogFailedListener(System::Delegate* listener, System::Exception* exception);
// Whether the safe raise may call the listener: a target that exists and, for
// an engine object, is still alive.
bool ListenerTargetAlive(System::Delegate* listener);
} // namespace idevent

template <typename... A>
struct IDEvent
{
    static_assert(sizeof...(A) <= 4, "IDEvent takes at most four arguments");
    using Listener = System::Action<A...>;
    using ListenerList = System::Collections::Generic::List<Listener>;

    Ref<ListenerList> m_Listeners;

    // A delegate for Class::Method on target, with the method's name recorded
    // for the safe raise's messages.
    template <auto F, typename T>
    static Ref<Listener> MakeListener(const Ref<T>& target, const char* methodName)
    {
        Ref<Listener> listener = Listener::template Create<F>(target);
        idevent::RecordListenerMethodName(listener->_entry, methodName);
        return listener;
    }

    bool HasListeners() const { return m_Listeners.GetObject() != nullptr && m_Listeners->Count() > 0; }

    void Add(Ref<Listener> listener)
    {
        EnsureList();
        if (!m_Listeners->Contains(listener))
            m_Listeners->Add(listener);
    }

    void Remove(Ref<Listener> listener)
    {
        EnsureList();
        m_Listeners->Remove(listener);
    }

    friend IDEvent operator+(IDEvent event, Ref<Listener> listener)
    {
        event.Add(listener);
        return event;
    }
    friend IDEvent operator-(IDEvent event, Ref<Listener> listener)
    {
        event.Remove(listener);
        return event;
    }

    void Raise(A... args) { InvokeListeners(args...); }

    void InvokeListeners(A... args)
    {
        if (!HasListeners())
            return;
        for (int32_t position = 0; m_Listeners.GetObject() != nullptr && position < m_Listeners->Count(); ++position)
        {
            Ref<Listener> listener = (*m_Listeners)[position];
            listener->Invoke(args...); // a null listener raises NullReferenceException
        }
    }

    // Also the zero-argument form's RaiseChecked.
    void InvokeListenersSafe(A... args)
    {
        if (!HasListeners())
            return;
        for (int32_t position = 0; m_Listeners.GetObject() != nullptr && position < m_Listeners->Count(); ++position)
        {
            Ref<Listener> listener = (*m_Listeners)[position];
            Try(
                [&]
                {
                    if (listener.GetObject() != nullptr && idevent::ListenerTargetAlive(listener.Get()))
                        listener->Invoke(args...);
                    else
                        idevent::LogSkippedListener(listener.Get());
                },
                Catch<System::Exception>([&](Ref<System::Exception> exception)
                                         { idevent::LogFailedListener(listener.Get(), exception.Get()); }));
        }
    }
    void RaiseChecked(A... args) { InvokeListenersSafe(args...); }

    // Empties the list but keeps it, so copies still share it.
    void Clear()
    {
        if (HasListeners())
            m_Listeners->Clear();
    }

private:
    void EnsureList()
    {
        if (m_Listeners.GetObject() == nullptr)
            m_Listeners = New<ListenerList>();
    }
};
} // namespace tovanix

// A listener for Class::method on target (a Ref<Class>), for IDEvent<A...>.
#define IDEVENT_LISTENER(EventType, Class, method, target)                                                             \
    EventType::template MakeListener<&Class::method>(target, #method)
