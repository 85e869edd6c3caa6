#pragma once
// The static events of the menus add and remove their handlers without a
// lock: read the chain, build the combined (or reduced) one, and store it
// with a compare-and-exchange, again until no other caller has changed the
// chain meanwhile, so that two threads adding at once both keep their
// handler. Raising an event reads the chain once and is not synchronised.
#include <atomic>
#include <type_traits>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/Delegate.h"

namespace tovanix
{
template <typename D, typename Build>
void ExchangeEventChain(Ref<D>& chain, Build build)
{
    static_assert(sizeof(Ref<D>) == sizeof(void*) && std::is_standard_layout_v<Ref<D>>,
                  "a reference is one object pointer");
    std::atomic_ref<void*> slot(*reinterpret_cast<void**>(&chain));
    void* seen = slot.load(std::memory_order_acquire);
    for (;;)
    {
        const Ref<D> next = build(Ref<D>::FromObject(static_cast<System::Object*>(seen)));
        if (slot.compare_exchange_weak(seen, next.GetObject(), std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}

template <typename D>
void AddEventHandler(Ref<D>& chain, const Ref<D>& handler)
{
    ExchangeEventChain(chain, [&](const Ref<D>& seen) { return System::Delegate::Combine(seen, handler); });
}

template <typename D>
void RemoveEventHandler(Ref<D>& chain, const Ref<D>& handler)
{
    ExchangeEventChain(chain, [&](const Ref<D>& seen) { return System::Delegate::Remove(seen, handler); });
}
} // namespace tovanix
