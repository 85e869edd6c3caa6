#pragma once
// VeltoEngine.UI.RecyclePool<T> and VeltoEngine.UI.ListRecycler<E>: the pools
// behind the UI library's temporary objects. Layout and mesh rebuilds need
// short-lived lists every time something changes; taking them from a pool
// keeps a steady-state frame free of allocation. Objects come back in last-in
// first-out order and lists keep their grown capacity. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/UIImage.h"

namespace VeltoEngine::UI
{
// Logs the double-release error with the engine's error log.
void ReportRepeatedRecycle();

template <typename T>
class RecyclePool : public System::Object
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = kUIImageName;
    static constexpr const char* kGenericNamespace = "VeltoEngine.UI";
    static constexpr const char* kGenericName = "RecyclePool`1";
    using Handler = System::Action<Ref<T>>;

    void Ctor(Ref<Handler> acquireAction, Ref<Handler> recycleAction)
    {
        stack = New<System::Collections::Generic::List<T>>();
        onAcquire = acquireAction;
        onRecycle = recycleAction;
    }

    Ref<T> Acquire()
    {
        Ref<T> item;
        const int32_t count = stack->Count();
        if (count == 0)
        {
            item = New<T>();
            ++createdCount;
        }
        else
        {
            item = (*stack)[count - 1];
            stack->RemoveAt(count - 1);
        }
        if (onAcquire)
            onAcquire->Invoke(item);
        return item;
    }

    void Recycle(Ref<T> item)
    {
        // Only the top of the stack is checked: a deeper duplicate would cost
        // a walk of the whole stack on every release. A repeated release is
        // reported and then dropped, since pushing it again would hand the one
        // object to two users.
        const int32_t count = stack->Count();
        if (count > 0 && (*stack)[count - 1].GetObject() == item.GetObject())
        {
            ReportRepeatedRecycle();
            return;
        }
        if (onRecycle)
            onRecycle->Invoke(item);
        stack->Add(item);
    }

    int32_t get_createdCount() const { return createdCount; }

    static void DescribeClass(ambrel::ClassBuilder<RecyclePool>& c)
    {
        c.template Parent<System::Object>()
            .Field("stack", &RecyclePool::stack, ambrel::kFieldPrivate)
            .Field("onAcquire", &RecyclePool::onAcquire, ambrel::kFieldPrivate)
            .Field("onRecycle", &RecyclePool::onRecycle, ambrel::kFieldPrivate)
            .Field("createdCount", &RecyclePool::createdCount, ambrel::kFieldPrivate)
            .template Constructor<&RecyclePool::Ctor>()
            .template Method<&RecyclePool::Acquire>("Acquire")
            .template Method<&RecyclePool::Recycle>("Recycle")
            .template Method<&RecyclePool::get_createdCount>("get_createdCount");
    }

    Ref<System::Collections::Generic::List<T>> stack;
    Ref<Handler> onAcquire;
    Ref<Handler> onRecycle;
    int32_t createdCount = 0;
};

// A static pool of lists of E; a list given back is cleared on the way in.
template <typename E>
class ListRecycler : public System::Object
{
public:
    using GenericArguments = ambrel::TypeList<E>;
    static constexpr const char* kGenericImage = kUIImageName;
    static constexpr const char* kGenericNamespace = "VeltoEngine.UI";
    static constexpr const char* kGenericName = "ListRecycler`1";
    using ListType = System::Collections::Generic::List<E>;
    using Pool = RecyclePool<ListType>;

    struct StaticFields
    {
        Ref<Pool> pool;
    };
    static inline StaticFields s_Statics;

    static void StaticConstructor()
    {
        s_Statics.pool = New<Pool>(Ref<typename Pool::Handler>(),
                                   Pool::Handler::FromLambda([](Ref<ListType> list) { list->Clear(); }));
    }

    static Ref<ListType> Acquire() { return Statics<ListRecycler>().pool->Acquire(); }
    static void Recycle(Ref<ListType> list) { Statics<ListRecycler>().pool->Recycle(list); }
    static Ref<Pool> GetPool() { return Statics<ListRecycler>().pool; }

    static void DescribeClass(ambrel::ClassBuilder<ListRecycler>& c)
    {
        constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
        c.template Parent<System::Object>()
            .Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
            .StaticField("s_ListPool", &s_Statics.pool, ambrel::kFieldPrivate | ambrel::kFieldStatic)
            .template StaticConstructor<&ListRecycler::StaticConstructor>()
            .template Method<&ListRecycler::Acquire>("Acquire", kStatic)
            .template Method<&ListRecycler::Recycle>("Recycle", kStatic);
    }
};
} // namespace VeltoEngine::UI
