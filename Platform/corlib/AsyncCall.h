#pragma once
// Asynchronous invocation of delegates: BeginInvoke queues the call (the
// delegate and its boxed arguments) for a small pool of runtime worker
// threads and answers an IAsyncResult at once; EndInvoke waits for the call,
// then raises again whatever exception the call raised. The completion
// callback, if any, runs on the worker after the call, with the result.
//
//     Ref<IAsyncResult> pending = onTap->BeginInvoke(3, nullptr, nullptr);
//     ...
//     onTap->EndInvoke(pending); // waits; raises what the listeners raised
//
// A combined delegate runs its whole invocation list, in order. The pool has
// a fixed number of threads: calls queue behind one another, never start a
// thread each. Each call is kept alive by a strong handle until it has run.
#include <cstdint>
#include <utility>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"

namespace System
{
class IAsyncResult
{
public:
    static constexpr bool kScriptInterface = true;
    virtual bool get_IsCompleted() = 0;
    virtual Ref<Object> get_AsyncState() = 0;
    virtual bool get_CompletedSynchronously() = 0;
};

class AsyncCallback : public MulticastDelegate
{
public:
    template <auto F, typename T>
    static Ref<AsyncCallback> Create(const Ref<T>& target)
    {
        return corlib::DelegateFactory<AsyncCallback, void, Ref<IAsyncResult>>::template Create<F>(target);
    }
    template <typename L>
    static Ref<AsyncCallback> FromLambda(const L& lambda)
    {
        return corlib::DelegateFactory<AsyncCallback, void, Ref<IAsyncResult>>::FromLambda(lambda);
    }

    void Invoke(Ref<IAsyncResult> result)
    {
        corlib::InvokeDelegate<AsyncCallback, void, Ref<IAsyncResult>>(this, result);
    }

    static void DescribeClass(ambrel::ClassBuilder<AsyncCallback>& c);
};
} // namespace System

namespace corlib
{
// Runs the delegate with the arguments unboxed to its parameter types.
using AsyncCallRunner = void (*)(System::Delegate* action, ::Array<System::Object>* arguments);

// The pending call and its result.
class AsyncCall : public System::Object, public System::IAsyncResult
{
public:
    bool get_IsCompleted() override;
    Ref<System::Object> get_AsyncState() override { return m_State; }
    bool get_CompletedSynchronously() override { return false; }

    Ref<System::Delegate> m_Delegate;
    Ref<::Array<System::Object>> m_Arguments;
    Ref<System::AsyncCallback> m_Callback;
    Ref<System::Object> m_State;
    Ref<System::Exception> m_Exception; // what the call raised
    AsyncCallRunner m_Runner = nullptr;
    int32_t m_Completed = 0; // read and written atomically
    int32_t m_Ended = 0;     // EndInvoke ran
    int32_t m_NotRun = 0;    // the worker could not run script code

    static void DescribeClass(ambrel::ClassBuilder<AsyncCall>& c);
};

// Queues the call; the arguments are already boxed.
Ref<System::IAsyncResult> BeginAsyncCall(System::Delegate* action, Ref<::Array<System::Object>> arguments,
                                         AsyncCallRunner runner, Ref<System::AsyncCallback> callback,
                                         Ref<System::Object> state);
// Waits for the call begun on this delegate and raises its exception.
// ArgumentNullException for null, ArgumentException for a result of another
// delegate (or not of BeginInvoke), InvalidOperationException for a second end.
void EndAsyncCall(System::Delegate* action, const Ref<System::IAsyncResult>& result);

template <typename A>
Ref<System::Object> BoxAsyncArgument(const A& value)
{
    if constexpr (ambrel::IsRef<A>::value)
        return Ref<System::Object>::FromObject(value.GetObject());
    else
        return Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<A>(), &value));
}

template <typename A>
A UnboxAsyncArgument(System::Object* boxed)
{
    if constexpr (ambrel::IsRef<A>::value)
        return A::FromObject(boxed);
    else
        return *static_cast<const A*>(static_cast<ambrel::BoxedValue*>(boxed)->ValueAddress());
}

template <typename D, typename... A>
struct AsyncInvoker
{
    static void Run(System::Delegate* action, ::Array<System::Object>* arguments)
    {
        RunWith(static_cast<D*>(action), arguments, std::index_sequence_for<A...>{});
    }

    template <size_t... I>
    static void RunWith(D* action, [[maybe_unused]] ::Array<System::Object>* arguments, std::index_sequence<I...>)
    {
        action->Invoke(UnboxAsyncArgument<A>((*arguments)[static_cast<int32_t>(I)].GetObject())...);
    }

    static Ref<System::IAsyncResult> Begin(D* action, const Ref<System::AsyncCallback>& callback,
                                           const Ref<System::Object>& state, const A&... args)
    {
        Ref<::Array<System::Object>> boxed = ::Array<System::Object>::New(static_cast<int32_t>(sizeof...(A)));
        [[maybe_unused]] int32_t index = 0;
        (((*boxed)[index++] = BoxAsyncArgument<A>(args)), ...);
        return BeginAsyncCall(action, boxed, &Run, callback, state);
    }
};

// Registers IAsyncResult, AsyncCallback and the call record.
void DescribeAsyncCallClasses(ambrel::ImageBuilder& image);
} // namespace corlib
