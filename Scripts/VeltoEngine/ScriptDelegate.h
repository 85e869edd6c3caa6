#pragma once
// Delegate classes of the scripting interface that return nothing (invoked
// directly or asynchronously on a worker thread), and the
// compare-and-exchange update of the fields that hold them: a static event is
// read, combined or reduced, and written back only when nobody changed it in
// between, so two threads subscribing at once both stay subscribed.
#include <type_traits>

#include "Platform/corlib/AsyncCall.h"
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

    // The runtime's asynchronous invocation (see corlib/AsyncCall.h): queued
    // for a worker thread; EndInvoke waits and raises what the call raised.
    Ref<System::IAsyncResult> BeginInvoke(A... args, Ref<System::AsyncCallback> callback, Ref<System::Object> state)
    {
        return corlib::AsyncInvoker<D, A...>::Begin(static_cast<D*>(this), callback, state, args...);
    }
    void EndInvoke(Ref<System::IAsyncResult> result) { corlib::EndAsyncCall(this, result); }

    static void DescribeClass(ambrel::ClassBuilder<D>& c)
    {
        constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
        c.template Parent<System::MulticastDelegate>()
            .template Method<&D::Invoke>("Invoke", kVirtual)
            .template Method<&D::BeginInvoke>("BeginInvoke", kVirtual)
            .template Method<&D::EndInvoke>("EndInvoke", kVirtual)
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
