#include "Platform/corlib/AsyncCall.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Exceptions.h"

namespace corlib
{
namespace
{
// Two workers: asynchronous calls are rare and short in this system, and a
// fixed pool keeps a loop of BeginInvoke from starting threads without end.
constexpr int kAsyncWorkers = 2;

struct AsyncQueue
{
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<uint32_t> pending; // strong handles of the queued calls
    int workers = 0;
};

// Never destroyed: the workers wait on it until the process ends.
AsyncQueue& Queue()
{
    static AsyncQueue* queue = new AsyncQueue();
    return *queue;
}

void Complete(AsyncCall* call, bool ran)
{
    AsyncQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        if (!ran)
            __atomic_store_n(&call->m_NotRun, 1, __ATOMIC_RELEASE);
        __atomic_store_n(&call->m_Completed, 1, __ATOMIC_RELEASE);
    }
    queue.done.notify_all();
}

void RunCall(uint32_t handle)
{
    ambrel::Thread* thread = RuntimeApiThreadAttach(RuntimeApiDomainGet());
    auto* call = static_cast<AsyncCall*>(RuntimeApiGcHandleGetTarget(handle));
    if (thread == nullptr)
    {
        // No script code can run here: the end reports it.
        if (call != nullptr)
            Complete(call, false);
        RuntimeApiGcHandleFree(handle);
        return;
    }
    try
    {
        call->m_Runner(call->m_Delegate.Get(), call->m_Arguments.Get());
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        call->m_Exception = Ref<System::Exception>(thrown.Exception());
    }
    catch (...)
    {
        call->m_Exception = Ref<System::Exception>(
            ambrel::NewCorlibException("System", "InvalidOperationException", "The asynchronous call failed."));
        if (call->m_Exception.Get() == nullptr)
            __atomic_store_n(&call->m_NotRun, 1, __ATOMIC_RELEASE);
    }
    Complete(call, true);
    if (call->m_Callback.Get() != nullptr)
    {
        // Nobody waits for the callback: what it raises is unhandled.
        try
        {
            call->m_Callback->Invoke(Ref<System::IAsyncResult>(call));
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            RuntimeApiUnhandledException(thrown.Exception());
        }
        catch (...)
        {
        }
    }
    RuntimeApiGcHandleFree(handle);
    RuntimeApiThreadDetach(thread);
}

void WorkerMain()
{
    AsyncQueue& queue = Queue();
    for (;;)
    {
        uint32_t handle = 0;
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            queue.work.wait(guard, [&] { return !queue.pending.empty(); });
            handle = queue.pending.front();
            queue.pending.pop_front();
        }
        RunCall(handle);
    }
}
} // namespace

bool AsyncCall::get_IsCompleted()
{
    return __atomic_load_n(&m_Completed, __ATOMIC_ACQUIRE) != 0;
}

void AsyncCall::DescribeClass(ambrel::ClassBuilder<AsyncCall>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Implements<System::IAsyncResult>()
        .Field("m_Delegate", &AsyncCall::m_Delegate, ambrel::kFieldPrivate)
        .Field("m_Arguments", &AsyncCall::m_Arguments, ambrel::kFieldPrivate)
        .Field("m_Callback", &AsyncCall::m_Callback, ambrel::kFieldPrivate)
        .Field("m_State", &AsyncCall::m_State, ambrel::kFieldPrivate)
        .Field("m_Exception", &AsyncCall::m_Exception, ambrel::kFieldPrivate)
        .Method<&AsyncCall::get_IsCompleted>("get_IsCompleted", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&AsyncCall::get_AsyncState>("get_AsyncState", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&AsyncCall::get_CompletedSynchronously>("get_CompletedSynchronously",
                                                        ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

Ref<System::IAsyncResult> BeginAsyncCall(System::Delegate* action, Ref<::Array<System::Object>> arguments,
                                         AsyncCallRunner runner, Ref<System::AsyncCallback> callback,
                                         Ref<System::Object> state)
{
    Ref<AsyncCall> call = New<AsyncCall>();
    call->m_Delegate = Ref<System::Delegate>(action);
    call->m_Arguments = arguments;
    call->m_Runner = runner;
    call->m_Callback = callback;
    call->m_State = state;
    const uint32_t handle = RuntimeApiGcHandleNew(call.GetObject(), false);
    if (handle == 0)
        ambrel::RaiseInvalidOperation("The asynchronous call could not be queued.");
    AsyncQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.pending.push_back(handle);
        if (queue.workers < kAsyncWorkers)
        {
            ++queue.workers;
            std::thread(&WorkerMain).detach();
        }
    }
    queue.work.notify_one();
    return Ref<System::IAsyncResult>(call);
}

void EndAsyncCall(System::Delegate* action, const Ref<System::IAsyncResult>& result)
{
    System::Object* object = result.GetObject();
    if (object == nullptr)
        ambrel::RaiseArgumentNull("result");
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<AsyncCall>()) ||
        static_cast<AsyncCall*>(object)->m_Delegate.Get() != action)
        Raise<System::ArgumentException>("The IAsyncResult object provided does not match this delegate.");
    auto* call = static_cast<AsyncCall*>(object);
    int32_t notEnded = 0;
    if (!__atomic_compare_exchange_n(&call->m_Ended, &notEnded, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        ambrel::RaiseInvalidOperation("EndInvoke can only be called once for each asynchronous operation.");
    AsyncQueue& queue = Queue();
    {
        std::unique_lock<std::mutex> guard(queue.lock);
        queue.done.wait(guard, [&] { return __atomic_load_n(&call->m_Completed, __ATOMIC_ACQUIRE) != 0; });
    }
    if (__atomic_load_n(&call->m_NotRun, __ATOMIC_ACQUIRE) != 0)
        ambrel::RaiseInvalidOperation("The asynchronous call could not run on a worker thread.");
    if (call->m_Exception.Get() != nullptr)
        ambrel::Throw(call->m_Exception.Get());
}

void DescribeAsyncCallClasses(ambrel::ImageBuilder& image)
{
    image.Add<System::IAsyncResult>(
        "System", "IAsyncResult",
        [](ambrel::ClassBuilder<System::IAsyncResult>& c)
        {
            constexpr uint32_t kAbstract = ambrel::kMethodPublic | ambrel::kMethodVirtual | ambrel::kMethodAbstract;
            c.Method<&System::IAsyncResult::get_IsCompleted>("get_IsCompleted", kAbstract)
                .Method<&System::IAsyncResult::get_AsyncState>("get_AsyncState", kAbstract)
                .Method<&System::IAsyncResult::get_CompletedSynchronously>("get_CompletedSynchronously", kAbstract);
        });
    image.Add<System::AsyncCallback>("System", "AsyncCallback");
    image.Add<AsyncCall>("System.Runtime.Remoting.Messaging", "AsyncResult");
}
} // namespace corlib

namespace System
{
void AsyncCallback::DescribeClass(ambrel::ClassBuilder<AsyncCallback>& c)
{
    c.Parent<MulticastDelegate>()
        .Method<&AsyncCallback::Invoke>("Invoke", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Flags(ambrel::kTypeAttrSealed);
}
} // namespace System
