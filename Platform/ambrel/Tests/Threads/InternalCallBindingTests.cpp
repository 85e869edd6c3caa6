#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "Platform/ambrel/Script.h"

namespace
{
int32_t InternalCallBindingAnswer(int32_t value)
{
    return value + 1;
}

// Every thread finds the slot empty, looks the name up and stores the address:
// the slot is written by several threads at once, which must be a defined race.
TEST(InternalCallBindingTest, ThreadsBindingOneCallAtOnceAllReachTheNative)
{
    ambrel::AddInternalCall("Tests.Race::Answer", &InternalCallBindingAnswer);
    static InternalCall<int32_t(int32_t)> s_Answer("Tests.Race::Answer(System.Int32)");
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::atomic<int32_t> answered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back(
            [&]
            {
                start.arrive_and_wait();
                if (s_Answer(41) == 42)
                    ++answered;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), kThreads);
}
} // namespace
