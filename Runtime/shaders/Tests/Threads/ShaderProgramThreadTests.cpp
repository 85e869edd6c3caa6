#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/shaders/Tests/ShaderProgramFixture.h"

// Variant selection caches its choices in the program; threads that select in
// one program at once must all get the variant a lone caller would.
namespace
{
TEST_F(ShaderProgramTest, ThreadsSelectingInOneProgramAgree)
{
    ShaderLab::Program* program = MakeProgram({{}, {"A"}, {"B"}, {"A", "B"}, {"C"}});
    const KeywordBitSet requests[4] = {Keywords({}), Keywords({"A"}), Keywords({"A", "B"}), Keywords({"C", "D"})};
    const int32_t expected[4] = {0, 1, 3, 4};
    std::vector<int32_t> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int32_t i = 0; i < 2000; ++i)
                {
                    const int32_t which = (i + t) % 4;
                    KeywordBitSet unsupported;
                    int32_t status = 0;
                    ShaderLab::SubProgram* chosen = program->FindVariant(requests[which], unsupported, status);
                    if (IndexOf(*program, chosen) != expected[which] || status != 0)
                        ++wrong[t];
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int32_t>(4, 0));
    EXPECT_EQ(m_Device.m_Created.load(), 4u);
}
} // namespace
