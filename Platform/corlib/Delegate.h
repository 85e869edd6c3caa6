#pragma once
// Delegates: a target object and a native entry generated from a C++ function
// or member function, combinable into invocation lists (events).
//
//     Ref<Action<int32_t>> onHit = Action<int32_t>::Create<&Tower::OnHit>(tower);
//     s_WaveStarted = Delegate::Combine(s_WaveStarted, onHit);   // event +=
//     s_WaveStarted = Delegate::Remove(s_WaveStarted, onHit);    // event -=
//     if (s_WaveStarted) s_WaveStarted->Invoke(3);
//
// A lambda becomes a delegate with FromLambda; its captures are copied into
// collected memory that the delegate keeps, so a captured Ref keeps its object
// alive exactly as long as the delegate:
//
//     Ref<Enemy> enemy = ...;
//     Ref<Action<int32_t>> onHit = Action<int32_t>::FromLambda([enemy](int32_t damage) { enemy->Hurt(damage); });
//
// A capture the collector cannot follow does not compile: a lambda must be
// copyable bit for bit (Ref, script pointers, numbers and other plain values;
// never std::string, std::vector, std::function or smart pointers). Capturing
// a raw pointer to engine memory is not detectable and stays the author's
// responsibility: script code reaches engine objects through their wrappers.
//
// Two delegates are equal when they have the same class, target and entry; a
// lambda delegate equals only itself. Invoking a combined delegate calls each
// entry in order (a Func answers the last result); an exception stops the list.
#include <cstdint>
#include <new>
#include <type_traits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Script.h"

namespace System
{
class Delegate : public Object
{
public:
    bool Equals(Ref<Object> other) override;
    int32_t GetHashCode() override;

    // Null operands give the other one; operands of different classes raise
    // ArgumentException.
    static Ref<Delegate> Combine(Ref<Delegate> a, Ref<Delegate> b);
    // Removes the last occurrence of value's invocation list; null when
    // nothing remains.
    static Ref<Delegate> Remove(Ref<Delegate> source, Ref<Delegate> value);

    template <typename D>
    static Ref<D> Combine(const Ref<D>& a, const Ref<D>& b)
    {
        return Ref<D>(static_cast<D*>(Combine(Ref<Delegate>(a.Get()), Ref<Delegate>(b.Get())).Get()));
    }
    template <typename D>
    static Ref<D> Remove(const Ref<D>& source, const Ref<D>& value)
    {
        return Ref<D>(static_cast<D*>(Remove(Ref<Delegate>(source.Get()), Ref<Delegate>(value.Get())).Get()));
    }

    bool SameEntry(const Delegate* other) const
    {
        return other != nullptr && other->GetClass() == GetClass() && other->_target.Get() == _target.Get() &&
               other->_entry == _entry && other->_closure == _closure;
    }

    Ref<Object> _target;
    void* _entry = nullptr; // the native entry: R (*)(System::Object* target, A... args)
    // A lambda delegate's captures, in collected memory (its target is the
    // delegate itself). The object is scanned as a whole, so this keeps them.
    void* _closure = nullptr;
};

class MulticastDelegate : public Delegate
{
public:
    Ref<::Array<Delegate>> _invocationList; // the invocation list of a combined delegate, else null
};
} // namespace System

namespace corlib
{
template <size_t N>
struct DelegateNames;
template <>
struct DelegateNames<1>
{
    static constexpr const char* kAction = "Action`1";
    static constexpr const char* kFunc = "Func`1";
};
template <>
struct DelegateNames<2>
{
    static constexpr const char* kAction = "Action`2";
    static constexpr const char* kFunc = "Func`2";
};
template <>
struct DelegateNames<3>
{
    static constexpr const char* kAction = "Action`3";
    static constexpr const char* kFunc = "Func`3";
};
template <>
struct DelegateNames<4>
{
    static constexpr const char* kAction = "Action`4";
    static constexpr const char* kFunc = "Func`4";
};
template <>
struct DelegateNames<5>
{
    static constexpr const char* kFunc = "Func`5";
};

// The generic-instance traits of Action<A...> (none for the plain Action).
template <typename... A>
struct ActionTraits
{
    using GenericArguments = ambrel::TypeList<A...>;
    static constexpr const char* kGenericImage = "mscorlib.dll";
    static constexpr const char* kGenericNamespace = "System";
    static constexpr const char* kGenericName = DelegateNames<sizeof...(A)>::kAction;
};
template <>
struct ActionTraits<>
{
};

template <typename D, typename R, typename... A>
R InvokeDelegate(D* self, A... args)
{
    using Entry = R (*)(System::Object*, A...);
    System::Delegate* single = self;
    if (self->_invocationList.Get() != nullptr)
    {
        int32_t count = self->_invocationList->Count();
        for (int32_t i = 0; i + 1 < count; ++i)
        {
            System::Delegate* entry = (*self->_invocationList)[i].Get();
            reinterpret_cast<Entry>(entry->_entry)(entry->_target.Get(), args...);
        }
        single = (*self->_invocationList)[count - 1].Get();
    }
    return reinterpret_cast<Entry>(single->_entry)(single->_target.Get(), args...);
}

template <auto F, typename R, typename... A>
R CallMember(System::Object* target, A... args)
{
    using C = typename ambrel::FunctionTraits<decltype(F)>::Class;
    return (ambrel::ReceiverFrom<C>(target)->*F)(args...);
}

template <auto F, typename R, typename... A>
R CallStatic(System::Object*, A... args)
{
    return F(args...);
}

template <typename L, typename R, typename... A>
R CallLambda(System::Object* self, A... args)
{
    return (*static_cast<L*>(static_cast<System::Delegate*>(self)->_closure))(args...);
}

// What a lambda may capture to live in collected memory (see the banner).
template <typename L>
concept CollectableClosure = std::is_class_v<L> && ambrel::kBitwiseCopyable<L>;

template <typename D, typename R, typename... A>
struct DelegateFactory
{
    template <auto F, typename T>
    static Ref<D> Create(const Ref<T>& target)
    {
        if (target.Get() == nullptr)
            ambrel::RaiseArgumentNull("target");
        Ref<D> result = New<D>();
        result->_target = Ref<System::Object>::FromObject(target.GetObject());
        result->_entry = reinterpret_cast<void*>(&CallMember<F, R, A...>);
        return result;
    }

    template <auto F>
    static Ref<D> Create()
    {
        Ref<D> result = New<D>();
        result->_entry = reinterpret_cast<void*>(&CallStatic<F, R, A...>);
        return result;
    }

    template <typename L>
    static Ref<D> FromLambda(const L& lambda)
    {
        static_assert(
            CollectableClosure<L>,
            "a delegate's lambda may capture only what the collector can follow: Ref, script pointers and plain "
            "values copyable bit for bit (no std::string, std::vector, std::function or smart pointers)");
        static_assert(std::is_invocable_r_v<R, const L&, A...>, "the lambda does not match the delegate's signature");
        Ref<D> result = New<D>();
        void* closure = ambrel::AllocateTracked(sizeof(L) < sizeof(void*) ? sizeof(void*) : sizeof(L));
        ::new (closure) L(lambda);
        result->_closure = closure;
        result->_target = Ref<System::Object>::FromObject(result.GetObject());
        result->_entry = reinterpret_cast<void*>(&CallLambda<L, R, A...>);
        return result;
    }
};
} // namespace corlib

namespace System
{
template <typename... A>
class Action : public MulticastDelegate, public corlib::ActionTraits<A...>
{
public:
    template <auto F, typename T>
    static Ref<Action> Create(const Ref<T>& target)
    {
        return corlib::DelegateFactory<Action, void, A...>::template Create<F>(target);
    }
    template <auto F>
    static Ref<Action> Create()
    {
        return corlib::DelegateFactory<Action, void, A...>::template Create<F>();
    }
    template <typename L>
    static Ref<Action> FromLambda(const L& lambda)
    {
        return corlib::DelegateFactory<Action, void, A...>::FromLambda(lambda);
    }

    void Invoke(A... args) { corlib::InvokeDelegate<Action, void, A...>(this, args...); }

    static void DescribeClass(ambrel::ClassBuilder<Action>& c)
    {
        c.template Parent<MulticastDelegate>()
            .template Method<&Action::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual)
            .Flags(ambrel::kTypeAttrSealed);
    }
};

template <typename R, typename... A>
class Func : public MulticastDelegate
{
public:
    using GenericArguments = ambrel::TypeList<A..., R>;
    static constexpr const char* kGenericImage = "mscorlib.dll";
    static constexpr const char* kGenericNamespace = "System";
    static constexpr const char* kGenericName = corlib::DelegateNames<sizeof...(A) + 1>::kFunc;

    template <auto F, typename T>
    static Ref<Func> Create(const Ref<T>& target)
    {
        return corlib::DelegateFactory<Func, R, A...>::template Create<F>(target);
    }
    template <auto F>
    static Ref<Func> Create()
    {
        return corlib::DelegateFactory<Func, R, A...>::template Create<F>();
    }
    template <typename L>
    static Ref<Func> FromLambda(const L& lambda)
    {
        return corlib::DelegateFactory<Func, R, A...>::FromLambda(lambda);
    }

    R Invoke(A... args) { return corlib::InvokeDelegate<Func, R, A...>(this, args...); }

    static void DescribeClass(ambrel::ClassBuilder<Func>& c)
    {
        c.template Parent<MulticastDelegate>()
            .template Method<&Func::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual)
            .Flags(ambrel::kTypeAttrSealed);
    }
};
} // namespace System
