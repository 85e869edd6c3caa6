#include "Runtime/substance/SubstanceSystem.h"

#include <gtest/gtest.h>

namespace
{
TEST(SubstanceCommandQueueTest, StorageIsReleasedOnlyAfterMoreThan32Commands)
{
    for (uint64_t ran : {32u, 33u})
    {
        SubstanceCommandQueue queue;
        for (uint64_t i = 0; i < ran; ++i)
            queue.Push(SubstanceCommand());
        const uint64_t grown = queue.Capacity();
        EXPECT_GE(grown, ran);
        queue.FinishRun(ran);
        EXPECT_EQ(queue.Count(), 0u);
        EXPECT_EQ(queue.Capacity(), ran > 32 ? 0u : grown) << ran;
    }
}
} // namespace
