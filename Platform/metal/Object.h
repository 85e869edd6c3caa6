#pragma once
// The object runtime of the Metal stand-in: reference counting, autorelease
// pools and classes looked up by name.
//
// Every kit object starts with one reference owned by whoever made it
// ("new…" and "make…" calls hand that reference to the caller). Release drops
// one; the last one deletes the object. Autorelease hands one reference to the
// innermost pool of the calling thread, which releases it when the pool
// closes; without an open pool the reference is released at once, as an
// object runtime without pools would leak it instead. Retain, Release and the
// count are thread safe; everything else on an object belongs to one thread at
// a time unless its class says otherwise.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace metal
{
class Object
{
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    // Hands one reference to the thread's innermost pool; returns the object.
    Object* Autorelease();
    int32_t RetainCount() const { return m_References.load(std::memory_order_acquire); }

    const std::string& Label() const { return m_Label; }
    void SetLabel(const std::string& label) { m_Label = label; }

    // Live kit objects of the process, for leak checks in tests.
    static int64_t LiveCount();

protected:
    virtual ~Object();

private:
    std::atomic<int32_t> m_References{1};
    std::string m_Label;
};

// A strong pointer: retains on copy, releases on destruction. Adopt takes over
// a reference the caller owns (a "new…" result) without retaining again.
template <typename T>
class Ref
{
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(T* object)
        : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    static Ref Adopt(T* object)
    {
        Ref ref;
        ref.m_Object = object;
        return ref;
    }
    Ref(const Ref& other)
        : Ref(other.m_Object)
    {
    }
    Ref(Ref&& other) noexcept
        : m_Object(other.m_Object)
    {
        other.m_Object = nullptr;
    }
    template <typename U>
    Ref(const Ref<U>& other)
        : Ref(static_cast<T*>(other.Get()))
    {
    }
    ~Ref() { Reset(); }
    Ref& operator=(const Ref& other)
    {
        if (other.m_Object != nullptr)
            other.m_Object->Retain();
        Reset();
        m_Object = other.m_Object;
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_Object = other.m_Object;
            other.m_Object = nullptr;
        }
        return *this;
    }
    void Reset()
    {
        T* object = m_Object;
        m_Object = nullptr;
        if (object != nullptr)
            object->Release();
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }
    bool operator==(const Ref& other) const { return m_Object == other.m_Object; }

private:
    T* m_Object = nullptr;
};

// An autorelease pool: the references handed to it while it is the innermost
// pool of its thread are released when it closes. Pools nest per thread.
class AutoreleasePool
{
public:
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // Pools opened on any thread since the process started.
    static int64_t PushCount();
    // Pools open on the calling thread.
    static int32_t Depth();
    // References waiting in the calling thread's innermost pool.
    static size_t PendingCount();

private:
    std::vector<Object*> m_Objects;
    AutoreleasePool* m_Outer;
    friend class Object;
};

// A class of the framework, found by name; it makes fresh instances of its
// descriptor kind and answers which properties its instances declare.
class Class
{
public:
    using Factory = Object* (*)();
    Class(const char* name, Factory factory, std::vector<std::string> properties);

    const std::string& Name() const { return m_Name; }
    // A new instance, owned by the caller.
    Object* New() const { return m_Factory(); }
    bool DeclaresProperty(const char* property) const;

private:
    std::string m_Name;
    Factory m_Factory;
    std::vector<std::string> m_Properties;
};

// The framework bundle: the classes it holds, looked up by name.
class Bundle : public Object
{
public:
    // Null for a name the framework does not have.
    const Class* ClassNamed(const char* name) const;
    const std::string& Path() const { return m_Path; }

private:
    friend Bundle* LoadFrameworkBundle(const char* path);
    explicit Bundle(std::string path);
    ~Bundle() override = default;
    std::string m_Path;
};

// The Metal framework bundle, owned by the caller; null unless a device was
// installed (InstallSystemDefaultDevice): without a GPU the framework is
// missing, as on a system that has none.
Bundle* LoadFrameworkBundle(const char* path);
} // namespace metal
