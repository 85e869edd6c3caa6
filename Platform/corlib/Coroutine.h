#pragma once
// C++20 coroutines as script enumerators. A function or member function that
// returns Ref<System::Collections::IEnumerator> and uses co_yield is a script
// iterator:
//
//     Ref<IEnumerator> Tower::Reload()
//     {
//         co_yield New<VeltoEngine::WaitForSeconds>(0.5f);
//         m_Loaded = true;
//     }
//
// The frame is allocated on the collected heap, so Ref<T> locals and arguments
// stay visible to the collector while the coroutine is suspended. Like a
// compiled iterator it does not run until the first MoveNext. MoveNext resumes
// it up to the next co_yield (answering true, with Current the yielded value)
// or to its end (answering false); an exception raised inside comes out of
// MoveNext. When the coroutine ends, or Dispose is called, its frame is
// destroyed at once; an enumerator dropped half way destroys its frame from
// its finaliser on the main thread.
#include <coroutine>
#include <exception>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace System::Runtime::CompilerServices
{
class CoroutineEnumerator;

struct CoroutinePromise
{
    Ref<Object> m_Current;
    std::exception_ptr m_Exception;
    CoroutineEnumerator* m_Enumerator = nullptr;

    static void* operator new(size_t size) { return ambrel::AllocateTracked(size); }
    // The collector reclaims the frame once nothing refers to it.
    static void operator delete(void*) noexcept {}

    Ref<Collections::IEnumerator> get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    template <typename U>
    std::suspend_always yield_value(const Ref<U>& value)
    {
        m_Current = Ref<Object>::FromObject(value.GetObject());
        return {};
    }
    std::suspend_always yield_value(std::nullptr_t)
    {
        m_Current = nullptr;
        return {};
    }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { m_Exception = std::current_exception(); }
};

class CoroutineEnumerator : public Object, public Collections::IEnumerator, public IDisposable
{
public:
    bool MoveNext() override;
    Ref<Object> get_Current() override { return m_Current; }
    // Raises NotSupportedException, as compiled iterators do.
    void Reset() override;
    void Dispose() override;
    void Finalize();

    static void DescribeClass(ambrel::ClassBuilder<CoroutineEnumerator>& c);

    void* m_Frame = nullptr; // the coroutine frame (collected memory); null once it ended
    Ref<Object> m_Current;
    bool m_Running = false; // a MoveNext from inside the body is refused

private:
    void DestroyFrame();
};
} // namespace System::Runtime::CompilerServices

template <typename... Args>
struct std::coroutine_traits<Ref<System::Collections::IEnumerator>, Args...>
{
    using promise_type = System::Runtime::CompilerServices::CoroutinePromise;
};
