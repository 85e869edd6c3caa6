#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace
{
// The functions to run, those registered later first; a registration before
// main (a test file's static) waits here for the environment.
std::vector<void (*)()>& AfterTheLastTestFunctions()
{
    static std::vector<void (*)()> s_Functions;
    return s_Functions;
}

class AfterTheLastTestEnvironment final : public testing::Environment
{
public:
    void TearDown() override
    {
        // A function may register another while it runs: take them one by one.
        std::vector<void (*)()>& functions = AfterTheLastTestFunctions();
        while (!functions.empty())
        {
            void (*function)() = functions.back();
            functions.pop_back();
            function();
        }
    }
};
} // namespace

void RunAfterTheLastTest(void (*function)())
{
    std::vector<void (*)()>& functions = AfterTheLastTestFunctions();
    if (function != nullptr && std::find(functions.begin(), functions.end(), function) == functions.end())
        functions.push_back(function);
}

// The shared test main: the thread that runs the tests is the engine's main
// thread. Tests that need the allocator set build it themselves, so the state
// before it exists stays testable.
int main(int argc, char** argv)
{
    RecordMainThreadId();
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns and deletes the environments it is given.
    testing::AddGlobalTestEnvironment(new AfterTheLastTestEnvironment());
    return RUN_ALL_TESTS();
}
