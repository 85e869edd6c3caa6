#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace
{
class AfterTheLastTestEnvironment final : public testing::Environment
{
public:
    void TearDown() override
    {
        // A function may register another while it runs: take them one by one.
        while (!m_Functions.empty())
        {
            void (*function)() = m_Functions.back();
            m_Functions.pop_back();
            function();
        }
    }
    void Add(void (*function)())
    {
        if (std::find(m_Functions.begin(), m_Functions.end(), function) == m_Functions.end())
            m_Functions.push_back(function);
    }

private:
    std::vector<void (*)()> m_Functions;
};

// GoogleTest owns and deletes the environments it is given.
AfterTheLastTestEnvironment* s_AfterTheLastTest = nullptr;
} // namespace

void RunAfterTheLastTest(void (*function)())
{
    if (function != nullptr && s_AfterTheLastTest != nullptr)
        s_AfterTheLastTest->Add(function);
}

// The shared test main: the thread that runs the tests is the engine's main
// thread. Tests that need the allocator set build it themselves, so the state
// before it exists stays testable.
int main(int argc, char** argv)
{
    RecordMainThreadId();
    testing::InitGoogleTest(&argc, argv);
    s_AfterTheLastTest =
        static_cast<AfterTheLastTestEnvironment*>(testing::AddGlobalTestEnvironment(new AfterTheLastTestEnvironment()));
    return RUN_ALL_TESTS();
}
