/*
 * Drives a C++20 coroutine as a script enumerator. The promise hands out a CoroutineEnumerator
 * that holds the frame's address, MoveNext resumes the frame and copies the yielded value out of
 * the promise, and DestroyFrame is the one place where the frame is torn down. Completion, an
 * exception, Dispose and the finaliser all end there, so it has to tolerate repeated calls.
 */
#include "Platform/corlib/Coroutine.h"

#include "Platform/corlib/Exceptions.h"

namespace System::Runtime::CompilerServices
{
namespace
{
using Handle = std::coroutine_handle<CoroutinePromise>;
} // namespace

Ref<Collections::IEnumerator> CoroutinePromise::get_return_object()
{
    Ref<CoroutineEnumerator> enumerator = New<CoroutineEnumerator>();
    // The promise lives inside the frame, so the frame's address can be worked out from this.
    enumerator->m_Frame = Handle::from_promise(*this).address();
    return enumerator;
}

bool CoroutineEnumerator::MoveNext()
{
    // An ended or disposed coroutine keeps answering false.
    if (m_Frame == nullptr)
        return false;
    if (m_Running)
        ambrel::RaiseInvalidOperation("The coroutine is already running");
    Handle handle = Handle::from_address(m_Frame);
    // Set around resume so that a body calling MoveNext or Dispose on its own enumerator raises
    // instead of resuming or destroying a frame that is executing.
    m_Running = true;
    handle.resume(); // exceptions of the body are caught by the promise
    m_Running = false;
    CoroutinePromise& promise = handle.promise();
    if (promise.m_Exception)
    {
        // Copied out first, because DestroyFrame destroys the promise that holds it.
        std::exception_ptr exception = promise.m_Exception;
        promise.m_Exception = nullptr;
        m_Current = nullptr;
        DestroyFrame();
        std::rethrow_exception(exception);
    }
    if (handle.done())
    {
        m_Current = nullptr;
        DestroyFrame();
        return false;
    }
    // Copied while the frame exists, so get_Current needs no frame.
    m_Current = promise.m_Current;
    return true;
}

void CoroutineEnumerator::Reset()
{
    Raise<NotSupportedException>("An iterator cannot be reset.");
}

void CoroutineEnumerator::Dispose()
{
    if (m_Running)
        ambrel::RaiseInvalidOperation("The coroutine is already running");
    DestroyFrame();
}

void CoroutineEnumerator::Finalize()
{
    DestroyFrame();
}

void CoroutineEnumerator::DestroyFrame()
{
    if (m_Frame == nullptr)
        return;
    void* frame = m_Frame;
    // Cleared before destroy, so a local's destructor that reaches this enumerator finds no frame
    // to destroy twice.
    m_Frame = nullptr;
    Handle::from_address(frame).destroy();
}

void CoroutineEnumerator::DescribeClass(ambrel::ClassBuilder<CoroutineEnumerator>& c)
{
    c.Implements<Collections::IEnumerator>()
        .Implements<IDisposable>()
        .Field("m_Frame", &CoroutineEnumerator::m_Frame, ambrel::kFieldPrivate)
        .Field("m_Current", &CoroutineEnumerator::m_Current, ambrel::kFieldPrivate)
        .Method<&CoroutineEnumerator::MoveNext>("MoveNext", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&CoroutineEnumerator::get_Current>("get_Current", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&CoroutineEnumerator::Reset>("Reset", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&CoroutineEnumerator::Dispose>("Dispose", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Finalizer<&CoroutineEnumerator::Finalize>();
}
} // namespace System::Runtime::CompilerServices
