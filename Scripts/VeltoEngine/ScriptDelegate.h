#pragma once
// Delegate classes of the scripting interface that return nothing, and the
// compare-and-exchange update of the fields that hold them: a static event is
// read, combined or reduced, and written back only when nobody changed it in
// between, so two threads subscribing at once both stay subscribed.
#include <type_traits>

#include "Platform/corlib/Delegate.h"

namespace VeltoEngine
{
template <typename D, typename... A>
class ScriptAction : public System::MulticastDelegate
{
public:
    template <auto F, typename T>
    static Ref<D> Create(const Ref<T>& target)
    {
        return corlib::DelegateFactory<D, void, A...>::template Create<F>(target);
    }
    template <auto F>
    static Ref<D> Create()
    {
        return corlib::DelegateFactory<D, void, A...>::template Create<F>();
    }
    template <typename L>
    static Ref<D> FromLambda(const L& lambda)
    {
        return corlib::DelegateFactory<D, void, A...>::FromLambda(lambda);
    }

    void Invoke(A... args) { corlib::InvokeDelegate<D, void, A...>(static_cast<D*>(this), args...); }

    static void DescribeClass(ambrel::ClassBuilder<D>& c)
    {
        c.template Parent<System::MulticastDelegate>()
            .template Method<&D::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual)
            .Flags(ambrel::kTypeAttrSealed);
    }
};

// Replaces the delegate in field by change(current) unless another thread
// replaced it meanwhile, in which case the change is made again on the new
// value. A result that is not a D raises InvalidCastException.
template <typename D, typename Change>
void ExchangeDelegateField(Ref<D>& field, Change change)
{
    static_assert(sizeof(Ref<D>) == sizeof(System::Object*));
    System::Object** slot = reinterpret_cast<System::Object**>(&field);
    for (;;)
    {
        System::Object* current = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
        Ref<System::Delegate> changed = change(Ref<System::Delegate>(static_cast<System::Delegate*>(current)));
        Ref<D> next = Cast<D>(changed);
        System::Object* expected = current;
        if (__atomic_compare_exchange_n(slot, &expected, next.GetObject(), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}

template <typename D>
void AddToDelegateField(Ref<D>& field, const Ref<D>& handler)
{
    ExchangeDelegateField(field, [&](const Ref<System::Delegate>& current)
                          { return System::Delegate::Combine(current, Ref<System::Delegate>(handler.Get())); });
}

template <typename D>
void RemoveFromDelegateField(Ref<D>& field, const Ref<D>& handler)
{
    ExchangeDelegateField(field, [&](const Ref<System::Delegate>& current)
                          { return System::Delegate::Remove(current, Ref<System::Delegate>(handler.Get())); });
}
} // namespace VeltoEngine
