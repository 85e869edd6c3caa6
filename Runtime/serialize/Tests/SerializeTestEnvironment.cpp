// The serialization tests' global environment, apart from the shared test
// helpers so that programs outside the test runner (the fuzz seed writer) can
// use the helpers without GoogleTest.
#include <gtest/gtest.h>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// What the engine's runtime initialisation has made before anything is
// serialized: the allocators and the common-name index.
class SerializeTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CommonStringIndex::Create();
    }
    void TearDown() override { CommonStringIndex::Destroy(); }
};
[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new SerializeTestEnvironment);
} // namespace
