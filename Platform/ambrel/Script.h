#pragma once
// Script-side C++: what script classes use to create objects, test and cast
// them, raise exceptions and call internal calls.
//
//     Ref<Tower> tower = New<Tower>();            // allocate, then Ctor()
//     Ref<Enemy> enemy = As<Enemy>(target);       // null when not an Enemy
//     Raise<System::InvalidOperationException>("no path");
//     static InternalCall<float(VeltoEngine::Camera*)> s_GetDepth("VeltoEngine.Camera::get_depth()");
#include <atomic>
#include <type_traits>
#include <utility>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/MethodThunks.h"
#include "Platform/ambrel/RuntimeApi.h"

// Allocates an instance of T (running T's static constructor first, then the
// C++ default constructor) and runs its script constructor Ctor(args...) when
// it has one. Raises the static constructor's exception, OutOfMemoryException,
// or whatever Ctor raises.
template <typename T, typename... Args>
Ref<T> New(Args&&... args)
{
    static_assert(std::is_base_of_v<System::Object, T>, "New creates script objects");
    T* object = static_cast<T*>(ambrel::AllocateObject(ambrel::ClassOf<T>()));
    if constexpr (sizeof...(Args) > 0)
        object->Ctor(std::forward<Args>(args)...);
    else if constexpr (requires { object->Ctor(); })
        object->Ctor();
    return Ref<T>(object);
}

// The object as a T, or null when it is null or not a T (interfaces included).
template <typename T, typename U>
Ref<T> As(const Ref<U>& reference)
{
    System::Object* object = reference.GetObject();
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<T>()))
        return nullptr;
    return Ref<T>::FromObject(object);
}

// The object as a T; null stays null; raises InvalidCastException otherwise.
template <typename T, typename U>
Ref<T> Cast(const Ref<U>& reference)
{
    System::Object* object = reference.GetObject();
    if (object == nullptr)
        return nullptr;
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<T>()))
        ambrel::RaiseInvalidCast(object->GetClass(), ambrel::ClassOf<T>());
    return Ref<T>::FromObject(object);
}

template <typename T, typename U>
bool Is(const Ref<U>& reference)
{
    return ambrel::IsInstanceOf(reference.GetObject(), ambrel::ClassOf<T>());
}

template <typename T>
void Raise(const char* message)
{
    ambrel::Throw(New<T>(Ref<System::String>(System::String::New(message))).Get());
}

// The type object of T (typeof(T)).
template <typename T>
Ref<System::Type> TypeOf()
{
    ambrel::Class* klass = ambrel::ClassOf<T>();
    return static_cast<System::Type*>(RuntimeApiTypeGetObject(&klass->m_ByValueType));
}

// An internal call bound by name on first use. Keep one per call site as a
// static: it is constant-initialised and caches the native once resolved. A
// name that no native is registered under raises MissingMethodException on
// every call (the miss is not remembered).
template <typename Signature>
class InternalCall;

template <typename R, typename... A>
class InternalCall<R(A...)>
{
public:
    using Function = R (*)(A...);

    constexpr explicit InternalCall(const char* name)
        : m_Name(name)
        , m_Function(nullptr)
    {
    }

    R operator()(A... args)
    {
        Function function = m_Function.load(std::memory_order_acquire);
        if (function == nullptr)
        {
            function = reinterpret_cast<Function>(const_cast<void*>(RuntimeResolveInternalCall(m_Name)));
            m_Function.store(function, std::memory_order_release);
        }
        return function(args...);
    }

    const char* Name() const { return m_Name; }

private:
    const char* m_Name;
    std::atomic<Function> m_Function;
};
