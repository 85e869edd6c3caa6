#include "Platform/ambrel/Tests/RuntimeTestSupport.h"

#include <cstring>
#include <thread>

#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/memory/AllocationManager.h"

namespace ambrel_test
{
namespace
{
// Overwrites the stack below the caller, so that stale copies of pointers left
// there by earlier calls do not keep objects alive. A plain memset of a dying
// local array is a dead store the optimiser removes; explicit_bzero is not.
__attribute__((noinline)) void ClearStack()
{
    char buffer[32 * 1024];
    explicit_bzero(buffer, sizeof(buffer));
    asm volatile("" : : "r"(buffer) : "memory");
}
} // namespace

void EnsureTestRuntime()
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    if (RuntimeApiInit("AMBREL Root Domain") != nullptr)
        RunAfterTheLastTestOfAProgram(&RuntimeApiShutdown);
}

void RunOnAttachedThread(const std::function<void()>& function)
{
    std::thread thread(
        [&function]
        {
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            function();
            RuntimeApiThreadDetach(attached);
        });
    thread.join();
}

void CollectThoroughly()
{
    for (int i = 0; i < 3; ++i)
    {
        ClearStack();
        RuntimeApiGcCollect(0);
    }
}
} // namespace ambrel_test
