#pragma once
// Owner services: how code earlier in the subsystem order calls a service that
// a later module owns, without a table of function pointers that may silently
// stay empty.
//
//  - The user declares a typed interface beside itself (the lowest module that
//    calls it) and a null implementation that answers the empty result and
//    logs once what it skipped ("CameraStack: no render-texture service,
//    intermediate target skipped").
//  - The user defines one OwnerServiceSlot for the interface, with a name and
//    the null object; callers go through Get(), which never answers null.
//  - The owning module registers its implementation in its own start-up
//    function and clears it at shutdown. A test replaces one object (a
//    recorder) with ScopedOwnerService and gets the previous one back after.
//  - The player names, at the end of start-up, every slot still on its null
//    object ("Services not present: …"), so a module that forgets to register
//    shows up at once instead of being skipped without a word.
//
// Rules: Register and the report run on the main thread (start-up, shutdown,
// tests). Get may be called from any thread the service's own rules allow; the
// slot holds a non-owning pointer, and the owner keeps its object alive while
// it is registered.
#include <string>
#include <vector>

class OwnerServiceSlotBase
{
public:
    const char* Name() const { return m_Name; }
    virtual bool IsPresent() const = 0;

    // Every slot linked into the program, in the order they were constructed.
    static const std::vector<const OwnerServiceSlotBase*>& All();

protected:
    explicit OwnerServiceSlotBase(const char* name);
    ~OwnerServiceSlotBase() = default;

private:
    const char* m_Name;
};

template <class Interface>
class OwnerServiceSlot final : public OwnerServiceSlotBase
{
public:
    OwnerServiceSlot(const char* name, Interface& nullObject)
        : OwnerServiceSlotBase(name)
        , m_Null(nullObject)
    {
    }

    Interface& Get() const { return m_Current != nullptr ? *m_Current : m_Null; }
    // Null puts the slot back on its null object. Answers the previous owner.
    Interface* Register(Interface* service)
    {
        Interface* previous = m_Current;
        m_Current = service;
        return previous;
    }
    // Clears the slot only when that object is the one registered, so an owner
    // shutting down never removes a replacement a test installed.
    void Unregister(Interface* service)
    {
        if (m_Current == service)
            m_Current = nullptr;
    }
    bool IsPresent() const override { return m_Current != nullptr; }
    Interface& NullObject() const { return m_Null; }

private:
    Interface* m_Current = nullptr;
    Interface& m_Null;
};

// Installs a service for a scope (tests, fixtures) and restores the previous
// one after.
template <class Interface>
class ScopedOwnerService
{
public:
    ScopedOwnerService(OwnerServiceSlot<Interface>& slot, Interface* service)
        : m_Slot(slot)
        , m_Previous(slot.Register(service))
    {
    }
    ~ScopedOwnerService() { m_Slot.Register(m_Previous); }
    ScopedOwnerService(const ScopedOwnerService&) = delete;
    ScopedOwnerService& operator=(const ScopedOwnerService&) = delete;

private:
    OwnerServiceSlot<Interface>& m_Slot;
    Interface* m_Previous;
};

// Names of the slots still on their null objects, sorted, without repeats.
std::vector<std::string> ServicesNotPresent();
// "Services not present: a, b, c" ("none" when every service is present).
std::string ServicesNotPresentLine();

// For null objects: logs the text once per process (a plain log line without a
// stack trace), so a skipped service is named without flooding every frame.
// Expects a text that lives as long as the process (a literal): repeats are
// recognised by its address first, without a lock. Thread-safe.
void LogServiceSkippedOnce(const char* text);
