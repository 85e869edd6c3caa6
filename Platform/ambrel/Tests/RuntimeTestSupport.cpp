#include "Platform/ambrel/Tests/RuntimeTestSupport.h"

#include <cstring>
#include <thread>

#include "Runtime/memory/AllocationManager.h"

namespace ambrel_test
{
namespace
{
__attribute__((noinline)) void ClearStack()
{
    volatile char buffer[32 * 1024];
    std::memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}
} // namespace

void EnsureTestRuntime()
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    RuntimeApiInit("AMBREL Root Domain");
}

void RunOnAttachedThread(const std::function<void()>& function)
{
    std::thread thread([&function] {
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
