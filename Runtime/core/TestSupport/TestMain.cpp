#include <gtest/gtest.h>

#include "Runtime/core/Threads/ThreadIdentity.h"

// The shared test main: the thread that runs the tests is the engine's main
// thread. Tests that need the allocator set build it themselves, so the state
// before it exists stays testable.
int main(int argc, char** argv)
{
    RecordMainThreadId();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
